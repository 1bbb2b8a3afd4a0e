// Leaving windows as a user does, through the program main() puts together: unsaved comment and
// line edits and unsaved downloads ask once before the multi-channel graph goes (its own close,
// File > Exit, the toolbar's close button, a record opened in its place), and the main
// window's commands come back whichever way a window goes, a failed load included.
#include "app/multichannel_load.h"
#include "app/open_record_span.h"
#include "datafiles/multi/multi_fixture.h"
#include "datafiles/multichannel/multi_save.h"
#include "datafiles/records/open_records.h"
#include "datafiles/ui/open_record_window.h"
#include "graphs/ui/comment_dialogs.h"
#include "graphs/ui/new_graph_window.h"
#include "graphs/ui/overlay_graph_window.h"
#include "serial/reader_control.h"
#include "serial/tag_link.h"
#include "shell/command_states.h"
#include "shell/dispatcher.h"
#include "shell/helpers/date_texts.h"
#include "shell/menu_commands.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/ui/form_utils.h"
#include "shell/ui/main_window.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QDialog>
#include <QKeyEvent>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <functional>

namespace kalvix {
namespace {

using namespace test::multi;
using test::pump;

class LeavingWindows : public test::MultiChannelLoadThenDiscard {
protected:
    // A humidity button download stored in its data file, then opened from there.
    QString storeDownload() { return store(humidityDownload(30)); }
    graphs::NewGraphWindow* openRecord(const QString& path)
    {
        const records::OpenOutcome outcome = records::Open_Records({{path, 1}});
        EXPECT_EQ(outcome, records::OpenOutcome::Opened) << m_prompts.messageTexts().join('|').toStdString();
        if (outcome != records::OpenOutcome::Opened)
            return nullptr;
        return graphs::NewGraphWindow::instance();
    }
    // The comments the data file holds for the download, read back through Open Record.
    int storedComments(const QString& path)
    {
        graphs::NewGraphWindow* w = openRecord(path);
        const int n = w ? w->document().Count_Comments() : -1;
        if (w) {
            w->discard();
            pump();
        }
        return n;
    }
    int questionsAsked(const QString& start) const
    {
        int n = 0;
        for (const MessageRequest& m : m_prompts.messages())
            n += m.text.startsWith(start) ? 1 : 0;
        return n;
    }
    // The question's English text (the tests run without the installed language files).
    static QString annotationQuestion()
    {
        return QStringLiteral("The comments, horizontal lines or sub-title of this graph have changed and are not saved.");
    }
};

enum class Way { CloseWindow, FileExit, ToolbarClose, OpenRecord };

// Leaves the graph the chosen way; true when the graph on screen is another one or none.
bool leave(test::AppProgram& p, graphs::NewGraphWindow* w, Way way, const QString& path)
{
    switch (way) {
    case Way::CloseWindow:
        w->parentWidget()->close();
        break;
    case Way::FileExit:
        p.trigger("mnuProgram_Exit");
        break;
    case Way::ToolbarClose:
        p.window.toolbarClicked(9);
        break;
    case Way::OpenRecord:
        // As the Open Record window does when it opens.
        Logger_Collection().clear();
        records::Open_Records({{path, 1}});
        break;
    }
    pump();
    return graphs::NewGraphWindow::instance() != w;
}

TEST_F(LeavingWindows, DeletedCommentsAskBeforeTheGraphGoesEveryWay)
{
    const QString path = storeDownload();
    int stored = 0;
    {
        test::AppProgram p;
        stored = storedComments(path);
    }
    ASSERT_GT(stored, 0);
    for (Way way : {Way::CloseWindow, Way::FileExit, Way::ToolbarClose, Way::OpenRecord}) {
        SCOPED_TRACE(int(way));
        test::AppProgram p;
        graphs::NewGraphWindow* w = openRecord(path);
        ASSERT_NE(w, nullptr) << m_prompts.messageTexts().join('|').toStdString();
        EXPECT_FALSE(w->annotationsUnsaved());
        m_prompts.answer(PromptResult::Ok);
        ASSERT_TRUE(menuCommands().run(QStringLiteral("mnuClearAllComments")));
        ASSERT_EQ(w->document().Count_Comments(), 0);
        EXPECT_TRUE(w->annotationsUnsaved());
        EXPECT_TRUE(w->barButton(2)->isEnabled());

        // Cancel keeps the graph and its edits.
        const int before = questionsAsked(annotationQuestion());
        m_prompts.answer(PromptResult::Cancel);
        EXPECT_FALSE(leave(p, w, way, path));
        EXPECT_EQ(questionsAsked(annotationQuestion()), before + 1) << m_prompts.messageTexts().join('|').toStdString();
        ASSERT_EQ(graphs::NewGraphWindow::instance(), w);
        EXPECT_EQ(w->document().Count_Comments(), 0);

        // No lets it go, asked once, and the file keeps what it held.
        m_prompts.answer(PromptResult::No);
        EXPECT_TRUE(leave(p, w, way, path));
        EXPECT_EQ(questionsAsked(annotationQuestion()), before + 2);
        if (auto* next = graphs::NewGraphWindow::instance()) {
            next->discard();
            pump();
        }
        EXPECT_EQ(storedComments(path), stored);
    }
}

// An annotation dialog left with Escape or its Close (a comment's own edit included) changed
// nothing: the graph is not marked changed, and closing it asks nothing. The dates of a
// comment's edit are written as the range beside them is.
TEST_F(LeavingWindows, AnAnnotationDialogLeftWithoutAChangeLeavesNothingToSave)
{
    const QString path = storeDownload();
    const auto escape = [](QDialog& dlg) {
        dlg.setResult(-1);   // so that only the Escape itself makes it Rejected
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&dlg, &key);
        EXPECT_EQ(dlg.result(), QDialog::Rejected) << dlg.objectName().toStdString();
    };
    const auto close = [](QDialog& dlg) {
        for (const char* name : {"cmdClose", "cmdCancel"})
            if (auto* b = dlg.findChild<QPushButton*>(QLatin1String(name)))
                return b->click();
        ADD_FAILURE() << dlg.objectName().toStdString() << " has no Close or Cancel";
    };
    QStringList dateTexts;
    // The first comment's own edit, left with Escape; then the list is left.
    const auto editFirstComment = [&](QDialog& dlg, const std::function<void(QDialog&)>& leaveList) {
        if (dlg.objectName() == QLatin1String("frmEditComment2")) {
            auto* when = dlg.findChild<QDateTimeEdit*>(QStringLiteral("txtDateTime"));
            EXPECT_NE(when, nullptr);
            if (when)
                dateTexts << when->text();
            escape(dlg);
            return;
        }
        auto* list = dlg.findChild<QTreeWidget*>();
        ASSERT_TRUE(list && list->topLevelItemCount() > 0);
        list->topLevelItem(0)->setCheckState(0, Qt::Checked);
        dlg.findChild<QPushButton*>(QStringLiteral("cmdEditSelected"))->click();
        leaveList(dlg);
    };
    const struct {
        const char* item;
        std::function<void(QDialog&)> run;
    } cases[] = {
        {"mnuCommentSettings", escape},
        {"mnuCommentSettings", close},
        {"mnuEditComment", escape},
        {"mnuEditComment", close},
        {"mnuEditComment", [&](QDialog& dlg) { editFirstComment(dlg, escape); }},
        {"mnuEditComment", [&](QDialog& dlg) { editFirstComment(dlg, close); }},
        {"mnuAddHorzLine", escape},
        {"mnuAddHorzLine", close},
        {"mnuEditHorzLine", escape},
        {"mnuEditHorzLine", close},
    };
    struct Runner {
        ~Runner() { graphs::setAnnotationDialogRunner(nullptr); }
    } runner;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        test::AppProgram p;
        graphs::NewGraphWindow* w = openRecord(path);
        ASSERT_NE(w, nullptr) << m_prompts.messageTexts().join('|').toStdString();
        graphs::setAnnotationDialogRunner(c.run);
        ASSERT_TRUE(menuCommands().run(QLatin1String(c.item)));
        EXPECT_FALSE(w->annotationsUnsaved());
        const int before = questionsAsked(annotationQuestion());
        EXPECT_TRUE(leave(p, w, Way::CloseWindow, path));
        EXPECT_EQ(questionsAsked(annotationQuestion()), before);
    }
    ASSERT_EQ(dateTexts.size(), 2);
    const DateLocaleFacts dates = currentDateLocaleFacts();
    const QDateTime shown = dates.locale.toDateTime(dateTexts[0], Entry_Date_Time_Picture(dates));
    ASSERT_TRUE(shown.isValid()) << dateTexts[0].toStdString();
    EXPECT_EQ(dateTexts[0], Display_Date_Time_Text(shown, DateForm::Entry, dates));
}

TEST_F(LeavingWindows, YesSavesTheEditsIntoTheRecordsFileBeforeTheGraphCloses)
{
    const QString path = storeDownload();
    test::AppProgram p;
    graphs::NewGraphWindow* w = openRecord(path);
    ASSERT_NE(w, nullptr);
    m_prompts.answer(PromptResult::Ok);
    menuCommands().run(QStringLiteral("mnuClearAllComments"));
    m_prompts.answer(PromptResult::Yes);
    EXPECT_TRUE(leave(p, w, Way::CloseWindow, path));
    EXPECT_EQ(questionsAsked(annotationQuestion()), 1);
    EXPECT_EQ(storedComments(path), 0);

    // Saved with the bar's Save Changes: closing asks nothing more.
    w = openRecord(path);
    ASSERT_NE(w, nullptr);
    m_prompts.answerInput(QStringLiteral("Kühlraum 5"));
    menuCommands().run(QStringLiteral("mnuGraphSubTitle"));
    ASSERT_TRUE(w->annotationsUnsaved());
    w->barButton(2)->click();
    EXPECT_FALSE(w->annotationsUnsaved());
    EXPECT_TRUE(leave(p, w, Way::CloseWindow, path));
    EXPECT_EQ(questionsAsked(annotationQuestion()), 1);
}

// Once the download is saved its bar item offers to save annotation changes, and only while
// there are some: after the save, Measure or not, it rests as Save and closing asks nothing;
// an edit gives it back as Save Changes.
TEST_F(LeavingWindows, SaveChangesIsOfferedOnlyWhenThereAreChangesToSave)
{
    Install_Language_Files();
    test::AppProgram p;
    const Download d = humidityDownload(20);
    ASSERT_TRUE(showOnGraph(d, test::GraphReadings::UnsavedDownload));
    graphs::NewGraphWindow* w = graphs::NewGraphWindow::instance();
    QToolButton* save = w->barButton(2);
    const QString saveText = QStringLiteral("Save");
    const QString saveChanges = QStringLiteral("Save Changes");
    ASSERT_EQ(save->text(), saveText);
    Do_Main_Action(2);
    ASSERT_TRUE(appConfig().Download_Saved) << m_prompts.messageTexts().join('|').toStdString();
    EXPECT_EQ(save->text(), saveText);
    EXPECT_FALSE(save->isEnabled());
    w->barButton(w->buttonBar().itemNumber(graphs::GraphCommand::Measure))->click();
    w->barButton(w->buttonBar().itemNumber(graphs::GraphCommand::Measure))->click();
    EXPECT_EQ(save->text(), saveText);
    EXPECT_FALSE(save->isEnabled());

    m_prompts.answerInput(QStringLiteral("Kühlraum 5"));
    menuCommands().run(QStringLiteral("mnuGraphSubTitle"));
    EXPECT_EQ(save->text(), saveChanges);
    EXPECT_TRUE(save->isEnabled());
    save->click();
    EXPECT_EQ(save->text(), saveText);
    EXPECT_FALSE(save->isEnabled());
    const qsizetype asked = m_prompts.messages().size();
    w->parentWidget()->close();
    pump();
    EXPECT_EQ(graphs::NewGraphWindow::instance(), nullptr);
    EXPECT_EQ(m_prompts.messages().size(), asked);
}

TEST_F(LeavingWindows, QuittingOverAnUnsavedDownloadAsksOnce)
{
    const QString notSaved = resString(641).value_or(QString());
    ASSERT_FALSE(notSaved.isEmpty());
    for (Way way : {Way::FileExit, Way::ToolbarClose}) {
        SCOPED_TRACE(int(way));
        test::AppProgram p;
        const Download d = humidityDownload(20);
        ASSERT_TRUE(showOnGraph(d, test::GraphReadings::UnsavedDownload));
        graphs::NewGraphWindow* w = graphs::NewGraphWindow::instance();
        const int before = questionsAsked(notSaved);
        m_prompts.answer(PromptResult::Cancel);
        EXPECT_FALSE(leave(p, w, way, QString()));
        EXPECT_EQ(questionsAsked(notSaved), before + 1);
        m_prompts.answer(PromptResult::No);
        EXPECT_TRUE(leave(p, w, way, QString()));
        EXPECT_EQ(questionsAsked(notSaved), before + 2);
        EXPECT_EQ(questionsAsked(annotationQuestion()), 0);
    }
}

// The commands as the idle state leaves them for a serial reader with its port closed.
void expectIdle(const test::AppProgram& p)
{
    EXPECT_FALSE(p.window.toolbar()->isHidden());
    EXPECT_TRUE(p.enabled(QStringLiteral("mnuConfig")));
    EXPECT_TRUE(p.enabled(QStringLiteral("mnuOpen_Tag_File")));
    EXPECT_TRUE(p.item("mnuOpen_Tag_File")->isVisible());
    EXPECT_TRUE(p.enabled(QStringLiteral("mnuTag_Commands_Top_Level")));
    EXPECT_TRUE(p.enabled(QStringLiteral("Toolbar1.Button1")));
    EXPECT_TRUE(p.enabled(QStringLiteral("Toolbar1.Button8")));
}

TEST_F(LeavingWindows, EveryWindowThatGoesWithoutItsClosingStepsGivesTheCommandsBack)
{
    // Each window that sets the commands when it opens, gone by deletion (a failed load, a
    // window that never got to its close handling).
    for (const char* name : {"frmOpen_tag_file", "frmConfig", "frmNew_Config", "frmUSB_MAP", "frmIssue_Tag",
                             "frmIssueQM46xMk3Tag", "frmGraphRpt", "frmNewGraph", "frmOverlayGraph"}) {
        SCOPED_TRACE(name);
        test::AppProgram p;
        Set_Main_Commands(p.window, QStringLiteral("frmOpen_tag_file"), true, false);
        expectIdle(p);
        auto* form = new QWidget;
        form->setObjectName(QLatin1String(name));
        p.window.addChildWindow(form);
        Set_Main_Commands(QLatin1String(name), false, true);
        EXPECT_FALSE(p.enabled(QStringLiteral("Toolbar1.Button1")));
        delete form->parentWidget();
        pump();
        expectIdle(p);
    }

    // A graph open beside a window that locks the commands keeps its own commands (the graph's
    // state locks every other one), and keeps them when that window goes, not idle ones.
    test::AppProgram p;
    auto* overlay = new QWidget;
    overlay->setObjectName(QStringLiteral("frmOverlayGraph"));
    p.window.addChildWindow(overlay);
    Set_Main_Commands(QStringLiteral("frmOverlayGraph"), false, true);
    auto* config = new QWidget;
    config->setObjectName(QStringLiteral("frmNew_Config"));
    p.window.addChildWindow(config);
    Set_Main_Commands(QStringLiteral("frmNew_Config"), false, true);
    for (const char* locked : {"mnuConfig", "mnuOpen_Tag_File", "Toolbar1.Button1", "Toolbar1.Button5"})
        EXPECT_FALSE(p.enabled(QLatin1String(locked))) << locked;
    EXPECT_TRUE(p.enabled(QStringLiteral("mnuClose_Tag_Graph")));
    delete config->parentWidget();
    pump();
    EXPECT_TRUE(p.enabled(QStringLiteral("mnuClose_Tag_Graph")));
    EXPECT_TRUE(p.window.toolbar()->isHidden());
    EXPECT_FALSE(p.enabled(QStringLiteral("mnuConfig")));
    delete overlay->parentWidget();
    pump();
    expectIdle(p);
}

TEST_F(LeavingWindows, AMultiChannelGraphThatFailsToLoadLeavesNoCommandLocked)
{
    test::AppProgram p;
    Set_Main_Commands(p.window, QStringLiteral("frmOpen_tag_file"), true, false);
    // A data set without its readings: the graph locks the commands as it loads, then fails.
    const Download d = humidityDownload(20);
    makeCurrent(d);
    Trace_Data().clear();
    EXPECT_FALSE(graphs::Show_New_Graph());
    pump();
    EXPECT_FALSE(Is_Form_Loaded(QStringLiteral("frmNewGraph")));
    EXPECT_TRUE(p.window.mdiArea()->subWindowList().isEmpty());
    expectIdle(p);
}

// The commands of a multi-channel graph: no toolbar, no Options, its own Close.
void expectMultiChannelCommands(const test::AppProgram& p)
{
    EXPECT_TRUE(p.window.toolbar()->isHidden());
    EXPECT_FALSE(p.enabled(QStringLiteral("mnuConfig")));
    EXPECT_FALSE(p.enabled(QStringLiteral("mnuOpen_Tag_File")));
    EXPECT_FALSE(p.enabled(QStringLiteral("mnuTag_Commands_Top_Level")));
    EXPECT_FALSE(p.enabled(QStringLiteral("Toolbar1.Button8")));
    EXPECT_TRUE(p.enabled(QStringLiteral("mnuClose_Tag_Graph")));
    // Its picture can be e-mailed and copied from the File menu.
    for (const char* item : {"mnuEmail_Graph", "mnuPaste_To_Clipboard"}) {
        EXPECT_TRUE(p.enabled(QLatin1String(item))) << item;
        EXPECT_TRUE(p.item(item)->isVisible()) << item;
    }
}

TEST_F(LeavingWindows, TheCommandsFitTheGraphsLeftOpenAfterOpenRecordAndTheOverlayClose)
{
    const QString path = storeDownload();
    test::AppProgram p;
    Set_Main_Commands(p.window, QStringLiteral("frmOpen_tag_file"), true, false);

    // Open Record goes after the graph it opened has shown.
    Do_Main_Action(1);
    pump();
    auto* open = qobject_cast<records::OpenRecordWindow*>(Find_Loaded_Form(QStringLiteral("frmOpen_tag_file")));
    ASSERT_TRUE(open);
    test::listEveryRecord(*open);
    ASSERT_GE(open->list()->rowCount(), 1);
    open->clickCell(0, 0);
    open->openMarked();
    pump();
    ASSERT_TRUE(graphs::NewGraphWindow::instance()) << m_prompts.messageTexts().join('|').toStdString();
    EXPECT_FALSE(Is_Form_Loaded(QStringLiteral("frmOpen_tag_file")));
    expectMultiChannelCommands(p);

    // An overlay over it, then closed: the multi-channel graph keeps its commands.
    const Download other = networkDownload(30);
    makeCurrent(other);
    ASSERT_EQ(multichannel::Save_Multi_Data_File(readings()), -1);
    const QString otherPath = multichannel::multiDataFilePath(folder(), loggerType(other.dataSet),
                                                              typeString(other.dataSet), serialNo(other.dataSet));
    ASSERT_EQ(records::Open_Records({{path, 1}, {otherPath, 1}}), records::OpenOutcome::Opened);
    pump();
    auto* overlay = graphs::OverlayGraphWindow::instance();
    ASSERT_TRUE(overlay);
    ASSERT_TRUE(Is_Form_Loaded(QStringLiteral("frmNewGraph")));
    overlay->parentWidget()->close();
    pump();
    EXPECT_FALSE(Is_Form_Loaded(QStringLiteral("frmOverlayGraph")));
    expectMultiChannelCommands(p);

    // The last graph gone: idle.
    graphs::NewGraphWindow::instance()->parentWidget()->close();
    pump();
    expectIdle(p);
}

} // namespace
} // namespace kalvix
