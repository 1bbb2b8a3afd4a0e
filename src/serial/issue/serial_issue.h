#pragma once

#include "serial/issue/issue_progress.h"
#include "serial/issue/issue_request.h"

#include <QByteArray>
#include <QDate>
#include <QString>

#include <functional>
#include <optional>

namespace kalvix {
struct TagSetup;
struct App_Config;
} // namespace kalvix

// Issuing a serial logger: battery and calibration checks, wake, clock test (types 2-17),
// pass-code, stop, probe or scaling block, configuration block, owner manifest, tag number
// and start, each step printed on the progress window.
namespace kalvix::serial {

class TagLink;

// What the issue needs from the windows and devices around it. Every member may be left
// empty; the defaults are noted.
struct IssueEnvironment {
    // The message panel showing text for some seconds (default: a box that closes itself).
    std::function<void(const QString& text, int seconds)> showMessagePanel;
    // The reader's power (default: nothing).
    std::function<void(bool on)> readerPower;
    // The issue dialog: hide it, and unload it when open (default: nothing).
    std::function<void()> hideIssueDialog;
    std::function<void()> unloadIssueDialog;
    // The owner manifest window, modal; it stores its text into the record's
    // Owner_Manifest_Text (default: nothing, the manifest stays as the read left it).
    std::function<void()> showOwnerManifest;
    // Hourglass (true) or normal pointer (false) (default: nothing).
    std::function<void(bool busy)> busyPointer;
};

enum class IssueResult {
    Issued,          // configured and logging (or waiting for its delayed start)
    IssuedSleeping,  // configured with the sample rate "Disabled", not started
    Failed,          // a step failed; the reason is in the link's error text
    Aborted,         // stopped before the logger was changed (calibration, clock, no answer)
};

// What an issue that succeeded tells the user: with a delayed start the logger only waits,
// so the text says when it starts logging; otherwise `logging` (the text of the family's
// issued-and-logging message).
QString issuedMessage(const std::optional<QDateTime>& delayedStart, const QString& logging);

class SerialIssue {
public:
    // record and config default to the program's TAG_SETUP and appConfig().
    SerialIssue(TagLink& link, IssueProgressView& progress, IssueEnvironment environment = {},
                TagSetup* record = nullptr, App_Config* config = nullptr);

    // The issue of whichever serial logger the record describes: type 1 through
    // Issue_QM460T_Logger, types 2-10 and 14-17 through Issue_Mk2_Logger.
    IssueResult issueLogger(const IssueRequest& request);

    // The whole issue of a type-1 logger with its messages. Uses the logger state the read
    // left in the link's transaction (5 not logging, 6 logging).
    IssueResult Issue_QM460T_Logger(const IssueRequest& request);
    // The whole issue of a type 2-10 or 14-17 logger with its messages.
    IssueResult Issue_Mk2_Logger(const IssueRequest& request);

    // Type 1 after the wake: true when the logger was configured and started, else false
    // with the reason in the error text.
    bool Program_QM460T_Logger(const IssueRequest& request);
    // Type 1: '2' with the program's pass-code; on refusal the error text is the refusal,
    // a carriage return and " Access Denied!".
    bool Send_Logger_Passcode();
    // Type 1: '2' with the factory default pass-code (only at a first issue).
    bool Try_Default_Passcode();

    // The sequences the driver runs after its checks; true when the logger was configured
    // (and started unless "Disabled"), else false with the reason in the error text.
    bool Program_QM460T_Mk2_Logger(const IssueRequest& request);   // type 2
    bool Program_QM461T_Logger(const IssueRequest& request);       // types 3-10, 14-17

    // Weeks of battery life behind a logger: the Sundays after the day of manufacture up to
    // and including today.
    static int batteryWeeks(const QDate& manufactured, const QDate& today);
    // Weeks a logger type's battery may be used: 261 for types 5-10, 209 otherwise.
    static int batteryWeekLimit(int loggerType);

private:
    bool send(quint8 code, const QByteArray& payload = QByteArray());
    bool wakeOrReport(int attempts, const QString& failureText);
    bool writeConfigBlock81(const IssueRequest& request, int loggerType, quint8 code, bool fahrenheit);
    QString& errorText();
    void print(const QString& line);
    void pause();
    void advance(double n) { advanceProgress(m_progress, n); }
    void showPanel(const QString& text, int seconds);
    void readerPower(bool on);
    void hideIssueDialog();
    // The issue takes over from the dialog: busy, the dialog hidden, the progress shown at 0.
    void startProgress();
    void unloadIssueDialog();
    void busy(bool on);
    bool wake(int attempts);
    bool checkBattery(int type);
    void checkBatteryType1();
    void checkCalibrationType1();
    bool checkCalibration();     // false: the user ended the issue
    // Days from today to the calibration's due date; nullopt without a date or an interval.
    std::optional<qint64> calibrationDaysLeft() const;
    void reportCalibrationOverdue(const QString& text);
    void printCalibrationDaysLeft(qint64 days);
    bool checkClock();           // false: abort
    bool failureEnd();
    void abortEnd();
    // First issue: the pass-code question and box. False when the user gave no pass-code.
    bool askFirstPassCode(const QString& inputTitle, const QString& prompt);
    // The logger refused the pass-code: asks how to go on. False when the user stops.
    bool askAfterRefusal();
    std::optional<qint32> askPassCode(const QString& title, const QString& prompt);
    QByteArray passCodePayload() const;
    bool sendWithPassCode(quint8 code, const QString& refusedLine);
    // Types 2 and 3 stop without a pass-code: a later issue proves its pass-code with a start
    // before anything is changed. False when the issue must end (reason in the error text).
    bool provePassCodeBeforeChanges();
    // False (after telling the user) when the stored pass-code could not be read, even on a
    // second try: a logger is never issued with the default in place of the user's code.
    bool storedPassCodeReadable(const QString& failedTitle);
    bool writeProbeBlock(int type, const IssueRequest& request);
    // The probe's linearisation, then one reading of the sensor printed as a check.
    bool Put_Thermistor_Block(int probeCode);
    // The scaling; the "%" and "PV" written for empty texts are kept in the record as well.
    bool Write_Eng_Block(const EngineeringBlock& block);

    TagLink& m_link;
    IssueProgressView& m_progress;
    IssueEnvironment m_env;
    TagSetup& m_record;
    App_Config& m_config;
    bool m_previouslySet = false;
    bool m_useDefault = false;
};

} // namespace kalvix::serial
