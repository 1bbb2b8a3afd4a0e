// A user opening a file beside a crash journal: the program's Open Record and listing try the
// passwords of the file's families in turn, and the journal is looked at and judged once for the
// whole open, not once for each password.
#include "journal_recovery_fixture.h"

#include <QCoreApplication>

using namespace kalvix;
using namespace kalvix::multichannel;
using namespace kalvix::test::multi;

namespace {

class JournalOnce : public JournalRecovery {};

// Open Record tries another family's password before the file's own; the listing tries the
// group's. Each looks once at the journal of the save cut short, undoes it, and says so.
TEST_F(JournalOnce, AFileBesideACrashJournalIsJudgedOncePerOpen)
{
    for (const bool listing : {false, true}) {
        SCOPED_TRACE(listing ? "the listing" : "Open Record");
        restore();
        saveKilledInCommit(3);
        const int before = int(m_prompts.messages().size());
        const quint64 looks = jet::journalLooks();
        if (listing) {
            kalvix::records::Scan_Logger_Files(folder() + "/", 0.0, 200000.0);
        } else {
            EXPECT_TRUE(Open_Selected_dB(m_dataFile, 1));
        }
        Release_Logger_Collections();
        // Open Record judges on a helper thread, whose words reach the window thread as an event.
        QCoreApplication::processEvents();
        EXPECT_EQ(jet::journalLooks() - looks, 1u);
        EXPECT_FALSE(QFile::exists(jet::journalPathOf(m_dataFile)));
        EXPECT_TRUE(toldSince(before).contains(heading(jet::JournalNotice::RolledBack))) << toldSince(before).toStdString();
    }
}

} // namespace
