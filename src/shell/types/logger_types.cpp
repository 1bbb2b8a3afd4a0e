/*
 * Describes the logger types, codes 1 to 23, in one constant table and answers questions about
 * them. The rows are built on first use by serialRow and multiRow, with userManifests and button
 * adding what only some types have. loggerTypeInfo turns a code into its row, and most other
 * functions go through it and give a neutral answer for an unknown code. Two functions search the
 * other way, from an identity text or a 1-Wire family to a code. The table does not change once
 * built, so pointers and spans into it stay valid.
 */
#include "shell/types/logger_types.h"

#include "shell/types/tag_readings.h"

#include <array>

namespace kalvix {

namespace {

// Packs generation numbers into a bit mask, bit n for generation n: gens({1, 2}) is 2 + 4 = 6. The
// numbers must stay below the width of unsigned.
constexpr unsigned gens(std::initializer_list<int> list)
{
    unsigned bits = 0;
    for (int g : list)
        bits |= 1u << g;
    return bits;
}

using F = LoggerFamily;
using R = ReaderFamily;
using I = LoggerInput;
using C = SerialCommandSet;

// One row per logger type code, in code order.
LoggerTypeInfo serialRow(int code, std::string_view model, R reader, I input, std::string_view identity,
                         C commands, int header, int perReading, int capacity, bool delayed, bool led, bool bleep,
                         float hiC, float loC, float hiF, float loF, int pwType, unsigned generations, int group,
                         std::string_view filterModelText)
{
    LoggerTypeInfo t;
    t.code = code;
    t.modelName = model;
    t.family = F::Serial;
    t.readerFamily = reader;
    t.input = input;
    t.identityText = identity;
    // This is the length of the reply, not of identityText: for code 1 the text has 18 characters
    // and the reply 25, while for the other serial codes both are 20.
    t.identityReplyLength = code == 1 ? 25 : 20;
    t.commandSet = commands;
    t.configBlockSize = (code == 1 || code == 2) ? 81 : 480;
    t.temperatureReadings = input == I::Temperature;
    // Set for current loggers only; a voltage logger has its "V" in electricalUnitText alone, so
    // the two fields are not interchangeable.
    t.identityUnitText = input == I::Current ? "mA" : "";
    t.electricalUnitText = input == I::Current ? "mA" : (input == I::Voltage ? "V" : "");
    t.processLevels = input == I::Current || input == I::Voltage;
    t.downloadHeaderBytes = header;
    t.bytesPerReading = perReading;
    t.logCapacity = capacity;
    // Only temperature rows get the marker value; current and voltage rows keep the default of
    // LoggerTypeInfo.
    if (input == I::Temperature)
        t.missingReadingValue = kInvalidReadingValue;
    t.maxStoredReadings = 65535;
    // Integer division, so code 1 gets 2047.
    t.maxReaderLogEntries = code == 1 ? 65535 / 32 : 255;
    t.delayedStart = delayed;
    t.ledBlinkRate = led;
    t.bleepRate = bleep;
    t.alarmHighC = hiC;
    t.alarmLowC = loC;
    t.alarmHighF = hiF;
    t.alarmLowF = loF;
    t.limitsFromText = input == I::Current;
    // Unlike multiRow, which uses the code itself, serial rows name a type that related models
    // share: codes 3 and 4 both have 3, codes 5 and 6 both have 6.
    t.passwordType = pwType;
    t.fileGenerations = generations;
    // The same for all serial rows, so the generations given to this function must include 2, as
    // they do in the table.
    t.currentGeneration = 2;
    t.filterGroup = group;
    // May be empty when another row of the same filter group has the text: codes 9 and 10 are both
    // in group 3, and only 9 carries "QM340i/341i".
    t.filterModelText = filterModelText;
    return t;
}

LoggerTypeInfo multiRow(int code, std::string_view model, F family, R reader, I input, float hiC, float loC,
                        float hiF, float loF, unsigned generations, int current, int group,
                        std::string_view filterModelText, bool delayed, int memoryReadings)
{
    LoggerTypeInfo t;
    t.code = code;
    t.modelName = model;
    t.family = family;
    t.readerFamily = reader;
    t.input = input;
    t.temperatureReadings = input == I::Temperature || input == I::TemperatureHumidity;
    // One fixed figure for all rows made here; storableReadingCount goes by maxStoredReadings,
    // which differs per row.
    t.logCapacity = 1948;
    t.maxStoredReadings = memoryReadings;
    t.delayedStart = delayed;
    t.alarmHighC = hiC;
    t.alarmLowC = loC;
    t.alarmHighF = hiF;
    t.alarmLowF = loF;
    t.passwordType = code;
    t.fileGenerations = generations;
    // In the table this is the highest number in the row's generations list, so a new generation
    // has to be added in both arguments.
    t.currentGeneration = current;
    t.filterGroup = group;
    t.filterModelText = filterModelText;
    return t;
}

// A serial logger that keeps four user manifests in User_Manifest_Text (three of 64 characters
// and one of 258) rather than the two lines of the 67-character manifest_text.
LoggerTypeInfo userManifests(LoggerTypeInfo t)
{
    t.fourUserManifests = true;
    return t;
}

// Adds the 1-Wire family and the memory sizes to a finished row. Family 0 is a real value here
// (code 11). The sizes count readings at low and at high resolution: 8192 and 4096 for most
// buttons, but 2048 for both on code 11.
LoggerTypeInfo button(LoggerTypeInfo t, int family, int memoryLowRes, int memoryHighRes)
{
    t.oneWireFamily = family;
    t.buttonMemoryLowRes = memoryLowRes;
    t.buttonMemoryHighRes = memoryHighRes;
    return t;
}

// Row i must describe code i + 1, because loggerTypeInfo indexes by position and does not compare
// codes. A new type therefore goes at the end, with the next code, and the array size here and the
// upper bound in loggerTypeInfo grow with it.
const std::array<LoggerTypeInfo, 23>& table()
{
    static const std::array<LoggerTypeInfo, 23> rows = {
        serialRow(1, "QM460T", R::QM46x, I::Temperature, "VORN-K BRANVEL - V", C::First, 5, 4, 1948,
                  false, false, false, 70, -30, 158, -22, 2, gens({1, 2}), 5, "QM460T"),
        serialRow(2, "QM460T", R::QM46x, I::Temperature, "Kestraven-QM460-v2--", C::Second, 10, 2, 1948,
                  false, false, false, 70, -30, 158, -22, 2, gens({1, 2}), 5, "QM460T"),
        userManifests(serialRow(3, "QM461T", R::QM46x, I::Temperature, "Kestraven-QM461-v1--", C::QM461, 12, 2, 16384,
                      true, false, false, 70, -30, 158, -22, 3, gens({1, 2}), 6, "QM461T")),
        userManifests(serialRow(4, "QM461T", R::QM46x, I::Temperature, "Kestraven-QM461-v2--", C::QM461, 12, 2, 16384,
                      true, true, false, 70, -30, 158, -22, 3, gens({1, 2}), 6, "QM461T")),
        userManifests(serialRow(5, "QM340T", R::QM34x, I::Temperature, "Kestraven-QM340-v1--", C::Probe, 12, 2, 16384,
                      false, true, false, 125, -30, 257, -22, 6, gens({1, 2}), 2, "QM340/341  - T/TR")),
        userManifests(serialRow(6, "QM341T", R::QM34x, I::Temperature, "Kestraven-QM341-v1--", C::Probe, 12, 2, 16384,
                      true, true, true, 125, -30, 257, -22, 6, gens({1, 2}), 2, "QM340/341  - T/TR")),
        userManifests(serialRow(7, "QM350T", R::QM34x, I::Temperature, "Kestraven-QM350-v1--", C::Probe, 12, 4, 8192,
                      true, true, false, 140, -30, 284, -22, 7, gens({1, 2}), 4, "QM350T")),
        userManifests(serialRow(8, "QM350T", R::QM34x, I::Temperature, "Kestraven-QM350-v2--", C::Probe, 12, 4, 8192,
                      true, true, false, 140, -30, 284, -22, 7, gens({1, 2}), 4, "QM350T")),
        userManifests(serialRow(9, "QM340i", R::QM34x, I::Current, "Kestraven-QM340i-V01", C::Probe, 12, 2, 16384,
                      false, true, false, 1000, -1000, 1000, -1000, 9, gens({1, 2}), 3, "QM340i/341i")),
        userManifests(serialRow(10, "QM341i", R::QM34x, I::Current, "Kestraven-QM341i-V01", C::Probe, 12, 2, 16384,
                      true, true, true, 1000, -1000, 1000, -1000, 9, gens({1, 2}), 3, "")),
        button(multiRow(11, "QM21T", F::Button, R::OneWire, I::Temperature, 85, -40, 185, -40, gens({1, 2, 3, 4, 5, 6}), 6,
                 7, "QM21T", true, 2048), 0, 2048, 2048),
        button(multiRow(12, "QM22T", F::Button, R::OneWire, I::Temperature, 85, -40, 185, -40, gens({1, 2, 3, 4, 5, 6}), 6,
                 8, "QM22T", true, 8192), 1, 8192, 4096),
        button(multiRow(13, "QM23T", F::Button, R::OneWire, I::Temperature, 125, 0, 257, 32, gens({1, 2, 3, 4, 5, 6}), 6,
                 9, "QM23T", true, 8192), 2, 8192, 4096),
        userManifests(serialRow(14, "QM340V1", R::QM34x, I::Voltage, "Kestraven-QM340V01--", C::Probe, 12, 2, 16384,
                      false, true, false, 0, 0, 0, 0, 14, gens({2}), 11, "QM340/341V1")),
        userManifests(serialRow(15, "QM341V1", R::QM34x, I::Voltage, "Kestraven-QM341V01--", C::Probe, 12, 2, 16384,
                      true, true, true, 0, 0, 0, 0, 14, gens({2}), 11, "")),
        userManifests(serialRow(16, "QM340V10", R::QM34x, I::Voltage, "Kestraven-QM340V10--", C::Probe, 12, 2, 16384,
                      false, true, false, 0, 0, 0, 0, 16, gens({2}), 12, "QM340/341V10")),
        userManifests(serialRow(17, "QM341V10", R::QM34x, I::Voltage, "Kestraven-QM341V10--", C::Probe, 12, 2, 16384,
                      true, true, true, 0, 0, 0, 0, 16, gens({2}), 12, "")),
        multiRow(18, "QM9000", F::Network, R::Network, I::Multi, 0, 0, 0, 0, gens({1, 2, 3}), 3, 13, "QM9000",
                 false, 129000),
        button(multiRow(19, "QM24TH", F::Button, R::OneWire, I::TemperatureHumidity, 0, 0, 0, 0,
                 gens({1, 2, 5, 6, 7}), 7, 10, "QM24TH", true, 8192), 9, 8192, 4096),
        multiRow(20, "QM460T", F::Mk3, R::QM46x, I::Temperature, 0, 0, 0, 0, gens({2, 4, 5}), 5, 1, "", false, 24576),
        multiRow(21, "QM461T", F::Mk3, R::QM46x, I::Temperature, 0, 0, 0, 0, gens({2, 4, 5}), 5, 1, "", false, 24576),
        button(multiRow(22, "QM25T-A", F::Button, R::OneWire, I::Temperature, 140, 15, 284, 59, gens({4, 5, 6}), 6, 14,
                 "QM25T-A", true, 8192), 10, 8192, 4096),
        button(multiRow(23, "QM26T-A", F::Button, R::OneWire, I::Temperature, 140, 15, 284, 59, gens({6}), 6, 15,
                 "QM26T-A", true, 8192), 11, 8192, 4096),
    };
    return rows;
}

} // namespace

// Gives nullptr for a code outside 1 to 23, so test the result before use. The row belongs to the
// table and must not be deleted.
const LoggerTypeInfo* loggerTypeInfo(int code)
{
    if (code < 1 || code > 23)
        return nullptr;
    return &table()[static_cast<std::size_t>(code - 1)];
}

std::span<const LoggerTypeInfo> allLoggerTypes() { return {table().data(), table().size()}; }

// Finds the serial logger whose identity text equals the given one exactly, apart from blanks at
// both ends; upper and lower case differ, and a part of the text is not enough.
// "Kestraven-QM340-v1--" gives 5. The result is 0 when the text is empty or fits no row.
int loggerTypeFromIdentity(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return 0;
    for (const LoggerTypeInfo& t : table()) {
        // Types without an identity text cannot be found this way. The length is passed along
        // because a string_view need not end in a zero byte.
        if (!t.identityText.empty()
            && trimmed == QLatin1String(t.identityText.data(), static_cast<qsizetype>(t.identityText.size())))
            return t.code;
    }
    return 0;
}

LoggerFamily loggerFamily(int code)
{
    const LoggerTypeInfo* t = loggerTypeInfo(code);
    return t ? t->family : LoggerFamily::Unknown;
}

ReaderFamily readerFamilyOfType(int code)
{
    const LoggerTypeInfo* t = loggerTypeInfo(code);
    return t ? t->readerFamily : ReaderFamily::None;
}

// An unknown code has the family Unknown, so all four tests answer false for it.
bool isSerialType(int code) { return loggerFamily(code) == LoggerFamily::Serial; }
bool isButtonType(int code) { return loggerFamily(code) == LoggerFamily::Button; }
bool isMk3Type(int code) { return loggerFamily(code) == LoggerFamily::Mk3; }
bool isNetworkType(int code) { return loggerFamily(code) == LoggerFamily::Network; }

// True for codes 3 to 10 and 14 to 17, the rows wrapped in userManifests; false for an unknown
// code.
bool keepsFourUserManifests(int code)
{
    const LoggerTypeInfo* t = loggerTypeInfo(code);
    return t && t->fourUserManifests;
}

LoggerInput loggerInput(int code)
{
    const LoggerTypeInfo* t = loggerTypeInfo(code);
    return t ? t->input : LoggerInput::None;
}

// True for the current and voltage loggers, codes 9, 10 and 14 to 17.
bool takesProcessLevels(int code)
{
    const LoggerTypeInfo* t = loggerTypeInfo(code);
    return t && t->processLevels;
}

QString electricalUnitText(int code)
{
    const LoggerTypeInfo* t = loggerTypeInfo(code);
    return t ? QString::fromLatin1(t->electricalUnitText.data(), static_cast<qsizetype>(t->electricalUnitText.size()))
             : QString();
}

QString modelName(int code, int tagSecurity)
{
    const LoggerTypeInfo* t = loggerTypeInfo(code);
    if (!t)
        return {};
    // The table has one name per code, so this variant is told apart by tagSecurity. Code 21 is
    // also named "QM461T" but is left out, whatever its tagSecurity.
    if ((code == 3 || code == 4) && tagSecurity == 1)
        return QStringLiteral("QM461T-HS");
    return QString::fromLatin1(t->modelName.data(), static_cast<qsizetype>(t->modelName.size()));
}

std::optional<qint32> missingReadingValue(int code)
{
    // A code the program does not know is decoded as the second-generation temperature logger.
    const LoggerTypeInfo* t = loggerTypeInfo(code);
    return t ? t->missingReadingValue : std::optional<qint32>(kInvalidReadingValue);
}

// Finds the button logger with this 1-Wire family: 0 gives code 11 and 9 gives code 19. A result
// of 0 means that no row fits, not family 0.
int loggerTypeOfOneWireFamily(int familyCode)
{
    // The logger family is tested first, since oneWireFamily is filled in for button rows only.
    for (const LoggerTypeInfo& t : table())
        if (t.family == LoggerFamily::Button && t.oneWireFamily == familyCode)
            return t.code;
    return 0;
}

// Gives the number of readings each log can hold, or 0 when the type is not a button logger. The
// two logged flags count only for a temperature and humidity logger. For code 19 at low
// resolution, one log alone has 8192 and two logs have 8192 / 2 = 4096 each; at high resolution it
// is 4096 and 2048. With neither logged the answer is 2048 at both resolutions.
int buttonMemorySize(int loggerType, bool highResolution, bool temperatureLogged, bool humidityLogged)
{
    const LoggerTypeInfo* t = loggerTypeInfo(loggerType);
    if (!t || t->family != LoggerFamily::Button)
        return 0;
    const int size = highResolution ? t->buttonMemoryHighRes : t->buttonMemoryLowRes;
    if (t->input != LoggerInput::TemperatureHumidity)
        return size;
    // Two logs share the memory; with neither logged the smallest size is reported.
    if (temperatureLogged && humidityLogged)
        return size / 2;
    if (!temperatureLogged && !humidityLogged)
        return t->buttonMemoryHighRes / 2;
    return size;
}

// Both ends are allowed: code 11 takes 0 to 2048 readings and refuses 2049. Negative counts and
// unknown types are refused. The count is 64 bits wide, so a large one is compared without being
// cut to an int first.
bool storableReadingCount(int loggerType, qint64 readings)
{
    const LoggerTypeInfo* t = loggerTypeInfo(loggerType);
    return t && readings >= 0 && readings <= t->maxStoredReadings;
}

// An unknown code falls into group 1, which codes 20 and 21 also use, so a result of 1 does not
// prove that the code is known.
int filterGroupOfCode(int code)
{
    const LoggerTypeInfo* t = loggerTypeInfo(code);
    return t ? t->filterGroup : 1;
}

} // namespace kalvix
