// The graph picture kept beside a button's device history: which downloads leave one, and
// where it goes.
#include "graphs/exports/device_history_picture.h"

#include "support/temp_data_root.h"
#include "tagloggers/history/device_history.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace kalvix::graphs {
namespace {

DataSet historyDownload(int type, const QString& serial)
{
    iButton_Class b;
    b.logger_type = type;
    b.Serial_No = serial;
    return b;
}

void paintRed(QPainter& p, const QSize& size) { p.fillRect(QRect(QPoint(0, 0), size), Qt::red); }

TEST(DeviceHistoryPicture, FamiliesOfTheButtonsThatKeepOne)
{
    // Types 11, 12 and 13 run from family 0 to 2, but 19 gives 9 and 22 gives 10, so no fixed
    // offset fits and each type needs its own row.
    const std::pair<int, std::optional<int>> cases[] = {
        {11, 0}, {12, 1}, {13, 2}, {19, 9}, {22, 10}, {23, std::nullopt}, {18, std::nullopt}, {20, std::nullopt}, {1, std::nullopt},
    };
    for (const auto& [type, family] : cases)
        EXPECT_EQ(historyPictureFamily(type), family) << type;
}

TEST(DeviceHistoryPicture, WrittenBesideTheHistoryOnlyForADownload)
{
    test::TempDataRoot root;
    const QString serial = QStringLiteral("5A00000012345621");
    const QString history = history::Open_RMA_Record(serial, 1);
    ASSERT_FALSE(history.isEmpty());
    // The picture shares the history file's path except for the last three characters, so this
    // holds only while that file has a three-letter extension.
    const QString expected = history.left(history.size() - 3) + QStringLiteral("jpg");

    // This call has to precede the one that writes: both aim at the same path, and a picture
    // already there would fail the check for absence.
    EXPECT_EQ(Export_RMA_Graph_Image(historyDownload(12, serial), true, paintRed), QString());
    EXPECT_FALSE(QFileInfo::exists(expected));

    EXPECT_EQ(Export_RMA_Graph_Image(historyDownload(12, serial), false, paintRed), expected);
    const QImage picture(expected);
    ASSERT_EQ(picture.size(), kHistoryPictureSize);
    // JPEG is lossy, so red is held to a threshold instead of exactly 255. The size assertion has
    // already ended the test if the picture did not load.
    EXPECT_GT(qRed(picture.pixel(1000, 500)), 200);

    // Another logger type with the same serial has no picture of its own to write.
    EXPECT_EQ(Export_RMA_Graph_Image(historyDownload(23, serial), false, paintRed), QString());
    QM9000_Class network;
    network.logger_type = 18;
    network.Serial_No = serial;
    EXPECT_EQ(Export_RMA_Graph_Image(network, false, paintRed), QString());
}

} // namespace
} // namespace kalvix::graphs
