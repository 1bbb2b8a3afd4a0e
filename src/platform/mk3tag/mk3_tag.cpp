/*
 * Holds the tag rules that need no port: result texts, identity and firmware matching, and the
 * conversion between raw samples and degrees. The functions keep no state.
 */
#include "platform/mk3tag/mk3_tag.h"

#include <cmath>

namespace kalvix::mk3tag {

// The code may come straight out of a tag's answer, so values outside ResultCode do reach the
// default branch.
QString resultText(qint32 code)
{
    switch (code) {
    case Ok: return QString();
    case SyntaxError: return QStringLiteral("Syntax Error");
    case PasscodeIncorrect: return QStringLiteral("Passcode Incorrect");
    case AccessDenied: return QStringLiteral("Access Denied");
    case CommandSequenceError: return QStringLiteral("Command Sequence Error");
    case ParameterError: return QStringLiteral("Parameter Error");
    case BadCalibration: return QStringLiteral("Bad Calibration");
    case IncorrectLoggerType: return QStringLiteral("Incorrect Logger Type");
    case NoReadingsTaken: return QStringLiteral("No readings Taken");
    case UnsupportedCommand: return QStringLiteral("Unsupported Command Error");
    case BadFactoryPassword: return QStringLiteral("Bad Factory Password ActiveX");
    case NoComms: return QStringLiteral("No comms from Tag");
    case UnspecifiedError: return QStringLiteral("Unspecified Error");
    default: return QStringLiteral("Unknown Error");
    }
}

int loggerTypeOfIdentity(const QString& identity)
{
    if (identity == QLatin1String(kIdentityQM460T))
        return 20;
    if (identity == QLatin1String(kIdentityQM461T))
        return 21;
    return 0;
}

// Surrounding blanks are ignored here, while loggerTypeOfIdentity compares the text as it stands.
bool isLongManifestFirmware(const QString& firmware)
{
    const QString f = firmware.trimmed();
    return f == QLatin1String("KF-1023-01") || f == QLatin1String("KF-1023-02");
}

// Only the low 16 bits count. Raw 30000 gives -50 + 75 = 25 degrees, and the highest raw value,
// 65535, gives 113.8375.
float rawToTemperature(qint32 raw) { return float(-50.0 + double(raw & 0xFFFF) * 0.0025); }

qint32 temperatureToRaw(double celsius)
{
    // Rounding absorbs the small error of the division. The clamp comes before the cast because
    // converting an out-of-range double to an integer is undefined: -60 degrees gives -4000 counts
    // and ends as 0.
    const double counts = std::round((celsius + 50.0) / 0.0025);
    return qint32(std::clamp(counts, 0.0, 65535.0));
}

} // namespace kalvix::mk3tag
