#pragma once

#include "shell/types/reader_family.h"

#include <QString>

#include <optional>
#include <span>
#include <string_view>

// Every per-type fact about the loggers lives in one table; code asks it instead of
// switching on logger type numbers.
namespace kalvix {

// Logger_Type_Code families.
enum class LoggerFamily { Unknown, Serial, Button, Mk3, Network };

// What a logger measures.
enum class LoggerInput { None, Temperature, TemperatureHumidity, Current, Voltage, Multi };

// The command set a serial logger speaks (the generation of its firmware).
enum class SerialCommandSet {
    None,        // not a serial logger
    First,       // type 1: first-generation QM460T
    Second,      // type 2: QM460T second generation
    QM461,       // types 3 and 4
    Probe,       // types 5 to 10 and 14 to 17
};

struct LoggerTypeInfo {
    int code = 0;
    std::string_view modelName;        // Logger_Type_Name (QM461T-HS is a security variant, see loggerTypeName)
    LoggerFamily family = LoggerFamily::Unknown;
    ReaderFamily readerFamily = ReaderFamily::None;
    LoggerInput input = LoggerInput::None;

    // Serial identification: the identity text (compared trimmed, case as given) and the
    // data bytes of the identity reply (25 for type 1, whose text is 18 characters from byte 4).
    std::string_view identityText;
    int identityReplyLength = 0;
    SerialCommandSet commandSet = SerialCommandSet::None;
    int configBlockSize = 0;           // 81 or 480 bytes; 0 when not serial
    bool temperatureReadings = false;  // Temperature_Readings set by the identity
    std::string_view identityUnitText; // Electrical_Unit_Text set by the identity ("mA")
    std::string_view electricalUnitText; // unit of the electrical value ("mA", "V")
    // A process logger: its readings are levels of a current or voltage input, scaled to the
    // user's engineering units (gain, zero and span), shown, stored and alarmed as such.
    bool processLevels = false;

    // Layout of a serial download buffer: header bytes skipped and bytes per reading.
    int downloadHeaderBytes = 0;
    int bytesPerReading = 0;
    // Largest log in readings (the single-trace record's capacity check).
    int logCapacity = 1948;
    // The reading value the decoder stores for a sample without a reading (-128 degrees for
    // the serial temperature loggers); nullopt when every value is a real reading (process
    // loggers clamp into their input range instead).
    std::optional<qint32> missingReadingValue;
    // The most readings and reader-log entries one stored download of the type can hold; a data
    // file that claims more is damaged. A serial download counts its readings in 16 bits and its
    // reader-log entries in one byte (type 1: 16 bits of 32-byte entries); the others hold at
    // most their memory (Mk3 tags 24576, network loggers 129000 with both memory chips).
    int maxStoredReadings = 0;
    int maxReaderLogEntries = 255;

    // The user's own texts: four user manifests in User_Manifest_Text (three of 64 characters
    // and one of 258), which every window, print, export and the e-mail show; the other types
    // keep the two lines of the 67-character manifest_text.
    bool fourUserManifests = false;

    // Issue abilities.
    bool delayedStart = false;         // mission may start after a delay
    bool ledBlinkRate = false;         // LED blink interval can be set
    bool bleepRate = false;            // in-alarm audio bleeper

    // Default alarm limits (degrees C, and the same in F as the issue dialog gives them).
    // limitsFromText: current-input loggers take the limit box's own number (else +-1000).
    float alarmHighC = 0, alarmLowC = 0, alarmHighF = 0, alarmLowF = 0;
    bool limitsFromText = false;

    // Data-file passwords: the type whose T/G password the file uses, the generations that
    // exist (bit g set for generation g) and the generation new files get.
    int passwordType = 0;
    unsigned fileGenerations = 0;
    int currentGeneration = 0;

    // Open Record filter group of this type code, and the model text of the device filter list
    // (empty for codes that fall under "ALL": 10, 15, 17, 20, 21).
    int filterGroup = 1;
    std::string_view filterModelText;

    // Button loggers: the 1-Wire control's family code (-1 for every other family) and the log
    // memory in readings at low and at high resolution (type 19: see buttonMemorySize).
    int oneWireFamily = -1;
    int buttonMemoryLowRes = 0;
    int buttonMemoryHighRes = 0;

    bool hasGeneration(int g) const { return g >= 0 && g < 32 && (fileGenerations & (1u << g)) != 0; }
    bool isSerial() const { return family == LoggerFamily::Serial; }
    bool isMultiChannel() const
    {
        return family == LoggerFamily::Button || family == LoggerFamily::Mk3 || family == LoggerFamily::Network;
    }
};

// The row of a logger type code, or nullptr for a code the program does not know (0, 24...).
const LoggerTypeInfo* loggerTypeInfo(int code);
// Every known row in code order.
std::span<const LoggerTypeInfo> allLoggerTypes();
// The serial type whose identity text equals text after trimming (case-sensitive), 0 when none.
int loggerTypeFromIdentity(const QString& text);

LoggerFamily loggerFamily(int code);            // Unknown for codes not in the table
ReaderFamily readerFamilyOfType(int code);      // None for codes not in the table
bool isSerialType(int code);
bool isButtonType(int code);
bool isMk3Type(int code);
bool isNetworkType(int code);

// Model name of a code, "" for unknown codes. tagSecurity is `Tag_Security` of the current
// serial record: 1 turns types 3 and 4 into "QM461T-HS".
QString modelName(int code, int tagSecurity = 0);

// fourUserManifests of a code; false for a code not in the table.
bool keepsFourUserManifests(int code);

// What a logger type measures; None for a code not in the table.
LoggerInput loggerInput(int code);
// The unit of a logger type's electrical value, from its row: "mA" for the current-input
// loggers, "V" for the voltage-input ones, "" for a type that has no electrical view (and for a
// code not in the table).
QString electricalUnitText(int code);

// processLevels of a code's row: the current- and voltage-input serial loggers; false for a
// code not in the table.
bool takesProcessLevels(int code);

// missingReadingValue of a code; a code not in the table is decoded as a temperature logger
// and gets its marker.
std::optional<qint32> missingReadingValue(int code);

// The button logger type of a 1-Wire family code, 0 for a family the program does not serve.
int loggerTypeOfOneWireFamily(int familyCode);
// Readings a button logger's memory holds: by the temperature resolution, except type 19,
// whose memory follows the humidity resolution and what is logged (both logs share it;
// neither logged gives the smallest size). 0 for a type that is not a button logger.
int buttonMemorySize(int loggerType, bool highResolution, bool temperatureLogged = true,
                     bool humidityLogged = false);

// The one limit on the readings of a download, from the type's own row (maxStoredReadings), never
// from what a device says of its memory: a read keeps no download beyond it and the open of a
// data file refuses one, so nothing is saved that does not open again. False below 0 and for a
// code not in the table.
bool storableReadingCount(int loggerType, qint64 readings);

// Open Record filter group of a filter code (1 for unknown codes and "ALL").
int filterGroupOfCode(int code);

} // namespace kalvix
