/*
 * Checks that installing the Open Record window fills the shell hooks and the single-trace seam,
 * then follows those hooks to a visible window. Free functions stand in for the five serial
 * decoders and log their calls in namespace-level variables. The first test goes from the hook to
 * a loaded list and then through the seam to each decoder; the second opens a marked record and
 * pumps the event queue until the MDI area is empty. The hooks are global, so the fixture clears
 * them after each test.
 */
#include "datafiles/ui/install_open_record.h"
#include "datafiles/ui/open_record_window.h"
#include "records_fixture.h"

#include "shell/dispatcher_hooks.h"
#include "shell/options/options_hooks.h"
#include "shell/ui/form_utils.h"
#include "shell/ui/main_window.h"

#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTableWidget>

using namespace kalvix;
using namespace kalvix::records;
using namespace kalvix::test::records;

namespace {

// Starts at -1, a value the test never passes, so the later check for 1 proves that the range
// reached the voltage decoder.
int g_voltageRange = -1;
QStringList g_decoders;

bool record(const char* name)
{
    g_decoders << QString::fromLatin1(name);
    return true;
}
bool mk1() { return record("mk1"); }
bool mk2() { return record("mk2"); }
bool thermistor() { return record("thermistor"); }
bool current() { return record("current"); }
bool voltage(int range)
{
    g_voltageRange = range;
    return record("voltage");
}

class InstallOpenRecordTest : public RecordsFixture {
protected:
    // The hooks, the seam and the scanner outlive a test's local MainWindow, so a callback left in
    // place could be run by a later test after that window is gone.
    void TearDown() override
    {
        shellHooks().showOpenRecord = nullptr;
        optionsHooks().showArchiveWindow = nullptr;
        openRecordSeams().decodeSingleTrace = nullptr;
        setRecordScanner(nullptr);
        RecordsFixture::TearDown();
    }
};

TEST_F(InstallOpenRecordTest, ActionOneShowsOneFilledWindowInTheMainWindow)
{
    const double d = today();
    ASSERT_TRUE(writeDataFile(folder + "QM340_i.sdb", 6, 2, {singleTrace(6, 2, d - 3, d - 2, "I")}));
    appConfig().Default_File_Period = 2;
    MainWindow frame;
    installOpenRecordWindow(&frame, {&mk1, &mk2, &thermistor, &current, &voltage});
    ASSERT_TRUE(shellHooks().showOpenRecord);
    EXPECT_TRUE(optionsHooks().showArchiveWindow);
    shellHooks().showOpenRecord();
    auto* window = qobject_cast<OpenRecordWindow*>(Find_Loaded_Form("frmOpen_tag_file"));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->list()->rowCount(), 1);
    EXPECT_FALSE(window->loading());
    shellHooks().showOpenRecord();   // a second request brings the same window forward
    EXPECT_EQ(frame.findChildren<OpenRecordWindow*>().size(), 1);

    // Opened single-trace records reach the serial decoders.
    const struct {
        SingleTraceDecoder decoder;
        int range;
        const char* called;
    } cases[] = {{SingleTraceDecoder::Mk1, 0, "mk1"},         {SingleTraceDecoder::Mk2, 0, "mk2"},
                 {SingleTraceDecoder::Thermistor, 0, "thermistor"}, {SingleTraceDecoder::Current, 0, "current"},
                 {SingleTraceDecoder::Voltage, 1, "voltage"}};
    for (const auto& c : cases) {
        // Emptied per case because each decoder stub appends; otherwise the second case would hold
        // mk1 and mk2 instead of mk2 alone.
        g_decoders.clear();
        EXPECT_TRUE(openRecordSeams().decodeSingleTrace(c.decoder, c.range));
        EXPECT_EQ(g_decoders, QStringList{c.called});
    }
    EXPECT_EQ(g_voltageRange, 1);
    window->close();
}

TEST_F(InstallOpenRecordTest, OpeningARecordLeavesNoEmptyFrameBehind)
{
    const double d = today();
    ASSERT_TRUE(writeDataFile(folder + "QM340_f.sdb", 6, 2, {singleTrace(6, 2, d - 3, d - 2, "F")}));
    appConfig().Default_File_Period = 2;
    setOpenRecordsRouter([](const QList<RecordRef>&) { return OpenOutcome::Opened; });
    MainWindow frame;
    frame.show();
    installOpenRecordWindow(&frame, {&mk1, &mk2, &thermistor, &current, &voltage});
    shellHooks().showOpenRecord();
    auto* window = qobject_cast<OpenRecordWindow*>(Find_Loaded_Form("frmOpen_tag_file"));
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(frame.mdiArea()->subWindowList().size(), 1);
    window->clickCell(0, ColMark);
    window->openMarked();
    // DeferredDelete events are sent explicitly because processEvents alone does not deliver them
    // here, outside a running event loop. The repeated rounds catch deletions that an earlier
    // round posted.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    setOpenRecordsRouter(nullptr);
    EXPECT_TRUE(frame.mdiArea()->subWindowList().isEmpty());
}

} // namespace
