#include <gtest/gtest.h>

#include "platform/profile/ini_file.h"
#include "platform/secrets/file_secret_store.h"
#include "platform/secrets/pass_code_store.h"
#include "shell/config.h"
#include "shell/log.h"
#include "shell/pass_code.h"
#include "support/temp_data_root.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>

#include <sys/stat.h>

namespace kalvix {
namespace {

using secrets::DeviceSecret;
using secrets::SecretStatus;

// Whether the settings text has a PASSCODE key (PROMPT_FOR_PASSCODE is another key).
bool holdsPassCodeKey(const QByteArray& ini)
{
    static const QRegularExpression key(QStringLiteral("(^|\\n)\\s*PASSCODE\\s*="), QRegularExpression::CaseInsensitiveOption);
    return QString::fromUtf8(ini).contains(key);
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class PassCodeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(QFileInfo(Main_Ini_Path()).path());
        setConfigFactsProvider([] { return ConfigFacts{"tester", "", ""}; });
        appConfig() = App_Config{};
    }
    void TearDown() override { setConfigFactsProvider(nullptr); }

    static secrets::PassCodeStore& store() { return secrets::passCodeStore(); }
    static void writeIni(const QByteArray& text)
    {
        QFile f(Main_Ini_Path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

    test::TempDataRoot m_root;
};

// A settings file of an earlier version holds the pass-code in clear: the first load moves it
// into the store and takes it out of the file, once.
TEST_F(PassCodeTest, PassCodeLeftInTheSettingsIsMovedToTheStoreOnce)
{
    struct Case {
        const char* ini;                    // the file's [MAIN_CONFIG] lines
        std::optional<QString> storedBefore;
        qint32 expected;
        std::optional<QString> storedAfter; // nullopt: nothing stored
    };
    const Case cases[] = {
        {"PASSCODE=12345\r\n", {}, 12345, QString("12345")},
        {"PASSCODE= 517293651 \r\n", {}, 517293651, QString("517293651")},
        // Copies under another case of the key and a second copy all go.
        {"passcode=31337\r\nCAL_INTERVAL=12\r\nPassCode=99\r\n", {}, 31337, QString("31337")},
        // Not a pass-code: removed, nothing stored.
        {"PASSCODE=12ab\r\n", {}, 517293651, {}},
        {"PASSCODE=1234567890\r\n", {}, 517293651, {}},
        {"PASSCODE=-5\r\n", {}, 517293651, {}},
        // A code set since in the store is newer than a copy left in the file.
        {"PASSCODE=12345\r\n", QString("777"), 777, QString("777")},
        {"CAL_INTERVAL=12\r\n", {}, 517293651, {}},
        {"CAL_INTERVAL=12\r\n", QString("4242"), 4242, QString("4242")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        ASSERT_TRUE(store().remove(DeviceSecret::SerialLoggerPassCode).ok());
        if (c.storedBefore) {
            ASSERT_TRUE(store().write(DeviceSecret::SerialLoggerPassCode, *c.storedBefore).ok());
        }
        writeIni(QByteArray("[MAIN_CONFIG]\r\nCOMPANY_NAME=Acme\r\n") + c.ini + "[ONEWIRE]\r\nPORT=1\r\n");
        Clear_Log_File();

        Load_Config();
        EXPECT_EQ(appConfig().Pass_Code, c.expected);
        EXPECT_FALSE(appConfig().Pass_Code_Unreadable);
        const QByteArray ini = fileBytes(Main_Ini_Path());
        EXPECT_FALSE(holdsPassCodeKey(ini)) << ini.constData();
        EXPECT_TRUE(ini.contains("COMPANY_NAME=Acme"));
        EXPECT_TRUE(ini.contains("[ONEWIRE]"));
        const secrets::SecretResult after = store().read(DeviceSecret::SerialLoggerPassCode);
        if (c.storedAfter) {
            ASSERT_TRUE(after.ok()) << after.error.toStdString();
            EXPECT_EQ(after.value, *c.storedAfter);
        } else {
            EXPECT_EQ(after.status, SecretStatus::NotFound);
        }
        if (c.expected != 517293651) {
            EXPECT_FALSE(fileBytes(Log_File_Path()).contains(QByteArray::number(c.expected)));
        }

        // Later loads and saves find it in the store and never write it back.
        appConfig().Pass_Code = 0;
        Save_Config();
        Read_Main_Config();
        EXPECT_EQ(appConfig().Pass_Code, c.expected);
        EXPECT_FALSE(holdsPassCodeKey(fileBytes(Main_Ini_Path())));
    }
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(secrets::FileSecretStore::defaultPath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(QFileInfo(secrets::FileSecretStore::defaultPath()).path(), QFileInfo(Main_Ini_Path()).path());
}

TEST_F(PassCodeTest, PassCodeStaysInTheSettingsWhileTheStoreCannotTakeIt)
{
    const QString path = secrets::FileSecretStore::defaultPath();
    ASSERT_TRUE(QDir().mkpath(path));   // a folder in the file's place: unreadable, unwritable
    writeIni("[MAIN_CONFIG]\r\nPASSCODE=24680\r\n");
    Load_Config();
    EXPECT_EQ(appConfig().Pass_Code, 24680);
    EXPECT_EQ(Read_Ini_String(Main_Ini_Path(), "MAIN_CONFIG", "PASSCODE"), QStringLiteral("24680"));

    // Once the store works again, the next load moves it.
    ASSERT_TRUE(QDir(path).removeRecursively());
    Read_Main_Config();
    EXPECT_EQ(appConfig().Pass_Code, 24680);
    EXPECT_EQ(Read_Ini_String(Main_Ini_Path(), "MAIN_CONFIG", "PASSCODE"), kIniAbsent);
    EXPECT_EQ(store().read(DeviceSecret::SerialLoggerPassCode).value, QStringLiteral("24680"));
}

TEST_F(PassCodeTest, UnreadableStoreIsFlaggedNotTakenForTheDefault)
{
    struct Case {
        const char* why;
        QByteArray file;   // the store's file
    };
    // The store's file as this program writes it, holding one entry.
    const auto written = [](const QString& value) {
        QTemporaryDir dir;
        const QString path = dir.filePath("Kalvix4.secrets");
        secrets::FileSecretStore([path] { return path; }).write(secrets::secretKeyName(DeviceSecret::SerialLoggerPassCode), value);
        return fileBytes(path);
    };
    const Case cases[] = {
        // Kept in a keyring that this session does not have.
        {"keyring gone", written("keyring")},
        {"damaged value", written("file:12x")},
        {"damaged entry", "#kalvix-secrets 2\nserial-logger/pass-code\t%%%\t3\t0123456789abcdef\n"},
        // Lines without the file's header are no entries, whole as they may look.
        {"no header", "serial-logger/pass-code\t" + QByteArray("file:4711").toBase64() + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const QString path = secrets::FileSecretStore::defaultPath();
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.file);
        f.close();
        Load_Config();
        EXPECT_TRUE(appConfig().Pass_Code_Unreadable);
        EXPECT_EQ(appConfig().Pass_Code, 517293651);
        EXPECT_FALSE(Load_Pass_Code(appConfig(), Main_Ini_Path()));

        ASSERT_TRUE(Save_Pass_Code(13579));
        EXPECT_TRUE(Load_Pass_Code(appConfig(), Main_Ini_Path()));
        EXPECT_FALSE(appConfig().Pass_Code_Unreadable);
        EXPECT_EQ(appConfig().Pass_Code, 13579);
    }
}

// A store written by this program and damaged since: the pass-code is never a part of the
// stored one nor the default taken for "never stored".
TEST_F(PassCodeTest, DamagedStoredPassCodeIsNeverUsed)
{
    const QByteArray value = QByteArray("file:4711").toBase64();
    const std::pair<const char*, std::function<QByteArray(QByteArray)>> damages[] = {
        {"value cut short", [&](QByteArray f) { return f.replace(value, value.left(4)); }},
        {"name damaged", [](QByteArray f) { return f.replace("serial-logger", "serial-l0gger"); }},
        {"file cut", [&](QByteArray f) { return f.left(f.indexOf(value) + value.size()); }},
        // "ZmlsZTo0" decodes whole, as "file:4".
        {"header lost, then cut",
         [&](QByteArray f) {
             const QByteArray rest = f.mid(f.indexOf('\n') + 1);
             return rest.left(rest.indexOf(value) + 8);
         }},
    };
    for (const auto& [why, damage] : damages) {
        SCOPED_TRACE(why);
        ASSERT_TRUE(Save_Pass_Code(4711));
        const QString path = secrets::FileSecretStore::defaultPath();
        const QByteArray damaged = damage(fileBytes(path));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(damaged);
        f.close();
        EXPECT_FALSE(Load_Pass_Code(appConfig(), Main_Ini_Path()));
        EXPECT_TRUE(appConfig().Pass_Code_Unreadable);
        EXPECT_EQ(appConfig().Pass_Code, 517293651);
    }
}

} // namespace
} // namespace kalvix
