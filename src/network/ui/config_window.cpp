/*
 * Shows a logger's configuration on four pages, takes the user's edits and hands them to the
 * issue. Between events the configuration lives in m_form: a handler calls pull() to copy the
 * editors into it, lets a rule function change it, and calls push() to show the result. A push()
 * without a pull() before it would wipe out what was typed since the last one. A one-second timer
 * does the same on a smaller scale for the texts that follow the clock. Issuing checks the entries
 * first, and m_closing then tells closeEvent() to leave without asking.
 */
#include "network/ui/config_window.h"

#include "datafiles/model/logger_collection.h"
#include "network/netlogger/network_download.h"
#include "network/netlogger/network_issue.h"
#include "network/ui/channel_setup_row.h"
#include "network/ui/scaling_calc_window.h"
#include "platform/clock.h"
#include "platform/prompt.h"
#include "shell/command_states.h"
#include "shell/helpers/date_texts.h"
#include "shell/helpers/number_texts.h"
#include "shell/language_text.h"
#include "shell/msgbox.h"
#include "shell/ole_date.h"
#include "shell/security/password_guard.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/ui/form_utils.h"
#include "shell/ui/load_form_strings.h"

#include <algorithm>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace kalvix::network {

namespace {

// A logger whose battery was never dated holds day 0, which is no date to show.
QString batteryDateText(double day)
{
    // The test is on the whole day number, so 0 and 0.5 both read as not set, and 1 is the first
    // value formatted as a date.
    return day < 1 ? resTextOr(212, "Not Set") : Display_Date_Text(day, DateForm::Entry);
}

// The window carries this as its object name, openConfigDialog() finds it by it, and the main
// commands are switched off and on again under it, so the uses must stay the same text.
const QString kName = QStringLiteral("frmNew_Config");

QString formText(const QString& key) { return Language_Text(QStringLiteral("QM9000_ISSUE_FORM"), key); }

// The name is both the label's object name and, unless a key is given, the key of its text.
// refuseUnreadableNumber() finds headings by this object name, so renaming one here also changes
// what that message can say.
QLabel* title(QWidget* parent, const char* name, const QString& key = QString())
{
    auto* l = new QLabel(formText(key.isEmpty() ? QLatin1String(name) : key), parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

// A list shows an item's words; the blanks and "#" behind them stay out of sight.
void fillList(QComboBox* box, const QStringList& items, int index)
{
    // clear() and the first addItem() both move the current index; the blocker keeps these passing
    // states from any listener until the final index is set.
    QSignalBlocker block(box);
    box->clear();
    for (const QString& item : items) {
        // An item "5 min  #300" is listed as "5 min", while the untouched item goes along as the
        // entry's data. An item without "#" is only trimmed.
        const qsizetype hash = item.indexOf(QLatin1Char('#'));
        box->addItem(hash < 0 ? item.trimmed() : item.left(hash).trimmed(), item);
    }
    // An index of -1 leaves the list with nothing selected.
    box->setCurrentIndex(index);
}

// A trim box judges the text an edit would make (a key over a selection, a paste); the editing
// keys and shortcuts (select all, copy, paste) are the box's own.
class TrimValidator final : public QValidator {
public:
    // The flag is handed on to trimTextState() and tells an offset box from a gain box;
    // buildCalibrationPage() sets it for the second column.
    TrimValidator(bool offset, QObject* parent) : QValidator(parent), m_offset(offset) {}
    State validate(QString& text, int&) const override
    {
        // Invalid makes the box reject the edit outright, while Intermediate lets unfinished text
        // stand so that the user can go on typing. Unfinished text can therefore still be in a box
        // when Issue is pressed, which is why refuseUnreadableNumber() reads the trims again.
        switch (trimTextState(text, m_offset)) {
        case TrimText::Refused: return Invalid;
        case TrimText::Incomplete: return Intermediate;
        case TrimText::Complete: break;
        }
        return Acceptable;
    }

private:
    bool m_offset;
};

// Setting a line edit's text moves its cursor to the end and drops its undo history, even when the
// text is the same. push() and the timer run while the user is typing, so equal text is left
// alone.
void setIfChanged(QLineEdit* box, const QString& text)
{
    if (box->text() != text)
        box->setText(text);
}

// Asks for the whole of its contents, and scrolls them only where the window cannot give that
// room (a plain scroll area asks for a fixed few lines whatever it holds). The room asked for
// includes a scroll bar's breadth each way: contents that fit exactly would otherwise keep
// both bars once either had appeared, each taking the room that spares the other.
class WholeContentsArea final : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    // With contents of 900 by 400, no frame and bars 15 thick, the area asks for 915 by 415.
    QSize sizeHint() const override
    {
        const int frame = 2 * frameWidth();
        const QSize bars(verticalScrollBar()->sizeHint().width(), horizontalScrollBar()->sizeHint().height());
        return (widget() ? widget()->sizeHint() : QSize()) + QSize(frame, frame) + bars;
    }
};

} // namespace

// The cast gives null when the form found under the name is not this class, so callers must test
// the result.
frmNew_Config* openConfigDialog() { return qobject_cast<frmNew_Config*>(Find_Loaded_Form(kName)); }

// Builds the pages first, because push() writes to their editors, then fills m_form and shows it.
// The window stays disabled and m_loading stays set until everything is in place.
frmNew_Config::frmNew_Config(NetworkLoggerControl& control, QWidget* parent)
    : QWidget(parent), m_control(control), m_texts(languageConfigTexts()), m_tickTexts(languageTickTexts())
{
    setObjectName(kName);
    // Qt deletes the window once a close is accepted, so a pointer to it must not be kept past
    // that point.
    setAttribute(Qt::WA_DeleteOnClose);
    setEnabled(false);

    auto* outer = new QHBoxLayout(this);
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("ButtonBar1"));
    m_pageBar = bar;
    auto* barLayout = new QVBoxLayout(bar);
    auto* header = new QLabel(formText(QStringLiteral("ButtonBar_Setup")), bar);
    header->setAlignment(Qt::AlignCenter);
    header->setFrameStyle(QFrame::Panel | QFrame::Raised);
    barLayout->addWidget(header);
    // Each key names both the button and its text, and the icons run in the same order. The first
    // four entries must follow the order in which the pages are added to the stack, since the loop
    // index is used as the page number; the last one is Exit.
    const char* const keys[] = {"ButtonBar_General", "ButtonBar_InputSetup", "ButtonBar_ManifestText",
                                "ButtonBar_Calibration", "ButtonBar_Exit"};
    const char* const icons[] = {"config", "network", "open", "HELP", "close"};
    for (int i = 0; i < 5; ++i) {
        auto* b = new QToolButton(bar);
        b->setObjectName(QLatin1String(keys[i]));
        b->setText(formText(QLatin1String(keys[i])));
        b->setIcon(Program_Icon(QLatin1String(icons[i])));
        b->setIconSize(QSize(32, 32));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        // Exit selects no page, so it must not stay pressed as the page buttons do.
        b->setCheckable(i < 4);
        b->setAutoRaise(true);
        // Wide enough for the longest page name of any language ("Eingangseinrichtung"): the
        // style would cut it in the middle rather than widen the bar.
        b->setMinimumWidth(std::max(96, b->sizeHint().width()));
        barLayout->addWidget(b);
        m_bar[size_t(i)] = b;
        connect(b, &QToolButton::clicked, this, [this, i] {
            // Going through close() brings Exit to the question in closeEvent().
            if (i == 4)
                close();
            else
                showPage(i == 0 ? 0 : i);
        });
    }
    barLayout->addStretch();
    outer->addWidget(bar);

    // The order of these calls fixes the page numbers that showPage() is given elsewhere: 0
    // general, 1 inputs, 2 manifest, 3 calibration.
    m_pages = new QStackedWidget(this);
    m_pages->addWidget(buildGeneralPage());
    m_pages->addWidget(buildInputPage());
    m_pages->addWidget(buildManifestPage());
    m_pages->addWidget(buildCalibrationPage());
    outer->addWidget(m_pages, 1);

    // Escape leaves as the page bar's Exit does, asking first; wherever the focus is.
    new QShortcut(QKeySequence(Qt::Key_Escape), this, this, [this] { close(); }, Qt::WidgetWithChildrenShortcut);

    m_update.setObjectName(QStringLiteral("tmrUpdate"));
    m_update.setInterval(1000);
    connect(&m_update, &QTimer::timeout, this, &frmNew_Config::tick);

    // Display_Network_Configuration from the data set the Configure command read.
    QM9000_Class* ds = Logger_Collection().isEmpty() ? nullptr : std::get_if<QM9000_Class>(&Logger_Collection().item(1));
    // With an empty collection, or a first entry of another type, nothing is filled or pushed and
    // the editors stay as they were built.
    if (ds) {
        ConfigSettings s;
        s.fahrenheit = appConfig().Temperature_Scale == 1;
        s.calIntervalMonths = appConfig().Cal_Interval;
        // The moment is read once, so that the filled form, the proposed delayed start and the
        // start rule all work from the same time.
        s.now = appClock().now();
        m_form = fillConfigForm(*ds, m_texts, s);
        // The proposed delayed start lies 600 seconds ahead: a dialog opened at 14:00 offers
        // 14:10.
        m_form.delayedStartText = delayedStartText(s.now.addSecs(600));
        // The rule behind the delayed start box is run here with the box off, after its text is
        // set and before the first push(), so the editors first appear in the state that rule
        // gives.
        delayedStartClicked(m_form, false, s.now);
        push();
        if (!m_form.issueEnabled)
            showProgramMessage(formText(QStringLiteral("BAD_CALIBRATION")), PromptIcon::Exclamation);
    }
    showPage(0);
    // Its size is taken from its pages as they are filled, before it is first shown: the rows
    // measured again, and their area told (a scroll area is not told when its contents change).
    Measure_Lists_As_Shown(this);
    m_rowsArea->widget()->layout()->activate();
    m_rowsArea->updateGeometry();
    m_update.start();
    // From here on a choice of sample rate is acted on; its handler returns early while the flag
    // is set.
    m_loading = false;
    // The main window's commands are changed for as long as this dialog is open; closeEvent()
    // makes the matching call with true.
    Set_Main_Commands(kName, false, true);
    setEnabled(true);
}

frmNew_Config::~frmNew_Config() { m_update.stop(); }

QSize frmNew_Config::sizeHint() const
{
    // The page bar and a page 925 pixels wide, or what the pages need beside the bar where a
    // page needs more; the channel rows scroll within theirs.
    QSize size = QWidget::sizeHint();
    // A bar 110 wide gives a window at least 1035 wide; if the layout itself asks for 1100, that
    // larger width stands.
    size.setWidth(std::max(size.width(), m_pageBar->sizeHint().width() + 925));
    return size;
}

// Each page gets its own button, all leading to issue(). They are kept in m_issue so that push()
// can enable or disable them together.
QPushButton* frmNew_Config::issueButton(QWidget* page)
{
    auto* b = new QPushButton(formText(QStringLiteral("IssueButton")), page);
    // The name takes the list's length before the button is added, so the buttons are numbered
    // from 0 in the order the pages are built.
    b->setObjectName(QStringLiteral("cmdIssue_%1").arg(m_issue.size()));
    b->setIcon(Program_Icon(QStringLiteral("issue")));
    connect(b, &QPushButton::clicked, this, &frmNew_Config::issue);
    m_issue << b;
    return b;
}

QWidget* frmNew_Config::buildGeneralPage()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("fraConfig_0"));
    auto* grid = new QGridLayout(page);
    int r = 0;
    // Puts a label and its field on the next grid line. It advances r, which the lines added by
    // hand further down go on using, so the order of the calls is the order on the page.
    auto row = [&](QLabel* label, QWidget* field, QWidget* extra = nullptr) {
        grid->addWidget(label, r, 0);
        grid->addWidget(field, r, 1);
        if (extra)
            grid->addWidget(extra, r, 2);
        ++r;
    };
    m_serial = new QLabel(page);
    m_serial->setObjectName(QStringLiteral("lblSerialNo"));
    row(title(page, "lblSerialNoTitle"), m_serial);
    m_location = new QLineEdit(page);
    m_location->setObjectName(QStringLiteral("txtLocation"));
    // The logger keeps its location in capitals: typed letters turn to capitals as they go.
    Set_Field_Limit(m_location, 12, Language_Text_Or("FIELD_LIMITS", "CAPITALS", "Letters are stored as capitals."));
    row(title(page, "lblLocation"), m_location);
    m_logType = new QComboBox(page);
    m_logType->setObjectName(QStringLiteral("cboLogType"));
    // The position in this list is the log type itself: push() selects by f.logType, and the
    // handler passes the chosen index to logTypeChanged().
    for (const char* k : {"DataTypePoint", "DataTypeAverage", "DataTypeMin", "DataTypeMax"})
        m_logType->addItem(formText(QLatin1String(k)));
    row(title(page, "lblLogTypeTitle"), m_logType);
    m_sample = new QComboBox(page);
    m_sample->setObjectName(QStringLiteral("cboSampleRate"));
    row(title(page, "lblSampleRateTitle"), m_sample);
    m_store = new QComboBox(page);
    m_store->setObjectName(QStringLiteral("cboStoreRate"));
    row(title(page, "lblStoreRateTitle"), m_store);
    m_scan = new QComboBox(page);
    m_scan->setObjectName(QStringLiteral("cboScanRate"));
    row(title(page, "lblScanRate"), m_scan);
    m_start = new QLabel(page);
    m_start->setObjectName(QStringLiteral("lblStartTime"));
    row(title(page, "lblStartTimeTitle"), m_start);
    m_end = new QLabel(page);
    m_end->setObjectName(QStringLiteral("lblEndTime"));
    row(title(page, "lblEndTimeTitle"), m_end);
    m_battery = new QLabel(page);
    m_battery->setObjectName(QStringLiteral("lblBatteryDate"));
    m_battery->setCursor(Qt::PointingHandCursor);
    m_battery->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // A label has no click signal, so eventFilter() watches for the mouse button's release on it.
    m_battery->installEventFilter(this);
    row(title(page, "lblBatteryDateTitle"), m_battery);
    m_calDate = new QLabel(page);
    m_calDate->setObjectName(QStringLiteral("lblCalDate"));
    row(title(page, "lblCalibrationDateTitle"), m_calDate);
    m_delayed = new QCheckBox(page);
    m_delayed->setObjectName(QStringLiteral("chkEnable_Delayed_Start"));
    m_delayedText = new QLineEdit(page);
    m_delayedText->setObjectName(QStringLiteral("txtDelayedStart"));
    // The text is judged when the focus leaves the box, not at each key, since a half-typed date
    // would be refused; eventFilter() does this.
    m_delayedText->installEventFilter(this);
    auto* delayedLine = new QWidget(page);
    auto* delayedLayout = new QHBoxLayout(delayedLine);
    delayedLayout->setContentsMargins(0, 0, 0, 0);
    delayedLayout->addWidget(m_delayed);
    delayedLayout->addWidget(m_delayedText, 1);
    row(title(page, "lblDelayedStartTitle"), delayedLine);
    m_magnetic = new QCheckBox(page);
    m_magnetic->setObjectName(QStringLiteral("chkMagneticStart"));
    row(title(page, "lblMagneticStartTitle"), m_magnetic);
    m_digital = new QCheckBox(page);
    m_digital->setObjectName(QStringLiteral("chkDigitalStart"));
    row(title(page, "lblDigitalStartTitle"), m_digital);
    m_stopWhenFull = new QRadioButton(formText(QStringLiteral("lblstopWhenFullTitle")), page);
    m_stopWhenFull->setObjectName(QStringLiteral("optMemMode_0"));
    m_wrap = new QRadioButton(formText(QStringLiteral("lblWrapWhenFullTitle")), page);
    m_wrap->setObjectName(QStringLiteral("optMemMode_1"));
    m_nap = new QCheckBox(formText(QStringLiteral("WHEN_FULL_STOP_READING")), page);
    m_nap->setObjectName(QStringLiteral("chkWhenFullGotoNap"));
    // Radio buttons with the same parent exclude one another. Without the two groups, choosing a
    // log size would clear the choice of what happens when the memory is full.
    auto* memGroup = new QButtonGroup(page);
    memGroup->addButton(m_stopWhenFull);
    memGroup->addButton(m_wrap);
    grid->addWidget(m_stopWhenFull, r, 0);
    grid->addWidget(m_nap, r++, 1);
    grid->addWidget(m_wrap, r++, 0);
    m_sizeDefault = new QRadioButton(formText(QStringLiteral("optLogSizeDefault")), page);
    m_sizeDefault->setObjectName(QStringLiteral("optLogSize_0"));
    m_sizeCustom = new QRadioButton(formText(QStringLiteral("optLogSizeCustom")), page);
    m_sizeCustom->setObjectName(QStringLiteral("optLogSize_1"));
    auto* sizeGroup = new QButtonGroup(page);
    sizeGroup->addButton(m_sizeDefault);
    sizeGroup->addButton(m_sizeCustom);
    m_sizeDefaultText = new QLabel(page);
    m_sizeDefaultText->setObjectName(QStringLiteral("lblLogSizeDefault"));
    m_sizeCustomText = new QLineEdit(page);
    m_sizeCustomText->setObjectName(QStringLiteral("txtLogSizeCustom"));
    Set_Field_Limit(m_sizeCustomText, 6);
    // The pattern accepts digits only, but also an empty box, so the rules that read this text
    // must cope with nothing in it.
    m_sizeCustomText->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_sizeCustomText));
    m_sizeCustomText->installEventFilter(this);
    grid->addWidget(title(page, "lblLogSizeTitle"), r++, 0);
    grid->addWidget(m_sizeDefault, r, 0);
    grid->addWidget(m_sizeDefaultText, r++, 1);
    grid->addWidget(m_sizeCustom, r, 0);
    grid->addWidget(m_sizeCustomText, r++, 1);
    grid->setRowStretch(r++, 1);
    grid->addWidget(issueButton(page), r, 2, Qt::AlignRight);
    grid->setColumnStretch(2, 1);
    for (QWidget* w : std::initializer_list<QWidget*>{m_location, m_logType, m_sample, m_store, m_scan, m_battery,
                                                      delayedLine, m_sizeCustomText})
        w->setFixedWidth(260);

    // textEdited comes only from the user's edits, so the setText() inside does not call this
    // again. setText() also sends the cursor to the end, hence its position is put back: "b" typed
    // between A and C gives "ABC" with the cursor still after the B.
    connect(m_location, &QLineEdit::textEdited, this, [this](const QString& t) {
        const int at = m_location->cursorPosition();
        m_location->setText(t.toUpper());
        m_location->setCursorPosition(at);
    });
    // pull() does not read this list, so the new index goes to the rule as an argument. The
    // message comes after push(), so the editors behind it already show the outcome.
    connect(m_logType, &QComboBox::activated, this, [this](int index) {
        pull();
        const QString message = logTypeChanged(m_form, index);
        push();
        if (!message.isEmpty())
            showProgramMessage(message, PromptIcon::None);
    });
    // As with the log type, the chosen index reaches the form only through the rule; pull() first
    // saves the other edits, which push() would otherwise overwrite.
    connect(m_store, &QComboBox::activated, this, [this](int index) {
        pull();
        storeRateChanged(m_form, index);
        push();
    });
    connect(m_sample, &QComboBox::activated, this, [this](int index) {
        if (m_loading)
            return;
        // The wait cursor is stacked, so each call here needs its restoreOverrideCursor() after
        // the push(), and no return may come between them.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        pull();
        sampleRateChanged(m_form, index, m_texts);
        push();
        QApplication::restoreOverrideCursor();
    });
    // clicked is sent for the user's clicks and not for setChecked(), so the push() that sets the
    // box again does not lead back here. The same holds for the other boxes and radio buttons
    // below.
    connect(m_delayed, &QCheckBox::clicked, this, [this](bool on) {
        pull();
        delayedStartClicked(m_form, on, appClock().now());
        push();
    });
    // The second argument of startOptionClicked() says which box was clicked: true for the
    // magnetic start here, false for the digital start below.
    connect(m_magnetic, &QCheckBox::clicked, this, [this](bool on) {
        pull();
        startOptionClicked(m_form, true, on);
        push();
    });
    connect(m_digital, &QCheckBox::clicked, this, [this](bool on) {
        pull();
        startOptionClicked(m_form, false, on);
        push();
    });
    // Both buttons share one handler, which asks m_wrap for the state, so it does not matter which
    // of the two was clicked.
    for (QRadioButton* b : {m_stopWhenFull, m_wrap})
        connect(b, &QRadioButton::clicked, this, [this] {
            pull();
            memoryModeChanged(m_form, m_wrap->isChecked());
            push();
        });
    // No rule is needed here: pull() records whether the custom size is chosen, and push() then
    // enables or disables its text box.
    for (QRadioButton* b : {m_sizeDefault, m_sizeCustom})
        connect(b, &QRadioButton::clicked, this, [this] {
            pull();
            push();
        });
    return page;
}

QWidget* frmNew_Config::buildInputPage()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("fraConfig_1"));
    auto* outer = new QVBoxLayout(page);
    // The nine rows hold nineteen columns: in one line they made the window nearly as wide as
    // the screen. Each channel's input and scaling stand in a first table, its trigger and
    // alarm levels in a second one below it, which fits a window of the page bar and 925
    // pixels in the languages shipped; a window narrower than its rows scrolls them.
    auto* rows = new QWidget;
    rows->setObjectName(QStringLiteral("fraChannelRows"));
    auto* tables = new QVBoxLayout(rows);
    tables->setContentsMargins(0, 0, 0, 0);
    tables->setSpacing(12);
    // The tables never squeeze their lists and boxes below their own sizes: the area scrolls.
    tables->setSizeConstraint(QLayout::SetFixedSize);
    auto table = [&](int columns) {
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(4);
        grid->setVerticalSpacing(2);
        // The narrower table keeps its columns at their own widths; what is left is on its right.
        grid->setColumnStretch(columns, 1);
        tables->addLayout(grid);
        return grid;
    };
    using C = ChannelSetupRow;
    QGridLayout* inputs = table(C::Calc + 1);
    QGridLayout* levels = table(C::AlarmTime + 1);
    auto head = [&](QGridLayout* grid, const char* name, int row, int column, int span = 1) {
        QLabel* l = title(rows, name);
        l->setAlignment(span > 1 ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignBottom);
        if (span > 1)
            l->setFrameStyle(QFrame::HLine | QFrame::Plain);
        grid->addWidget(l, row, column, 1, span);
    };
    head(inputs, "lblLCD_Title", 1, C::Display);
    head(inputs, "lblDescriptorTitle", 1, C::Identity);
    head(inputs, "lblInputTypeTitle", 1, C::InputType);
    head(inputs, "lblLinTitle", 1, C::Linearisation);
    // The span is counted from the enum, both ends included: Calc is 11 and Scaling is 6, which
    // makes 6 columns. A column added between them widens the heading by itself.
    head(inputs, "lblScalingTitleMain", 0, C::Scaling, C::Calc - C::Scaling + 1);
    head(inputs, "lblScaling_Enable", 1, C::Scaling);
    head(inputs, "lblScaling_Low", 1, C::EngLow);
    head(inputs, "lblScaling_High", 1, C::EngHigh);
    head(inputs, "lblScaling_Units", 1, C::Units);
    head(inputs, "lblScaling_Icon", 1, C::Icon);
    head(levels, "lblTriggerTitleMAin", 0, C::Trigger, C::TriggerHigh - C::Trigger + 1);
    head(levels, "lblAlarmTitleMain", 0, C::Alarm, C::AlarmTime - C::Alarm + 1);
    head(levels, "lblTrigger_Enable", 1, C::Trigger);
    head(levels, "lblTrigger_Low", 1, C::TriggerLow);
    head(levels, "lblTrigger_High", 1, C::TriggerHigh);
    head(levels, "lblAlarm_Enable", 1, C::Alarm);
    head(levels, "lblAlarm_Low", 1, C::AlarmLow);
    head(levels, "lblAlarm_High", 1, C::AlarmHigh);
    head(levels, "lblAlarm_Time", 1, C::AlarmTime);
    for (int i = 0; i < 9; ++i) {
        auto* row = new ChannelSetupRow(i, inputs, levels, i + 2, rows);
        m_rows[size_t(i)] = row;
        // Runs when a channel is switched on or off. Where channelEnableChanged() returns true,
        // the form is pushed before the message opens, so the rows already show the rule's result
        // while the user reads it, and the focus then goes to the third channel's row.
        connect(row, &ChannelSetupRow::enabledChanged, this, [this](int r, bool on) {
            pull();
            if (channelEnableChanged(m_form, r, on)) {
                push();
                showProgramMessage(formText(QStringLiteral("TEMPERATURE_CHANNEL_REQUIRED")), PromptIcon::Information);
                m_rows[2]->setFocus();
            }
            push();
        });
        connect(row, &ChannelSetupRow::scalingRequested, this, &frmNew_Config::scalingRequested);
    }
    auto* area = new WholeContentsArea(page);
    m_rowsArea = area;
    area->setObjectName(QStringLiteral("scrChannelRows"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    // The rows widget was made without a parent; setWidget() gives it to the area, which deletes
    // it with itself.
    area->setWidget(rows);
    outer->addWidget(area, 1);
    outer->addWidget(issueButton(page), 0, Qt::AlignRight);
    return page;
}

QWidget* frmNew_Config::buildManifestPage()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("fraConfig_2"));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(title(page, "lblOwnerNameTitle"));
    m_owner = new QLabel(page);
    m_owner->setObjectName(QStringLiteral("lblOwnerName"));
    m_owner->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // One full line of text inside its frame, however the page is stretched.
    m_owner->setMinimumHeight(m_owner->fontMetrics().height() + 2 * m_owner->frameWidth() + 6);
    m_owner->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout->addWidget(m_owner);
    layout->addWidget(title(page, "lblUserManifestTitle"));
    m_manifest = new QPlainTextEdit(page);
    m_manifest->setObjectName(QStringLiteral("txtUser_Manifest"));
    m_manifest->setToolTip(Field_Limit_Tip(255));
    // A plain text box has no length limit of its own, so the text is cut after the change: a
    // paste that makes 300 characters keeps the first 255.
    connect(m_manifest, &QPlainTextEdit::textChanged, this, [this] {
        const QString t = m_manifest->toPlainText();
        if (t.size() > 255) {
            // Without the blocker setPlainText() would send textChanged and enter this handler
            // again.
            QSignalBlocker block(m_manifest);
            m_manifest->setPlainText(t.left(255));
            // setPlainText() puts the cursor at the start, where further typing would land in
            // front of the text.
            m_manifest->moveCursor(QTextCursor::End);
        }
    });
    layout->addWidget(m_manifest, 1);
    layout->addWidget(issueButton(page), 0, Qt::AlignRight);
    return page;
}

QWidget* frmNew_Config::buildCalibrationPage()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("fraConfig_3"));
    auto* grid = new QGridLayout(page);
    grid->addWidget(title(page, "lblUserGain"), 0, 1);
    grid->addWidget(title(page, "lblUserOffset"), 0, 2);
    for (int i = 0; i < 9; ++i) {
        auto* id = new QLabel(formText(QStringLiteral("ChannelTitle")) + QLatin1Char(' ') + QString::number(i + 1), page);
        id->setObjectName(QStringLiteral("lblChannel_Cal_ID_%1").arg(i));
        grid->addWidget(id, i + 1, 0);
        // k is 0 for the gain and 1 for the offset; it picks the box's name, its validator's rule,
        // its column and the array that keeps it.
        for (int k = 0; k < 2; ++k) {
            auto* box = new QLineEdit(page);
            box->setObjectName(QStringLiteral("%1_%2").arg(k == 0 ? QStringLiteral("txtUSER_CAL_GAIN") : QStringLiteral("txtUSER_CAL_OFFSET")).arg(i));
            box->setMaximumWidth(120);
            box->setValidator(new TrimValidator(k == 1, box));
            grid->addWidget(box, i + 1, k + 1);
            (k == 0 ? m_gain : m_offset)[size_t(i)] = box;
        }
    }
    m_lock = new QPushButton(formText(QStringLiteral("cmdInput_Trim_Security")), page);
    m_lock->setObjectName(QStringLiteral("cmdInput_Trim_Security"));
    m_reset = new QPushButton(formText(QStringLiteral("cmdResetUserCalibration")), page);
    m_reset->setObjectName(QStringLiteral("cmdResetUserCalibration"));
    grid->addWidget(m_lock, 10, 1);
    grid->addWidget(m_reset, 10, 2);
    grid->setRowStretch(11, 1);
    grid->setColumnStretch(3, 1);
    grid->addWidget(issueButton(page), 12, 3, Qt::AlignRight);
    connect(m_lock, &QPushButton::clicked, this, &frmNew_Config::unlockTrim);
    // The pull() keeps edits made on the other pages, which the push() after the reset would
    // otherwise undo.
    connect(m_reset, &QPushButton::clicked, this, [this] {
        pull();
        resetUserCalibration(m_form);
        push();
    });
    return page;
}

// Reads only what is typed, ticked or chosen without a rule of its own. The log type, sample and
// store rates, start options, memory mode and battery date are not read here: their handlers write
// them into m_form, directly or through a rule. A new editor belongs either here or in such a
// handler, or its edits are lost at the next push().
void frmNew_Config::pull()
{
    NetworkConfigForm& f = m_form;
    f.location = m_location->text();
    f.delayedStartText = m_delayedText->text();
    f.napWhenFull = m_nap->isChecked();
    f.customLogSize = m_sizeCustom->isChecked();
    f.logSizeCustomText = m_sizeCustomText->text();
    f.userManifest = m_manifest->toPlainText();
    f.scanIndex = m_scan->currentIndex();
    for (size_t i = 0; i < 9; ++i) {
        // The whole row is replaced by the editors' copy, and the delayed start flag belongs to
        // the form's rules, so the form's own value is saved and put back.
        const bool delayed = f.rows[i].delayedStart;
        f.rows[i] = m_rows[i]->row();
        f.rows[i].delayedStart = delayed;
        f.gainText[i] = m_gain[i]->text();
        f.offsetText[i] = m_offset[i]->text();
    }
}

// Pulls first, so the caller sees edits that no handler has taken yet. The reference is to the
// live form, which later events go on changing.
const NetworkConfigForm& frmNew_Config::form()
{
    pull();
    return m_form;
}

// Writes the whole form to the editors, together with which of them are enabled or visible. It
// decides nothing itself: a rule that wants a field locked sets the flag in m_form.
void frmNew_Config::push()
{
    const NetworkConfigForm& f = m_form;
    m_serial->setText(f.serial);
    setIfChanged(m_location, f.location);
    {
        QSignalBlocker block(m_logType);
        m_logType->setCurrentIndex(f.logType);
    }
    m_logType->setEnabled(f.logTypeEnabled);
    fillList(m_sample, f.sampleItems, f.sampleIndex);
    fillList(m_store, f.storeItems, f.storeIndex);
    m_store->setEnabled(f.storeEnabled);
    if (m_scan->count() != f.scanItems.size())
        fillList(m_scan, f.scanItems, f.scanIndex);
    m_scan->setCurrentIndex(f.scanIndex);
    m_battery->setText(batteryDateText(f.batteryDate));
    m_calDate->setText(f.calibrationDateText);
    m_calDate->setStyleSheet(f.calibrationOverdue ? QStringLiteral("color: red") : QStringLiteral("color: palette(mid)"));
    m_delayed->setChecked(f.delayedStart);
    m_delayed->setEnabled(f.delayedStartEnabled);
    setIfChanged(m_delayedText, f.delayedStartText);
    // The box can be edited only while the delayed start is on; eventFilter() relies on this to
    // tell whether its text needs judging.
    m_delayedText->setEnabled(f.delayedStart);
    m_magnetic->setChecked(f.magneticStart);
    m_magnetic->setEnabled(f.magneticEnabled);
    m_digital->setChecked(f.digitalStart);
    m_digital->setEnabled(f.digitalEnabled);
    (f.wrapWhenFull ? m_wrap : m_stopWhenFull)->setChecked(true);
    m_nap->setChecked(f.napWhenFull);
    m_nap->setVisible(f.napWhenFullVisible);
    (f.customLogSize ? m_sizeCustom : m_sizeDefault)->setChecked(true);
    m_sizeDefaultText->setText(f.logSizeDefaultText);
    setIfChanged(m_sizeCustomText, f.logSizeCustomText);
    m_sizeCustomText->setEnabled(f.customLogSize);
    m_owner->setText(f.ownerName);
    // Replacing the text would throw away the cursor's place and the undo history, so it is done
    // only for a real difference.
    if (m_manifest->toPlainText() != f.userManifest)
        m_manifest->setPlainText(f.userManifest);
    for (size_t i = 0; i < 9; ++i) {
        m_rows[i]->setRow(f.rows[i], f.fahrenheit);
        setIfChanged(m_gain[i], f.gainText[i]);
        setIfChanged(m_offset[i], f.offsetText[i]);
        m_gain[i]->setEnabled(f.trimUnlocked);
        m_offset[i]->setEnabled(f.trimUnlocked);
    }
    m_reset->setEnabled(f.trimUnlocked);
    // The lock button is the opposite of the trim boxes and the reset: once the trims are unlocked
    // there is nothing left for it to do.
    m_lock->setEnabled(!f.trimUnlocked);
    m_lock->setIcon(Program_Icon(f.trimUnlocked ? QStringLiteral("LOCK_OPEN") : QStringLiteral("LOCK_CLOSED")));
    for (QPushButton* b : m_issue)
        b->setEnabled(f.issueEnabled);
}

// The page buttons are checkable one by one and not grouped, so a click on the current page's
// button would switch it off. Setting all four states here puts that right and clears the others.
void frmNew_Config::showPage(int page)
{
    m_pages->setCurrentIndex(page);
    for (int i = 0; i < 4; ++i)
        m_bar[size_t(i)]->setChecked(i == page);
}

// Shows just the fields the tick can move. A full push() each second would refill the rate lists
// under the user's hand.
void frmNew_Config::showTick(const TickResult& t)
{
    m_start->setText(t.startText);
    m_end->setText(t.endText);
    m_sizeDefaultText->setText(m_form.logSizeDefaultText);
    setIfChanged(m_sizeCustomText, m_form.logSizeCustomText);
}

// The timer is stopped for the length of the tick, because a message runs its own event loop in
// which further ticks would arrive and open more messages.
void frmNew_Config::tick()
{
    m_update.stop();
    // configTick() works on the form, so it must first hold what the editors show now.
    pull();
    const TickResult t = configTick(m_form, m_tickTexts, appClock().now());
    if (t.memoryMissing) {
        showProgramMessage(resTextOr(303, "Error"), PromptIcon::None);
        close();
        return;
    }
    if (t.noChannelWarning) {
        showProgramMessage(formText(QStringLiteral("NoChannelsEnabledWarning")), PromptIcon::None);
        // Only the first channel's row is shown again from the form; the other editors are left as
        // they are.
        m_rows[0]->setRow(m_form.rows[0], m_form.fahrenheit);
    }
    showTick(t);
    // While issue() is at work it has stopped the timer on purpose, so a tick that ends then must
    // not start it again.
    if (!m_closing)
        m_update.start();
}

// Returns true once it has named a box and put the user in it. Channel rows are searched before
// the trims, and only the first bad box is reported. It must run before pull(), because a row
// gives back the previous value for a number it cannot read, and the push() that may follow would
// put that value over the text.
bool frmNew_Config::refuseUnreadableNumber()
{
    // Looks the heading up by object name, so the message uses the words on the page; a name that
    // is not found gives an empty text.
    const auto heading = [this](const char* name) {
        const QLabel* l = findChild<QLabel*>(QLatin1String(name));
        return l ? l->text().trimmed() : QString();
    };
    for (ChannelSetupRow* row : m_rows) {
        const std::optional<ChannelSetupRow::NumberBox> unreadable = row->firstUnreadable();
        if (!unreadable)
            continue;
        QLineEdit* box = unreadable->box;
        // With a title "Channel 1" and headings "Alarm" and "Low" the caption reads "Channel 1 -
        // Alarm Low".
        const QString caption = m_form.rows[size_t(row->index())].title.trimmed() + QStringLiteral(" - ")
                                + heading(unreadable->groupHeading) + QLatin1Char(' ') + heading(unreadable->sideHeading);
        // The page comes first: a box on a hidden page could not show the focus and selection it
        // is given below.
        showPage(1);
        showProgramMessage(formNumberRefusal(caption, box->text()), PromptIcon::Exclamation);
        box->setFocus();
        box->selectAll();
        return true;
    }
    for (size_t i = 0; i < 9; ++i)
        for (QLineEdit* box : {m_gain[i], m_offset[i]}) {
            if (singleFromText(box->text()))
                continue;
            showPage(3);
            // Comparing the box with the gain of this channel tells trimRefusal() which of the two
            // it is.
            showProgramMessage(trimRefusal(int(i), box == m_gain[i], box->text()), PromptIcon::Exclamation);
            box->setFocus();
            box->selectAll();
            return true;
        }
    return false;
}

// The checks run while the window is still enabled and the timer still going, so a refusal can
// simply return. Only after the last of them is the window locked for the issue.
void frmNew_Config::issue()
{
    // A box that holds no number is named, with what it holds, before anything else: nothing
    // is read in its place.
    if (refuseUnreadableNumber())
        return;
    pull();
    // What the issue would write in place of what the user typed is shown, and the user
    // presses Issue again: nothing is replaced behind the confirmation.
    if (m_form.customLogSize) {
        const QString notice = customLogSizeLeft(m_form);
        if (!notice.isEmpty()) {
            push();
            showPage(0);
            showProgramMessage(notice, PromptIcon::Information);
            m_sizeCustomText->setFocus();
            return;
        }
    }
    // Inverted alarm limits are refused before the user is asked anything.
    if (const QString inverted = invertedAlarmMessage(m_form); !inverted.isEmpty()) {
        showPage(1);
        showProgramMessage(inverted, PromptIcon::Exclamation);
        return;
    }
    // The stopped timer keeps tick() from changing the form while it is being issued. m_closing
    // does two things: it keeps a tick from restarting the timer, and it lets closeEvent() pass
    // without its question.
    m_update.stop();
    m_closing = true;
    setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const IssueOutcome outcome = runIssueButton(m_control, m_form, currentIssueSettings());
    QApplication::restoreOverrideCursor();
    setEnabled(true);
    // m_closing is still set here, so this close asks nothing and leaves the logger collection as
    // it is.
    if (outcome == IssueOutcome::Issued) {
        close();
        return;
    }
    // Any other outcome returns the user to the dialog: leaving must ask again, and the clock
    // texts go on.
    m_closing = false;
    m_update.start();
}

void frmNew_Config::unlockTrim()
{
    if (!Password_Allows(GuardedAction::NetworkUserCalibration))
        return;
    // The unlocked state is pushed from the form, so the other pages' edits are pulled into it
    // first.
    pull();
    m_form.trimUnlocked = true;
    push();
}

// Writes the date straight into m_form and its label. No pull() or push() is needed, since the
// date is shown in a label and not in an editor.
void frmNew_Config::batteryDateClicked()
{
    const QString section = QStringLiteral("BATTERY");
    if (prompts().message({QString(), Language_Text(section, QStringLiteral("QUESTION")), PromptButtons::YesNo,
                           PromptIcon::Question})
        != PromptResult::Yes)
        return;
    // A text that is no date brings the question back; the loop ends only with a date that reads
    // or with Cancel.
    for (;;) {
        InputRequest r;
        r.prompt = Language_Text(section, QStringLiteral("ENTER_DATE"));
        // An unset date offers an empty box instead of the words shown in the label, which would
        // not read as a date.
        r.defaultText = m_form.batteryDate < 1 ? QString() : Display_Date_Text(m_form.batteryDate, DateForm::Entry);
        const std::optional<QString> answer = prompts().input(r);
        // Cancel keeps the date as it was.
        if (!answer)
            return;
        if (const std::optional<QDate> d = parseDateAnswer(*answer)) {
            showProgramMessage(Language_Text(section, QStringLiteral("DATE_ACCEPTED")), PromptIcon::Information);
            // The date's own day number: a day whose local midnight the clock skips is stored too.
            m_form.batteryDate = oledate::fromMoment(*d, QTime(0, 0));
            // The flag is set for every accepted answer, even when the same date is entered again.
            m_form.batteryDateChanged = true;
            m_battery->setText(batteryDateText(m_form.batteryDate));
            return;
        }
        showProgramMessage(Language_Text(section, QStringLiteral("INVALID_DATE")), PromptIcon::Exclamation);
    }
}

// Passes the row's scaling to the calculator through the Calc variables and takes it back from
// them. The pull() makes the calculator start from the limits now in the boxes, not the ones last
// shown.
void frmNew_Config::scalingRequested(int row)
{
    pull();
    const ChannelRow& r = m_form.rows[size_t(row)];
    CalcChannelindex = quint8(row);
    // A frequency row hands over 99 in place of its own inputType.
    CalcChannelinputType = r.frequencyInput ? 99 : r.inputType;
    CalcCurrentEngOutHi = r.engHigh;
    CalcCurrentEngOutLo = r.engLow;
    // The surrounding window, or this one when it has no parent, is hidden while the calculator is
    // open. Every way out of this function after the hide() must reach the show() below.
    QWidget* frame = parentWidget() ? parentWidget() : this;
    frame->hide();
    frmEngCalc calc(CalcChannelinputType, CalcCurrentEngOutHi, CalcCurrentEngOutLo, window());
    calc.exec();
    // Without a result the Calc variables still hold the values set above, so writing them back
    // leaves the row as it was.
    if (const auto result = calc.result()) {
        CalcCurrentEngOutHi = result->high;
        CalcCurrentEngOutLo = result->low;
    }
    frame->show();
    m_form.rows[size_t(row)].engHigh = CalcCurrentEngOutHi;
    m_form.rows[size_t(row)].engLow = CalcCurrentEngOutLo;
    push();
}

bool frmNew_Config::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true ends the event here, as the click has been dealt with.
    if (watched == m_battery && event->type() == QEvent::MouseButtonRelease) {
        batteryDateClicked();
        return true;
    }
    // Focus events are acted on but still passed to the base class, since the boxes need them for
    // their own cursor and selection.
    if (event->type() == QEvent::FocusOut) {
        // Disabling a box that has the focus also takes the focus from it. The isEnabled() test
        // leaves such a box alone, so that switching the delayed start off does not complain about
        // its text.
        if (watched == m_delayedText && m_delayedText->isEnabled()) {
            pull();
            const QString key = delayedStartLeft(m_form, appClock().now());
            // What the rule made of the text is shown before the message that explains it.
            push();
            if (!key.isEmpty())
                showProgramMessage(formText(key), PromptIcon::Exclamation);
        } else if (watched == m_sizeCustomText && m_sizeCustomText->isEnabled()) {
            pull();
            const QString notice = customLogSizeLeft(m_form);
            push();
            if (!notice.isEmpty())
                showProgramMessage(notice, PromptIcon::Information);
        }
    }
    return QWidget::eventFilter(watched, event);
}

// There are two ways through. A user's close asks first: No leaves the window as it was, and Yes
// empties the logger collection. A close after an issue skips both steps.
void frmNew_Config::closeEvent(QCloseEvent* event)
{
    if (!m_closing) {
        if (prompts().message({QString(), formText(QStringLiteral("ExitwithoutIssue")), PromptButtons::YesNo,
                               PromptIcon::Question})
            != PromptResult::Yes) {
            // An ignored event keeps the window open, and with it the timer and the form.
            event->ignore();
            return;
        }
        Logger_Collection().clear();
    }
    m_update.stop();
    // Undoes the constructor's call. It stands after the question, so the commands stay as they
    // are when the user chooses to remain.
    Set_Main_Commands(kName, true, true);
    m_closing = false;
    QWidget::closeEvent(event);
}

} // namespace kalvix::network
