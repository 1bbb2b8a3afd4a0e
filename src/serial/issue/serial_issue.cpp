#include "serial/issue/serial_issue.h"

#include "platform/clock.h"
#include "platform/prompt.h"
#include "serial/blocks/block_bytes.h"
#include "serial/blocks/config_blocks.h"
#include "serial/issue/config_block_builder.h"
#include "serial/serial_texts.h"
#include "serial/tag_link.h"
#include "shell/helpers/temperature.h"
#include "shell/ole_date.h"
#include "shell/pass_code.h"
#include "shell/types/app_config.h"
#include "shell/types/logger_types.h"
#include "shell/types/tag_setup.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace kalvix::serial {

namespace {

constexpr quint8 kIdentity = 5;
// Compared with the voltage after rounding to two decimals, so a single 2.89 is not low.
constexpr double kLowBatteryVolts = 2.89;

QString rt(int id, const char* english) { return resourceText(id, english); }

QString passCodeRefusedText() { return rt(1076, "PASSCODE Incorrect"); }

QByteArray longBytes(qint32 v)
{
    QByteArray b(4, '\0');
    blockbytes::putU32(b, 0, quint32(v), false);
    return b;
}

bool processType(int t) { return t == 9 || t == 10 || (t >= 14 && t <= 17); }
bool thermistorType(int t) { return t == 5 || t == 6; }
bool batteryVoltageType(int t) { return (t >= 5 && t <= 10) || (t >= 14 && t <= 17); }

} // namespace

SerialIssue::SerialIssue(TagLink& link, IssueProgressView& progress, IssueEnvironment environment, TagSetup* record,
                         App_Config* config)
    : m_link(link), m_progress(progress), m_env(std::move(environment)), m_record(record ? *record : TAG_SETUP),
      m_config(config ? *config : appConfig())
{
}

int SerialIssue::batteryWeeks(const QDate& manufactured, const QDate& today)
{
    if (!manufactured.isValid() || !today.isValid() || today <= manufactured)
        return 0;
    // Sundays in (manufactured, today].
    const QDate first = manufactured.addDays(1);
    const int toFirstSunday = (7 - first.dayOfWeek()) % 7;
    const qint64 span = first.daysTo(today) - toFirstSunday;
    return span < 0 ? 0 : int(span / 7 + 1);
}

int SerialIssue::batteryWeekLimit(int t)
{
    if (t == 1)
        return 208;
    return (t >= 5 && t <= 10) ? 261 : 209;
}

QString& SerialIssue::errorText() { return m_link.transaction().Error_Text; }

bool SerialIssue::send(quint8 code, const QByteArray& payload)
{
    m_link.payload().Payload = payload;
    return m_link.Send_Tag_Command(code);
}

void SerialIssue::print(const QString& line)
{
    m_progress.printLine(line);
    logLine(line);
}

void SerialIssue::pause()
{
    QCoreApplication::processEvents();
    appClock().sleepMs(100);
}

void SerialIssue::showPanel(const QString& text, int seconds)
{
    if (m_env.showMessagePanel) {
        m_env.showMessagePanel(text, seconds);
        return;
    }
    MessageRequest r;
    r.text = text;
    r.timeoutSeconds = seconds;
    prompts().message(r);
}

void SerialIssue::readerPower(bool on)
{
    if (m_env.readerPower)
        m_env.readerPower(on);
}

void SerialIssue::hideIssueDialog()
{
    if (m_env.hideIssueDialog)
        m_env.hideIssueDialog();
}

void SerialIssue::unloadIssueDialog()
{
    if (m_env.unloadIssueDialog)
        m_env.unloadIssueDialog();
}

void SerialIssue::busy(bool on)
{
    if (m_env.busyPointer)
        m_env.busyPointer(on);
}

static PromptResult box(const QString& text, PromptButtons buttons, PromptIcon icon, const QString& title = QString(),
                        int defaultButton = 1)
{
    MessageRequest r;
    r.title = title;
    r.text = text;
    r.buttons = buttons;
    r.icon = icon;
    r.defaultButton = defaultButton;
    return prompts().message(r);
}

bool SerialIssue::wake(int attempts)
{
    for (int i = 0; i < attempts; ++i) {
        m_link.transaction().Done = true;
        errorText().clear();
        if (send(kIdentity))
            return true;
    }
    return false;
}

// The 81-byte configuration block of types 1 and 2, with the progress lines shown while it
// is built and written. On a failure the error text says why.
bool SerialIssue::writeConfigBlock81(const IssueRequest& request, int loggerType, quint8 code, bool fahrenheit)
{
    const Block81Result block = buildConfigBlock81(request, loggerType, fahrenheit, appClock().now());
    if (block.block.isEmpty()) {
        errorText() = block.error;
        return false;
    }
    pause();
    advance(2);
    print(rt(1062, " Setting Sample Rate"));
    pause();
    advance(2);
    print(rt(1063, " Setting Issue Time"));
    if (alarmsSet(request)) {
        pause();
        advance(2);
        print(rt(1064, " Setting up alarm levels and periods"));
    }
    if (!send(code, block.block)) {
        errorText() = rt(1066, "Unable to set Tag Manifest");
        return false;
    }
    print(rt(1067, " Manifest Issued"));
    return true;
}

// Wakes the logger; when it stays silent the user is told (the given text, on the panel),
// the issue dialog is hidden and the reader switched off.
bool SerialIssue::wakeOrReport(int attempts, const QString& failureText)
{
    if (wake(attempts))
        return true;
    errorText() = failureText;
    hideIssueDialog();
    showPanel(errorText(), 3);
    readerPower(false);
    return false;
}

bool SerialIssue::failureEnd()
{
    Tag_Transaction& tx = m_link.transaction();
    tx.Done = true;
    tx.Timed_Out = true;
    logLine(QStringLiteral("Logger issue failed: ") + tx.Error_Text);
    hideIssueDialog();
    showPanel(tx.Error_Text, 3);
    m_progress.hideProgress();
    return false;
}

void SerialIssue::abortEnd()
{
    unloadIssueDialog();
    readerPower(false);
    m_progress.hideProgress();
}

// ---- Checks of the driver ----------------------------------------------------------------

bool SerialIssue::checkBattery(int type)
{
    const QDate today = appClock().now().date();
    const QDateTime made = oledate::toDateTime(m_record.Date_Of_Manufacture);
    const int weeks = batteryWeeks(made.isValid() ? made.date() : QDate(), today);
    if (weeks > batteryWeekLimit(type)) {
        print(rt(1032, " Battery now ") + QString::number(weeks / 52.0, 'f', 1)
              + rt(1033, " years old, please contact you supplier."));
        busy(false);
        box(rt(573, "Tag now older than 4 years."), PromptButtons::Ok, PromptIcon::Exclamation);
        busy(true);
        return false;
    }
    print(rt(572, "Battery age check passed.") + QLatin1Char(' '));
    return true;
}

void SerialIssue::checkBatteryType1()
{
    const QDateTime made = oledate::toDateTime(m_record.Date_Of_Manufacture);
    const int weeks = batteryWeeks(made.isValid() ? made.date() : QDate(), appClock().now().date());
    if (weeks > batteryWeekLimit(1)) {
        print(rt(1032, " Battery now ") + QString::number(weeks / 52.0, 'f', 1)
              + rt(1033, " years old, please contact you supplier."));
        busy(false);
        box(rt(1034, "Logger now older than 4 years."), PromptButtons::Ok, PromptIcon::Exclamation);
        busy(true);
        return;
    }
    print(rt(1035, " Battery age checked passed"));
}

void SerialIssue::checkCalibrationType1()
{
    const QDateTime calibrated = oledate::toDateTime(m_record.Date_Of_Calibration);
    if (m_record.Date_Of_Calibration == 0.0 || m_config.Cal_Interval == 0 || !calibrated.isValid()) {
        print(rt(1036, " Calibration interval checking disabled"));
        return;
    }
    const qint64 days = appClock().now().date().daysTo(calibrated.date().addMonths(m_config.Cal_Interval));
    if (days < 1) {
        const QString text = rt(1038, "Logger calibration is now due, please return to your supplier");
        box(text, PromptButtons::Ok, PromptIcon::Information);
        box(text, PromptButtons::Ok, PromptIcon::Information);
    }
    print(rt(1039, " Calibration due in") + QLatin1Char(' ') + QString::number(days) + rt(1040, " days"));
}

bool SerialIssue::checkCalibration()
{
    const QDateTime calibrated = oledate::toDateTime(m_record.Date_Of_Calibration);
    if (m_record.Date_Of_Calibration == 0.0 || m_config.Cal_Interval == 0 || !calibrated.isValid()) {
        print(rt(1036, " Calibration interval checking disabled"));
        return true;
    }
    const QDate due = calibrated.date().addMonths(m_config.Cal_Interval);
    const qint64 days = appClock().now().date().daysTo(due);
    if (days < 1) {
        const QString text = rt(571, "Logger Calibration is now due, please return to your supplier.");
        box(text, PromptButtons::Ok, PromptIcon::Information);
        box(text, PromptButtons::Ok, PromptIcon::Information);
    } else if (days < 30) {
        const QString text = rt(638, "Calibration due in ") + QLatin1Char(' ') + QString::number(days)
                             + rt(639, " days.") + QStringLiteral("\n\n") + rt(640, "Continue with issue?");
        if (box(text, PromptButtons::YesNo, PromptIcon::Question) != PromptResult::Yes) {
            box(rt(637, "Issue Aborted."), PromptButtons::Ok, PromptIcon::Information);
            return false;
        }
    }
    print(rt(1039, " Calibration due in") + QLatin1Char(' ') + QString::number(days) + rt(1040, " days"));
    return true;
}

bool SerialIssue::checkClock()
{
    if (send('f')) {
        const quint32 counter = blockbytes::u32(m_link.tagDataBuffer(), 0, false);
        if (counter <= 119) {
            box(rt(565, "The logger has developed an internal fault.") + QLatin1Char('\n')
                    + rt(566, "Please return your logger to your supplier for investigation.") + QStringLiteral("\n\n")
                    + rt(567, "Error Code: RTC-LOW"),
                PromptButtons::Ok, PromptIcon::Exclamation);
            box(rt(564, "Logger Issue Failed."), PromptButtons::Ok, PromptIcon::Exclamation);
            return false;
        }
        return true;
    }
    if (errorText().isEmpty())
        errorText() = rt(568, "Error reading Tag Clock.");
    return false;
}

// ---- Driver --------------------------------------------------------------------------------

IssueResult SerialIssue::issueLogger(const IssueRequest& request)
{
    return m_record.logger_type == 1 ? Issue_QM460T_Logger(request) : Issue_Mk2_Logger(request);
}

IssueResult SerialIssue::Issue_QM460T_Logger(const IssueRequest& request)
{
    errorText().clear();
    if (m_record.logger_type != 1) {
        errorText() = QStringLiteral("Unknown Logger");
        box(rt(1051, "QM460T Issue Failed"), PromptButtons::Ok, PromptIcon::Exclamation);
        return IssueResult::Aborted;
    }
    if (!storedPassCodeReadable(rt(1051, "QM460T Issue Failed")))
        return IssueResult::Aborted;
    busy(true);
    hideIssueDialog();
    m_progress.setProgressValue(0);
    m_progress.showProgress();
    pause();

    checkBatteryType1();
    pause();
    m_progress.setProgressValue(4);
    checkCalibrationType1();
    pause();
    advance(4);
    print(m_record.Tag_Security != 0 ? rt(1042, " High Security QM460T detected") : rt(1041, " Standard QM460T detected"));
    pause();
    advance(4);

    m_link.transaction().Done = true;
    errorText().clear();
    readerPower(true);
    pause();
    if (!wakeOrReport(8, rt(569, "No response from logger."))) {
        m_progress.hideProgress();
        busy(false);
        return IssueResult::Aborted;
    }

    IssueResult result = IssueResult::Failed;
    if (Program_QM460T_Logger(request)) {
        unloadIssueDialog();
        completeProgress(m_progress);
        const QString text = rt(1052, " Logger Issued and Logging");
        print(text);
        busy(false);
        box(text, PromptButtons::Ok, PromptIcon::Information);
        result = IssueResult::Issued;
    } else {
        busy(false);
        box(rt(1051, "QM460T Issue Failed"), PromptButtons::Ok, PromptIcon::Exclamation);
    }
    m_progress.hideProgress();
    return result;
}

IssueResult SerialIssue::Issue_Mk2_Logger(const IssueRequest& request)
{
    const int type = m_record.logger_type;
    errorText().clear();
    if (type != 2 && !(type >= 3 && type <= 10) && !(type >= 14 && type <= 17)) {
        errorText() = QStringLiteral("Unknown Logger");
        box(rt(564, "Logger Issue Failed."), PromptButtons::Ok, PromptIcon::Exclamation);
        return IssueResult::Aborted;
    }
    if (!storedPassCodeReadable(rt(564, "Logger Issue Failed.")))
        return IssueResult::Aborted;
    // The dialog validates the sample rate; a text without an interval must not reach a logger.
    if (type != 2 && !sampleRateSeconds(request.sampleRateText)) {
        errorText() = QStringLiteral("Invalid sample rate: ") + request.sampleRateText;
        box(errorText(), PromptButtons::Ok, PromptIcon::Exclamation);
        return IssueResult::Aborted;
    }
    busy(true);
    hideIssueDialog();
    m_progress.setProgressValue(0);
    m_progress.showProgress();
    pause();

    checkBattery(type);
    pause();
    m_progress.setProgressValue(4);
    if (!checkCalibration()) {
        abortEnd();
        busy(false);
        return IssueResult::Aborted;
    }
    pause();
    advance(4);
    if (m_record.Tag_Security != 0) {
        print((type == 3 || type == 4 ? rt(388, "High Security QM461T detected.") : rt(387, "High Security QM460T detected."))
              + QLatin1Char(' '));
    } else {
        print(rt(1639, " Standard ") + modelName(type, 0) + rt(1640, " detected."));
    }
    pause();
    advance(4);

    m_link.transaction().Done = true;
    errorText().clear();
    readerPower(true);
    QCoreApplication::processEvents();
    appClock().sleepMs(200);

    if (!wakeOrReport(type <= 4 ? 8 : 1, rt(569, "No response from logger."))) {
        m_progress.hideProgress();
        busy(false);
        return IssueResult::Aborted;
    }
    if (!checkClock()) {
        abortEnd();
        busy(false);
        return IssueResult::Aborted;
    }

    IssueResult result = IssueResult::Failed;
    if (type == 2) {
        if (Program_QM460T_Mk2_Logger(request)) {
            unloadIssueDialog();
            completeProgress(m_progress);
            const QString text = rt(563, "Logger Issued and Logging.");
            print(text + QLatin1Char(' '));
            busy(false);
            box(text, PromptButtons::Ok, PromptIcon::Information);
            result = IssueResult::Issued;
        } else {
            busy(false);
            box(rt(564, "Logger Issue Failed."), PromptButtons::Ok, PromptIcon::Exclamation);
        }
    } else {
        if (Program_QM461T_Logger(request)) {
            completeProgress(m_progress);
            const bool sleeping = request.disabled();
            const QString text = sleeping ? rt(1653, "Logger Issued and sleeping.") : rt(563, "Logger Issued and Logging.");
            print(text + QLatin1Char(' '));
            QCoreApplication::processEvents();
            appClock().sleepMs(500);
            busy(false);
            box(text, PromptButtons::Ok, sleeping ? PromptIcon::None : PromptIcon::Information);
            result = sleeping ? IssueResult::IssuedSleeping : IssueResult::Issued;
        } else {
            busy(false);
            box(rt(564, "Logger Issue Failed."), PromptButtons::Ok, PromptIcon::Exclamation);
        }
        unloadIssueDialog();
    }
    m_progress.hideProgress();
    return result;
}

// ---- Pass-codes ----------------------------------------------------------------------------

std::optional<qint32> SerialIssue::askPassCode(const QString& title, const QString& prompt)
{
    // The pass-code is a secret: the box starts empty, echoes bullets and is never logged.
    for (;;) {
        InputRequest r;
        r.title = title;
        r.prompt = prompt;
        r.masked = true;
        const std::optional<QString> answer = prompts().input(r);
        if (!answer || answer->trimmed().isEmpty())
            return std::nullopt;
        bool ok = false;
        const qlonglong v = answer->trimmed().toLongLong(&ok);
        if (ok && v >= 0 && v <= kMaxPassCode)
            return qint32(v);
    }
}

bool SerialIssue::askFirstPassCode(const QString& inputTitle, const QString& prompt)
{
    const QString question = rt(1130, "You are about to issue this logger for the first time.") + QStringLiteral("\n\n")
                             + rt(1131, "During this operation you will be prompted for a 'Pass-code'.") + QLatin1Char('\n')
                             + rt(1132, "The logger cannot be issued without this number") + QLatin1Char('\n')
                             + rt(1133, "Enter the pass-code for this logger?");
    if (box(question, PromptButtons::YesNo, PromptIcon::Question) == PromptResult::Yes) {
        const auto code = askPassCode(inputTitle, prompt);
        if (!code)
            return false;
        m_config.Pass_Code = *code;
        m_useDefault = false;
    } else {
        m_config.Pass_Code = kDefaultPassCode;
        m_useDefault = true;
    }
    return true;
}

bool SerialIssue::askAfterRefusal()
{
    MessageRequest r;
    r.title = rt(1641, "Issue Logger");
    r.text = rt(1802, "The logger refused the pass-code.") + QStringLiteral("\n\n")
             + rt(1803, "Yes: enter the logger's pass-code.") + QLatin1Char('\n')
             + rt(1804, "No: try the factory default pass-code.") + QLatin1Char('\n')
             + rt(1805, "Cancel: stop the issue (the logger keeps its present settings).");
    r.buttons = PromptButtons::YesNoCancel;
    r.icon = PromptIcon::Exclamation;
    r.defaultButton = 3;
    const PromptResult answer = prompts().message(r);
    if (answer == PromptResult::Yes) {
        const auto code = askPassCode(QStringLiteral("Tag Pass-code"), rt(1515, "Enter the pass-code for this tag?"));
        if (!code)
            return false;
        m_config.Pass_Code = *code;
        m_useDefault = false;
        return true;
    }
    if (answer == PromptResult::No) {
        m_useDefault = true;
        return true;
    }
    return false;
}

bool SerialIssue::storedPassCodeReadable(const QString& failedTitle)
{
    if (!m_config.Pass_Code_Unreadable || Load_Pass_Code(m_config, Main_Ini_Path()))
        return true;
    errorText() = rt(1807, "The stored pass-code could not be read.");
    box(errorText() + QStringLiteral("\n\n") + failedTitle, PromptButtons::Ok, PromptIcon::Exclamation);
    return false;
}

QByteArray SerialIssue::passCodePayload() const { return longBytes(m_useDefault ? kDefaultPassCode : m_config.Pass_Code); }

bool SerialIssue::sendWithPassCode(quint8 code, const QString& refusedLine)
{
    for (;;) {
        if (send(code, passCodePayload())) {
            errorText().clear();
            return true;
        }
        if (errorText() != passCodeRefusedText())
            return false;
        const QString refusal = errorText();
        print(refusedLine);
        if (!askAfterRefusal()) {
            errorText() = refusal;
            print(refusal);
            return false;
        }
        print(m_useDefault ? QStringLiteral(" Retry with default passcode.") : rt(1806, " Retry with the pass-code entered."));
        errorText().clear();
    }
}

// ---- Type 1 --------------------------------------------------------------------------------

bool SerialIssue::Send_Logger_Passcode()
{
    if (send('2', longBytes(m_config.Pass_Code)))
        return true;
    errorText() = errorText() + QLatin1Char('\r') + rt(1136, " Access Denied!");
    return false;
}

bool SerialIssue::Try_Default_Passcode() { return send('2', longBytes(kDefaultPassCode)); }

bool SerialIssue::Program_QM460T_Logger(const IssueRequest& request)
{
    errorText().clear();
    const bool fahrenheit = m_config.Temperature_Scale == 1;
    // A level the block cannot hold is refused before the logger is touched.
    if (const Block81Result check = buildConfigBlock81(request, 1, fahrenheit, appClock().now()); check.block.isEmpty()) {
        errorText() = check.error;
        return failureEnd();
    }

    if (m_link.transaction().Logger_State == 5) {
        // Not logging: a new logger (or one stopped and never given a pass-code of its own).
        if (m_record.WatchDog_Flag || m_record.Error_Flag) {
            box(rt(1127, "An error has occurred during normal operation of this logger.") + QStringLiteral("\n\n")
                    + rt(1128, "The Issue process can not continue, and you should contact your supplier for more information")
                    + QStringLiteral("\n\n") + rt(1129, "Error Code: WDTFLG"),
                PromptButtons::Ok, PromptIcon::Exclamation);
            errorText() = QStringLiteral("Tag Error Flag");
            return failureEnd();
        }
        readerPower(false);
        box(rt(1130, "You are about to issue this logger for the first time.") + QStringLiteral("\n\n")
                + rt(1131, "During this operation you will be prompted for a 'Pass-code'.") + QLatin1Char('\n')
                + rt(1132, "The logger cannot be issued without this number"),
            PromptButtons::Ok, PromptIcon::Information);
        const QString prompt = rt(1133, "Enter the pass-code for this logger?") + QStringLiteral("\n\n") + rt(1134, "Default: ")
                               + QStringLiteral("517293651") + QStringLiteral("\n\n")
                               + rt(1135, "(note: once set this pass-code cannot be changed!)");
        const auto code = askPassCode(QStringLiteral("Tag Pass-code"), prompt);
        if (!code) {
            box(rt(564, "Logger Issue Failed."), PromptButtons::Ok, PromptIcon::Information);
            errorText() = rt(564, "Logger Issue Failed.");
            return failureEnd();
        }
        pause();
        print(rt(1014, " Requested Pass-Code from user"));
        advance(4);
        m_config.Pass_Code = *code;

        readerPower(true);
        pause();
        if (!wakeOrReport(5, rt(974, "No communication with Tag.")))
            return failureEnd();
        // Only a logger still on the factory default takes a pass-code of its own.
        if (!Try_Default_Passcode()) {
            errorText() = rt(1053, "Tag already issued with a pass-code. Operation failed");
            return failureEnd();
        }
        if (!send('=', longBytes(m_config.Pass_Code))) {
            errorText() = rt(1808, "Unable to set the logger's pass-code");
            return failureEnd();
        }
        pause();
        advance(4);
        print(rt(1054, " Setting Customer Pass-Code"));
    } else {
        // The pass-code is proven before the logger is stopped, so a wrong one changes nothing.
        if (!Send_Logger_Passcode()) {
            errorText() = rt(1055, "Incorrect Pass-Code");
            return failureEnd();
        }
        if (!send('D')) {
            errorText() = rt(1057, "Unable to stop tag logging");
            return failureEnd();
        }
        print(rt(1058, " Stop current log"));
        if (!send('7')) {
            errorText() = rt(1059, "Unable to read factory data");
            return failureEnd();
        }
        const QByteArray factory = m_link.tagDataBuffer();
        if (factory.size() != 12) {
            errorText() = rt(1060, "Error reading tag");
            return failureEnd();
        }
        m_record.Tag_Status = qint16(quint8(factory[10]));
        const quint8 state = quint8(factory[10]) & 0x07;
        m_link.transaction().Logger_State = state;
        if (state == 6) {
            errorText() = rt(1061, "Unable to select the correct tag mode");
            return failureEnd();
        }
        if (state != 5) {
            box(QStringLiteral("You shouldn't ever get this error message!!  mmmmm"), PromptButtons::Ok, PromptIcon::Critical);
            errorText() = QStringLiteral("Oh NO");
            return failureEnd();
        }
    }

    if (!Send_Logger_Passcode()) {
        errorText() = rt(1065, "Invalid Pass-Code");
        return failureEnd();
    }
    if (!writeConfigBlock81(request, 1, '?', fahrenheit))
        return failureEnd();
    if (!send('>', longBytes(request.customerTagNumber))) {
        errorText() = rt(1068, "Unable to set customer tag number");
        return failureEnd();
    }
    pause();
    advance(2);
    print(rt(1069, " Setting Customer Tag Number"));
    if (!send('B')) {
        errorText() = rt(1070, "Unable to start log");
        return failureEnd();
    }
    pause();
    advance(2);
    print(rt(1071, " Initialising Tag Memory"));
    print(QStringLiteral(" Initialising Logger Memory"));
    errorText().clear();
    return true;
}

bool SerialIssue::provePassCodeBeforeChanges()
{
    if (sendWithPassCode('X', QStringLiteral(" Current PASSCODE in configuration window is incorrect.")))
        return true;   // a stopped logger has started: the stop that follows ends it again
    if (errorText() == passCodeRefusedText())
        return false;  // refused and the user chose to stop
    // Any other refusal (a logger already logging will not start again) came after the
    // pass-code was accepted.
    errorText().clear();
    return true;
}

// ---- Type 2 --------------------------------------------------------------------------------

bool SerialIssue::Program_QM460T_Mk2_Logger(const IssueRequest& request)
{
    errorText().clear();
    m_previouslySet = false;
    m_useDefault = false;
    const bool fahrenheit = m_config.Temperature_Scale == 1;
    // A level the block cannot hold is refused before the logger is touched.
    if (const Block81Result check = buildConfigBlock81(request, 2, fahrenheit, appClock().now()); check.block.isEmpty()) {
        errorText() = check.error;
        return failureEnd();
    }
    if (!send('h')) {
        errorText() = QStringLiteral("Password Check");
        return failureEnd();
    }
    if (blockbytes::u8(m_link.tagDataBuffer(), 0) != 0) {
        print(rt(1073, " Password previously set"));
        m_previouslySet = true;
    } else if (m_config.Prompt_For_Passcode) {
        const QString prompt = rt(1133, "Enter the pass-code for this logger?") + QStringLiteral("\n\n") + rt(1134, "Default: ")
                               + QStringLiteral(" 517293651") + QStringLiteral("\n\n")
                               + rt(1135, "(note: once set this pass-code cannot be changed!)");
        if (!askFirstPassCode(QStringLiteral("Passcode"), prompt)) {
            box(QStringLiteral("Tag Not Issued"), PromptButtons::Ok, PromptIcon::Information);
            errorText() = QStringLiteral("Tag Not Issued");
            return failureEnd();
        }
    }
    pause();
    print(rt(1014, " Requested Pass-Code from user"));
    advance(4);

    if (!wakeOrReport(5, rt(569, "No response from logger.")))
        return failureEnd();
    errorText().clear();
    if (m_config.Pass_Code == kDefaultPassCode)
        m_useDefault = true;
    if (m_previouslySet && !provePassCodeBeforeChanges())
        return failureEnd();
    if (send('Y'))
        print(rt(1075, " Current Tag log stopped"));
    else
        print(rt(1074, " Tag is not logging"));
    errorText().clear();

    if (!writeConfigBlock81(request, 2, 'd', fahrenheit))
        return failureEnd();
    errorText().clear();

    if (!send('b', longBytes(request.customerTagNumber))) {
        errorText() = rt(1068, "Unable to set customer tag number");
        return failureEnd();
    }
    errorText().clear();
    pause();
    advance(2);
    print(rt(1069, " Setting Customer Tag Number"));

    if (m_config.Pass_Code == kDefaultPassCode)
        m_useDefault = true;
    if (!sendWithPassCode('X', QStringLiteral(" Current PASSCODE in configuration window is incorrect.")))
        return failureEnd();
    pause();
    advance(2);
    print(rt(1071, " Initialising Tag Memory"));
    return true;
}

// ---- Types 3-17 ----------------------------------------------------------------------------

bool SerialIssue::Put_Thermistor_Block(int probeCode)
{
    logLine(QStringLiteral("Setting thermistor lin: ") + probeName(probeCode));
    if (!send('s', encodeThermistorBlock(probeCode))) {
        logLine(QStringLiteral("Setting thermistor lin failed"));
        return false;
    }
    // The check reading is for the user's eyes only: the linearisation is set either way.
    appClock().sleepMs(10);
    if (!send('q') || m_link.tagDataBuffer().size() < 2) {
        logLine(QStringLiteral("unable to read sensor at this time"));
        return true;
    }
    const QByteArray& reply = m_link.tagDataBuffer();
    const int counts = quint8(reply[0]) + 256 * quint8(reply[1]);
    logLine(QStringLiteral("Realtime counts = ") + QString::number(counts));
    const double celsius = probeTemperature(probeCode, counts);
    const QString temperature = m_config.Temperature_Scale == kScaleFahrenheit
        ? QString::number(double(Celsius_To_Fahrenheit(float(celsius))), 'g', 7)
        : QString::number(celsius, 'g', 15);
    const QString unit = Temperature_Unit_Text(m_config.Single_Byte_Code_Page, m_config.Temperature_Scale);
    logLine(QStringLiteral("Realtime temperature = ") + temperature + unit);
    m_progress.printLine(QStringLiteral(" T = ") + temperature + unit + QStringLiteral(" (counts: ")
                         + QString::number(counts) + QLatin1Char(')'));
    return true;
}

bool SerialIssue::Write_Eng_Block(const EngineeringBlock& block)
{
    const EngineeringBlock written = engineeringBlockAsWritten(block);
    m_record.Eng_Units = written.units;
    m_record.Eng_Descriptor = written.descriptor;
    return send('u', encodeEngineeringBlock(written));
}

bool SerialIssue::writeProbeBlock(int type, const IssueRequest& request)
{
    if (thermistorType(type)) {
        if (!Put_Thermistor_Block(std::clamp(request.probeCode, 0, 255))) {
            errorText() = QStringLiteral(" Unable to set thermistor linearisation");
            return false;
        }
        print(QStringLiteral(" Thermistor linearisation set"));
        errorText().clear();
    } else if (processType(type)) {
        if (!Write_Eng_Block(request.engineering)) {
            errorText() = rt(1565, "Unable to set Engineering Data");
            return false;
        }
        print(rt(1566, " Engineering Parameters Set"));
        errorText().clear();
    }
    return true;
}

bool SerialIssue::Program_QM461T_Logger(const IssueRequest& request)
{
    const int type = m_record.logger_type;
    errorText().clear();
    m_previouslySet = false;
    m_useDefault = false;

    // 1-2. Pass-code flag, and at a first issue the pass-code and the owner manifest.
    if (!send('h')) {
        errorText() = QStringLiteral("Password Check");
        return failureEnd();
    }
    if (blockbytes::u8(m_link.tagDataBuffer(), 0) != 0) {
        print(QStringLiteral(" Password previously set"));
        m_previouslySet = true;
    } else {
        if (m_config.Prompt_For_Passcode) {
            const QString prompt = rt(1515, "Enter the pass-code for this tag?") + QStringLiteral("\n\n")
                                   + rt(1134, "Default: ") + QStringLiteral("517293651") + QStringLiteral("\n\n")
                                   + QStringLiteral("(note: once set this pass-code cannot be changed!)");
            if (!askFirstPassCode(QStringLiteral("Tag Pass-code"), prompt)) {
                box(QStringLiteral("Tag Not Issued"), PromptButtons::Ok, PromptIcon::Information);
                errorText() = QStringLiteral("Tag Not Issued");
                return failureEnd();
            }
        }
        const QString offer = rt(1513, "This logger is capable of storing a one time programmable owner manifest")
                              + QStringLiteral("\n\n")
                              + rt(1514, "Do you wish to enter a owner manifest? (you will not be asked again)");
        if (box(offer, PromptButtons::YesNo, PromptIcon::None) == PromptResult::Yes) {
            if (m_env.showOwnerManifest)
                m_env.showOwnerManifest();
            busy(true);
        }
    }
    // 3.
    pause();
    print(QStringLiteral(" Requested Pass-Code from user"));
    advance(4);

    // 4. Wake.
    if (!wakeOrReport(type == 3 || type == 4 ? 5 : 1, rt(569, "No response from logger.")))
        return failureEnd();
    // 5.
    errorText().clear();
    if (m_config.Pass_Code == kDefaultPassCode)
        m_useDefault = true;

    // 6. Stop. Type 3 stops without a pass-code, so a later issue proves it first.
    if (type == 3) {
        if (m_previouslySet && !provePassCodeBeforeChanges())
            return failureEnd();
        print(send('Y') ? QStringLiteral(" Current Tag log stopped") : QStringLiteral(" Tag is not logging"));
        errorText().clear();
    } else if (m_previouslySet) {
        if (!sendWithPassCode('[', QStringLiteral(" Current PASSCODE in configuration window is incorrect."))) {
            if (errorText() != passCodeRefusedText())
                print(errorText());
            return failureEnd();
        }
        print(QStringLiteral(" Current Tag log stopped"));
    }

    // 7. Battery voltage.
    if (batteryVoltageType(type)) {
        if (send('r') && m_link.tagDataBuffer().size() >= 4) {
            const double volts = std::nearbyint(double(blockbytes::f32(m_link.tagDataBuffer(), 0, false)) * 100.0) / 100.0;
            const QString line = rt(1567, " Battery Level = ") + QString::number(volts, 'f', 2) + rt(1568, " Volts");
            print(line);
            if (volts < kLowBatteryVolts) {
                box(rt(1571, "Warning!") + QStringLiteral("\n\n")
                        + rt(1569, "The internal battery is now low, and will expire soon.") + QLatin1Char('\n')
                        + rt(1570, "Contact you supplier to arrange upgrade or replacement.") + QLatin1Char('\n') + line,
                    PromptButtons::Ok, PromptIcon::Information);
            }
        }
        errorText().clear();
    }

    // 8. Probe or scaling block.
    if (!writeProbeBlock(type, request))
        return failureEnd();

    // 9. The configuration block.
    const auto block = buildConfigBlock480(request, type, m_config.Temperature_Scale == 1, appClock().now());
    if (!block) {
        errorText() = QStringLiteral("Invalid sample rate: ") + request.sampleRateText;
        return failureEnd();
    }
    pause();
    advance(2);
    print(QStringLiteral(" Setting Sample Rate"));
    pause();
    advance(2);
    print(QStringLiteral(" Setting Issue Time"));
    if (type != 3) {
        if (hasLedChoice(type))
            print(rt(1267, " Setting LED Flash Rate."));
        print(rt(1268, " Setting Log Size"));
    }
    if (hasBleeper(type))
        print(bleepField(request, type) != 0 ? rt(1562, " Audio Bleeper Set") : rt(1563, " Audio Bleeper Disabled"));
    else
        print(rt(1564, " Audio Bleeper not available"));
    pause();
    advance(2);
    print(QStringLiteral(" Setting up alarm levels and periods"));

    // 10.
    if (!send('o', *block)) {
        errorText() = rt(1066, "Unable to set Tag Manifest");
        return failureEnd();
    }
    print(QStringLiteral(" Manifest Issued"));
    errorText().clear();

    // 11-13.
    if (!request.disabled()) {
        if (!send('h')) {
            print(rt(1079, "Owner manifest previously set"));
            errorText().clear();
        } else if (blockbytes::u8(m_link.tagDataBuffer(), 0) == 0) {
            if (!send('n', buildOwnerManifestBlock(m_record.Owner_Manifest_Text))) {
                errorText() = rt(1077, "Unable to set owner manifest");
                return failureEnd();
            }
            print(rt(1078, " Owner manifest set"));
            errorText().clear();
        }
        advance(2);
        print(QStringLiteral(" Setting Customer Tag Number"));
        if (!sendWithPassCode('X', QStringLiteral(" PASSCODE in configuration screen is incorrect.")))
            return failureEnd();
    }
    // 14.
    pause();
    advance(2);
    print(QStringLiteral(" Initialising Tag Memory"));
    return true;
}

} // namespace kalvix::serial
