/*
 * Drives a real main window through its commands and checks what the user would see: menu texts,
 * tool buttons, child frames, messages and what is handed to the desktop. The fixture resets the
 * process-wide configuration, hooks and language before building the window, and puts them back
 * afterwards. Prompts are scripted, so a question is answered from a prepared reply and each
 * message is kept for checking. Device and port work is seen through shellHooks, whose functions
 * the tests replace with ones that record the call. Closing the window is the longest path: it can
 * be refused by a busy database, a running analysis or a child window before any port is closed.
 */
#include "platform/paths.h"
#include "platform/profile/ini_file.h"
#include "shell/dispatcher.h"
#include "shell/log.h"
#include "shell/platform_routines.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/ui/about_windows.h"
#include "shell/ui/form_utils.h"
#include "shell/ui/main_window.h"
#include "shell/ui/options/options_window.h"
#include "support/fake_clock.h"
#include "support/fake_desktop.h"
#include "support/scripted_prompts.h"
#include "support/temp_data_root.h"

#include <QAction>
#include <QCoreApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QUrl>

#include <gtest/gtest.h>

namespace kalvix {
namespace {

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Configuration and hooks live for the whole process, so values left by an earlier test
        // are cleared before the window can read them.
        appConfig() = App_Config{};
        shellHooks() = ShellHooks{};
        // The folders are made before the language files are installed and before any test writes
        // to the log, which does not create its own folder.
        QDir().mkpath(Language_Folder());
        QDir().mkpath(paths::programDir());
        Install_Language_Files();
        setCurrentLanguageOffset(0);
        // Built last, so that the constructor already finds the language files and the English
        // offset.
        window = std::make_unique<MainWindow>();
    }
    void TearDown() override
    {
        // The window goes first, while the strings and configuration it was built with are still
        // in place.
        window.reset();
        // A test may have installed a table with German entries. The table is emptied and then
        // loaded again from the strings folder, so none of those entries reach the next test.
        setResourceStrings(StringTable());
        StringTable english;
        english.addFolder(paths::resourcesDir() + QStringLiteral("/strings"));
        setResourceStrings(english);
        shellHooks() = ShellHooks{};
        appConfig() = App_Config{};
        setCurrentLanguageOffset(0);
    }

    QString menuTitle(const char* name) const
    {
        QMenu* m = window->findChild<QMenu*>(QLatin1String(name));
        // A wrong name gives a text that no menu has, so the comparison fails with a readable
        // message instead of a null pointer being used.
        return m ? m->title() : QStringLiteral("<missing>");
    }
    QString itemText(const char* name) const
    {
        QAction* a = window->commandAction(QLatin1String(name));
        return a ? a->text() : QStringLiteral("<missing>");
    }

    // Members are destroyed in reverse order, so the window, declared last, goes before the
    // prompts, clock and data root it works with.
    test::TempDataRoot root;
    test::FakeClock clock;
    test::ScriptedPrompts prompts;
    std::unique_ptr<MainWindow> window;
};

TEST_F(MainWindowTest, HasTheToolbarMenusAndStatusBar)
{
    window->prepareToolbarImages();
    EXPECT_EQ(window->objectName(), QStringLiteral("frmQM460"));
    ASSERT_NE(window->toolbar(), nullptr);
    EXPECT_EQ(window->toolbar()->actions().size(), 9);
    // Tool buttons are numbered from 1, as in their object names "Toolbar1.Button1" to
    // "Toolbar1.Button9".
    for (int i = 1; i <= 9; ++i) {
        QAction* b = window->toolbarButton(i);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->objectName(), QStringLiteral("Toolbar1.Button%1").arg(i));
        EXPECT_FALSE(b->icon().isNull()) << i;
    }
    EXPECT_EQ(window->toolbarButton(9)->data().toString(), QStringLiteral("Close"));

    QStringList bar;
    for (QAction* a : window->menuBar()->actions())
        bar << a->objectName();
    // Comparing whole lists checks the order of the menus as well as their names.
    EXPECT_EQ(bar, (QStringList{QStringLiteral("mnuFile_Top_Level"), QStringLiteral("mnuTag_Commands_Top_Level"),
                                QStringLiteral("mnuOptions_Top_Level"), QStringLiteral("mnuView_Top_Level"),
                                QStringLiteral("mnuHelp_Top_Level")}));
    // Checks only that each name leads to an action; whether it is visible or enabled is left to
    // other code. Commands find their items by these names, so renaming one breaks the lookup
    // without a compile error.
    for (const char* item : {"mnuOpen_Tag_File", "mnuClose_Tag_Graph", "mnuSave_Graph_File", "mnu_Export_File",
                             "mnuPrint_Graph", "mnuPrint_Whole_Table", "mnuPrint_Selected_Table", "mnuEmail_Graph",
                             "mnuPaste_To_Clipboard", "mnuProgram_Exit", "mnuRead_Tag", "mnuIssue_Tag", "mnuQM9000_MAP",
                             "mnuConfig", "mnuShow_Table", "mnuGraph_Info", "mnuUnZoom_Graph", "mnuChangeLogDescriptor",
                             "mnuShow_Process_Logger_electrical", "mnuOnlineHelp", "mnuHelp_Contents", "mnuVistaHelpFix",
                             "mnuFlashMain", "mnuFlashquickstart", "mnuRMArequest", "mnuWeb_Page", "mnuWebUpdates",
                             "mnuRelease_History", "mnuLog_File", "mnuClearLog", "mnuResources", "mnuLoggerFileFolder",
                             "mnuDeviceManager", "mnuAbout", "mnuPOP_UNZOOM", "mnuPop_Print_Graph", "mnuQM9000_Config",
                             "mnuMulti_ExportCSV", "mnuGraphSubTitle", "mnuCommentMoveText", "mnuCopyToClipboard",
                             "mnuOverLay_Graph_Title", "mnuBlank_1", "mnuBlank_3", "mnuBlank_10", "mnuBlank_42"})
        EXPECT_NE(window->commandAction(QLatin1String(item)), nullptr) << item;
    for (const char* popup : {"mnuPopUP_Print", "mnuPopUP_Yaxis", "mnuPopQM9000", "mnuPopExport", "mnuPopGraphComment",
                              "mnuPopGraphCommentMove", "mnuPopShowCopy", "mnuOverLay_PopUp"})
        EXPECT_NE(window->popupMenu(QLatin1String(popup)), nullptr) << popup;

    for (int i = 1; i <= 7; ++i)
        EXPECT_NE(window->statusPanel(i), nullptr) << i;
    // The panel keeps its text and the name of its picture apart, so both are read back.
    window->setStatusPanel1(QStringLiteral("QM2x USB"), QStringLiteral("USB"));
    EXPECT_EQ(window->statusPanel(1)->text(), QStringLiteral("QM2x USB"));
    EXPECT_EQ(window->statusPanel1Picture(), QStringLiteral("USB"));
    EXPECT_FALSE(window->statusPanel(7)->text().isEmpty());  // the date
}

TEST_F(MainWindowTest, TextsFollowTheLanguage)
{
    // The blanks around the name are there to be trimmed: the title below has a single space
    // before "Acme" and none at the end.
    appConfig().Company_Name = QStringLiteral(" Acme Ltd ");
    window->show();
    window->loadFormStrings();
    EXPECT_EQ(menuTitle("mnuFile_Top_Level"), QStringLiteral("&File"));
    EXPECT_EQ(menuTitle("mnuTag_Commands_Top_Level"), QStringLiteral("&Logger Operations"));
    EXPECT_EQ(itemText("mnuRead_Tag"), QStringLiteral("&Read Logger"));
    // This menu item takes its text from the toolbar section of the language file, not from the
    // string table as mnuRead_Tag does. That is why the German part below has to fill both
    // sources.
    EXPECT_EQ(itemText("mnuOpen_Tag_File"), Language_Text(QStringLiteral("MAIN_FORM_TOOLBAR"), QStringLiteral("OPEN_FILE")));
    EXPECT_EQ(window->toolbarButton(3)->toolTip(),
              Language_Text(QStringLiteral("MAIN_FORM_TOOLBAR"), QStringLiteral("READ_LOGGER")));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Kalvix4 for Acme Ltd"));

    // German: string-table entries at id + 9000 and the German language file. The table starts
    // from English alone, so that the fallback for a text German lacks can be seen.
    StringTable table;
    QFile englishTable(paths::resourcesDir() + QStringLiteral("/strings/en.tsv"));
    ASSERT_TRUE(englishTable.open(QIODevice::ReadOnly));
    table.addTsv(englishTable.readAll());
    // The menu text 102 is looked up as 9102 once the offset is 9000. Only four German entries are
    // added, which leaves the text of mnuIssue_Tag to the fallback.
    table.insert(102 + 9000, QStringLiteral("&Datei"));
    table.insert(103 + 9000, QStringLiteral("&Logger-Funktionen"));
    table.insert(115 + 9000, QStringLiteral("Logger &lesen"));
    table.insert(1580 + 9000, QStringLiteral("für"));
    setResourceStrings(table);
    const QString german = Language_Ini_Path(9000);
    // Zero means the write failed. The test stops there, as the German texts checked later could
    // not be found.
    ASSERT_NE(Write_Ini_String(german, QStringLiteral("MAIN_FORM_TOOLBAR"), QStringLiteral("OPEN_FILE"),
                               QStringLiteral("Datei öffnen")), 0);
    ASSERT_NE(Write_Ini_String(german, QStringLiteral("MAIN_FORM_TOOLBAR"), QStringLiteral("READ_LOGGER"),
                               QStringLiteral("Logger lesen")), 0);
    // The offset is set in the configuration and as the current language, so that both places
    // agree before the texts are loaded again.
    appConfig().Language_Offset = 9000;
    setCurrentLanguageOffset(9000);
    window->loadFormStrings();
    EXPECT_EQ(menuTitle("mnuFile_Top_Level"), QStringLiteral("&Datei"));
    EXPECT_EQ(menuTitle("mnuTag_Commands_Top_Level"), QStringLiteral("&Logger-Funktionen"));
    EXPECT_EQ(itemText("mnuRead_Tag"), QStringLiteral("Logger &lesen"));
    EXPECT_EQ(itemText("mnuOpen_Tag_File"), QStringLiteral("Datei öffnen"));
    EXPECT_EQ(window->toolbarButton(3)->toolTip(), QStringLiteral("Logger lesen"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Kalvix4 für Acme Ltd"));
    // A text the German table lacks falls back to English.
    EXPECT_EQ(itemText("mnuIssue_Tag"), QStringLiteral("&Issue Logger"));
}

TEST_F(MainWindowTest, CommandSettingsReachMenusButtonsAndToolbar)
{
    // The two values after the name are enabled and visible. An empty optional leaves that
    // property out of the command, so a button can be disabled without saying anything about its
    // visibility.
    window->applyCommand({QStringLiteral("mnuRead_Tag"), true, true});
    EXPECT_TRUE(window->commandAction(QStringLiteral("mnuRead_Tag"))->isEnabled());
    window->applyCommand({Toolbar_Button_Control(6), false, std::nullopt});
    EXPECT_FALSE(window->toolbarButton(6)->isEnabled());
    // A top-level menu is reached by name through the same lookup as a single item.
    window->applyCommand({QStringLiteral("mnuView_Top_Level"), false, std::nullopt});
    EXPECT_FALSE(window->commandAction(QStringLiteral("mnuView_Top_Level"))->isEnabled());
    // A child of a window that is not shown reports isVisible() as false, so without this the
    // toolbar check would pass even if the command did nothing.
    window->show();
    window->applyCommand({kToolbarControl, std::nullopt, false});
    EXPECT_FALSE(window->toolbar()->isVisible());
    // Neither name leads to a control here. There is nothing to compare afterwards; the calls just
    // have to return.
    window->applyCommand({QStringLiteral("frmNewGraph.ButtonBar1.Item2"), false, std::nullopt});  // no graph: skipped
    window->applyCommand({QStringLiteral("mnuNoSuchItem"), false, std::nullopt});
}

TEST_F(MainWindowTest, ShutdownIsRefusedWhileADataFileIsWritten)
{
    window->show();
    appConfig().Database_Busy = true;
    // close() returns false when the close event is ignored, which is how a refusal is seen from
    // outside.
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_EQ(prompts.messages().first().text,
              QStringLiteral("Please try again in a few moments, as critical database access is in progress."));
    EXPECT_EQ(prompts.messages().first().icon, PromptIcon::Information);
    // A shutdown that goes through disables all nine buttons, so an enabled one shows that the
    // refusal came before that step.
    EXPECT_TRUE(window->toolbarButton(1)->isEnabled());
}

TEST_F(MainWindowTest, ShutdownIsRefusedWhileAFileIsAnalysed)
{
    window->show();
    // Lives on the stack although it has a parent: it is destroyed at the end of the test, before
    // TearDown destroys the window, and so removes itself from the parent's children in time.
    AnalysisWindow analysis(window.get());
    analysis.show();
    EXPECT_FALSE(window->close());
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_EQ(prompts.messages().first().text, QStringLiteral("Please wait until all data is graphed."));
}

TEST_F(MainWindowTest, ShutdownClosesThePortAndReleasesTheCollections)
{
    QStringList steps;
    // The hooks write to the local list by reference, so they are meant for calls made while this
    // test runs; TearDown then replaces the whole set.
    shellHooks().switchReaderOff = [&] { steps << QStringLiteral("reader off"); };
    shellHooks().closeCommPort = [&] { steps << QStringLiteral("port closed"); };
    shellHooks().closeOneWireSession = [&] { steps << QStringLiteral("1-Wire closed"); };
    shellHooks().releaseLoggerCollections = [&] { steps << QStringLiteral("collections released"); };
    // Code 11 belongs to the 1-Wire reader family.
    appConfig().Reader_Family = 11;
    window->show();
    EXPECT_TRUE(window->close());
    // The order matters: the reader is switched off while the port is still open, and the
    // collections are released last. The 1-Wire hook runs twice on this path, so a function
    // installed there has to accept a second call.
    EXPECT_EQ(steps, (QStringList{QStringLiteral("reader off"), QStringLiteral("port closed"), QStringLiteral("1-Wire closed"),
                                  QStringLiteral("1-Wire closed"), QStringLiteral("collections released")}));
    for (int i = 1; i <= 9; ++i)
        EXPECT_FALSE(window->toolbarButton(i)->isEnabled());
    EXPECT_TRUE(prompts.messages().isEmpty());
}

// A child window that refuses to close.
class StubbornChild : public QWidget {
protected:
    // Ignoring the event makes close() return false and leaves the widget as it was.
    void closeEvent(QCloseEvent* e) override { e->ignore(); }
};

TEST_F(MainWindowTest, AChildWindowThatRefusesKeepsTheProgramRunning)
{
    bool portClosed = false;
    shellHooks().closeCommPort = [&] { portClosed = true; };
    window->show();
    window->addChildWindow(new StubbornChild);
    EXPECT_FALSE(window->close());
    // The children are asked before any device is touched, so after a refusal the program can go
    // on with its port still open.
    EXPECT_FALSE(portClosed);
    // The program adds no message of its own; explaining the refusal is left to the child.
    EXPECT_TRUE(prompts.messages().isEmpty());
}

// Frames of the child area that hold no visible window: what the user sees as empty frames.
int emptyFrames(QMdiArea* area)
{
    int empty = 0;
    for (QMdiSubWindow* frame : area->subWindowList())
        if (!frame->widget() || frame->widget()->isHidden())
            ++empty;
    return empty;
}

// Lets closing and deleting finish before frames are counted. processEvents() does not by itself
// carry out deleteLater() requests made outside an event loop, so these are sent explicitly. It
// runs three rounds because handling one event can post another.
void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(MainWindowTest, ChildWindowsTakeTheirFramesWithThemWhenTheyClose)
{
    window->show();
    // Kept alive after closing, deleted on close, deleted by its owner: each leaves nothing.
    auto* kept = new QWidget;
    auto* deletedOnClose = new QWidget;
    deletedOnClose->setAttribute(Qt::WA_DeleteOnClose);
    auto* deletedByOwner = new QWidget;
    for (QWidget* w : {kept, deletedOnClose, deletedByOwner})
        window->addChildWindow(w);
    // Proves that each window got a frame, without which the empty list further down would say
    // nothing.
    ASSERT_EQ(window->mdiArea()->subWindowList().size(), 3);
    kept->close();
    deletedOnClose->close();
    // No close event is sent on this path, so the frame has to go by noticing that its window was
    // destroyed.
    delete deletedByOwner;
    settle();
    EXPECT_EQ(emptyFrames(window->mdiArea()), 0);
    EXPECT_TRUE(window->mdiArea()->subWindowList().isEmpty());

    // A window that refuses to close, or hides while a modal window is over it, keeps its frame.
    auto* stubborn = new StubbornChild;
    auto* hidden = new QWidget;
    window->addChildWindow(stubborn);
    window->addChildWindow(hidden);
    stubborn->close();
    hidden->hide();
    settle();
    // Both frames remain: one window is still open and the other is expected back.
    EXPECT_EQ(window->mdiArea()->subWindowList().size(), 2);
    // While it is hidden its frame counts as empty in emptyFrames, so the window is shown again
    // before the count must be 0.
    hidden->show();
    EXPECT_EQ(emptyFrames(window->mdiArea()), 0);
}

TEST_F(MainWindowTest, OptionsOkAndCloseLeaveNoEmptyFrame)
{
    QDir().mkpath(QFileInfo(Main_Ini_Path()).path());   // OK keeps a dialog whose settings cannot be saved
    window->show();
    for (const bool ok : {true, false}) {
        // OK and Close leave through different functions, so each gets a new window and the frame
        // list is checked after each.
        auto* options = new frmConfig;
        window->addChildWindow(options);
        if (ok)
            options->okClicked();
        else
            options->closeClicked();
        settle();
        EXPECT_TRUE(window->mdiArea()->subWindowList().isEmpty()) << (ok ? "OK" : "Close");
    }
}

// A fixed-size tool window opened over a maximised graph comes to the front at its own size;
// the graph stays maximised behind it, and after it.
TEST_F(MainWindowTest, AToolWindowOverAMaximisedGraphLeavesTheGraphMaximised)
{
    window->show();
    auto* graph = new QWidget;
    window->addChildWindow(graph);
    auto* graphFrame = qobject_cast<QMdiSubWindow*>(graph->parentWidget());
    ASSERT_TRUE(graphFrame);
    graphFrame->showMaximized();
    // The maximised state has to be settled before the second window arrives, or the test would
    // not start from the case it is about.
    settle();
    auto* tool = new QWidget;
    tool->setFixedSize(300, 200);
    tool->setAttribute(Qt::WA_DeleteOnClose);
    // By default QMdiArea maximises the next window it activates when the active one was
    // maximised. Adding the tool window must therefore get round this without restoring the graph
    // to its normal size.
    window->addChildWindow(tool);
    settle();
    auto* toolFrame = qobject_cast<QMdiSubWindow*>(tool->parentWidget());
    ASSERT_TRUE(toolFrame);
    EXPECT_EQ(window->mdiArea()->activeSubWindow(), toolFrame);
    EXPECT_FALSE(toolFrame->isMaximized());
    EXPECT_TRUE(graphFrame->isMaximized());
    // The flag alone could be set on a frame of the wrong size, so the size is compared with the
    // area it has to fill.
    EXPECT_EQ(graphFrame->size(), window->mdiArea()->viewport()->size());
    // Closing the tool makes the graph active again, a second change of window at which the
    // maximised state could be lost.
    tool->close();
    settle();
    EXPECT_TRUE(graphFrame->isMaximized());
}

TEST_F(MainWindowTest, ToolbarClickClosesTheAboutWindowFirst)
{
    bool opened = false;
    // The check sits inside the hook because the order is what counts: by the time the open
    // command runs, the About window must be gone. The flag "opened" shows that the hook ran at
    // all, since otherwise its inner check would be skipped unnoticed.
    shellHooks().showOpenRecord = [&] {
        opened = true;
        EXPECT_FALSE(Is_Form_Loaded(QStringLiteral("frmSplash")));
    };
    Show_About_Window(true);
    // The About window is known by the form name frmSplash. It has to be found loaded first, or
    // its absence later would prove nothing.
    ASSERT_TRUE(Is_Form_Loaded(QStringLiteral("frmSplash")));
    window->toolbarClicked(1);
    EXPECT_TRUE(opened);
}

TEST_F(MainWindowTest, ClearLogAsksFirst)
{
    Write_Log(QStringLiteral("something to keep"));
    // The answer is prepared before the call, because clearLog() asks its question and acts on the
    // reply before it returns.
    prompts.answer(PromptResult::No);
    window->clearLog();
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_EQ(prompts.messages().first().text, QStringLiteral("Delete current data in log file?"));
    QFile log(Log_File_Path());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("something to keep"));
    // An open QFile cannot be opened a second time, so it is closed here and opened again below to
    // read the new content.
    log.close();

    prompts.answer(PromptResult::Yes);
    window->clearLog();
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray after = log.readAll();
    EXPECT_FALSE(after.contains("something to keep"));
    // The cleared log is not empty: it begins again with a line that says it was created.
    EXPECT_TRUE(after.contains("Log File Created"));
}

// Each help item either hands something to the desktop or says why it cannot.
TEST_F(MainWindowTest, HelpItemsOpenSomethingOrSayWhyNot)
{
    QList<QUrl> opened;
    // Records each address and returns true, which tells the caller that the desktop accepted it.
    // No browser or editor is started.
    setUrlOpener([&opened](const QUrl& url) {
        opened << url;
        return true;
    });
    // The test itself does not create this folder, yet it must be a directory once its menu item
    // has run.
    appConfig().Logger_File_Path = root.path() + QStringLiteral("/Logger Files");
    // Read Log needs an existing file; without one it shows a message and opens nothing.
    Write_Log(QStringLiteral("a line"));

    window->commandAction(QStringLiteral("mnuHelp_Contents"))->trigger();
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_TRUE(prompts.messages().last().text.startsWith(QStringLiteral("The help file is not installed")));
    // Online Help is hidden at every start: the message sends nobody there.
    EXPECT_FALSE(prompts.messages().last().text.contains(
        window->commandAction(QStringLiteral("mnuOnlineHelp"))->text().remove(QLatin1Char('&'))));
    EXPECT_TRUE(opened.isEmpty());

    window->commandAction(QStringLiteral("mnuLog_File"))->trigger();
    window->commandAction(QStringLiteral("mnuLoggerFileFolder"))->trigger();
    window->commandAction(QStringLiteral("mnuWeb_Page"))->trigger();
    window->commandAction(QStringLiteral("mnuWebUpdates"))->trigger();
    // The addresses arrive in the order of the four triggers above. The test stops on a different
    // count, as the list is indexed below.
    ASSERT_EQ(opened.size(), 4);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(Log_File_Path()));
    EXPECT_EQ(opened[1], QUrl::fromLocalFile(appConfig().Logger_File_Path));
    EXPECT_TRUE(QFileInfo(appConfig().Logger_File_Path).isDir());
    EXPECT_EQ(opened[2].scheme(), QStringLiteral("https"));
    EXPECT_EQ(opened[3].scheme(), QStringLiteral("https"));
    // Still just the message about the help file: an item that opened something says nothing.
    EXPECT_EQ(prompts.messages().size(), 1);

    // A desktop that opens nothing: the user is told, once per item.
    setUrlOpener([](const QUrl&) { return false; });
    window->commandAction(QStringLiteral("mnuLog_File"))->trigger();
    ASSERT_EQ(prompts.messages().size(), 2);
    EXPECT_TRUE(prompts.messages().last().text.contains(QDir::toNativeSeparators(Log_File_Path())));
    // The opener is process-wide and the fixture does not reset it, so it is taken out here before
    // other tests use the desktop.
    setUrlOpener(nullptr);
}

// Read Log on a desktop whose text editor runs in a terminal, with no terminal program to run
// it in (xdg-open fails there): the log's own message at once, and nothing started.
TEST_F(MainWindowTest, ReadLogWithoutAnEditorThatCanRunSaysSo)
{
    Write_Log(QStringLiteral("a line"));
    test::FakeDesktop desktop;
    // Together these lines describe the desktop: the log's type is plain text, its default
    // application is vim, and the entry is marked as needing a terminal. The editor itself is
    // installed, so the terminal is the one thing lacking.
    desktop.fileType(QStringLiteral("text/plain"));
    desktop.defaultFor(QStringLiteral("text/plain"), QStringLiteral("vim.desktop"));
    desktop.entry(QStringLiteral("vim.desktop"), QStringLiteral("vim"), true);
    desktop.programThere(QStringLiteral("vim"));
    window->commandAction(QStringLiteral("mnuLog_File"))->trigger();
    ASSERT_EQ(prompts.messages().size(), 1);
    // What this desktop lacks, and where the log is: no Windows editor, no raw file-name line.
    EXPECT_EQ(prompts.messages().last().text,
              QStringLiteral("This desktop has no text editor set up that opens this file:\n") + Log_File_Path());
    EXPECT_EQ(prompts.messages().last().icon, PromptIcon::None);
    // The message alone is not enough: nothing may have been started before the lack of a terminal
    // was noticed.
    EXPECT_TRUE(desktop.openedTargets().isEmpty());

    // With a terminal program the editor opens the log.
    desktop.programThere(QStringLiteral("x-terminal-emulator"));
    window->commandAction(QStringLiteral("mnuLog_File"))->trigger();
    // The count stays at 1, which shows that the successful attempt brought no further message.
    EXPECT_EQ(prompts.messages().size(), 1);
    EXPECT_EQ(desktop.openedTargets(), QStringList{Log_File_Path()});
}

// Read Log on a desktop without any text editor, and before any log was written, in each
// interface language: the message names what is missing here and where the log is kept.
TEST_F(MainWindowTest, ReadLogSaysWhatIsMissingInEachLanguage)
{
    test::FakeDesktop desktop;
    desktop.fileType(QStringLiteral("text/plain"));   // and no application for it
    // Messages show the path with the platform's own separators, so the expected text is built the
    // same way.
    const QString shownPath = QDir::toNativeSeparators(Log_File_Path());
    for (int language : {kLanguageEnglish, kLanguageDutch, kLanguageFrench, kLanguageGerman, kLanguagePortuguese}) {
        SCOPED_TRACE(language);
        setCurrentLanguageOffset(language);
        // With a log the missing editor is reported, and without one the missing log, although the
        // editor is lacking in both cases. The file is written again at the start of the next
        // language.
        for (const bool written : {true, false}) {
            if (written)
                Write_Log(QStringLiteral("a line"));
            else
                QFile::remove(Log_File_Path());
            // Messages pile up over the loops, ten in all by the end, so each trigger is measured
            // against the count just before it.
            const qsizetype before = prompts.messages().size();
            window->commandAction(QStringLiteral("mnuLog_File"))->trigger();
            ASSERT_EQ(prompts.messages().size(), before + 1);
            const QString text = prompts.messages().last().text;
            const QString said = Language_Text(QStringLiteral("MESSAGES"), written ? QStringLiteral("NO_TEXT_EDITOR")
                                                                                   : QStringLiteral("NO_LOG_YET"));
            // Both sides of the next comparison come from the same lookup, so an empty text in a
            // language file would go unnoticed there.
            EXPECT_FALSE(said.isEmpty());
            EXPECT_EQ(text, said + u'\n' + shownPath);
            // These two checks do not depend on the language file, so a translation that still
            // names the Windows editor or a raw placeholder fails even though it equals the
            // looked-up text.
            EXPECT_FALSE(text.contains(QLatin1String("NOTEPAD"), Qt::CaseInsensitive)) << text.toStdString();
            EXPECT_FALSE(text.contains(QLatin1String("FileName"))) << text.toStdString();
        }
    }
    EXPECT_TRUE(desktop.openedTargets().isEmpty());
    setCurrentLanguageOffset(kLanguageEnglish);
}

TEST_F(MainWindowTest, MissingTutorIsReported)
{
    // The temporary root holds no such program, so the call has to end in its message instead of
    // starting anything.
    window->runTutor(QStringLiteral("/Flash/output/Quick Start/Kalvix_Quick_Start.exe"));
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_EQ(prompts.messages().first().text, QStringLiteral("unable to locate flash tutor"));
}

} // namespace
} // namespace kalvix
