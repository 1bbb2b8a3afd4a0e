/*
 * Holds the data-file passwords by logger type and generation, and gives the program one shared
 * table of them. Lookups go through dataFilePasswords(), which prefers a table set by
 * setDataFilePasswords() and otherwise loads the installed one once.
 */
#include "datafiles/passwords/datafile_passwords.h"

#include <algorithm>

#include "platform/paths.h"

#include <QFile>
#include <QList>

namespace kalvix {

bool DataFilePasswordTable::loadTsv(const QByteArray& utf8)
{
    // Entries gather in a local table that replaces m_entries only after the last line has passed.
    QHash<qint64, QString> entries;
    const QList<QByteArray> lines = utf8.split('\n');
    for (QByteArray line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> f = line.split('\t');
        bool okT = false, okG = false;
        // value() gives an empty field where a line is too short, so the parsing can run before
        // the field count is tested.
        const int t = f.value(0).trimmed().toInt(&okT);
        const int g = f.value(1).trimmed().toInt(&okG);
        const QString pw = QString::fromUtf8(f.value(2).trimmed());
        if (f.size() != 3 || !okT || !okG || pw.isEmpty() || entries.contains(key(t, g)))
            return false;
        // A password shared by two entries is refused, since the one that opens a file must point
        // to a single type and generation.
        for (const QString& other : std::as_const(entries))
            if (other == pw)
                return false;
        entries.insert(key(t, g), pw);
    }
    m_entries = entries;
    return true;
}

bool DataFilePasswordTable::loadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && loadTsv(f.readAll());
}

void DataFilePasswordTable::insert(int loggerType, int generation, const QString& password)
{
    m_entries.insert(key(loggerType, generation), password);
}

QStringList DataFilePasswordTable::all() const
{
    // The type sits above the low 16 bits of the key, so numeric order is type first, then
    // generation: 18/1 is 1179649.
    QList<qint64> keys = m_entries.keys();
    std::sort(keys.begin(), keys.end());
    QStringList out;
    // insert() does not check for shared passwords, so repeats are dropped here.
    for (const qint64 k : keys)
        if (!out.contains(m_entries.value(k)))
            out << m_entries.value(k);
    return out;
}

std::optional<QString> DataFilePasswordTable::password(int loggerType, int generation) const
{
    // The lookup moves to 18/1, so an entry stored under 18/4 is not consulted here.
    if (loggerType == 18 && generation == 4)
        generation = 1;
    const auto it = m_entries.constFind(key(loggerType, generation));
    if (it == m_entries.constEnd())
        return std::nullopt;
    return *it;
}

QString Data_File_Password_Table_Path()
{
    return paths::resourcesDir() + QStringLiteral("/config/datafile_passwords.tsv");
}

namespace {
// Not owned: the table must outlive its use as the override.
const DataFilePasswordTable* g_override = nullptr;
}

const DataFilePasswordTable& dataFilePasswords()
{
    if (g_override)
        return *g_override;
    // Loaded once per run, so later changes to the file are not seen; if loading fails the table
    // stays empty and lookups give nullopt.
    static const DataFilePasswordTable installed = [] {
        DataFilePasswordTable t;
        t.loadFile(Data_File_Password_Table_Path());
        return t;
    }();
    return installed;
}

void setDataFilePasswords(const DataFilePasswordTable* table) { g_override = table; }

std::optional<QString> Data_File_Password(int loggerType, int generation)
{
    return dataFilePasswords().password(loggerType, generation);
}

} // namespace kalvix
