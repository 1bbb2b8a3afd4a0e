#pragma once

#include "datafiles/model/data_sets.h"
#include "shell/helpers/manifest_texts.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace kalvix::onewire {
class OneWireLogger;
}

// Issuing a button logger: the owner manifest settled once, the mission stopped, the memory
// cleared, a new user calibration written when one was asked for, the mission settings
// programmed and the mission started, the issue put into the device history and the user
// manifest written. Before the first write the 1-Wire backend is asked whether it can do every
// step this issue needs; when it cannot, the issue is refused and the button left as it was.
// Past that check nothing is undone on a failure: a stopped and cleared button stays so.
//
// Flow: issue dialog -> ButtonIssueRequest -> Issue_Button_Logger -> the 1-Wire logger.
namespace kalvix::button {

// What the issue dialog holds when Issue is pressed (texts as typed, in the shown scale).
struct ButtonIssueRequest {
    QString sampleRateText;              // the chosen rate's text ("Disabled" for none)
    QString sampleRateItem;              // its list item ("... *<seconds>")
    int sampleRateIndex = 0;             // its position in the list
    std::optional<QDateTime> delayedStart;  // nullopt: start at once
    bool stopWhenFull = true;            // optMemoryMode(0)
    QString lowAlarmText, highAlarmText;
    bool lowResolution = true;           // optSampleRes(0)
    bool startOnAlarm = false;           // either start-on-alarm box
    bool humidityChannel = false;        // chkEnableHumidityChannel
    QString lowHumidityAlarmText, highHumidityAlarmText;
    // The current calibration as shown, and the boxes for a new one.
    QString currentTemperatureGain, currentTemperatureOffset, currentHumidityGain, currentHumidityOffset;
    QString newTemperatureGain, newTemperatureOffset, newHumidityGain, newHumidityOffset;
    QString manifest0, manifest1;        // the user manifest lines (pages 4 and 5)
    bool fahrenheit = false;             // TEMPERATURE_SCALE 1
    bool limitFastRates = false;         // QM2x_LIMIT_FAST_RATES
    QChar decimal = QLatin1Char('.');    // the locale's decimal character of the texts
};

// What the issue needs around it; every member may be left empty.
struct ButtonIssueContext {
    // A line of the progress window.
    std::function<void(const QString&)> progressLine;
    // The owner manifest window after the user said Yes: the typed text, nullopt when none.
    std::function<std::optional<QString>()> askOwnerManifest;
    // Lets the windows repaint and waits ms milliseconds.
    std::function<void(int ms)> pause;
};

// The user manifest line `index` (0 or 1, pages 4 and 5) of a read button: its 32 characters,
// and the box's text of them (control characters as blanks, trimmed, empty when erased). A
// line whose box the user left as it was filled is not written again: the read gives an erased
// page (or one of NULs) as blanks, and writing those would change what the user did not.
HeldText manifestLine(const iButton_Class& dataSet, int index);

// What a first issue writes to the button's one-time owner manifest page for the text the
// user gave: the text trimmed, or "Not Set" in the interface language when there is none (the
// user declined, left the window or typed nothing).
QString ownerManifestWritten(const QString& typed);

// Program_Button_Basic / _Temperature / _Humidity by the data set's logger type: "" when the
// mission started, else the message.
QString programButton(onewire::OneWireLogger& logger, iButton_Class& dataSet, const ButtonIssueRequest& request,
                      const ButtonIssueContext& context);

// Issue_Button_Logger without its windows: the adapter and the button checked, the same
// button as the read found, then programmed. Empties Logger_Collection on every way out.
// "" when the mission started, else the message to show.
QString Issue_Button_Logger(onewire::OneWireLogger& logger, const ButtonIssueRequest& request,
                            const ButtonIssueContext& context);

// Whether an issue writes a new user calibration: none, the one the user asked for in the
// dialog, or a sound one in place of a stored record that failed its check (any issue does).
enum class CalibrationWrite { None, Asked, ReplacingUnsound };

// What keeps the 1-Wire backend from issuing the button of dataSet, asked before the issue
// dialog is offered and again before the first write of an issue (asking writes nothing): ""
// when it can do every step an issue of it takes, else the words to show, in the interface
// language.
QString issueRefusal(onewire::OneWireLogger& logger, const iButton_Class& dataSet, CalibrationWrite calibration);
// The same before the dialog is offered: the steps any issue of the button takes, a new user
// calibration among them only where the stored one is unsound (every issue replaces it then).
QString issueRefusalBeforeTheForm(onewire::OneWireLogger& logger, const iButton_Class& dataSet);

// Write_Button_Page's page image: the text right-aligned in 32 characters, one code a byte.
QByteArray buttonPageBytes(const QString& text);

// A temperature alarm level the button holds (degrees C) as the issue dialog shows it: in the
// shown scale with one decimal, or with every decimal the level has ("28,25", "82,85" in
// degrees F), so that the box, issued again unchanged, gives the button the level it holds.
QString buttonLevelText(float celsius, bool fahrenheit, QChar decimal);

// StorableAlarmValue as the issue dialog asks it: a temperature alarm level typed in a box (the
// forms' grammar with their decimal character, in the shown scale) as the button on the adapter
// will hold it, in degrees C; the dialog writes it back into the box as buttonLevelText does.
// nullopt when the text is no number, when no button answers, or when the level lies beyond
// what it holds.
std::optional<float> storableAlarmValue(onewire::OneWireLogger& logger, const QString& text, QChar decimal,
                                        bool fahrenheit);

// The sample interval in seconds an issue programs for a logger type.
qint32 issueSampleInterval(int loggerType, const ButtonIssueRequest& request);

} // namespace kalvix::button
