/*
 * Builds three small top-level windows in code: the About box that doubles as the start-up splash,
 * the tip window and the progress window. The splash places its labels and button at fixed pixel
 * positions, paints its own background and cuts its outline to a rounded mask whenever it is
 * resized. Its object name marks it as loaded, so opening a new one first closes the one found
 * under that name. The tip window fills its list while it is constructed, then shows a randomly
 * picked entry through a 1-based index. The progress window only provides a bar, which the caller
 * shows and drives.
 */
#include "shell/ui/about_windows.h"

#include "platform/paths.h"
#include "platform/prompt.h"
#include "shell/config.h"
#include "shell/language_text.h"
#include "shell/startup.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/ui/form_utils.h"
#include "shell/ui/load_form_strings.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QVBoxLayout>

namespace kalvix {

namespace {

// Shared by the splash's label text and by the outline drawn when there is no picture.
const QColor kLabelColour(28, 13, 171);

} // namespace

void Round_Window_Corners(QWidget* window)
{
    if (!window)
        return;
    // A mask is a fixed region in window coordinates and does not follow the window's size, so it
    // has to be built again after each resize.
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, window->width(), window->height()), 20, 20);
    window->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

// ---- About window ----------------------------------------------------------------------------

SplashWindow::SplashWindow(bool closeButton, QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmSplash"));
    // A pointer to this window must not be kept past its closing, because the object is then
    // deleted from the event loop.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString());
    resize(566, 295);

    // The labels inherit this text colour from the window, so none of them sets its own.
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, kLabelColour);
    setPalette(pal);

    m_product = new QLabel(QStringLiteral("Kalvix"), this);
    m_product->setObjectName(QStringLiteral("lblProductName"));
    QFont big(QStringLiteral("Arial Narrow"));
    big.setPointSizeF(21.75);
    big.setBold(true);
    m_product->setFont(big);
    m_product->move(24, 16);

    m_version = new QLabel(resTextOr(350, "Version ") + versionText(), this);
    m_version->setObjectName(QStringLiteral("lblVersion"));
    QFont mid(QStringLiteral("Arial Narrow"));
    mid.setPointSizeF(12);
    mid.setBold(true);
    m_version->setFont(mid);
    m_version->move(25, 60);

    m_reference = new QLabel(referenceText(), this);
    m_reference->setObjectName(QStringLiteral("lblReference"));
    QFont small(QStringLiteral("Arial Narrow"));
    small.setPointSizeF(9.75);
    m_reference->setFont(small);
    m_reference->move(25, 90);

    for (const char* name : {"lblAddress1", "lblAddress2"}) {
        auto* address = new QLabel(QString(), this);
        address->setObjectName(QLatin1String(name));
    }
    // No layout sizes these labels, so each is fitted to its text here, after its font is set; at
    // the default child size the large product name could be cut off.
    for (QLabel* l : findChildren<QLabel*>())
        l->adjustSize();

    m_close = new QPushButton(resTextOr(872, "&Close"), this);
    m_close->setObjectName(QStringLiteral("cmdOK"));
    m_close->setDefault(true);
    m_close->resize(108, 25);
    m_close->move((566 - 108) / 2, 256);
    // The button is hidden rather than left out, so m_close is valid in both modes and its
    // visibility tells the key handler which mode this is.
    m_close->setVisible(closeButton);
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);

    // If the file is absent or fails to load, m_picture stays null and paintEvent draws the plain
    // panel instead.
    const QString picture = paths::resourcesDir() + QStringLiteral("/splash/splash1.jpg");
    if (QFileInfo::exists(picture))
        m_picture.load(picture);

    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // The available area leaves out task bars and may not begin at 0,0, hence the added left
        // and top. An area of 1920 x 1040 at the origin gives 677,372.
        const QRect area = screen->availableGeometry();
        move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
    }
}

QString SplashWindow::versionText() const { return Program_Version_Text() + QLatin1Char(' '); }

QString SplashWindow::referenceText() const { return QStringLiteral("KF-1018-01-%1").arg(kVersionRevision); }

void SplashWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (!m_picture.isNull()) {
        // The picture is stretched to the window's size without keeping its proportions.
        p.drawPixmap(rect(), m_picture);
        return;
    }
    // Without the installed picture: a plain light panel with the program's mark.
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(250, 250, 255));
    g.setColorAt(1, QColor(214, 220, 240));
    p.fillRect(rect(), g);
    p.setPen(QPen(kLabelColour, 3));
    // The inset keeps the 3-pixel outline inside the window, and the radius matches that of the
    // mask.
    p.drawRoundedRect(rect().adjusted(1, 1, -2, -2), 20, 20);
    const QIcon mark = Program_Icon(QStringLiteral("kalvix"));
    if (!mark.isNull())
        mark.paint(&p, QRect(width() - 180, 40, 140, 140));
}

void SplashWindow::keyPressEvent(QKeyEvent* event)
{
    // The About box is dismissed from the keyboard like any dialog; the start-up splash
    // (without its Close button) stays until start-up closes it.
    const int key = event->key();
    // isVisibleTo asks whether the button itself was hidden, regardless of whether the window is
    // on screen yet.
    if (m_close->isVisibleTo(this) && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape)) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SplashWindow::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    // Closed means unloaded, even before the deferred deletion has run.
    if (event->isAccepted())
        setObjectName(QString());
}

// The constructor's resize happens while the window is hidden, so Qt delivers its event when the
// window is first shown; that is when the first mask is set.
void SplashWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Round_Window_Corners(this);
}

SplashWindow* Show_About_Window(bool closeButton)
{
    // close() clears the old window's object name at once, though its deletion comes later, so a
    // lookup by name finds only the new window.
    if (QWidget* open = Find_Loaded_Form(QStringLiteral("frmSplash")))
        open->close();
    auto* splash = new SplashWindow(closeButton);
    splash->show();
    if (closeButton) {
        // Keys reach the box only once it is the active window with its button focused.
        splash->activateWindow();
        splash->findChild<QPushButton*>(QStringLiteral("cmdOK"))->setFocus();
    }
    return splash;
}

// ---- Tip of the day --------------------------------------------------------------------------

TipWindow::TipWindow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmTip"));
    setWindowTitle(QStringLiteral("  Tip of the Day"));
    auto* layout = new QVBoxLayout(this);
    auto* box = new QGroupBox(this);
    box->setStyleSheet(QStringLiteral("background: white"));
    auto* boxLayout = new QVBoxLayout(box);
    auto* heading = new QLabel(QStringLiteral("Did you know..."), box);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    m_tipText = new QLabel(box);
    m_tipText->setObjectName(QStringLiteral("lblTipText"));
    m_tipText->setWordWrap(true);
    boxLayout->addWidget(heading);
    boxLayout->addWidget(m_tipText, 1);
    layout->addWidget(box, 1);

    auto* row = new QHBoxLayout;
    m_showAtStartup = new QCheckBox(QStringLiteral("&Show Tips at Startup"), this);
    m_showAtStartup->setObjectName(QStringLiteral("chkLoadTipsAtStartup"));
    // Ticked before the toggled signal is connected, so building the window does not write the
    // setting.
    m_showAtStartup->setChecked(true);
    auto* next = new QPushButton(QStringLiteral("&Next Tip"), this);
    next->setObjectName(QStringLiteral("cmdNextTip"));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setDefault(true);
    row->addWidget(m_showAtStartup);
    row->addStretch();
    row->addWidget(next);
    row->addWidget(ok);
    layout->addLayout(row);

    connect(next, &QPushButton::clicked, this, &TipWindow::pickRandomTip);
    connect(ok, &QPushButton::clicked, this, &QWidget::close);
    // The choice is stored at each toggle, not when the window closes.
    connect(m_showAtStartup, &QCheckBox::toggled, this, [](bool on) {
        Save_User_Setting(QCoreApplication::applicationName().isEmpty() ? kAppTitle : QCoreApplication::applicationName(),
                          QStringLiteral("Options"), QStringLiteral("Show Tips at Startup"),
                          on ? QStringLiteral("1") : QStringLiteral("0"));
    });
    resize(420, 240);

    // Must come after m_tipText exists, since a successful load displays a tip straight away. With
    // a language offset of 0 the ids are 813 to 818.
    if (!LoadTips(813 + appConfig().Language_Offset)) {
        m_tipText->setText(QStringLiteral("That the TIPOFDAY.TXT file was not found? \r\n\r\nCreate a text file named "
                                          "TIPOFDAY.TXT using NotePad with 1 tip per line. Then place it in the same "
                                          "directory as the application. "));
    }
}

// Stops at the first missing id and keeps the tips read before it: if 815 is missing, 813 and 814
// stay in the list and Next Tip picks between them.
bool TipWindow::LoadTips(int firstId)
{
    m_tips.clear();
    for (int id = firstId; id <= firstId + 5; ++id) {
        const auto text = resourceStrings().entry(id);
        if (!text) {
            MessageRequest r;
            r.title = kAppTitle;
            r.icon = PromptIcon::Exclamation;
            r.text = QStringLiteral("326 - ")
                     + Language_Text_Or("MESSAGES", "RESOURCE_MISSING", "Resource with identifier '%1' not found").arg(id);
            prompts().message(r);
            return false;
        }
        m_tips << *text;
    }
    pickRandomTip();
    return true;
}

void TipWindow::pickRandomTip()
{
    if (m_tips.isEmpty())
        return;
    // generateDouble is at least 0 and below 1, so the index runs from 1 to the list size. With
    // six tips, 0.5 gives 4 and 0.99 gives 6. The same tip may come up twice running.
    m_current = int(m_tips.size() * QRandomGenerator::global()->generateDouble()) + 1;
    DisplayCurrentTip();
}

void TipWindow::DisplayCurrentTip()
{
    // The index is 0 until the first pick and is not reset when the list is reloaded, so it is
    // checked against the current list.
    if (!m_tips.isEmpty() && m_current >= 1 && m_current <= m_tips.size())
        m_tipText->setText(m_tips.at(m_current - 1));
}

QString TipWindow::shownText() const { return m_tipText->text(); }

// ---- Analysis progress -----------------------------------------------------------------------

AnalysisWindow::AnalysisWindow(QWidget* owner) : QWidget(owner, Qt::FramelessWindowHint | Qt::Tool)
{
    setObjectName(QStringLiteral("frmAnalysis"));
    auto* layout = new QVBoxLayout(this);
    auto* frame = new QGroupBox(Language_Text_Or("REPORT_GRAPH", "ANALYSING_FILE", "Analysing File"), this);
    auto* inner = new QVBoxLayout(frame);
    m_progress = new QProgressBar(frame);
    m_progress->setObjectName(QStringLiteral("prgAnalysis_Progress"));
    inner->addWidget(m_progress);
    layout->addWidget(frame);
    resize(417, 83);
    if (owner) {
        // The window is top-level even with an owner, so the owner's centre is converted to screen
        // coordinates. A centre of 800,500 puts the corner at 592,459.
        const QPoint centre = owner->mapToGlobal(owner->rect().center());
        move(centre.x() - width() / 2, centre.y() - height() / 2);
    }
    // Pending events are handled before the constructor returns, so other slots may run during
    // construction.
    QCoreApplication::processEvents();
}

} // namespace kalvix
