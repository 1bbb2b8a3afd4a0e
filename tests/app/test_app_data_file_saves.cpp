// Save File and Open Record as the program main() puts them together meet what lies around a
// data file: another save holding it (the save, or the open that finds a journal, waits with a
// notice), a journal of an earlier save (set aside unapplied, and the user told), and the crash
// journal of a save cut short (rolled back, and the user told).
#include "app/button_read_wiring.h"
#include "datafiles/data_file_words.h"
#include "datafiles/multichannel/multi_save.h"
#include "datafiles/records/open_records.h"
#include "datafiles/safe_update.h"
#include "platform/jet/jet_database.h"
#include "platform/jet/jet_faults.h"
#include "platform/jet/jet_file_lock.h"
#include "platform/jet/jet_journal.h"
#include "shell/dispatcher.h"
#include "shell/language_text.h"
#include "support/other_processes.h"
#include "support/playable_journal.h"

#include <QApplication>
#include <QDir>
#include <QProgressDialog>
#include <QTimer>

#include <csignal>
#include <functional>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

namespace kalvix {
namespace {

using test::pump;

class DataFileSaves : public test::ThirtyReadingButton {
protected:
    void TearDown() override
    {
        setDataFileLockWait(-1);
        ThirtyReadingButton::TearDown();
    }

    // Reads the button, saves it afresh with Save File and closes its graph: the data file.
    QString savedButton()
    {
        const QString path = readButton();
        QFile::remove(path);
        Do_Main_Action(2);
        EXPECT_TRUE(QFile::exists(path));
        graphs::NewGraphWindow::instance()->parentWidget()->close();
        pump();
        return path;
    }

    // A save in another process that dies in its commit, after it wrote page 1: its journal is
    // left beside the file.
    void crashASaveOf(const QString& path)
    {
        const pid_t pid = fork();
        if (pid == 0) {
            jet::Error e;
            auto db = jet::Database::open(path, *multichannel::currentFilePassword(m_type), jet::OpenMode::ReadWrite, e);
            if (!db || !db->makeCommitsDurable() || !db->begin())
                ::_exit(2);
            auto rs = db->openTable(QStringLiteral("Logger_Table"));
            if (!rs || !rs->moveFirst() || !rs->deleteCurrent())
                ::_exit(3);
            int writes = 0;
            jet::faults::setDatabaseWriteHook([&](const QString&, qint64) {
                if (writes++ == 1)
                    ::raise(SIGKILL);
            });
            db->commit();
            ::_exit(4);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
        ASSERT_TRUE(QFile::exists(jet::journalPathOf(path)));
    }
};

// The texts of every save notice shown while it lives. Caught as each is shown, not looked for
// after a fixed time: on a loaded machine a timer may fire before the notice is up or after it
// has gone.
class NoticesShown : public QObject {
public:
    explicit NoticesShown(std::function<void()> onShown = {}) : m_onShown(std::move(onShown))
    {
        qApp->installEventFilter(this);
    }
    ~NoticesShown() override { qApp->removeEventFilter(this); }
    QStringList texts;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            if (auto* d = qobject_cast<QProgressDialog*>(watched); d && d->objectName() == QLatin1String("frmSaveWait")) {
                texts << d->labelText();
                if (m_onShown)
                    m_onShown();
            }
        return false;
    }

private:
    std::function<void()> m_onShown;
};

TEST_F(DataFileSaves, ASaveWaitsForAnotherWithANoticeAndSaysWhenTheFileStaysInUse)
{
    test::AppProgram p;
    const QString path = readButton();
    QFile::remove(path);
    {
        // Another process holds the logger's file all through this save's wait.
        const test::LockHeldElsewhere otherSave(path);
        ASSERT_TRUE(otherSave.held());
        setDataFileLockWait(700);
        NoticesShown shown;
        Do_Main_Action(2);
        EXPECT_EQ(shown.texts, QStringList{Language_Text_Or("DATA_FILE", "WAITING", "Waiting for another save of this logger file to finish...")});
    }
    pump();
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_NE(w->objectName(), QLatin1String("frmSaveWait")) << "the notice goes when the wait ends";
    EXPECT_FALSE(QFile::exists(path)) << "nothing saved";
    EXPECT_TRUE(m_prompts.messageTexts().join('\n').contains(Language_Text_Or("DATA_FILE", "IN_USE", "?")))
        << m_prompts.messageTexts().join('|').toStdString();
    // With the other save gone, Save File stores the download.
    Do_Main_Action(2);
    EXPECT_TRUE(QFile::exists(path));
}

TEST_F(DataFileSaves, AJournalTheProgramDidNotWriteIsSetAsideWhenTheRecordOpens)
{
    test::AppProgram p;
    const QString path = savedButton();
    ASSERT_TRUE(QFile::exists(path));
    // A playable journal of an earlier transaction that emptied the file (it never committed; a
    // commit followed it), brought back.
    const QByteArray stale = test::playableJournalOf(path, *multichannel::currentFilePassword(m_type));
    ASSERT_FALSE(stale.isEmpty());
    {
        jet::Error e;
        auto db = jet::Database::open(path, *multichannel::currentFilePassword(m_type), jet::OpenMode::ReadWrite, e);
        ASSERT_TRUE(db && db->makeCommitsDurable() && db->begin() && db->commit());
    }
    QFile j(jet::journalPathOf(path));
    ASSERT_TRUE(j.open(QIODevice::WriteOnly));
    j.write(stale);
    j.close();
    const int before = int(m_prompts.messages().size());
    ASSERT_EQ(records::Open_Records({{path, 1}}), records::OpenOutcome::Opened);
    pump();
    ASSERT_NE(graphs::NewGraphWindow::instance(), nullptr);
    EXPECT_EQ(graphs::NewGraphWindow::instance()->document().xData().size(), 30);
    const QString told = m_prompts.messageTexts().mid(before).join('\n');
    EXPECT_TRUE(told.contains(QDir::toNativeSeparators(folder() + "/Bad Files/"))) << told.toStdString();
    EXPECT_FALSE(QFile::exists(jet::journalPathOf(path)));
    EXPECT_TRUE(QFile::exists(folder() + "/Bad Files/" + QFileInfo(jet::journalPathOf(path)).fileName()));
}

TEST_F(DataFileSaves, AnOpenMeetingACrashJournalWaitsForTheSaveHoldingTheFileWithTheNoticeThenRollsItBack)
{
    test::AppProgram p;
    const QString path = savedButton();
    ASSERT_TRUE(QFile::exists(path));
    crashASaveOf(path);

    // Another save holds the file for a moment: the open waits, with the notice, then decides.
    std::optional<test::LockHeldElsewhere> otherSave(std::in_place, path);
    ASSERT_TRUE(otherSave->held());
    // The other save ends once the notice is up (the wait is long enough for the slowest machine:
    // the notice's showing ends it).
    setDataFileLockWait(60000);
    NoticesShown shown([&] { QTimer::singleShot(0, &shown, [&] { otherSave.reset(); }); });
    const int before = int(m_prompts.messages().size());
    ASSERT_EQ(records::Open_Records({{path, 1}}), records::OpenOutcome::Opened);
    pump();
    ASSERT_FALSE(shown.texts.isEmpty());
    EXPECT_EQ(shown.texts.front(), Language_Text_Or("DATA_FILE", "WAITING", "?"));
    ASSERT_NE(graphs::NewGraphWindow::instance(), nullptr);
    EXPECT_EQ(graphs::NewGraphWindow::instance()->document().xData().size(), 30) << "the download as saved";
    const QString told = m_prompts.messageTexts().mid(before).join('\n');
    EXPECT_TRUE(told.contains(journalNoticeText(jet::JournalNotice::RolledBack, path, QString()))) << told.toStdString();
    EXPECT_FALSE(QFile::exists(jet::journalPathOf(path)));
    EXPECT_FALSE(QFile::exists(jet::journalMarkPathOf(path)));
}

// The file a save cut short is checked once its rollback is done, which takes seconds for a large
// file: a please-wait window says so meanwhile, and goes once the check is done.
TEST_F(DataFileSaves, TheCheckAfterARollbackShowsThePleaseWaitWindow)
{
    test::AppProgram p;
    const QString path = savedButton();
    crashASaveOf(path);
    NoticesShown shown;
    ASSERT_EQ(records::Open_Records({{path, 1}}), records::OpenOutcome::Opened);
    pump();
    EXPECT_TRUE(shown.texts.contains(Language_Text_Or("DATA_FILE", "CHECKING_AFTER_UNDO", "?"))) << shown.texts.join('|').toStdString();
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->objectName() == QLatin1String("frmSaveWait") && w->isVisible()) << "the window goes when the check ends";
    ASSERT_NE(graphs::NewGraphWindow::instance(), nullptr);
    EXPECT_EQ(graphs::NewGraphWindow::instance()->document().xData().size(), 30);
}

} // namespace
} // namespace kalvix
