#pragma once

#include "datafiles/multi/multi_fixture.h"

#include "datafiles/annotations/annotation_save.h"
#include "datafiles/codecs/column_codecs.h"
#include "datafiles/multichannel/multi_open.h"
#include "datafiles/multichannel/multi_save.h"
#include "platform/jet/jet_database.h"

#include <QCryptographicHash>

#include <map>

// A data file holding stored downloads, one of them opened as the current download (as the
// graph window holds it when the user saves changed annotations).
namespace kalvix::test::annotations {

using namespace kalvix::test::multi;

// The stored values of every row of a table, by issue time.
using TableRows = std::map<double, std::map<QString, jet::Value>>;

class AnnotationFileTest : public MultiFileTest {
protected:
    // Stores each download (same logger, its own issue time) and returns the data file.
    QString storeDownloads(std::vector<Download> downloads)
    {
        QString path;
        for (auto& d : downloads) {
            makeCurrent(d);
            EXPECT_EQ(multichannel::Save_Multi_Data_File(readings()), -1) << m_prompts.messageTexts().join(" | ").toStdString();
            path = multichannel::multiDataFilePath(folder(), loggerType(d.dataSet), typeString(d.dataSet),
                                                   serialNo(d.dataSet));
        }
        return path;
    }
    // Opens download record of path as the current download (item 1), as the graph has it.
    bool openCurrent(const QString& path, int record)
    {
        Release_Logger_Collections();
        Reset_Trace_Data();
        return multichannel::Open_Selected_dB(path, record);
    }

public:
    static DataSet& current() { return Logger_Collection().item(1); }

protected:

    // The password that opens path.
    static QString passwordOf(const QString& path)
    {
        QString password;
        openedWithItsPassword(path, &password);
        return password;
    }
    // path opened read-only with the password that opens it (null where none does). The one that
    // opened the last file is tried first: a test reads the same file again and again, and each
    // password tried is an open of the file.
    static std::unique_ptr<jet::Database> openedWithItsPassword(const QString& path, QString* password = nullptr,
                                                                jet::Error* error = nullptr)
    {
        static QString last;
        jet::Error e;
        std::unique_ptr<jet::Database> db;
        if (!last.isEmpty())
            db = jet::Database::open(path, last, jet::OpenMode::ReadOnly, e);
        for (auto c = multichannel::openCandidates().begin(); !db && c != multichannel::openCandidates().end(); ++c) {
            const auto pw = multichannel::filePassword(c->loggerType, c->generation);
            if (pw && (db = jet::Database::open(path, *pw, jet::OpenMode::ReadOnly, e)))
                last = *pw;
        }
        if (password)
            *password = db ? last : QString();
        if (error)
            *error = e;
        return db;
    }
    static TableRows rowsOf(const QString& path, const QString& table)
    {
        TableRows rows;
        jet::Error e;
        auto db = openedWithItsPassword(path, nullptr, &e);
        EXPECT_TRUE(db) << e.description.toStdString();
        if (!db)
            return rows;
        auto rs = db->openTable(table);
        EXPECT_TRUE(rs) << table.toStdString();
        if (!rs)
            return rows;
        for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
            auto& row = rows[rs->field("Issued_DateTime").toDouble()];
            for (const auto& f : rs->fields())
                row[f.name.toUpper()] = rs->field(f.name);
        }
        return rows;
    }
    static QByteArray hashOf(const QString& path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return QByteArray();
        return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    }
};

// A download of the family with the issue time given.
inline Download familyDownload(int type, double issued)
{
    Download d = type == 18 ? networkDownload(30) : type == 19 ? humidityDownload(30)
        : type == 20 || type == 21 ? mk3Download(type, 30) : buttonDownload(type, 30);
    std::visit([&](auto& ds) { ds.Log_Params->Issued_Time_Stamp = issued; }, d.dataSet);
    return d;
}

} // namespace kalvix::test::annotations
