/*
 * Pins the log's text byte for byte: a stamp, " ***    ", the message and CR LF. The fixture gives
 * every test a temporary data root, a clock set to one moment and a day-first stamp, so that the
 * expected bytes are constants. Tests then call Write_Log, or the reset and clear routines, and
 * read the whole file back. The stamp formatter is process-wide, so it is set before each test and
 * taken out afterwards.
 */
#include "shell/log.h"

#include "platform/paths.h"
#include "platform/profile/ini_file.h"
#include "shell/helpers/date_texts.h"
#include "support/fake_clock.h"
#include "support/temp_data_root.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace kalvix;

namespace {

// Stands in for the locale's date format, which would differ between machines.
QString dayFirstStamp(const QDateTime& when) { return when.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")); }

class LogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Write_Log does not create this folder; without it every line would be lost and the log
        // would read as empty.
        QDir().mkpath(paths::programDir());
        setLogDateFormatter(&dayFirstStamp);
    }
    void TearDown() override { setLogDateFormatter(nullptr); }

    static QByteArray logBytes()
    {
        // A file that cannot be opened and an empty one both give an empty array, so tests that
        // must tell them apart also ask QFile::exists.
        QFile f(Log_File_Path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    test::TempDataRoot m_root;
    // Day 13 cannot be a month, so a stamp with day and month swapped would show.
    test::FakeClock m_clock{QDateTime(QDate(2026, 12, 13), QTime(14, 5, 9))};
};

} // namespace

TEST_F(LogTest, LinesHaveTheExactFormat)
{
    struct Case {
        const char* name;
        QString message;
        QByteArray line;
    };
    // The degree sign is split from "C" in the literals because a hex escape takes every hex digit
    // that follows, and C is one.
    const std::vector<Case> cases = {
        {"plain", "Turn Reader OFF", "13/12/2026 14:05:09 ***    Turn Reader OFF\r\n"},
        {"empty message", "", "13/12/2026 14:05:09 ***    \r\n"},
        {"line breaks kept", "first\r\nsecond", "13/12/2026 14:05:09 ***    first\r\nsecond\r\n"},
        {"blanks kept", "  x  ", "13/12/2026 14:05:09 ***      x  \r\n"},
        {"non-ASCII as UTF-8", QString::fromUtf8("25 \xC2\xB0" "C"), "13/12/2026 14:05:09 ***    25 \xC2\xB0" "C\r\n"},
    };
    for (const Case& c : cases) {
        // Starting without a file lets the whole content be compared with a single line.
        QFile::remove(Log_File_Path());
        Write_Log(c.message);
        EXPECT_EQ(logBytes(), c.line) << c.name;
    }
}

TEST_F(LogTest, AppendsInCallOrderWithTheClocksTime)
{
    QFile::remove(Log_File_Path());
    Write_Log("one");
    Write_Log("two");
    // 61000 ms is one minute and one second: 14:05:09 becomes 14:06:10.
    m_clock.advance(61000);
    Write_Log("three");
    EXPECT_EQ(logBytes(), "13/12/2026 14:05:09 ***    one\r\n"
                          "13/12/2026 14:05:09 ***    two\r\n"
                          "13/12/2026 14:06:10 ***    three\r\n");
}

TEST_F(LogTest, DefaultStampIsTheLocaleDateWithTime)
{
    // Null selects the built-in stamp.
    setLogDateFormatter(nullptr);
    QFile::remove(Log_File_Path());
    Write_Log("m");
    EXPECT_EQ(QString::fromUtf8(logBytes()), Local_Date_Text(m_clock.now(), true) + " ***    m\r\n");
    EXPECT_TRUE(Local_Date_Text(m_clock.now(), true).contains("14:05")) << "the clock's time, not the system's";
}

TEST_F(LogTest, MissingProgramFolderLosesTheLineQuietly)
{
    QDir(paths::programDir()).removeRecursively();
    Write_Log("lost");
    EXPECT_FALSE(QFile::exists(Log_File_Path()));
    QDir().mkpath(paths::programDir());
    // The log must hold "kept" alone: the lost line is not held back and written later.
    Write_Log("kept");
    EXPECT_EQ(logBytes(), "13/12/2026 14:05:09 ***    kept\r\n");
}

TEST_F(LogTest, ResetEmptiesTheLogAndRemovesTheOtherProgramsLogs)
{
    Write_Log("old");
    for (const QString& name : Other_Program_Log_Names()) {
        // Opening for writing creates an empty file, enough for the removal to be checked.
        QFile f(paths::programDir() + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_TRUE(Reset_Log_File());
    EXPECT_TRUE(QFile::exists(Log_File_Path()));
    EXPECT_EQ(logBytes(), QByteArray());
    for (const QString& name : Other_Program_Log_Names())
        EXPECT_FALSE(QFile::exists(paths::programDir() + "/" + name)) << name.toStdString();
}

TEST_F(LogTest, ClearLogLeavesExactlyOneLine)
{
    Write_Log("a");
    Write_Log("b");
    Clear_Log_File();
    EXPECT_EQ(logBytes(), "13/12/2026 14:05:09 ***    Log File Created\r\n");
}

TEST_F(LogTest, MissingIniFileIsLogged)
{
    QFile::remove(Log_File_Path());
    const QString path = paths::dataRoot() + "/Lang/none.ini";
    // A missing file yields "?" to the caller, and the log names its path.
    EXPECT_EQ(Read_Ini_String(path, "MULTI_GRAPH_LOADING", "PLEASE_WAIT"), "?");
    EXPECT_EQ(QString::fromUtf8(logBytes()), "13/12/2026 14:05:09 ***    file missing, file = " + path + "\r\n");
}
