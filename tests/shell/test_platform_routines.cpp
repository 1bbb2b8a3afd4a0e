/*
 * Tests the routines between the program and the operating system: folders, file dates, opening
 * addresses, key filtering, locale values and names. Many tests are tables of inputs with expected
 * results, and those that touch files work in a QTemporaryDir. Routines that report to the user
 * run under ScriptedPrompts, so their messages can be compared. Tests that change something shared
 * by the whole process, such as TMPDIR, PATH or the URL opener, put it back before they end.
 * Checks that rest on file modes go through test::withoutSuperuser and are skipped when it returns
 * a reason.
 */
#include "platform/paths.h"
#include "shell/ole_date.h"
#include "shell/platform_routines.h"
#include "support/fake_desktop.h"
#include "support/file_modes.h"
#include "support/own_namespaces.h"
#include "support/scripted_prompts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QCursor>
#include <QTimer>
#include <QTemporaryDir>

#include <unistd.h>

using namespace kalvix;

namespace {

QByteArray bytesIn(const QString& path)
{
    // A file that cannot be opened gives the same empty result as an empty file, so a comparison
    // means something only against content that is not empty.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(NestedDirs, ResultCodes)
{
    QTemporaryDir tmp;
    // A plain file where a folder is needed: "/plain/sub" below is a well-formed path, but no
    // folder can be made under it.
    QFile file(tmp.path() + QStringLiteral("/plain"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The order of the checks shows in the codes: a relative path, a path without a drive, a name
    // that looks like a file and a bad path each have their own, and MakeDirsCreateFailed is left
    // for paths that pass these checks but cannot be made.
    const struct {
        QString path;
        int code;
    } cases[] = {
        {QStringLiteral("Data/Logs"), MakeDirsRelative},
        {QStringLiteral("\\Data"), MakeDirsNoDrive},
        {tmp.path() + QStringLiteral("/Data/file.txt"), MakeDirsLooksLikeFile},
        {tmp.path(), MakeDirsOk},
        {tmp.path() + QLatin1Char('/'), MakeDirsOk},
        {QString(), MakeDirsBadPath},
        {tmp.path() + QStringLiteral("/a*b"), MakeDirsBadPath},
        {tmp.path() + QStringLiteral("/plain/sub"), MakeDirsCreateFailed},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Make_Nested_Dirs(c.path), c.code) << c.path.toStdString();
    // The path ending in file.txt was refused as a whole; its parent folder must not have been
    // made on the way.
    EXPECT_FALSE(QFileInfo::exists(tmp.path() + QStringLiteral("/Data")));
}

TEST(NestedDirs, CreatesEveryMissingLevel)
{
    QTemporaryDir tmp;
    // The second path ends in a slash, which must not count as one more, empty level.
    for (const QString& tail : {QStringLiteral("/A/B/C"), QStringLiteral("/X/Y/Z/")}) {
        const QString path = tmp.path() + tail;
        EXPECT_EQ(Make_Nested_Dirs(path), MakeDirsOk);
        EXPECT_TRUE(QFileInfo(path).isDir()) << path.toStdString();
    }
    // An existing folder whose name holds a dot is fine; only a missing one looks like a file.
    ASSERT_TRUE(QDir().mkpath(tmp.path() + QStringLiteral("/v4.0")));
    EXPECT_EQ(Make_Nested_Dirs(tmp.path() + QStringLiteral("/v4.0")), MakeDirsOk);
}

// Run by a user whom file modes bind (the superuser gives itself up for it: own_namespaces.h).
TEST(NestedDirs, UnwritableParentGivesCreateFailed)
{
    const QString why = test::withoutSuperuser({}, [] {
        QTemporaryDir tmp;
        const QString locked = tmp.path() + QStringLiteral("/locked");
        ASSERT_TRUE(QDir().mkdir(locked));
        // Without the write bit the folder can be entered and listed, but nothing can be made in
        // it.
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
        EXPECT_EQ(Make_Nested_Dirs(locked + QStringLiteral("/new/deeper")), MakeDirsCreateFailed);
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
    // A text here says why the body could not run as an ordinary user; the test is then skipped
    // instead of passing unchecked.
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
}

TEST(Folders, AddBackslash)
{
    // The character added is '/', whatever the name says, and an empty path becomes "/". A path
    // that already ends in '/' or '\' is left alone.
    EXPECT_EQ(Add_Backslash(QString()), QStringLiteral("/"));
    EXPECT_EQ(Add_Backslash(QStringLiteral("/tmp")), QStringLiteral("/tmp/"));
    EXPECT_EQ(Add_Backslash(QStringLiteral("/tmp/")), QStringLiteral("/tmp/"));
    EXPECT_EQ(Add_Backslash(QStringLiteral("C:\\Temp\\")), QStringLiteral("C:\\Temp\\"));
    EXPECT_EQ(File_Name_Part(QStringLiteral("/a/b/c.sdb")), QStringLiteral("c.sdb"));
    EXPECT_EQ(Get_Temp_Path().right(1), QStringLiteral("/"));
}

TEST(WriteTest, NeverTouchesTheUsersOwnFiles)
{
    QTemporaryDir tmp;
    const QString mine = tmp.path() + QStringLiteral("/TEST.TXT");
    {
        QFile f(mine);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the user's own notes");
    }
    // A variable is needed here because the argument is changed in place: it comes back with a
    // closing slash.
    QString folder = tmp.path();
    EXPECT_TRUE(Can_Write_Folder(folder));
    EXPECT_EQ(folder, tmp.path() + QLatin1Char('/'));
    EXPECT_EQ(bytesIn(mine), QByteArray("the user's own notes"));
    // The probe is gone again.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("TEST.TXT")});
}

TEST(WriteTest, FailsWhereNothingCanBeWritten)
{
    QTemporaryDir tmp;
    // A missing folder is reported as not writable; the answer has to be false, not an error.
    EXPECT_FALSE(Can_Write_Folder(tmp.path() + QStringLiteral("/missing")));
    // By a user whom file modes bind (the superuser gives itself up for it: own_namespaces.h).
    const QString why = test::withoutSuperuser({tmp.path()}, [&] {
        QFile::setPermissions(tmp.path(), QFile::ReadOwner | QFile::ExeOwner);
        EXPECT_FALSE(Can_Write_Folder(tmp.path()));
        // Gives the write bit back, so that the folder is an ordinary one again when it is
        // removed.
        QFile::setPermissions(tmp.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
}

TEST(FileDates, ModifiedDateAndReadOnly)
{
    QTemporaryDir tmp;
    const QString path = tmp.path() + QStringLiteral("/QM461T_V2_1.SDB");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const QDateTime when(QDate(2026, 7, 1), QTime(9, 30, 15), Qt::LocalTime);
    // QFile can set the time only while the file is open. Nothing is written afterwards, so
    // closing keeps the time that was set.
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    f.close();

    const double day = File_Modified_Date(QStringLiteral("QM461T_V2_1.SDB"), tmp.path());
    // An OLE date counts days in its whole part and holds the time of day in its fraction: 9:30:15
    // is second 34215 of 86400, about 0.396.
    EXPECT_DOUBLE_EQ(day, oledate::fromMoment(QDate(2026, 7, 1), QTime(9, 30, 15)));
    // Asking for the date has a side effect: the file loses its write permission for everyone.
    EXPECT_FALSE(QFileInfo(path).permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther));

    // A file with a second name (another file's, put at a logger file's name) keeps its mode.
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup));
    // A hard link gives the same file a second name. The mode belongs to the file and not to the
    // name, so taking the write bits away would also lock notes.txt.
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(tmp.path() + QStringLiteral("/notes.txt")).constData()), 0);
    File_Modified_Date(QStringLiteral("QM461T_V2_1.SDB"), tmp.path());
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::WriteOwner | QFile::WriteGroup), QFile::WriteOwner | QFile::WriteGroup);

    // A missing file gives 0.0 and no error, so callers have to treat that value as "no date".
    EXPECT_EQ(File_Modified_Date(QStringLiteral("missing.sdb"), tmp.path()), 0.0);
}

TEST(Folders, SpecialFolders)
{
    test::ScriptedPrompts prompts;
    EXPECT_EQ(Special_Folder_Path(kFolderCommonAppData), paths::commonAppData());
    // The documents folder lies below the common data folder, exists by the time the call returns
    // and has no slash at its end, so callers add their own.
    const QString docs = Special_Folder_Path(kFolderMyDocuments);
    EXPECT_TRUE(docs.startsWith(paths::commonAppData())) << docs.toStdString();
    EXPECT_TRUE(QFileInfo(docs).isDir());
    EXPECT_FALSE(docs.endsWith(QLatin1Char('/')));
    EXPECT_TRUE(prompts.messages().isEmpty());

    // Both calls return an empty text and differ only in their message: the first number is no
    // known folder, the second is known but has no counterpart on this system.
    EXPECT_EQ(Special_Folder_Path(9999), QString());
    EXPECT_EQ(Special_Folder_Path(kFolderWindows), QString());
    EXPECT_EQ(prompts.messageTexts(), (QStringList{QStringLiteral("An invalid folder ID was specified"),
                                                   QStringLiteral("The folder does not exist")}));
    EXPECT_EQ(Windows_Folder(), QString());
}

TEST(Folders, TempFileName)
{
    // The system's temporary folder is this test's own, so the files made go with it.
    QTemporaryDir own;
    const QByteArray savedTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", own.path().toUtf8());
    const QString name = Get_Temp_File_Name();
    const QString second = Get_Temp_File_Name();
    qputenv("TMPDIR", savedTmp);
    // qgetenv gives an empty value for a variable that was not set. Putting that back would leave
    // TMPDIR set but empty, so it is removed instead.
    if (savedTmp.isEmpty())
        qunsetenv("TMPDIR");
    ASSERT_FALSE(name.isEmpty());
    const QFileInfo info(name);
    // The file is created along with its name, empty, which is how the name stays reserved and why
    // the second call gives another one.
    EXPECT_TRUE(info.isFile());
    EXPECT_EQ(info.size(), 0);
    // The temporary folder may be reached through a symbolic link, so both sides are resolved
    // before they are compared.
    EXPECT_EQ(QDir(info.absolutePath()).canonicalPath(), QDir(own.path()).canonicalPath());
    EXPECT_NE(second, name);
}

TEST(Shell, OpenUrlHandsAnAddressNeverACommandLine)
{
    QList<QUrl> opened;
    // Records each address and starts no program. It refers to a local list, so it must be
    // replaced before the test ends.
    setUrlOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    test::ScriptedPrompts prompts;
    EXPECT_TRUE(Open_Url(QStringLiteral("https://example.com/help?x=1")));
    // Blanks and a semicolon would split a command line. The path has to arrive whole, as one
    // local file address.
    EXPECT_TRUE(Open_Url(QStringLiteral("/tmp/a folder/report; rm -rf ~.pdf")));
    EXPECT_TRUE(Open_Email(QStringLiteral("service@example.com")));
    ASSERT_EQ(opened.size(), 3);
    EXPECT_EQ(opened[0].toString(), QStringLiteral("https://example.com/help?x=1"));
    EXPECT_TRUE(opened[1].isLocalFile());
    EXPECT_EQ(opened[1].toLocalFile(), QStringLiteral("/tmp/a folder/report; rm -rf ~.pdf"));
    EXPECT_EQ(opened[2].scheme(), QStringLiteral("mailto"));
    EXPECT_TRUE(prompts.messages().isEmpty());

    // An opener that returns false stands for a desktop that could not open the address. The
    // message then names the address; for an empty one the title line stands alone.
    setUrlOpener([](const QUrl&) { return false; });
    EXPECT_FALSE(Open_Url(QStringLiteral("https://example.com")));
    EXPECT_FALSE(Open_Url(QString()));
    EXPECT_EQ(prompts.messageTexts(),
              (QStringList{QStringLiteral("Error Opening URL\n\nNo program on this computer opened:\nhttps://example.com"),
                           QStringLiteral("Error Opening URL")}));
    // The opener is shared by the whole process, so the default is put back for later tests.
    setUrlOpener(nullptr);
}

// The desktop's opener tells of a missing application only by its exit code: a desktop with
// nothing set up for the file is reported, not taken for success.
TEST(Shell, OpenUrlReportsADesktopWithNoApplicationForTheFile)
{
    QTemporaryDir bin;
    const struct {
        const char* script;
        bool opened;
    } cases[] = {{"#!/bin/sh\nexit 3\n", false}, {"#!/bin/sh\nexit 0\n", true}};
    const QByteArray path = qgetenv("PATH");
    // PATH now holds only this folder, so the script written below is the xdg-open that is found.
    // The script needs nothing from PATH itself: its shell is given by full path and exit is built
    // into the shell.
    qputenv("PATH", bin.path().toLocal8Bit());
    for (const auto& c : cases) {
        QFile f(bin.filePath(QStringLiteral("xdg-open")));
        // Truncate replaces the script of the previous round.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.script);
        f.close();
        // Without the execute bit the script could not be started, and both rounds would fail for
        // the wrong reason.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        test::ScriptedPrompts prompts;
        EXPECT_EQ(Open_Url(QStringLiteral("/tmp/KALVIX_LOG.TXT")), c.opened) << c.script;
        EXPECT_EQ(prompts.messages().isEmpty(), c.opened) << c.script;
        if (!c.opened) {
            // The user must be able to see which file was not opened, so the message ends with its
            // path.
            EXPECT_TRUE(prompts.messageTexts().value(0).endsWith(QStringLiteral("/tmp/KALVIX_LOG.TXT")));
        }
    }
    qputenv("PATH", path);
}

// Asking the desktop takes a while on some desktops: the pointer shows the wait meanwhile, and
// is itself again once the file is open.
TEST(Shell, OpenUrlShowsTheWaitWhileTheDesktopIsAsked)
{
    test::FakeDesktop desktop;
    desktop.fileType(QStringLiteral("text/plain"));
    desktop.application(QStringLiteral("text/plain"), QStringLiteral("editor.desktop"), QStringLiteral("editor"));
    desktop.slowXdgMime("0.3");
    test::ScriptedPrompts prompts;
    // Stays empty if the timer never fires, and the comparison below then fails as well.
    std::optional<Qt::CursorShape> during;
    // The timer fires during the delay set above, and only if Open_Url lets events run while it
    // waits for the desktop. A wait that blocked the event loop would leave the value empty.
    QTimer::singleShot(100, [&during] {
        during = QGuiApplication::overrideCursor() ? QGuiApplication::overrideCursor()->shape() : Qt::ArrowCursor;
    });
    EXPECT_TRUE(Open_Url(QStringLiteral("/tmp/KALVIX_LOG.TXT")));
    EXPECT_EQ(during, std::optional<Qt::CursorShape>(Qt::WaitCursor));
    // No override may remain, or the wait pointer would stay on after the file has opened.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(prompts.messages().isEmpty());
}

TEST(WindowServices, CentredChildPosition)
{
    // x is half the spare width: (1500 - 600) / 2 = 450. y is half the spare height less both
    // bars: (1200 - 400) / 2 - 60 - 40 = 300. An offset below a fifteenth of the main window
    // becomes 0: with width 1400, x would be 50, below 1500 / 15 = 100. The last case gives 105,
    // just above that limit, and keeps it.
    const struct {
        QSize main;
        int toolbar, status;
        QSize child;
        QPoint expected;
    } cases[] = {
        {{1500, 1200}, 60, 40, {600, 400}, {450, 300}},
        {{1500, 1200}, 60, 40, {2000, 1500}, {0, 0}}, // larger than the main window
        {{1500, 1200}, 60, 40, {1400, 1000}, {0, 0}}, // below width / 15 and height / 15
        {{1500, 1200}, 0, 0, {1290, 100}, {105, 550}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(centredChildPosition(c.main, c.toolbar, c.status, c.child), c.expected);
}

TEST(WindowServices, GridColumnsWidth)
{
    // With true the widths are added up, 10 + 20 + 30 = 60. A sum of 0, from no columns or from
    // columns without width, gives 100 instead, so the result is never 0 in these cases.
    EXPECT_EQ(Grid_Columns_Width({0, 0, 0}, true), 100);
    EXPECT_EQ(Grid_Columns_Width({}, true), 100);
    EXPECT_EQ(Grid_Columns_Width({10, 20, 30}, true), 60);
    EXPECT_EQ(Grid_Columns_Width({10, 20, 30}, false), 30);
}

TEST(WindowServices, NumericKeyFilter)
{
    // The filter returns the key to let it through and 0 to swallow it. It judges the text as it
    // would be after the key: "25" with a 5 typed at its end would be 255, above 100. It does not
    // insert the key, so the text afterwards differs only where the filter empties the box. A
    // minus is taken in an empty box or over a full selection.
    const struct {
        const char* text;
        int selStart, selLength;
        int key;
        double min, max;
        bool decimals;
        int expected;
        const char* textAfter;
    } cases[] = {
        {"", 0, 0, '2', 0, 100, true, '2', ""},
        {"", 0, 0, '5', 10, 100, true, '5', ""},      // the first digit of an empty box always
        {"25", 2, 0, '0', 0, 100, true, 0, "25"},     // 250 is above the maximum
        {"25", 2, 0, '5', 0, 100, true, 0, "25"},
        {"10", 2, 0, '0', 0, 100, true, '0', "10"},   // 100 is allowed
        {"10", 0, 2, '5', 0, 100, true, '5', "10"},   // replaces the selection: 5
        {"25", 2, 0, '.', 0, 100, true, '.', "25"},
        {"2.5", 3, 0, '.', 0, 100, true, 0, "2.5"},
        {"25", 2, 0, '.', 0, 100, false, 0, "25"},
        {"", 0, 0, '-', -50, 100, true, '-', ""},
        {"5", 0, 0, '-', -50, 100, true, 0, "5"},
        {"5", 1, 0, '-', -50, 100, true, 0, "5"},
        {"5", 0, 1, '-', -50, 100, true, '-', ""},    // whole text selected: cleared first
        {"-", 1, 0, '5', 0, 100, true, 0, "-"},       // -5 below the minimum
        {"-", 1, 0, '5', -10, 100, true, '5', "-"},
        {"abc", 3, 0, '5', 0, 100, true, '5', ""},    // not a number: the box is emptied
        {"12", 2, 0, kKeyBackspace, 0, 100, true, kKeyBackspace, "12"},
        {"12", 2, 0, 'x', 0, 100, true, 0, "12"},
        {"1,5", 3, 0, ',', 0, 100, true, 0, "1,5"},   // with a comma as decimal character
    };
    for (const auto& c : cases) {
        NumericBoxState box{QString::fromLatin1(c.text), c.selStart, c.selLength};
        // The table has no column for the decimal character: it is a comma where the text or the
        // key holds one, otherwise a point.
        const QChar decimal = QString::fromLatin1(c.text).contains(QLatin1Char(',')) || c.key == ','
                                  ? QLatin1Char(',')
                                  : QLatin1Char('.');
        EXPECT_EQ(Numeric_Key_Filter(c.key, box, c.min, c.max, c.decimals, decimal), c.expected)
            << "'" << c.text << "' key " << c.key;
        // The box is passed for reading and writing, so its text is checked along with the
        // returned key.
        EXPECT_EQ(box.text, QString::fromLatin1(c.textAfter)) << "'" << c.text << "' key " << c.key;
    }
}

TEST(Locale, DecimalCharacterAndCountry)
{
    EXPECT_TRUE(Decimal_Is_Point(QLocale::c()));
    EXPECT_TRUE(Decimal_Is_Point(QLocale(QLocale::English, QLocale::UnitedKingdom)));
    EXPECT_FALSE(Decimal_Is_Point(QLocale(QLocale::German, QLocale::Germany)));
    EXPECT_EQ(Locale_Decimal_Char_Code(QLocale(QLocale::German, QLocale::Germany)), ',');
    EXPECT_EQ(Locale_Decimal_Char_Code(QLocale(QLocale::English, QLocale::UnitedStates)), '.');
    // Arabic script has a decimal sign of its own that is neither point nor comma; the expected
    // code is still that of the point.
    EXPECT_EQ(Locale_Decimal_Char_Code(QLocale(QLocale::Arabic, QLocale::Egypt)), '.');
    // Blanks around the name and letter case do not count.
    EXPECT_TRUE(Country_Is_Switzerland(QStringLiteral("  switzerland ")));
    EXPECT_FALSE(Country_Is_Switzerland(QStringLiteral("Sweden")));
    EXPECT_TRUE(Is_Single_Byte_Code_Page());
}

TEST(Locale, Items)
{
    const QLocale de(QLocale::German, QLocale::Germany);
    EXPECT_EQ(Get_Locale_Info(de, LocaleItem::DecimalSeparator), QStringLiteral(","));
    EXPECT_EQ(Get_Locale_Info(de, LocaleItem::DateSeparator), QStringLiteral("."));
    EXPECT_EQ(Get_Locale_Info(de, LocaleItem::TimeSeparator), QStringLiteral(":"));
    EXPECT_EQ(Get_Locale_Info(de, LocaleItem::CountryEnglish), QStringLiteral("Germany"));
    EXPECT_EQ(Get_Locale_Info(de, LocaleItem::LanguageEnglish), QStringLiteral("German"));
    EXPECT_EQ(Get_Locale_Info(de, LocaleItem::LanguageNative), QStringLiteral("Deutsch"));
    // The C locale names itself in English where it has no native name.
    const QLocale c = QLocale::c();
    EXPECT_EQ(Get_Locale_Info(c, LocaleItem::LanguageNative), QStringLiteral("C"));
    EXPECT_EQ(Get_Locale_Info(c, LocaleItem::CountryNative), Get_Locale_Info(c, LocaleItem::CountryEnglish));
    EXPECT_FALSE(Get_Locale_Info(c, LocaleItem::CountryNative).isEmpty());
    // In Qt time formats a 't' stands for the time zone, which this item must leave out.
    EXPECT_FALSE(Get_Locale_Info(de, LocaleItem::TimeFormat).contains(QLatin1Char('t')));
    EXPECT_FALSE(User_Short_Date_Format().isEmpty());
    // The format depends on the user's settings, so only its form is checked: day, month and year
    // letters are all in upper case, as in "DD.MM.YYYY".
    EXPECT_EQ(User_Short_Date_Format(), User_Short_Date_Format().toUpper());
    // Month 13 and day 0 lie outside the calendar and give an empty text; they neither wrap round
    // nor fall back to a neighbour.
    EXPECT_EQ(Locale_Month_Name(13, false), QString());
    EXPECT_EQ(Locale_Day_Name(0, true), QString());
}

TEST(Names, UserAndComputer)
{
    // Both names depend on the computer running the test, so the most that can be asked is that
    // they are not empty.
    EXPECT_FALSE(Network_User_Name().isEmpty());
    EXPECT_FALSE(Computer_Name().isEmpty());
    EXPECT_EQ(Registered_Organisation(), QString());
    // Starts with a text so that the last check proves that a failed read clears the variable and
    // does not leave an old value in it.
    QString text = QStringLiteral("x");
    EXPECT_FALSE(Read_Registry_Text(0x80000002u, QStringLiteral("Software"), QStringLiteral("v"), text));
    EXPECT_TRUE(text.isEmpty());
}
