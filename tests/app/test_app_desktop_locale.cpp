// The desktop's regional settings change no number or date of the program: the button issue
// dialog's test of every interface language, and the device windows' words and levels, run
// again as a program started on desktops whose LANG names a language. On the English desktop
// the comma languages still show and read "30,0" and their own dates; on the German one English
// shows "30.0" and "14 Dec 2026".
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace kalvix {
namespace {

TEST(DesktopLocale, IssueDialogKeepsTheInterfaceLanguagesFormOnAnyDesktop)
{
    for (const char* desktop : {"en_US.UTF-8", "de_DE.UTF-8"}) {
        SCOPED_TRACE(desktop);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The desktop speaks through LANG alone; the run is one whole program, not a shard.
        for (const QString& name : env.keys())
            if (name.startsWith(QLatin1String("LC_")) || name == QLatin1String("LANGUAGE")
                || name.startsWith(QLatin1String("GTEST_")))
                env.remove(name);
        env.insert(QStringLiteral("LANG"), QString::fromLatin1(desktop));
        env.insert(QStringLiteral("KALVIX_TEST_DESKTOP"), QString::fromLatin1(desktop));
        QProcess run;
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_filter=ButtonWiring.IssueTakesTheValuesItFilledInInEachLanguage")});
        ASSERT_TRUE(run.waitForFinished(300000)) << "still running after 300 s";
        const QString out = QString::fromLocal8Bit(run.readAll());
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.exitCode(), 0) << out.toStdString();
        EXPECT_TRUE(out.contains(QLatin1String("[  PASSED  ] 1 test."))) << out.toStdString();
    }
}

// The words and levels of the devices' windows in an interface language other than English,
// run again as a program started on a German desktop: the refusals of a read and an Issue the
// 1-Wire adapter cannot do (in Dutch, French, German and Portuguese), a network logger's alarm
// level typed in degrees F and shown in degrees C (Dutch), its log type and store rate (French),
// and the e-mail of a QM340i with its manifests (Portuguese).
TEST(DesktopLocale, TheDevicesWordsAndLevelsKeepTheInterfaceLanguageOnAGermanDesktop)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& name : env.keys())
        if (name.startsWith(QLatin1String("LC_")) || name == QLatin1String("LANGUAGE")
            || name.startsWith(QLatin1String("GTEST_")))
            env.remove(name);
    env.insert(QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8"));
    env.insert(QStringLiteral("KALVIX_TEST_DESKTOP"), QStringLiteral("de_DE.UTF-8"));
    QProcess run;
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=OwserverButtons.ALoggerTheAdapterCannotServeIsRefusedInWordsBeforeAnythingIsWritten:"
                              "AppNetwork.ALevelTypedInFahrenheitShowsWholeInCelsiusAndGoesBackUnchanged:"
                              "AppNetwork.ConfigureShowsHowOftenTheLoggerStoresAndAnUnchangedIssueKeepsIt:"
                              "ProcessLoggerMail.TheEmailOfAType9LoggerCarriesItsUserManifests")});
    ASSERT_TRUE(run.waitForFinished(300000)) << "still running after 300 s";
    const QString out = QString::fromLocal8Bit(run.readAll());
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 0) << out.toStdString();
    if (out.contains(QLatin1String("[  SKIPPED ]")))
        GTEST_SKIP() << "a test skipped itself on the German desktop: " << out.toStdString();
    EXPECT_TRUE(out.contains(QLatin1String("[  PASSED  ] 4 tests."))) << out.toStdString();
}

} // namespace
} // namespace kalvix
