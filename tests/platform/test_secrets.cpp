#include <gtest/gtest.h>

#include "platform/secrets/file_secret_store.h"
#include "platform/secrets/keychain_secret_store.h"
#include "platform/secrets/pass_code_store.h"
#include "support/file_modes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <functional>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kalvix::secrets {
namespace {

using kalvix::test::modeOf;

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class FileSecretStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.path() + "/Config/Kalvix4.secrets";
    FileSecretStore store{[this] { return path; }};
};

TEST_F(FileSecretStoreTest, EntriesRoundTripInAFileOnlyTheOwnerCanRead)
{
    const QMap<QString, QString> entries = {
        {"serial-logger/pass-code", "517293651"},
        {"network-logger/pass-code", QString::fromUtf8("pässwörd\twith tab\nand line")},
        {"mk3-tag/pass-code", ""},
    };
    EXPECT_EQ(store.read("serial-logger/pass-code").status, SecretStatus::NotFound);   // no file yet
    for (auto it = entries.begin(); it != entries.end(); ++it)
        ASSERT_TRUE(store.write(it.key(), it.value()).ok());
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        const SecretResult r = store.read(it.key());
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r.value, it.value());
    }
    EXPECT_EQ(modeOf(path), 0600);
    // The file was replaced whole each time: no temporary file is left beside it.
    EXPECT_EQ(QDir(dir.path() + "/Config").entryList(QDir::Files | QDir::Hidden), QStringList{"Kalvix4.secrets"});

    ASSERT_TRUE(store.write("serial-logger/pass-code", "42").ok());
    EXPECT_EQ(store.read("serial-logger/pass-code").value, "42");
    ASSERT_TRUE(store.remove("serial-logger/pass-code").ok());
    EXPECT_EQ(store.read("serial-logger/pass-code").status, SecretStatus::NotFound);
    EXPECT_TRUE(store.remove("serial-logger/pass-code").ok());   // already gone
    EXPECT_EQ(store.read("mk3-tag/pass-code").value, "");
    EXPECT_EQ(store.read("network-logger/pass-code").value, entries.value("network-logger/pass-code"));
    EXPECT_EQ(modeOf(path), 0600);
}

TEST_F(FileSecretStoreTest, WidenedPermissionsAreClosedAgainAndDamagedLinesDoNotHideGoodOnes)
{
    ASSERT_TRUE(store.write("a", "first").ok());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("garbage without a tab\n\tno name\nb\t" + QByteArray("second").toBase64() + "\n");
    f.close();
    ::chmod(QFile::encodeName(path).constData(), 0644);

    // The entry without check data cannot be told from a damaged one: it is not used.
    EXPECT_EQ(store.read("b").status, SecretStatus::Failed);
    EXPECT_EQ(store.read("a").value, "first");
    EXPECT_EQ(modeOf(path), 0600);
    ASSERT_TRUE(store.write("c", "third").ok());
    EXPECT_EQ(store.read("a").value, "first");
    EXPECT_EQ(store.read("c").value, "third");
    EXPECT_EQ(store.read("b").status, SecretStatus::NotFound);   // the damage went with the rewrite
    EXPECT_FALSE(bytesOf(path).contains("garbage"));
}

// One file per case, as a store written by this program and then damaged would hold it.
struct DamageCase {
    const char* name;
    std::function<QByteArray(const QByteArray& file)> damage;
    SecretStatus status;   // of the read of "serial-logger/pass-code"
    const char* value;
};

class SecretFileDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(SecretFileDamage, ADamagedEntryReadsAsUnreadableNeverAsAnotherValue)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/Kalvix4.secrets";
    FileSecretStore store([path] { return path; });
    ASSERT_TRUE(store.write("serial-logger/pass-code", "file:4711").ok());
    ASSERT_TRUE(store.write("mk3-tag/pass-code", "keyring").ok());
    const QByteArray damaged = GetParam().damage(bytesOf(path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(damaged);
    f.close();
    const SecretResult r = store.read("serial-logger/pass-code");
    EXPECT_EQ(r.status, GetParam().status);
    EXPECT_EQ(r.value, QString::fromLatin1(GetParam().value));
}

const QByteArray kValue = QByteArray("file:4711").toBase64();   // "ZmlsZTo0NzEx"

const DamageCase kDamage[] = {
    {"Intact", [](const QByteArray& f) { return f; }, SecretStatus::Ok, "file:4711"},
    {"ValueCutShort", [](const QByteArray& f) { return QByteArray(f).replace(kValue, kValue.left(8)); }, SecretStatus::Failed, ""},
    {"ValueByteChanged", [](const QByteArray& f) { return QByteArray(f).replace("ZmlsZTo0NzEx", "ZmlsZTo0NzEy"); }, SecretStatus::Failed, ""},
    {"NameChanged", [](const QByteArray& f) { return QByteArray(f).replace("serial-logger", "serial-loggex"); }, SecretStatus::Failed, ""},
    {"CheckDataCut", [](const QByteArray& f) { return f.left(f.indexOf(kValue) + kValue.size()) + "\n"; }, SecretStatus::Failed, ""},
    {"FileCutInTheEntry", [](const QByteArray& f) { return f.left(f.indexOf(kValue) + 4); }, SecretStatus::Failed, ""},
    {"OtherEntryDamaged", [](const QByteArray& f) { return QByteArray(f).replace("mk3-tag", "mk3-tax"); }, SecretStatus::Ok, "file:4711"},
    // Without the header no line is an entry, however whole it looks: a value cut at a
    // multiple of four Base64 characters would decode as another code.
    {"HeaderLost", [](const QByteArray& f) { return f.mid(f.indexOf('\n') + 1); }, SecretStatus::Failed, ""},
    {"HeaderLostThenCut",
     [](const QByteArray& f) {
         const QByteArray rest = f.mid(f.indexOf('\n') + 1);
         return rest.left(rest.indexOf(kValue) + 8);
     },
     SecretStatus::Failed, ""},
    {"EmptyFile", [](const QByteArray&) { return QByteArray(); }, SecretStatus::Failed, ""},
    {"LinesWithoutCheckData", [](const QByteArray&) { return "serial-logger/pass-code\t" + kValue + "\n"; }, SecretStatus::Failed, ""},
    {"LinesWithoutCheckDataCut", [](const QByteArray&) { return "serial-logger/pass-code\t" + kValue.left(8) + "\n"; },
     SecretStatus::Failed, ""},
    // A damaged file never says "not stored", not even for an entry it does not name.
    {"LinesWithoutCheckDataForAnother", [](const QByteArray&) { return "mk3-tag/pass-code\t" + QByteArray("keyring").toBase64() + "\n"; },
     SecretStatus::Failed, ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, SecretFileDamage, ::testing::ValuesIn(kDamage),
                         [](const ::testing::TestParamInfo<DamageCase>& i) { return std::string(i.param.name); });

// Any one bit of the header line changed, then the file cut inside a value where the Base64
// groups still decode: nothing reads as a (shorter) code.
TEST(SecretFileHeader, EveryChangedBitOfTheHeaderMakesTheFileDamaged)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/Kalvix4.secrets";
    FileSecretStore store([path] { return path; });
    const QByteArray value = QByteArray("file:16714275").toBase64();   // "ZmlsZToxNjcxNDI3NQ=="
    ASSERT_TRUE(store.write("serial-logger/pass-code", "file:16714275").ok());
    const QByteArray intact = bytesOf(path);
    const qsizetype headerEnd = intact.indexOf('\n') + 1;
    const QByteArray cut = intact.left(intact.indexOf(value) + 16);   // "file:1671427" as a whole value
    for (qsizetype at = 0; at < headerEnd; ++at)
        for (int bit = 0; bit < 8; ++bit) {
            for (const QByteArray& file : {intact, cut}) {
                QByteArray damaged = file;
                damaged[at] = char(damaged[at] ^ (1 << bit));
                QFile f(path);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                f.write(damaged);
                f.close();
                const SecretResult r = store.read("serial-logger/pass-code");
                EXPECT_EQ(r.status, SecretStatus::Failed) << "byte " << at << " bit " << bit << (file.size() < intact.size() ? " cut" : "");
                EXPECT_TRUE(r.value.isEmpty());
            }
        }
}

// A damaged file does not lock the store for ever: the user gives the codes again and the
// next write starts the file afresh, holding only what was written since.
TEST_F(FileSecretStoreTest, AFileWithoutTheHeaderIsStartedAfreshAtTheNextWrite)
{
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/Config"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("serial-logger/pass-code\t" + QByteArray("file:4711").toBase64() + "\n");
    f.close();
    EXPECT_EQ(store.read("serial-logger/pass-code").status, SecretStatus::Failed);
    ASSERT_TRUE(store.write("mk3-tag/pass-code", "keyring").ok());
    EXPECT_EQ(store.read("mk3-tag/pass-code").value, "keyring");
    EXPECT_EQ(store.read("serial-logger/pass-code").status, SecretStatus::NotFound);
    EXPECT_TRUE(bytesOf(path).startsWith("#kalvix-secrets 2\n"));
    EXPECT_FALSE(bytesOf(path).contains(QByteArray("file:4711").toBase64()));
}

// What stands at the file's place but is not a file of the user's is not read, and nothing
// waits for it.
TEST_F(FileSecretStoreTest, OnlyARegularFileOfTheUserIsReadAndNothingBlocks)
{
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/Config"));
    const QByteArray native = QFile::encodeName(path);
    ASSERT_EQ(::mkfifo(native.constData(), 0600), 0);
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(store.read("serial-logger/pass-code").status, SecretStatus::Failed);
    EXPECT_LT(t.elapsed(), 2000);
    ASSERT_EQ(::unlink(native.constData()), 0);

    const QString target = dir.path() + "/elsewhere";
    FileSecretStore other([target] { return target; });
    ASSERT_TRUE(other.write("serial-logger/pass-code", "file:4711").ok());
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), native.constData()), 0);
    EXPECT_EQ(store.read("serial-logger/pass-code").status, SecretStatus::Failed);
    ASSERT_EQ(::unlink(native.constData()), 0);

    if (::geteuid() == 0) {
        // Only root can give the file to someone else.
        ASSERT_TRUE(store.write("serial-logger/pass-code", "file:4711").ok());
        ASSERT_EQ(::chown(native.constData(), 65534, 65534), 0);
        const SecretResult r = store.read("serial-logger/pass-code");
        EXPECT_EQ(r.status, SecretStatus::Failed);
        EXPECT_TRUE(r.value.isEmpty());
    }
}

TEST_F(FileSecretStoreTest, WhatCannotBeStoredIsAFailureNotALoss)
{
    ASSERT_TRUE(QDir().mkpath(path));   // a folder where the file should be
    EXPECT_EQ(store.read("a").status, SecretStatus::Failed);
    EXPECT_EQ(store.write("a", "x").status, SecretStatus::Failed);
    ASSERT_TRUE(QDir(path).removeRecursively());
    EXPECT_EQ(store.write("bad\tname", "x").status, SecretStatus::Failed);
    EXPECT_EQ(store.write("", "x").status, SecretStatus::Failed);
}

// A keyring whose answers the test chooses.
class FakeKeyring final : public SecretStore {
public:
    SecretStatus answer = SecretStatus::Ok;   // Ok: works; otherwise every call answers this
    QMap<QString, QString> entries;
    int calls = 0;

    SecretResult read(const QString& key) override
    {
        ++calls;
        if (answer != SecretStatus::Ok)
            return {answer, {}, "keyring: test"};
        if (!entries.contains(key))
            return {SecretStatus::NotFound, {}, {}};
        return {SecretStatus::Ok, entries.value(key), {}};
    }
    SecretResult write(const QString& key, const QString& value) override
    {
        ++calls;
        if (answer != SecretStatus::Ok)
            return {answer, {}, "keyring: test"};
        entries.insert(key, value);
        return {SecretStatus::Ok, {}, {}};
    }
    SecretResult remove(const QString& key) override
    {
        ++calls;
        if (answer != SecretStatus::Ok)
            return {answer, {}, "keyring: test"};
        entries.remove(key);
        return {SecretStatus::Ok, {}, {}};
    }
};

class PassCodeStoreTest : public ::testing::Test {
protected:
    // A store over the test's file and a keyring it can still reach after handing it over.
    PassCodeStore make(SecretStatus keyringAnswer)
    {
        auto keyring = std::make_unique<FakeKeyring>();
        keyring->answer = keyringAnswer;
        keyring->entries = keyringEntries;
        lastKeyring = keyring.get();
        return PassCodeStore(std::move(keyring), std::make_unique<FileSecretStore>([this] { return path; }));
    }

    QTemporaryDir dir;
    QString path = dir.path() + "/Kalvix4.secrets";
    QMap<QString, QString> keyringEntries;
    FakeKeyring* lastKeyring = nullptr;
};

TEST_F(PassCodeStoreTest, WithAKeyringTheFileOnlyRecordsWhereTheSecretIs)
{
    PassCodeStore store = make(SecretStatus::Ok);
    ASSERT_TRUE(store.write(DeviceSecret::SerialLoggerPassCode, "918273645").ok());
    EXPECT_EQ(lastKeyring->entries.value("serial-logger/pass-code"), "918273645");
    EXPECT_FALSE(bytesOf(path).contains(QByteArray("918273645").toBase64()));
    EXPECT_FALSE(bytesOf(path).contains("918273645"));
    EXPECT_EQ(store.read(DeviceSecret::SerialLoggerPassCode).value, "918273645");
    EXPECT_EQ(store.read(DeviceSecret::Mk3TagPassCode).status, SecretStatus::NotFound);

    // Another session without the keyring: the secret is reported unreadable, not absent.
    keyringEntries = lastKeyring->entries;
    for (const SecretStatus gone : {SecretStatus::Unavailable, SecretStatus::Failed}) {
        PassCodeStore later = make(gone);
        EXPECT_EQ(later.read(DeviceSecret::SerialLoggerPassCode).status, SecretStatus::Failed);
    }
    // A keyring that lost the entry: the same.
    keyringEntries.clear();
    PassCodeStore emptied = make(SecretStatus::Ok);
    EXPECT_EQ(emptied.read(DeviceSecret::SerialLoggerPassCode).status, SecretStatus::Failed);

    PassCodeStore again = make(SecretStatus::Ok);
    lastKeyring->entries.insert("serial-logger/pass-code", "918273645");
    ASSERT_TRUE(again.remove(DeviceSecret::SerialLoggerPassCode).ok());
    EXPECT_TRUE(lastKeyring->entries.isEmpty());
    EXPECT_EQ(again.read(DeviceSecret::SerialLoggerPassCode).status, SecretStatus::NotFound);
}

TEST_F(PassCodeStoreTest, WithoutAKeyringTheFileKeepsTheSecretAndTheKeyringIsAskedOnce)
{
    PassCodeStore store = make(SecretStatus::Unavailable);
    ASSERT_TRUE(store.write(DeviceSecret::SerialLoggerPassCode, "1234").ok());
    ASSERT_TRUE(store.write(DeviceSecret::NetworkLoggerPassCode, "abcd").ok());
    EXPECT_EQ(lastKeyring->calls, 1);
    EXPECT_TRUE(store.usingFileOnly());
    EXPECT_EQ(store.read(DeviceSecret::SerialLoggerPassCode).value, "1234");
    EXPECT_EQ(store.read(DeviceSecret::NetworkLoggerPassCode).value, "abcd");
    EXPECT_EQ(modeOf(path), 0600);

    // The keyring is back in a later session: the secret in the file is still found, and the
    // next write moves it into the keyring and out of the file.
    PassCodeStore later = make(SecretStatus::Ok);
    EXPECT_EQ(later.read(DeviceSecret::SerialLoggerPassCode).value, "1234");
    ASSERT_TRUE(later.write(DeviceSecret::SerialLoggerPassCode, "5678").ok());
    EXPECT_EQ(lastKeyring->entries.value("serial-logger/pass-code"), "5678");
    EXPECT_FALSE(bytesOf(path).contains(QByteArray("file:5678").toBase64()));
    EXPECT_EQ(later.read(DeviceSecret::SerialLoggerPassCode).value, "5678");
}

TEST_F(PassCodeStoreTest, AKeyringThatRefusesIsReportedAndTheFileIsNotUsedInstead)
{
    PassCodeStore store = make(SecretStatus::Failed);
    const SecretResult r = store.write(DeviceSecret::SerialLoggerPassCode, "1234");
    EXPECT_EQ(r.status, SecretStatus::Failed);
    EXPECT_FALSE(r.error.contains("1234"));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(store.usingFileOnly());
}

// libsecret, which QtKeychain loads, talks over GLib's own connection to the session bus, and
// GLib ends the process with SIGTERM once that bus goes away (what a desktop session's end should
// do): told not to here, before the private bus ends, so that the tests after this one run on.
void outliveTheSessionBus(const QByteArray& address)
{
    void* gio = ::dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (!gio)
        return; // GLib's D-Bus was never loaded: nothing here holds the bus
    using BusGet = void* (*)(int type, void* cancellable, void** error);
    using SetExitOnClose = void (*)(void* connection, int exitOnClose);
    using Unref = void (*)(void* object);
    const auto get = reinterpret_cast<BusGet>(::dlsym(gio, "g_bus_get_sync"));
    const auto set = reinterpret_cast<SetExitOnClose>(::dlsym(gio, "g_dbus_connection_set_exit_on_close"));
    const auto unref = reinterpret_cast<Unref>(::dlsym(gio, "g_object_unref"));
    if (get && set && unref) {
        // The connection GLib already holds; asked with the private bus's address, so that no
        // other bus is ever started or reached for it.
        const QByteArray before = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        constexpr int kSessionBus = 2; // G_BUS_TYPE_SESSION
        if (void* bus = get(kSessionBus, nullptr, nullptr)) {
            set(bus, 0);
            unref(bus);
        }
        qputenv("DBUS_SESSION_BUS_ADDRESS", before);
    }
    ::dlclose(gio);
}

// A private session bus with GNOME Keyring's secret service on it, for this process only.
class PrivateKeyring {
public:
    ~PrivateKeyring()
    {
        if (!m_address.isEmpty())
            outliveTheSessionBus(m_address);
        for (QProcess* p : {&m_keyring, &m_bus}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }

    // Empty when it runs; otherwise why it cannot.
    QString start()
    {
        const QString bus = QStandardPaths::findExecutable("dbus-daemon");
        const QString daemon = QStandardPaths::findExecutable("gnome-keyring-daemon");
        if (bus.isEmpty() || daemon.isEmpty())
            return "dbus-daemon or gnome-keyring-daemon is not installed (scripts/deps.sh installs both)";
        if (!m_home.isValid())
            return "no temporary folder";
        // A bus that starts no services of its own: the one keyring daemon is the one started
        // here, in a home of its own, and nothing outlives the test.
        const QString config = m_home.path() + "/bus.conf";
        {
            QFile f(config);
            if (!f.open(QIODevice::WriteOnly))
                return "cannot write the bus configuration";
            f.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                    " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                    "<busconfig><type>session</type><listen>unix:tmpdir=" + QFile::encodeName(m_home.path()) + "</listen>"
                    "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                    "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        }
        m_bus.start(bus, {"--config-file=" + config, "--nofork", "--nopidfile", "--print-address=1"});
        if (!m_bus.waitForStarted(5000) || !m_bus.waitForReadyRead(10000))
            return "the session bus did not start: " + m_bus.errorString();
        const QByteArray address = m_bus.readLine().trimmed();
        if (address.isEmpty())
            return "the session bus gave no address";
        m_address = address;

        QDir().mkpath(m_home.path() + "/run");
        QFile::setPermissions(m_home.path() + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromUtf8(address));
        env.insert("HOME", m_home.path());
        env.insert("XDG_DATA_HOME", m_home.path() + "/data");
        env.insert("XDG_RUNTIME_DIR", m_home.path() + "/run");
        m_keyring.setProcessEnvironment(env);
        m_keyring.setProcessChannelMode(QProcess::MergedChannels);
        // --unlock reads the login keyring's password from standard input and creates it.
        m_keyring.start(daemon, {"--foreground", "--unlock", "--components=secrets"});
        if (!m_keyring.waitForStarted(5000))
            return "gnome-keyring-daemon did not start: " + m_keyring.errorString();
        m_keyring.write("kalvix-test\n");
        m_keyring.closeWriteChannel();

        // Only QtKeychain talks to the session bus in this process, and not before now.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        return {};
    }

    QString output() { return QString::fromUtf8(m_keyring.readAll()); }

private:
    QTemporaryDir m_home;
    QProcess m_bus;
    QProcess m_keyring;
    QByteArray m_address;
};

TEST(KeychainSecretStoreTest, SecretsGoToTheDesktopKeyringWhenOneRuns)
{
    const QByteArray oldBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    PrivateKeyring keyring;
    if (const QString why = keyring.start(); !why.isEmpty()) {
        GTEST_SKIP() << "no secret service can be started here: " << why.toStdString();
    }

    KeychainSecretStore store("Kalvix4 test", std::chrono::seconds(10));
    // The service takes a moment to own its name on the bus.
    SecretResult w;
    QElapsedTimer waited;
    waited.start();
    do {
        w = store.write("serial-logger/pass-code", "246813579");
        if (w.ok())
            break;
        QThread::msleep(200);
    } while (waited.elapsed() < 15000);
    if (!w.ok()) {
        qputenv("DBUS_SESSION_BUS_ADDRESS", oldBus);
        GTEST_SKIP() << "the secret service did not take a secret: " << w.error.toStdString() << " "
                     << keyring.output().toStdString();
    }
    SecretResult r = store.read("serial-logger/pass-code");
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(r.value, "246813579");
    EXPECT_EQ(store.read("mk3-tag/pass-code").status, SecretStatus::NotFound);

    // Through the program's store: the keyring holds it and the file only says so.
    QTemporaryDir dir;
    const QString path = dir.path() + "/Kalvix4.secrets";
    PassCodeStore passCodes(std::make_unique<KeychainSecretStore>("Kalvix4 test", std::chrono::seconds(10)),
                            std::make_unique<FileSecretStore>([&] { return path; }));
    ASSERT_TRUE(passCodes.write(DeviceSecret::NetworkLoggerPassCode, "net-secret").ok());
    EXPECT_FALSE(passCodes.usingFileOnly());
    EXPECT_EQ(store.read("network-logger/pass-code").value, "net-secret");
    EXPECT_FALSE(bytesOf(path).contains(QByteArray("net-secret").toBase64()));
    EXPECT_EQ(passCodes.read(DeviceSecret::NetworkLoggerPassCode).value, "net-secret");
    ASSERT_TRUE(passCodes.remove(DeviceSecret::NetworkLoggerPassCode).ok());
    EXPECT_EQ(store.read("network-logger/pass-code").status, SecretStatus::NotFound);

    ASSERT_TRUE(store.remove("serial-logger/pass-code").ok());
    EXPECT_EQ(store.read("serial-logger/pass-code").status, SecretStatus::NotFound);
    EXPECT_TRUE(store.remove("serial-logger/pass-code").ok());
    qputenv("DBUS_SESSION_BUS_ADDRESS", oldBus);
}

} // namespace
} // namespace kalvix::secrets
