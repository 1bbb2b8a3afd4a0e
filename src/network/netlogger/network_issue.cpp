/*
 * Writes a filled-in configuration form to a network logger and starts it, or leaves it disabled.
 * runIssueButton asks for the user's consent, then hands the form to NetworkIssuer::configure,
 * which finds the unlock pass-code, stops and unlocks the logger, writes its records one after
 * another and reads the status back to judge the result. Owner name and pass-code questions come
 * up only at a logger's first issue. Each failure ends the sequence at once and leaves its status
 * in the shared Device_Status, with any explanation in m_error for the closing message box.
 */
#include "network/netlogger/network_issue.h"

#include "network/netlogger/conversions.h"
#include "network/netlogger/network_download.h"
#include "platform/clock.h"
#include "platform/prompt.h"
#include "platform/secrets/pass_code_store.h"
#include "shell/language_text.h"
#include "shell/log.h"
#include "shell/msgbox.h"
#include "shell/ole_date.h"
#include "shell/platform_routines.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"

#include <cmath>

namespace kalvix::network {

using namespace kalvix::netlogger;

namespace {

QString text(const char* section, const char* key) { return Language_Text(QLatin1String(section), QLatin1String(key)); }

PromptResult ask(const QString& question)
{
    return showProgramMessage(question, PromptIcon::Question, PromptButtons::YesNo);
}

void pause(int ms) { appClock().sleepMs(ms); }

} // namespace

NetworkIssueSettings currentIssueSettings()
{
    NetworkIssueSettings s;
    s.devicePassCode = appConfig().Pass_Code;
    s.devicePassCodeUnreadable = appConfig().Pass_Code_Unreadable;
    s.promptForPassCode = appConfig().Prompt_For_Passcode;
    s.networkUserName = Network_User_Name().trimmed();
    return s;
}

// One store entry per logger. The serial is trimmed, so the same serial with stray spaces around
// it finds the same entry.
QString networkPassCodeKey(const QString& serial)
{
    return secrets::secretKeyName(secrets::DeviceSecret::NetworkLoggerPassCode) + QLatin1Char('/') + serial.trimmed();
}

NetworkIssuer::NetworkIssuer(NetworkLoggerControl& control, NetworkIssueSettings settings)
    : m_control(control), m_settings(std::move(settings))
{
}

// Records the failure and hands the status back, so a caller can end with a single return. With an
// empty error, runIssueButton shows its general message without a detail line.
qint32 NetworkIssuer::fail(qint32 status, const QString& error)
{
    m_error = error;
    Device_Status() = status;
    return status;
}

// Keeps the status of a control call and tells whether to go on. Callers return Device_Status()
// after a false, so no other control call may come in between.
bool NetworkIssuer::track(qint32 status)
{
    Device_Status() = status;
    return status == kStatusOk;
}

// Every path gives a text: declining or cancelling yields the NOT_SET words, which configure then
// writes to the logger as its owner. A name the user does not confirm is offered again for
// editing.
std::optional<QString> NetworkIssuer::askOwnerName()
{
    if (ask(text("FIRST_TIME_ISSUE", "PROMPT1")) != PromptResult::Yes)
        return text("FIRST_TIME_ISSUE", "NOT_SET");
    QString offered = m_settings.networkUserName;
    for (;;) {
        InputRequest r;
        r.prompt = text("FIRST_TIME_ISSUE", "PROMPT2");
        r.defaultText = offered;
        const std::optional<QString> answer = prompts().input(r);
        // Cancel keeps the logger without an owner name rather than asking for ever.
        if (!answer)
            return text("FIRST_TIME_ISSUE", "NOT_SET");
        const QString name = answer->trimmed();
        if (ask(text("FIRST_TIME_ISSUE", "PROMPT3") + QStringLiteral("\n\n\"") + name + QLatin1Char('"')) == PromptResult::Yes)
            return name;
        offered = name;
    }
}

// nullopt means the user cancelled, and configure then gives up. The offered code is kept when
// prompting is switched off or the question is answered with anything but No.
std::optional<qint32> NetworkIssuer::askPassCode(qint32 offered)
{
    if (!m_settings.promptForPassCode)
        return offered;
    const QString question = text("PASSCODE_SETTING", "PROMPT1") + QLatin1Char('\n') + text("PASSCODE_SETTING", "PROMPT2")
                             + QStringLiteral("\n\n") + text("PASSCODE_SETTING", "PROMPT3");
    if (ask(question) != PromptResult::No)
        return offered;
    for (;;) {
        InputRequest r;
        r.prompt = text("PASSCODE_SETTING", "PROMPT4");
        r.masked = true;
        const std::optional<QString> answer = prompts().input(r);
        if (!answer)
            return std::nullopt;
        bool numeric = false;
        // Parsed in the C locale, so the result does not depend on the interface language. The
        // parser also takes words such as inf and nan, which the finite test below turns away.
        const double v = QLocale::c().toDouble(answer->trimmed(), &numeric);
        if (!numeric || !std::isfinite(v)) {
            showProgramMessage(text("PASSCODE_SETTING", "PROMPT6"), PromptIcon::Exclamation);
            continue;
        }
        // The range is tested before the fraction is cut off: 0.5 is refused, while 1234.9 passes
        // and becomes 1234. The upper limit also keeps the value within a qint32.
        if (v < 1 || v > 999999999) {
            showProgramMessage(text("PASSCODE_SETTING", "PROMPT7"), PromptIcon::Exclamation);
            continue;
        }
        const qint32 code = qint32(std::trunc(std::fabs(v)));
        // Confirmed by typing it again, masked: the code is never shown.
        InputRequest again;
        again.prompt = text("PASSCODE_SETTING", "PROMPT5");
        again.masked = true;
        const std::optional<QString> repeat = prompts().input(again);
        if (!repeat)
            return std::nullopt;
        bool ok = false;
        const double w = QLocale::c().toDouble(repeat->trimmed(), &ok);
        // The repeat is truncated in the same way before the comparison. When it differs, the loop
        // goes back to the first box and both entries are typed again.
        if (ok && std::isfinite(w) && std::fabs(w) >= 1 && qint32(std::trunc(std::fabs(w))) == code)
            return code;
    }
}

// Returns kStatusOk only when the logger reports the expected state at the end. leftDisabled is
// false until the records have been written, and then tells which ending was taken.
qint32 NetworkIssuer::configure(const NetworkConfigForm& form, bool& leftDisabled)
{
    m_error.clear();
    leftDisabled = false;
    const QString serial = form.serial;
    if (serial.isEmpty())
        return fail(kIssueFormClosed, QString());

    // Nothing is sent before every field is known to be writable.
    if (const QString invalid = validateConfigForm(form, appClock().now()); !invalid.isEmpty())
        return fail(kStatusUnexpected, invalid);
    QString calError;
    const std::optional<NetworkUserCalRecord> userCal = buildUserCal(form, &calError);
    const NetworkChannelRecord channels = buildChannels(form);

    // The code this logger is unlocked with: its own entry, else the device pass-code.
    secrets::PassCodeStore& store = secrets::passCodeStore();
    const QString key = networkPassCodeKey(serial);
    // Read before the first control call, so a store failure ends the issue with the logger
    // untouched. Only a missing entry falls back to the device pass-code; an entry that is not a
    // whole number or a read error stops here.
    const secrets::SecretResult stored = store.read(key);
    qint32 unlockCode = m_settings.devicePassCode;
    bool haveEntry = false;
    if (stored.ok()) {
        bool ok = false;
        unlockCode = stored.value.toInt(&ok);
        if (!ok)
            return fail(kStatusUnexpected, QStringLiteral("The stored pass-code of this logger is damaged."));
        haveEntry = true;
    } else if (stored.status != secrets::SecretStatus::NotFound) {
        Write_Log(QStringLiteral("Pass-code store: ") + stored.error);
        return fail(kStatusUnexpected, QStringLiteral("The pass-code store could not be read (%1).").arg(stored.error));
    } else if (m_settings.devicePassCodeUnreadable) {
        return fail(kStatusUnexpected, QStringLiteral("The pass-code store could not be read."));
    }

    qint32 result = 0;
    if (!track(m_control.Net_Stop_Logging(serial, result)))
        return Device_Status();
    QString version;
    if (!track(m_control.Net_Read_Version_Text(serial, version)))
        return Device_Status();
    // Firmware number from the last two characters: a version text ending in 17 counts as old
    // firmware in the first-issue test below, one ending in 18 as new.
    const int v = Number_After_Hash(QLatin1Char('#') + version.trimmed().right(2));
    const qint32 unlock = m_control.Net_Send_Pass_Code(serial, unlockCode);
    // Two statuses mean the code was taken. Device_Status is then set to kStatusOk, so the
    // accepted status is not left behind as if it were an error.
    if (unlock != kStatusOk && unlock != kStatusPassCodeAccepted)
        return fail(unlock, QString());
    Device_Status() = kStatusOk;
    pause(1300);
    NetworkStatusRecord status;
    if (!track(m_control.Net_Read_Status(serial, status)))
        return Device_Status();
    const qint32 s = status.systemState;
    // The stop is judged by the state read back. A logger still logging is given up here, before
    // any record is written.
    if (s == kStateLogging) {
        showProgramMessage(Language_Text_Or("QM9000_ISSUE_FORM", "UNABLE_TO_STOP", "Unable to Stop logging"),
                           PromptIcon::Exclamation);
        return fail(kStatusUnexpected, QString());
    }

    // A first issue shows as kStateNap up to firmware 17 and as kStateNew from 18. A logger left
    // disabled also ends in kStateNap, so with old firmware one found napping is asked for its
    // owner name again, while with new firmware it is not.
    const bool first = (v < 18 && s == kStateNap) || (v >= 18 && s == kStateNew);
    // unlockCode opens the logger now; recorded is the code it is started with. They differ only
    // when a new code is chosen at a first issue.
    qint32 recorded = unlockCode;
    std::optional<QString> owner;
    if (first) {
        owner = askOwnerName();
        const std::optional<qint32> chosen = askPassCode(unlockCode);
        if (!chosen)
            return fail(kIssueCancelled, QString());
        recorded = *chosen;
    }
    // The code the logger will be locked with is kept before anything locks it.
    if (!haveEntry || recorded != unlockCode) {
        // Also written when the code is unchanged but the logger had no entry. A logger opened
        // with the device pass-code 1234 gets its own entry of 1234, so a later change of the
        // device pass-code does not affect it.
        const secrets::SecretResult w = store.write(key, QString::number(recorded));
        if (!w.ok()) {
            Write_Log(QStringLiteral("Pass-code store: ") + w.error);
            return fail(kStatusUnexpected,
                        QStringLiteral("The pass-code could not be stored (%1); the logger was not configured.").arg(w.error));
        }
    }
    // owner is set only at a first issue; at later issues the name in the logger stays as it is.
    if (owner && !track(m_control.Net_Write_Owner_Manifest(serial, *owner)))
        return Device_Status();

    // The writes, each given its pause.
    const NetworkLogSetupRecord setup = buildLogSetup(form, appClock().now());
    if (!track(m_control.Net_Write_Channels(serial, channels)))
        return Device_Status();
    pause(10);
    if (!track(m_control.Net_Write_Log_Setup(serial, setup)))
        return Device_Status();
    pause(10);
    if (!userCal)
        return fail(kStatusUnexpected, calError);
    if (!track(m_control.Net_Write_User_Cal(serial, *userCal)))
        return Device_Status();
    pause(10);
    if (!track(m_control.Net_Write_User_Manifest(serial, form.heldUserManifest.written(form.userManifest).trimmed())))
        return Device_Status();
    pause(10);
    // The battery date only when the user entered a new one.
    if (form.batteryDateChanged && !track(m_control.Net_Write_Battery_Date(serial, form.batteryDate)))
        return Device_Status();
    pause(500);

    leftDisabled = form.staysDisabled();
    // The disabled ending passes no pass-code. The start passes recorded, not unlockCode: a logger
    // opened with 1234 and given 5678 at its first issue is started with 5678.
    if (leftDisabled) {
        if (!track(m_control.Net_Set_Disabled(serial, 0)))
            return Device_Status();
    } else if (!track(m_control.Net_Start_Logging(serial, oledate::fromDateTime(appClock().now()), recorded))) {
        return Device_Status();
    }
    pause(150);
    if (!track(m_control.Net_Read_Status(serial, status)))
        return Device_Status();

    // A delayed, magnetic, digital or channel-triggered start waits in Trigger.
    bool waits = setup.delayedStart > 0 || setup.magneticStart || setup.digitalStart;
    // A channel's start trigger counts only while that channel is enabled; a trigger set on a
    // disabled channel does not make the logger wait.
    for (int ch = 1; ch <= 8; ++ch)
        waits = waits || (channels.channelEnabled(ch) && channels.triggerStartEnabled.at(size_t(NetworkChannelRecord::slot(ch))));
    // kStateTrigger is accepted only if some start condition was set. A plain immediate start that
    // reports it is treated as a failure, as is a disabled logger in any state but kStateNap.
    const bool expected = leftDisabled ? status.systemState == kStateNap
                                       : status.systemState == kStateLogging || (waits && status.systemState == kStateTrigger);
    if (!expected)
        return fail(kStatusUnexpected,
                    QStringLiteral("The logger reports state %1 after the issue.").arg(status.systemState));
    return kStatusOk;
}

// Declined is returned before any control call is made. Failed covers everything that goes wrong
// or is cancelled once configure has been entered.
IssueOutcome runIssueButton(NetworkLoggerControl& control, const NetworkConfigForm& form,
                            const NetworkIssueSettings& settings)
{
    if (ask(text("QM9000_ISSUE_FORM", "IssueWarning1") + QStringLiteral("\n\n") + text("QM9000_ISSUE_FORM", "IssueWarning2"))
        != PromptResult::Yes)
        return IssueOutcome::Declined;
    if (form.lowBattery
        && ask(text("QM9000_ISSUE_FORM", "LOW_BATTERY_WARNING") + QStringLiteral("\n\n")
               + text("QM9000_ISSUE_FORM", "LOW_BATTERY_WARNING2"))
               != PromptResult::Yes)
        return IssueOutcome::Declined;

    NetworkIssuer issuer(control, settings);
    bool leftDisabled = false;
    const qint32 status = issuer.configure(form, leftDisabled);
    // A cancel comes from the pass-code question, when the logger has already been stopped and
    // unlocked, so it counts as Failed although the user sees only an information box.
    if (status == kIssueCancelled) {
        showProgramMessage(resTextOr(183, "Operation Cancelled."), PromptIcon::Information);
        return IssueOutcome::Failed;
    }
    if (status != kStatusOk) {
        QString message = status == kStatusInvalidPassCode ? text("ISSUE_ERRORS", "INVALID_PASSCODE")
                                                           : text("QM9000_ISSUE_FORM", "ErrorIssuingLogger");
        if (!issuer.errorText().isEmpty() && status != kStatusInvalidPassCode)
            message += QLatin1Char('\n') + issuer.errorText();
        // Device_Status equals the returned status here, since both fail and track store it before
        // configure returns.
        message += QStringLiteral("\nErr ") + QString::number(Device_Status());
        showProgramMessage(message, PromptIcon::Exclamation);
        return IssueOutcome::Failed;
    }
    showProgramMessage(leftDisabled ? text("READ_BUTTON", "LOGGER_DISABLE") : text("QM9000_ISSUE_FORM", "LoggerIssued"),
                       PromptIcon::Information);
    return IssueOutcome::Issued;
}

} // namespace kalvix::network
