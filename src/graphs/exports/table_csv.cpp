#include "graphs/exports/table_csv.h"

#include "graphs/exports/csv_text.h"
#include "platform/file_replacement.h"
#include "platform/system_error_text.h"
#include "shell/helpers/manifest_texts.h"
#include "shell/strings.h"

#include <QSaveFile>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#ifdef __linux__
#include <QFile>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kalvix::graphs {

namespace {

const QString kBadChecksum = QStringLiteral(" [Bad Checksum!]");

// Every cell followed by the separator, as spreadsheet users of these files expect.
QString cellsLine(const QStringList& cells, QChar sep)
{
    QString line;
    for (const QString& c : cells) {
        line += csvField(c, sep);
        line += sep;
    }
    return line;
}

} // namespace

TableCsvTexts TableCsvTexts::fromLanguageFile()
{
    auto t = [](const char* key) { return Language_Text(QStringLiteral("EXPORT_FILE"), QLatin1String(key)); };
    return {t("EXPORTED"), t("CREATED"), t("TYPE"), t("SERIAL"), t("READINGS"), t("END_OF_FILE")};
}

QChar tableCsvSeparator(bool switzerland, QChar decimalChar)
{
    if (switzerland)
        return QLatin1Char('\t');
    return decimalChar == QLatin1Char(',') ? QLatin1Char(';') : QLatin1Char(',');
}

void TableCsvInput::setTableRows(const QVector<QStringList>& rows)
{
    tableRowCount = int(rows.size());
    tableColumnCount = 0;
    for (const QStringList& r : rows)
        tableColumnCount = std::max(tableColumnCount, int(r.size()));
    tableCell = [rows](int row, int column) { return rows.value(row).value(column); };
}

namespace {

// Appends one table row to line (without its line end).
void appendTableRow(QString& line, const TableCsvInput& in, int r, QChar sep)
{
    for (int c = 0; c < in.tableColumnCount; ++c) {
        const QString cell = in.tableCell(r, c);
        bool quote = false;
        for (const QChar ch : cell)
            if (ch == sep || ch == QLatin1Char('"') || ch == QLatin1Char('\r') || ch == QLatin1Char('\n')) {
                quote = true;
                break;
            }
        if (quote)
            line += csvField(cell, sep);
        else
            line += cell;
        line += sep;
    }
    if (in.badChecksum) {
        line += kBadChecksum;
        line += sep;
    }
}

// Hands the file's lines, in order, to put; each table row is appended by row(r).
template <typename Put, typename Row>
void tableCsvLinesTo(const TableCsvInput& in, const TableCsvTexts& texts, QChar sep, Put&& put, Row&& row)
{
    put(csvField(texts.exported, sep));
    if (in.badChecksum)
        for (int i = 0; i < 5; ++i)
            put(kBadChecksum);
    put(csvLine({texts.created, in.createdText}, sep));
    // The record's texts as every window shows them: a NUL a file holds would end the field
    // for the programs that read these files.
    put(csvLine({texts.type, showableText(in.typeString)}, sep));
    put(csvLine({texts.serial, showableText(in.serialNo)}, sep));
    put(csvLine({texts.readings, QString::number(in.pointsPerChannel)}, sep));
    put(QString());
    put(cellsLine(in.treeCaptions.mid(0, 3), sep));
    for (const QStringList& row : in.channelRows)
        put(cellsLine(row.mid(0, 3), sep));
    put(QString());
    for (int r = 0; r < in.tableRowCount; ++r)
        row(r);
    put(QString());
    put(csvField(texts.endOfFile, sep));
}

bool hasReadings(const TableCsvInput& in) { return in.tableRowCount >= 2 && in.tableCell; }

} // namespace

QStringList tableCsvLines(const TableCsvInput& in, const TableCsvTexts& texts, QChar sep)
{
    QStringList lines;
    if (!hasReadings(in))
        return lines;
    lines.reserve(in.tableRowCount + in.channelRows.size() + 16);
    tableCsvLinesTo(
        in, texts, sep, [&lines](const QString& l) { lines << l; },
        [&](int r) {
            QString line;
            appendTableRow(line, in, r, sep);
            lines << line;
        });
    return lines;
}

namespace {

// Buffers for blocks of rows, kept from one export to the next: fresh ones cost a page fault
// for every page the rows are written into.
class BlockBuffers {
public:
    static std::vector<QByteArray> take(std::size_t count)
    {
        std::vector<QByteArray> out;
        {
            std::lock_guard lock(mutex());
            std::vector<QByteArray>& kept = buffers();
            while (out.size() < count && !kept.empty()) {
                out.push_back(std::move(kept.back()));
                kept.pop_back();
            }
        }
        out.resize(count);
        return out;
    }
    static void giveBack(std::vector<QByteArray>& used)
    {
        std::lock_guard lock(mutex());
        std::vector<QByteArray>& kept = buffers();
        for (QByteArray& b : used)
            if (kept.size() < kMaxKept && b.capacity() <= kMaxBytes) {
                b.resize(0);
                kept.push_back(std::move(b));
            }
    }

private:
    // Enough for the blocks of every thread; a block of unusually long rows is not kept.
    static constexpr std::size_t kMaxKept = 16;
    static constexpr qsizetype kMaxBytes = 1024 * 1024;
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static std::vector<QByteArray>& buffers()
    {
        static std::vector<QByteArray> b;
        return b;
    }
};

// The reading rows of a long table made by several threads, a block of rows each, while this
// thread writes the finished blocks to the file in order. Blocks in the making are bounded (a
// ring of slots), so the table is never held twice. A block changes hands through two counters
// per slot, without a lock: a thread only sleeps (and is only woken) when it finds its block or
// slot not ready, which a long export's few large blocks make rare.
class ParallelRows {
public:
    static constexpr int kMinBlockRows = 1024;

    ParallelRows(const TableCsvInput& in, QChar sep, int threads, const QByteArray& rowEnd)
        : m_in(in), m_sep(sep), m_rowEnd(rowEnd), m_blockRows(blockRows(in.tableRowCount - 1, threads)),
          m_blocks((in.tableRowCount - 1 + m_blockRows - 1) / m_blockRows),
          m_slots(std::size_t(std::max(2 * threads, kMinSlots)))
    {
        std::vector<QByteArray> kept = BlockBuffers::take(m_slots.size());
        for (std::size_t i = 0; i < m_slots.size(); ++i) {
            m_slots[i].bytes = std::move(kept[i]);
            m_slots[i].fillable.store(int(i), std::memory_order_relaxed);
        }
        try {
            for (int t = 0; t < threads; ++t)
                m_threads.emplace_back([this, source = in.newTableRowBytes()] { work(source); });
        } catch (const std::exception&) {
            // Fewer threads than asked for (none: this thread makes the rows itself).
        }
    }
    ~ParallelRows()
    {
        m_stop.store(true);
        for (Slot& slot : m_slots) {
            slot.fillable.store(kStopped);
            slot.fillable.notify_all();
        }
        for (std::thread& t : m_threads)
            t.join();
        std::vector<QByteArray> used;
        for (Slot& slot : m_slots)
            used.push_back(std::move(slot.bytes));
        BlockBuffers::giveBack(used);
    }
    // Hands each block of rows, in order, to write; false as soon as write does.
    template <typename Write>
    bool writeAll(Write&& write)
    {
        if (m_threads.empty()) {
            const TableCsvInput::RowBytes source = m_in.newTableRowBytes();
            QByteArray out;
            for (int b = 0; b < m_blocks; ++b) {
                out.resize(0);
                makeBlock(source, b, out);
                if (!write(out))
                    return false;
            }
            return true;
        }
        for (int b = 0; b < m_blocks; ++b) {
            Slot& slot = m_slots[std::size_t(b) % m_slots.size()];
            for (int made = slot.made.load(std::memory_order_acquire); made != b;
                 made = slot.made.load(std::memory_order_acquire))
                slot.made.wait(made, std::memory_order_acquire);
            if (!write(slot.bytes))
                return false;
            // The slot takes the block one turn of the ring later.
            slot.fillable.store(b + int(m_slots.size()), std::memory_order_release);
            slot.fillable.notify_all();
        }
        return true;
    }

private:
    static constexpr int kStopped = -2;
    // Room for a few blocks per thread even with few threads: a thread that finished its block
    // starts the next one while the block before it in the file is still being made elsewhere.
    static constexpr int kMinSlots = 8;
    // Large blocks make the hand-offs few; yet a shorter table still gets several blocks per
    // thread, so that all threads work and the file is written while the rest is made.
    static constexpr int kMaxBlockRows = 8192;
    static int blockRows(int rows, int threads)
    {
        return std::clamp(rows / std::max(1, 8 * threads), kMinBlockRows, kMaxBlockRows);
    }

    struct Slot {
        std::atomic<int> fillable{-1};   // the block that may be made into the slot now
        std::atomic<int> made{-1};       // the block the slot holds, made
        QByteArray bytes;
    };
    void makeBlock(const TableCsvInput::RowBytes& source, int block, QByteArray& out) const
    {
        const int first = 1 + block * m_blockRows;
        const int last = int(std::min<qint64>(qint64(first) + m_blockRows, m_in.tableRowCount));
        for (int r = first; r < last; ++r) {
            source(r, m_sep, out);
            out += m_rowEnd;
        }
    }
    void work(const TableCsvInput::RowBytes& source)
    {
        for (;;) {
            const int b = m_next.fetch_add(1, std::memory_order_relaxed);
            if (b >= m_blocks || m_stop.load(std::memory_order_relaxed))
                return;
            Slot& slot = m_slots[std::size_t(b) % m_slots.size()];
            // The slot is free once the block before it in the ring has been written.
            int fillable = slot.fillable.load(std::memory_order_acquire);
            for (; fillable != b && fillable != kStopped; fillable = slot.fillable.load(std::memory_order_acquire))
                slot.fillable.wait(fillable, std::memory_order_acquire);
            if (fillable == kStopped)
                return;
            slot.bytes.resize(0);
            makeBlock(source, b, slot.bytes);
            slot.made.store(b, std::memory_order_release);
            slot.made.notify_one();
        }
    }

    const TableCsvInput& m_in;
    const QChar m_sep;
    const QByteArray m_rowEnd;
    const int m_blockRows;
    const int m_blocks;
    std::vector<Slot> m_slots;
    std::vector<std::thread> m_threads;
    std::atomic<int> m_next{0};
    std::atomic<bool> m_stop{false};
};

// The processors this process may run on (fewer than the machine's when it is pinned).
int usableCores()
{
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
#endif
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

int rowThreads(const TableCsvInput& in)
{
    if (!in.newTableRowBytes || in.tableRowCount <= 2 * ParallelRows::kMinBlockRows)
        return 0;
    // A thread costs its start and its own row source: a shorter table is shared by fewer (two
    // at least, where there are two cores), so that none waits on a thread the machine has not
    // run yet.
    constexpr int kRowsPerThread = 16384;
    return std::clamp(std::min(usableCores(), std::max(2, in.tableRowCount / kRowsPerThread)), 1, 8);
}

// The file an export replaces, held so that its blocks are given back to the file system after
// the export rather than during the rename that replaces it: freeing a file of some megabytes
// takes milliseconds the user need not wait for. Holds nothing where that cannot be done.
class ReplacedFile {
public:
    explicit ReplacedFile(const QString& path)
    {
#ifdef __linux__
        // O_PATH: no reading, no side effects of opening (a FIFO, a device), only the inode held.
        m_fd = ::open(QFile::encodeName(path).constData(), O_PATH | O_CLOEXEC);
        struct stat st {};
        if (m_fd >= 0 && (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < kWorthDeferring))
            closeNow();
#else
        Q_UNUSED(path);
#endif
    }
    ReplacedFile(const ReplacedFile&) = delete;
    ReplacedFile& operator=(const ReplacedFile&) = delete;
    ~ReplacedFile() { closeNow(); }

    // Lets go of the file after this call returns.
    void releaseLater()
    {
#ifdef __linux__
        if (m_fd < 0)
            return;
        try {
            std::thread([fd = m_fd] { ::close(fd); }).detach();
            m_fd = -1;
        } catch (const std::exception&) {
            closeNow();
        }
#endif
    }

private:
    static constexpr qint64 kWorthDeferring = 1 << 20;
    void closeNow()
    {
#ifdef __linux__
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
#endif
    }
    int m_fd = -1;
};

} // namespace

TableCsvWrite writeTableCsv(const QString& path, const TableCsvInput& in, const TableCsvTexts& texts, QChar sep,
                            QString* error)
{
    if (!hasReadings(in))
        return TableCsvWrite::NothingToWrite;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = fileErrorText(file);
        return TableCsvWrite::Failed;
    }
    // Lines go into a chunk of bytes in the code page, written each time it is full.
    constexpr qsizetype kChunk = 1 << 20;
    constexpr qint64 kOnDiskChunk = 8 << 20;
    QByteArray chunk;
    chunk.reserve(kChunk + 4096);
    bool ok = true;
    qint64 written = 0;
    qint64 handedToDisk = 0;
    qint64 onDisk = 0;
    QString syncError;
    auto write = [&](const QByteArray& bytes) {
        ok = ok && file.write(bytes) == bytes.size();
        written += bytes.size();
        // What is written goes to the disk while the rest is being made, so that the flush
        // before the file replaces an old one has little left to wait for. Handing the bytes
        // over is not enough where the disk keeps them in a cache of its own: emptying that
        // takes as long again, all at the end unless it is asked for as the file grows (here,
        // while the other threads go on making rows).
        if (ok && written - handedToDisk >= kChunk && file.flush()) {
#ifdef __linux__
            ::sync_file_range(file.handle(), handedToDisk, written - handedToDisk, SYNC_FILE_RANGE_WRITE);
            if (written - onDisk >= kOnDiskChunk) {
                // A disk that failed to keep the bytes says so once: the sync at the end would
                // not hear of it again, and the file must not replace the old one then.
                if (const int err = fileReplacement::syncData(file.handle())) {
                    ok = false;
                    syncError = systemErrorText(err);
                }
                onDisk = written;
            }
#endif
            handedToDisk = written;
        }
        return ok;
    };
    auto flush = [&] {
        write(chunk);
        chunk.resize(0);
    };
    const QByteArray rowEnd = (in.badChecksum ? toAnsi(kBadChecksum) + toAnsi(QStringView(&sep, 1)) : QByteArray()) + "\r\n";
    const int threads = rowThreads(in);
    tableCsvLinesTo(
        in, texts, sep,
        [&](const QString& l) {
            chunk += toAnsi(l);
            chunk += "\r\n";
        },
        [&](int r) {
            if (r > 0 && threads > 0) {
                // All reading rows at once, when the first is asked for.
                if (r == 1) {
                    flush();
                    ParallelRows rows(in, sep, threads, rowEnd);
                    rows.writeAll(write);
                }
                return;
            }
            if (r > 0 && in.tableRowBytes)
                in.tableRowBytes(r, sep, chunk);
            else
                for (int c = 0; c < in.tableColumnCount; ++c)
                    appendCsvCellBytes(chunk, in.tableCell(r, c), sep);
            chunk += rowEnd;
            if (chunk.size() >= kChunk)
                flush();
        });
    if (!chunk.isEmpty())
        flush();
    if (!ok) {
        if (error)
            *error = syncError.isEmpty() ? fileErrorText(file) : syncError;
        file.cancelWriting();
        return TableCsvWrite::Failed;
    }
    ReplacedFile replaced(path);
    if (!fileReplacement::commit(file, error))
        return TableCsvWrite::Failed;
    replaced.releaseLater();
    return TableCsvWrite::Written;
}

} // namespace kalvix::graphs
