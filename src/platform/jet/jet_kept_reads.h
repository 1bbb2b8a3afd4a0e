#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <map>
#include <utility>

// What was read of a file, by where and how much, kept for reading it again: an open that tries
// the passwords of a set in turn judges the journal beside its file with each, and reads the same
// bytes of the journal and of the file each time. Only what the files hold is kept, never what a
// key made of it; up to kKeptReadBytes in all (what a key's check of page 1 reads, a few pages),
// after which reads go to the file again.
namespace kalvix::jet::detail {

inline constexpr qint64 kKeptReadBytes = 256 * 1024;

class KeptReads {
public:
    // The bytes read at offset for n, where they were kept.
    const QByteArray* find(qint64 offset, qint64 n) const
    {
        const auto it = m_reads.find({offset, n});
        return it == m_reads.end() ? nullptr : &it->second;
    }
    void keep(qint64 offset, qint64 n, const QByteArray& bytes)
    {
        if (m_bytes + bytes.size() > kKeptReadBytes)
            return;
        m_bytes += bytes.size();
        m_reads[{offset, n}] = bytes;
    }

private:
    std::map<std::pair<qint64, qint64>, QByteArray> m_reads;
    qint64 m_bytes = 0;
};

} // namespace kalvix::jet::detail
