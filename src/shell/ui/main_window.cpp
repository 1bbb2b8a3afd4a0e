/*
 * Builds the program's main window, with its menus, pop-ups, toolbar and status bar around an area
 * for child windows, and passes on what the user picks. Each command is registered by object name
 * in m_commands, and that name is the key by which other code enables, hides, explains or looks it
 * up. Menu items and toolbar buttons for the main actions meet in Do_Main_Action; commands of
 * other subsystems go through otherSubsystemCommand. Status texts are kept in a form that can be
 * produced again after a language change. Closing runs through closeEvent, which can refuse before
 * it releases the reader and ports.
 */
#include "shell/ui/main_window.h"

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/prompt.h"
#include "shell/config.h"
#include "shell/helpers/date_texts.h"
#include "shell/language_text.h"
#include "shell/log.h"
#include "shell/menu_commands.h"
#include "shell/msgbox.h"
#include "shell/platform_routines.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/types/reader_family.h"
#include "shell/ui/about_windows.h"
#include "shell/ui/form_utils.h"
#include "shell/ui/load_form_strings.h"
#include "shell/ui/sysinfo/system_info_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDateTime>
#include <QDialog>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace kalvix {

namespace {

// The maker's pages; there is no web address of the product to take them from.
const QString kOnlineHelpAddress = QStringLiteral("https://www.kestraven.com/support/kalvix4");
const QString kHomePageAddress = QStringLiteral("https://www.kestraven.com/");
const QString kProductPageAddress = QStringLiteral("https://www.kestraven.com/products/kalvix4");

// Both arrays follow the button order: entry i belongs to button i + 1, the number toolbarClicked
// passes to Do_Main_Action. "config", at entry 7, is button 8, the same number the Configuration
// menu item uses. Moving an entry changes which action its picture and caption stand for.
const char* const kToolbarImages[9] = {"open", "save", "read", "issue", "network", "print", "unzoom", "config", "close"};
const char* const kToolbarCaptions[9] = {"Open File", "Save", "Read Tag", "Issue Tag", "QM9000 network",
                                         "Print", "UnZoom Graph", "Configuration", "Close"};

} // namespace

// The bars are built before the window is sized, because resizeEvent reaches the status panels
// through setPanelWidths and expects them to exist.
MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    // loadFormStrings asks for the text table under this name, and isFormLoaded compares with it,
    // so changing it cuts the window off from its texts.
    setObjectName(QStringLiteral("frmQM460"));
    setWindowTitle(kAppTitle);
    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName(QStringLiteral("MDIClient"));
    m_mdi->setBackground(QColor(0x80, 0x80, 0x80));
    // A tool window (options, a dialog-sized child) opened over a maximised graph keeps its
    // own size and leaves the graph maximised behind it.
    m_mdi->setOption(QMdiArea::DontMaximizeSubWindowOnActivation);
    setCentralWidget(m_mdi);
    buildMenus();
    buildToolbar();
    buildStatusBar();
    resize(1024, 720);
}

// The child windows are deleted by the base classes after this body, when members such as
// m_watchedForms are already destroyed. A connection left in place would then call watchedFormGone
// on a half-destroyed window.
MainWindow::~MainWindow()
{
    // The child windows go with this one: nothing is left to restore the commands for.
    for (const QPointer<QObject>& form : std::as_const(m_watchedForms))
        if (form)
            disconnect(form, nullptr, this, nullptr);
    // The shared host and action context are withdrawn only while they still point here; another
    // host set in the meantime stays. Left in place, they would point to a destroyed window.
    if (commandHost() == this)
        setCommandHost(nullptr);
    if (mainActionContext().host == this)
        setMainActionContext({});
}

// ---- Construction ----------------------------------------------------------------------------

QMenu* MainWindow::addMenu(const char* name, const char* caption)
{
    QMenu* menu = menuBar()->addMenu(QLatin1String(caption));
    menu->setObjectName(QLatin1String(name));
    // The menu and its action share one name. A caption set on either shows the same, since a
    // menu's title is the text of its action.
    menu->menuAction()->setObjectName(QLatin1String(name));
    // Registering the action lets applyCommand enable or hide a whole menu the way it does a
    // single item.
    m_commands.insert(QLatin1String(name), menu->menuAction());
    return menu;
}

// The returned action has no handler yet; the caller connects it. The name is the lookup key in
// m_commands, so an item must not reuse the name of another.
QAction* MainWindow::addItem(QMenu* menu, const char* name, const char* caption, const QKeySequence& key)
{
    QAction* a = menu->addAction(QLatin1String(caption));
    a->setObjectName(QLatin1String(name));
    if (!key.isEmpty())
        a->setShortcut(key);
    m_commands.insert(QLatin1String(name), a);
    return a;
}

// Separators are registered like items, so they too can be shown or hidden by name.
QAction* MainWindow::addSeparator(QMenu* menu, const char* name)
{
    QAction* a = menu->addSeparator();
    a->setObjectName(QLatin1String(name));
    m_commands.insert(QLatin1String(name), a);
    return a;
}

// A pop-up is owned by this window but not placed in the menu bar. The menu is kept in m_popups
// for popupMenu(), while its items go into m_commands through addItem like those of the menu bar.
QMenu* MainWindow::addPopup(const char* name, const char* caption)
{
    auto* menu = new QMenu(QLatin1String(caption), this);
    menu->setObjectName(QLatin1String(name));
    m_popups.insert(QLatin1String(name), menu);
    return menu;
}

// Items are wired in three ways: to a numbered main action, to a method of this window, or through
// `other` to the command table. The list at the end uses each lookup in m_commands without a null
// check, so a name in it must have been added above; renaming an item means changing it there too.
void MainWindow::buildMenus()
{
    // The name is read when the item is connected and copied into the handler, so the object name
    // has to be set before this is called; addItem does that.
    auto other = [this](QAction* a) {
        const QString name = a->objectName();
        connect(a, &QAction::triggered, this, [this, name] { otherSubsystemCommand(name); });
    };

    QMenu* file = addMenu("mnuFile_Top_Level", "&File");
    connect(addItem(file, "mnuOpen_Tag_File", "&Open Graph File", Qt::Key_F7), &QAction::triggered, this,
            [] { Do_Main_Action(1); });
    connect(addItem(file, "mnuClose_Tag_Graph", "&Close Graph", Qt::Key_F8), &QAction::triggered, this,
            &MainWindow::closeGraphs);
    addSeparator(file, "mnuBlank_2");
    connect(addItem(file, "mnuSave_Graph_File", "&Save Graph", Qt::Key_F6), &QAction::triggered, this, [this] {
        Do_Main_Action(2);
        // The action may end without a save. The item is greyed only when Download_Saved is set
        // afterwards, so the user can try again otherwise.
        if (QAction* save = commandAction(QStringLiteral("mnuSave_Graph_File")))
            save->setEnabled(!appConfig().Download_Saved);
    });
    addSeparator(file, "mnuBlank_10");
    other(addItem(file, "mnu_Export_File", "&Export Data"));
    addSeparator(file, "mnuBlank_1");
    other(addItem(file, "mnuPrint_Graph", "Print &Graph"));
    other(addItem(file, "mnuPrint_Whole_Table", "Print Whole Table"));
    other(addItem(file, "mnuPrint_Selected_Table", "Print Selected Table"));
    addSeparator(file, "mnuBlank_42");
    other(addItem(file, "mnuEmail_Graph", "Email Graph Image"));
    other(addItem(file, "mnuPaste_To_Clipboard", "Copy Graph to Clipboard"));
    addSeparator(file, "mnuBlank_3");
    // Exit only asks the window to close, so it takes the same path through closeEvent as the
    // window's own close button and can be refused there.
    connect(addItem(file, "mnuProgram_Exit", "E&xit"), &QAction::triggered, this, &QWidget::close);

    QMenu* tags = addMenu("mnuTag_Commands_Top_Level", "T&ag Operations");
    connect(addItem(tags, "mnuRead_Tag", "&Read Tag", Qt::Key_F2), &QAction::triggered, this, [] { Do_Main_Action(3); });
    connect(addItem(tags, "mnuIssue_Tag", "&Issue Tag", Qt::Key_F3), &QAction::triggered, this, [] { Do_Main_Action(4); });
    connect(addItem(tags, "mnuQM9000_MAP", "QM9000 &Network"), &QAction::triggered, this, [] { Do_Main_Action(5); });

    QMenu* options = addMenu("mnuOptions_Top_Level", "&Options");
    connect(addItem(options, "mnuConfig", "&Configuration", Qt::Key_F5), &QAction::triggered, this,
            [] { Do_Main_Action(8); });

    QMenu* view = addMenu("mnuView_Top_Level", "&View");
    QAction* table = addItem(view, "mnuShow_Table", "&Show Table");
    // A click flips the check mark before `triggered` is sent, so the command already finds the
    // new state.
    table->setCheckable(true);
    other(table);
    other(addItem(view, "mnuGraph_Info", "&Logger Information"));
    connect(addItem(view, "mnuUnZoom_Graph", "&UnZoom Graph"), &QAction::triggered, this, [] { Do_Main_Action(7); });
    other(addItem(view, "mnuChangeLogDescriptor", "Change Log Desciptor"));
    other(addItem(view, "mnuShow_Process_Logger_electrical", "Show Process Logger in Electrical Units"));

    QMenu* help = addMenu("mnuHelp_Top_Level", "&Help");
    connect(addItem(help, "mnuOnlineHelp", "&Online Help"), &QAction::triggered, this, [] { Open_Url(kOnlineHelpAddress); });
    connect(addItem(help, "mnuHelp_Contents", "&Contents", Qt::Key_F1), &QAction::triggered, this,
            &MainWindow::Show_Help_File);
    // The help-viewer repair exists only for old Windows versions.
    addItem(help, "mnuVistaHelpFix", "Help Fix")->setVisible(false);
    // addMenu would place this menu in the menu bar, so the submenu is made here and given the
    // same names and registration by hand.
    QMenu* tutors = help->addMenu(QStringLiteral("Animation Tutor"));
    tutors->setObjectName(QStringLiteral("mnuFlashMain"));
    tutors->menuAction()->setObjectName(QStringLiteral("mnuFlashMain"));
    m_commands.insert(QStringLiteral("mnuFlashMain"), tutors->menuAction());
    const std::pair<const char*, const char*> tutorItems[] = {
        {"mnuFlashquickstart", "/Flash/output/Quick Start/Kalvix_Quick_Start.exe"},
        {"mnuFlashissue", "/Flash/output/Issuing/Kalvix_-_Issue_QM20_Series_Logger.exe"},
        {"mnuFlashgraphing", "/Flash/output/Download & Graph/Kalvix_-_Download_&_Graphing.exe"},
        {"mnuHelpGraphAnnotations", "/Flash/output/Annotation/Graph_Annotations.exe"},
    };
    // Captions pair with tutorItems by position, and the loop runs to 4: a new tutor needs an
    // entry in both arrays and a higher count.
    const char* tutorCaptions[] = {"Quick Start ", "Issue", "Graphing", "Adding Graph Annotations (comments)"};
    for (int i = 0; i < 4; ++i) {
        // The path is relative to the program's folder, which runTutor puts in front of it.
        const QString path = QLatin1String(tutorItems[i].second);
        connect(addItem(tutors, tutorItems[i].first, tutorCaptions[i]), &QAction::triggered, this,
                [this, path] { runTutor(path); });
    }
    addSeparator(help, "mnuBlank_3a");
    other(addItem(help, "mnuRMArequest", "Generate RMA form."));
    addSeparator(help, "mnuBlank_4");
    connect(addItem(help, "mnuWeb_Page", "&Web Page"), &QAction::triggered, this, [] { Open_Url(kHomePageAddress); });
    connect(addItem(help, "mnuWebUpdates", "Updates"), &QAction::triggered, this, [] { Open_Url(kProductPageAddress); });
    addSeparator(help, "mnuBlank_5");
    connect(addItem(help, "mnuRelease_History", "Release History"), &QAction::triggered, this, &MainWindow::releaseHistory);
    connect(addItem(help, "mnuLog_File", "Read Log"), &QAction::triggered, this, &MainWindow::readLog);
    connect(addItem(help, "mnuClearLog", "Clear Log"), &QAction::triggered, this, &MainWindow::clearLog);
    connect(addItem(help, "mnuResources", "Resources"), &QAction::triggered, this, &MainWindow::showResources);
    connect(addItem(help, "mnuLoggerFileFolder", "Logger File Folder"), &QAction::triggered, this,
            &MainWindow::openLoggerFileFolder);
    // There is no device manager to open on this system.
    addItem(help, "mnuDeviceManager", "Show Windows Device Manager")->setVisible(false);
    addSeparator(help, "mnuBlank_6");
    connect(addItem(help, "mnuAbout", "&About", Qt::Key_F12), &QAction::triggered, this, [] { Show_About_Window(true); });

    // Pop-ups, opened by code at the mouse position.
    QMenu* print = addPopup("mnuPopUP_Print", "PopUp Print");
    // The print items start nothing themselves. They leave the choice as flags in appConfig(), set
    // while openPrintChoice is still waiting in exec(). For a table two flags count: that a table
    // was chosen, and whether it is the whole of it.
    connect(addItem(print, "mnuPop_Print_Graph", "Print Graph"), &QAction::triggered, this,
            [] { appConfig().Print_Graph_Chosen = true; });
    connect(addItem(print, "mnuPop_Print_Whole_Table", "Print Whole Table"), &QAction::triggered, this, [] {
        appConfig().Print_Table_Chosen = true;
        appConfig().Print_Whole_Table = true;
    });
    connect(addItem(print, "mnuPop_Print_Selected_Table", "Print Selected Table"), &QAction::triggered, this, [] {
        appConfig().Print_Table_Chosen = true;
        appConfig().Print_Whole_Table = false;
    });

    QMenu* yaxis = addPopup("mnuPopUP_Yaxis", "PopUp Y Axis");
    other(addItem(yaxis, "mnuSet_Yaxis", "Manually Set Axis"));
    other(addItem(yaxis, "mnuReadingMarkers", "Show Reading Markers"));
    connect(addItem(yaxis, "mnuPOP_UNZOOM", "UnZoom"), &QAction::triggered, this, [] { Do_Main_Action(7); });
    other(addItem(yaxis, "mnuChangeTraceColor", "Select Trace Color"));

    QMenu* network = addPopup("mnuPopQM9000", "QM9000 POP");
    // The blank items have no handler; picking one just closes the pop-up.
    addItem(network, "mnuSpace", " ");
    other(addItem(network, "mnuQM9000_Config", "Configure"));
    addItem(network, "mnuSpace2", " ");
    other(addItem(network, "mnuQM9000_Download", "Download"));
    addItem(network, "mnuSpace3", " ");
    other(addItem(network, "mnuQM9000_RealTime", "RealTime"));
    addItem(network, "mnuSpace6", " ");
    other(addItem(network, "mnuQM9000_Manifest", "Manifest Text"));
    addItem(network, "mnuSpace4", " ");

    QMenu* exportPop = addPopup("mnuPopExport", "Export Pop");
    other(addItem(exportPop, "mnuMulti_ExportCSV", ">>>>>  CSV/TXT"));
    other(addItem(exportPop, "mnuMulti_ExportJPG", ">>>>>  JPG"));
    other(addItem(exportPop, "mnuMulti_ExportBMP", ">>>>>  BMP"));
    other(addItem(exportPop, "mnuMulti_ExportMETA", ">>>>>  META"));
    other(addItem(exportPop, "mnuMulti_ExportEMAIL", ">>>>>  EMAIL"));
    other(addItem(exportPop, "mnuMulti_PrintCSV", ">>>>>  PRINT TABLE"));
    QAction* customText = addItem(exportPop, "mnuMulti_ExportCustomText", ">>>>>  CUSTOM TEXT");
    customText->setVisible(false);
    other(customText);
    other(addItem(exportPop, "mnuSpecialExport", ">>>>> CUSTOM EXPORT"));

    QMenu* comments = addPopup("mnuPopGraphComment", "Comments");
    other(addItem(comments, "mnuGraphSubTitle", "Edit Graph Sub Title"));
    other(addItem(comments, "mnuCommentSettings", "Add Comment"));
    other(addItem(comments, "mnuEditComment", "Edit Comment"));
    other(addItem(comments, "mnuClearAllComments", "Clear All Comments"));
    other(addItem(comments, "mnuAddHorzLine", "Add Horizontal Line"));
    other(addItem(comments, "mnuEditHorzLine", "Edit Horizontal Line"));
    QAction* clearLines = addItem(comments, "mnuClearHorzLine", "Clear All Horizontal Lines");
    clearLines->setEnabled(false);
    other(clearLines);

    QMenu* moving = addPopup("mnuPopGraphCommentMove", "CommentMoving");
    other(addItem(moving, "mnuCommentMoveText", "Position Text"));
    other(addItem(moving, "mnuCommentMovePointer", "Position Pointer"));

    QMenu* copy = addPopup("mnuPopShowCopy", "ShowCopy");
    other(addItem(copy, "mnuCopyToClipboard", "Copy"));

    QMenu* overlay = addPopup("mnuOverLay_PopUp", "OverLayGraph");
    other(addItem(overlay, "mnuOverLay_Graph_Title", "Change Graph Title"));
    other(addItem(overlay, "mnuOverlay_Graph_Sub_title", "Change Graph Sub Title"));

    // Items that start disabled.
    for (const char* off : {"mnuClose_Tag_Graph", "mnuSave_Graph_File", "mnu_Export_File", "mnuPrint_Whole_Table",
                            "mnuPrint_Selected_Table", "mnuEmail_Graph", "mnuPaste_To_Clipboard", "mnuRead_Tag",
                            "mnuIssue_Tag", "mnuShow_Table", "mnuGraph_Info", "mnuUnZoom_Graph",
                            "mnuChangeLogDescriptor", "mnuShow_Process_Logger_electrical", "mnuPOP_UNZOOM"})
        m_commands.value(QLatin1String(off))->setEnabled(false);
}

// Creates the nine buttons without pictures; prepareToolbarImages adds those later. Each button
// gets its object name from Toolbar_Button_Control, and applyCommand compares with that name to
// find it, since the buttons are not in m_commands.
void MainWindow::buildToolbar()
{
    m_toolbar = addToolBar(QStringLiteral("Toolbar1"));
    m_toolbar->setObjectName(QStringLiteral("Toolbar1"));
    m_toolbar->setMovable(false);
    m_toolbar->setIconSize(QSize(32, 32));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // eventFilter looks for mouse moves here and takes one override cursor off the stack per move,
    // so nested ones go one after the other.
    m_toolbar->installEventFilter(this);
    for (int i = 0; i < 9; ++i) {
        QAction* a = m_toolbar->addAction(QLatin1String(kToolbarCaptions[i]));
        a->setObjectName(Toolbar_Button_Control(i + 1));
        a->setToolTip(QLatin1String(kToolbarCaptions[i]));
        // Only the ninth button carries "Close". toolbarClicked tests this mark rather than the
        // number to decide between closing the window and running an action.
        a->setData(i == 8 ? QStringLiteral("Close") : QString());
        // The handler needs its own copy of the number, because the loop variable is gone by the
        // time a button is clicked.
        const int index = i + 1;
        connect(a, &QAction::triggered, this, [this, index] { toolbarClicked(index); });
        m_buttons[i] = a;
    }
}

// Makes seven panels, m_panels[0] to m_panels[6], which statusPanel() and the object names count
// from 1. The first is a label beside an icon inside a container widget, so its width is set on
// the container and not on the label. The last two show the time and the date.
void MainWindow::buildStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setSizeGripEnabled(true);
    auto* first = new QWidget(bar);
    first->setObjectName(QStringLiteral("StatusBar1.Panel1"));
    auto* row = new QHBoxLayout(first);
    row->setContentsMargins(2, 0, 2, 0);
    row->setSpacing(4);
    m_panel1Icon = new QLabel(first);
    m_panel1Icon->setFixedSize(16, 16);
    m_panels[0] = new QLabel(first);
    row->addWidget(m_panel1Icon);
    row->addWidget(m_panels[0], 1);
    bar->addWidget(first);
    for (int i = 1; i < 7; ++i) {
        m_panels[i] = new QLabel(bar);
        m_panels[i]->setObjectName(QStringLiteral("StatusBar1.Panel%1").arg(i + 1));
        m_panels[i]->setFrameShape(QFrame::Panel);
        m_panels[i]->setFrameShadow(QFrame::Sunken);
        m_panels[i]->setAlignment(Qt::AlignCenter);
        // The last read's outcome takes the room the other panels leave.
        bar->addWidget(m_panels[i], i == kOutcomePanel ? 1 : 0);
    }
    m_panels[kOutcomePanel]->setMinimumWidth(100);
    // The text of this panel is cut to fit, so eventFilter has it cut anew whenever the panel
    // changes size.
    m_panels[kOutcomePanel]->installEventFilter(this);
    m_panels[6]->setMinimumWidth(100);
    m_clock = new QTimer(this);
    connect(m_clock, &QTimer::timeout, this, &MainWindow::tickClock);
    m_clock->start(1000);
    // Six widths serve seven panels: the date panel has only the minimum width set above, and the
    // entry for the outcome panel is skipped.
    const int widths[6] = {150, 18, 100, 150, 60, 100};
    setPanelWidths(widths);
    // The timer first fires after a second; this call fills the time and date at once.
    tickClock();
}

// ---- Accessors -------------------------------------------------------------------------------

QAction* MainWindow::toolbarButton(int index) const
{
    // Buttons count from 1, as the main actions do: 1 gives m_buttons[0], while 0 or 10 gives
    // nullptr.
    return index >= 1 && index <= 9 ? m_buttons[index - 1] : nullptr;
}

// An unknown name gives nullptr, so callers that cannot be sure of the name have to check.
QAction* MainWindow::commandAction(const QString& name) const { return m_commands.value(name); }

QMenu* MainWindow::popupMenu(const QString& name) const { return m_popups.value(name); }

QLabel* MainWindow::statusPanel(int index) const { return index >= 1 && index <= 7 ? m_panels[index - 1] : nullptr; }

namespace {

// Takes a child window's frame away once the child has gone: closed by its own buttons
// (the frame would stay behind, empty) or deleted. A child hidden for a while (a modal
// window over it) keeps its frame; only an accepted Close or the deletion count.
class ChildFrameKeeper final : public QObject {
public:
    // The keeper is a child of the frame and is deleted with it, so nobody else needs to hold it.
    // It learns of the child's end in two ways, by an accepted Close or by its deletion, and both
    // lead to removeFrame.
    ChildFrameKeeper(QMdiSubWindow* frame, QWidget* child) : QObject(frame), m_frame(frame), m_child(child)
    {
        child->installEventFilter(this);
        connect(child, &QObject::destroyed, this, [this] { removeFrame(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The child's own close handler runs after this filter: look once it is done.
        if (watched == m_child && event->type() == QEvent::Close)
            QTimer::singleShot(0, this, [this] {
                // A child that refused to close is still visible, so nothing happens. Minimising
                // the frame hides the child as well, so being hidden counts as closed only when
                // the frame is not minimised. A null m_child means that closing has already
                // deleted it.
                if (!m_child || (m_child->isHidden() && m_frame && !m_frame->isMinimized()))
                    removeFrame();
            });
        // The event is only observed; returning true would keep the Close from the child.
        return false;
    }

private:
    void removeFrame()
    {
        if (!m_frame || m_removing)
            return;
        // The delayed check and the destroyed signal can both arrive for one closing; the flag
        // makes the second one do nothing.
        m_removing = true;
        // Not close(): that would ask the child, already closed, to close a second time. The
        // frame may itself be on its way out (its children go first): a deferred deletion is
        // safe either way.
        m_frame->deleteLater();
    }

    // A plain widget pointer: the frame is no longer a QMdiSubWindow while it is destroyed.
    QPointer<QWidget> m_frame;
    // This pointer turns null when the child is deleted, which the delayed check relies on because
    // it runs after the close handler.
    QPointer<QWidget> m_child;
    bool m_removing = false;
};

} // namespace

// The frame becomes the window's parent and so its owner: when the frame is deleted, a child still
// inside it goes too. Callers should not keep a plain pointer to the window beyond its closing.
void MainWindow::addChildWindow(QWidget* window)
{
    QMdiSubWindow* sub = m_mdi->addSubWindow(window);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    // The pointer is not stored because the frame owns the keeper.
    new ChildFrameKeeper(sub, window);
    window->show();
    // A new window comes to the front, whatever is maximised or active behind it.
    m_mdi->setActiveSubWindow(sub);
    sub->raise();
}

// ---- Status bar ------------------------------------------------------------------------------

void MainWindow::tickClock()
{
    // Date and time come from one reading of the clock, so the two panels cannot disagree around
    // midnight.
    const QDateTime now = appClock().now();
    // The same date and time forms as every other window shows.
    const DateLocaleFacts facts = currentDateLocaleFacts();
    m_panels[5]->setText(Local_Time_Text(now.time(), facts));
    m_panels[6]->setText(Local_Date_Text(now.date(), facts));
}

void MainWindow::setPanelWidths(const int widths[6])
{
    // The first panel grows with a long device name ("/dev/serial/by-id/..."), up to a limit.
    QWidget* first = statusBar()->findChild<QWidget*>(QStringLiteral("StatusBar1.Panel1"));
    // A first width of 150 lets the panel range from 150 to 320; a width above 320 would set both
    // limits to the same value and so fix it.
    first->setMinimumWidth(widths[0]);
    first->setMaximumWidth(std::max(widths[0], 320));
    for (int i = 1; i < 6; ++i)
        if (i != kOutcomePanel)
            m_panels[i]->setFixedWidth(widths[i]);
}

// Both cases set widths and empty the outcome panel. The initial case also makes the first four
// panels visible and clears the second one.
void MainWindow::setStatusPanelWidths(bool initial)
{
    // The outcome panel (3) takes what the others leave: its width here is not used.
    if (initial) {
        const int widths[6] = {150, 18, 100, 0, 50, 100};
        setPanelWidths(widths);
        for (int i = 0; i < 4; ++i)
            m_panels[i]->setVisible(true);
        m_panels[1]->clear();
    } else {
        const int widths[6] = {150, 18, 150, 0, 50, 100};
        setPanelWidths(widths);
    }
    // The stored line is cleared together with the label; otherwise fitOutcomePanel would write
    // the old message back at the next resize.
    m_outcomeLine.clear();
    m_panels[kOutcomePanel]->clear();
}

// Keeps a function instead of a finished text, so that retranslateOutcomePanel can call it again
// and get the message in the language then in use. Whatever the function captures has to stay
// valid until another outcome replaces it.
void MainWindow::setOutcomePanel(std::function<QString()> text, bool failed)
{
    m_outcomeText = std::move(text);
    m_outcomeFailed = failed;
    retranslateOutcomePanel();
}

// A finished text is wrapped in a function that returns it unchanged, so it stays in the language
// it was written in.
void MainWindow::setOutcomePanel(const QString& text, bool failed)
{
    setOutcomePanel([text] { return text; }, failed);
}

void MainWindow::showReadOutcome(const ReadOutcome& outcome)
{
    // The outcome is copied into the function, so the caller's object may go away; the wording is
    // worked out anew at each call.
    setOutcomePanel([outcome] { return Last_Read_Text(outcome); }, outcome.failedRead());
}

void MainWindow::retranslatePortPanel()
{
    // A device path can be long: the whole of it is in the tooltip.
    const QString text = m_panel1Text.text();
    m_panels[0]->setText(text);
    m_panels[0]->setToolTip(text);
}

void MainWindow::retranslateOutcomePanel()
{
    // Before the first outcome there is no function to call, and the panel is left alone.
    if (m_outcomeText)
        showOutcome(m_outcomeText(), m_outcomeFailed);
}

namespace {

// A message of several lines on one line: the status bar keeps its height.
QString oneLine(const QString& text)
{
    // "Read failed", a line break and "Check the cable." become "Read failed – Check the cable.",
    // while "Done." followed by "Next" becomes "Done. Next". Runs of line breaks count as one.
    QString line;
    for (QString part : text.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts)) {
        part = part.trimmed();
        // A line of blanks only would otherwise add a separator with nothing after it.
        if (part.isEmpty())
            continue;
        // A line that ends its sentence is followed by a blank, any other by a dash.
        if (!line.isEmpty())
            line += QStringLiteral(".:;!?,").contains(line.back()) ? QStringLiteral(" ") : QStringLiteral(" \u2013 ");
        line += part;
    }
    return line;
}

} // namespace

void MainWindow::showOutcome(const QString& text, bool failed)
{
    QLabel* panel = m_panels[kOutcomePanel];
    // The tooltip holds all of it, as it was said.
    panel->setToolTip(text);
    // The one-line form is stored before fitting, because fitOutcomePanel reads it from the
    // member, now and at each later resize.
    m_outcomeLine = oneLine(text);
    fitOutcomePanel();
    // The empty style sheet takes away the red left by an earlier failure.
    panel->setStyleSheet(failed ? QStringLiteral("color: #b00000;") : QString());
}

void MainWindow::fitOutcomePanel()
{
    // Cut in the middle where the room is short: how the message begins and ends (a due time,
    // a device) stays in sight.
    QLabel* panel = m_panels[kOutcomePanel];
    // Eight pixels are held back from the inner width, so 100 leaves 92 for the text; a panel
    // narrower than that gives 0 rather than a negative room.
    const int room = std::max(0, panel->contentsRect().width() - 8);
    // The cut starts from the full stored line and not from the label's present text, so words
    // that were cut return when the panel grows.
    panel->setText(panel->fontMetrics().elidedText(m_outcomeLine, Qt::ElideMiddle, room));
}

void MainWindow::setStatusPanel1(const QString& text, const QString& picture)
{
    // Plain text takes the same path as a translatable one, wrapped in a StatusText.
    setStatusPanel1(StatusText(text), picture);
}

void MainWindow::setStatusPanel1(const StatusText& text, const QString& picture)
{
    m_panel1Text = text;
    retranslatePortPanel();
    m_panel1Picture = picture;
    const QIcon icon = picture.isEmpty() ? QIcon() : Program_Icon(picture);
    // With no picture name, or one that is not found, an empty pixmap removes the picture shown
    // before.
    m_panel1Icon->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(16, 16));
}

// ---- Start-up's requests ---------------------------------------------------------------------

void MainWindow::setFormIcon()
{
    // The icon from the resources comes first; when it is missing the window takes the
    // application's icon.
    const QIcon icon = Program_Icon(QStringLiteral("kalvix"));
    if (!icon.isNull())
        setWindowIcon(icon);
    else
        Set_Form_Icon(this);
}

void MainWindow::prepareToolbarImages()
{
    for (int i = 0; i < 9; ++i)
        m_buttons[i]->setIcon(Program_Icon(QLatin1String(kToolbarImages[i])));
}

void MainWindow::loadFormStrings() { Load_Form_Strings(objectName()); }

void MainWindow::showSplash() { Show_About_Window(false); }

bool MainWindow::splashOpen() const { return Is_Form_Loaded(QStringLiteral("frmSplash")); }

void MainWindow::closeSplash()
{
    if (QWidget* splash = Find_Loaded_Form(QStringLiteral("frmSplash")))
        splash->close();
}

void MainWindow::setShowTableChecked(bool checked)
{
    // setChecked does not send `triggered`, so changing the mark from code does not run the Show
    // Table command.
    if (QAction* a = commandAction(QStringLiteral("mnuShow_Table")))
        a->setChecked(checked);
}

void MainWindow::showMainWindow()
{
    // Without a window manager a maximised window keeps its size: fill the screen ourselves.
    if (QScreen* s = screen())
        setGeometry(s->availableGeometry());
    showMaximized();
}

void MainWindow::setCaption(const QString& caption) { setWindowTitle(caption); }

// ---- Command host ----------------------------------------------------------------------------

bool MainWindow::isFormLoaded(const QString& name) const
{
    // This window answers for its own name without a search; other names are looked up among the
    // open windows.
    return name == objectName() || Is_Form_Loaded(name);
}

// While no hook is set the port counts as closed.
bool MainWindow::serialPortOpen() const { return shellHooks().serialPortOpen && shellHooks().serialPortOpen(); }

bool MainWindow::reportGraphAtFullView() const
{
    // Here a hook that is not set counts as true: without one, the graph is taken to be at full
    // view.
    return !shellHooks().reportGraphFullView || shellHooks().reportGraphFullView();
}

void MainWindow::unloadForm(const QString& name)
{
    QWidget* form = Find_Loaded_Form(name);
    // This window is never closed from here, even when asked for by its own name; that is left to
    // close() and its shutdown.
    if (!form || form == this)
        return;
    // For a child window the frame is closed, which asks the child in turn. Either way the window
    // may refuse, so a caller that depends on its being gone has to look again.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget()))
        sub->close();
    else
        form->close();
}

void MainWindow::maximiseForm(const QString& name)
{
    QWidget* form = Find_Loaded_Form(name);
    if (!form)
        return;
    // Inside the area it is the frame that can be maximised; the child only fills it.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget()))
        sub->showMaximized();
    else
        form->showMaximized();
}

void MainWindow::setCommandReason(const CommandReason& r)
{
    if (QAction* a = m_commands.value(r.control)) {
        // Only commands in m_commands get a reason; an unknown name is ignored. Menus do not show
        // the tool tips of their items by default, so the item's own menu is told to.
        a->setToolTip(r.reason);
        if (QMenu* menu = qobject_cast<QMenu*>(a->parent()))
            menu->setToolTipsVisible(true);
    }
}

void MainWindow::applyCommand(const CommandSetting& s)
{
    // Works for actions and widgets alike, as both have these two setters. `enabled` and `visible`
    // are optional: one that is not set leaves that state as it is.
    auto apply = [&s](auto* target) {
        if (!target)
            return;
        if (s.enabled)
            target->setEnabled(*s.enabled);
        if (s.visible)
            target->setVisible(*s.visible);
    };
    // The name is tried from the general to the particular: this window, the whole toolbar, a menu
    // command, a toolbar button, and last an item in another window. For the main window itself
    // only `enabled` is applied, so a setting cannot hide it.
    if (s.control == kMainWindowControl) {
        if (s.enabled)
            setEnabled(*s.enabled);
        return;
    }
    if (s.control == kToolbarControl) {
        apply(m_toolbar);
        return;
    }
    if (QAction* a = m_commands.value(s.control)) {
        apply(a);
        return;
    }
    for (int i = 0; i < 9; ++i) {
        if (m_buttons[i]->objectName() == s.control) {
            apply(m_buttons[i]);
            return;
        }
    }
    // A graph window's button-bar item: "<window>.ButtonBar1.Item2".
    const int dot = s.control.indexOf(QLatin1Char('.'));
    // "frmGraphRpt.ButtonBar1.Item2" is split at the first dot into the window "frmGraphRpt" and
    // the rest, which is looked up as "ButtonBar1_Item2". A name without a dot, or starting with
    // one, stops here, and so does one whose window is not open.
    if (dot > 0) {
        QWidget* form = Find_Loaded_Form(s.control.left(dot));
        if (!form)
            return;
        const QString item = s.control.mid(dot + 1).replace(QLatin1Char('.'), QLatin1Char('_'));
        QObject* o = form->findChild<QObject*>(item);
        if (auto* a = qobject_cast<QAction*>(o))
            apply(a);
        else if (auto* w = qobject_cast<QWidget*>(o))
            apply(w);
    }
}

// A window already in the list is not connected again, so its end calls watchedFormGone once
// however often it is watched. This window is left out.
void MainWindow::watchForm(const QString& name)
{
    QWidget* form = Find_Loaded_Form(name);
    if (!form || form == this || m_watchedForms.contains(form))
        return;
    m_watchedForms.append(form);
    connect(form, &QObject::destroyed, this, &MainWindow::watchedFormGone);
}

void MainWindow::watchedFormGone()
{
    // The window is out of the list of open windows by now.
    m_watchedForms.removeAll(nullptr);
    Restore_Main_Commands(*this);
}

// ---- Print choice ----------------------------------------------------------------------------

void MainWindow::openPrintChoice(const QString& graphText, const QString& wholeTableText,
                                 const QString& selectedTableText, bool showWholeTable, bool showSelectedTable)
{
    // The pop-up is built once by buildMenus and used again, so captions and visibility are set
    // afresh for each call. The items are used without a null check because buildMenus has
    // registered them.
    QMenu* popup = popupMenu(QStringLiteral("mnuPopUP_Print"));
    QAction* graph = commandAction(QStringLiteral("mnuPop_Print_Graph"));
    QAction* whole = commandAction(QStringLiteral("mnuPop_Print_Whole_Table"));
    QAction* selected = commandAction(QStringLiteral("mnuPop_Print_Selected_Table"));
    graph->setText(graphText);
    whole->setText(wholeTableText);
    selected->setText(selectedTableText);
    whole->setVisible(showWholeTable);
    selected->setVisible(showSelectedTable);
    selected->setEnabled(showSelectedTable);
    // The choice is known when the pop-up has gone, however long the user takes over it: a
    // choice made after the print command stopped waiting would print nothing.
    popup->exec(QCursor::pos());
}

// ---- Commands --------------------------------------------------------------------------------

void MainWindow::toolbarClicked(int index)
{
    // Any toolbar click takes the splash window away first, before the action can open something
    // of its own.
    closeSplash();
    QAction* button = toolbarButton(index);
    if (button && button->data().toString().compare(QLatin1String("Close"), Qt::CaseInsensitive) == 0) {
        close();
        return;
    }
    Do_Main_Action(index);
}

void MainWindow::otherSubsystemCommand(const QString& name)
{
    // run() tells whether the name was handled; if not, the user gets a message instead of a click
    // without effect.
    if (menuCommands().run(name))
        return;
    showProgramMessage(Not_Available_Text(), PromptIcon::Information);
}

void MainWindow::closeGraphs()
{
    // A graph window may refuse to close, in which case it stays open and the others are still
    // tried.
    for (const char* name : {"frmGraphRpt", "frmNewGraph", "frmOverlayGraph"})
        if (isFormLoaded(QLatin1String(name)))
            unloadForm(QLatin1String(name));
}

void MainWindow::Show_Help_File()
{
    // Dutch has its own file and the other languages share the English one. The first format found
    // wins, in the order .html, .pdf, .hlp; the message for a missing file names the .html one.
    const QString file = appConfig().Language_Offset == kLanguageDutch ? QStringLiteral("QM460dut") : QStringLiteral("QM460eng");
    const QString folder = paths::resourcesDir() + QStringLiteral("/Help/");
    for (const char* ext : {".html", ".pdf", ".hlp"}) {
        if (QFileInfo::exists(folder + file + QLatin1String(ext))) {
            Open_Url(folder + file + QLatin1String(ext));
            return;
        }
    }
    showProgramMessage(Language_Text_Or("MESSAGES", "HELP_NOT_INSTALLED", "The help file is not installed:") + QLatin1Char('\n')
                           + QDir::toNativeSeparators(folder + file + QStringLiteral(".html")) + QStringLiteral("\n\n")
                           + Language_Text_Or("MESSAGES", "HELP_NOT_SHIPPED",
                                            "Kalvix4 ships without a help file: one copied to that folder opens from this item."),
                       PromptIcon::Information);
}

void MainWindow::showResources()
{
    // The search covers this window's children, which is why a new window gets `this` as parent: a
    // second call then brings the open one forward.
    if (auto* open = findChild<frmResources*>(QStringLiteral("frmResources"))) {
        open->raise();
        open->activateWindow();
        return;
    }
    auto* window = new frmResources(this);
    // Deleting it on close means the next call does not find a closed, hidden window.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
}

void MainWindow::releaseHistory()
{
    // The history ships with the program and is shown in a window of our own, so no outside
    // editor has to be found or started.
    const QString path = paths::resourcesDir() + QStringLiteral("/Release/HISTORY4.TXT");
    // The file is read before an open viewer is looked for, so when the file cannot be read the
    // message appears even if a viewer is already up.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        showProgramMessage(Language_Text_Or("MESSAGES", "RELEASE_HISTORY_MISSING", "The release history is not installed:")
                               + QLatin1Char('\n') + QDir::toNativeSeparators(path),
                           PromptIcon::None);
        return;
    }
    const QString text = QString::fromUtf8(file.readAll());
    if (QWidget* open = Find_Loaded_Form(QStringLiteral("frmRelease_History"))) {
        open->raise();
        open->activateWindow();
        return;
    }
    auto* viewer = new QDialog(this, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    viewer->setObjectName(QStringLiteral("frmRelease_History"));
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    // The title follows the menu item, so it has the caption then in use. The "&" marks the
    // shortcut letter in a menu and would show as a character in a title.
    viewer->setWindowTitle(commandAction(QStringLiteral("mnuRelease_History"))->text().remove(QLatin1Char('&')));
    auto* layout = new QVBoxLayout(viewer);
    auto* view = new QPlainTextEdit(text, viewer);
    view->setObjectName(QStringLiteral("txtHistory"));
    view->setReadOnly(true);
    // A fixed-width font keeps text aligned with blanks in its columns.
    view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    view->setMinimumSize(640, 420);
    layout->addWidget(view);
    auto* close = new QPushButton(resTextOr(872, "Close"), viewer);
    close->setObjectName(QStringLiteral("cmdClose"));
    connect(close, &QPushButton::clicked, viewer, &QDialog::close);
    layout->addWidget(close, 0, Qt::AlignRight);
    viewer->show();
}

void MainWindow::readLog()
{
    const QString path = Log_File_Path();
    // A log not written yet, and one that no text editor of the desktop opens (none set up, or
    // one that runs in a terminal where there is no terminal program), each say so and where
    // the log is kept.
    if (QFileInfo(path).isFile())
        Open_Url(path, No_Text_Editor_Text(path), PromptIcon::None);
    else
        showProgramMessage(Language_Text_Or("MESSAGES", "NO_LOG_YET", "No log has been written yet. It will be kept in:")
                               + QLatin1Char('\n') + QDir::toNativeSeparators(path),
                           PromptIcon::None);
}

void MainWindow::clearLog()
{
    MessageRequest r;
    r.title = kAppTitle;
    r.text = Language_Text_Or("MESSAGES", "CLEAR_LOG", "Delete current data in log file?");
    r.icon = PromptIcon::Question;
    r.buttons = PromptButtons::YesNo;
    // Only an explicit Yes clears the log; any other result leaves it untouched.
    if (prompts().message(r) == PromptResult::Yes)
        Clear_Log_File();
}

void MainWindow::openLoggerFileFolder()
{
    // mkpath also succeeds when the folder is already there, so the message appears only for a
    // blank path or a folder that cannot be created.
    const QString folder = appConfig().Logger_File_Path;
    // The folder is made by the first save; before then the desktop would have nothing to show.
    if (folder.trimmed().isEmpty() || !QDir().mkpath(folder)) {
        showProgramMessage(Language_Text_Or("MESSAGES", "FOLDER_NOT_MADE", "The logger file folder cannot be made:") + QLatin1Char('\n')
                               + QDir::toNativeSeparators(folder),
                           PromptIcon::Exclamation);
        return;
    }
    Open_Url(folder);
}

void MainWindow::runTutor(const QString& relativePath)
{
    // The tutor is started detached and keeps running when this program ends. A missing file and a
    // failed start give the same message.
    const QString program = paths::programDir() + relativePath;
    if (!QFileInfo(program).isFile() || !QProcess::startDetached(program, {}))
        showProgramMessage(Language_Text_Or("MESSAGES", "TUTOR_MISSING", "unable to locate flash tutor"), PromptIcon::Exclamation);
}

// ---- Window events ---------------------------------------------------------------------------

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Two widgets are watched, the outcome panel for its size and the toolbar for the pointer.
    // Both events are passed on afterwards, so the widgets still handle them.
    if (watched == m_panels[kOutcomePanel] && event->type() == QEvent::Resize)
        fitOutcomePanel();
    // Moving over the toolbar clears a busy pointer left behind by a long operation.
    if (watched == m_toolbar && event->type() == QEvent::MouseMove && QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    // The base class lays out the bars and the central area first; the panel widths and the three
    // windows centred below build on that.
    QMainWindow::resizeEvent(event);
    const int widths[6] = {150, 18, 100, 150, 60, 100};
    setPanelWidths(widths);
    for (const char* name : {"frmIssue_Progress", "frmIssue_Tag", "frmRead_Tag"})
        if (QWidget* w = Find_Loaded_Form(QLatin1String(name)))
            Centre_Child_Form(w, this);
}

// Runs in two halves. Up to the check for frmAnalysis the close can still be refused; after that
// the hooks are called one by one and the event is accepted. A new reason to refuse belongs in the
// first half, or the program would go on with its reader and port already given up.
void MainWindow::closeEvent(QCloseEvent* event)
{
    // With this flag set the window closes at once, and neither the checks nor the hooks run.
    if (m_endingWithoutShutdown) {
        event->accept();
        return;
    }
    // Every child window closes through its own handling first; one that refuses keeps the
    // program running.
    m_mdi->closeAllSubWindows();
    if (!m_mdi->subWindowList().isEmpty()) {
        event->ignore();
        return;
    }
    // This window can still be open here when it is not one of the area's child windows. Its hook
    // runs before the window is closed.
    if (isFormLoaded(QStringLiteral("frmNewGraph"))) {
        if (shellHooks().releaseNewGraph)
            shellHooks().releaseNewGraph();
        unloadForm(QStringLiteral("frmNewGraph"));
    }
    closeSplash();
    // A refusal here or below leaves the reader and the port untouched, though the child windows
    // and the splash are closed by then.
    if (appConfig().Database_Busy) {
        event->ignore();
        showProgramMessage(resTextOr(343, "Please try again in a few moments, as critical database access is in progress."),
                           PromptIcon::Information);
        return;
    }
    if (isFormLoaded(QStringLiteral("frmAnalysis"))) {
        event->ignore();
        showProgramMessage(resTextOr(1160, "Please wait until all data is graphed."),
                           PromptIcon::Information);
        return;
    }
    // The hooks below take time in which the toolbar must not start a new action.
    for (QAction* b : m_buttons)
        b->setEnabled(false);
    // Each hook is optional and is tested before its call. The reader is switched off before the
    // port is closed, so that order has to stay.
    const ShellHooks& h = shellHooks();
    if (h.switchReaderOff)
        h.switchReaderOff();
    if (h.closeCommPort)
        h.closeCommPort();
    if (isOneWireReaderCode(appConfig().Reader_Family) && h.closeOneWireSession)
        h.closeOneWireSession();
    for (const char* name : {"frmFile_Transfer", "frmIssue_Tag"})
        unloadForm(QLatin1String(name));
    // Runs for every reader family. With a one-wire reader the same hook has already run above, so
    // it has to accept a second call.
    if (h.closeOneWireSession)
        h.closeOneWireSession();
    if (h.releaseLoggerCollections)
        h.releaseLoggerCollections();
    if (h.releaseNetworkDevices)
        h.releaseNetworkDevices();
    // Stopping the timer keeps tickClock from running once the close is accepted.
    m_clock->stop();
    event->accept();
}

} // namespace kalvix
