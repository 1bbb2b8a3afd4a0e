/*
 * Kills an annotation save partway in a child process and checks that the data file still holds
 * three downloads and a whole set of annotations. SetUp stores the downloads, keeps their rows and
 * a backup of the file, opens the second one and changes one comment and one line in memory. Each
 * round then runs the save in the child, judges the file with expectIntact, repeats the save in
 * the parent, where it has to succeed, and puts the old file back with restore. One test kills
 * after each step, the other at random moments.
 */
#include "annotation_fixture.h"

#include "datafiles/safe_update.h"
#include "support/save_kill.h"

#include <QDir>


using namespace kalvix;
using namespace kalvix::annotations;
using namespace kalvix::test::annotations;
using kalvix::test::killAfterEachStep;
using kalvix::test::KilledSaves;

namespace {

// Each annotation save: the comments alone, the lines alone, and both in one update; in place,
// or by a compacted copy (byCopy).
struct CrashCase {
    const char* name;
    qint16 (*save)();
    bool comments;
    bool lines;
    bool byCopy = false;
};
void PrintTo(const CrashCase& c, std::ostream* os) { *os << c.name << (c.byCopy ? " by copy" : ""); }
constexpr CrashCase kComments{"comments", &Save_Comments_Only, true, false};
constexpr CrashCase kLines{"lines", &Save_Horizontal_Lines_Only, false, true};
constexpr CrashCase kBoth{"both", &Save_Annotations_Only, true, true};
// Works on a copy of its argument, so kComments, kLines and kBoth stay in-place cases.
constexpr CrashCase byCopy(CrashCase c)
{
    c.byCopy = true;
    return c;
}

// An annotation save killed after any step: the data file must afterwards hold every download
// intact and the opened download's annotations either all old or all new; the next save must
// succeed and leave nothing behind in Temp.
class AnnotationCrash : public AnnotationFileTest, public ::testing::WithParamInterface<CrashCase> {
protected:
    void SetUp() override
    {
        AnnotationFileTest::SetUp();
        m_path = storeDownloads({familyDownload(19, 45990.5), familyDownload(19, 45991.5), familyDownload(19, 45992.5)});
        // The old rows have to be read, and the backup copied, before the first annotation save:
        // expectIntact and restore measure each round against them.
        m_logger = rowsOf(m_path, "Logger_Table");
        m_comments = rowsOf(m_path, "Comment_Table");
        m_lines = rowsOf(m_path, "Horizontal_Line_Table");
        m_backup = m_dir.path() + "/backup.sdb";
        ASSERT_TRUE(QFile::copy(m_path, m_backup));
        ASSERT_TRUE(openCurrent(m_path, 2));
        appConfig().Graph_Title = QStringLiteral("after");
        // This change ends up in CH2_COM2 and the next in AXIS_3_B_VALUE; -3.5 is exact in single
        // precision, so expectIntact may compare it with ==.
        graphInfo(current()).item(2).Comment2 = QStringLiteral("new note");
        horzLineInfo(current()).item(3).Horizontal_Line_B_Value = -3.5f;
        if (GetParam().byCopy)
            setSafeUpdateCompactionShare(-1.0);
    }
    void TearDown() override
    {
        // The share outlives the test object and would otherwise carry over to the next test.
        setSafeUpdateCompactionShare(kCompactionShare);
        AnnotationFileTest::TearDown();
    }

    void restore()
    {
        QFile::setPermissions(m_path, QFile::permissions(m_path) | QFileDevice::WriteOwner);
        QFile::remove(m_path);
        // A journal left here belongs to the file just removed, not to the copy that takes its
        // name; QFile::copy in turn does not overwrite, so the removal has to come first.
        QFile::remove(m_path + "-journal");
        ASSERT_TRUE(QFile::copy(m_backup, m_path));
        QDir(folder() + "/Bad Files").removeRecursively();
    }

    // True when the child died by SIGKILL.
    bool saveInChild(int killAfterStep, qint64 killAfterMicroseconds = -1) { return m_saves.run(killAfterStep, killAfterMicroseconds); }

    // true when the opened download's rows hold the new annotations, false when the old ones.
    bool expectIntact()
    {
        EXPECT_EQ(rowsOf(m_path, "Logger_Table"), m_logger);
        auto comments = rowsOf(m_path, "Comment_Table");
        auto lines = rowsOf(m_path, "Horizontal_Line_Table");
        // Counted before the lookups with [] below, since those add an empty row for a missing
        // issue time.
        EXPECT_EQ(comments.size(), 3u);
        EXPECT_EQ(lines.size(), 3u);
        const bool commentNew = comments[45991.5]["CH2_COM2"].toText() == QStringLiteral("new note");
        const bool lineNew = lines[45991.5]["AXIS_3_B_VALUE"].toDouble() == -3.5;
        const CrashCase c = GetParam();
        if (c.comments && c.lines) {
            EXPECT_EQ(commentNew, lineNew) << "comments and lines are saved together or not at all";
        }
        if (!commentNew) {
            EXPECT_EQ(comments[45991.5], m_comments.at(45991.5));
        }
        if (!lineNew) {
            EXPECT_EQ(lines[45991.5], m_lines.at(45991.5));
        }
        if (!c.comments) {
            EXPECT_FALSE(commentNew) << "the line save leaves the comments alone";
        }
        if (!c.lines) {
            EXPECT_FALSE(lineNew) << "the comment save leaves the lines alone";
        }
        for (double other : {45990.5, 45992.5}) {
            EXPECT_EQ(comments[other], m_comments.at(other));
            EXPECT_EQ(lines[other], m_lines.at(other));
        }
        return c.comments ? commentNew : lineNew;
    }

    QString m_path;
    QString m_backup;
    TableRows m_logger;
    TableRows m_comments;
    TableRows m_lines;
    KilledSaves m_saves{[save = GetParam().save] { return save() == -1; }, false};
};

// Each annotation save both ways.
class AnnotationStepCrash : public AnnotationCrash {};

TEST_P(AnnotationStepCrash, KilledAfterEveryStepNothingIsLost)
{
    killAfterEachStep([this](int step) {
        SCOPED_TRACE(step);
        ASSERT_TRUE(saveInChild(step)) << "the child dies after step " << step;
        const bool saved = expectIntact();
        // Steps are compared by their number: a kill before Replaced has to leave the old
        // annotations, a kill at or after it the new ones.
        EXPECT_EQ(saved, step >= int(SafeUpdateStep::Replaced));
        ASSERT_EQ(GetParam().save(), -1) << m_prompts.messageTexts().join(" | ").toStdString();
        EXPECT_TRUE(expectIntact());
        EXPECT_TRUE(QDir(folder() + "/Temp").entryList({"*.SDB", "*.sdb", "*-journal"}, QDir::Files | QDir::Hidden).isEmpty());
        EXPECT_FALSE(QFile::exists(SafeUpdate::replacementPath(m_path)));
        restore();
    });
}

// A fixture class of its own gives the step test six cases, in place and by copy, while the random
// test below runs the three in-place ones.
INSTANTIATE_TEST_SUITE_P(, AnnotationStepCrash,
                         ::testing::Values(kComments, kLines, kBoth, byCopy(kComments), byCopy(kLines), byCopy(kBoth)),
                         [](const auto& info) { return std::string(info.param.name) + (info.param.byCopy ? "_ByCopy" : "_InPlace"); });

TEST_P(AnnotationCrash, KilledAtRandomMomentsNothingIsLost)
{
    const auto moments = m_saves.randomMoments(3);
    restore();
    for (qint64 when : moments) {
        SCOPED_TRACE("killed after " + std::to_string(when) + " us");
        saveInChild(0, when);
        // The result is not compared, as a kill by time may fall before or after the replacement;
        // either state is fine as long as it is whole.
        expectIntact();
        ASSERT_EQ(GetParam().save(), -1) << m_prompts.messageTexts().join(" | ").toStdString();
        EXPECT_TRUE(expectIntact());
        EXPECT_FALSE(QFile::exists(m_path + "-journal"));
        restore();
    }
}

INSTANTIATE_TEST_SUITE_P(, AnnotationCrash, ::testing::Values(kComments, kLines, kBoth),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
