// Whether a name still leads to the file held: by the file's identity, never through a link put at
// the name, and nothing at the name leads to no file.
#include "platform/file_identity.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kalvix;
using fileIdentity::Entry;

namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

bool makeFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
}

// What is put at the name of the file held (a regular file) or the folder held after its look.
struct AfterTheLook {
    const char* name;
    void (*put)(const QString& held, const QString& other);
    bool leadsToFile;
};

void PrintTo(const AfterTheLook& c, std::ostream* out) { *out << c.name; }

const AfterTheLook kAfterTheLook[] = {
    {"nothing changed", [](const QString&, const QString&) {}, true},
    {"a second name of it", [](const QString& held, const QString&) {
         const QString second = held + ".2";
         ::link(native(held).constData(), native(second).constData());
         ::unlink(native(held).constData());
         ::rename(native(second).constData(), native(held).constData());
     }, true},
    {"a link to it", [](const QString& held, const QString&) {
         const QString aside = held + ".aside";
         ::rename(native(held).constData(), native(aside).constData());
         ::symlink(native(aside).constData(), native(held).constData());
     }, false},
    {"another file", [](const QString& held, const QString& other) {
         ::rename(native(other).constData(), native(held).constData());
     }, false},
    {"nothing", [](const QString& held, const QString&) { ::unlink(native(held).constData()); }, false},
};

class NameLeadsToFile : public ::testing::TestWithParam<AfterTheLook> {};

// By path and at a folder held by its descriptor alike; a folder at the name is no file.
TEST_P(NameLeadsToFile, ByItsIdentityOnly)
{
    const AfterTheLook& c = GetParam();
    QTemporaryDir dir;
    const QString held = dir.path() + "/QM21T_1.SDB";
    const QString other = dir.path() + "/other.SDB";
    ASSERT_TRUE(makeFile(held));
    ASSERT_TRUE(makeFile(other));
    struct stat judged {};
    ASSERT_EQ(::lstat(native(held).constData(), &judged), 0);
    c.put(held, other);
    EXPECT_EQ(fileIdentity::namesFile(held, judged), c.leadsToFile);
    const int folder = ::open(native(dir.path()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    EXPECT_EQ(fileIdentity::namesFileAt(folder, "QM21T_1.SDB", judged), c.leadsToFile);
    EXPECT_FALSE(fileIdentity::namesFileAt(folder, "QM21T_1.SDB", judged, Entry::Folder));
    ::close(folder);
}

INSTANTIATE_TEST_SUITE_P(FileIdentity, NameLeadsToFile, ::testing::ValuesIn(kAfterTheLook));

// A descriptor's own path is followed to the very file it holds, whatever stands at its name by then.
TEST(FileIdentity, OwnPathLeadsToTheFileHeldWhateverStandsAtItsName)
{
    QTemporaryDir dir;
    const QString held = dir.path() + "/QM21T_1.SDB";
    const QString other = dir.path() + "/other.SDB";
    ASSERT_TRUE(makeFile(held));
    ASSERT_TRUE(makeFile(other));
    const int fd = ::open(native(held).constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const QByteArray own = "/proc/self/fd/" + QByteArray::number(fd);
    struct stat probe {};
    if (::stat(own.constData(), &probe) != 0) {
        ::close(fd);
        GTEST_SKIP() << "no /proc here: a descriptor has no path of its own";
    }
    const auto id = fileIdentity::idOf(fd, Entry::File);
    ASSERT_TRUE(id);
    ASSERT_EQ(::rename(native(other).constData(), native(held).constData()), 0);
    EXPECT_FALSE(fileIdentity::namesFile(held, *id));
    EXPECT_TRUE(fileIdentity::ownPathLeadsTo(own.constData(), *id, Entry::File));
    EXPECT_FALSE(fileIdentity::ownPathLeadsTo(own.constData(), *id, Entry::Folder));
    ::close(fd);
}

} // namespace
