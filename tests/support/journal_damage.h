// What a disk or a careless copy does to a rollback journal: a byte lost from its middle, its last
// byte cut off, one bit changed in a byte the engine's checksum samples or in a page number. The
// journal's records are laid out as the engine writes them (a header of one sector, then page
// number, page and checksum for each page saved).
#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace kalvix::test {

enum class JournalDamage { ByteTakenOutOfTheMiddle, LastByteCut, SampledBitChanged, PageNumberBitChanged };

inline const char* journalDamageName(JournalDamage d)
{
    switch (d) {
    case JournalDamage::ByteTakenOutOfTheMiddle: return "a byte taken out of its middle";
    case JournalDamage::LastByteCut: return "its last byte cut off";
    case JournalDamage::SampledBitChanged: return "one bit changed in a byte its middle record's checksum samples";
    case JournalDamage::PageNumberBitChanged: return "one bit changed in its middle record's page number";
    }
    return "";
}

inline constexpr JournalDamage kEveryJournalDamage[] = {JournalDamage::ByteTakenOutOfTheMiddle, JournalDamage::LastByteCut,
                                                       JournalDamage::SampledBitChanged, JournalDamage::PageNumberBitChanged};

// The journal with that damage; its header still counts every record. A journal of fewer than
// one record is returned as it is.
inline QByteArray damagedJournal(QByteArray journal, JournalDamage damage)
{
    constexpr int kRecord = 4096 + 8;
    const auto field = [&](int at) {
        return (quint32(quint8(journal[at])) << 24) | (quint32(quint8(journal[at + 1])) << 16)
             | (quint32(quint8(journal[at + 2])) << 8) | quint32(quint8(journal[at + 3]));
    };
    const int sector = int(field(20));
    const int records = int(field(8));
    if (records < 1 || journal.size() < sector + records * kRecord)
        return journal;
    const int middle = sector + (records / 2) * kRecord;
    switch (damage) {
    case JournalDamage::ByteTakenOutOfTheMiddle: journal.remove(middle + kRecord / 2, 1); break;
    case JournalDamage::LastByteCut: journal.chop(1); break;
    // The checksum adds the page's bytes at 3896, 3696 ... 96.
    case JournalDamage::SampledBitChanged: journal[middle + 4 + 3896] = char(journal[middle + 4 + 3896] ^ 0x04); break;
    case JournalDamage::PageNumberBitChanged: journal[middle + 3] = char(journal[middle + 3] ^ 0x01); break;
    }
    return journal;
}

// The data file with the page the journal's second record saved torn in its second half, as a
// power cut in the middle of its write leaves it: the file no longer reads without the journal.
// Empty when the journal saved fewer than two pages.
inline QByteArray withAPageTorn(QByteArray file, const QByteArray& journal)
{
    constexpr int kRecord = 4096 + 8;
    const auto field = [&](int at) {
        return (quint32(quint8(journal[at])) << 24) | (quint32(quint8(journal[at + 1])) << 16)
             | (quint32(quint8(journal[at + 2])) << 8) | quint32(quint8(journal[at + 3]));
    };
    if (journal.size() < 28)
        return {};
    const int second = int(field(20)) + kRecord;
    if (field(8) < 2 || journal.size() < second + kRecord)
        return {};
    const qint64 at = qint64(field(second) - 1) * 4096 + 2048;
    if (at + 2048 > file.size())
        return {};
    file.replace(int(at), 2048, QByteArray(2048, '\0'));
    return file;
}

} // namespace kalvix::test
