/*
 * Drives the archive window without a user and checks its list, its options, the cut-off date and
 * the move itself. Each test starts with three files aged 100, 90 and 89 days, which lie on both
 * sides of the default 90-day cut-off and on it. Files are dated from the same fake clock that the
 * expected dates are worked out from, and messages are read back from the scripted prompts.
 */
#include "datafiles/data_file_words.h"
#include "datafiles/records/archive.h"
#include "datafiles/records/safe_move.h"
#include "datafiles/ui/archive_window.h"
#include "platform/date_forms.h"
#include "shell/types/app_config.h"
#include "support/fake_clock.h"
#include "support/scripted_prompts.h"
#include "support/temp_data_root.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace kalvix;
using namespace kalvix::records;

namespace {

// The files must be in place and the configured path set before a test constructs its
// ArchiveWindow, so SetUp does both and each test makes its own window.
class ArchiveWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_saved = appConfig();
        folder = root.path() + "/Logger Files";
        QDir().mkpath(folder);
        appConfig().Logger_File_Path = folder;
        const QDateTime now = clock.now();
        // With the default cut-off at 90 days back, the first two files are ticked and the third,
        // one day younger, is not.
        write("a_old.sdb", now.addDays(-100));
        write("b_edge.sdb", now.addDays(-90));
        write("c_recent.sdb", now.addDays(-89));
    }
    void TearDown() override { appConfig() = m_saved; }

    void write(const QString& name, const QDateTime& modified)
    {
        QFile f(folder + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The content is made from the name, so each file has different bytes and a content hash
        // tells one from another.
        f.write(name.toUtf8().repeated(50));
        // Buffered bytes must reach the file before its time is set; written at close instead,
        // they would renew the modification time.
        f.flush();
        ASSERT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
    }

    // Reads the check boxes in the order the list shows them, so the expected lists below stand
    // for a_old, b_edge, c_recent.
    static QList<bool> ticks(const ArchiveWindow& w)
    {
        QList<bool> out;
        for (int i = 0; i < w.list()->topLevelItemCount(); ++i)
            out << (w.list()->topLevelItem(i)->checkState(0) == Qt::Checked);
        return out;
    }

    // One clock for the files' dates and the window's "today": a run across midnight sees one day.
    test::FakeClock clock{QDateTime::currentDateTime()};
    test::TempDataRoot root;
    test::ScriptedPrompts prompts;
    QString folder;
    App_Config m_saved;
};

TEST_F(ArchiveWindowTest, OptionsTickByTheCutOffDay)
{
    ArchiveWindow w;
    ASSERT_EQ(w.list()->topLevelItemCount(), 3);
    EXPECT_EQ(w.list()->topLevelItem(0)->text(0), "a_old.sdb");
    EXPECT_EQ(w.list()->topLevelItem(0)->text(1), shortDateText(clock.now().date().addDays(-100)));
    // The default cut-off is 90 days back: that day itself is ticked, the day after is not.
    EXPECT_TRUE(w.option(1)->isChecked());
    EXPECT_EQ(ticks(w), (QList<bool>{true, true, false}));
    EXPECT_EQ(w.tickedCount(), 2);
    EXPECT_TRUE(w.archiveButton()->isEnabled());
    EXPECT_TRUE(w.fileCountLabel()->text().endsWith(folder + " = 3"));
    EXPECT_TRUE(w.selectedLabel()->text().endsWith(" = 2"));

    // NotModifiedSince comes last, so the window ends with two ticks again, which the change by
    // hand below counts down to one.
    const struct {
        ArchiveOption option;
        QList<bool> ticks;
        bool cutOffEnabled;
    } cases[] = {
        {ArchiveOption::NoFiles, {false, false, false}, false},
        {ArchiveOption::AllFiles, {true, true, true}, false},
        {ArchiveOption::NotModifiedSince, {true, true, false}, true},
    };
    for (const auto& c : cases) {
        // The option must redo all ticks, not add to them: AllFiles follows NoFiles, and
        // NotModifiedSince then has to clear c_recent again.
        w.chooseOption(c.option);
        EXPECT_EQ(ticks(w), c.ticks) << int(c.option);
        EXPECT_EQ(w.tickedCount(), int(c.ticks.count(true)));
        EXPECT_EQ(w.archiveButton()->isEnabled(), c.ticks.contains(true));
        EXPECT_EQ(w.cutOffBox()->isEnabled(), c.cutOffEnabled);
    }

    // A tick changed by hand is counted.
    w.list()->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(w.tickedCount(), 1);
    EXPECT_TRUE(w.selectedLabel()->text().endsWith(" = 1"));
}

// A date after today or text that is no date brings one message, and the box returns to the
// default. A cut-off 95 days back ticks only the file aged 100 days; today as cut-off ticks all
// three.
TEST_F(ArchiveWindowTest, CutOffDateIsChecked)
{
    ArchiveWindow w;
    const QString fallback = w.defaultCutOffText();
    const QDate today = clock.now().date();
    const struct {
        QString text;
        bool accepted;
        QList<bool> ticks;
    } cases[] = {
        {shortDateText(today.addDays(1)), false, {true, true, false}},
        {"no date", false, {true, true, false}},
        {shortDateText(today.addDays(-95)), true, {true, false, false}},
        {shortDateText(today), true, {true, true, true}},
    };
    for (const auto& c : cases) {
        // Messages pile up over the cases, so each one is judged by how many it adds: one when
        // refused, none when accepted.
        const qsizetype before = prompts.messages().size();
        w.cutOffBox()->setText(c.text);
        EXPECT_EQ(w.validateCutOff(), c.accepted) << c.text.toStdString();
        EXPECT_EQ(prompts.messages().size(), before + (c.accepted ? 0 : 1));
        EXPECT_EQ(w.cutOffBox()->text(), c.accepted ? c.text : fallback);
        EXPECT_EQ(ticks(w), c.ticks) << c.text.toStdString();
        // Back to the default cut-off and its ticks, so that no case starts from what the one
        // before it left.
        w.cutOffBox()->setText(fallback);
        w.refresh();
    }
    // A written date keeps its century when read back.
    EXPECT_EQ(Parse_Short_Date(shortDateText(QDate(2031, 2, 3))), QDate(2031, 2, 3));
}

TEST_F(ArchiveWindowTest, ArchivingMovesTheTickedFilesReadOnly)
{
    // Taken before archiving, because the original is gone afterwards and only the copy can be
    // hashed.
    const QByteArray hash = File_Content_Hash(folder + "/a_old.sdb");
    ArchiveWindow w;
    w.archive();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    // Sorted by name, so archived[0] is the copy of a_old and archived[1] that of b_edge; the
    // exact message text below relies on this order.
    const QStringList archived = QDir(folder + "/Archive").entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(archived.size(), 2);
    // One box, with an icon that says all went, naming where each file's copy lies.
    ASSERT_FALSE(prompts.messages().isEmpty());
    EXPECT_EQ(prompts.messages().last().icon, PromptIcon::Information);
    EXPECT_EQ(prompts.messageTexts().last(),
              "Archived: each file below was copied, read-only, to the place under its name and removed from the logger file folder.\n\n"
              "a_old.sdb\n" + folder + "/Archive/" + archived[0] + "\n\nb_edge.sdb\n" + folder + "/Archive/" + archived[1]);
    EXPECT_TRUE(archived[0].startsWith("BACK__a_old__"));
    EXPECT_TRUE(archived[1].startsWith("BACK__b_edge__"));
    for (const QString& name : archived) {
        EXPECT_TRUE(name.endsWith(".SDB"));
        EXPECT_FALSE(QFileInfo(folder + "/Archive/" + name).permissions() & QFile::WriteOwner) << name.toStdString();
    }
    EXPECT_EQ(File_Content_Hash(folder + "/Archive/" + archived[0]), hash);
    // QDir::Files leaves out the Archive folder itself, so the file aged 89 days is the one entry
    // left.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"c_recent.sdb"});
}

TEST_F(ArchiveWindowTest, ArchiveFolderThatCannotBeMadeMovesNothing)
{
    // An empty plain file at the folder's name keeps the folder from being made.
    QFile blocker(folder + "/Archive");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ArchiveWindow w;
    // Shown first, since a window never shown is not visible and the check after archive() could
    // not tell whether it stayed open.
    w.show();
    w.archive();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(prompts.messageTexts().last(), folderForMovesText(folder + "/Archive"));
    EXPECT_EQ(prompts.messages().last().icon, PromptIcon::Exclamation);
    // Both buttons must work again after the refusal, so the user can retry or leave.
    EXPECT_TRUE(w.archiveButton()->isEnabled());
    EXPECT_TRUE(w.closeButton()->isEnabled());
    // The name filter passes over the blocking file, which has no suffix, so 3 means that every
    // data file stayed.
    EXPECT_EQ(QDir(folder).entryList({"*.sdb"}, QDir::Files).size(), 3);
}

} // namespace
