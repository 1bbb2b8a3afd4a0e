// The EMF paint device: what a painter draws is read back from the file with libUEMF's own
// record definitions.
#include "platform/emf/emf_paint_device.h"

#include "support/emf_records.h"
#include "support/own_namespaces.h"
#include "support/small_file_system.h"

#include <uemf.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

using namespace kalvix::platform;

namespace {

using kalvix::test::EmfRecords;
using kalvix::test::readEmf;

// offString counts bytes from the start of the record, so the address is worked out on a char
// pointer before the cast to UTF-16. The length comes from nChars, in UTF-16 units, and no
// terminating zero is relied on.
QString textOf(const U_EMR* r)
{
    const auto* t = reinterpret_cast<const U_EMREXTTEXTOUTW*>(r);
    const auto* chars = reinterpret_cast<const char16_t*>(reinterpret_cast<const char*>(r) + t->emrtext.offString);
    return QString::fromUtf16(chars, t->emrtext.nChars);
}

} // namespace

TEST(EmfPaintDevice, RecordsReadBackAsDrawn)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("picture.emf"));
    {
        // The size is in pixels and the last argument is the resolution; together they give the
        // physical frame checked below.
        EmfPaintDevice emf(path, QSize(1250, 1000), 96);
        QPainter p(&emf);
        p.fillRect(QRect(0, 0, 1250, 1000), Qt::white);
        p.setPen(QPen(QColor(255, 0, 0), 2));
        const QPointF trace[] = {{100, 900}, {400, 500}, {700, 600}, {1100, 100}};
        p.drawPolyline(trace, 4);
        p.setPen(QPen(Qt::black, 3));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRect(10, 10, 200, 100));
        p.setFont(QFont(QStringLiteral("Arial"), 12));
        p.drawText(QPointF(50, 950), QStringLiteral("°C trace"));
        QImage dot(4, 2, QImage::Format_RGB32);
        dot.fill(Qt::blue);
        p.drawImage(QPointF(600, 20), dot);
        // Ending the painter finishes the file, so written() is asked only afterwards. The block
        // then destroys the painter and the device before the file is read back.
        p.end();
        ASSERT_TRUE(emf.written()) << emf.errorString().toStdString();
    }
    const EmfRecords e = readEmf(path);
    // The casts below trust the record sizes and types, so the test stops here if the file does
    // not divide into proper records.
    ASSERT_TRUE(e.wellFormed);
    ASSERT_FALSE(e.records.isEmpty());
    ASSERT_EQ(e.records.first()->iType, uint32_t(U_EMR_HEADER));
    EXPECT_EQ(e.records.last()->iType, uint32_t(U_EMR_EOF));

    const auto* h = reinterpret_cast<const U_EMRHEADER*>(e.records.first());
    EXPECT_EQ(h->dSignature, uint32_t(U_ENHMETA_SIGNATURE));
    // The header states totals that are known only once the last record is out, so they are
    // compared with what was really read.
    EXPECT_EQ(h->nRecords, uint32_t(e.records.size()));
    EXPECT_EQ(h->nBytes, uint32_t(e.bytes.size()));
    // The bounds are inclusive: 1250 pixels run from 0 to 1249.
    EXPECT_EQ(h->rclBounds.right, 1249);
    EXPECT_EQ(h->rclBounds.bottom, 999);
    // 1250 px at 96 dpi is 330.7 mm wide.
    EXPECT_EQ(h->rclFrame.right, 33073);
    // The frame is in hundredths of a millimetre: 1000 / 96 * 2540 = 26458.3, rounded to 26458.
    EXPECT_EQ(h->rclFrame.bottom, 26458);

    const QList<const U_EMR*> lines = e.ofType(U_EMR_POLYLINE);
    // Four points must stay one record, not three separate lines, and neither the rectangles nor
    // the text may turn into polylines.
    ASSERT_EQ(lines.size(), 1);
    const auto* line = reinterpret_cast<const U_EMRPOLYLINE*>(lines.first());
    ASSERT_EQ(line->cptl, 4u);
    const U_POINTL expected[] = {{100, 900}, {400, 500}, {700, 600}, {1100, 100}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(line->aptl[i].x, expected[i].x);
        EXPECT_EQ(line->aptl[i].y, expected[i].y);
    }
    // The trace's pen: red, 2 units.
    bool redPen = false;
    // The black frame needs a pen too, so the red one is searched for among all pens instead of
    // being expected at a fixed place.
    for (const U_EMR* r : e.ofType(U_EMR_CREATEPEN)) {
        const auto* pen = reinterpret_cast<const U_EMRCREATEPEN*>(r);
        redPen |= pen->lopn.lopnColor.Red == 255 && pen->lopn.lopnColor.Green == 0 && pen->lopn.lopnWidth.x == 2;
    }
    EXPECT_TRUE(redPen);

    const QList<const U_EMR*> rects = e.ofType(U_EMR_RECTANGLE);
    ASSERT_GE(rects.size(), 2);   // the background and the frame
    // Records keep the drawing order, so the last rectangle is the frame and the earlier one the
    // white background.
    const auto* frame = reinterpret_cast<const U_EMRRECTANGLE*>(rects.last());
    EXPECT_EQ(frame->rclBox.left, 10);
    EXPECT_EQ(frame->rclBox.top, 10);
    // Qt draws the outline at x = 10 + 200 = 210, while an EMF rectangle leaves out its right
    // edge, so the box ends one further, at 211.
    EXPECT_EQ(frame->rclBox.right, 211);

    const QList<const U_EMR*> texts = e.ofType(U_EMR_EXTTEXTOUTW);
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(textOf(texts.first()), QStringLiteral("°C trace"));
    // The reference point is on the baseline, the same y that was given to drawText.
    EXPECT_EQ(reinterpret_cast<const U_EMREXTTEXTOUTW*>(texts.first())->emrtext.ptlReference.y, 950);
    EXPECT_EQ(e.ofType(U_EMR_EXTCREATEFONTINDIRECTW).size(), 1);
    EXPECT_EQ(e.ofType(U_EMR_STRETCHDIBITS).size(), 1);
}

TEST(EmfPaintDevice, TransformsAndClipsReachTheRecords)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("scaled.emf"));
    {
        EmfPaintDevice emf(path, QSize(400, 450));
        QPainter p(&emf);
        // The records hold device units, so every coordinate drawn from here on must come out a
        // tenth as large: 1000 becomes 100 and 4000 becomes 400.
        p.scale(0.1, 0.1);     // page units of 4000 x 4500
        p.setClipRect(QRect(0, 0, 2000, 2000));
        p.drawLine(QPointF(1000, 1000), QPointF(3000, 4000));
        p.end();
        ASSERT_TRUE(emf.written());
    }
    const EmfRecords e = readEmf(path);
    ASSERT_TRUE(e.wellFormed);
    const QList<const U_EMR*> lines = e.ofType(U_EMR_POLYLINE);
    ASSERT_EQ(lines.size(), 1);
    const auto* line = reinterpret_cast<const U_EMRPOLYLINE*>(lines.first());
    EXPECT_EQ(line->aptl[0].x, 100);
    // This end lies below the clip's bottom edge at 200 and is still written in full: the clip is
    // a record of its own and does not cut the line's points.
    EXPECT_EQ(line->aptl[1].y, 400);
    const QList<const U_EMR*> clips = e.ofType(U_EMR_INTERSECTCLIPRECT);
    ASSERT_EQ(clips.size(), 1);
    EXPECT_EQ(reinterpret_cast<const U_EMRINTERSECTCLIPRECT*>(clips.first())->rclClip.right, 200);
}

TEST(EmfPaintDevice, AFileThatCannotBeWrittenIsReportedAndLeavesNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("no/such/folder/x.emf"));
    EmfPaintDevice emf(path, QSize(100, 100));
    // The painter is made without a device so that the result of begin() can be checked; the
    // failure has to show there, before anything is drawn.
    QPainter p;
    EXPECT_FALSE(p.begin(&emf));
    EXPECT_FALSE(emf.written());
    EXPECT_FALSE(emf.errorString().isEmpty());
    EXPECT_FALSE(QFile::exists(path));
}

// A disk with room for all of a picture but its last bytes, which the library hands over only as
// it closes the file, without asking how that went: the picture is not written, and the old one
// stays, with nothing left beside it.
TEST(EmfPaintDevice, ADiskWithoutRoomForTheLastBytesKeepsTheOldPicture)
{
    QTemporaryDir dir;
    // The same drawing is made twice, first to learn its size and then on the small disk, so both
    // runs must produce the same number of bytes.
    const auto draw = [](const QString& path) {
        EmfPaintDevice emf(path, QSize(300, 200), 96);
        QPainter p(&emf);
        p.fillRect(QRect(0, 0, 300, 200), Qt::white);
        p.drawLine(QPoint(10, 190), QPoint(290, 10));
        p.end();
        return emf.written();
    };
    const QString measured = dir.filePath(QStringLiteral("measured.emf"));
    ASSERT_TRUE(draw(measured));
    constexpr qint64 kPage = 4096;
    const qint64 size = QFileInfo(measured).size();
    // With 10000 bytes, for example, the disk gets 10000 / 4096 + 1 = 3 pages. The old picture
    // takes one, and the two left hold 8192 bytes, so the last 1808 find no room. A size of
    // exactly two pages would fit, and the write would rightly succeed.
    ASSERT_NE(size % kPage, 0) << "the picture fills its last page: nothing is left for the close to write";
    const QString folder = dir.filePath(QStringLiteral("Pictures"));
    const QString path = folder + QStringLiteral("/graph.emf");
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the picture before");
    }
    // Mounting a file system takes superuser rights, which the test has only inside namespaces of
    // its own. Where those cannot be had, the reason comes back as text and the test is skipped,
    // not failed.
    const QString why = kalvix::test::asSuperuserOfOwnNamespaces(kalvix::test::kOwnMounts, {dir.path()}, [&] {
        // A page for the old picture, and the new one's whole pages.
        const kalvix::test::SmallFileSystem small(folder, (size / kPage + 1) * kPage);
        if (!small.mounted())
            GTEST_SKIP() << small.why().toStdString();
        EXPECT_FALSE(draw(path));
        QFile kept(path);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), QByteArray("the picture before"));
        // Hidden files are listed too, so a temporary file left under a dotted name would also
        // fail the test.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("graph.emf")});
    });
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
}
