// The PDF reports as the program reaches them: the enhanced print of the multi-channel graph
// window writes its report into the PDF prints folder.
#include "app/multichannel_load.h"
#include "datafiles/multi/multi_fixture.h"
#include "graphs/ui/new_graph_window.h"
#include "output/pdf_report_file.h"
#include "platform/ui/chart/plot_widget.h"
#include "serial/reader_control.h"
#include "serial/tag_link.h"
#include "shell/dispatcher.h"
#include "shell/strings.h"
#include "shell/ui/main_window.h"
#include "support/fake_clock.h"
#include "support/pdf/pdf_read_back.h"
#include "support/temp_data_root.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QToolButton>

namespace kalvix {
namespace {

using namespace test::multi;

using test::pump;

class ReportWiring : public test::MultiChannelLoad {
protected:
    void SetUp() override
    {
        MultiChannelLoad::SetUp();
        setCurrentLanguageOffset(kLanguageEnglish);
        ASSERT_GE(Install_Language_Files(), 1);
    }
    // The download shown on the multi-channel graph as a read shows it; null when it does not load.
    graphs::NewGraphWindow* showDownload(const Download& d)
    {
        makeCurrent(d);
        Trace_Data() = {d.trace};
        appConfig().Data_From_File = false;
        if (!graphs::Show_New_Graph())
            return nullptr;
        return graphs::NewGraphWindow::instance();
    }
    test::TempDataRoot root;
    test::FakeClock clock{QDateTime(QDate(2024, 5, 7), QTime(9, 5, 3))};
};

TEST_F(ReportWiring, EnhancedPrintOfTheGraphWindowWritesItsReport)
{
    test::AppProgram p;
    const Download d = buttonDownload(12, 50, QStringLiteral("21000001A2B3C4"));
    auto* w = showDownload(d);
    ASSERT_NE(w, nullptr);
    QToolButton* print = w->barButton(w->buttonBar().itemNumber(graphs::GraphCommand::EnhancedPrint));
    ASSERT_NE(print, nullptr);
    const qsizetype messagesBefore = m_prompts.messageTexts().size();   // the alarm notice of the window
    print->click();
    pump();

    const QString path = output::PDF_Prints_Folder() + QLatin1Char('/')
                         + output::PDF_Report_File_Name(12, serialNo(d.dataSet), clock.now());
    auto pdf = test::PdfReadBack::open(path);
    ASSERT_TRUE(pdf) << path.toStdString() << " " << m_prompts.messageTexts().join('|').toStdString() << " in "
                     << QDir(output::PDF_Prints_Folder()).entryList().join(',').toStdString();
    // One word after it: where the report is, with the offer to open it (not taken here).
    ASSERT_EQ(m_prompts.messageTexts().size(), messagesBefore + 1) << m_prompts.messageTexts().join('|').toStdString();
    EXPECT_TRUE(m_prompts.messageTexts().last().contains(QDir::toNativeSeparators(path)));
    EXPECT_GE(pdf->pageCount(), 2);
    EXPECT_TRUE(pdf->text(0).contains(QStringLiteral("Page 1 of"))) << pdf->text(0).toStdString();
    EXPECT_TRUE(pdf->find(1, QStringLiteral("Alarm Configuration")));
    // The window's tree rows reach the report.
    const QString firstRow = w->document().treeRows().front().columns.value(0).trimmed();
    EXPECT_TRUE(pdf->text(0).contains(firstRow)) << firstRow.toStdString();
    EXPECT_TRUE(w->isEnabled());
}

// The report speaks the interface language: the header's label with the language's own
// punctuation (French sets a blank before the colon), page 2's title and the reader log's
// headings.
TEST_F(ReportWiring, TheReportSpeaksTheInterfaceLanguage)
{
    struct Case {
        int language;
        const char *created, *alarms, *readerLog, *date, *reader;
    } cases[] = {
        {kLanguageEnglish, "Created:", "Alarm Configuration", "Reader Log", "Date", "Reader"},
        {kLanguageFrench, "Créé :", "Configuration des alarmes", "Journal du lecteur", "Date", "Lecteur"},
        {kLanguageGerman, "Erstellt:", "Alarmkonfiguration", "Auslese-Protokoll", "Datum", "Lesegerät"},
        {kLanguageDutch, "Gemaakt:", "Alarmconfiguratie", "Uitleeslogboek", "Datum", "Lezer"},
        {kLanguagePortuguese, "Criado:", "Configuração dos alarmes", "Histórico do leitor", "Data", "Leitor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        appConfig().Language_Offset = c.language;
        setCurrentLanguageOffset(c.language);
        test::AppProgram p;
        const Download d = buttonDownload(12, 50, QStringLiteral("21000001A2B3C4"));
        auto* w = showDownload(d);
        ASSERT_NE(w, nullptr);
        const QString path = output::PDF_Prints_Folder() + QLatin1Char('/')
                             + output::PDF_Report_File_Name(12, serialNo(d.dataSet), clock.now());
        QFile::remove(path);
        w->barButton(w->buttonBar().itemNumber(graphs::GraphCommand::EnhancedPrint))->click();
        pump();
        auto pdf = test::PdfReadBack::open(path);
        ASSERT_TRUE(pdf) << m_prompts.messageTexts().join('|').toStdString();
        ASSERT_GE(pdf->pageCount(), 2);
        EXPECT_TRUE(pdf->find(0, QString::fromUtf8(c.created))) << pdf->text(0).left(120).toStdString();
        for (const char* text : {c.alarms, c.readerLog, c.date, c.reader})
            EXPECT_TRUE(pdf->find(1, QString::fromUtf8(text))) << text << " in " << pdf->text(1).toStdString();
        w->discard();
        pump();
    }
    appConfig().Language_Offset = kLanguageEnglish;
    setCurrentLanguageOffset(kLanguageEnglish);
}

TEST_F(ReportWiring, TheMeasureTableAndBothCursorLabelsPrintWhole)
{
    test::AppProgram p;
    const Download d = networkDownload(600);
    makeCurrent(d);
    // Channel names as long as users give them: the table is wider than the page's plot.
    auto& info = graphInfo(Logger_Collection().item(1));
    for (int n = 1; n <= info.count(); ++n)
        info.item(n).Descriptor = QStringLiteral("Cold room %1 air").arg(n);
    Trace_Data() = {d.trace};
    appConfig().Data_From_File = false;
    ASSERT_TRUE(graphs::Show_New_Graph());
    auto* w = graphs::NewGraphWindow::instance();
    ASSERT_NE(w, nullptr);
    w->barButton(w->buttonBar().itemNumber(graphs::GraphCommand::Measure))->click();
    const chart::TableAnnotation table = w->plot()->model().table;
    ASSERT_TRUE(table.shown);
    w->barButton(w->buttonBar().itemNumber(graphs::GraphCommand::EnhancedPrint))->click();
    pump();

    const QString path = output::PDF_Prints_Folder() + QLatin1Char('/')
                         + output::PDF_Report_File_Name(18, serialNo(d.dataSet), clock.now());
    auto pdf = test::PdfReadBack::open(path);
    ASSERT_TRUE(pdf) << path.toStdString();
    QStringList words;
    for (const test::PdfWord& word : pdf->words(0))
        words << word.text;
    // Every word of the table's texts (cursor times, channel names, the difference) is printed
    // whole, not cut short with an ellipsis; T2 is printed by its line as well as in the table.
    for (int r = 0; r < table.rows; ++r)
        for (int c = 0; c < table.columns; ++c)
            for (const QString& word : table.cell(r, c).split(QLatin1Char(' '), Qt::SkipEmptyParts))
                EXPECT_TRUE(words.contains(word)) << r << "," << c << " " << word.toStdString();
    EXPECT_GE(words.count(QStringLiteral("T2")), 2);
    EXPECT_GE(words.count(QStringLiteral("T1")), 2);
}

} // namespace
} // namespace kalvix
