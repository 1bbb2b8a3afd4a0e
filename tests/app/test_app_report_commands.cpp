// The report graph's commands and exports as a user reaches them: a logger read on the
// simulated serial port, then the main window's menus of the program main() puts together.
#include "app/open_record_span.h"
#include "app/report_graph_wiring.h"
#include "app/user_hand.h"
#include "datafiles/ui/open_record_window.h"
#include "graphs/exports/export_paths.h"
#include "graphs/exports/graph_export_sources.h"
#include "graphs/ui/exports/table_print_window.h"
#include "output/ui/email_window.h"
#include "platform/mail/mail.h"
#include "support/recording_mail.h"
#include "platform/profile/ini_file.h"
#include "reportgraph/logger_info_tree.h"
#include "reportgraph/ui/logger_info_window.h"
#include "reportgraph/ui/report_graph_commands.h"
#include "reportgraph/ui/report_graph_window.h"
#include "shell/command_states.h"
#include "shell/config.h"
#include "shell/dispatcher.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/types/tag_setup.h"
#include "shell/ui/form_utils.h"
#include "shell/ui/options/options_window.h"
#include "support/pdf/pdf_read_back.h"
#include "support/pdf/table_print_read_back.h"

#include <QAction>
#include <QLabel>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QPrinter>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <QTimer>
#include <QApplication>
#include <QLineEdit>
#include <QLocale>

#include <gtest/gtest.h>

namespace kalvix {
namespace {

using test::pump;

class ReportCommands : public test::ReportGraphWiring {
protected:
    ReportCommands() : ReportGraphWiring(QStringLiteral("RPT-7")) {}

    // The download shown with or without its readings table.
    bool readLogger(test::ProgramByHandlers& p, int readings, bool showTable)
    {
        appConfig().Show_Table = showTable;
        return ReportGraphWiring::readLogger(p, readings);
    }

    reportgraph::ReportGraphWindow* report() const { return reportgraph::ReportGraphWindow::instance(); }

    // Options opened over the report; null when it does not open.
    frmConfig* openOptions(test::ProgramByHandlers& p)
    {
        QDir().mkpath(QFileInfo(Main_Ini_Path()).absolutePath());
        Do_Main_Action(8);
        return p.window.findChild<frmConfig*>(QStringLiteral("frmConfig"));
    }
    // Options > OK over the report: false when the dialog did not open.
    bool optionsOk(test::ProgramByHandlers& p)
    {
        frmConfig* options = openOptions(p);
        if (!options)
            return false;
        options->okClicked();
        pump();
        return true;
    }

    // File > Open, the first record of the list marked and opened; the report is gone meanwhile.
    void openFirstRecord()
    {
        Do_Main_Action(1);
        pump();
        auto* open = qobject_cast<records::OpenRecordWindow*>(Find_Loaded_Form(QStringLiteral("frmOpen_tag_file")));
        ASSERT_TRUE(open);
        EXPECT_FALSE(report());
        test::listEveryRecord(*open);
        ASSERT_GE(open->list()->rowCount(), 1);
        open->clickCell(0, 0);
        open->openMarked();
        pump();
    }
};

TEST_F(ReportCommands, ExportDataWritesTheLoggerCsvAndSaysWhatHappened)
{
    test::ProgramByHandlers p;
    READ_OR_SKIP(p, 40, false);
    const QString path = root.path() + QStringLiteral("/logger.csv");
    // The settings file's folder, as a started program has it.
    QDir().mkpath(QFileInfo(Main_Ini_Path()).absolutePath());

    files.answer(path);
    prompts.messages();
    p.trigger("mnu_Export_File");
    ASSERT_EQ(files.requests().size(), 1);
    EXPECT_TRUE(files.requests().first().startName.endsWith(QStringLiteral("/Kalvix_RPT-7.csv")));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    EXPECT_EQ(lines.first(), QByteArray("File Export from Kalvix\r"));
    EXPECT_EQ(lines.size(), 1 + 21 + 40);   // 21 lines around 40 reading lines, and the empty rest
    EXPECT_EQ(prompts.messageTexts().last(), QStringLiteral("File Exported\n\n") + QDir::toNativeSeparators(path));
    // The next export of any kind is offered where this one went.
    EXPECT_EQ(graphs::exportFolder(), QFileInfo(path).absolutePath());

    // Cancel, and a name whose folder is not there: each says so, neither claims an export;
    // the second is refused in words and the dialog comes back, here cancelled.
    files.answer(std::nullopt);
    p.trigger("mnu_Export_File");
    EXPECT_EQ(prompts.messageTexts().last(), QStringLiteral("Export Cancelled"));
    const QString nowhere = root.path() + QStringLiteral("/no/such/folder/x.csv");
    files.answer(nowhere);
    const qsizetype before = prompts.messageTexts().size();
    const qsizetype asked = files.requests().size();
    p.trigger("mnu_Export_File");
    ASSERT_EQ(prompts.messageTexts().size(), before + 2);
    EXPECT_TRUE(prompts.messageTexts()[before].contains(QDir::toNativeSeparators(root.path() + QStringLiteral("/no/such/folder"))));
    EXPECT_FALSE(prompts.messageTexts()[before].contains(QStringLiteral("No such file")));
    EXPECT_EQ(files.requests().size(), asked + 2);
    EXPECT_EQ(files.requests().last().startName, nowhere);
    EXPECT_EQ(prompts.messageTexts().last(), QStringLiteral("Export Cancelled"));
}

// The print dialog of the table print, answered with a PDF printer: A4, the given range (0:
// as offered); *offered receives the range the dialog offered, *title its title and *job the
// print job's name.
graphs::TablePrintDialog pdfDialog(const QString& path, int from = 0, int to = 0, graphs::TablePrintChoice* offered = nullptr,
                                   QString* title = nullptr, QString* job = nullptr)
{
    return [=](QPrinter& printer, graphs::TablePrintChoice& choice, const QString& dialogTitle) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        printer.setPageSize(QPageSize(QPageSize::A4));
        if (offered)
            *offered = choice;
        if (title)
            *title = dialogTitle;
        if (job)
            *job = printer.docName();
        if (from > 0)
            choice.fromPage = from;
        if (to > 0)
            choice.toPage = to;
        return true;
    };
}

// The index column of a printed page: A4 at 90 %, centred (page x 100 lies 15.2 mm in).
constexpr test::TableIndexColumn kIndexColumn{152, 1099};

QList<int> printedIndexes(const test::PdfReadBack& pdf, int page)
{
    return test::printedIndexes(pdf, page, kIndexColumn);
}

QString printedLine(const test::PdfReadBack& pdf, int page, int index)
{
    return test::printedLine(pdf, page, index, kIndexColumn);
}

TEST_F(ReportCommands, PrintWholeTableFillsANeverShownTableThenPrintsTheChosenPages)
{
    test::ProgramByHandlers p;
    READ_OR_SKIP(p, 130, false);
    ASSERT_LE(report()->table()->columnCount(), 1);
    const QString pdf = root.path() + QStringLiteral("/table.pdf");
    graphs::TablePrintChoice offered;
    QString dialogTitle, job;
    graphs::setTablePrintDialog(pdfDialog(pdf, 2, 0, &offered, &dialogTitle, &job));
    prompts.answer(PromptResult::Yes);   // a custom page title
    prompts.answerInput(QStringLiteral("  Dispatch check, bay 3  "));
    p.trigger("mnuPrint_Whole_Table");
    ASSERT_TRUE(report());
    EXPECT_EQ(report()->table()->rowCount(), 130);
    EXPECT_TRUE(appConfig().Show_Table);
    EXPECT_TRUE(p.item("mnuShow_Table")->isChecked());
    EXPECT_EQ(offered.fromPage, 1);
    EXPECT_EQ(offered.toPage, 4);        // 130 rows, 43 to a page
    // A title, without the stop of its text; the desktop's dialog names a print to file after
    // the job: "... Report.pdf", not "Report..pdf".
    EXPECT_TRUE(dialogTitle.endsWith(QStringLiteral(" Report")));
    EXPECT_EQ(job, dialogTitle);
    ASSERT_EQ(prompts.inputs().size(), 1);
    EXPECT_EQ(prompts.inputs().first().defaultText, QStringLiteral("Kalvix Report"));

    // Pages 2 to 4 of 4: the first page of the range is where the print starts.
    auto read = test::PdfReadBack::open(pdf);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->pageCount(), 3);
    EXPECT_TRUE(read->find(0, QStringLiteral("Page 2 of 4")));
    EXPECT_TRUE(read->find(2, QStringLiteral("Page 4 of 4")));
    EXPECT_EQ(printedIndexes(*read, 0).value(0), 44);
    EXPECT_EQ(printedIndexes(*read, 2).size(), 130 - 3 * 43);
    for (int page = 0; page < 3; ++page) {
        EXPECT_TRUE(read->find(page, QStringLiteral("Dispatch check, bay 3")));
        EXPECT_TRUE(read->find(page, QStringLiteral("Logger Serial No.: RPT-7")));
        EXPECT_TRUE(read->find(page, QStringLiteral("Logged readings: 130")));
    }
    // The print items and the print button are live again, the progress window is gone.
    EXPECT_TRUE(p.item("mnuPrint_Graph")->isEnabled());
    EXPECT_TRUE(p.item("mnuPrint_Whole_Table")->isEnabled());
    EXPECT_TRUE(p.window.toolbarButton(6)->isEnabled());
    EXPECT_FALSE(Is_Form_Loaded(QStringLiteral("frmTable_Print")));

    // Cancel in the print dialog says so and prints nothing.
    QFile::remove(pdf);
    graphs::setTablePrintDialog([](QPrinter&, graphs::TablePrintChoice&, const QString&) { return false; });
    p.trigger("mnuPrint_Whole_Table");
    EXPECT_EQ(prompts.messageTexts().last(), QStringLiteral("Print cancelled"));
    EXPECT_FALSE(QFile::exists(pdf));
}

TEST_F(ReportCommands, PrintSelectedTablePrintsOnlyTheRowsMarkedInTheModel)
{
    test::ProgramByHandlers p;
    READ_OR_SKIP(p, 30, true);
    const QString pdf = root.path() + QStringLiteral("/marked.pdf");
    graphs::TablePrintChoice offered;
    graphs::setTablePrintDialog(pdfDialog(pdf, 0, 0, &offered));

    // Nothing marked: said, and no print dialog.
    p.trigger("mnuPrint_Selected_Table");
    EXPECT_EQ(prompts.messageTexts().last(), QStringLiteral("No Table lines selected"));
    EXPECT_FALSE(QFile::exists(pdf));

    report()->markTableRows(4, 9);
    report()->markTableRows(20, 21);
    report()->markTableRows(21, 21);     // marked again: unmarked
    // Blue text alone is no mark.
    report()->table()->item(25, 1)->setForeground(Qt::blue);
    prompts.answer(PromptResult::No);    // no custom title
    p.trigger("mnuPrint_Selected_Table");
    EXPECT_EQ(offered.toPage, 1);
    EXPECT_FALSE(appConfig().Print_Whole_Table);
    auto read = test::PdfReadBack::open(pdf);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->pageCount(), 1);
    EXPECT_EQ(printedIndexes(*read, 0), (QList<int>{5, 6, 7, 8, 9, 10, 21}));
    EXPECT_TRUE(read->find(0, QStringLiteral("Kalvix Report")));
    EXPECT_TRUE(read->find(0, QStringLiteral("Page 1 of 1")));
    QStringList row{QStringLiteral("5")};
    for (int c = 1; c < report()->table()->columnCount(); ++c)
        row << report()->table()->item(4, c)->text().simplified();
    row.removeAll(QString());
    EXPECT_EQ(printedLine(*read, 0, 5), row.join(QLatin1Char(' ')));
}

TEST_F(ReportCommands, ALongTablePrintAsksFirstAndNoPrintsNothing)
{
    test::ProgramByHandlers p;
    READ_OR_SKIP(p, 431, true);
    bool dialogShown = false;
    graphs::setTablePrintDialog([&](QPrinter&, graphs::TablePrintChoice&, const QString&) {
        dialogShown = true;
        return false;
    });
    prompts.answer(PromptResult::No);
    p.trigger("mnuPrint_Whole_Table");
    const QStringList texts = prompts.messageTexts();
    EXPECT_FALSE(dialogShown);
    ASSERT_GE(texts.size(), 2);
    EXPECT_TRUE(texts.at(texts.size() - 2).startsWith(QStringLiteral("The table print requires 11 pages")));
    EXPECT_EQ(texts.last(), QStringLiteral("Table print aborted"));
    EXPECT_FALSE(Is_Form_Loaded(QStringLiteral("frmTable_Print")));
}

TEST_F(ReportCommands, ShowTableRebuildsTheReportAndRemembersTheChoice)
{
    test::ProgramByHandlers p;
    READ_OR_SKIP(p, 20, false);
    // The window's own number, not its address: the allocator may hand the rebuilt window the
    // memory of the one it replaces.
    const quint64 first = report()->windowNumber();
    p.item("mnuShow_Table")->setEnabled(true);
    p.item("mnuShow_Table")->trigger();   // checks it
    pump();
    ASSERT_TRUE(report());
    EXPECT_GT(report()->windowNumber(), first);
    EXPECT_TRUE(appConfig().Show_Table);
    EXPECT_EQ(report()->table()->rowCount(), 20);
    EXPECT_EQ(Get_User_Setting(kAppTitle, QStringLiteral("Table"), QStringLiteral("Show_Table"), QString()).toString(),
              QStringLiteral("1"));
    // The rebuilt report still holds an unsaved download: it says so, and closing it would ask.
    EXPECT_FALSE(appConfig().Download_Saved);
    EXPECT_EQ(report()->securityLabel()->text(), QStringLiteral("DATA NOT SAVED."));
    EXPECT_FALSE(appConfig().Redraw_Busy);

    p.item("mnuPrint_Selected_Table")->setEnabled(true);
    p.item("mnuShow_Table")->trigger();   // unchecks it
    pump();
    EXPECT_FALSE(appConfig().Show_Table);
    EXPECT_FALSE(p.item("mnuPrint_Selected_Table")->isEnabled());
    EXPECT_EQ(Get_User_Setting(kAppTitle, QStringLiteral("Table"), QStringLiteral("Show_Table"), QString()).toString(),
              QStringLiteral("0"));
}

// The alarm summary of a download is told once, at the first table fill after it came from the
// logger: not again when the table is switched off and on, when Options > OK draws the report
// again, nor when the saved record is opened.
TEST_F(ReportCommands, TheAlarmSummaryIsToldOnceForADownload)
{
    test::ProgramByHandlers p;
    READ_OR_SKIP(p, 120, false);
    const auto summaries = [&] { return prompts.messageTexts().filter(QStringLiteral("Triggered")); };
    ASSERT_GT(appConfig().Low_Alarm_Events, 0);   // the simulated readings dip below the low setpoint
    EXPECT_TRUE(summaries().isEmpty());            // no table, no summary
    const auto switchTable = [&] {
        p.item("mnuShow_Table")->setEnabled(true);
        p.item("mnuShow_Table")->trigger();
        pump();
    };
    switchTable();
    EXPECT_EQ(summaries(), QStringList{QStringLiteral("Low Alarm Triggered.")});
    switchTable();
    switchTable();
    ASSERT_TRUE(appConfig().Show_Table);
    EXPECT_EQ(report()->table()->rowCount(), 120);
    EXPECT_EQ(summaries().size(), 1);

    ASSERT_TRUE(optionsOk(p));
    ASSERT_TRUE(report());
    EXPECT_EQ(report()->table()->rowCount(), 120);
    EXPECT_EQ(summaries().size(), 1);

    Do_Main_Action(2);
    ASSERT_TRUE(appConfig().Download_Saved) << prompts.messageTexts().join('|').toStdString();
    openFirstRecord();
    ASSERT_TRUE(report());
    EXPECT_EQ(report()->table()->rowCount(), 120);
    EXPECT_GT(appConfig().Low_Alarm_Events, 0);
    EXPECT_EQ(summaries().size(), 1);
}

// View > Logger Information over a download opens an ordinary framed dialog of the main window.
TEST_F(ReportCommands, LoggerInformationOpensAsAFramedDialogOfTheMainWindow)
{
    test::ProgramByHandlers p;
    READ_OR_SKIP(p, 20, false);
    p.item("mnuGraph_Info")->setEnabled(true);
    p.item("mnuGraph_Info")->trigger();
    pump();
    QWidget* info = Find_Loaded_Form(QStringLiteral("frmGraph_Info"));
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->isWindow());
    EXPECT_TRUE(info->isVisible());
    EXPECT_EQ(info->windowType(), Qt::Dialog);
    EXPECT_TRUE(info->windowFlags().testFlag(Qt::WindowTitleHint));
    EXPECT_TRUE(info->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(info->windowFlags().testFlag(Qt::FramelessWindowHint));
    ASSERT_NE(info->parentWidget(), nullptr);
    EXPECT_EQ(info->parentWidget()->window(), &p.window);
    EXPECT_FALSE(info->windowTitle().isEmpty());
    info->close();
    pump();
}

// A single-trace record opened in the Open Record window can be printed, exported and e-mailed
// as after a read: the window's closing does not take the graph's commands away.
TEST_F(ReportCommands, ARecordOpenedFromOpenRecordKeepsTheGraphCommands)
{
    test::ProgramByHandlers p;
    READ_OR_SKIP(p, 20, false);
    Do_Main_Action(2);
    ASSERT_TRUE(appConfig().Download_Saved) << prompts.messageTexts().join('|').toStdString();
    openFirstRecord();
    ASSERT_TRUE(report());
    EXPECT_FALSE(Is_Form_Loaded(QStringLiteral("frmOpen_tag_file")));
    for (const char* item : {"mnuPrint_Graph", "mnu_Export_File", "mnuEmail_Graph", "mnuShow_Table"})
        EXPECT_TRUE(p.enabled(QLatin1String(item))) << item;
    // The graph can be closed from the File menu.
    EXPECT_TRUE(p.enabled(QStringLiteral("mnuClose_Tag_Graph")));
    EXPECT_TRUE(p.item("mnuClose_Tag_Graph")->isVisible());
    EXPECT_TRUE(p.enabled(Toolbar_Button_Control(6)));
    EXPECT_FALSE(p.enabled(QStringLiteral("mnuSave_Graph_File")));
}

TEST_F(ReportCommands, AnOptionsChangeOverAnUnsavedReportStillSaysItIsNotSaved)
{
    test::ProgramByHandlers p;
    READ_OR_SKIP(p, 20, false);
    const QPointer<reportgraph::ReportGraphWindow> first = report();
    ASSERT_EQ(report()->securityLabel()->text(), QStringLiteral("DATA NOT SAVED."));
    ASSERT_TRUE(optionsOk(p));
    ASSERT_TRUE(report());
    EXPECT_TRUE(first.isNull()) << prompts.messageTexts().join('|').toStdString();   // drawn again
    EXPECT_FALSE(appConfig().Download_Saved);
    EXPECT_EQ(report()->securityLabel()->text(), QStringLiteral("DATA NOT SAVED."));
    // Closing it still asks, once.
    prompts.answer(PromptResult::No);
    const qsizetype asked = prompts.messages().size();
    report()->parentWidget()->close();
    pump();
    EXPECT_EQ(prompts.messages().size(), asked + 1);
    EXPECT_TRUE(prompts.messages().last().text.startsWith(QStringLiteral("Graph not yet saved.")));
}

// Options > OK while a report graph stays open gives back what the options dialog locked: the
// Logger Operations menu and the graph's Close are live again, as before the dialog opened.
TEST_F(ReportCommands, OptionsOkOverAReportGraphGivesTheLoggerMenuBack)
{
    test::ProgramByHandlers p;
    READ_OR_SKIP(p, 20, false);
    ASSERT_TRUE(p.enabled(QStringLiteral("mnuTag_Commands_Top_Level")));
    frmConfig* options = openOptions(p);
    ASSERT_NE(options, nullptr);
    EXPECT_FALSE(p.enabled(QStringLiteral("mnuTag_Commands_Top_Level")));
    options->okClicked();
    pump();
    ASSERT_TRUE(report());
    EXPECT_TRUE(p.enabled(QStringLiteral("mnuTag_Commands_Top_Level")));
    EXPECT_TRUE(p.enabled(QStringLiteral("mnuClose_Tag_Graph")));
    EXPECT_TRUE(p.item("mnuClose_Tag_Graph")->isVisible());
    // The graph's own rules still hold: no second read or issue over it.
    EXPECT_FALSE(p.enabled(QStringLiteral("mnuRead_Tag")));
    EXPECT_FALSE(p.enabled(QStringLiteral("mnuIssue_Tag")));
}

TEST_F(ReportCommands, ElectricalUnitsOnATemperatureLoggerOnlyFlipsTheFlag)
{
    test::ProgramByHandlers p;
    READ_OR_SKIP(p, 20, false);
    const auto* before = report();
    p.trigger("mnuShow_Process_Logger_electrical");
    pump();
    EXPECT_TRUE(appConfig().Electrical_Units_Shown);
    EXPECT_TRUE(p.item("mnuShow_Process_Logger_electrical")->isChecked());
    EXPECT_EQ(report(), before);
    p.trigger("mnuShow_Process_Logger_electrical");
    EXPECT_FALSE(appConfig().Electrical_Units_Shown);
    EXPECT_FALSE(p.item("mnuShow_Process_Logger_electrical")->isChecked());

    p.trigger("mnuReadingMarkers");
    EXPECT_TRUE(appConfig().Reading_Markers);
    EXPECT_TRUE(p.item("mnuReadingMarkers")->isChecked());
    EXPECT_TRUE(report()->data().settings.Reading_Markers);
}

TEST_F(ReportCommands, LogDescriptorIsCutKeptOnCancelAndRefusedForFiles)
{
    test::ProgramByHandlers p;
    READ_OR_SKIP(p, 20, false);
    TAG_SETUP.GraphTitle.clear();
    prompts.answerInput(QStringLiteral("  Freezer 4 in the north warehouse, shelf 12  "));
    p.trigger("mnuChangeLogDescriptor");
    ASSERT_EQ(prompts.inputs().size(), 1);
    EXPECT_TRUE(prompts.inputs().first().defaultText.endsWith(QStringLiteral(" for ")));
    EXPECT_EQ(TAG_SETUP.GraphTitle, QStringLiteral("Freezer 4 in the north warehouse"));

    prompts.answerInput(std::nullopt);
    p.trigger("mnuChangeLogDescriptor");
    EXPECT_EQ(prompts.inputs().last().defaultText, QStringLiteral("Freezer 4 in the north warehouse"));
    EXPECT_EQ(TAG_SETUP.GraphTitle, QStringLiteral("Freezer 4 in the north warehouse"));

    prompts.answerInput(QStringLiteral("   "));
    p.trigger("mnuChangeLogDescriptor");
    EXPECT_TRUE(TAG_SETUP.GraphTitle.isEmpty());
    EXPECT_EQ(prompts.messageTexts().last(), QStringLiteral("Log descriptor not set."));

    appConfig().Data_From_File = true;
    const qsizetype asked = prompts.inputs().size();
    p.trigger("mnuChangeLogDescriptor");
    EXPECT_EQ(prompts.inputs().size(), asked);
    EXPECT_FALSE(p.item("mnuChangeLogDescriptor")->isEnabled());
    appConfig().Data_From_File = false;
}

TEST_F(ReportCommands, CopyGraphPutsThePictureOnTheClipboardAndWhiteTracesAreRefused)
{
    test::ProgramByHandlers p;
    READ_OR_SKIP(p, 20, false);
    QGuiApplication::clipboard()->clear();
    p.trigger("mnuPaste_To_Clipboard");
    const QImage copied = QGuiApplication::clipboard()->image();
    ASSERT_FALSE(copied.isNull());
    EXPECT_EQ(copied.size(), report()->graphPictureSize());
    EXPECT_EQ(prompts.messageTexts().last(), QStringLiteral("Graph image copied to the clipboard."));
    EXPECT_TRUE(p.item("mnuPaste_To_Clipboard")->isEnabled());

    reportgraph::reportTraceColourPicked(0xFFFFFF);
    EXPECT_EQ(prompts.messageTexts().last(), QStringLiteral("White trace color is not allowed"));
    EXPECT_NE(appConfig().Trace_Color, 0xFFFFFF);
    reportgraph::reportTraceColourPicked(0x0000FF);
    EXPECT_EQ(appConfig().Trace_Color, 0x0000FF);
    EXPECT_EQ(report()->data().settings.Trace_Color, 0x0000FFu);
}

} // namespace
} // namespace kalvix

namespace kalvix {
namespace {

// The manifest lines of an e-mail sent through the report graph's E-mail command: the lines
// under the language's "Tag Manifest Text", empty ones left out.
QStringList mailedManifests(test::ProgramByHandlers& p, test::ScriptedPrompts& prompts)
{
    auto backend = std::make_unique<test::RecordingMail>();
    test::RecordingMail* mail = backend.get();
    mail::setMailBackend(std::move(backend));
    prompts.answer(PromptResult::Ok);    // sent
    prompts.answer(PromptResult::Yes);   // close the e-mail window
    QTimer::singleShot(0, [] {
        auto* window = qobject_cast<output::EmailWindow*>(QApplication::activeModalWidget());
        ASSERT_NE(window, nullptr);
        window->signOn();
        window->addressBox()->setText(QStringLiteral("qa@example.org"));
        window->send();
    });
    p.trigger("mnuEmail_Graph");
    const QList<mail::MailMessage> sent = mail->sent;
    mail::setMailBackend(nullptr);
    if (sent.size() != 1) {
        ADD_FAILURE() << "not sent: " << prompts.messageTexts().join('|').toStdString();
        return {};
    }
    const QStringList lines = QString(sent[0].body).remove(QLatin1Char('\r')).split(QLatin1Char('\n'));
    const qsizetype heading = lines.indexOf(resText(375));
    if (heading < 0) {
        ADD_FAILURE() << "no manifest heading: " << sent[0].body.toStdString();
        return {};
    }
    QStringList mailed;
    for (qsizetype i = heading + 1; i < lines.size() && !lines[i].startsWith(QLatin1Char('-')); ++i)
        if (!lines[i].isEmpty())
            mailed << lines[i];
    return mailed;
}

// The manifest lines Logger Information shows.
QStringList manifestsInTree(const reportgraph::LoggerInfoTree& tree)
{
    QStringList shown;
    for (int k = 1; k <= 4; ++k)
        if (const reportgraph::InfoNode* node = tree.find(QStringLiteral("MANIFEST_%1").arg(k)))
            shown << node->text;
    return shown;
}

// What the simulated QM34x loggers hold: three of their four user manifests written.
const QStringList kSimulatedManifests = {QStringLiteral("Simulated logger"), QStringLiteral("Cold room 3"),
                                         QStringLiteral("Fourth manifest")};

class ProcessLoggerMail : public test::ReportGraphWiring {
protected:
    ProcessLoggerMail() : ReportGraphWiring(QStringLiteral("PRC-9"), 9) {}
};

// The e-mail of a QM340i (type 9), sent through the report graph's E-mail command in a language
// other than English: under the language's "Tag Manifest Text" stand the user manifests the
// logger holds, as Logger Information shows them.
TEST_F(ProcessLoggerMail, TheEmailOfAType9LoggerCarriesItsUserManifests)
{
    if (const QString desktop = qEnvironmentVariable("KALVIX_TEST_DESKTOP"); !desktop.isEmpty()) {
        ASSERT_EQ(QLocale::system().name(), desktop.section(u'.', 0, 0));
    }
    Install_Language_Files();
    test::useLanguage(kLanguagePortuguese);
    test::ProgramByHandlers p;
    READ_OR_SKIP(p, 40);
    ASSERT_EQ(TAG_SETUP.logger_type, 9);
    TagSetup shown = TAG_SETUP;
    EXPECT_EQ(manifestsInTree(reportgraph::Build_Logger_Info_Tree(shown, reportgraph::LoggerInfoInputs{})), kSimulatedManifests);
    EXPECT_NE(resText(375), QStringLiteral("Tag Manifest Text"));
    EXPECT_EQ(mailedManifests(p, prompts), kSimulatedManifests);
    test::useLanguage(kLanguageEnglish);
}

class VoltageLoggerManifests : public test::ReportGraphWiring {
protected:
    VoltageLoggerManifests() : ReportGraphWiring(QStringLiteral("VLT-14"), 14) {}
};

// A QM340V1 (type 14) keeps four user manifests, as the issue form writes them and the read
// decodes them: Logger Information, the printed table, the logger's CSV and the e-mail show
// the ones it holds, each through the program's own command.
TEST_F(VoltageLoggerManifests, ATypeFourteenDownloadShowsItsManifestsInEveryWindow)
{
    test::ProgramByHandlers p;
    READ_OR_SKIP(p, 40);
    ASSERT_EQ(TAG_SETUP.logger_type, 14);

    p.item("mnuGraph_Info")->setEnabled(true);
    p.item("mnuGraph_Info")->trigger();
    pump();
    auto* info = qobject_cast<reportgraph::LoggerInfoWindow*>(Find_Loaded_Form(QStringLiteral("frmGraph_Info")));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(manifestsInTree(info->content()), kSimulatedManifests);
    info->close();
    pump();

    const QString pdf = root.path() + QStringLiteral("/table.pdf");
    graphs::setTablePrintDialog([&pdf](QPrinter& printer, graphs::TablePrintChoice&, const QString&) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setPageSize(QPageSize(QPageSize::A4));
        return true;
    });
    prompts.answer(PromptResult::No);   // no title of its own
    p.trigger("mnuPrint_Whole_Table");
    auto read = test::PdfReadBack::open(pdf);
    ASSERT_TRUE(read) << prompts.messageTexts().join('|').toStdString();
    for (const QString& manifest : kSimulatedManifests)
        EXPECT_TRUE(read->find(0, manifest)) << manifest.toStdString();

    const QString csv = root.path() + QStringLiteral("/logger.csv");
    QDir().mkpath(QFileInfo(Main_Ini_Path()).absolutePath());
    files.answer(csv);
    p.trigger("mnu_Export_File");
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString exported = QString::fromUtf8(f.readAll());
    const qsizetype user = exported.indexOf(QStringLiteral("User Manifest:"));
    ASSERT_GE(user, 0) << exported.toStdString();
    const QString userLine = exported.mid(user, exported.indexOf(QLatin1Char('\n'), user) - user);
    for (const QString& manifest : kSimulatedManifests)
        EXPECT_TRUE(userLine.contains(manifest)) << userLine.toStdString();

    EXPECT_EQ(mailedManifests(p, prompts), kSimulatedManifests);
}

} // namespace
} // namespace kalvix
