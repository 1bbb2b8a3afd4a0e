// What the program writes itself, in the interface language chosen in Options: every date with
// its year in full (Open Record's list, the graph's time axis and tree, the status bar, the
// table's CSV export), and the names it gave a download (a network logger's location sub-title,
// a button's dew point) in the language of the moment, not in the one they were made in.
#include "app/multichannel_load.h"
#include "app/open_record_span.h"
#include "app/user_hand.h"
#include "datafiles/records/open_records.h"
#include "datafiles/records/record_scan.h"
#include "datafiles/ui/open_record_window.h"
#include "graphs/channel_rows.h"
#include "graphs/ui/new_graph_window.h"
#include "platform/chart/plot_geometry.h"
#include "platform/ui/chart/plot_widget.h"
#include "shell/dispatcher.h"
#include "shell/helpers/location_title.h"
#include "shell/qt_translations.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/ui/form_utils.h"
#include "shell/ui/main_window.h"
#include "support/fake_clock.h"
#include "support/scripted_file_dialogs.h"
#include "support/temp_data_root.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace kalvix {
namespace {

using test::pump;

class InterfaceForms : public test::MultiChannelLoadThenDiscard {
protected:
    void SetUp() override
    {
        MultiChannelLoadThenDiscard::SetUp();
        ASSERT_GT(Install_Language_Files(), 0);
        QDir().mkpath(QFileInfo(Main_Ini_Path()).absolutePath());
    }
    void TearDown() override
    {
        if (QWidget* open = Find_Loaded_Form(QStringLiteral("frmOpen_tag_file")))
            open->close();
        MultiChannelLoadThenDiscard::TearDown();
        test::useLanguage(kLanguageEnglish);
    }
    // File > Open with every record listed: the window, or null.
    static records::OpenRecordWindow* openRecordList()
    {
        Do_Main_Action(1);
        pump();
        auto* open = qobject_cast<records::OpenRecordWindow*>(Find_Loaded_Form(QStringLiteral("frmOpen_tag_file")));
        if (open)
            test::listEveryRecord(*open);
        return open;
    }
    static QString cell(records::OpenRecordWindow& open, int column)
    {
        const QTableWidgetItem* item = open.list()->item(0, column);
        return item ? item->text() : QString();
    }
    test::TempDataRoot m_root;
    test::ScriptedFileDialogs m_files;
};

QDate dayOf(double dayValue) { return QDate(1899, 12, 30).addDays(qint64(dayValue)); }

TEST_F(InterfaceForms, EveryDateShownOrExportedInEachLanguageHasItsYearInFull)
{
    test::FakeClock clock;   // 14 Dec 2026 10:00
    appConfig().Reader_Family = 18;
    // Issued 8 Dec 2025 06:00, first reading 9 Dec 2025, calibrated 15 Mar 2023.
    const test::multi::Download d = test::multi::networkDownload(60);
    const QString path = store(d);
    const QDate issued = dayOf(45999.25), first = dayOf(46000.0), calibrated = dayOf(45000.0);
    test::ProgramByHandlers p;
    p.window.show();
    const struct {
        int language;
        const char* picture;   // the language's short date with its year in full
        const char* twoDigits; // and as Qt's own short form writes it, where it differs
    } cases[] = {
        {kLanguageEnglish, "d MMM yyyy", nullptr},
        {kLanguageGerman, "dd.MM.yyyy", "dd.MM.yy"},
        {kLanguagePortuguese, "dd/MM/yyyy", "dd/MM/yy"},
        {kLanguageDutch, "dd-MM-yyyy", nullptr},
        {kLanguageFrench, "dd/MM/yyyy", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picture);
        test::useLanguage(c.language);
        const QLocale locale = Interface_Locale(c.language);
        const auto date = [&](const QDate& day) { return locale.toString(day, QString::fromLatin1(c.picture)); };

        // The status bar's date, as its clock shows it.
        const QString today = date(clock.now().date());
        for (int i = 0; i < 30 && p.window.statusPanel(7)->text() != today; ++i)
            QTest::qWait(100);
        EXPECT_EQ(p.window.statusPanel(7)->text(), today);

        records::OpenRecordWindow* open = openRecordList();
        ASSERT_NE(open, nullptr);
        ASSERT_GE(open->list()->rowCount(), 1);
        EXPECT_TRUE(cell(*open, records::ColIssued).startsWith(date(issued) + u' ')) << cell(*open, records::ColIssued).toStdString();
        EXPECT_TRUE(cell(*open, records::ColLastReading).startsWith(date(first) + u' '))
            << cell(*open, records::ColLastReading).toStdString();
        open->clickCell(0, 0);
        open->openMarked();
        pump();

        graphs::NewGraphWindow* w = graphs::NewGraphWindow::instance();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(chart::xLabelFor(w->plot()->model(), 46000.0, 1), QStringList{date(first)});
        const auto calibration = std::find_if(w->document().treeRows().begin(), w->document().treeRows().end(),
                                              [](const graphs::TreeRow& r) { return r.key == QLatin1String("DATEOFCAL"); });
        ASSERT_NE(calibration, w->document().treeRows().end());
        EXPECT_TRUE(calibration->columns.value(0).endsWith(u' ' + date(calibrated))) << calibration->columns.value(0).toStdString();

        const QString csv = m_root.path() + QStringLiteral("/table.csv");
        QFile::remove(csv);
        m_files.answer(csv);
        p.trigger("mnuMulti_ExportCSV");
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString rows = QString::fromLatin1(f.readAll());
        EXPECT_TRUE(rows.contains(date(first) + u' ')) << rows.left(400).toStdString();
        if (c.twoDigits) {
            EXPECT_FALSE(rows.contains(locale.toString(first, QString::fromLatin1(c.twoDigits)) + u' '));
        }
        w->discard();
        pump();
    }
}

// A network download saved while the graph spoke Portuguese holds "Localização Cold store" as its
// graph title: Open Record lists it in the language of the moment, and a title of the user's own
// as written.
TEST_F(InterfaceForms, ALocationTitleIsListedInTheInterfaceLanguage)
{
    appConfig().Reader_Family = 18;
    test::multi::Download d = test::multi::networkDownload(60);
    appConfig().Graph_Title = locationTitle(QStringLiteral("Cold store"), kLanguagePortuguese);
    ASSERT_EQ(appConfig().Graph_Title, QStringLiteral("Localização Cold store"));
    store(d);
    test::ProgramByHandlers p;
    const struct {
        int language;
        const char* listed;
    } cases[] = {{kLanguageEnglish, "Location Cold store"}, {kLanguageGerman, "Standort Cold store"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.listed);
        test::useLanguage(c.language);
        records::OpenRecordWindow* open = openRecordList();
        ASSERT_NE(open, nullptr);
        ASSERT_GE(open->list()->rowCount(), 1);
        EXPECT_EQ(cell(*open, records::ColDescriptor), QString::fromUtf8(c.listed));
        open->close();
        pump();
    }
    EXPECT_EQ(storedTitleShown(QStringLiteral("Cold store, shelf 2"), QStringLiteral("Cold store")), QStringLiteral("Cold store, shelf 2"));
}

// A humidity button's dew point and absolute humidity are named by the read in its language:
// the graph's tree names them in the language of the moment.
TEST_F(InterfaceForms, TheDewPointIsNamedInTheInterfaceLanguage)
{
    test::multi::Download d = test::multi::humidityDownload(40);
    auto& info = graphInfo(d.dataSet);
    info.item(3).Descriptor = QStringLiteral("Dew Point");
    info.item(4).Descriptor = QStringLiteral("Absolute Humidity");
    test::ProgramByHandlers p;
    for (const int language : {kLanguageGerman, kLanguageFrench}) {
        SCOPED_TRACE(language);
        test::useLanguage(language);
        graphs::NewGraphWindow* w = shownGraph(d, test::GraphReadings::FromFile);
        ASSERT_NE(w, nullptr);
        const graphs::LanguageTexts t = graphs::currentLanguageTexts();
        EXPECT_EQ(w->document().channelRow(3)->columns.value(graphs::kColDescription), t(QStringLiteral("GRAPH_TREE"), QStringLiteral("DEW_POINT")));
        EXPECT_EQ(w->document().channelRow(4)->columns.value(graphs::kColDescription),
                  t(QStringLiteral("GRAPH_TREE"), QStringLiteral("ABSOLUTE_HUMIDITY")));
        EXPECT_NE(t(QStringLiteral("GRAPH_TREE"), QStringLiteral("DEW_POINT")), QStringLiteral("Dew Point"));
        w->discard();
        pump();
    }
}

} // namespace
} // namespace kalvix
