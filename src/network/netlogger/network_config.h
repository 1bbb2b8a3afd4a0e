#pragma once

#include "datafiles/model/data_sets.h"
#include "platform/netlogger/net_records.h"
#include "shell/helpers/manifest_texts.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

// The configuration dialog frmNew_Config of a network logger without its widgets: the three
// rate lists, the nine channel rows and the user trim as the dialog shows them, the couplings
// between its controls, its one-second update, and the records an issue writes from it.
//
// Flow: Configure command -> frmNew_Config (ui) -> fillConfigForm / the couplings / configTick
// -> NetworkIssuer (network_issue.h) -> buildLogSetup / buildChannels / buildUserCal.
namespace kalvix::network {

// A unit word of the language file's [TIME] section ("Sec", "Mins", "Day" ...).
using TimeWords = std::function<QString(const QString& key)>;
TimeWords languageTimeWords();

// The seconds behind "#" of a rate list's item; nullopt when the text there is not a number
// ("#DISABLED", or the store list's first item, which has no "#").
std::optional<qint32> rateSeconds(const QString& item);

// The sample-rate list: 1 s to 24 h (58 items), then "Disabled" when the firmware is newer
// than 17.
QStringList sampleRateItems(bool newFirmware, const TimeWords& words, const QString& disabledText);
// The store-rate list for a sample item: spot readings, then every k-th sample (k = 2..254) up
// to one day; "Disabled" alone when the sample item has no number.
QStringList storeRateItems(const QString& sampleItem, const TimeWords& words, const QString& spotText,
                           const QString& disabledText, const QLocale& locale = QLocale());
// The scan-rate list (2 to 254 s in steps of 2) and the item for a logger's scan rate.
QStringList scanRateItems(const TimeWords& words);
int scanRateIndex(int scanRate);

// Readings the logger's memory holds: 129000 with both chips, 63000 with one, 0 with none.
qint32 memoryLogSize(bool onboardEeprom, bool expansionEeprom);

// One channel row (ctlChannelSetup) as the dialog sets and reads it. Temperatures are in the
// display scale.
struct ChannelRow {
    QString title;
    bool available = false;
    bool frequencyInput = false;   // row 9
    bool temperatureMode = false;  // rows 1 and 3
    bool humidityMode = false;     // rows 2 and 4
    bool universal = false;        // rows 5 to 8
    bool delayedStart = false;     // the dialog's delayed start is chosen
    bool enabled = false;
    bool display = false;
    QString identity;
    qint32 inputType = 0;
    qint32 linearisation = 0;
    bool scalingEnabled = false;
    double engHigh = 0;
    double engLow = 0;
    QString units;
    qint32 customIcon = 0;
    bool triggerStart = false;
    double triggerHigh = 0;
    double triggerLow = 0;
    bool alarmEnabled = false;
    double alarmHigh = 0;
    double alarmLow = 0;
    int alarmTime = 0;             // 0 to 254
    bool operator==(const ChannelRow&) const = default;
};

// Whether a row's values are temperatures on the display scale: a temperature row, or a
// universal input holding a temperature by the one rule (Is_Temperature_Type). The display and
// the write-back both ask it, so a value shown unconverted is never written back converted.
bool rowIsTemperature(const ChannelRow& row);

// Everything the dialog shows and the issue reads.
struct NetworkConfigForm {
    QString serial;
    int firmware = 0;              // the number of the last two characters of the version
    bool fahrenheit = false;       // display scale of App_Config
    QString location;              // upper case, at most 12 characters
    HeldText heldLocation;         // what the logger holds, and what the box was filled with
    int logType = 0;               // 0 point, 1 average, 2 minimum, 3 maximum
    bool logTypeEnabled = true;
    QStringList sampleItems;
    int sampleIndex = -1;
    QStringList storeItems;
    int storeIndex = 0;
    bool storeEnabled = false;
    QStringList scanItems;
    int scanIndex = 0;
    bool delayedStart = false;
    bool delayedStartEnabled = true;
    QString delayedStartText;
    bool magneticStart = false;
    bool magneticEnabled = true;
    bool digitalStart = false;
    bool digitalEnabled = true;
    bool wrapWhenFull = false;     // optMemMode(1)
    bool napWhenFull = false;      // chkWhenFullGotoNap
    bool napWhenFullVisible = false;
    bool customLogSize = false;    // optLogSize(1)
    QString logSizeDefaultText;    // lblLogSizeDefault
    QString logSizeCustomText;     // txtLogSizeCustom
    double batteryDate = 0;        // the data set's, or the one the user entered
    bool batteryDateChanged = false;
    QString calibrationDateText;
    bool calibrationOverdue = false;
    QString userManifest;
    HeldText heldUserManifest;     // what the logger holds, and what the box was filled with
    QString ownerName;
    std::array<ChannelRow, 9> rows;
    std::array<QString, 9> gainText;
    std::array<QString, 9> offsetText;
    bool trimUnlocked = false;
    bool issueEnabled = false;     // false for a logger with a bad factory calibration
    bool lowBattery = false;

    qint32 memoryLogSize = 0;      // Memory_Log_Size
    qint32 channelLogSize = 0;     // Channel_Log_Size
    int enabledChannelCount = 0;   // Enabled_Channel_Count

    QString selectedSampleItem() const { return sampleItems.value(sampleIndex); }
    QString selectedStoreItem() const { return storeItems.value(storeIndex); }
    QString selectedScanItem() const { return scanItems.value(scanIndex); }
    // The "Disabled" sample item of newer firmware is chosen: the logger is left disabled.
    bool staysDisabled() const { return !rateSeconds(selectedSampleItem()) && firmware > 17; }
};

// The texts and settings the dialog is filled with.
struct ConfigTexts {
    TimeWords words;
    QString disabled = QStringLiteral("Disabled");          // resource string 609
    QString spotReadings = QStringLiteral("Spot Readings");
    QString channelTitle = QStringLiteral("Channel");
};
ConfigTexts languageConfigTexts();

struct ConfigSettings {
    bool fahrenheit = false;
    int calIntervalMonths = 0;
    QDateTime now;
    QLocale locale;
};

// Display_Network_Configuration: the dialog from the data set. The data set changes where the
// dialog corrects it (an alarm time above 254; no channel counted: channel 1 enabled).
NetworkConfigForm fillConfigForm(QM9000_Class& ds, const ConfigTexts& texts, const ConfigSettings& settings);
// The calibration date as the dialog shows it ("Not Set" when none is known), and whether the
// calibration is overdue at settings.now.
QString calibrationDateText(double calibrationDate, const QLocale& locale);
bool calibrationOverdue(double calibrationDate, const ConfigSettings& settings);

// The dialog's date-time texts ("Short Date", two blanks, the time) and back.
QString delayedStartText(const QDateTime& t, const QLocale& locale = QLocale());
std::optional<QDateTime> parseDelayedStart(const QString& text, const QLocale& locale = QLocale());
// A date the user types for the battery (the short date form, or ISO 8601).
std::optional<QDate> parseDateAnswer(const QString& text, const QLocale& locale = QLocale());

// The couplings of the controls (each is the handler of one control's click or change).
// Returns a message to show (empty: none).
QString logTypeChanged(NetworkConfigForm& f, int logType);
void storeRateChanged(NetworkConfigForm& f, int index);
void sampleRateChanged(NetworkConfigForm& f, int index, const ConfigTexts& texts, const QLocale& locale = QLocale());
void delayedStartClicked(NetworkConfigForm& f, bool ticked, const QDateTime& now);
void startOptionClicked(NetworkConfigForm& f, bool magnetic, bool ticked);
void memoryModeChanged(NetworkConfigForm& f, bool wrap);
// Leaving the delayed-start box: the message key of QM9000_ISSUE_FORM to show ("" none).
QString delayedStartLeft(NetworkConfigForm& f, const QDateTime& now);
// The fewest readings per channel a logger is given: a smaller log size is written as this.
inline constexpr qint32 kMinimumWrittenLogSize = 600;

// Leaving the custom log size box (and pressing Issue, which reads it): a value below 100
// gives the per-channel default back, and one the logger would raise to its floor of 600 shows
// 600, so the box holds what is written. The notice saying what replaced the typed value, or an
// empty text when the box keeps it.
QString customLogSizeLeft(NetworkConfigForm& f);
// A row's enabled state changed: true when the humidity rule enabled channel 3 again (its
// message is then shown and row 3 gets the focus).
bool channelEnableChanged(NetworkConfigForm& f, int row, bool enabled);
// Reset of the trim: gains 1, offsets 0.
void resetUserCalibration(NetworkConfigForm& f);
// What a trim box lets stand, judged on the text an edit would make (a key typed over a
// selection, a paste), never on the key alone: digits, the decimal characters, a plus sign,
// blanks, and an exponent's letter ("5E-05", refused in words at Issue rather than silently
// made another number by a dropped key); a minus in an offset box only. A text with any other
// character is refused; Complete when it reads as a number a single holds.
enum class TrimText { Refused, Incomplete, Complete };
TrimText trimTextState(const QString& text, bool offset, const QLocale& locale = QLocale());

// One tick of the one-second update.
struct TickResult {
    bool memoryMissing = false;          // "Error", and the dialog closes
    bool noChannelWarning = false;       // NoChannelsEnabledWarning; row 1 enabled again
    QString startText;
    QString endText;
};
struct TickTexts {
    TimeWords words;
    QString disabled = QStringLiteral("Disabled");
    QString updating = QStringLiteral("Updating the logger...");
    QString triggerStart = QStringLiteral("Trigger Start");
    QString wrapWhenFull = QStringLiteral("Wrap when full");
};
TickTexts languageTickTexts();
TickResult configTick(NetworkConfigForm& f, const TickTexts& texts, const QDateTime& now,
                      const QLocale& locale = QLocale());

// The first enabled channel whose alarm is on with its low limit above its high limit: the
// message naming that channel, or an empty text.
QString invertedAlarmMessage(const NetworkConfigForm& f);

// What stops an issue before anything is written to the logger; empty when every field can
// be written.
QString validateConfigForm(const NetworkConfigForm& f, const QDateTime& now, const QLocale& locale = QLocale());

// The records an issue writes.
netlogger::NetworkLogSetupRecord buildLogSetup(const NetworkConfigForm& f, const QDateTime& now,
                                               const QLocale& locale = QLocale());
netlogger::NetworkChannelRecord buildChannels(const NetworkConfigForm& f);
// nullopt, with the box that holds no number in error, when a trim box is not a number (or
// one beyond what a single holds).
std::optional<netlogger::NetworkUserCalRecord> buildUserCal(const NetworkConfigForm& f, QString* error,
                                                            const QLocale& locale = QLocale());
// The words for a trim box of channel channelIndex + 1 (its gain or its offset) that holds no
// number: the box named, what it holds, and the decimal character the form reads.
QString trimRefusal(int channelIndex, bool gain, const QString& typed, const QLocale& locale = QLocale());

// A number as the forms write it: the shortest text, in the locale's decimal character and
// without an exponent, that reads back to the single the logger keeps; empty for a value no
// single holds. A number typed into a form read by the forms' one rule (a point is a decimal
// character in the comma languages too), and the same as a single (nullopt beyond its range).
QString numberText(double value, const QLocale& locale = QLocale());
std::optional<double> numberFromText(const QString& text, const QLocale& locale = QLocale());
std::optional<float> singleFromText(const QString& text, const QLocale& locale = QLocale());

// The most decimals a temperature or humidity level box shows (as the real-time view shows
// those readings: one or two).
inline constexpr int kLevelBoxDecimals = 2;

// A trigger or alarm level (a row's own value, in the display scale; fahrenheit: the display
// scale is F) as its box shows it, in the digits a level box is made for: a temperature or
// humidity level with the decimals of its own shortest text (in degrees F the one that gives the
// logger's single back), at least one and, rounded once by the levels' one rule, at most
// kLevelBoxDecimals ("-5,25", "30,0", and "0,28" for a level typed as 32.5 F, never its single's
// "0,2777778"); any other input's level with every digit it holds. The row keeps the level
// itself: a box left as it shows writes the level back unchanged.
QString levelText(const ChannelRow& row, double shown, bool fahrenheit, const QLocale& locale = QLocale());

} // namespace kalvix::network

namespace kalvix::network {

// The input types a universal input can be set to, and the linearisations of each (codes and
// their [GRAPH_TREE] keys).
struct CodeChoice {
    qint32 code = 0;
    const char* key = "";
};
QList<CodeChoice> inputTypeChoices();
QList<CodeChoice> linearisationChoices(qint32 inputType);
// Icons of a scaled value (Custom_Icon): mA, V, °C, °F, %, the units text.
QStringList customIconChoices();

} // namespace kalvix::network
