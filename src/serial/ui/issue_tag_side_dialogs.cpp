// The two small dialogs the issue dialog opens: the mission summary and the start calendar.

#include "serial/ui/issue_tag_window.h"

#include "datafiles/model/logger_collection.h"
#include "platform/clock.h"
#include "serial/issuedialog/alarm_limits.h"
#include "serial/issuedialog/eng_scaling.h"
#include "serial/issuedialog/issue_fill.h"
#include "serial/issuedialog/sample_rate_list.h"
#include "serial/issuedialog/start_settings.h"
#include "serial/ui/issue_tag_window_internal.h"
#include "serial/ui/owner_manifest_window.h"
#include "serial/ui/read_tag_dialog.h"
#include "shell/command_states.h"
#include "shell/helpers/date_texts.h"
#include "shell/log.h"
#include "shell/stop_signals.h"
#include "shell/strings.h"
#include "shell/ui/form_utils.h"
#include "shell/ui/load_form_strings.h"

#include <QCalendarWidget>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace kalvix::serial {

using namespace issuedialog;
using namespace issuetag;

// ---- Summary -------------------------------------------------------------------------------

IssueSummaryWindow::IssueSummaryWindow(const QString& text, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmIssue_Summary"));
    setWindowTitle(resText(1404));
    auto* v = new QVBoxLayout(this);
    Label1 = named(new QLabel(text), QStringLiteral("Label1"));
    Label1->setFrameShape(QFrame::Box);
    Label1->setWordWrap(true);
    Label1->setMinimumWidth(380);
    v->addWidget(Label1);
    auto* h = new QHBoxLayout;
    cmdOK = named(new QPushButton(resText(1405)), QStringLiteral("cmdOK"));
    cmdCancel = named(new QPushButton(resText(285)), QStringLiteral("cmdCancel"));
    h->addStretch();
    h->addWidget(cmdOK);
    h->addWidget(cmdCancel);
    v->addLayout(h);
    connect(cmdOK, &QPushButton::clicked, this, &IssueSummaryWindow::cmdOk_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &IssueSummaryWindow::cmdCancel_Click);
    // The size comes from the filled layout, so this must follow the last widget added; centring
    // comes after it because the position depends on the final size.
    setFixedSize(sizeHint());
    Centre_Child_Form(this);
    // A deadline on the appClock().elapsedMs() scale: the moment of opening plus the first
    // interval. pollTimer compares the clock with it.
    m_nextTickMs = m_timeout.openedAtMs() + m_timeout.nextTickMs();
}

QString IssueSummaryWindow::text() const { return Label1->text(); }

// Runs its own event loop instead of exec(), so that stop signals and the timeout are looked at
// between events. The window lives on this stack frame, so the shown callback must not keep its
// reference after ask returns. The callback may already answer the dialog, and then the loop is
// not entered.
bool IssueSummaryWindow::ask(const QString& text, QWidget* parent,
                             const std::function<void(IssueSummaryWindow&)>& shown)
{
    IssueSummaryWindow summary(text, parent);
    summary.show();
    if (shown)
        shown(summary);
    while (!summary.answered()) {
        QCoreApplication::processEvents();
        // Asked to end (logout, shutdown): no issue, the logger stays as it was.
        if (StopSignals::stopping()) {
            summary.cmdCancel_Click();
            break;
        }
        summary.pollTimer();
        // The timeout in pollTimer may just have answered the dialog; leaving here saves one more
        // sleep.
        if (summary.answered())
            break;
        appClock().sleepMs(10);
    }
    return summary.accepted();
}

// Handles at most one tick per call and does nothing once answered. The next deadline is counted
// from the present time, not from the old deadline, so ticks missed during a stall are not made
// up.
void IssueSummaryWindow::pollTimer()
{
    if (m_answered || appClock().elapsedMs() < m_nextTickMs)
        return;
    // True means the waiting time is used up. That counts as Cancel, so an unattended dialog ends
    // without an issue.
    if (m_timeout.tick()) {
        cmdCancel_Click();
        return;
    }
    cmdOK->setFocus();
    m_nextTickMs = appClock().elapsedMs() + m_timeout.nextTickMs();
}

void IssueSummaryWindow::cmdOk_Click()
{
    // ask reads these two flags, not the QDialog result, so both are set before the window closes.
    m_answered = true;
    m_accepted = true;
    close();
}

void IssueSummaryWindow::cmdCancel_Click()
{
    m_answered = true;
    m_accepted = false;
    close();
}

// ---- Calendar ------------------------------------------------------------------------------

CalendarWindow::CalendarWindow(QString& target, int loggerType, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_target(target), m_loggerType(loggerType)
{
    setObjectName(QStringLiteral("frmCalander"));
    Write_Log(QStringLiteral("Load Calander Window"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(255, 255, 192));
    setPalette(pal);
    auto* v = new QVBoxLayout(this);
    MonthView1 = named(new QCalendarWidget, QStringLiteral("MonthView1"));
    MonthView1->setGridVisible(true);
    v->addWidget(MonthView1);
    auto* h = new QHBoxLayout;
    Label1 = named(new QLabel(resText(1518)), QStringLiteral("Label1"));
    txtTime = named(new QLineEdit, QStringLiteral("txtTime"));
    // The mask asks for digits but not for a real time: 25:61:00 fits it. parseCalendarTime
    // decides whether the text can be used.
    txtTime->setInputMask(QStringLiteral("99:99:99"));
    cmdReset = named(new QPushButton(resText(1852)), QStringLiteral("cmdReset"));
    cmdClose = named(new QPushButton(resText(1560)), QStringLiteral("cmdClose"));
    // Stays disabled until the first timer1Tick, one second after opening.
    cmdClose->setEnabled(false);
    // Enter confirms the chosen start (once Close is live); it never resets it.
    cmdReset->setAutoDefault(false);
    cmdClose->setDefault(true);
    h->addWidget(Label1);
    h->addWidget(txtTime);
    h->addWidget(cmdReset);
    h->addWidget(cmdClose);
    v->addLayout(h);
    connect(cmdReset, &QPushButton::clicked, this, &CalendarWindow::cmdReset_Click);
    connect(cmdClose, &QPushButton::clicked, this, [this] { cmdClose_Click(); });
    connect(txtTime, &QLineEdit::editingFinished, this, [this] { txtTime_Validate(); });
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    tmrToday = new QTimer(this);
    tmrToday->setObjectName(QStringLiteral("tmrToday"));
    connect(Timer1, &QTimer::timeout, this, &CalendarWindow::timer1Tick);
    connect(tmrToday, &QTimer::timeout, this, &CalendarWindow::todayTick);
    Timer1->start(1000);
    tmrToday->start(500);
    // The limits come first, because a selected date must lie within them.
    Set_Max_Min_Date();
    MonthView1->setSelectedDate(appClock().now().date());
    // Without a readable start in the target the box proposes ten minutes from now: at 14:00:00 it
    // shows 14:10:00.
    const std::optional<QDateTime> current = parseDelayStartText(m_target);
    txtTime->setText((current ? *current : appClock().now().addSecs(600)).time().toString(QStringLiteral("HH:mm:ss")));
    if (parent) {
        // move() takes screen coordinates for a top-level window, hence the mapping from a point
        // one third into the parent.
        const QPoint below = parent->mapToGlobal(QPoint(parent->width() / 3, parent->height() / 3));
        move(below + QPoint(50, 50));
    }
}

// Also run by cmdReset_Click, where it takes back a maximum raised by todayTick and moves the
// minimum on if the day has changed meanwhile.
void CalendarWindow::Set_Max_Min_Date()
{
    const QDate today = appClock().now().date();
    MonthView1->setMinimumDate(today);
    MonthView1->setMaximumDate(calendarMaximumDate(today, m_loggerType));
    MonthView1->setFirstDayOfWeek(Qt::Monday);
}

void CalendarWindow::cmdReset_Click()
{
    Set_Max_Min_Date();
    const QDateTime now = appClock().now();
    MonthView1->setSelectedDate(now.date());
    // Just the time of day is written. At 23:55 that is 00:05:00 beside today's date, which
    // todayTick then moves on to tomorrow.
    txtTime->setText(now.addSecs(600).time().toString(QStringLiteral("HH:mm:ss")));
}

// An empty text means the time box holds no valid time; todayTick then keeps the old target and
// cmdClose_Click falls back to ten minutes from now.
QString CalendarWindow::resultText() const
{
    const std::optional<QTime> t = parseCalendarTime(txtTime->text());
    if (!t)
        return QString();
    return delayStartText(QDateTime(MonthView1->selectedDate(), *t));
}

// Runs once, as it stops its own timer. It also slows tmrToday from half a second to one second.
void CalendarWindow::timer1Tick()
{
    Timer1->stop();
    cmdClose->setEnabled(true);
    cmdClose->setFocus();
    tmrToday->start(1000);
}

void CalendarWindow::todayTick()
{
    const QDateTime now = appClock().now();
    if (const std::optional<QTime> t = parseCalendarTime(txtTime->text())) {
        // Today less than ten minutes ahead: now + 10 minutes, as a full date-time, so the
        // date moves on with it when that passes midnight.
        const QDateTime kept = keepStartAhead(MonthView1->selectedDate(), *t, now);
        // With 14:05:00 chosen for today at 14:00:00, the boxes move to 14:10:00. A start far
        // enough ahead is equal here and its boxes are not rewritten.
        if (kept != QDateTime(MonthView1->selectedDate(), *t)) {
            // The maximum is raised first, or the calendar could not select the later date.
            if (kept.date() > MonthView1->maximumDate())
                MonthView1->setMaximumDate(kept.date());
            MonthView1->setSelectedDate(kept.date());
            txtTime->setText(kept.time().toString(QStringLiteral("HH:mm:ss")));
        }
    }
    const QString result = resultText();
    // m_target refers to the caller's string, so the caller sees the start change while the dialog
    // is open, and the string must outlive the dialog.
    if (!result.isEmpty())
        m_target = result;
}

bool CalendarWindow::txtTime_Validate()
{
    if (parseCalendarTime(txtTime->text()))
        return true;
    showProgramMessage(resText(381) + QStringLiteral("\n\n") + resText(382), PromptIcon::Exclamation);
    txtTime->setText(appClock().now().time().toString(QStringLiteral("HH:mm:ss")));
    return false;
}

bool CalendarWindow::cmdClose_Click()
{
    // A disabled button sends no click; this covers direct calls.
    if (!cmdClose->isEnabled())
        return false;
    const QDateTime now = appClock().now();
    const QString result = resultText();
    const std::optional<QDateTime> written = parseDelayStartText(result);
    // The text is parsed back before it is kept, so the target holds a start that can be read
    // again.
    m_target = written ? result : delayStartText(now.addSecs(600));
    const std::optional<QDateTime> start = parseDelayStartText(m_target);
    if (!start || *start < now) {
        showProgramMessage(resText(383), PromptIcon::Exclamation);
        txtTime->setText(now.addSecs(600).time().toString(QStringLiteral("HH:mm:ss")));
        return false;
    }
    // Both timers stop before accept(), so that no later tick overwrites the confirmed target.
    Timer1->stop();
    tmrToday->stop();
    accept();
    return true;
}

} // namespace kalvix::serial
