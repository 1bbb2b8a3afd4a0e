#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

#include <array>
#include <optional>

namespace kalvix {
struct TagSetup;
}

// The small memory blocks of a serial logger besides its configuration: factory,
// calibration, engineering and thermistor blocks. Pure codecs: they read or build the bytes
// and fill a record; fetching them from a logger is the reader's job (logger_read.h).
namespace kalvix::serial {

inline constexpr int kFactoryBlockMk1Length = 12;     // type 1, command '7'
inline constexpr int kFactoryBlockLength = 32;        // types 2-17, command '\'
inline constexpr int kCalibrationBlockMk1Length = 27; // type 1, command '6'
inline constexpr int kCalibrationBlockLength2 = 14;   // types 2-17, command 'V'
inline constexpr int kEngineeringBlockLength = 32;    // 'v' / 'u'
inline constexpr int kThermistorBlockLength = 64;     // 't' / 's'

// ---- Factory block -----------------------------------------------------------------------

struct FactoryBlockMk1 {
    QString serialNumber;        // "1234-005"
    QDate manufactureDate;       // invalid when the three bytes are no calendar date
    quint8 status = 0;           // bits 0-2 state, bit 3 watchdog, bit 4 error
    quint8 loggerState() const { return status & 0x07; }
    bool watchdog() const { return (status & 0x08) != 0; }
    bool error() const { return (status & 0x10) != 0; }
};

// nullopt unless the block has exactly 12 bytes. The date is built from the day, month and
// two-digit year numbers (above 90 means 19xx), never through a locale's date order.
std::optional<FactoryBlockMk1> decodeFactoryBlockMk1(const QByteArray& block);

// Fills Manufacturer_Serial_No, Date_Of_Manufacture (0 for an impossible date), Tag_Status,
// WatchDog_Flag and Error_Flag; loggerState receives bits 0-2 of the status. False (and
// nothing changed) unless the block has 12 bytes.
bool applyFactoryBlockMk1(const QByteArray& block, TagSetup& setup, quint8& loggerState);

// Types 2-17: serial number, date of manufacture (seconds, low byte first), hardware and
// software versions; zero bytes read as spaces, texts trimmed. False unless 32 bytes.
bool applyFactoryBlock(const QByteArray& block, TagSetup& setup);

// ---- Calibration block -------------------------------------------------------------------

// Type 1: C1, C2, the calibration date (0 when its year is before 1992 or after the year of
// `today`) and the six-digit BCD counter; Tag_Security 0. False unless 27 bytes.
bool applyCalibrationBlockMk1(const QByteArray& block, TagSetup& setup, const QDate& today);

// The six BCD digits of bytes 24-26 read as a decimal number (0x12 0x34 0x56 -> 123456);
// reading stops at the first nibble that is not a decimal digit.
qint32 bcdCounter(const QByteArray& block, int first, int count);

// What the 14-byte block of types 2-17 says, before the program decides about it.
struct CalibrationBlockFacts {
    bool lengthOk = false;
    bool checkOk = false;          // byte 13 matches the family's check
    float offset = 0.0f;
    bool offsetUsable = false;     // a finite number within +-10
    float gain = 1.0f;             // types 9, 10, 14-17; 1 for the others
    double date = 0.0;             // day value
    qint32 security = 0;           // types 3 and 4: byte 12 == 1
};
CalibrationBlockFacts readCalibrationBlock(const QByteArray& block, int loggerType);

// The 14 bytes a logger would hold for these values (check byte included).
QByteArray encodeCalibrationBlock(float offset, float gain, double date, bool highSecurity);

// ---- Engineering block -------------------------------------------------------------------

struct EngineeringBlock {
    float zero = 0.0f;
    float span = 1.0f;
    QString units;         // trimmed, up to 5
    QString descriptor;    // trimmed, up to 18
};
std::optional<EngineeringBlock> decodeEngineeringBlock(const QByteArray& block);
// The block as the logger is given it: empty units become "%", an empty descriptor "PV".
EngineeringBlock engineeringBlockAsWritten(const EngineeringBlock& block);
// engineeringBlockAsWritten's texts space-filled to 5 and 18.
QByteArray encodeEngineeringBlock(const EngineeringBlock& block);
// Loggers without the block: units and descriptor empty, span 1, zero 0.
void applyNoEngineeringBlock(TagSetup& setup);

// ---- Thermistor block --------------------------------------------------------------------

struct ThermistorBlock {
    std::array<float, 11> coefficients{};
    qint16 scaleLow = -100;
    qint16 scaleHigh = 1700;
    QString name;
};
std::optional<ThermistorBlock> decodeThermistorBlock(const QByteArray& block);

// The probe tables: codes 1 (and any code without a table of its own) "IN-K010KC214",
// 2 "ET086", 4 "ATC_103AP-2".
const std::array<double, 11>& probeCoefficients(int probeCode);
QString probeName(int probeCode);
// The 64 bytes written for a probe: coefficients as singles (low byte first), scale -100 and
// 1700, the name with its own length and zeros after it.
QByteArray encodeThermistorBlock(int probeCode);
// The check reading: the probe polynomial at n counts, in double precision, to 2 decimals.
double probeTemperature(int probeCode, int counts);

// A 15-bit thermistor sample over the block's scale: (sample AND 0x7FFF) / 32767 x
// (high - low) + low, to 2 decimals for types 7 and 8 and 1 decimal for the others (halves
// to even); -200 when the result is not a number.
float thermistorCountsToTemp(qint32 sample, int loggerType, qint16 scaleLow, qint16 scaleHigh);

// The same on TAG_SETUP; clears bit 15 of the caller's sample.
float Thermistor_Counts_To_Temp(qint32& sample);

} // namespace kalvix::serial
