// What a multi-channel save that fails or is refused tells: one box, ending with the line that the
// download is still open (it was kept, and saves once the cause is dealt with), in words that say
// what happened, never an error's bare number; and a file at the logger file's name that is no
// logger file (a second name of the user's own notes) is called what it is, never damaged, never
// offered for deletion, and left as it is.
#include "datafiles/data_file_words.h"
#include "journal_recovery_fixture.h"

namespace kalvix::test::multi {
namespace {

class RefusedSaveWords : public JournalRecovery {
protected:
    static constexpr double kIssued = 45700.0;

    void TearDown() override
    {
        jet::faults::setWriteBudget(-1);
        jet::faults::setDatabaseFlushFails(QString(), 0);
        setSafeUpdateCompactionShare(kCompactionShare);
        JournalRecovery::TearDown();
    }
    // The end of every refused save's one box.
    static QString stillOpen() { return saveRefusedText(QStringLiteral("x")).mid(1); }
    QStringList boxesSince(int before) const { return m_prompts.messageTexts().mid(before); }
};

TEST_F(RefusedSaveWords, EveryFailedSaveSaysInOneBoxThatTheDownloadIsStillOpen)
{
    const QString notes = m_dir.path() + "/notes.txt";
    const QString newSerial = QStringLiteral("21000009A2B3C4");
    const struct {
        const char* what;
        bool byCopy;
        QString serial;   // the logger whose file is saved into ("" the one of three downloads)
        std::function<void()> arrange;
        QString says;     // the box's words hold these
    } cases[] = {
        {"a full disk, in place", false, {}, [] { jet::faults::setWriteBudget(0); },
         dataFileErrorReason(jet::makeError(jet::ErrorKind::DiskFull, {}))},
        {"a full disk, by copy", true, {}, [] { jet::faults::setWriteBudget(0); },
         dataFileErrorReason(jet::makeError(jet::ErrorKind::DiskFull, {}))},
        {"a disk error in the commit's flush", false, {}, [this] { jet::faults::setDatabaseFlushFails(m_dataFile, 1); },
         dataFileErrorReason(jet::makeError(jet::ErrorKind::Io, {}))},
        {"a full disk in a first save", false, newSerial, [] { jet::faults::setWriteBudget(20000); },
         dataFileErrorReason(jet::makeError(jet::ErrorKind::DiskFull, {}))},
        {"a second name of the user's notes at the name", false, {},
         [&] {
             writeAll(notes, "notes of the week\n");
             ASSERT_TRUE(QFile::remove(m_dataFile));
             ASSERT_EQ(::link(QFile::encodeName(notes).constData(), QFile::encodeName(m_dataFile).constData()), 0);
         },
         QStringLiteral("it has another name too (a hard link)")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(restore());
        QFile::remove(notes);
        QFile::remove(dataFileOf(buttonDownload(11, 10, newSerial)));
        const QString serial = c.serial.isEmpty() ? QStringLiteral("21000001A2B3C4") : c.serial;
        setSafeUpdateCompactionShare(c.byCopy ? -1.0 : kCompactionShare);
        ASSERT_NO_FATAL_FAILURE(c.arrange());
        const int before = int(m_prompts.messages().size());
        EXPECT_EQ(saveButtonIssued(kIssued, serial), 0);
        jet::faults::setWriteBudget(-1);
        jet::faults::setDatabaseFlushFails(QString(), 0);
        const QStringList told = boxesSince(before);
        ASSERT_EQ(told.size(), 1) << told.join("\n====\n").toStdString();
        EXPECT_TRUE(told[0].contains(c.says)) << told[0].toStdString();
        EXPECT_TRUE(told[0].endsWith(stillOpen())) << told[0].toStdString();
        EXPECT_FALSE(told[0].contains(QStringLiteral("number 3"))) << told[0].toStdString();
        EXPECT_FALSE(askedToDelete());
        if (!QFile::exists(notes)) {
            // Dealt with, the download is saved.
            EXPECT_EQ(Save_Multi_Data_File(readings()), -1) << m_prompts.messageTexts().join("\n====\n").toStdString();
            continue;
        }
        // The notes are no logger file: neither called damaged nor moved, and every byte kept.
        EXPECT_FALSE(told[0].contains(dataFileErrorReason(jet::makeError(jet::ErrorKind::Damaged, {})))) << told[0].toStdString();
        EXPECT_EQ(readAll(notes), QByteArray("notes of the week\n"));
        EXPECT_EQ(readAll(m_dataFile), QByteArray("notes of the week\n"));
        EXPECT_FALSE(QDir(folder() + "/Bad Files").exists());
    }
}

} // namespace
} // namespace kalvix::test::multi
