// The words a user is shown for an error the system reports: the errors met on a disk in the
// words the program installs, the rest (and all of them where none are installed) in the
// system's own; a text Qt made of an errno is said the same way.
#include "platform/system_error_text.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

using namespace kalvix;

namespace {

QString systemsOwn(int err) { return QString::fromLocal8Bit(std::strerror(err)).trimmed(); }

QString wordsOf(SystemError e) { return QStringLiteral("words %1").arg(int(e)); }

// Installs the words above for one test.
class InstalledWords : public ::testing::Test {
protected:
    void SetUp() override { setSystemErrorWords(&wordsOf); }
    void TearDown() override { setSystemErrorWords({}); }
};

struct Case {
    int err;
    SystemError error;
};

const Case kErrorsAUserMeets[] = {
    {ENOSPC, SystemError::NoRoom},     {EACCES, SystemError::NoAccess},   {EPERM, SystemError::NoAccess},
    {EROFS, SystemError::ReadOnly},    {EIO, SystemError::InputOutput},   {EDQUOT, SystemError::QuotaUsedUp},
    {EFBIG, SystemError::TooLarge},
};

} // namespace

TEST(SystemErrorText, WithoutWordsEveryErrorIsTheSystemsOwnText)
{
    for (const Case& c : kErrorsAUserMeets)
        EXPECT_EQ(systemErrorText(c.err), systemsOwn(c.err)) << c.err;
    EXPECT_EQ(systemErrorTextOf(qt_error_string(EIO)), qt_error_string(EIO));
}

TEST_F(InstalledWords, TheErrorsAUserMeetsAreSaidInTheProgramsWordsAndTheRestInTheSystems)
{
    for (const Case& c : kErrorsAUserMeets) {
        SCOPED_TRACE(c.err);
        EXPECT_EQ(userSystemError(c.err), c.error);
        EXPECT_EQ(systemErrorText(c.err), wordsOf(c.error));
        // Qt keeps only its text of the errno (English for some, the system's for others).
        EXPECT_EQ(systemErrorTextOf(qt_error_string(c.err)), wordsOf(c.error));
    }
    for (int other : {ENOENT, EEXIST, ENOTDIR, EMFILE, ECONNREFUSED}) {
        SCOPED_TRACE(other);
        EXPECT_FALSE(userSystemError(other).has_value());
        EXPECT_EQ(systemErrorText(other), systemsOwn(other));
        EXPECT_EQ(systemErrorTextOf(qt_error_string(other)), qt_error_string(other));
    }
    // Qt's own words, and no words at all, stay as they are.
    EXPECT_EQ(systemErrorTextOf(QStringLiteral("Unknown error")), QStringLiteral("Unknown error"));
    EXPECT_EQ(systemErrorTextOf(QString()), QString());
}

TEST_F(InstalledWords, WordsThatAreEmptyLeaveTheSystemsOwnText)
{
    setSystemErrorWords([](SystemError) { return QString(); });
    EXPECT_EQ(systemErrorText(EIO), systemsOwn(EIO));
}

// A disk that is full, as the system reports it to a file written through Qt: the device
// /dev/full answers every write with ENOSPC, to any user.
TEST_F(InstalledWords, AFullDiskMetThroughQtIsSaidInTheProgramsWords)
{
    QFile full(QStringLiteral("/dev/full"));
    if (!full.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        GTEST_SKIP() << "/dev/full cannot be opened here: " << full.errorString().toStdString();
    EXPECT_EQ(full.write("reading"), -1);
    EXPECT_EQ(fileErrorText(full), wordsOf(SystemError::NoRoom)) << full.errorString().toStdString();
}
