// Comments and horizontal lines on the multi-channel graph as the program reaches them: the
// comment popup's items, the bar's save, and the record opened again.
#include "app/multichannel_load.h"
#include "app/user_hand.h"
#include "datafiles/multi/multi_fixture.h"
#include "datafiles/multichannel/multi_save.h"
#include "datafiles/records/open_records.h"
#include "graphs/annotations/graph_comments.h"
#include "graphs/ui/comment_dialogs.h"
#include "graphs/ui/new_graph_window.h"
#include "platform/ui/chart/plot_widget.h"
#include "serial/reader_control.h"
#include "serial/tag_link.h"
#include "shell/command_states.h"
#include "shell/dispatcher.h"
#include "shell/menu_commands.h"
#include "shell/strings.h"
#include "shell/ui/main_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>

// Drives the graph's comments and horizontal lines through the menu commands a user would pick,
// then checks the record, the plot and the messages shown. A test puts a download on the graph,
// installs a dialog runner, and runs a menu command; the runner is handed the dialog and plays the
// user in it. The runner and any queued prompt answers must therefore be in place before the
// command runs. Results are read back from the first item of Logger_Collection, the record shown
// on the graph. PrintTo makes a failed QString comparison print its text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace kalvix {
namespace {

using namespace test::multi;

using test::pump;

// The runners capture locals of the test by reference, so the destructor takes the runner out
// before it can outlive them. Where the program is built inside a loop, each pass also starts
// without the previous pass's runner.
struct CommentsProgram : test::AppProgram {
    ~CommentsProgram() { graphs::setAnnotationDialogRunner(nullptr); }
};

// Finds a widget by type and object name. A missing one is recorded as a failure but null is still
// returned, because ASSERT_NE needs a function that returns void; a caller that dereferences the
// result then crashes after the name has been reported.
template <typename T>
T* child(QDialog& d, const char* name)
{
    T* w = d.findChild<T*>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Selects by the item's data and not by its text, so it works in any language. findData gives -1
// for a value that is not in the list, which leaves nothing selected.
void choose(QComboBox* list, int data) { list->setCurrentIndex(list->findData(data)); }

class GraphAnnotationWiring : public test::MultiChannelLoadThenDiscard {
protected:
    // Both helpers return references into the live record, so a test can change it while a dialog
    // is open and must copy whatever it wants to compare later. The channel number goes through
    // channelKey, while line() takes the record's own index.
    Graph_Information& info(int channel) { return graphInfo(Logger_Collection().item(1)).item(channelKey(channel)); }
    Horizontal_Lines& line(int k) { return horzLineInfo(Logger_Collection().item(1)).item(k); }
};

// Add Horizontal Line offers only the axes the graph shows, each named, and Add before an axis
// is chosen asks for one.
TEST_F(GraphAnnotationWiring, AddLineOffersTheShownAxesAndAsksForOneFirst)
{
    CommentsProgram p;
    Download d = humidityDownload(40);
    Horizontal_Lines elsewhere = lines(9);   // a record of an axis the graph does not have
    // The extra record has to be in the data set before the graph is shown, so that the dialog
    // really has something to leave out.
    horzLineInfo(d.dataSet).add(elsewhere);
    ASSERT_TRUE(showOnGraph(d, test::GraphReadings::UnsavedDownload));
    const int axes = graphs::NewGraphWindow::instance()->plot()->model().axisCount();
    QStringList texts;
    QList<int> records;
    graphs::setAnnotationDialogRunner([&](QDialog& dlg) {
        auto* list = child<QComboBox>(dlg, "cboSelectAxis");
        for (int i = 0; i < list->count(); ++i) {
            texts << list->itemText(i);
            // The item data is the index of a line record, which is why line(k) can look up the
            // axis of each offered entry below.
            records << list->itemData(i).toInt();
        }
        // Add is pressed with no axis chosen, which must bring up the request for one.
        child<QPushButton>(dlg, "cmdAddHorzLine")->click();
    });
    ASSERT_TRUE(menuCommands().run(QStringLiteral("mnuAddHorzLine")));
    // An empty list would let both loops below pass without checking anything.
    ASSERT_FALSE(records.isEmpty());
    for (int k : records)
        EXPECT_LE(int(line(k).YaxisIndex), axes) << k;
    for (const QString& t : texts)
        EXPECT_FALSE(t.startsWith(QLatin1Char(' '))) << t.toStdString();
    EXPECT_EQ(m_prompts.messageTexts().last(), Language_Text(QStringLiteral("GRAPH_HORZLINE"), QStringLiteral("PLEASE_SELECT_AXIS")));
}

// Takes one comment and one line through their whole life, once per temperature scale: added in
// the dialogs, saved with the download, the comment moved and saved alone, then the file opened
// again and compared. Values typed or dragged in degrees F must come back as the same degrees C in
// the record.
TEST_F(GraphAnnotationWiring, CommentsAndLinesAddedMovedAndSavedComeBackWithTheRecord)
{
    // The bars and the signs outside ASCII are there on purpose: the text must survive the save
    // and the reopening unchanged.
    const QString text = QStringLiteral("H1|2| Grenze ≥ 5 °C | ok");
    for (int scale : {0, 1}) {
        SCOPED_TRACE(scale);
        CommentsProgram p;
        appConfig().Temperature_Scale = scale;
        Download d = humidityDownload(40);
        for (int n = 1; n <= graphInfo(d.dataSet).count(); ++n) {
            Graph_Information& g = graphInfo(d.dataSet).item(n);
            g.HIDE = false;
            // Both comment slots are emptied so that the new comment lands in Comment1 and becomes
            // annotation 0, which the checks below rely on.
            g.Comment1.clear();
            g.Comment2.clear();
        }
        ASSERT_TRUE(showOnGraph(d, test::GraphReadings::UnsavedDownload));
        auto* w = graphs::NewGraphWindow::instance();

        // Add a comment on channel 1 and a line on axis 1 through the popup's items.
        graphs::setAnnotationDialogRunner([&](QDialog& dlg) {
            // One runner serves both menu commands and tells the dialogs apart by object name.
            if (dlg.objectName() == QLatin1String("frmGraphComments")) {
                choose(child<QComboBox>(dlg, "cboSelectChannel"), 1);
                child<QLineEdit>(dlg, "txtNewComment")->setText(text);
                child<QCheckBox>(dlg, "chkShowPosition")->setChecked(false);
                child<QPushButton>(dlg, "cmdAddComment")->click();
            } else if (dlg.objectName() == QLatin1String("frmGraphHorzLine")) {
                choose(child<QComboBox>(dlg, "cboSelectAxis"), 1);
                // The same level in the scale on show: 212 degrees F is (212 - 32) * 5 / 9 = 100
                // degrees C, so both passes must store 100.
                child<QLineEdit>(dlg, "txtEnterValue")->setText(scale == 1 ? QStringLiteral("212") : QStringLiteral("100"));
                child<QLineEdit>(dlg, "txtNewComment")->setText(QStringLiteral("Grenzwert | ä"));
                child<QCheckBox>(dlg, "chkShowPosition")->setChecked(true);
                child<QPushButton>(dlg, "cmdAddHorzLine")->click();
            }
        });
        ASSERT_TRUE(menuCommands().run(QStringLiteral("mnuCommentSettings")));
        ASSERT_TRUE(menuCommands().run(QStringLiteral("mnuAddHorzLine")));
        // A comment is expected to be cut to 32 characters and trimmed. This one has 24, so it is
        // stored whole.
        EXPECT_EQ(info(1).Comment1, text.left(32).trimmed());
        EXPECT_EQ(w->plot()->model().annotation(0).text, info(1).Comment1);
        // The record's line A was there already: the new line is B, stored in degrees C.
        EXPECT_FLOAT_EQ(line(1).Horizontal_Line_B_Value, 100);
        // The plot counts its lines from 0: line A of record 1 is 0 and line B is 1.
        EXPECT_TRUE(w->plot()->model().horizontalLine(1).used);
        // Cancel keeps the subtitle; OK sets it.
        appConfig().Graph_Title = QStringLiteral("Kühlraum 3");
        // An empty optional answers the input box as Cancel does.
        m_prompts.answerInput(std::nullopt);
        ASSERT_TRUE(menuCommands().run(QStringLiteral("mnuGraphSubTitle")));
        EXPECT_EQ(appConfig().Graph_Title, QStringLiteral("Kühlraum 3"));

        // Saved with the download.
        Do_Main_Action(2);
        ASSERT_TRUE(appConfig().Download_Saved) << m_prompts.messageTexts().join('|').toStdString();
        // Built from the record's own type and serial number, so that the file just saved can be
        // opened again further down.
        const QString path = multichannel::multiDataFilePath(folder(), loggerType(Logger_Collection().item(1)),
                                                             typeString(Logger_Collection().item(1)),
                                                             serialNo(Logger_Collection().item(1)));

        // Nothing is left to save: the bar's save item rests.
        ASSERT_FALSE(w->barButton(2)->isEnabled());
        // Then the text is dragged away and the pointer moved (the comment's popup offers the
        // move); the bar's save item stores the annotations alone.
        emit w->plot()->annotationClicked(0);
        // The command does not say which comment to move, so the click signal on annotation 0 has
        // to come first.
        ASSERT_TRUE(menuCommands().run(QStringLiteral("mnuCommentMoveText")));
        chart::Annotation& an = w->plot()->model().annotation(0);
        // Times on this axis are in days, so 0.01 puts the text 14.4 minutes after the pointer's
        // old place. It is worked out before the pointer itself is moved.
        an.textX = an.x + 0.01;
        // 50 degrees F is (50 - 32) * 5 / 9 = 10 degrees C, so both scales put the text at the
        // same height and the record must hold 10 either way.
        an.textY = scale == 1 ? 50.0 : 10.0;
        const double movedX = w->plot()->model().x(0, 5);
        an.x = movedX;
        // The fields were changed directly, so this signal stands for letting go of the mouse; it
        // is what tells the window that there is something to save again.
        emit w->plot()->annotationMoved(0);
        ASSERT_TRUE(w->barButton(2)->isEnabled());
        w->barButton(2)->click();
        ASSERT_FALSE(m_prompts.messageTexts().contains(QStringLiteral("Save error")))
            << m_prompts.messageTexts().join('|').toStdString();
        // Copies, not references: the record they come from is replaced when the file is opened
        // again.
        const Graph_Information saved = info(1);
        const Horizontal_Lines savedLine = line(1);
        w->parentWidget()->close();
        pump();

        // Opened again: the same comment, place and line.
        ASSERT_EQ(records::Open_Records({{path, 1}}), records::OpenOutcome::Opened);
        // The old window was closed, so its pointer must not be used again; the reopened record
        // has its own.
        w = graphs::NewGraphWindow::instance();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(info(1).Comment1, saved.Comment1);
        EXPECT_NEAR(info(1).Comment1PositionX, movedX, 1e-6);
        EXPECT_EQ(info(1).Comment1LegendPositionXY_DegC, saved.Comment1LegendPositionXY_DegC);
        // The text's place is stored as a prefix in a string, in degrees C whatever scale is
        // shown. The result is optional, so it is tested before its y is read.
        const auto place = graphs::annotations::parsePositionPrefix(info(1).Comment1LegendPositionXY_DegC);
        ASSERT_TRUE(place);
        EXPECT_NEAR(place->y, 10.0, 1e-3);
        const chart::Annotation& back = w->plot()->model().annotation(0);
        EXPECT_EQ(back.text, saved.Comment1);
        ASSERT_TRUE(back.textY);
        // On the plot the height is back in the scale on show, 50 or 10, although the record holds
        // 10 in both passes.
        EXPECT_NEAR(*back.textY, scale == 1 ? 50.0 : 10.0, 1e-3);
        EXPECT_EQ(line(1).Horizontal_Line_B_Comment, QStringLiteral("Grenzwert | ä"));
        EXPECT_EQ(line(1), savedLine);
        EXPECT_FLOAT_EQ(line(1).Horizontal_Line_B_Value, 100);
        // The record keeps 100 while the plot draws 212 in degrees F, so the conversion belongs to
        // the display and not to the file.
        EXPECT_DOUBLE_EQ(w->plot()->model().horizontalLine(1).value, scale == 1 ? 212.0 : 100.0);
        EXPECT_EQ(appConfig().Graph_Title, QStringLiteral("Kühlraum 3"));
        w->discard();
        pump();
        // Puts the shared setting back to degrees C for the tests that follow.
        appConfig().Temperature_Scale = 0;
    }
}

// The comment editor's headings and its show column in the interface language (the line editor's
// show column too), and each edit starts from the flag its row shows, whatever word the language
// gives it.
TEST_F(GraphAnnotationWiring, TheAnnotationEditorsSpeakTheInterfaceLanguage)
{
    const struct {
        int language;
        QStringList headings;
        QString shown, hidden;
    } cases[] = {
        {kLanguageEnglish, {"ID", "Channel", "Index", "Comment", "Date/Time", "Value", "Show"}, "True", "False"},
        {kLanguageDutch, {"ID", "Kanaal", "Index", "Opmerking", "Datum/tijd", "Waarde", "Tonen"}, "Ja", "Nee"},
        {kLanguageFrench, {"ID", "Voie", "Index", "Commentaire", "Date/heure", "Valeur", "Afficher"}, "Oui", "Non"},
        {kLanguageGerman, {"ID", "Kanal", "Index", "Kommentar", "Datum/Uhrzeit", "Wert", "Anzeigen"}, "Ja", "Nein"},
        {kLanguagePortuguese, {"ID", "Canal", "Índice", "Comentário", "Data/hora", "Valor", "Mostrar"}, "Sim", "Não"},
    };
    Install_Language_Files();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        CommentsProgram p;
        test::useLanguage(c.language);
        Download d = humidityDownload(20);
        // One comment with its position hidden beside one with it shown, so that both words of the
        // show column appear.
        graphInfo(d.dataSet).item(2).Comment1showPosition = false;
        ASSERT_TRUE(showOnGraph(d, test::GraphReadings::UnsavedDownload));

        QStringList headings;
        QMap<int, QString> showTexts;   // by channel
        QList<bool> editsFrom;
        graphs::setAnnotationDialogRunner([&](QDialog& dlg) {
            // Pressing Edit in the list opens the edit box while the list is still open, so the
            // runner is entered again from inside its own click. This branch has to come first and
            // return, or the code below would look for a list in the edit box.
            if (dlg.objectName() == QLatin1String("frmEditComment2")) {
                editsFrom << child<QCheckBox>(dlg, "chkValue")->isChecked();
                // The edit is cancelled: only its starting state matters, and the record must stay
                // as it is.
                dlg.reject();
                return;
            }
            auto* list = child<QTreeWidget>(dlg, "ListView1");
            for (int i = 0; i < list->columnCount(); ++i)
                headings << list->headerItem()->text(i);
            for (int i = 0; i < list->topLevelItemCount(); ++i) {
                QTreeWidgetItem* row = list->topLevelItem(i);
                // The columns follow the headings checked below: 1 is the channel and 6 the show
                // column. Rows are filed by channel so that the checks do not depend on their
                // order.
                const int channel = row->text(1).toInt();
                showTexts[channel] = row->text(6);
                if (channel <= 2)
                    row->setCheckState(0, Qt::Checked);
            }
            child<QPushButton>(dlg, "cmdEditSelected")->click();
            child<QPushButton>(dlg, "cmdCancel")->click();
        });
        ASSERT_TRUE(menuCommands().run(QStringLiteral("mnuEditComment")));
        EXPECT_EQ(headings.join(u'|'), c.headings.join(u'|'));
        EXPECT_EQ(showTexts.value(1), c.shown);
        EXPECT_EQ(showTexts.value(2), c.hidden);
        // Two ticked rows must give exactly two edits, in row order, each starting from the
        // record's flag. An editor that compared the cell with the English "True" would start
        // channel 1 unticked in the other languages.
        EXPECT_EQ(editsFrom, (QList<bool>{true, false}));

        // The line editor's show column: every line shows its value.
        auto& lineRecords = horzLineInfo(Logger_Collection().item(1));
        for (int k = 1; k <= lineRecords.count(); ++k) {
            // Lines A and B are both set, so whichever of them is listed first must show the word
            // for yes.
            lineRecords.item(k).Horizontal_Line_A_Show_Values_In_Comment = true;
            lineRecords.item(k).Horizontal_Line_B_Show_Values_In_Comment = true;
        }
        QString lineShows;
        editsFrom.clear();
        graphs::setAnnotationDialogRunner([&](QDialog& dlg) {
            // The test is the other way round here: a dialog that is not the line list is taken
            // for the edit box it opened.
            if (dlg.objectName() != QLatin1String("frmEditHorzLine")) {
                editsFrom << child<QCheckBox>(dlg, "chkValue")->isChecked();
                dlg.reject();
                return;
            }
            auto* list = child<QTreeWidget>(dlg, "ListView1");
            ASSERT_GT(list->topLevelItemCount(), 0);
            QTreeWidgetItem* row = list->topLevelItem(0);
            lineShows = row->text(5);
            row->setCheckState(0, Qt::Checked);
            child<QPushButton>(dlg, "cmdEditSelected")->click();
            child<QPushButton>(dlg, "cmdCancel")->click();
        });
        ASSERT_TRUE(menuCommands().run(QStringLiteral("mnuEditHorzLine")));
        EXPECT_EQ(lineShows, c.shown);
        EXPECT_EQ(editsFrom, QList<bool>{true});
        graphs::NewGraphWindow::instance()->discard();
        pump();
    }
    test::useLanguage(kLanguageEnglish);
}

// Every box of the comment and line editors in the interface language: the question before
// clearing, a channel whose two comments are taken, a value beyond the axis ("Range is" and the
// range's own "to" in the language, never a Dutch "tot" after English words), and a line row
// whose axis cannot be read.
TEST_F(GraphAnnotationWiring, TheEditorsBoxesSpeakTheInterfaceLanguage)
{
    const struct {
        int language;
        const char* confirm;
        const char* noSpace;
        const char* outOfRange;
        // The spaces around the word belong to the check, so that it matches between the two
        // limits and not inside another word.
        const char* to;
        const char* noAxis;
    } cases[] = {
        {kLanguageEnglish, "Confirm Delete", "No space for new comment on this channel.\n\nPlease remove a comment before proceeding",
         "Value out of range.\n\nRange is: ", " to ", "No axis info"},
        {kLanguageDutch, "Verwijderen bevestigen",
         "Er is op dit kanaal geen ruimte voor een nieuwe opmerking.\n\nVerwijder eerst een opmerking",
         "Waarde buiten bereik.\n\nBereik: ", " tot ", "Geen asgegevens"},
        {kLanguageFrench, "Confirmer la suppression",
         "Il n'y a plus de place pour un nouveau commentaire sur cette voie.\n\nVeuillez d'abord supprimer un commentaire",
         "Valeur hors plage.\n\nPlage : ", " à ", "Aucune information d'axe"},
        {kLanguageGerman, "Löschen bestätigen",
         "Auf diesem Kanal ist kein Platz für einen neuen Kommentar.\n\nBitte entfernen Sie zuerst einen Kommentar",
         "Wert außerhalb des Bereichs.\n\nBereich: ", " bis ", "Keine Achsenangabe"},
        {kLanguagePortuguese, "Confirmar a eliminação",
         "Não há espaço para um novo comentário neste canal.\n\nRemova primeiro um comentário",
         "Valor fora do intervalo.\n\nIntervalo: ", " a ", "Sem informação do eixo"},
    };
    Install_Language_Files();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        CommentsProgram p;
        test::useLanguage(c.language);
        Download d = humidityDownload(20);
        graphInfo(d.dataSet).item(1).HIDE = false;
        graphInfo(d.dataSet).item(1).Comment1.clear();
        graphInfo(d.dataSet).item(1).Comment2.clear();
        ASSERT_TRUE(showOnGraph(d, test::GraphReadings::UnsavedDownload));

        // Both slots of the channel are taken while the dialog is open.
        graphs::setAnnotationDialogRunner([&](QDialog& dlg) {
            choose(child<QComboBox>(dlg, "cboSelectChannel"), 1);
            child<QLineEdit>(dlg, "txtNewComment")->setText(QStringLiteral("third"));
            // The slots are filled behind the dialog's back, after it opened with the channel
            // free, so the refusal must come from a check made when Add is pressed.
            info(1).Comment1 = QStringLiteral("first");
            info(1).Comment2 = QStringLiteral("second");
            child<QPushButton>(dlg, "cmdAddComment")->click();
            child<QPushButton>(dlg, "cmdClose")->click();
        });
        ASSERT_TRUE(menuCommands().run(QStringLiteral("mnuCommentSettings")));
        ASSERT_FALSE(m_prompts.messageTexts().isEmpty());
        EXPECT_EQ(m_prompts.messageTexts().last(), QString::fromUtf8(c.noSpace));

        // A value far beyond the axis, typed into a comment's edit.
        QString outOfRange;
        graphs::setAnnotationDialogRunner([&](QDialog& dlg) {
            if (dlg.objectName() == QLatin1String("frmEditComment2")) {
                child<QLineEdit>(dlg, "txtValue")->setText(QStringLiteral("1000000"));
                child<QPushButton>(dlg, "cmdOk")->click();
                // Read before the edit is closed, so that it is this refusal and no later message.
                // With no message at all, value() yields an empty text and the checks below fail
                // instead of the program stopping.
                outOfRange = m_prompts.messageTexts().value(m_prompts.messageTexts().size() - 1);
                dlg.reject();
                return;
            }
            auto* list = child<QTreeWidget>(dlg, "ListView1");
            ASSERT_GT(list->topLevelItemCount(), 0);
            list->topLevelItem(0)->setCheckState(0, Qt::Checked);
            child<QPushButton>(dlg, "cmdEditSelected")->click();
            child<QPushButton>(dlg, "cmdCancel")->click();
        });
        ASSERT_TRUE(menuCommands().run(QStringLiteral("mnuEditComment")));
        EXPECT_TRUE(outOfRange.startsWith(QString::fromUtf8(c.outOfRange))) << outOfRange.toStdString();
        // The limits depend on the axis, so only the opening words and the word between the limits
        // are compared.
        EXPECT_TRUE(outOfRange.contains(QString::fromUtf8(c.to))) << outOfRange.toStdString();

        // A line row whose axis text names no axis.
        graphs::setAnnotationDialogRunner([&](QDialog& dlg) {
            auto* list = child<QTreeWidget>(dlg, "ListView1");
            ASSERT_GT(list->topLevelItemCount(), 0);
            QTreeWidgetItem* row = list->topLevelItem(0);
            // Only the row's text is changed, not the record: the editor works out the axis from
            // what the row says, and "?" gives it none.
            row->setText(1, QStringLiteral("?"));
            row->setCheckState(0, Qt::Checked);
            child<QPushButton>(dlg, "cmdEditSelected")->click();
        });
        ASSERT_TRUE(menuCommands().run(QStringLiteral("mnuEditHorzLine")));
        EXPECT_EQ(m_prompts.messageTexts().last(), QString::fromUtf8(c.noAxis));

        // Clearing asks first, comments and lines alike.
        for (const char* item : {"mnuClearAllComments", "mnuClearHorzLine"}) {
            // The answer must be queued before the command asks. Cancel also leaves the
            // annotations in place, so the second question is put to an untouched record.
            m_prompts.answer(PromptResult::Cancel);
            ASSERT_TRUE(menuCommands().run(QLatin1String(item)));
            EXPECT_EQ(m_prompts.messages().last().text, QString::fromUtf8(c.confirm)) << item;
            EXPECT_EQ(m_prompts.messages().last().buttons, PromptButtons::OkCancel) << item;
        }
        graphs::NewGraphWindow::instance()->discard();
        pump();
    }
    test::useLanguage(kLanguageEnglish);
}

// Checks the effect of the answer, where the test above checks the wording: Cancel must leave the
// comments, OK must remove them, and OK to the second command must leave no horizontal line shown.
TEST_F(GraphAnnotationWiring, ClearAllAsksFirst)
{
    CommentsProgram p;
    Download d = humidityDownload(20);
    // The state is set up by hand here: the record made current, its readings as the only trace,
    // and the data marked as not coming from a file before the graph is shown.
    makeCurrent(d);
    Trace_Data() = {d.trace};
    appConfig().Data_From_File = false;
    ASSERT_TRUE(graphs::Show_New_Graph());
    // The download must bring comments of its own, or the count of 0 after OK would prove nothing.
    ASSERT_GT(graphs::NewGraphWindow::instance()->document().Count_Comments(), 0);
    m_prompts.answer(PromptResult::Cancel);
    menuCommands().run(QStringLiteral("mnuClearAllComments"));
    EXPECT_GT(graphs::NewGraphWindow::instance()->document().Count_Comments(), 0);
    m_prompts.answer(PromptResult::Ok);
    menuCommands().run(QStringLiteral("mnuClearAllComments"));
    EXPECT_EQ(graphs::NewGraphWindow::instance()->document().Count_Comments(), 0);
    m_prompts.answer(PromptResult::Ok);
    menuCommands().run(QStringLiteral("mnuClearHorzLine"));
    EXPECT_FALSE(graphs::NewGraphWindow::instance()->document().Any_Horizontal_Line_Shown());
}

} // namespace
} // namespace kalvix
