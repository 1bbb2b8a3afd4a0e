// The issue's plumbing: link, progress lines, surrounding windows, and the wake and end steps all sequences share.
#include "serial/issue/serial_issue.h"

#include "platform/clock.h"
#include "platform/prompt.h"
#include "serial/issue/config_block_builder.h"
#include "serial/issue/serial_issue_steps.h"
#include "serial/tag_link.h"
#include "shell/types/app_config.h"
#include "shell/types/tag_setup.h"

#include <QCoreApplication>

namespace kalvix::serial {

using namespace issuesteps;

// The link, progress view, record and config are kept as references, so they must outlive this
// object; only the environment is owned.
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
    // Qt numbers Monday 1 to Sunday 7. A first day of Thursday (4) is 3 days before its Sunday,
    // and a Sunday gives 0.
    const int toFirstSunday = (7 - first.dayOfWeek()) % 7;
    const qint64 span = first.daysTo(today) - toFirstSunday;
    // A negative span means no Sunday has come yet. With first on a Thursday and today the second
    // Sunday after it, the span is 10 - 3 = 7, which gives 7 / 7 + 1 = 2.
    return span < 0 ? 0 : int(span / 7 + 1);
}

int SerialIssue::batteryWeekLimit(int t)
{
    // The battery checks object only above the limit, so a type 1 logger passes at 208 weeks and
    // not at 209.
    if (t == 1)
        return 208;
    return (t >= 5 && t <= 10) ? 261 : 209;
}

QString& SerialIssue::errorText() { return m_link.transaction().Error_Text; }

bool SerialIssue::send(quint8 code, const QByteArray& payload)
{
    // Replaced on each send, with an empty default, so nothing stays behind from the previous
    // command.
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
    // Lets Qt handle waiting events, such as the repaint of a line just printed, before the wait.
    // Other event handlers can therefore run in the middle of an issue.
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

void SerialIssue::startProgress()
{
    busy(true);
    hideIssueDialog();
    // Reset before the window is shown, so it does not open with the value of an earlier issue.
    m_progress.setProgressValue(0);
    m_progress.showProgress();
    pause();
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

bool SerialIssue::wake(int attempts)
{
    for (int i = 0; i < attempts; ++i) {
        // Done and the error text are reset before each attempt, so an earlier failure does not
        // linger when a later attempt succeeds.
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
    // An empty block is the builder's sign of failure. Nothing has been sent at that point.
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
        // Replaces whatever reason the send left in the error text.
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
    // On failure the progress window and the busy pointer stay as they are; the issue functions of
    // the driver undo both.
    if (wake(attempts))
        return true;
    errorText() = failureText;
    hideIssueDialog();
    showPanel(errorText(), 3);
    readerPower(false);
    return false;
}

// The error text must be set before the call, because it is logged and shown here. The result is
// false in every case, so a sequence can return it directly.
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

// Leaves the busy pointer alone; the driver resets it after this call.
void SerialIssue::abortEnd()
{
    unloadIssueDialog();
    readerPower(false);
    m_progress.hideProgress();
}

} // namespace kalvix::serial
