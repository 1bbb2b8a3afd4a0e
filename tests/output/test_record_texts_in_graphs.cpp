// The texts of a button logger's, a Mk3 tag's and a network logger's record, as a data file of
// any age holds them, shown in the multi-channel and the overlay graph windows and their reports
// as the serial logger's windows show a record's: an erased page is nothing set, a control
// character a blank that hides nothing after it, a text longer than the logger holds cut at the
// same place everywhere with the word that says so.
#include "datafiles/multi/multi_fixture.h"
#include "graphs/cursors/graph_cursors.h"
#include "graphs/graph_commands.h"
#include "graphs/new_graph_document.h"
#include "graphs/overlay/overlay_document.h"
#include "output/graph_pdf_report.h"
#include "output/pdf_page_frame.h"
#include "shell/helpers/manifest_texts.h"
#include "shell/strings.h"
#include "support/key_texts.h"
#include "support/temp_data_root.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kalvix;
using namespace kalvix::test::multi;

namespace {

const QChar kNulInFile(0);
const QDateTime kNow(QDate(2026, 6, 5), QTime(9, 0));

QString erased(int length) { return QString(length, QChar(0xFF)); }

// One family's record with the texts a file gave it, and what every place shows of its manifests.
struct Case {
    const char* what;
    std::function<Download()> download;
    QString user, owner;
    QStringList pieces;   // the user manifest as the logger keeps it, piece by piece
    QString whole;        // the same as one text
    QString ownerLine;    // the reports' owner line; "" where none is drawn (nothing set)
};

std::vector<Case> cases()
{
    const QString cut = QLatin1Char(' ') + textCutWord();
    const QString a32 = QString(32, QLatin1Char('a')), b32 = QString(32, QLatin1Char('b'));
    const QString a64 = QString(64, QLatin1Char('a')), b64 = QString(64, QLatin1Char('b'));
    const QString n255 = QStringLiteral("Network manifest ").repeated(16).left(255);
    const auto button = [] { return buttonDownload(12); };
    const auto mk3 = [] { return mk3Download(21); };
    const auto network = [] { return networkDownload(); };
    const QString nulUser = QStringLiteral("Vaccines") + kNulInFile + QStringLiteral("Shelf 4");
    const QString nulOwner = QStringLiteral("Kestraven") + kNulInFile + QStringLiteral("QA") + kNulInFile;
    return {
        {"button, erased", button, erased(64), erased(32), {QString(), QString()}, QString(), QString()},
        {"Mk3, erased", mk3, erased(128), erased(64), {QString(), QString()}, QString(), QString()},
        {"network, erased", network, erased(255), erased(64), {QString()}, QString(), QString()},
        {"button, a NUL", button, nulUser.leftJustified(32) + QStringLiteral("Pump") + kNulInFile + kNulInFile + QStringLiteral("3"),
         nulOwner, {QStringLiteral("Vaccines Shelf 4"), QStringLiteral("Pump  3")},
         QStringLiteral("Vaccines Shelf 4").leftJustified(32) + QStringLiteral("Pump  3"), QStringLiteral("Kestraven QA")},
        {"Mk3, a NUL", mk3, nulUser.leftJustified(64) + QStringLiteral("Pump") + kNulInFile + kNulInFile + QStringLiteral("3"),
         nulOwner, {QStringLiteral("Vaccines Shelf 4"), QStringLiteral("Pump  3")},
         QStringLiteral("Vaccines Shelf 4").leftJustified(64) + QStringLiteral("Pump  3"), QStringLiteral("Kestraven QA")},
        {"network, a NUL", network, nulUser, nulOwner, {QStringLiteral("Vaccines Shelf 4")},
         QStringLiteral("Vaccines Shelf 4"), QStringLiteral("Kestraven QA")},
        {"button, too long", button, a32 + b32 + QStringLiteral(" and more"), a32 + QStringLiteral("x"), {a32, b32 + cut},
         a32 + b32 + cut, a32 + cut},
        {"Mk3, too long", mk3, a64 + b64 + QStringLiteral(" and more"), a64 + QStringLiteral("x"), {a64, b64 + cut},
         a64 + b64 + cut, a64 + cut},
        {"network, too long", network, n255 + QStringLiteral("and more"), a64 + QStringLiteral("x"),
         {n255.trimmed() + cut}, n255.trimmed() + cut, a64 + cut},
    };
}

graphs::LoadEnvironment loadEnvironment()
{
    graphs::LoadEnvironment e;
    e.texts = test::keyOnly;
    e.dataFromFile = true;
    e.dateText = [](double day) { return QString::number(day); };
    return e;
}

// The tree's manifest rows of the logger's type as its pieces make them.
QStringList treeRowsOf(int type, const QStringList& pieces)
{
    if (type == 18)
        return {QStringLiteral("USER_MANIFEST ") + pieces.value(0)};
    if (type == 20 || type == 21) {
        QStringList rows;
        for (int k = 0; k < 2; ++k)
            if (!pieces.value(k).isEmpty())
                rows << QStringLiteral("USER_MANIFEST[%1] ").arg(k + 1) + pieces.value(k);
        return rows;
    }
    return {QStringLiteral("USER_MANIFEST ") + pieces.value(0) + QStringLiteral(". ") + pieces.value(1)};
}

class RecordTextsInGraphs : public MultiFileTest {
protected:
    // The data set loaded into the multi-channel graph, also as the current data set of the
    // reports.
    void load(const Download& d)
    {
        Release_Logger_Collections();
        Logger_Collection().add(d.dataSet, serialNo(d.dataSet));
        m_set = std::make_shared<DataSet>(d.dataSet);
        m_trace = d.trace;
        ASSERT_TRUE(m_doc.load(m_set, m_trace, loadEnvironment())) << m_doc.error().toStdString();
    }
    QStringList treeManifestRows() const
    {
        QStringList rows;
        for (const graphs::TreeRow& r : m_doc.treeRows())
            if (r.key.startsWith(QLatin1String("USER_MANIFEST")))
                rows << r.columns[graphs::kColText];
        return rows;
    }
    // The overlay grid's manifest cell of the data set.
    static QString overlayManifest(const Download& d)
    {
        chart::PlotModel plot;
        graphs::OverlayDocument overlay{plot};
        TraceDataArray traces{d.trace};
        graphs::OverlayEnvironment env;
        env.texts = test::keyOnly;
        env.dateTimeText = [](double day) { return QString::number(day); };
        overlay.load({std::make_shared<DataSet>(d.dataSet)}, traces, env);
        return overlay.grid().at(1).back().text;
    }

    test::TempDataRoot m_root;
    chart::PlotModel m_plot;
    graphs::NewGraphDocument m_doc{m_plot};
    std::shared_ptr<DataSet> m_set;
    TraceRecord m_trace;
};

TEST_F(RecordTextsInGraphs, ManifestsAreShownAlikeInEveryWindowAndReport)
{
    setCurrentLanguageOffset(kLanguageEnglish);
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        Download d = c.download();
        std::visit(
            [&](auto& ds) {
                ds.UserManifestText = c.user;
                ds.OwnerManifestText = c.owner;
            },
            d.dataSet);
        const int type = loggerType(d.dataSet);
        load(d);
        EXPECT_EQ(treeManifestRows().join(QLatin1Char('|')).toStdString(), treeRowsOf(type, c.pieces).join(QLatin1Char('|')).toStdString());
        // The Manifest command's viewer: a button logger's two pages on two lines.
        const QString viewer = type == 18 || type == 20 || type == 21
                                   ? c.whole
                                   : (c.pieces.value(0) + QStringLiteral("\r\n") + c.pieces.value(1)).trimmed();
        EXPECT_EQ(graphs::manifestText(d.dataSet).toStdString(), viewer.toStdString());
        EXPECT_EQ(overlayManifest(d).toStdString(), c.whole.toStdString());
        EXPECT_EQ(output::ownerLineText(output::currentPageFrame(kNow)).toStdString(), c.ownerLine.toStdString());
    }
}

// The other texts of a record read from a file (a channel's description, the network logger's
// location, the names in a reader log): a NUL in them is a blank that hides nothing after it.
TEST_F(RecordTextsInGraphs, ANulInAChannelsDescriptionLocationOrReaderNameHidesNothing)
{
    setCurrentLanguageOffset(kLanguageEnglish);
    for (Download d : {buttonDownload(12), mk3Download(21), networkDownload()}) {
        SCOPED_TRACE(typeString(d.dataSet).toStdString());
        Graph_Information& g = graphInfo(d.dataSet).item(1);
        g.Descriptor = QStringLiteral("Fridge") + kNulInFile + QStringLiteral("A");
        g.HIDE = false;
        g.AlarmsEnabled = true;
        g.AlarmOccured = true;
        if (KeyedCollection<ReaderLogClass>* log = readerLog(d.dataSet); log && !log->isEmpty())
            log->item(1).nName = QStringLiteral("Ann") + kNulInFile + QStringLiteral("Lee");
        if (auto* net = std::get_if<QM9000_Class>(&d.dataSet))
            net->Location = QStringLiteral("Lab") + kNulInFile + QStringLiteral(" 2");
        load(d);

        const QString description = QStringLiteral("Fridge A");
        EXPECT_EQ(m_doc.channelRow(1)->columns[graphs::kColDescription].toStdString(), description.toStdString());
        EXPECT_TRUE(m_doc.alarmWarningText().contains(QStringLiteral("CH1  (Fridge A)"))) << m_doc.alarmWarningText().toStdString();
        graphs::GraphCursors cursors(m_doc);
        cursors.buildTable(false);
        EXPECT_TRUE(m_plot.table.cells.contains(description)) << m_plot.table.cells.join(QLatin1Char('|')).toStdString();
        // The report finds the channel's alarm levels by the description the tree shows.
        const output::GraphReportContext ctx = output::currentGraphReportContext(kNow);
        EXPECT_NE(output::alarmTexts(ctx, description).first, ctx.alarmNotSet);

        if (const KeyedCollection<ReaderLogClass>* log = readerLog(d.dataSet); log && !log->isEmpty()) {
            EXPECT_TRUE(graphs::readerLogText(*log, [](double) { return QString(); }).contains(QStringLiteral("Ann Lee.")));
            ASSERT_FALSE(ctx.readerLog.empty());
            EXPECT_EQ(ctx.readerLog.front().second.toStdString(), "Ann Lee");
        }
        if (std::holds_alternative<QM9000_Class>(d.dataSet)) {
            EXPECT_EQ(m_plot.subtitle.toStdString(), "LOCATION Lab  2");
        }
    }
}

} // namespace
