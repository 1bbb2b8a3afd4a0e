/*
 * Shows the details of a logger and counts down to its next reading. The inputs are gathered from
 * the program's global state or passed in, turned into texts once, and laid out by build(). After
 * that a one-second timer drives tick(), which renews only the next reading, the countdown, the
 * blinking information line and the Close button. The timer runs only when the texts ask for a
 * countdown, and stops when the dialog finishes.
 */
#include "serial/ui/tag_info_dialog.h"

#include "platform/clock.h"
#include "serial/serial_texts.h"
#include "serial/tag_link.h"
#include "shell/language_text.h"
#include "shell/ole_date.h"
#include "shell/types/app_config.h"
#include "shell/ui/form_utils.h"

#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

namespace kalvix::serial {

// Reads the global setup, link and configuration as they stand now, so call it after the read
// whose result is to be shown. Without an installed link the reason keeps its default.
TagInfoInputs currentTagInfoInputs()
{
    TagInfoInputs in;
    in.setup = TAG_SETUP;
    if (TagLink* link = tagLink())
        in.reason = link->transaction().Error_Text;
    const App_Config& c = appConfig();
    in.temperatureReadings = c.Temperature_Readings;
    in.temperatureScale = c.Temperature_Scale;
    in.singleByteCodePage = c.Single_Byte_Code_Page;
    in.electricalUnitsView = c.Electrical_Units_Shown;
    return in;
}

TagInfoDialog::TagInfoDialog(QWidget* parent) : TagInfoDialog(currentTagInfoInputs(), parent) {}

// Takes its inputs ready made, so the dialog can be built without consulting the global setup or
// the link; the other constructor delegates here.
TagInfoDialog::TagInfoDialog(const TagInfoInputs& inputs, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    build(inputs);
}

void TagInfoDialog::build(const TagInfoInputs& in)
{
    setObjectName(QStringLiteral("frmTag_Info"));
    setWindowTitle(Language_Text_Or("READ_TAG", "TAG_INFORMATION", "Tag Information."));
    setStyleSheet(QStringLiteral("QDialog { background: white; }"));
    m_setup = in.setup;
    const TagInfoTexts texts = tagInfoTexts(in);
    // Kept because tick() needs the same delay again for every countdown step, long after the
    // texts have gone.
    m_effectiveDelayDays = texts.effectiveStartDelayDays;

    auto* grid = new QGridLayout(this);
    // Puts a title in the given column and its value in the next one. The grid so has two blocks:
    // column 0 gives the pair 0 and 1, column 2 the pair 2 and 3. The object names matter, as
    // label() finds the labels by them. Only the value label is returned.
    auto addPair = [&](int row, int column, const char* titleName, int titleId, const char* english, const char* valueName,
                       const QString& value) {
        auto* title = new QLabel(resourceText(titleId, english), this);
        title->setObjectName(QString::fromLatin1(titleName));
        auto* label = new QLabel(value, this);
        label->setObjectName(QString::fromLatin1(valueName));
        grid->addWidget(title, row, column);
        grid->addWidget(label, row, column + 1);
        return label;
    };
    QLabel* type = addPair(0, 0, "lblTitle_Logger_Type", 151, "Type:", "lblLogger_Type", texts.loggerType);
    QFont bold = type->font();
    bold.setBold(true);
    // addPair() does not return the title, so it is looked up by the name it was just given.
    // Renaming it there alone would make this a null pointer.
    findChild<QLabel*>(QStringLiteral("lblTitle_Logger_Type"))->setFont(bold);
    addPair(1, 0, "lblTitle_Serial_Number", 184, "Serial Number:", "lblSerial_Number", texts.serialNumber);
    addPair(2, 0, "lblTitle_Tag_Number", 185, "Tag Number:", "lblTag_Number", texts.tagNumber);
    addPair(3, 0, "lblTitle_Sample_Rate", 186, "Sample Rate:", "lblSample_Rate", texts.sampleRate);
    addPair(4, 0, "lblTitle_Start_Date", 392, "Issue Date/Time:", "lblStart_Date", texts.startDate);
    addPair(5, 0, "lblTitle_Delayed_Start", 188, "Delayed Start:", "lblDelayed_Start", texts.delayedStart);
    addPair(0, 2, "lblTitle_High_Setpoint", 192, "High Alarm Setpoint", "lblHigh_Setpoint", texts.highSetpoint);
    addPair(1, 2, "lblTitle_Low_Setpoint", 193, "Low Alarm Setpoint", "lblLow_Setpoint", texts.lowSetpoint);

    auto* userTitle = new QLabel(resourceText(394, "User Manifest:"), this);
    userTitle->setObjectName(QStringLiteral("lblTitle_User_Manifest"));
    grid->addWidget(userTitle, 6, 0, 1, 4);
    m_manifest = new QPlainTextEdit(texts.manifest, this);
    m_manifest->setObjectName(QStringLiteral("txtManifest"));
    m_manifest->setReadOnly(true);
    grid->addWidget(m_manifest, 7, 0, 1, 4);
    auto* ownerTitle = new QLabel(resourceText(393, "Owner Manifest:"), this);
    ownerTitle->setObjectName(QStringLiteral("lblTitle_Owner_Manifest"));
    grid->addWidget(ownerTitle, 8, 0, 1, 4);
    m_owner = new QPlainTextEdit(texts.ownerManifest, this);
    m_owner->setObjectName(QStringLiteral("txtQM461_Owner_Manifest"));
    m_owner->setReadOnly(true);
    m_owner->setMaximumHeight(40);
    grid->addWidget(m_owner, 9, 0, 1, 4);

    m_info = new QLabel(texts.info, this);
    m_info->setObjectName(QStringLiteral("lblINFO"));
    m_info->setAlignment(Qt::AlignCenter);
    m_info->setFrameShape(QFrame::Box);
    QFont infoFont = m_info->font();
    infoFont.setPointSize(12);
    m_info->setFont(infoFont);
    m_info->setStyleSheet(QStringLiteral("background: white;"));
    grid->addWidget(m_info, 10, 0, 1, 4);

    auto* nextTitle = new QLabel(resourceText(189, "Next Reading:"), this);
    nextTitle->setObjectName(QStringLiteral("lblTitle_Next_Reading"));
    grid->addWidget(nextTitle, 11, 0);
    // Left empty here, like the countdown label below: tick() fills both, first about a second
    // after the timer starts. Without a countdown they stay empty.
    m_next = new QLabel(this);
    m_next->setObjectName(QStringLiteral("lblNext_Reading"));
    m_next->setFont(bold);
    grid->addWidget(m_next, 11, 1);
    m_countdown = new QLabel(this);
    m_countdown->setObjectName(QStringLiteral("lblNext_Reading_CountDown"));
    m_countdown->setAlignment(Qt::AlignCenter);
    m_countdown->setStyleSheet(QStringLiteral("color: blue; font-weight: bold;"));
    grid->addWidget(m_countdown, 12, 0, 1, 3);

    m_close = new QPushButton(Language_Text_Or("READ_TAG", "CLOSE", "Close"), this);
    m_close->setObjectName(QStringLiteral("cmdClose"));
    m_close->setToolTip(Language_Text_Or("READ_TAG", "CLOSE_TIP", "Close this window"));
    // A Close button that starts disabled is enabled by the first tick. With no countdown there is
    // no tick, so the button then stays as set here.
    m_close->setEnabled(texts.closeEnabled);
    // Spans rows 11 and 12 in the last column, beside both the next reading and the countdown,
    // which itself covers only columns 0 to 2.
    grid->addWidget(m_close, 11, 3, 2, 1);
    connect(m_close, &QPushButton::clicked, this, [this] {
        m_timer->stop();
        accept();
    });

    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &TagInfoDialog::tick);
    // Covers the ways out that bypass the Close button, such as Escape, so that no tick runs on a
    // finished dialog that still exists.
    connect(this, &QDialog::finished, m_timer, &QTimer::stop);
    if (texts.countdown)
        m_timer->start();
    Keep_Contents_Size(this);
}

void TagInfoDialog::tick()
{
    // The colour changes on each tick, so a full yellow and white cycle takes two seconds.
    m_info->setStyleSheet(m_blink ? QStringLiteral("background: yellow;") : QStringLiteral("background: white;"));
    m_blink = !m_blink;
    // The present time goes in as an OLE date, which counts in days with the time of day as the
    // fraction: 18:00 is 0.75. It comes from appClock(), so the countdown follows the program's
    // clock.
    const TagInfoTick t = tagInfoTick(m_setup, m_effectiveDelayDays, oledate::fromDateTime(appClock().now()));
    m_next->setText(t.nextReading);
    switch (t.colour) {
    case TagInfoTick::Colour::Red:
        m_next->setStyleSheet(QStringLiteral("color: red;"));
        break;
    case TagInfoTick::Colour::Blue:
        m_next->setStyleSheet(QStringLiteral("color: blue;"));
        break;
    // Leaves the style sheet alone, so a red or blue set by an earlier tick remains.
    case TagInfoTick::Colour::Default:
        break;
    }
    m_countdown->setText(t.countdown);
    m_close->setEnabled(true);
}

// Searches all child labels by object name and returns null when none has it, so callers must use
// the exact names given in build().
QLabel* TagInfoDialog::label(const QString& objectName) const { return findChild<QLabel*>(objectName); }
QString TagInfoDialog::manifestText() const { return m_manifest->toPlainText(); }
QString TagInfoDialog::ownerManifestText() const { return m_owner->toPlainText(); }
bool TagInfoDialog::countdownRunning() const { return m_timer->isActive(); }

} // namespace kalvix::serial
