// The commands of the multi-channel graph's button bar, its cursors and its readings table,
// as the program wires them.
#include "app/multichannel_load.h"
#include "datafiles/multi/multi_fixture.h"
#include "graphs/cursors/cursor_calc.h"
#include "graphs/graph_commands.h"
#include "graphs/table/readings_table.h"
#include "graphs/ui/graph_window_commands.h"
#include "graphs/ui/new_graph_window.h"
#include "platform/profile/ini_file.h"
#include "platform/ui/chart/plot_widget.h"
#include "serial/reader_control.h"
#include "serial/tag_link.h"
#include "shell/command_states.h"
#include "shell/dispatcher.h"
#include "shell/helpers/date_texts.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/ui/main_window.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QStackedWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>

#include <cmath>

namespace kalvix {
namespace {

using namespace test::multi;
using graphs::GraphCommand;

using test::pump;

class GraphCommands : public test::MultiChannelLoadThenDiscard {
protected:
    void SetUp() override
    {
        MultiFileTest::SetUp();
        // The settings file the commands write into.
        QFile ini(Main_Ini_Path());
        if (!ini.exists()) {
            QDir().mkpath(QFileInfo(ini).absolutePath());
            m_madeIni = ini.open(QIODevice::WriteOnly);
        }
    }
    void TearDown() override
    {
        if (m_madeIni)
            QFile::remove(Main_Ini_Path());
        graphs::setGraphPrintDialog({});
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("frmTextViewer"))
                w->close();
        MultiChannelLoadThenDiscard::TearDown();
    }
    graphs::NewGraphWindow* show(Download d) { return shownGraph(d, test::GraphReadings::FromFile); }
    static void click(graphs::NewGraphWindow* w, GraphCommand c, int channel = 0)
    {
        QToolButton* b = w->barButton(w->buttonBar().itemNumber(c, channel));
        ASSERT_NE(b, nullptr);
        b->click();
    }
    static QDialog* textViewer()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("frmTextViewer") && w->isVisible())
                return qobject_cast<QDialog*>(w);
        return nullptr;
    }
    test::AppProgram p;
    bool m_madeIni = false;
};

TEST_F(GraphCommands, EveryBarCommandReachesItsAction)
{
    auto* w = show(humidityDownload(30));
    ASSERT_NE(w, nullptr);
    chart::PlotModel& m = w->plot()->model();
    auto item = [w](GraphCommand c) { return w->buttonBar().find(c); };

    // Display switches: each click changes the plot and offers the opposite next time.
    struct Switch {
        GraphCommand command;
        std::function<bool()> on;
    } switches[] = {
        {GraphCommand::ShowLegend, [&] { return m.legendShown; }},
        {GraphCommand::HideGrid, [&] { return m.grid == chart::GridMode::None; }},
        {GraphCommand::ShowPoints, [&] { return m.pointMarks; }},
        {GraphCommand::ShowTable, [&] { return w->tableShown(); }},
    };
    for (const Switch& s : switches) {
        const bool before = s.on();
        const int iconBefore = item(s.command)->icon;
        click(w, s.command);
        EXPECT_NE(s.on(), before) << int(s.command);
        click(w, s.command);
        EXPECT_EQ(s.on(), before) << int(s.command);
        EXPECT_EQ(item(s.command)->icon, iconBefore) << int(s.command);
    }
    click(w, GraphCommand::ShowTable);
    EXPECT_TRUE(w->table()->isVisibleTo(w));
    click(w, GraphCommand::ShowTable);

    // Black and white brings the legend along.
    m.legendShown = false;
    click(w, GraphCommand::BlackAndWhite);
    EXPECT_TRUE(m.monochrome);
    EXPECT_TRUE(m.legendShown);
    EXPECT_EQ(item(GraphCommand::BlackAndWhite)->icon, 8);
    click(w, GraphCommand::BlackAndWhite);
    EXPECT_FALSE(m.monochrome);

    const int font = m.fontStep;
    click(w, GraphCommand::FontSize);
    EXPECT_EQ(m.fontStep, font + 1 > 2 ? 0 : font + 1);

    const int line = m.subset(0).lineType;
    click(w, GraphCommand::LineThickness);
    EXPECT_EQ(m.subset(0).lineType, graphs::nextLineType(line));
    EXPECT_EQ(m.verticalLine(1).lineType, graphs::nextLineType(line));
    EXPECT_EQ(Read_Ini_String(Main_Ini_Path(), QStringLiteral("MULTI_GRAPH"), QStringLiteral("LINE_THICKNESS")),
              QString::number(graphs::nextLineType(line)));

    // Unzoom goes back to the whole data; without alarm levels, axes held to a manual range
    // go back to theirs (0 to 100 for humidity).
    m.zoomTo({m.fullXRange().min, (m.fullXRange().min + m.fullXRange().max) / 2, 0, 0, {}});
    ASSERT_TRUE(m.isZoomed());
    w->document().showAlarm = false;
    for (int a = 0; a < m.axisCount(); ++a) {
        m.axis(a).scale = chart::ScaleMode::Manual;
        m.axis(a).manualMin = 40;
        m.axis(a).manualMax = 45;
    }
    click(w, GraphCommand::Unzoom);
    EXPECT_FALSE(m.isZoomed());
    const auto& channels = graphInfo(Logger_Collection().item(1));
    for (int i = 1; i <= channels.count(); ++i) {
        const Graph_Information& g = channels.item(i);
        const chart::YAxis& axis = m.axis(g.YaxisIndex - 1);
        if (g.GraphScale == 1) {
            EXPECT_EQ(axis.scale, chart::ScaleMode::Manual) << i;
            EXPECT_EQ(axis.manualMax, 100) << i;
        } else if (i == 1) {
            EXPECT_EQ(axis.scale, chart::ScaleMode::Automatic) << i;
        }
    }
    w->document().showAlarm = true;

    // Channel buttons hide their channels; with one channel left the alarm levels switch.
    for (int n : {3, 4})
        click(w, GraphCommand::Channel, n);
    EXPECT_TRUE(graphInfo(Logger_Collection().item(1)).item(3).HIDE);
    EXPECT_EQ(m.drawnSubsets(), std::vector<int>{w->document().subsetOfChannel(1)});
    const bool alarm = w->document().showAlarm;
    click(w, GraphCommand::Alarm);
    EXPECT_NE(w->document().showAlarm, alarm);

    // The print of the graph goes to the print dialog, with the legend on. Cancel there
    // leaves the legend as it was; a print keeps it on.
    const auto legendCaption = [&] { return item(GraphCommand::ShowLegend)->caption; };
    m.legendShown = false;
    click(w, GraphCommand::ShowLegend);
    click(w, GraphCommand::ShowLegend);
    ASSERT_FALSE(m.legendShown);
    const QString showCaption = legendCaption();
    int asked = 0;
    bool legendOnPage = false;
    graphs::setGraphPrintDialog([&](QPrinter&) {
        ++asked;
        legendOnPage = m.legendShown;
        return false;
    });
    click(w, GraphCommand::StandardPrint);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(legendOnPage);
    EXPECT_FALSE(m.legendShown);
    EXPECT_EQ(legendCaption(), showCaption);
    EXPECT_EQ(w->barButton(w->buttonBar().itemNumber(GraphCommand::ShowLegend))->text(), showCaption);
    QTemporaryDir printDir;
    graphs::setGraphPrintDialog([&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printDir.filePath(QStringLiteral("graph.pdf")));
        return true;
    });
    click(w, GraphCommand::StandardPrint);
    EXPECT_TRUE(QFileInfo(printDir.filePath(QStringLiteral("graph.pdf"))).size() > 0);
    EXPECT_TRUE(m.legendShown);

    // Export: the paths are set up and the export menu pops up.
    click(w, GraphCommand::Export);
    QMenu* exportMenu = p.window.popupMenu(QStringLiteral("mnuPopExport"));
    ASSERT_NE(exportMenu, nullptr);
    EXPECT_TRUE(exportMenu->isVisible());
    exportMenu->hide();
    EXPECT_NE(Read_Ini_String(Main_Ini_Path(), QStringLiteral("EXPORT"), QStringLiteral("PATH_CSV")), QStringLiteral("?"));

    // Reader log and manifest open the text viewer.
    click(w, GraphCommand::ReaderLog);
    QDialog* viewer = textViewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->findChild<QPlainTextEdit*>()->toPlainText().startsWith(QLatin1String(" 01)   ")));
    viewer->close();
    pump();
    click(w, GraphCommand::Manifest);
    viewer = textViewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->findChild<QPlainTextEdit*>()->toPlainText(), QStringLiteral("user text"));
    viewer->close();

    // Data opened from a file with nothing changed: Save has nothing to do and goes grey.
    click(w, GraphCommand::Save);
    EXPECT_FALSE(w->barButton(w->buttonBar().itemNumber(GraphCommand::Save))->isEnabled());

    // Measure shows the cursors and their table; the second click hides both again, the
    // cursors keeping their places. Before the first Measure neither is drawn.
    EXPECT_FALSE(m.verticalLine(0).shown);
    EXPECT_FALSE(m.verticalLine(1).shown);
    click(w, GraphCommand::Measure);
    EXPECT_TRUE(m.table.shown);
    EXPECT_TRUE(w->cursors().measureMode());
    EXPECT_TRUE(m.verticalLine(0).shown);
    EXPECT_TRUE(m.verticalLine(1).shown);
    const double t1 = m.verticalLine(0).x;
    click(w, GraphCommand::Measure);
    EXPECT_FALSE(m.table.shown);
    EXPECT_FALSE(m.verticalLine(0).shown);
    EXPECT_FALSE(m.verticalLine(1).shown);
    EXPECT_EQ(m.verticalLine(0).x, t1);
}

// The window's own words in the interface language: the Measure table's rows (with the time
// above a temperature and its mark), the channel buttons in the language's word order, and the
// notice of a download without a reader log.
TEST_F(GraphCommands, MeasureTableAndChannelButtonsSpeakTheInterfaceLanguage)
{
    Install_Language_Files();
    appConfig().TAT_Enabled = true;
    appConfig().TAT_DegC = 134;
    appConfig().TAT_Seconds = 180;
    const struct {
        int language;
        const char *difference, *timeDate, *timeAbove, *pass, *fail, *hideChannel, *noReaderLog;
    } cases[] = {
        {kLanguageEnglish, "Diff", "Time/Date", "Time >= ", "[PASS]", "[FAIL]", "Hide CH1", "No reader log available"},
        {kLanguageGerman, "Differenz", "Uhrzeit/Datum", "Zeit >= ", "[BESTANDEN]", "[NICHT BESTANDEN]", "CH1 ausblenden",
         "Kein Auslese-Protokoll vorhanden"},
        {kLanguageFrench, "Écart", "Heure/date", "Durée >= ", "[CONFORME]", "[NON CONFORME]", "Masquer CH1",
         "Aucun journal du lecteur disponible"},
        {kLanguageDutch, "Verschil", "Tijd/datum", "Tijd >= ", "[VOLDOET]", "[VOLDOET NIET]", "CH1 verbergen",
         "Geen uitleeslogboek beschikbaar"},
        {kLanguagePortuguese, "Diferença", "Hora/data", "Tempo >= ", "[CONFORME]", "[NÃO CONFORME]", "Ocultar CH1",
         "Nenhum histórico do leitor disponível"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        appConfig().Language_Offset = c.language;
        setCurrentLanguageOffset(c.language);
        Download d = buttonDownload(22, 40);
        std::get<iButton_Class>(d.dataSet).READERLOG = {};
        auto* w = show(d);
        ASSERT_NE(w, nullptr);
        const chart::PlotModel& m = w->plot()->model();
        click(w, GraphCommand::Measure);
        ASSERT_TRUE(m.table.shown);
        EXPECT_EQ(m.table.cell(3, 0), QString::fromUtf8(c.difference));
        EXPECT_EQ(m.table.cell(0, 1), QString::fromUtf8(c.timeDate));
        ASSERT_EQ(m.table.rows, 5);
        EXPECT_TRUE(m.table.cell(4, 0).startsWith(QString::fromUtf8(c.timeAbove))) << m.table.cell(4, 0).toStdString();
        const QString mark = m.table.cell(4, 2);
        EXPECT_TRUE(mark.endsWith(QLatin1Char(' ') + QString::fromUtf8(c.pass))
                    || mark.endsWith(QLatin1Char(' ') + QString::fromUtf8(c.fail)))
            << mark.toStdString();
        EXPECT_EQ(w->barButton(w->buttonBar().itemNumber(GraphCommand::Channel, 1))->text(),
                  QString::fromUtf8(c.hideChannel));
        click(w, GraphCommand::ReaderLog);
        EXPECT_EQ(m_prompts.messageTexts().last(), QString::fromUtf8(c.noReaderLog));
        w->close();
        pump();
    }
    appConfig().Language_Offset = kLanguageEnglish;
    setCurrentLanguageOffset(kLanguageEnglish);
    appConfig().TAT_Enabled = false;
}

TEST_F(GraphCommands, HidingTheAlarmLevelsKeepsTheLinesTheUserDrew)
{
    // The record carries a line of the user's on each axis; channel 1 alone is drawn, with
    // its alarm levels.
    auto* w = show(humidityDownload(30));
    ASSERT_NE(w, nullptr);
    chart::PlotModel& m = w->plot()->model();
    ASSERT_TRUE(m.horizontalLine(0).used);
    for (int n : {3, 4})
        click(w, GraphCommand::Channel, n);
    ASSERT_EQ(m.drawnSubsets(), std::vector<int>{w->document().subsetOfChannel(1)});
    if (!w->document().showAlarm)
        click(w, GraphCommand::Alarm);
    ASSERT_TRUE(m.horizontalLine(32).used);

    for (GraphCommand c : {GraphCommand::Alarm, GraphCommand::Unzoom}) {
        SCOPED_TRACE(int(c));
        click(w, c);
        EXPECT_FALSE(w->document().showAlarm);
        EXPECT_FALSE(m.horizontalLine(32).used);
        EXPECT_FALSE(m.horizontalLine(33).used);
        EXPECT_TRUE(m.horizontalLine(0).used);
        EXPECT_TRUE(m.horizontalLinesShown);
    }
    // Shown again: the alarm levels beside the user's line.
    click(w, GraphCommand::Alarm);
    EXPECT_TRUE(m.horizontalLine(32).used);
    EXPECT_TRUE(m.horizontalLine(0).used);
    EXPECT_TRUE(m.horizontalLinesShown);
}

TEST_F(GraphCommands, MeasureAndCursorReleaseCaptureValuesAndTimeAbove)
{
    Download d = buttonDownload(22, 40);
    graphInfo(d.dataSet).item(1).MaxRecordedValue = 40;
    appConfig().TAT_Enabled = true;
    appConfig().TAT_DegC = 20;
    appConfig().TAT_Seconds = 600;
    appConfig().Calc_Enabled = true;
    appConfig().Calc_Type = 0;
    appConfig().Calc_Minimum_DegC = 90;
    appConfig().Calc_Z_Slope = 10;
    auto* w = show(d);
    ASSERT_NE(w, nullptr);
    chart::PlotModel& m = w->plot()->model();
    const QVector<double>& x = m.subset(0).x;
    const QVector<float>& y = m.subset(0).y;

    click(w, GraphCommand::Measure);
    // 40 readings: T1 on reading 1 (0.8 rounds to 1), T2 on reading 39.
    EXPECT_EQ(m.verticalLine(0).x, x[1]);
    EXPECT_EQ(m.verticalLine(1).x, x[39]);
    const graphs::CursorResults& r = w->cursors().results();
    EXPECT_FLOAT_EQ(r.t1Values[0], y[1]);
    EXPECT_FLOAT_EQ(r.t2Values[0], y[39]);
    // Pairs 0 to 37, one minute each, counted where their mean reaches 20 degrees.
    qint32 above = 0;
    for (int k = 0; k < 38; ++k)
        if ((y[k] + y[k + 1]) / 2 >= 20)
            above += 60;
    EXPECT_EQ(r.timeAbove[0], above);
    EXPECT_EQ(r.lethality[0], graphs::kNoLethality);   // never reaches the minimum of 90
    EXPECT_EQ(m.table.rows, 6);
    EXPECT_TRUE(m.table.cell(5, 2).endsWith(above < 600 ? QLatin1String("[FAIL]") : QLatin1String("[PASS]")));

    // T1 dragged to halfway between readings 4 and 5 and let go.
    m.verticalLine(0).x = (x[4] + x[5]) / 2;
    emit w->plot()->cursorReleased(0);
    EXPECT_NEAR(w->cursors().results().t1Values[0], (y[4] + y[5]) / 2, 1e-4);

    // The pointer over the plot fills the CURSOR column of the tree.
    const QPointF at = w->plot()->plotGeometry().plot.center();
    emit w->plot()->mouseMoved(Qt::NoButton, Qt::NoModifier, at);
    EXPECT_FALSE(w->document().channelRow(1)->columns[graphs::kColCursor].isEmpty());
}

TEST_F(GraphCommands, ReadingsTableShowsEveryReadingAndTheDateSearchFindsARow)
{
    auto* w = show(buttonDownload(22, 40));
    ASSERT_NE(w, nullptr);
    const graphs::ReadingsTableModel& model = w->tableModel();
    EXPECT_EQ(model.rowCount(), 40);
    EXPECT_EQ(model.columnCount(), 3);
    const QVector<double>& x = w->plot()->model().subset(0).x;
    EXPECT_EQ(model.data(model.index(3, 1), Qt::DisplayRole).toString(), Local_Date_Text(x[3], true));

    // The date of row 20 typed back finds row 20; a text that is no date asks whether to stop.
    m_prompts.answerInput(QStringLiteral("no date"));
    m_prompts.answer(PromptResult::No);
    m_prompts.answerInput(Local_Date_Text(x[19], true));
    w->dateSearch();
    EXPECT_EQ(w->table()->currentIndex().row(), 19);
    ASSERT_GE(m_prompts.messages().size(), 1);
    EXPECT_EQ(m_prompts.messages().last().text, QStringLiteral("The date \"no date\" could not be read.\n\nCancel the search?"));

    // The box's own Cancel ends the search: nothing more is asked.
    const qsizetype asked = m_prompts.messages().size();
    m_prompts.answerInput(std::nullopt);
    w->dateSearch();
    EXPECT_EQ(m_prompts.messages().size(), asked);
    EXPECT_EQ(w->table()->currentIndex().row(), 19);
}

// A button mission starts when it is issued, to the millisecond, and its readings keep that part
// of a second; the table shows each time to the nearest second. The date and time a row shows,
// typed into the search, find that row in every language (a row held at 10:04:20.640 shows
// 10:04:21, and 10:04:21 is not after it).
TEST_F(GraphCommands, TheDateSearchFindsTheRowWhoseTimeCarriesMilliseconds)
{
    Install_Language_Files();
    constexpr int kReadings = 40;
    Download d = buttonDownload(22, kReadings);
    d.trace = traceFor(d.dataSet, kReadings, 46000.0 + (10 * 3600 + 4 * 60 + 20.640) / 86400.0, 600.0 / 86400.0);
    for (const int language : {kLanguageEnglish, kLanguageGerman, kLanguageFrench, kLanguageDutch, kLanguagePortuguese}) {
        SCOPED_TRACE(language);
        appConfig().Language_Offset = language;
        setCurrentLanguageOffset(language);
        auto* w = show(d);
        ASSERT_NE(w, nullptr);
        const QVector<double>& x = w->plot()->model().subset(0).x;
        ASSERT_EQ(x.size(), kReadings);
        // The readings reach the table with their part of a second.
        ASSERT_GT(std::fabs(x[0] * 86400.0 - std::round(x[0] * 86400.0)), 0.1);
        const graphs::ReadingsTableModel& model = w->tableModel();
        for (const int row : {0, 1, 2, 19, 20, kReadings - 2, kReadings - 1}) {
            const QString shown = model.data(model.index(row, 1), Qt::DisplayRole).toString();
            m_prompts.answerInput(shown);
            w->dateSearch();
            EXPECT_EQ(w->table()->currentIndex().row(), row) << shown.toStdString();
        }
        w->close();
        pump();
    }
    appConfig().Language_Offset = kLanguageEnglish;
    setCurrentLanguageOffset(kLanguageEnglish);
}

// Every cell of the readings table whole in its column: the running sum of a counter grows to
// millions over a long download, and a channel holds large readings either side of zero.
TEST_F(GraphCommands, EveryReadingsTableCellFitsItsColumn)
{
    Download d = test::multi::networkDownload(5000);
    for (float& v : d.trace.y(1))
        v = -v * 1.0e7f;
    for (float& v : d.trace.y(2))
        v = v * 2.5e7f;
    auto* w = show(d);
    ASSERT_NE(w, nullptr);
    const graphs::ReadingsTableModel& model = w->tableModel();
    ASSERT_EQ(model.rowCount(), 5000);
    const QFontMetrics fm(w->table()->font());
    for (int c = 2; c < model.columnCount(); ++c) {
        const int width = w->table()->columnWidth(c);
        QString widest;
        for (int row = 0; row < model.rowCount(); ++row) {
            const QString text = model.data(model.index(row, c), Qt::DisplayRole).toString();
            if (fm.horizontalAdvance(text) > fm.horizontalAdvance(widest))
                widest = text;
        }
        SCOPED_TRACE(model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().toStdString() + " " + widest.toStdString());
        EXPECT_LE(fm.horizontalAdvance(widest) + 2 * fm.averageCharWidth(), width);
    }
}

// The date search in the interface language: the box that asks for the date, and the answer
// to a text that is no date, which says so and asks whether to cancel the search, its answers
// in the program's own words (the toolkit's would be another country's Portuguese, or English
// where it has no translation).
TEST_F(GraphCommands, TheDateSearchSpeaksTheInterfaceLanguage)
{
    Install_Language_Files();
    const struct {
        int language;
        const char *title, *prompt, *question, *yes, *no;
    } cases[] = {
        {kLanguageEnglish, "Search", "Enter Date/Time", "The date \"abc\" could not be read.\n\nCancel the search?", "Yes",
         "No"},
        {kLanguageGerman, "Suchen", "Datum/Uhrzeit eingeben",
         "Das Datum „abc“ konnte nicht gelesen werden.\n\nSuche abbrechen?", "Ja", "Nein"},
        {kLanguageDutch, "Zoeken", "Datum/tijd invoeren", "De datum \"abc\" kan niet worden gelezen.\n\nHet zoeken annuleren?",
         "Ja", "Nee"},
        {kLanguageFrench, "Rechercher", "Saisissez la date et l'heure",
         "La date « abc » n'a pas pu être lue.\n\nAnnuler la recherche ?", "Oui", "Non"},
        {kLanguagePortuguese, "Procurar", "Introduza a data/hora",
         "Não foi possível ler a data \"abc\".\n\nCancelar a procura?", "Sim", "Não"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        appConfig().Language_Offset = c.language;
        setCurrentLanguageOffset(c.language);
        auto* w = show(buttonDownload(22, 40));
        ASSERT_NE(w, nullptr);
        m_prompts.answerInput(QStringLiteral("abc"));
        m_prompts.answer(PromptResult::Yes);
        w->dateSearch();
        ASSERT_FALSE(m_prompts.inputs().isEmpty());
        EXPECT_EQ(m_prompts.inputs().last().title, QString::fromUtf8(c.title));
        EXPECT_EQ(m_prompts.inputs().last().prompt, QString::fromUtf8(c.prompt));
        ASSERT_FALSE(m_prompts.messages().isEmpty());
        const MessageRequest& question = m_prompts.messages().last();
        EXPECT_EQ(question.text, QString::fromUtf8(c.question));
        EXPECT_EQ(question.buttons, PromptButtons::YesNo);
        EXPECT_EQ(question.buttonLabels, QStringList({QString::fromUtf8(c.yes), QString::fromUtf8(c.no)}));
        // The date a row shows, as the search box offers it, finds that row in every language,
        // two-digit years included.
        const graphs::ReadingsTableModel& model = w->tableModel();
        const QString shown = model.data(model.index(19, 1), Qt::DisplayRole).toString();
        m_prompts.answerInput(shown);
        w->dateSearch();
        EXPECT_EQ(w->table()->currentIndex().row(), 19) << shown.toStdString();
        w->close();
        pump();
    }
    appConfig().Language_Offset = kLanguageEnglish;
    setCurrentLanguageOffset(kLanguageEnglish);
}

} // namespace
} // namespace kalvix
