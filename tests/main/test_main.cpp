#include <gtest/gtest.h>

#include "platform/secrets/file_secret_store.h"
#include "platform/secrets/pass_code_store.h"
#include "shell/qt_translations.h"
#include "shell/strings.h"
#include "support/private_home.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <sqlcipher/sqlite3.h>

namespace {

// Every test case that skips itself adds a line to the file KALVIX_TEST_SKIP_LOG names (its
// name and why), so that scripts/test.sh can say how many were left out and why: CTest counts
// a shard that skipped some cases as passed.
class SkipLog final : public ::testing::EmptyTestEventListener {
public:
    explicit SkipLog(QString path) : m_path(std::move(path)) {}
    void OnTestEnd(const ::testing::TestInfo& info) override
    {
        const ::testing::TestResult* result = info.result();
        if (!result || !result->Skipped())
            return;
        QString why;
        for (int i = 0; i < result->total_part_count(); ++i)
            if (result->GetTestPartResult(i).skipped())
                why = QString::fromUtf8(result->GetTestPartResult(i).message()).simplified();
        QFile log(m_path);
        // Shards run at once: each line goes out in one append.
        if (log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
            log.write(QStringLiteral("%1.%2: %3\n").arg(QString::fromUtf8(info.test_suite_name()),
                                                      QString::fromUtf8(info.name()), why).toUtf8());
    }

private:
    QString m_path;
};

// The offscreen platform says at every turn what it cannot do (grab the keyboard, raise a
// window, pass size hints on), a hundred lines around a failure's own. Those notes, and the
// rest of the platform layer's (qt.qpa.*) warnings, are left out; every other message, the
// program's own warnings among them, goes on to Qt's handler as before.
QtMessageHandler qtHandler = nullptr;

bool isPlatformChatter(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type != QtDebugMsg && type != QtInfoMsg && type != QtWarningMsg)
        return false;
    if (context.category && QLatin1StringView(context.category).startsWith(QLatin1StringView("qt.qpa.")))
        return true;
    return text.startsWith(QLatin1StringView("This plugin does not support "));
}

void filterPlatformChatter(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (isPlatformChatter(type, context, text))
        return;
    if (qtHandler)
        qtHandler(type, context, text);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
constexpr bool kAddressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool kAddressSanitizer = false;
#endif

} // namespace

// One QApplication for every test executable, offscreen, with a temporary data root and home
// so that no test ever touches the user's own settings, data files or home.
int main(int argc, char** argv)
{
    // SQLite gives each connection a first block for a hundred pages of its cache (some 440 KB),
    // which the sanitizers' allocator maps afresh each time and a connection that reads a page
    // or two (one for each password tried on a file) hardly uses: those blocks made half the
    // page faults of the data-file tests. Pages come one at a time instead, each a block whose
    // bounds the sanitizers see.
    if (kAddressSanitizer)
        sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
    const kalvix::test::PrivateHome home;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qtHandler = qInstallMessageHandler(filterPlatformChatter);
    QTemporaryDir root;
    qputenv("KALVIX_DATA_ROOT", root.path().toUtf8());
    // Without a session Qt would make its runtime folder in the system's temporary folder and
    // leave it there.
    QTemporaryDir runtime;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    QApplication app(argc, argv);
    // As the program does before its first window: numbers and dates in the form of the
    // interface language (English until a test chooses another), not the machine's LANG.
    kalvix::Apply_Interface_Locale(kalvix::currentLanguageOffset());
    // Pass-codes go to a file in the temporary data root: no test writes into the desktop
    // keyring of the machine it runs on (the keyring's own tests start a private one).
    kalvix::secrets::setPassCodeStore(std::make_unique<kalvix::secrets::PassCodeStore>(
        nullptr, std::make_unique<kalvix::secrets::FileSecretStore>(&kalvix::secrets::FileSecretStore::defaultPath)));
    ::testing::InitGoogleTest(&argc, argv);
    if (const QString skipLog = qEnvironmentVariable("KALVIX_TEST_SKIP_LOG"); !skipLog.isEmpty())
        ::testing::UnitTest::GetInstance()->listeners().Append(new SkipLog(skipLog));
    return RUN_ALL_TESTS();
}
