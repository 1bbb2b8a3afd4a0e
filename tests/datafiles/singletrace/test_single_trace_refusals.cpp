// What a single-trace save that fails or is refused tells: one box for one refusal (never a second
// box of the family's own after the save's words), ending with the line that the download is
// still open, in words that say what happened, never an error's bare number; a file at the logger
// file's name that is no logger file (a second name of the user's notes) is called what it is
// and left as it is. Without /proc too (a mount namespace of the test's own).
#include "datafiles/data_file_words.h"
#include "single_trace_crash_fixture.h"

#include "platform/jet/jet_faults.h"
#include "support/own_namespaces.h"

#include <functional>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kalvix;
using namespace kalvix::singletrace;
using namespace kalvix::test::singletrace;

namespace {

// The file of three downloads the crash tests save into.
class SingleTraceRefusals : public SingleTraceCrash {
protected:
    void TearDown() override
    {
        jet::faults::setWriteBudget(-1);
        jet::faults::setDatabaseFlushFails(QString(), 0);
        SingleTraceCrash::TearDown();
    }
    // The end of every refused save's one box.
    static QString stillOpen() { return saveRefusedText(QStringLiteral("x")).mid(1); }
    // The boxes a save of the current download shows, after whether it saved.
    QStringList saveTells(bool& saved)
    {
        const qsizetype before = prompts.messages().size();
        saved = save();
        return prompts.messageTexts().mid(before);
    }
};

TEST_F(SingleTraceRefusals, EveryFailedSaveSaysInOneBoxThatTheDownloadIsStillOpen)
{
    const QString notes = dir.path() + QStringLiteral("/notes.txt");
    const struct {
        const char* what;
        double start;   // of the download saved: a new one, or one the file holds (replaced)
        std::function<void()> arrange;
        QString says;
    } cases[] = {
        {"a full disk, adding", 46399.0, [] { jet::faults::setWriteBudget(0); },
         dataFileErrorReason(jet::makeError(jet::ErrorKind::DiskFull, {}))},
        {"a full disk, replacing", 46301.0, [] { jet::faults::setWriteBudget(0); },
         dataFileErrorReason(jet::makeError(jet::ErrorKind::DiskFull, {}))},
        {"a disk error in the commit's flush", 46399.0, [this] { jet::faults::setDatabaseFlushFails(m_path, 1); },
         dataFileErrorReason(jet::makeError(jet::ErrorKind::Io, {}))},
        {"a second name of the user's notes at the name", 46399.0,
         [&] {
             QFile f(notes);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("notes of the week\n");
             f.close();
             ASSERT_TRUE(QFile::remove(m_path));
             ASSERT_EQ(::link(QFile::encodeName(notes).constData(), QFile::encodeName(m_path).constData()), 0);
         },
         QStringLiteral("it has another name too (a hard link)")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(restore());
        QFile::remove(notes);
        makeDownload(kType, c.start, 100);
        ASSERT_NO_FATAL_FAILURE(c.arrange());
        bool saved = true;
        const QStringList told = saveTells(saved);
        jet::faults::setWriteBudget(-1);
        jet::faults::setDatabaseFlushFails(QString(), 0);
        EXPECT_FALSE(saved);
        ASSERT_EQ(told.size(), 1) << told.join("\n====\n").toStdString();
        EXPECT_TRUE(told[0].contains(c.says)) << told[0].toStdString();
        EXPECT_TRUE(told[0].endsWith(stillOpen())) << told[0].toStdString();
        EXPECT_FALSE(told[0].contains(QStringLiteral("number 3"))) << told[0].toStdString();
        if (!QFile::exists(notes)) {
            // Dealt with, the download is saved.
            EXPECT_TRUE(save());
            continue;
        }
        EXPECT_FALSE(told[0].contains(dataFileErrorReason(jet::makeError(jet::ErrorKind::Damaged, {})))) << told[0].toStdString();
        EXPECT_EQ(test::readAll(m_path), QByteArray("notes of the week\n"));
    }
}

// A member of a group folder (2770) puts a second name of the owner's notes at the logger file's
// name: neither a save into it nor Open Record gives the notes a mode of a logger file's, or
// leaves them any other than they had, whether they may be written or not.
TEST_F(SingleTraceRefusals, ASecondNameAtTheLoggerFilesNameKeepsItsMode)
{
    const QString notes = dir.path() + QStringLiteral("/notes.txt");
    {
        QFile f(notes);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("notes of the week\n");
    }
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 02770), 0);
    const struct {
        const char* route;
        std::function<bool()> run;
    } routes[] = {
        {"a save into it", [&] { return save(); }},
        {"Open Record", [&] { return Open_Logger_File(m_path, 1); }},
    };
    for (const mode_t mode : {mode_t(0664), mode_t(0444)}) {
        for (const auto& r : routes) {
            SCOPED_TRACE(std::string(r.route) + ", the notes " + std::to_string(mode));
            ASSERT_NO_FATAL_FAILURE(restore());
            ASSERT_EQ(::chmod(QFile::encodeName(notes).constData(), mode), 0);
            ASSERT_TRUE(QFile::remove(m_path));
            ASSERT_EQ(::link(QFile::encodeName(notes).constData(), QFile::encodeName(m_path).constData()), 0);
            makeDownload(kType, 46399.0, 100);
            EXPECT_FALSE(r.run());
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(notes).constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, mode);
            EXPECT_EQ(test::readAll(notes), QByteArray("notes of the week\n"));
        }
    }
}

// Without /proc, through which every logger file is read, the save's one box says so and that
// the download is still open; nothing is changed.
TEST_F(SingleTraceRefusals, WithoutProcOneBoxSaysToMountIt)
{
    const QString why = test::asSuperuserOfOwnNamespaces(test::kOwnMounts, {dir.path()}, [&] {
        ASSERT_EQ(::mount("none", "/proc", "tmpfs", 0, nullptr), 0) << strerror(errno);
        const QByteArray file = test::readAll(m_path);
        makeDownload(kType, 46399.0, 100);
        bool saved = true;
        const QStringList told = saveTells(saved);
        EXPECT_FALSE(saved);
        ASSERT_EQ(told.size(), 1) << told.join("\n====\n").toStdString();
        EXPECT_TRUE(told[0].contains(QStringLiteral("/proc"))) << told[0].toStdString();
        EXPECT_TRUE(told[0].endsWith(stillOpen())) << told[0].toStdString();
        EXPECT_EQ(test::readAll(m_path), file);
    });
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
}

} // namespace
