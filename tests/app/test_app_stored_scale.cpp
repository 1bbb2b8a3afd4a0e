// A download is stored as it was read, whatever scale is shown: a humidity button (its dew
// point too) read with the 1-Wire reader, and a network logger downloaded from the device
// list, each read in degrees C and in degrees F through the program's own commands, saved,
// reopened in each scale and saved again: the file holds the same readings every time, the
// graph shows them in the scale chosen, and a table cell, its CSV and its print agree.
#include "app/button_read_wiring.h"
#include "app/network_bus_wiring.h"
#include "datafiles/multichannel/electrical_inputs_stored.h"
#include "datafiles/multichannel/multi_passwords.h"
#include "datafiles/multichannel/multi_save.h"
#include "datafiles/multichannel/multi_schema.h"
#include "datafiles/records/open_records.h"
#include "datafiles/save_file.h"
#include "graphs/new_graph_document.h"
#include "graphs/printing/table_page.h"
#include "graphs/table/readings_table.h"
#include "graphs/ui/new_graph_window.h"
#include "network/netlogger/device_list.h"
#include "network/ui/device_list_window.h"
#include "platform/jet/jet_database.h"
#include "platform/onewire/onewire_logger.h"
#include "shell/dispatcher.h"
#include "shell/helpers/temperature.h"
#include "shell/strings.h"
#include "shell/ui/form_utils.h"
#include "support/drawn_texts.h"
#include "support/printed_table.h"
#include "support/scripted_file_dialogs.h"
#include "support/wait_for.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace kalvix {
namespace {

using test::downloadThroughThePopup;
using test::printedColumn;

using test::pump;

// The readings columns of a file's first download, as stored: the times and every channel.
std::map<QString, QString> storedReadings(const QString& path, int loggerType)
{
    std::map<QString, QString> columns;
    jet::Error e;
    auto db = jet::Database::open(path, *multichannel::currentFilePassword(loggerType), jet::OpenMode::ReadOnly, e);
    if (!db) {
        ADD_FAILURE() << "cannot open " << path.toStdString();
        return columns;
    }
    auto rs = db->openTable(multichannel::kLoggerTable);
    if (!rs || !rs->moveFirst()) {
        ADD_FAILURE() << "no download in " << path.toStdString();
        return columns;
    }
    columns[QStringLiteral("LOGGED_DATA_X")] = rs->field(QStringLiteral("LOGGED_DATA_X")).toText();
    for (int n = 1; n <= 9; ++n) {
        const QString name = QStringLiteral("LOGGED_DATA_Y_CH%1").arg(n);
        if (rs->hasField(name))
            columns[name] = rs->field(name).toText();
    }
    return columns;
}

// The row of a file's first download as an earlier release's save leaves it: without the mark
// that its electrical readings are stored as read (those releases never filled the column).
void asAnEarlierReleaseSavedIt(const QString& path)
{
    jet::Error e;
    auto db = jet::Database::open(path, *multichannel::currentFilePassword(18), jet::OpenMode::ReadWrite, e);
    ASSERT_TRUE(db) << e.description.toStdString();
    auto rs = db->openTable(multichannel::kLoggerTable);
    ASSERT_TRUE(rs && rs->moveFirst() && rs->edit());
    ASSERT_EQ(rs->field(QLatin1String(multichannel::kElectricalAsReadColumn)).toText(),
              QLatin1String(multichannel::kElectricalAsReadMark));
    ASSERT_TRUE(rs->setField(QLatin1String(multichannel::kElectricalAsReadColumn), jet::Value()));
    ASSERT_TRUE(rs->update());
}

// The shown readings of every subset of the graph.
std::vector<QVector<float>> shownReadings(graphs::NewGraphWindow& w)
{
    std::vector<QVector<float>> out;
    for (int s = 0; s < w.document().plot().subsetCount(); ++s)
        out.push_back(w.document().yData(s));
    return out;
}

// The readings read in degrees C, as a graph in `scale` shows them: the temperature inputs
// converted, every other channel as it is.
std::vector<QVector<float>> inScale(std::vector<QVector<float>> celsius, graphs::NewGraphWindow& w, int scale)
{
    const DataSet& ds = *w.document().dataSet();
    for (std::size_t s = 0; s < celsius.size(); ++s) {
        const Graph_Information& g = graphInfo(ds).item(channelKey(w.document().channelOfSubset(int(s))));
        if (scale == kScaleFahrenheit && Is_Temperature_Type(g.InputType, g.lin))
            for (float& v : celsius[s])
                v = float(celsiusToFahrenheit(v));
    }
    return celsius;
}

// Every channel's table cells as the CSV export (through the graph's popup) and the print
// write them.
void expectTableCsvAndPrintAgree(test::AppProgram& p, graphs::NewGraphWindow& w, const QString& csvPath)
{
    const graphs::ReadingsTable& table = w.tableModel().table();
    ASSERT_GT(table.rowCount(), 0);
    test::ScriptedFileDialogs files;
    files.answer(csvPath);
    QFile::remove(csvPath);
    p.triggerEvenIfDisabled("mnuMulti_ExportCSV");
    QFile f(csvPath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << csvPath.toStdString();
    const QStringList lines = QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"));
    const qsizetype headings = lines.indexOf(QRegularExpression(
        QStringLiteral("^[,;\t]") + QRegularExpression::escape(table.heading(1)) + QStringLiteral(".*")));
    ASSERT_GT(headings, 0);
    const QChar separator = lines.at(headings).at(0);
    for (int column = 2; column < table.columnCount(); ++column) {
        SCOPED_TRACE(table.heading(column).toStdString());
        const QStringList printed = printedColumn(table, column);
        for (int r = 0; r < printed.size(); ++r) {
            const QStringList csvRow = lines.value(headings + 1 + r).split(separator);
            ASSERT_GT(csvRow.size(), column) << "row " << r;
            EXPECT_EQ(csvRow.at(column), table.cell(r, column)) << "row " << r;
            EXPECT_EQ(printed.at(r), table.cell(r, column)) << "row " << r;
        }
    }
}

// The scale chosen in Options.
void showScale(int scale) { appConfig().Temperature_Scale = scale; }

class StoredScaleButton : public test::ButtonReadWiring {
protected:
    void TearDown() override
    {
        showScale(kScaleCelsius);
        test::ButtonReadWiring::TearDown();
    }
    QString csvPath() const { return m_dir.path() + QStringLiteral("/table.csv"); }
};

TEST_F(StoredScaleButton, AHumidityButtonReadInFahrenheitIsStoredAsReadInCelsius)
{
    m_type = 19;
    m_prepare = [](test::ButtonSimulator& sim) {
        // Cold, damp air: dew points below freezing, as in a cold store.
        sim.state().temperature = [](int i) { return 5.0 + (i % 12) * 0.75; };
        sim.state().humidity = [](int i) { return 55.0 + (i % 9) * 4; };
        onewire::MissionSettings s = sim.missionSettings();
        s.sampleRateSeconds = 300;
        s.temperatureLogging = true;
        s.humidityLogging = true;
        sim.startMissionAt(46000.25, s);
        sim.takeSamples(80);
    };
    test::ProgramByHandlers p;
    QString path;
    std::map<QString, QString> storedInCelsius;
    std::vector<QVector<float>> readInCelsius;
    for (const int scale : {kScaleCelsius, kScaleFahrenheit}) {
        SCOPED_TRACE(scale == kScaleFahrenheit ? "read in F" : "read in C");
        showScale(scale);
        onewire::resetProgramLogger();
        Do_Main_Action(3);
        auto* w = graphs::NewGraphWindow::instance();
        ASSERT_NE(w, nullptr) << m_prompts.messageTexts().join('|').toStdString();
        const auto& ds = std::get<iButton_Class>(Logger_Collection().item(1));
        ASSERT_EQ(graphInfo(ds).item(3).InputType, 101);
        ASSERT_EQ(w->document().plot().subsetCount(), 4);
        if (scale == kScaleCelsius)
            readInCelsius = shownReadings(*w);
        else
            EXPECT_EQ(shownReadings(*w), inScale(readInCelsius, *w, scale));
        expectTableCsvAndPrintAgree(p, *w, csvPath());

        path = multichannel::multiDataFilePath(folder(), 19, ds.TypeString, ds.Serial_No);
        QFile::remove(path);
        Do_Main_Action(2);
        ASSERT_TRUE(QFile::exists(path)) << m_prompts.messageTexts().join('|').toStdString();
        const auto stored = storedReadings(path, 19);
        ASSERT_EQ(stored.size(), 5u);
        if (scale == kScaleCelsius)
            storedInCelsius = stored;
        else
            EXPECT_EQ(stored, storedInCelsius);
        w->parentWidget()->close();
        pump();
    }

    // Reopened in each scale: what was read, shown in that scale, with no word of a mend; saved
    // again unchanged, the same readings.
    for (const int scale : {kScaleCelsius, kScaleFahrenheit}) {
        SCOPED_TRACE(scale == kScaleFahrenheit ? "reopened in F" : "reopened in C");
        showScale(scale);
        const qsizetype said = m_prompts.messages().size();
        ASSERT_EQ(records::Open_Records({{path, 1}}), records::OpenOutcome::Opened);
        auto* w = graphs::NewGraphWindow::instance();
        ASSERT_NE(w, nullptr);
        const QString mend = Language_Text(QStringLiteral("FILE_OPEN"), QStringLiteral("DEW_POINT_STORED_IN_F"));
        for (const QString& told : m_prompts.messageTexts().mid(said))
            EXPECT_FALSE(told.startsWith(mend)) << told.toStdString();
        EXPECT_EQ(shownReadings(*w), inScale(readInCelsius, *w, scale));
        expectTableCsvAndPrintAgree(p, *w, csvPath());
        ASSERT_NE(multiChannelGraphWindow(), nullptr);
        ASSERT_EQ(multichannel::Save_Multi_Data_File(multiChannelGraphWindow()->graphReadings()), -1);
        EXPECT_EQ(storedReadings(path, 19), storedInCelsius);
        w->parentWidget()->close();
        pump();
    }
}

class StoredScaleNetwork : public test::NetworkBusWiring {
protected:
    void SetUp() override
    {
        test::NetworkBusWiring::SetUp();
        // One moment for both downloads: the logger gives the same log twice.
        server.withBus([](test::SimulatedNetworkBus& bus) {
            const double now = bus.now();
            bus.setClock([now] { return now; });
        });
    }
    void TearDown() override
    {
        showScale(kScaleCelsius);
        if (auto* w = graphs::NewGraphWindow::instance())
            w->discard();
        test::NetworkBusWiring::TearDown();
    }
    // QM9-1001 downloaded through the device list's popup while `scale` is shown: its graph.
    graphs::NewGraphWindow* downloadShownIn(test::NetworkProgram& p, int scale)
    {
        showScale(scale);
        downloadThroughThePopup(p, QStringLiteral("QM9-1001"));
        auto* w = graphs::NewGraphWindow::instance();
        EXPECT_NE(w, nullptr) << prompts.messageTexts().join('|').toStdString();
        return w;
    }
    // QM9-1001 with channel 7 a resistance thermometer measuring ohms and channel 8 a
    // thermocouple measuring millivolts, downloaded while degrees F are shown: its graph.
    graphs::NewGraphWindow* downloadOhmsAndMillivolts(test::NetworkProgram& p)
    {
        server.withBus([](test::SimulatedNetworkBus& bus) {
            bus.logger(QStringLiteral("QM9-1001"))->channels.linearisation = {0, 0, 12, 22};
        });
        auto* w = downloadShownIn(p, kScaleFahrenheit);
        if (!w)
            return nullptr;
        const auto& info = graphInfo(Logger_Collection().item(1));
        EXPECT_EQ(info.item(7).InputType, 4);
        EXPECT_EQ(info.item(7).lin, 12);
        EXPECT_EQ(info.item(8).InputType, 7);
        EXPECT_EQ(info.item(8).lin, 22);
        return w;
    }
    // The graph and the device list closed, as a user leaves them.
    static void closeGraphAndList(graphs::NewGraphWindow& w)
    {
        w.parentWidget()->close();
        pump();
        if (auto* list = Find_Loaded_Form(QStringLiteral("frmUSB_MAP")))
            list->close();
        pump();
    }
    QTemporaryDir m_dir;
};

TEST_F(StoredScaleNetwork, ANetworkLoggerReadInFahrenheitIsStoredAsReadInCelsius)
{
    test::NetworkProgram p;
    const QString csv = m_dir.path() + QStringLiteral("/table.csv");
    QString path;
    std::map<QString, QString> storedInCelsius;
    std::vector<QVector<float>> readInCelsius;
    for (const int scale : {kScaleCelsius, kScaleFahrenheit}) {
        SCOPED_TRACE(scale == kScaleFahrenheit ? "read in F" : "read in C");
        auto* w = downloadShownIn(p, scale);
        ASSERT_NE(w, nullptr);
        const auto& ds = std::get<QM9000_Class>(Logger_Collection().item(1));
        // Temperatures and humidities among the channels.
        ASSERT_EQ(graphInfo(ds).item(1).InputType, 6);
        ASSERT_EQ(graphInfo(ds).item(2).InputType, 8);
        if (scale == kScaleCelsius)
            readInCelsius = shownReadings(*w);
        else
            EXPECT_EQ(shownReadings(*w), inScale(readInCelsius, *w, scale));
        expectTableCsvAndPrintAgree(p, *w, csv);

        path = multichannel::multiDataFilePath(root.path(), 18, ds.TypeString, ds.Serial_No);
        QFile::remove(path);
        Do_Main_Action(2);
        ASSERT_TRUE(QFile::exists(path)) << prompts.messageTexts().join('|').toStdString();
        const auto stored = storedReadings(path, 18);
        if (scale == kScaleCelsius)
            storedInCelsius = stored;
        else
            EXPECT_EQ(stored, storedInCelsius);
        closeGraphAndList(*w);
    }

    for (const int scale : {kScaleCelsius, kScaleFahrenheit}) {
        SCOPED_TRACE(scale == kScaleFahrenheit ? "reopened in F" : "reopened in C");
        showScale(scale);
        ASSERT_EQ(records::Open_Records({{path, 1}}), records::OpenOutcome::Opened);
        auto* w = graphs::NewGraphWindow::instance();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(shownReadings(*w), inScale(readInCelsius, *w, scale));
        expectTableCsvAndPrintAgree(p, *w, csv);
        ASSERT_NE(multiChannelGraphWindow(), nullptr);
        ASSERT_EQ(multichannel::Save_Multi_Data_File(multiChannelGraphWindow()->graphReadings()), -1);
        EXPECT_EQ(storedReadings(path, 18), storedInCelsius);
        w->parentWidget()->close();
        pump();
    }
}

// The readings as a release before the one temperature rule saved them while degrees F were
// shown: every input of a thermometer's type (4, 6, 7, 9, 100) converted from degrees F before it
// was stored, whatever it measured. The temperatures among them the writer converts itself; the
// others (ohms, millivolts) are converted here, as that release did.
class SavedTheOldWay final : public multichannel::GraphReadingsSource {
public:
    SavedTheOldWay(const multichannel::GraphReadingsSource& shown, std::set<int> convertedSubsets)
        : m_shown(shown), m_converted(std::move(convertedSubsets))
    {
    }
    int pointCount() const override { return m_shown.pointCount(); }
    QVector<double> xData() const override { return m_shown.xData(); }
    QVector<float> yData(int subset) const override
    {
        QVector<float> values = m_shown.yData(subset);
        if (m_converted.count(subset))
            for (float& v : values)
                v = singleFahrenheitToCelsius(v);
        return values;
    }

private:
    const multichannel::GraphReadingsSource& m_shown;
    std::set<int> m_converted;
};

// A network download whose ohm and millivolt inputs an earlier release stored as if they were
// degrees F cannot be told from a sound one: whoever opens it through Open Record is told, in
// the interface language, which channels those are and how to read their values back.
TEST_F(StoredScaleNetwork, OhmsAndMillivoltsStoredAsDegreesFAreToldHowToReadBack)
{
    ASSERT_GE(Install_Language_Files(), 0);
    test::NetworkProgram p;
    auto* w = downloadOhmsAndMillivolts(p);
    ASSERT_NE(w, nullptr);
    const auto& ds = std::get<QM9000_Class>(Logger_Collection().item(1));
    const int ohmSubset = w->document().subsetOfChannel(7);
    const int millivoltSubset = w->document().subsetOfChannel(8);
    // Shown as read: 100 to 120 ohms, 0.5 to 2.5 millivolts.
    const QVector<float> ohms = w->document().yData(ohmSubset);
    const QVector<float> millivolts = w->document().yData(millivoltSubset);
    ASSERT_FALSE(ohms.isEmpty());
    for (qsizetype i = 0; i < ohms.size(); ++i) {
        ASSERT_TRUE(ohms[i] >= 100 && ohms[i] <= 120) << ohms[i];
        ASSERT_TRUE(millivolts[i] >= 0.5f && millivolts[i] <= 2.5f) << millivolts[i];
    }
    const QString path = multichannel::multiDataFilePath(root.path(), 18, ds.TypeString, ds.Serial_No);
    QFile::remove(path);
    ASSERT_EQ(multichannel::Save_Multi_Data_File(SavedTheOldWay(w->graphReadings(), {ohmSubset, millivoltSubset})), -1)
        << prompts.messageTexts().join('|').toStdString();
    asAnEarlierReleaseSavedIt(path);
    closeGraphAndList(*w);

    for (const int language : {kLanguageEnglish, kLanguageGerman}) {
        SCOPED_TRACE(language);
        setCurrentLanguageOffset(language);
        const qsizetype said = prompts.messages().size();
        ASSERT_EQ(records::Open_Records({{path, 1}}), records::OpenOutcome::Opened);
        auto* reopened = graphs::NewGraphWindow::instance();
        ASSERT_NE(reopened, nullptr);
        const auto words = [](const char* section, const char* key) {
            const QString t = Language_Text(QLatin1String(section), QLatin1String(key));
            EXPECT_FALSE(t.isEmpty() || t == QStringLiteral("?")) << key;
            return t;
        };
        const QString channel = words("MULTI_GRAPH", "CHANNEL");
        const QString told = words("FILE_OPEN", "ELECTRICAL_STORED_IN_F")
                                 .arg(channel + QStringLiteral(" 7 (\u03A9), ") + channel + QStringLiteral(" 8 (mV)"))
                           + QLatin1Char(' ') + words("FILE_OPEN", "ELECTRICAL_SCALE_END") + QLatin1Char(' ')
                           + words("FILE_OPEN", "ELECTRICAL_READ_BACK") + QStringLiteral("\n\n")
                           + QDir::toNativeSeparators(path);
        // Said once, beside what the graph says of the alarms.
        const auto saidNow = prompts.messages().mid(said);
        const auto it = std::find_if(saidNow.begin(), saidNow.end(), [&](const auto& m) { return m.text == told; });
        ASSERT_NE(it, saidNow.end()) << prompts.messageTexts().mid(said).join('|').toStdString();
        EXPECT_EQ(it->icon, PromptIcon::Information);
        EXPECT_EQ(std::count_if(saidNow.begin(), saidNow.end(), [&](const auto& m) { return m.text == told; }), 1);
        // Read back as told: x x 9/5 + 32 is the ohms read, to the stored digit and its conversion.
        const QVector<float> shownOhms = reopened->document().yData(reopened->document().subsetOfChannel(7));
        const QVector<float> shownMillivolts = reopened->document().yData(reopened->document().subsetOfChannel(8));
        ASSERT_EQ(shownOhms.size(), ohms.size());
        for (qsizetype i = 0; i < ohms.size(); ++i) {
            EXPECT_NEAR(celsiusToFahrenheit(shownOhms[i]), ohms[i], 0.01 * 1.8) << i;
            // Every millivolt reading below 5 mV lay below the scale: only its end was kept.
            EXPECT_EQ(shownMillivolts[i], -15.0f) << i;
        }
        reopened->parentWidget()->close();
        pump();
    }
    setCurrentLanguageOffset(kLanguageEnglish);
}

// The same download saved by this release while degrees F are shown holds its ohms and millivolts
// as read, and its row says so: it opens without the notice, shown as read. Saved again by an
// earlier release (which writes the row without the mark, and may have converted them), it is
// told again.
TEST_F(StoredScaleNetwork, OhmsAndMillivoltsThisReleaseSavedOpenWithoutTheNotice)
{
    ASSERT_GE(Install_Language_Files(), 0);
    test::NetworkProgram p;
    auto* w = downloadOhmsAndMillivolts(p);
    ASSERT_NE(w, nullptr);
    const auto& ds = std::get<QM9000_Class>(Logger_Collection().item(1));
    const QVector<float> ohms = w->document().yData(w->document().subsetOfChannel(7));
    const QString path = multichannel::multiDataFilePath(root.path(), 18, ds.TypeString, ds.Serial_No);
    QFile::remove(path);
    Do_Main_Action(2);
    ASSERT_TRUE(QFile::exists(path)) << prompts.messageTexts().join('|').toStdString();
    closeGraphAndList(*w);

    const QString notice = Language_Text(QStringLiteral("FILE_OPEN"), QStringLiteral("ELECTRICAL_STORED_IN_F")).section(u'(', 0, 0);
    ASSERT_FALSE(notice.isEmpty());
    const auto toldOnOpen = [&] {
        const qsizetype said = prompts.messages().size();
        EXPECT_EQ(records::Open_Records({{path, 1}}), records::OpenOutcome::Opened);
        auto* reopened = graphs::NewGraphWindow::instance();
        EXPECT_NE(reopened, nullptr);
        if (!reopened)
            return false;
        EXPECT_EQ(reopened->document().yData(reopened->document().subsetOfChannel(7)), ohms);
        reopened->parentWidget()->close();
        pump();
        const QStringList saidNow = prompts.messageTexts().mid(said);
        return std::any_of(saidNow.begin(), saidNow.end(), [&](const QString& m) { return m.startsWith(notice); });
    };
    EXPECT_FALSE(toldOnOpen());
    asAnEarlierReleaseSavedIt(path);
    EXPECT_TRUE(toldOnOpen());
}

} // namespace
} // namespace kalvix
