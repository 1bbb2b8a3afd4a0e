// Exports on a disk that fails to keep what is written (every sync answers EIO, though the
// writes went through): each export fails in the system's words and the file it was to replace
// stays as it was, with nothing left beside it.
#include "graphs/exports/picture_export.h"
#include "graphs/exports/table_csv.h"
#include "platform/file_replacement_faults.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <functional>
#include <ostream>

using namespace kalvix;
using namespace kalvix::graphs;

namespace {

// A reading table of three columns; by threads, its rows are made a block at a time by several
// threads of the export (a table that long, on a machine of two cores or more).
TableCsvInput tableOf(int rows, bool byThreads)
{
    TableCsvInput in;
    in.typeString = QStringLiteral("QM26");
    in.pointsPerChannel = rows;
    in.tableRowCount = rows + 1;
    in.tableColumnCount = 3;
    in.tableCell = [](int r, int c) { return r == 0 ? QStringLiteral("H%1").arg(c) : QString::number(r * 10 + c); };
    if (byThreads) {
        in.tableRowBytes = [](int r, QChar separator, QByteArray& out) {
            for (int c = 0; c < 3; ++c)
                out += QByteArray::number(r * 10 + c) + char(separator.unicode());
        };
        in.newTableRowBytes = [rows = in.tableRowBytes] { return rows; };
    }
    return in;
}

bool tableCsv(const QString& path, int rows, bool byThreads, QString* error)
{
    const TableCsvTexts texts{"Exported", "Created", "Type", "Serial", "Readings", "End"};
    return writeTableCsv(path, tableOf(rows, byThreads), texts, QLatin1Char(','), error) == TableCsvWrite::Written;
}

bool picture(const QString& path, PictureFormat format, QString* error)
{
    return writeGraphPicture(
        path, format, QSize(200, 120), [](QPainter& p, const QSize& size) { p.drawLine(QPoint(0, 0), QPoint(size.width(), size.height())); },
        error);
}

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct FailingDiskExport {
    const char* name;
    const char* fileName;
    std::function<bool(const QString& path, QString* error)> write;
};

void PrintTo(const FailingDiskExport& c, std::ostream* out) { *out << c.name; }

class ExportOnAFailingDisk : public ::testing::TestWithParam<FailingDiskExport> {};

TEST_P(ExportOnAFailingDisk, FailsInTheSystemsWordsAndKeepsTheOldFile)
{
    const FailingDiskExport& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QLatin1String(c.fileName));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the export before");
    }
    {
        const fileReplacement::faults::ScopedSyncFails fails(EIO);
        QString error;
        EXPECT_FALSE(c.write(path, &error));
        EXPECT_EQ(error, QString::fromLocal8Bit(std::strerror(EIO)));
    }
    EXPECT_EQ(bytesOf(path), QByteArray("the export before"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{QLatin1String(c.fileName)});
    // The disk keeps the bytes again: the export replaces the old file.
    QString error;
    EXPECT_TRUE(c.write(path, &error)) << error.toStdString();
    EXPECT_NE(bytesOf(path), QByteArray("the export before"));
}

const FailingDiskExport kExports[] = {
    {"TableCsvOf1000Rows", "table.csv", [](const QString& p, QString* e) { return tableCsv(p, 1000, false, e); }},
    {"TableCsvMadeByThreads", "table.csv", [](const QString& p, QString* e) { return tableCsv(p, 5000, true, e); }},
    {"PicturePng", "graph.png", [](const QString& p, QString* e) { return picture(p, PictureFormat::Png, e); }},
    {"PictureJpg", "graph.jpg", [](const QString& p, QString* e) { return picture(p, PictureFormat::Jpg, e); }},
    {"PictureEmf", "graph.emf", [](const QString& p, QString* e) { return picture(p, PictureFormat::Emf, e); }},
};

INSTANTIATE_TEST_SUITE_P(Exports, ExportOnAFailingDisk, ::testing::ValuesIn(kExports),
                         [](const ::testing::TestParamInfo<FailingDiskExport>& i) { return std::string(i.param.name); });

} // namespace
