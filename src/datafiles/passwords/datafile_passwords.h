#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// The data-file password table: one password per logger type T and file generation G
// (written T/G). The password that opens a file is how readers learn its type and
// generation, so the entries are distinct. The program reads the table from its installed
// configuration (resourcesDir()/config/datafile_passwords.tsv); the values never appear in
// source code, logs or messages.
namespace kalvix {

class DataFilePasswordTable {
public:
    // Lines "type<TAB>generation<TAB>password"; blank lines and '#' comments are skipped.
    // False when a line is malformed or an entry repeats (the table is then left empty).
    bool loadTsv(const QByteArray& utf8);
    bool loadFile(const QString& path);
    void insert(int loggerType, int generation, const QString& password);

    // 18/4 is the same password as 18/1. nullopt when the table has no entry.
    std::optional<QString> password(int loggerType, int generation) const;
    qsizetype size() const { return m_entries.size(); }
    // Every password of the table, each once, in the order of logger type and generation.
    QStringList all() const;
    bool isEmpty() const { return m_entries.isEmpty(); }

private:
    static qint64 key(int t, int g) { return (qint64(t) << 16) | quint16(g); }
    QHash<qint64, QString> m_entries;
};

// Path of the installed table.
QString Data_File_Password_Table_Path();
// The program's table, loaded from the installed configuration on first use.
const DataFilePasswordTable& dataFilePasswords();
// Replaces the program's table (tests install their own); nullptr goes back to the installed one.
void setDataFilePasswords(const DataFilePasswordTable* table);

// The password of T/G from the program's table.
std::optional<QString> Data_File_Password(int loggerType, int generation);

} // namespace kalvix
