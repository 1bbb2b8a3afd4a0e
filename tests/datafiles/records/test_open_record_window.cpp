#include "datafiles/ui/open_record_window.h"
#include "records_fixture.h"

#include "shell/strings.h"

#include <QComboBox>
#include <QPushButton>
#include <QTableWidget>

using namespace kalvix;
using namespace kalvix::records;
using namespace kalvix::test::records;

namespace {

class OpenRecordWindowTest : public RecordsFixture {};

TEST_F(OpenRecordWindowTest, FilterMarkAndOpen)
{
    const double d = today();
    ASSERT_TRUE(writeDataFile(folder + "QM340_w.sdb", 6, 2,
                              {singleTrace(6, 2, d - 3, d - 2, "W1"), singleTrace(6, 2, d - 2, d - 1, "W2")}));
    ASSERT_TRUE(writeDataFile(folder + "QM22T_w.sdb", 12, 4, {multiChannel(12, d - 3, d - 2, "B")}));
    QList<QPair<QString, qint64>> opened;
    setOpenRecordsRouter([&](const QList<QPair<QString, qint64>>& r) {
        opened = r;
        return true;
    });
    OpenRecordWindow w;
    w.setFolder(folder);
    EXPECT_EQ(w.list()->rowCount(), 3);
    EXPECT_FALSE(w.openButton()->isEnabled());

    // Only the QM22T entry: the single-trace file drops out.
    w.filterList()->setCurrentIndex(2);
    w.applyFilter();
    ASSERT_EQ(w.list()->rowCount(), 1);
    EXPECT_EQ(appConfig().Open_Filter_Group, 8);

    w.filterList()->setCurrentIndex(0);
    w.applyFilter();
    ASSERT_EQ(w.list()->rowCount(), 3);
    w.clickCell(1, ColSerial);   // outside the mark column: nothing marked
    EXPECT_FALSE(w.openButton()->isEnabled());
    w.openMarked();
    EXPECT_TRUE(prompts.messageTexts().last() == resText(311));
    w.clickCell(1, ColMark);
    EXPECT_EQ(w.list()->item(1, ColMark)->text(), "X");
    EXPECT_TRUE(w.openButton()->isEnabled());
    w.openMarked();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().first, w.list()->item(1, ColFilePath)->text());
    EXPECT_EQ(opened.first().second, w.list()->item(1, ColRecordNo)->text().toLongLong());
    setOpenRecordsRouter(nullptr);
}

} // namespace
