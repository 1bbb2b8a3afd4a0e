#include "network/ui/channel_setup_row.h"

#include "network/netlogger/scaling_calculator.h"
#include "shell/strings.h"
#include "shell/ui/form_utils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace kalvix::network {

namespace {

QString choiceText(const CodeChoice& c)
{
    if (QLatin1String(c.key) == QLatin1String("MV"))
        return QStringLiteral("mV");
    return Language_Text(QStringLiteral("GRAPH_TREE"), QLatin1String(c.key));
}

// A number box takes what is typed as it is typed: the forms' one rule reads it, and a text it
// cannot read is refused in words at Issue, where it stands. (A locale validator would take a
// point as a thousands separator in the comma languages and make "23.5" 235 as the box is left.)
QLineEdit* numberBox(QWidget* parent, const char* name)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(QLatin1String(name));
    box->setFixedWidth(60);
    box->setAlignment(Qt::AlignRight);
    return box;
}

QCheckBox* flag(QWidget* parent, const char* name)
{
    auto* box = new QCheckBox(parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

// A box never cuts its figure: it widens to the text it is given (never below its own width).
void fitFigure(QLineEdit* box)
{
    const int needed = box->fontMetrics().horizontalAdvance(box->text()) + 14;
    if (needed > box->width())
        box->setFixedWidth(needed);
}

// The box shows the form's value as text (its digits as the box writes them). A box that
// already reads as that value keeps its text ("23.5" typed in German stays so); one that reads
// as no number keeps it too while the form's value is the one it last showed, so a refresh of
// the page never wipes what the user is typing.
void setNumber(QLineEdit* box, double shownBefore, double v, bool first, const QString& text)
{
    if (box->text() == text)
        return;
    const std::optional<double> reads = numberFromText(box->text());
    if (reads && float(*reads) == float(v))
        return;
    if (!reads && !first && shownBefore == v)
        return;
    box->setText(text);
    fitFigure(box);
}

// Read as the row wrote it: the forms' one rule. A box that holds no number keeps the previous
// value here; Issue refuses it first (firstUnreadable). shownText: what the row wrote for the
// previous value.
double numberIn(const QLineEdit* box, double previous, const QString& shownText)
{
    // Left as the row wrote it, the box gives the value itself back, every digit of it, whatever
    // fewer digits it shows (a level of 0.2777778 shown "0,3" is written back as it was).
    if (box->text() == shownText)
        return previous;
    const std::optional<float> v = singleFromText(box->text());
    if (!v)
        return previous;
    // The number the box shows, typed again in another form ("68,20" for "68.2"), is the form's
    // own value unchanged (a temperature shown in degrees F goes back to the very single it was
    // shown from). Any other number is the user's, even one that falls on the same single in
    // the shown scale: 68.198 F typed over a level of 20.109999 C (shown "68.2") is 20.11 C.
    const std::optional<double> typed = numberFromText(box->text());
    const std::optional<double> shown = numberFromText(shownText);
    if (typed && shown && *typed == *shown)
        return previous;
    // The typed number itself where it names that single (a value typed in degrees F is
    // converted from what was typed); the single otherwise, which the text rounds to once.
    return typed && float(*typed) == *v ? *typed : double(*v);
}

} // namespace

ChannelSetupRow::ChannelSetupRow(int index, QGridLayout* inputs, QGridLayout* levels, int gridRow, QWidget* page)
    : QObject(page), m_index(index)
{
    setObjectName(QStringLiteral("ctlChannelSetup_%1").arg(index));
    m_title = new QLabel(page);
    m_levelTitle = new QLabel(page);
    m_enabled = flag(page, "chkEnabled");
    m_display = flag(page, "chkDisplay");
    m_identity = new QLineEdit(page);
    m_identity->setObjectName(QStringLiteral("txtIdentity"));
    m_identity->setFixedWidth(110);
    Set_Field_Limit(m_identity, 16);
    m_type = new QComboBox(page);
    m_type->setObjectName(QStringLiteral("cboInputType"));
    for (const CodeChoice& c : inputTypeChoices())
        m_type->addItem(choiceText(c), c.code);
    m_lin = new QComboBox(page);
    m_lin->setObjectName(QStringLiteral("cboLinearisation"));
    // Filled only once the row is given its channel: as wide as the items it then holds, not
    // as the empty list was measured before.
    m_lin->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_scaling = flag(page, "chkScaling");
    m_engLow = numberBox(page, "txtEngLow");
    m_engHigh = numberBox(page, "txtEngHigh");
    // Scaling values run to eleven digits and a sign ("-10000000000"): each is shown whole.
    for (QLineEdit* box : {m_engLow, m_engHigh})
        box->setFixedWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("-00000000000")) + 14);
    m_units = new QLineEdit(page);
    m_units->setObjectName(QStringLiteral("txtUnits"));
    // Loggers hold units such as "l/min": a shorter field would cut them on screen and write
    // the cut text back at the next issue.
    Set_Field_Limit(m_units, 8);
    m_units->setFixedWidth(m_units->fontMetrics().horizontalAdvance(QStringLiteral("MMMMMM")) + 12);
    m_icon = new QComboBox(page);
    m_icon->setObjectName(QStringLiteral("cboIcon"));
    m_icon->addItems(customIconChoices());
    m_calc = new QPushButton(QStringLiteral("..."), page);
    m_calc->setObjectName(QStringLiteral("cmdScalingCalculator"));
    m_calc->setFixedWidth(28);
    m_trigger = flag(page, "chkTrigger");
    m_triggerLow = numberBox(page, "txtTriggerLow");
    m_triggerHigh = numberBox(page, "txtTriggerHigh");
    m_alarm = flag(page, "chkAlarm");
    m_alarmLow = numberBox(page, "txtAlarmLow");
    m_alarmHigh = numberBox(page, "txtAlarmHigh");
    m_alarmTime = new QSpinBox(page);
    m_alarmTime->setObjectName(QStringLiteral("spnAlarmTime"));
    m_alarmTime->setRange(0, 254);
    const auto place = [gridRow](QGridLayout* grid, const QList<QWidget*>& line) {
        int column = 0;
        for (QWidget* w : line) {
            // A hidden editor keeps its cell, so the columns stay where the headings are.
            QSizePolicy policy = w->sizePolicy();
            policy.setRetainSizeWhenHidden(true);
            w->setSizePolicy(policy);
            const bool centred = qobject_cast<QCheckBox*>(w) != nullptr;
            grid->addWidget(w, gridRow, column++, centred ? Qt::AlignCenter : Qt::Alignment());
        }
    };
    place(inputs, inputEditors());
    place(levels, levelEditors());

    connect(m_enabled, &QCheckBox::clicked, this, [this](bool on) {
        applyKind();
        emit enabledChanged(m_index, on);
    });
    connect(m_type, &QComboBox::activated, this, [this] {
        const qint32 type = m_type->currentData().toInt();
        const QList<CodeChoice> lins = linearisationChoices(type);
        fillLinearisations(type, lins.isEmpty() ? 0 : lins.first().code);
    });
    connect(m_calc, &QPushButton::clicked, this, [this] { emit scalingRequested(m_index); });
    for (QCheckBox* box : {m_scaling, m_trigger, m_alarm})
        connect(box, &QCheckBox::toggled, this, [this] { applyKind(); });
}

QList<QWidget*> ChannelSetupRow::inputEditors() const
{
    return {m_title,  m_enabled, m_display, m_identity, m_type, m_lin,
            m_scaling, m_engLow, m_engHigh, m_units,    m_icon, m_calc};
}

QList<QWidget*> ChannelSetupRow::levelEditors() const
{
    return {m_levelTitle, m_trigger, m_triggerLow, m_triggerHigh, m_alarm, m_alarmLow, m_alarmHigh, m_alarmTime};
}

QList<QWidget*> ChannelSetupRow::editors() const { return inputEditors() + levelEditors(); }

void ChannelSetupRow::setFocus() { m_enabled->setFocus(); }

void ChannelSetupRow::fillLinearisations(qint32 type, qint32 lin)
{
    m_lin->clear();
    for (const CodeChoice& c : linearisationChoices(type))
        m_lin->addItem(choiceText(c), c.code);
    int at = m_lin->findData(lin);
    if (at < 0) {
        m_lin->addItem(QString::number(lin), lin);
        at = m_lin->count() - 1;
    }
    m_lin->setCurrentIndex(at);
}

void ChannelSetupRow::setRow(const ChannelRow& row, bool fahrenheit)
{
    const ChannelRow before = m_row;
    const bool first = !m_filled;
    m_filled = true;
    m_row = row;
    m_fahrenheit = fahrenheit;
    QSignalBlocker b1(m_enabled), b2(m_scaling), b3(m_trigger), b4(m_alarm), b5(m_type);
    m_title->setText(row.title);
    m_levelTitle->setText(row.title);
    m_enabled->setChecked(row.enabled);
    m_display->setChecked(row.display);
    m_identity->setText(row.identity);
    int type = m_type->findData(row.inputType);
    if (type < 0) {
        m_type->addItem(QString::number(row.inputType), row.inputType);
        type = m_type->count() - 1;
    }
    m_type->setCurrentIndex(type);
    fillLinearisations(row.inputType, row.linearisation);
    m_scaling->setChecked(row.scalingEnabled);
    setNumber(m_engLow, before.engLow, row.engLow, first, numberText(row.engLow));
    setNumber(m_engHigh, before.engHigh, row.engHigh, first, numberText(row.engHigh));
    m_units->setText(row.units);
    m_icon->setCurrentIndex(std::clamp(row.customIcon, 0, int(m_icon->count()) - 1));
    m_trigger->setChecked(row.triggerStart);
    const auto level = [&row, fahrenheit](double v) { return levelText(row, v, fahrenheit); };
    setNumber(m_triggerLow, before.triggerLow, row.triggerLow, first, level(row.triggerLow));
    setNumber(m_triggerHigh, before.triggerHigh, row.triggerHigh, first, level(row.triggerHigh));
    m_alarm->setChecked(row.alarmEnabled);
    setNumber(m_alarmLow, before.alarmLow, row.alarmLow, first, level(row.alarmLow));
    setNumber(m_alarmHigh, before.alarmHigh, row.alarmHigh, first, level(row.alarmHigh));
    m_alarmTime->setValue(row.alarmTime);
    applyKind();
}

void ChannelSetupRow::applyKind()
{
    const ChannelRow& r = m_row;
    const bool levels = !r.frequencyInput;
    const bool scaled = r.universal || r.frequencyInput;
    for (QWidget* w : editors())
        w->setEnabled(r.available);
    m_display->setVisible(levels);
    m_type->setVisible(r.universal);
    m_lin->setVisible(r.universal);
    for (QWidget* w : std::initializer_list<QWidget*>{m_scaling, m_engLow, m_engHigh, m_units, m_calc})
        w->setVisible(scaled);
    m_icon->setVisible(r.universal);
    for (QWidget* w : levelEditors())
        w->setVisible(levels);
    // A trigger start makes no sense with a delayed start.
    const bool a = r.available;
    m_trigger->setEnabled(a && !r.delayedStart);
    m_triggerLow->setEnabled(a && m_trigger->isChecked());
    m_triggerHigh->setEnabled(a && m_trigger->isChecked());
    m_alarmLow->setEnabled(a && m_alarm->isChecked());
    m_alarmHigh->setEnabled(a && m_alarm->isChecked());
    m_alarmTime->setEnabled(a && m_alarm->isChecked());
    for (QWidget* w : std::initializer_list<QWidget*>{m_engLow, m_engHigh, m_units, m_calc})
        w->setEnabled(a && m_scaling->isChecked());
}

std::optional<ChannelSetupRow::NumberBox> ChannelSetupRow::firstUnreadable() const
{
    const NumberBox boxes[] = {{m_engLow, "lblScalingTitleMain", "lblScaling_Low"},
                               {m_engHigh, "lblScalingTitleMain", "lblScaling_High"},
                               {m_triggerLow, "lblTriggerTitleMAin", "lblTrigger_Low"},
                               {m_triggerHigh, "lblTriggerTitleMAin", "lblTrigger_High"},
                               {m_alarmLow, "lblAlarmTitleMain", "lblAlarm_Low"},
                               {m_alarmHigh, "lblAlarmTitleMain", "lblAlarm_High"}};
    // A box left as the row wrote it gives the row's own value back, even one no typed number
    // may be (a level past a single in degrees F).
    const auto level = [this](double v) { return levelText(m_row, v, m_fahrenheit); };
    const QString shown[] = {numberText(m_row.engLow), numberText(m_row.engHigh), level(m_row.triggerLow),
                             level(m_row.triggerHigh), level(m_row.alarmLow),   level(m_row.alarmHigh)};
    for (std::size_t i = 0; i < std::size(boxes); ++i) {
        const NumberBox& b = boxes[i];
        if (!b.box->isHidden() && b.box->text() != shown[i] && !singleFromText(b.box->text()))
            return b;
    }
    return std::nullopt;
}

ChannelRow ChannelSetupRow::row() const
{
    ChannelRow r = m_row;
    r.enabled = m_enabled->isChecked();
    r.display = m_display->isChecked();
    r.identity = m_identity->text();
    if (r.universal) {
        r.inputType = m_type->currentData().toInt();
        r.linearisation = m_lin->currentData().toInt();
        r.customIcon = m_icon->currentIndex();
    }
    r.scalingEnabled = m_scaling->isChecked();
    r.engLow = numberIn(m_engLow, r.engLow, numberText(r.engLow));
    r.engHigh = numberIn(m_engHigh, r.engHigh, numberText(r.engHigh));
    r.units = m_units->text();
    r.triggerStart = m_trigger->isChecked();
    // What the boxes were given: the row as it was filled, before this read's edits.
    const auto level = [this](double v) { return levelText(m_row, v, m_fahrenheit); };
    r.triggerLow = numberIn(m_triggerLow, r.triggerLow, level(r.triggerLow));
    r.triggerHigh = numberIn(m_triggerHigh, r.triggerHigh, level(r.triggerHigh));
    r.alarmEnabled = m_alarm->isChecked();
    r.alarmLow = numberIn(m_alarmLow, r.alarmLow, level(r.alarmLow));
    r.alarmHigh = numberIn(m_alarmHigh, r.alarmHigh, level(r.alarmHigh));
    r.alarmTime = m_alarmTime->value();
    return r;
}

} // namespace kalvix::network
