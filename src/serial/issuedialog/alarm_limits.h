#pragma once

#include <QChar>
#include <QString>

#include <functional>
#include <optional>

// Alarm levels and delays of the issue dialog: ranges per logger type and scale, and the
// checks that run when the user leaves a level box or delay list.
namespace kalvix::serial::issuedialog {

struct AlarmRange {
    float minimum = 0;
    float maximum = 0;
};

// Allowed range of a level. temperatureReadings false: -100000 to 100000 engineering units.
// The °F range is the °C range converted (70 °C is 158 °F, never 185 °F).
AlarmRange alarmRange(int loggerType, const QString& thermistorName, int temperatureScale,
                      bool temperatureReadings);
// "min ~ max" followed by unitText (pass an empty unit for engineering loggers).
QString alarmRangeText(const AlarmRange& range, const QString& unitText, QChar decimalChar);

enum class AlarmSide { High, Low };

// The level boxes and delay lists as the dialog holds them.
struct AlarmBoxes {
    QString highText;
    QString lowText;
    int highDelay = 0;        // list positions; 0 is "NOT SET"
    int lowDelay = 0;
    bool highDelayEnabled = false;
    bool lowDelayEnabled = false;
    bool startOnAlarmEnabled = false;
};

struct AlarmContext {
    int loggerType = 1;
    QString thermistorName;
    int temperatureScale = 0;
    bool temperatureReadings = true;
    bool oneWireFamily = false;
    int collectionLoggerType = 0;   // logger_type of the loaded button data set, 0 without one
    QChar decimalChar = u'.';
    QString unitText;               // shown after the range of temperature loggers
    QString notSetText = QStringLiteral("Not Set");
    // Default limit of a side (1 high, 0 low) given the box's text.
    std::function<float(int which, const QString& text)> defaultLimit;
    // 1-Wire only: the box's text for the level a button logger will store for the typed text,
    // in the shown scale and the form the dialog reopens with; nullopt when it cannot be told
    // (no button answers): the text then stays as typed.
    std::function<std::optional<QString>(const QString& text)> storableText;
};

enum class AlarmMessage {
    None,
    NotNumeric,         // language text NUMERIC
    OutOfRange,         // OUT_OF_RANGE, RANGE ": " and the range text
    HighNotAboveLow,    // resource 304
    LowNotBelowHigh,    // resource 305 (not a refusal)
    DelayNotSet,        // a set level with its delay on "NOT SET"
    NotStorable,        // types 1 and 2: a level between -1 and 0 °C (rangeText says which)
};

struct AlarmCheckResult {
    bool accepted = true;
    AlarmMessage message = AlarmMessage::None;
    QString rangeText;            // for OutOfRange and NotStorable
    QString typed;                // for NotNumeric: the text, which stays in the box
    bool levelNotANumber = false; // delay check: the level box holds no number (said in words)
};

bool isNotSet(const QString& text, const QString& notSetText);

// A level box holding text that is no number ("two", "1.2.3"): the box's caption, the text in
// quotes, that the value must be a number with the decimal character the form reads, and to set
// a valid level. The same words as the box is left and at Issue.
QString alarmNotANumberText(AlarmSide side, const QString& typed, QChar decimalChar);

// Leaving a level box.
AlarmCheckResult checkAlarmLevel(AlarmBoxes& boxes, AlarmSide side, const AlarmContext& ctx);
// Leaving a delay list.
AlarmCheckResult checkAlarmDelay(AlarmBoxes& boxes, AlarmSide side, const AlarmContext& ctx);
// "Disable Alarms".
void disableAlarms(AlarmBoxes& boxes, const AlarmContext& ctx);

// Humidity levels (% RH) of the temperature and humidity button logger. The text of the box
// being left is corrected in place; false, with the text left as typed, when it is no number.
bool checkHumidityLow(QString& lowText, const QString& highText, QChar decimalChar);
bool checkHumidityHigh(QString& highText, const QString& lowText, QChar decimalChar);

} // namespace kalvix::serial::issuedialog
