/*
 * Decodes the factory, calibration, engineering and thermistor blocks of the loggers, builds the
 * last three for writing, and turns probe counts into temperatures. Decoders test the block's
 * length first and report a mismatch without touching the record. Byte order changes from block to
 * block and even within one, so each read names its own: the newer calibration block has its
 * floats high byte first but its date low byte first. An encoder and its decoder must keep the
 * same offsets.
 */
#include "serial/blocks/logger_blocks.h"

#include "serial/blocks/block_bytes.h"
#include "serial/byte_arrays.h"
#include "serial/mk2_checks.h"
#include "shell/helpers/rounding.h"
#include "shell/ole_date.h"
#include "shell/types/logger_types.h"
#include "shell/types/tag_setup.h"

#include <cmath>

namespace kalvix::serial {

using namespace blockbytes;

namespace {

// Both ends are inclusive, so 0 and 11 take 12 bytes. Zero bytes become spaces before trimming, so
// zero padding drops off the ends while a zero inside the text stays as a space.
QString blockText(const QByteArray& block, int first, int last)
{
    QByteArray part = block.mid(first, last - first + 1);
    for (char& c : part)
        if (c == 0)
            c = ' ';
    return ansiBytesToText(part).trimmed();
}

} // namespace

// ---- Factory ---------------------------------------------------------------------------------

std::optional<FactoryBlockMk1> decodeFactoryBlockMk1(const QByteArray& block)
{
    if (block.size() != kFactoryBlockMk1Length)
        return std::nullopt;
    FactoryBlockMk1 f;
    const int part1 = u16(block, 0, true);
    const int part2 = u16(block, 2, true);
    // The second part is padded to three digits: 1234 and 7 give 1234-007.
    f.serialNumber = QString::number(part1) + QLatin1Char('-') + QStringLiteral("%1").arg(part2, 3, 10, QLatin1Char('0'));
    const int day = u8(block, 5);
    const int month = u8(block, 6);
    const int yy = u8(block, 7);
    // Two-digit years pivot at 90: 91 is 1991, but 90 is 2090 and 5 is 2005.
    const int year = yy > 90 ? 1900 + yy : 2000 + yy;
    f.manufactureDate = QDate(year, month, day);
    f.status = u8(block, 10);
    return f;
}

bool applyFactoryBlockMk1(const QByteArray& block, TagSetup& setup, quint8& loggerState)
{
    const std::optional<FactoryBlockMk1> f = decodeFactoryBlockMk1(block);
    if (!f)
        return false;
    setup.Manufacturer_Serial_No = f->serialNumber;
    // Day and month bytes that form no real date leave an invalid QDate, which is stored as 0.
    setup.Date_Of_Manufacture = f->manufactureDate.isValid() ? oledate::fromMoment(f->manufactureDate, QTime(0, 0)) : 0.0;
    setup.Tag_Status = f->status;
    setup.WatchDog_Flag = f->watchdog();
    setup.Error_Flag = f->error();
    loggerState = f->loggerState();
    return true;
}

bool applyFactoryBlock(const QByteArray& block, TagSetup& setup)
{
    if (block.size() != kFactoryBlockLength)
        return false;
    setup.Manufacturer_Serial_No = blockText(block, 0, 11);
    setup.Date_Of_Manufacture = oledate::fromLoggerSeconds(u32(block, 12, false));
    setup.Hardware_Version = blockText(block, 16, 23);
    setup.Software_Version = blockText(block, 24, 31);
    return true;
}

// ---- Calibration -----------------------------------------------------------------------------

qint32 bcdCounter(const QByteArray& block, int first, int count)
{
    // Each byte holds two decimal digits, high half first: 01 23 45 in hex gives 12345. Up to four
    // bytes, eight digits, stay within a qint32.
    qint32 v = 0;
    for (int k = 0; k < count; ++k) {
        const quint8 b = u8(block, first + k);
        for (int nibble : {b >> 4, b & 0x0F}) {
            // A half above 9 is no digit and ends the number there: 12 3F gives 123, and a block
            // that starts with FF gives 0.
            if (nibble > 9)
                return v;
            v = v * 10 + nibble;
        }
    }
    return v;
}

bool applyCalibrationBlockMk1(const QByteArray& block, TagSetup& setup, const QDate& today)
{
    if (block.size() != kCalibrationBlockMk1Length)
        return false;
    setup.Calibration_Constant_1 = f32(block, 0, false);
    setup.Calibration_Constant_2 = f32(block, 4, false);
    const double date = oledate::fromLoggerSeconds(u32(block, 12, false));
    const std::optional<oledate::LocalMoment> m = oledate::toMoment(date);
    // Only years from 1992 to the caller's current year count as a calibration date; anything else
    // is stored as 0.
    const bool yearOk = m && m->date.year() >= 1992 && m->date.year() <= today.year();
    setup.Date_Of_Calibration = yearOk ? date : 0.0;
    setup.OKI_Counter_A = bcdCounter(block, 24, 3);
    setup.Tag_Security = 0;
    return true;
}

// Reports what the block holds and leaves the verdict to the caller. After a wrong length the
// other facts keep their defaults; after a failed check byte they are still filled in, so checkOk
// and offsetUsable must be looked at before the values are used.
CalibrationBlockFacts readCalibrationBlock(const QByteArray& block, int loggerType)
{
    CalibrationBlockFacts f;
    f.lengthOk = block.size() == kCalibrationBlockLength2;
    if (!f.lengthOk)
        return f;
    f.checkOk = calibrationChecksumOk(block);
    f.offset = f32(block, 0, true);
    f.offsetUsable = std::isfinite(f.offset) && std::fabs(f.offset) <= 10.0f;
    // Loggers that take no process levels get a gain of 1, whatever bytes 4 to 7 hold.
    f.gain = takesProcessLevels(loggerType) ? f32(block, 4, true) : 1.0f;
    f.date = oledate::fromLoggerSeconds(u32(block, 8, false));
    f.security = (loggerType == 3 || loggerType == 4) && u8(block, 12) == 1 ? 1 : 0;
    return f;
}

QByteArray encodeCalibrationBlock(float offset, float gain, double date, bool highSecurity)
{
    QByteArray b(kCalibrationBlockLength2, '\0');
    putF32(b, 0, offset, true);
    putF32(b, 4, gain, true);
    // A date that has no logger seconds is written as 0.
    putU32(b, 8, oledate::toLoggerSeconds(date).value_or(0), false);
    b[12] = char(highSecurity ? 1 : 0);
    // Worked out last, once every other byte is in place; a field set after this line would not be
    // covered by it.
    b[13] = char(calibrationCheckByte(b));
    return b;
}

// ---- Engineering -----------------------------------------------------------------------------

std::optional<EngineeringBlock> decodeEngineeringBlock(const QByteArray& block)
{
    if (block.size() != kEngineeringBlockLength)
        return std::nullopt;
    EngineeringBlock e;
    e.zero = f32(block, 0, true);
    e.span = f32(block, 4, true);
    e.units = blockText(block, 8, 12);
    e.descriptor = blockText(block, 13, 30);
    return e;
}

EngineeringBlock engineeringBlockAsWritten(const EngineeringBlock& block)
{
    EngineeringBlock e = block;
    if (e.units.trimmed().isEmpty())
        e.units = QStringLiteral("%");
    if (e.descriptor.trimmed().isEmpty())
        e.descriptor = QStringLiteral("PV");
    return e;
}

QByteArray encodeEngineeringBlock(const EngineeringBlock& block)
{
    EngineeringBlock e = engineeringBlockAsWritten(block);
    QByteArray b(kEngineeringBlockLength, '\0');
    putF32(b, 0, e.zero, true);
    putF32(b, 4, e.span, true);
    // Five bytes from offset 8 and eighteen from offset 13, the same ranges that
    // decodeEngineeringBlock reads as 8 to 12 and 13 to 30.
    Put_Text_Bytes(e.units, 5, 8, b);
    Put_Text_Bytes(e.descriptor, 18, 13, b);
    b[31] = 0;
    return b;
}

// Overwrites all four fields, so that nothing from a logger read earlier stays in the record.
void applyNoEngineeringBlock(TagSetup& setup)
{
    setup.Eng_Units.clear();
    setup.Eng_Descriptor.clear();
    setup.Eng_Span = 1.0f;
    setup.Eng_Zero = 0.0f;
}

// ---- Thermistor ------------------------------------------------------------------------------

std::optional<ThermistorBlock> decodeThermistorBlock(const QByteArray& block)
{
    if (block.size() != kThermistorBlockLength)
        return std::nullopt;
    ThermistorBlock t;
    for (int k = 0; k < 11; ++k)
        t.coefficients[size_t(k)] = f32(block, 4 * k, false);
    const float low = f32(block, 44, false);
    const float high = f32(block, 48, false);
    auto toShort = [](float v, qint16 fallback) {
        // Checked before the conversion, because turning a float outside the range into a qint16
        // is undefined. The fallbacks -100 and 1700 are the limits that encodeThermistorBlock
        // writes.
        if (!std::isfinite(v) || v < -32768.0f || v > 32767.0f)
            return fallback;
        return qint16(std::nearbyint(v));
    };
    t.scaleLow = toShort(low, -100);
    t.scaleHigh = toShort(high, 1700);
    t.name = blockText(block, 52, 63);
    return t;
}

// Entry k multiplies the counts to the power k. Codes other than 2 and 4 get the first set, and
// probeName must choose in the same way or a block would carry one probe's name with another's
// curve. The arrays are static, so the returned reference stays valid.
const std::array<double, 11>& probeCoefficients(int probeCode)
{
    static const std::array<double, 11> probe1 = {192.742991, -0.509166372, 0.00112974188, -1.6904481e-6,
                                                  1.65370346e-9, -1.07141877e-12, 4.61381287e-16, -1.30228721e-19,
                                                  2.30903897e-23, -2.32740648e-27, 1.01477003e-31};
    static const std::array<double, 11> probe2 = {258.865039, 0.595323865, -0.00291600496, 5.88596223e-6,
                                                  -6.84589419e-9, 5.003406e-12, -2.37054114e-15, 7.27021865e-19,
                                                  -1.39251761e-22, 1.51369162e-26, -7.12794572e-31};
    static const std::array<double, 11> probe4 = {193.410382, -0.502765079, 0.00110465525, -1.64650415e-6,
                                                  1.60987959e-9, -1.04513468e-12, 4.51885831e-16, -1.28285453e-19,
                                                  2.29124495e-23, -2.32976405e-27, 1.02620174e-31};
    switch (probeCode) {
    case 2:
        return probe2;
    case 4:
        return probe4;
    default:
        return probe1;
    }
}

QString probeName(int probeCode)
{
    switch (probeCode) {
    case 2:
        return QStringLiteral("ET086");
    case 4:
        return QStringLiteral("ATC_103AP-2");
    default:
        return QStringLiteral("IN-K010KC214");
    }
}

QByteArray encodeThermistorBlock(int probeCode)
{
    QByteArray b(kThermistorBlockLength, '\0');
    const std::array<double, 11>& c = probeCoefficients(probeCode);
    // The block holds single precision, so coefficients read back differ slightly from the doubles
    // that probeTemperature uses.
    for (int k = 0; k < 11; ++k)
        putF32(b, 4 * k, float(c[size_t(k)]), false);
    putF32(b, 44, -100.0f, false);
    putF32(b, 48, 1700.0f, false);
    // The name field is bytes 52 to 63. A shorter name leaves zero bytes behind it, which
    // blockText trims away on reading.
    const QByteArray name = textToAnsiBytes(probeName(probeCode)).left(12);
    for (int k = 0; k < name.size(); ++k)
        b[52 + k] = name[k];
    return b;
}

double probeTemperature(int probeCode, int counts)
{
    const std::array<double, 11>& c = probeCoefficients(probeCode);
    double t = 0.0;
    // Works inward from the highest power, so no power of the counts is ever formed on its own. At
    // 0 counts only the constant is left: 192.742991 for the first probe, returned as 192.74.
    for (int k = 10; k >= 0; --k)
        t = t * counts + c[size_t(k)];
    return roundHalfEven(t, 2);
}

float thermistorCountsToTemp(qint32 sample, int loggerType, qint16 scaleLow, qint16 scaleHigh)
{
    // Only the low 15 bits are the reading, so 0 to 32767 spans scaleLow to scaleHigh. With -100
    // and 1700, a sample of 16384 gives 800.03 for types 7 and 8 and 800.0 for the others.
    const double n = double(sample & 0x7FFF);
    const double t = n / 32767.0 * (double(scaleHigh) - double(scaleLow)) + double(scaleLow);
    if (!std::isfinite(t))
        return -200.0f;
    const int decimals = (loggerType == 7 || loggerType == 8) ? 2 : 1;
    return float(roundHalfEven(t, decimals));
}

// Strips the top bits from the caller's own sample as well, and takes type and scale from the
// global TAG_SETUP, which must therefore be filled in first.
float Thermistor_Counts_To_Temp(qint32& sample)
{
    sample &= 0x7FFF;
    return thermistorCountsToTemp(sample, TAG_SETUP.logger_type, TAG_SETUP.Thermistor_Scaled_Int_Low,
                                  TAG_SETUP.Thermistor_Scaled_Int_High);
}

} // namespace kalvix::serial
