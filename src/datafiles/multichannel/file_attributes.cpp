/*
 * Lends a data file write permission and settles its mode afterwards, through one held file
 * throughout. The constructor notes the old mode, judged() records whether the held file is the
 * logger file, and end() acts on that answer, so judged() has to come first.
 */
#include "datafiles/multichannel/file_attributes.h"

#include "platform/jet/jet_database.h"
#include "platform/jet/jet_journal.h"

#include <sys/stat.h>

namespace kalvix::multichannel {

WritableWhileRead::WritableWhileRead(const QString& path, AtEnd atEnd) : m_path(path), m_atEnd(atEnd), m_file(path)
{
    m_before = m_file.mode();
    if (m_before >= 0)
        m_file.giveWriteBack();
}

void WritableWhileRead::judged(const jet::Database& db)
{
    struct stat held {};
    m_judged = db.heldFile(held) && m_file.isFile(held);
}

void WritableWhileRead::judged(const struct stat& st) { m_judged = st.st_ino != 0 && m_file.isFile(st); }

// For a file not judged, a mode of 0444 that became 0644 loses just 0200 again; write bits it had
// before stay.
void WritableWhileRead::end()
{
    if (m_ended || m_before < 0)
        return;
    m_ended = true;
    if (m_judged) {
        if (m_atEnd == AtEnd::MarkReadOnly)
            jet::markReadOnly(m_path, m_file);
        return;
    }
    // Not known for a logger file: only the write the give-back added goes again.
    if (const int now = m_file.mode(); now >= 0)
        m_file.change(0, mode_t(now & ~m_before) & (S_IWUSR | S_IWGRP | S_IWOTH));
}

bool markReadOnlyIfJudged(const QString& path, const struct stat& judged)
{
    const fileModes::HeldFile file(path);
    return judged.st_ino != 0 && file.isFile(judged) && jet::markReadOnly(path, file);
}

} // namespace kalvix::multichannel
