// What a user reads when Save File, or Archive Files, meets something at or beside a logger file's
// names, through the program main() puts together: one box, in the interface language from its
// first word to its last on a desktop whose own language is another (the system's texts come in
// German here), that says what stands there, what became of the download and what can be done;
// never the engine's English, nor a routine's name, nor a second box after the first.
#include "app/button_read_wiring.h"
#include "app/user_hand.h"
#include "datafiles/data_file_words.h"
#include "datafiles/multichannel/multi_save.h"
#include "datafiles/records/archive.h"
#include "platform/clock.h"
#include "platform/jet/jet_faults.h"
#include "platform/jet/jet_journal_format.h"
#include "platform/jet/jet_side_files.h"
#include "shell/dispatcher.h"
#include "shell/ui/form_utils.h"
#include "support/desktop_messages.h"
#include "support/process_of.h"
#include "support/other_processes.h"
#include "support/own_namespaces.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kalvix {
namespace {

using test::pump;

class SaveWords : public test::ThirtyReadingButton {
protected:
    void TearDown() override
    {
        jet::faults::setJournalMakingHook({});
        test::useLanguage(kLanguageEnglish);
        ThirtyReadingButton::TearDown();
    }

    // What the boxes shown since before said, one box a line of "====".
    QStringList toldSince(int before) const { return m_prompts.messageTexts().mid(before); }

    // None of the box's words is the engine's English or a routine's name.
    static void speaksNoEnglish(const QString& told)
    {
        for (const char* english : {"Nothing was", "Error", "error", "link", "Could not", "Find_Matching", "Add_Multi",
                                    "Write_Logger", ".creating'", " - 30"})
            EXPECT_FALSE(told.contains(QLatin1String(english))) << english << " in: " << told.toStdString();
    }

    void hiddenJournalCases(const QString& path);
};

// A save onto the logger file's name where a link stands (to a file, and to nothing): one box,
// in Dutch, that nothing was saved, whose link it is and that the download is still open, with
// what to do; nothing is written through the link. Once the link is gone the save stores the
// download.
TEST_F(SaveWords, ASaveOntoALinkIsToldOnceInTheInterfaceLanguage)
{
    const test::DesktopMessages german("de_DE.UTF-8", "de_DE", "UTF-8");
    test::AppProgram p;
    test::useLanguage(kLanguageDutch);
    const QString path = readButton();
    ASSERT_FALSE(QFileInfo::exists(path));
    const QString elsewhere = m_dir.path() + QStringLiteral("/elsewhere.SDB");
    {
        QFile f(elsewhere);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("a file the link points at");
    }
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(path).constData()), 0);
    for (const bool dangling : {false, true}) {
        SCOPED_TRACE(dangling ? "a link to nothing, on the logger's first save" : "a link to a file");
        if (dangling) {
            ASSERT_TRUE(QFile::remove(elsewhere));
        }
        const int before = int(m_prompts.messages().size());
        Do_Main_Action(2);
        const QStringList told = toldSince(before);
        ASSERT_EQ(told.size(), 1) << told.join("\n====\n").toStdString();
        EXPECT_EQ(told.first(), saveOntoLinkText(path));
        EXPECT_TRUE(told.first().startsWith(
            QStringLiteral("Er is niets opgeslagen: op de naam van het loggerbestand staat een koppeling.")))
            << told.first().toStdString();
        EXPECT_TRUE(told.first().contains(QDir::toNativeSeparators(path)));
        EXPECT_TRUE(told.first().endsWith(QStringLiteral("De download is nog geopend: verwijder de koppeling, of zet het "
                                                         "loggerbestand zelf op die naam, en sla dan opnieuw op.")))
            << told.first().toStdString();
        speaksNoEnglish(told.first());
        EXPECT_FALSE(m_prompts.messages().last().title.contains(QLatin1Char('_')));
        EXPECT_TRUE(QFileInfo(path).isSymLink());
        if (dangling) {
            EXPECT_FALSE(QFileInfo::exists(elsewhere)) << "nothing made through the link";
        } else {
            QFile f(elsewhere);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), QByteArray("a file the link points at"));
        }
        EXPECT_FALSE(appConfig().Download_Saved);
        EXPECT_NE(graphs::NewGraphWindow::instance(), nullptr) << "the download is still open";
    }
    ASSERT_TRUE(QFile::remove(path));
    Do_Main_Action(2);
    EXPECT_TRUE(appConfig().Download_Saved) << m_prompts.messageTexts().join('|').toStdString();
    EXPECT_TRUE(QFileInfo(path).isFile() && !QFileInfo(path).isSymLink());
}

// Without /proc (a container or chroot; hidden here by an empty file system mounted over it in a
// mount namespace of the test's own), Save File says once, in Portuguese, that nothing was saved,
// that the administrator must mount /proc, and that the download is still open: on the logger's
// first save, and on a save into its file once there is one. Nothing is left at the logger's name
// by the first, nothing changed by the second. The saves run in the child that has the namespace.
TEST_F(SaveWords, ASaveWithoutProcSaysToMountIt)
{
    const test::DesktopMessages german("de_DE.UTF-8", "de_DE", "UTF-8");
    test::AppProgram p;
    test::useLanguage(kLanguagePortuguese);
    const QString path = readButton();
    ASSERT_FALSE(QFileInfo::exists(path));
    const QString why = test::asSuperuserOfOwnNamespaces(test::kOwnMounts, {m_dir.path()}, [&] {
        const auto savedWithoutProc = [&] {
            EXPECT_EQ(::mount("none", "/proc", "tmpfs", 0, nullptr), 0) << strerror(errno);
            const int before = int(m_prompts.messages().size());
            Do_Main_Action(2);
            EXPECT_EQ(::umount("/proc"), 0) << strerror(errno);
            return toldSince(before);
        };
        QStringList told = savedWithoutProc();
        ASSERT_EQ(told.size(), 1) << told.join("\n====\n").toStdString();
        EXPECT_TRUE(told[0].startsWith(QStringLiteral("Nada foi guardado: um novo ficheiro do registador é criado através do "
                                                      "sistema de ficheiros /proc, que aqui falta.")))
            << told[0].toStdString();
        EXPECT_TRUE(told[0].contains(QStringLiteral(":\n\n") + path + QStringLiteral("\n\n"))) << "the logger file, not its hidden name";
        EXPECT_FALSE(QFileInfo::exists(path));
        for (int i = 0; i < 2; ++i) {
            EXPECT_TRUE(told[0].endsWith(QStringLiteral("\n\nA transferência continua aberta: pode ser guardada novamente "
                                                        "quando isto estiver resolvido.")))
                << told[0].toStdString();
            speaksNoEnglish(told[0]);
            EXPECT_FALSE(appConfig().Download_Saved);
            EXPECT_NE(graphs::NewGraphWindow::instance(), nullptr) << "the download is still open";
            if (i == 1)
                break;
            // With /proc the download is stored; without it, the next save into the file is refused.
            Do_Main_Action(2);
            ASSERT_TRUE(appConfig().Download_Saved) << m_prompts.messageTexts().join('|').toStdString();
            appConfig().Download_Saved = false;
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QByteArray stored = f.readAll();
            told = savedWithoutProc();
            ASSERT_EQ(told.size(), 1) << told.join("\n====\n").toStdString();
            EXPECT_TRUE(told[0].startsWith(QStringLiteral("Nada foi guardado: os ficheiros do registador são lidos e escritos "
                                                          "através do sistema de ficheiros /proc")))
                << told[0].toStdString();
            QFile again(path);
            ASSERT_TRUE(again.open(QIODevice::ReadOnly));
            EXPECT_EQ(again.readAll(), stored) << "nothing changed";
        }
    });
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
}

// A first save whose new file's hidden journal name another user takes, before the file's first
// transaction and between its first and second: the download read and shown by the program here,
// the save made by users of a shared folder in child processes (own_namespaces.h), which paint
// nothing (a child of a process whose painting threads are gone could not).
TEST_F(SaveWords, AFirstSaveWhoseHiddenJournalAnotherUserMadeIsToldOnce)
{
    const test::DesktopMessages german("de_DE.UTF-8", "de_DE", "UTF-8");
    test::AppProgram p;
    test::useLanguage(kLanguageGerman);
    const QString path = readButton();
    ASSERT_FALSE(QFileInfo::exists(path));
    const QString why = test::asSuperuserOfOwnNamespaces(test::kOtherUsers, {m_dir.path()}, [&] { hiddenJournalCases(path); });
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
}

// The logger folder is shared by group 65534 with the sticky bit; user 41002 saves the new
// logger's download, in German, while user 65534 makes an empty file at the name of the hidden
// file's journal. One box names that file and its owner and says nothing was saved and that the
// download is still open and to save again; no "could not make the file" follows it, and nothing
// is written into that file or left at the logger's name. Saved again, the file is made (under a
// hidden name of its own that nobody can guess), that file still where it was.
void SaveWords::hiddenJournalCases(const QString& path)
{
    constexpr uid_t saver = 41002;
    constexpr uid_t other = 65534;
    constexpr gid_t group = 65534;
    // The saver reads the program's language files and writes its log; the logger folder is shared.
    for (const QString& open : {m_dir.path(), m_root.path()})
        ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0755), 0);
    test::detail::giveTo({m_root.path(), folder()}, saver, group);
    ASSERT_EQ(::chown(QFile::encodeName(folder()).constData(), 0, group), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), 03770), 0);
    for (const int making : {1, 2}) {
        SCOPED_TRACE(making == 1 ? "made before the new file's first transaction"
                                 : "made between the new file's first and second transaction");
        const test::FileMakerOf watcher(other, group);
        int status = 0;
        const QByteArray said = test::saidByChild(
            [&] {
                ::umask(002);
                if (::setgroups(1, &group) != 0 || ::setgid(group) != 0 || ::setuid(saver) != 0)
                    ::_exit(2);
                QString taken;
                int made = 0;
                jet::faults::setJournalMakingHook([&](const QString& journal) {
                    if (taken.isEmpty() && journal.endsWith(QLatin1String(".creating-journal")) && ++made == making
                        && watcher.make(journal))
                        taken = journal;
                });
                const int before = int(m_prompts.messages().size());
                Do_Main_Action(2);
                jet::faults::setJournalMakingHook({});
                const QStringList first = toldSince(before);
                struct stat st {};
                const bool nothingNamed = ::lstat(QFile::encodeName(path).constData(), &st) != 0;
                // As the words say: saved again, the file is made under another name.
                Do_Main_Action(2);
                const bool savedAgain = QFileInfo(path).isFile();
                return (taken + QStringLiteral("\n") + (nothingNamed && savedAgain ? "saved again" : "not saved again")
                        + QStringLiteral("\n") + first.join(QStringLiteral("\n====\n")))
                    .toUtf8();
            },
            &status);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        const QString taken = QString::fromUtf8(said).section(QLatin1Char('\n'), 0, 0);
        EXPECT_EQ(QString::fromUtf8(said).section(QLatin1Char('\n'), 1, 1), QStringLiteral("saved again")) << said.toStdString();
        const QString told = QString::fromUtf8(said).section(QLatin1Char('\n'), 2);
        ASSERT_TRUE(taken.endsWith(QLatin1String(".creating-journal"))) << said.toStdString();
        EXPECT_FALSE(told.contains(QStringLiteral("\n====\n"))) << "one box: " << told.toStdString();
        EXPECT_EQ(told, saveRefusedText(sideFileTakenText(taken, path)));
        EXPECT_TRUE(told.endsWith(QStringLiteral("\n\nDer Download bleibt geöffnet: Er kann erneut gespeichert werden, sobald "
                                                 "dies behoben ist.")))
            << told.toStdString();
        EXPECT_TRUE(told.startsWith(QStringLiteral("Nichts wurde gespeichert: Unter einem Namen, unter dem die neue "
                                                   "Loggerdatei angelegt wurde, lag eine fremde Datei; sie blieb unverändert. "
                                                   "Speichern Sie erneut")))
            << told.toStdString();
        EXPECT_TRUE(told.contains(QDir::toNativeSeparators(taken))) << told.toStdString();
        EXPECT_TRUE(told.contains(QStringLiteral("Besitzer: ") + jet::userNameOf(other))) << told.toStdString();
        EXPECT_FALSE(told.contains(QStringLiteral("Fehler beim Anlegen"))) << told.toStdString();
        speaksNoEnglish(told);
        QFile left(taken);
        ASSERT_TRUE(left.open(QIODevice::ReadOnly));
        EXPECT_TRUE(left.readAll().isEmpty()) << "never written into";
        ASSERT_TRUE(QFile::remove(taken));
        ASSERT_TRUE(QFile::remove(path));
    }
}

// Archive Files beside a plain file named "Archive", in French: the list's columns in French, a
// link at a logger file's name said once as not listed and not archived, and Archive says that
// what stands at the folder's name is no folder, whose it is and what to do; nothing is moved.
// Open Record's columns are French to the last.
TEST_F(SaveWords, ArchiveFilesBesideAPlainFileNamedArchiveSaysWhatStandsThere)
{
    const test::DesktopMessages german("de_DE.UTF-8", "de_DE", "UTF-8");
    test::AppProgram p;
    test::useLanguage(kLanguageFrench);
    const QDateTime old = appClock().now().addDays(-100);
    for (const char* name : {"V6_QM21T_1.SDB", "V6_QM21T_2.SDB"}) {
        QFile f(folder() + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(name);
        f.flush();
        ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
    }
    const QString link = folder() + QStringLiteral("/V6_QM21T_3.SDB");
    ASSERT_EQ(::symlink(QFile::encodeName(folder() + QStringLiteral("/V6_QM21T_1.SDB")).constData(),
                        QFile::encodeName(link).constData()),
              0);
    const QString archive = folder() + QStringLiteral("/Archive");
    {
        QFile f(archive);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("a file named Archive");
    }
    p.trigger("mnuConfig");
    pump();
    QWidget* options = Find_Loaded_Form(QStringLiteral("frmConfig"));
    ASSERT_NE(options, nullptr);
    auto* archiveButton = options->findChild<QPushButton*>(QStringLiteral("cmdArchive"));
    ASSERT_NE(archiveButton, nullptr);
    QStringList columns;
    bool archived = false;
    QTimer::singleShot(0, [&] {
        // The window's own notice of the link comes first.
        QCoreApplication::processEvents();
        QWidget* window = QApplication::activeModalWidget();
        if (!window || window->objectName() != QLatin1String("frmBasicArchive"))
            return;
        auto* list = window->findChild<QTreeWidget*>(QStringLiteral("ListView1"));
        for (int i = 0; list && i < list->columnCount(); ++i)
            columns << list->headerItem()->text(i);
        if (auto* go = window->findChild<QPushButton*>(QStringLiteral("cmdArchive")); go && go->isEnabled()) {
            go->click();
            archived = true;
        }
        window->close();
    });
    const int before = int(m_prompts.messages().size());
    archiveButton->click();
    pump();
    ASSERT_TRUE(archived) << "the Archive window was not up with files ticked";
    EXPECT_EQ(columns, (QStringList{resText(946), QStringLiteral("Dernière modification")}));
    const QStringList told = toldSince(before);
    ASSERT_EQ(told.size(), 2) << told.join("\n====\n").toStdString();
    EXPECT_EQ(told[0], records::linksNotArchivedText({link}));
    EXPECT_TRUE(told[0].startsWith(QStringLiteral("Ce nom du dossier des enregistreurs est un lien vers un autre fichier.")))
        << told[0].toStdString();
    EXPECT_EQ(told[1], folderForMovesText(archive));
    EXPECT_TRUE(told[1].startsWith(QStringLiteral("Rien n'a été déplacé : ce qui porte le nom du dossier ci-dessous n'est "
                                                  "pas un dossier")))
        << told[1].toStdString();
    EXPECT_TRUE(told[1].contains(QDir::toNativeSeparators(archive)));
    EXPECT_TRUE(told[1].endsWith(Language_Text(QStringLiteral("DATA_FILE"), QStringLiteral("FOLDER_RENAME_AWAY"))))
        << told[1].toStdString();
    for (const QString& t : told)
        speaksNoEnglish(t);
    EXPECT_TRUE(QFileInfo(archive).isFile());
    EXPECT_EQ(QDir(folder()).entryList({QStringLiteral("*.SDB")}, QDir::Files | QDir::NoSymLinks).size(), 2) << "nothing moved";
    options->close();
    pump();

    p.trigger("mnuOpen_Tag_File");
    pump();
    QWidget* open = Find_Loaded_Form(QStringLiteral("frmOpen_tag_file"));
    ASSERT_NE(open, nullptr);
    auto* records = open->findChild<QTableWidget*>(QStringLiteral("MSFlexGrid2"));
    ASSERT_NE(records, nullptr);
    ASSERT_NE(records->horizontalHeaderItem(records->columnCount() - 1), nullptr);
    EXPECT_EQ(records->horizontalHeaderItem(records->columnCount() - 1)->text(), QStringLiteral("Version du fichier"));
    open->close();
    pump();
}

} // namespace
} // namespace kalvix
