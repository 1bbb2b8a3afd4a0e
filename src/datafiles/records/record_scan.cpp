#include "datafiles/records/record_scan.h"

#include "datafiles/data_file_moves.h"
#include "datafiles/data_file_words.h"
#include "datafiles/data_folders.h"
#include "datafiles/multichannel/file_attributes.h"
#include "datafiles/passwords/datafile_passwords.h"
#include "datafiles/records/safe_move.h"
#include "datafiles/safe_update.h"
#include "datafiles/unreadable_file.h"
#include "platform/clock.h"
#include "platform/file_identity.h"
#include "platform/jet/jet_database.h"
#include "platform/jet/jet_keys.h"
#include "shell/helpers/date_texts.h"
#include "shell/helpers/location_title.h"
#include "shell/helpers/logger_names.h"
#include "shell/language_text.h"
#include "shell/log.h"
#include "shell/msgbox.h"
#include "shell/platform_routines.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"

#include <QDir>
#include <QSet>
#include <QFileInfo>
#include <QHash>
#include <QLocale>

#include <cmath>

namespace kalvix::records {

namespace {

using C = PasswordCandidate;

constexpr C kGroup1[] = {
    {2, 2, 2, 2},    {3, 2, 3, 2},    {6, 2, 6, 2},    {7, 2, 7, 2},    {9, 2, 9, 2},    {11, 2, 11, 2},
    {12, 2, 12, 2},  {13, 2, 13, 2},  {2, 1, 2, 1},    {3, 1, 3, 1},    {6, 1, 6, 1},    {7, 1, 7, 1},
    {9, 1, 9, 1},    {11, 1, 11, 1},  {12, 1, 12, 1},  {13, 1, 13, 1},  {14, 2, 14, 2},  {16, 2, 16, 2},
    {18, 1, 18, 1},  {19, 1, 19, 1},  {11, 3, 11, 3},  {12, 3, 12, 3},  {13, 3, 13, 3},  {20, 2, 20, 2},
    {21, 2, 21, 2},  {20, 4, 20, 4},  {21, 4, 21, 4},  {19, 2, 19, 2},  {11, 4, 11, 3},  {12, 4, 12, 3},
    {13, 4, 13, 3},  {18, 2, 18, 2},  {22, 4, 22, 4},  {19, 5, 19, 5},  {11, 5, 11, 5},  {12, 5, 12, 5},
    {13, 5, 13, 5},  {22, 5, 22, 5},  {19, 6, 19, 6},  {19, 7, 19, 7},  {11, 6, 11, 6},  {18, 3, 18, 3},
    {12, 6, 12, 6},  {13, 6, 13, 6},  {22, 6, 22, 6},  {21, 5, 21, 5},  {20, 5, 20, 5},  {23, 6, 23, 6},
};
constexpr C kGroup2[] = {{6, 1, 0, 1}, {6, 2, 0, 2}};
constexpr C kGroup3[] = {{9, 1, 0, 1}, {9, 2, 0, 2}};
constexpr C kGroup4[] = {{7, 1, 0, 1}, {7, 2, 0, 2}};
constexpr C kGroup5[] = {{2, 1, 0, 1}, {2, 2, 0, 2}, {20, 2, 20, 3}, {20, 4, 20, 4}, {20, 5, 20, 5}};
constexpr C kGroup6[] = {{3, 1, 0, 1}, {3, 2, 0, 2}, {21, 2, 21, 3}, {21, 4, 21, 4}, {21, 5, 21, 5}};
constexpr C kGroup7[] = {{11, 1, 11, 1}, {11, 2, 11, 2}, {11, 3, 11, 3}, {11, 4, 11, 4}, {11, 5, 11, 5}, {11, 6, 11, 6}};
constexpr C kGroup8[] = {{12, 1, 12, 1}, {12, 2, 12, 2}, {12, 3, 12, 3}, {12, 4, 12, 4}, {12, 5, 12, 5}, {12, 6, 12, 6}};
constexpr C kGroup9[] = {{13, 1, 13, 1}, {13, 2, 13, 2}, {13, 3, 13, 3}, {13, 4, 13, 4}, {13, 5, 13, 5}, {13, 6, 13, 6}};
constexpr C kGroup10[] = {{19, 1, 19, 1}, {19, 2, 19, 2}, {19, 5, 19, 5}, {19, 6, 19, 6}, {19, 7, 19, 7}};
constexpr C kGroup11[] = {{14, 2, 14, 2}};
constexpr C kGroup12[] = {{16, 2, 16, 2}};
constexpr C kGroup13[] = {{18, 1, 18, 1}, {18, 2, 18, 2}, {18, 3, 18, 3}};
constexpr C kGroup14[] = {{22, 4, 22, 4}, {22, 5, 22, 5}, {22, 6, 22, 6}};
constexpr C kGroup15[] = {{23, 6, 23, 6}};

bool contains(std::initializer_list<int> set, int v)
{
    for (int x : set)
        if (x == v)
            return true;
    return false;
}

QString trimmed(const jet::Value& v) { return v.toText().trimmed(); }

// The last successful candidate per file-name prefix: files of one family stand together in a
// folder, so trying the last winner first saves most wrong candidates. Passwords are distinct,
// so the order never changes which candidate opens a file.
QHash<QString, int>& lastWinner()
{
    static QHash<QString, int> h;
    return h;
}

QString namePrefix(const QString& fileName)
{
    const int cut = fileName.indexOf(QLatin1Char('_'));
    return (cut > 0 ? fileName.left(cut) : fileName).toUpper();
}

// Errors that mean the file cannot be read now but may well be sound.
bool isTransient(jet::ErrorKind k)
{
    using K = jet::ErrorKind;
    // NotAFile and the journal's: something beside the file (at its journal or lock), not the file.
    return k == K::AccessDenied || k == K::FileInUse || k == K::Io || k == K::DiskFull || k == K::Other || k == K::NoDescriptorPaths
        || jet::besideTheFile(k);
}

struct FileFailure {
    bool damaged = false;
    jet::Error error;
};

class RowReader {
public:
    RowReader(jet::Database& db, jet::Recordset& rs, int type, int generation)
        : m_db(db), m_rs(rs), m_type(type), m_gen(generation)
    {
    }

    // Reads a column that must be there; sets m_failed when it cannot be read.
    jet::Value need(const QString& name)
    {
        jet::Value v = m_rs.field(name);
        if (m_rs.lastError() && !m_failed) {
            m_failed = true;
            m_error = m_rs.lastError();
        }
        return v;
    }
    // A column with a fallback text.
    QString optional(const QString& name, const QString& fallback, bool trim = true)
    {
        if (!m_rs.hasField(name))
            return fallback;
        jet::Value v = m_rs.field(name);
        if (m_rs.lastError())
            return fallback;
        return trim ? v.toText().trimmed() : v.toText();
    }

    // Graph title of the download from the Comment_Table; nullopt when the lookup fails.
    std::optional<QString> graphTitle(const QString& serialColumn)
    {
        if (!m_rs.hasField(QStringLiteral("Issued_DateTime")))
            return std::nullopt;
        const double issued = m_rs.field(QStringLiteral("Issued_DateTime")).toDouble();
        const QString serial = m_rs.field(serialColumn).toText().trimmed();
        if (!m_db.hasTable(QStringLiteral("Comment_Table")))
            return QString();
        auto comments = m_db.openTable(QStringLiteral("Comment_Table"));
        if (!comments)
            return std::nullopt;
        for (bool ok = comments->moveFirst(); ok && !comments->eof(); ok = comments->moveNext()) {
            const double at = comments->field(QStringLiteral("Issued_DateTime")).toDouble();
            if (std::fabs(at - issued) > 0.5 / 86400.0)
                continue;
            if (comments->hasField(QStringLiteral("Serial_No"))
                && comments->field(QStringLiteral("Serial_No")).toText().trimmed() != serial)
                continue;
            return comments->field(QStringLiteral("GRAPH_TITLE")).toText().trimmed();
        }
        return QString();
    }

    // Fills the row's cells 1 to 9; false when the record's end lies outside the range.
    bool fill(RecordRow& row, double first, double last)
    {
        const RowLayout layout = Row_Layout_Of(m_type, m_gen);
        auto& c = row.cells;
        double end = 0;
        bool ranged = true;
        const QString noTitle = QStringLiteral("1");
        switch (layout) {
        case RowLayout::SingleTrace: {
            const QString endCol = m_gen == 1 ? QStringLiteral("End_Date/Time") : QStringLiteral("End_DateTime");
            const QString startCol = m_gen == 1 ? QStringLiteral("Start_Date/Time") : QStringLiteral("Start_DateTime");
            end = need(endCol).toDouble();
            const int type = int(need(QStringLiteral("Logger_Type")).toInt());
            const int security = int(m_rs.hasField(QStringLiteral("Tag_Security"))
                                         ? m_rs.field(QStringLiteral("Tag_Security")).toInt()
                                         : 0);
            c[ColType] = Logger_Type_Name(type, (type == 3 || type == 4) ? security : 0);
            c[ColSerial] = trimmed(need(QStringLiteral("Manufacturer_Serial_No")));
            c[ColIssued] = Record_Date_Text(need(startCol).toDouble());
            c[ColLastReading] = Record_Date_Text(end);
            const int flags = int(need(QStringLiteral("Alarm_Flags")).toInt());
            switch (flags) {
            case 0: c[ColAlarms] = QString(); break;
            case 1: c[ColAlarms] = resText(1573); break;
            case 2: c[ColAlarms] = resText(1574); break;
            case 3: c[ColAlarms] = resText(1575); break;
            default: c[ColAlarms] = resText(1576); break;
            }
            row.unknownAlarm = flags < 0 || flags > 3;
            row.alarm = flags != 0 && !row.unknownAlarm;
            c[ColTagNo] = optional(QStringLiteral("Customer_Tag_Number"), resTextOr(353, "N/A"));
            QString title;
            if (m_gen == 2)
                title = optional(QStringLiteral("GraphTitle"), QString());
            if (title.isEmpty())
                title = graphTitle(QStringLiteral("Manufacturer_Serial_No")).value_or(noTitle);
            c[ColDescriptor] = title;
            c[ColReadings] = optional(QStringLiteral("Temperature_log_Size"), QStringLiteral("Readings"));
            const QString manifest = (type == 1 || type == 2) ? QStringLiteral("Manifest_Text") : QStringLiteral("User_Manifest_Text");
            c[ColManifest] = Clean_Grid_Text(need(manifest).toText());
            break;
        }
        case RowLayout::Button:
        case RowLayout::Network:
        case RowLayout::Qm24th:
        case RowLayout::Mk3: {
            const bool network = layout == RowLayout::Network;
            const QString serialCol = network ? QStringLiteral("Serial_No") : QStringLiteral("Manufacturer_Serial_No");
            const QString endCol = network ? QStringLiteral("Last_Time_Stamp") : QStringLiteral("End_DateTime");
            ranged = layout != RowLayout::Button;
            end = need(endCol).toDouble();
            if (network)
                c[ColType] = trimmed(need(QStringLiteral("TypeString")));
            else
                c[ColType] = Logger_Type_Name(layout == RowLayout::Qm24th ? 19 : m_type, 0);
            c[ColSerial] = trimmed(need(serialCol));
            c[ColIssued] = Record_Date_Text(need(QStringLiteral("Issued_DateTime")).toDouble());
            c[ColLastReading] = Record_Date_Text(end);
            const int flags = int(need(QStringLiteral("Alarm_Flags")).toInt());
            row.alarm = flags != 0;
            c[ColAlarms] = flags != 0 ? Language_Text(QStringLiteral("FILE_OPEN"), QStringLiteral("ALARM_OCCURED")) : QString();
            if (network)
                c[ColTagNo] = trimmed(need(QStringLiteral("Location")));
            else if (layout == RowLayout::Mk3)
                c[ColTagNo] = trimmed(need(QStringLiteral("TagNo")));
            QString title;
            bool wantTitle = true;
            if (layout == RowLayout::Network || layout == RowLayout::Qm24th)
                wantTitle = m_gen != 1;
            else if (layout == RowLayout::Mk3)
                wantTitle = m_gen >= 4;
            if (layout == RowLayout::Button && m_gen == 5)
                title = optional(QStringLiteral("GraphTitle"), QString());
            if (wantTitle && title.isEmpty())
                title = graphTitle(serialCol).value_or(noTitle);
            // A network download's title is its location sub-title, in the language it was saved in.
            c[ColDescriptor] = network ? storedTitleShown(title, c[ColTagNo]) : title;
            c[ColReadings] = trimmed(need(QStringLiteral("Readings")));
            c[ColManifest] = trimmed(need(network ? QStringLiteral("User_Text") : QStringLiteral("User_Manifest_Text")));
            break;
        }
        }
        if (!ranged)
            return true;
        return !(first > end || end > last);
    }

    bool failed() const { return m_failed; }
    const jet::Error& error() const { return m_error; }

private:
    jet::Database& m_db;
    jet::Recordset& m_rs;
    int m_type;
    int m_gen;
    bool m_failed = false;
    jet::Error m_error;
};

// The first lines of the box of a logger file that could not be read: the words, then why (the
// engine's own words go to the log).
QString readErrorText(const jet::Error& error)
{
    Write_Log(QStringLiteral("Logger file not read: %1 - %2").arg(error.description).arg(error.number));
    return Language_Text_Or("DATA_FILE", "LIST_READ_ERROR", "Error reading logger file.") + QStringLiteral("\n\n")
         + dataFileErrorReason(error);
}

QString withSlash(QString folder)
{
    if (!folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\')))
        folder += QLatin1Char('/');
    return folder;
}

} // namespace

std::span<const PasswordCandidate> Scan_Candidates(int g)
{
    switch (g) {
    case 2: return kGroup2;
    case 3: return kGroup3;
    case 4: return kGroup4;
    case 5: return kGroup5;
    case 6: return kGroup6;
    case 7: return kGroup7;
    case 8: return kGroup8;
    case 9: return kGroup9;
    case 10: return kGroup10;
    case 11: return kGroup11;
    case 12: return kGroup12;
    case 13: return kGroup13;
    case 14: return kGroup14;
    case 15: return kGroup15;
    default: return kGroup1;
    }
}

RowLayout Row_Layout_Of(int type, int generation)
{
    if (contains({11, 12, 13, 22, 23}, type) && generation > 2)
        return RowLayout::Button;
    if (type == 18)
        return RowLayout::Network;
    if (type == 19)
        return RowLayout::Qm24th;
    if (type == 20 || type == 21)
        return RowLayout::Mk3;
    return RowLayout::SingleTrace;
}

QString Clean_Grid_Text(const QString& text)
{
    QString s = text.trimmed();
    if (s.isEmpty())
        return QString();
    for (QChar ch : {QChar(10), QChar(255), QChar(13), QChar(0)})
        s.replace(ch, QLatin1Char(' '));
    s = s.trimmed();
    if (s.isEmpty())
        return QString();
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size();) {
        if (s[i] != QLatin1Char(' ')) {
            out += s[i++];
            continue;
        }
        qsizetype j = i;
        while (j < s.size() && s[j] == QLatin1Char(' '))
            ++j;
        out += QString(j - i >= 4 ? 2 : j - i, QLatin1Char(' '));
        i = j;
    }
    return out;
}

QString Record_Date_Text(double dayValue)
{
    // From the day value's own date and time, which Record_Date_Value reads back: a moment the
    // local clock skips is listed as any other.
    return Display_Date_Time_Text(dayValue);
}

QStringList Record_Header_Texts()
{
    QStringList h;
    h << Language_Text(QStringLiteral("FILE_OPEN"), QStringLiteral("SELECT_COL"));
    for (int id : {916, 917, 918, 919, 920, 921, 1582, 923, 924, 925, 926})
        h << resText(id);
    h << Language_Text_Or("FILE_OPEN", "FILE_VERSION", "File Version");
    return h;
}

QStringList Data_Files_In(const QString& folder, QStringList* links)
{
    QStringList out;
    const QFileInfoList entries =
        QDir(folder).entryInfoList({QStringLiteral("*.sdb")}, QDir::Files | QDir::System, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& f : entries) {
        if (!f.fileName().endsWith(QStringLiteral(".sdb"), Qt::CaseInsensitive))
            continue;
        if (f.isSymLink()) {
            if (links)
                *links << f.absoluteFilePath();
        } else if (f.isFile()) {
            out << f.fileName();
        }
    }
    return out;
}

ListOutcome List_Logger_File(const QString& fileName, const QString& folderIn, double firstDay, double lastDay,
                             QList<RecordRow>& rows, QString* movedTo)
{
    App_Config& cfg = appConfig();
    const QString folder = withSlash(folderIn);
    const QString path = folder + fileName;
    cfg.Graph_Title.clear();
    cfg.File_Generation = 1;
    cfg.Database_Busy = true;
    // Write while the file is read, taken again at the end (after Database_Busy) from the file
    // the open judged a logger file only, never from what the name leads to by then.
    multichannel::WritableWhileRead writable(path);
    struct Busy {
        App_Config& c;
        ~Busy() { c.Database_Busy = false; }
    } busy{cfg};

    const auto candidates = Scan_Candidates(cfg.Open_Filter_Group);
    const QString prefix = namePrefix(fileName);
    QList<int> order;
    const int winner = lastWinner().value(QString::number(cfg.Open_Filter_Group) + prefix, -1);
    if (winner >= 0 && winner < int(candidates.size()))
        order << winner;
    for (int i = 0; i < int(candidates.size()); ++i)
        if (i != winner)
            order << i;

    std::unique_ptr<jet::Database> db;
    jet::Error openError;
    const PasswordCandidate* hit = nullptr;
    // Candidates whose key fails the file's first page are passed over without an open; should
    // every candidate fail that check, each is still tried by opening (the second round).
    const jet::FirstPage firstPage(path);
    QList<int> ruledOut;
    jet::PasswordTrial trial(path);
    // Tries candidate i; true when the trial ends (opened, or an error other than the password).
    const auto tryCandidate = [&](int i, bool check) {
        const PasswordCandidate& c = candidates[i];
        const auto pw = Data_File_Password(c.passwordType, c.passwordGeneration);
        if (!pw)
            return false;
        if (check && !firstPage.mayFit(*pw)) {
            ruledOut << i;
            return false;
        }
        jet::Error e;
        db = trial.open(*pw, jet::OpenMode::ReadOnly, e);
        if (db) {
            writable.judged(*db);
            // Should two candidates share a password, the earlier one in the group's order is
            // the one that opens the file: trying the last winner first must not change that.
            int first = i;
            for (int j = 0; j < i; ++j) {
                const auto other = Data_File_Password(candidates[j].passwordType, candidates[j].passwordGeneration);
                if (other && *other == *pw) {
                    first = j;
                    break;
                }
            }
            hit = &candidates[first];
            lastWinner().insert(QString::number(cfg.Open_Filter_Group) + prefix, first);
            return true;
        }
        if (e.kind == jet::ErrorKind::BadPassword)
            return false;
        openError = e;
        return true;
    };
    bool ended = false;
    for (int i : order)
        if ((ended = tryCandidate(i, true)))
            break;
    if (!ended)
        for (int i : std::as_const(ruledOut))
            if (tryCandidate(i, false))
                break;
    trial.end();

    FileFailure failure;
    if (!hit) {
        if (openError.ok()) {
            // None of the group's passwords: a file of another filter, unless no password of
            // the program fits it at all, which is said (and the file left where it is).
            if (!noProgramPasswordFits(path))
                return ListOutcome::Read;
            Write_Log(QStringLiteral("Data file no password opens, left in place: %1").arg(path));
            showProgramMessage(unreadableDataFileText(path), PromptIcon::Exclamation);
            return ListOutcome::LeftInPlace;
        }
        if (openError.kind == jet::ErrorKind::FileNotFound) {
            showProgramMessage(fileGoneText(path), PromptIcon::Exclamation);
            return ListOutcome::Read;
        }
        // Without /proc no logger file reads: said once for the folder, and the listing ends.
        if (openError.kind == jet::ErrorKind::NoDescriptorPaths) {
            Write_Log(QStringLiteral("Logger files not listed, the system has no /proc: %1").arg(folder));
            showProgramMessage(Language_Text_Or("DATA_FILE", "NO_DESCRIPTOR_PATHS_LIST",
                                                "The logger files were not listed: they are read through the system's /proc file "
                                                "system, which is missing here. Ask your administrator to mount it (mount -t proc "
                                                "proc /proc), then try again:")
                                   + QStringLiteral("\n\n") + QDir::toNativeSeparators(QDir::cleanPath(folder)),
                               PromptIcon::Exclamation);
            return ListOutcome::NoneReadable;
        }
        failure.error = openError;
        failure.damaged = !isTransient(openError.kind);
    } else {
        cfg.File_Generation = qint16(hit->recordedGeneration);
        const bool multiChannelType = hit->recordedType >= 18 && hit->recordedType <= 23;
        if (!multiChannelType && hit->recordedGeneration == 1 && !cfg.Single_Byte_Code_Page)
            return ListOutcome::Read;
        auto rs = db->openTable(QStringLiteral("Logger_Table"));
        if (!rs && db->lastError().kind == jet::ErrorKind::NoSuchTable) {
            // A file that reads but has no table of downloads yet was left by a first save cut
            // short (its making undone, or never finished): no damage, and nothing to list. The
            // next save of its logger makes it whole.
            Write_Log(QStringLiteral("Data file left unfinished by a first save, nothing listed: %1").arg(path));
            return ListOutcome::Read;
        }
        if (!rs) {
            failure.error = db->lastError();
        } else {
            const qint64 count = rs->recordCount();
            QList<RecordRow> fileRows;
            RowReader reader(*db, *rs, hit->recordedType, hit->recordedGeneration);
            qint64 position = 0;
            for (bool ok = rs->moveFirst(); ok && !rs->eof() && position < count; ok = rs->moveNext()) {
                ++position;
                RecordRow row;
                // Every download is looked at: one outside the range does not hide later ones.
                const bool inRange = reader.fill(row, firstDay, lastDay);
                if (reader.failed())
                    break;
                if (!inRange)
                    continue;
                row.cells[ColMark] = QStringLiteral(" ");
                row.cells[ColFilePath] = path;
                row.cells[ColRecordNo] = QString::number(position);
                row.cells[ColFileVersion] = QString::number(hit->recordedGeneration);
                fileRows << row;
            }
            if (!reader.failed() && rs->lastError() && rs->lastError().kind != jet::ErrorKind::NoCurrentRecord)
                failure.error = rs->lastError();
            else if (reader.failed())
                failure.error = reader.error();
            if (failure.error.ok()) {
                rows += fileRows;
                return ListOutcome::Read;
            }
        }
        // The file opened but its records could not be read: only a file whose structural
        // check finds damage is damaged; anything else is reported and left alone.
        failure.damaged = db->checkStructure() == jet::Soundness::Damaged;
        if (failure.error.number == 0)
            failure.error.number = jet::errorNumber(failure.error.kind);
    }
    db.reset();

    if (!failure.damaged) {
        Write_Log(QStringLiteral("Data file could not be read now: %1 (%2)").arg(path, failure.error.description));
        // Another save holding the file is no error of the file's: said as a notice. What lies
        // beside the file (a link, a journal that could not be judged or undone now) is said as
        // what it is, naming the path.
        if (failure.error.kind == jet::ErrorKind::FileInUse)
            showProgramMessage(Language_Text_Or("DATA_FILE", "LIST_IN_USE",
                                                "The logger file is being saved by another program, so its downloads "
                                                "are not listed now. Please try again in a moment:")
                                   + QStringLiteral("\n\n") + QDir::toNativeSeparators(path),
                               PromptIcon::Information);
        else if (const QString words = dataFileReadFailureText(failure.error, path); !words.isEmpty())
            showProgramMessage(words, PromptIcon::Exclamation);
        else
            showProgramMessage(readErrorText(failure.error) + QStringLiteral("\n\n") + QDir::toNativeSeparators(path),
                               PromptIcon::Exclamation);
        return ListOutcome::LeftInPlace;
    }
    if (path.contains(QStringLiteral("bad")))
        return ListOutcome::BadFile;
    // Judged damaged again under the file's lock, with its journal settled first: a save at
    // work, or a journal put back while the file was read, is no damage of the file.
    QStringList passwords;
    if (hit)
        passwords << *Data_File_Password(hit->passwordType, hit->passwordGeneration);
    for (const PasswordCandidate& c : candidates)
        if (const auto pw = Data_File_Password(c.passwordType, c.passwordGeneration); pw && !passwords.contains(*pw))
            passwords << *pw;
    const DataFileHold hold(path, passwords);
    if (!hold.ok()) {
        Write_Log(QStringLiteral("Data file in use or blocked, not moved: %1 (%2)").arg(path, hold.failure().error.description));
        return ListOutcome::LeftInPlace;
    }
    bool damaged = false;
    // The file found damaged is the one moved into Bad Files, never another the name leads to by
    // then (a second name of another file put there and taken away again).
    // Every password judges that one file (else what each found tells nothing of the others').
    struct stat judged {};
    for (const QString& pw : std::as_const(passwords)) {
        struct stat checked {};
        const FileSoundness found = dataFileSoundness(path, pw, &checked);
        damaged = found == FileSoundness::Damaged && (judged.st_ino == 0 || fileIdentity::sameFile(checked, judged));
        judged = checked;
        if (!damaged)
            break;
    }
    if (!damaged) {
        Write_Log(QStringLiteral("Data file not found damaged under its lock, kept: %1").arg(path));
        // A read that failed is said as a read error; a file that reads well now was busy.
        const QString words = dataFileReadFailureText(failure.error.kind == jet::ErrorKind::Damaged
                                                           ? jet::makeError(jet::ErrorKind::Io, failure.error.description)
                                                           : failure.error,
                                                       path);
        showProgramMessage(!words.isEmpty() ? words
                                            : readErrorText(failure.error) + QStringLiteral("\n\n") + QDir::toNativeSeparators(path),
                           PromptIcon::Exclamation);
        return ListOutcome::LeftInPlace;
    }
    // Only a logger file that is damaged is set aside: a file at a logger file's name that does not
    // read as one stays where it is, said as what it is. Moved away, a second name would only take
    // a name of another file (a document of the user's, say) into Bad Files, and a document given
    // a logger file's name is no damage of a logger file.
    switch (whatFoundDamagedIs(path, judged)) {
    case FoundDamaged::LoggerFile: break;
    case FoundDamaged::SecondName:
        Write_Log(QStringLiteral("Not a logger file of one name, left in place: %1").arg(path));
        showProgramMessage(dataFileReadFailureText(jet::makeError(jet::ErrorKind::Damaged, path), path), PromptIcon::Exclamation);
        return ListOutcome::LeftInPlace;
    case FoundDamaged::NotALoggerFile:
        Write_Log(QStringLiteral("Not a logger file, left in place: %1").arg(path));
        showProgramMessage(notALoggerFileText(path), PromptIcon::Exclamation);
        return ListOutcome::LeftInPlace;
    }
    // A file this user may not remove stays where it is, and nothing is made for it (no Bad Files
    // folder, no copy there): said as what it is.
    if (!fileModes::thisUserMayRemove(path)) {
        Write_Log(QStringLiteral("Bad file not moved: this user may not remove it: %1").arg(path));
        showProgramMessage(readErrorText(failure.error) + QStringLiteral("\n\n") + moveNotRemovableText(path), PromptIcon::Critical);
        return ListOutcome::LeftInPlace;
    }
    // Set aside beside the file, whichever folder it was listed from: a file of another folder
    // never goes into the data folder's Bad Files.
    const QDateTime now = appClock().now();
    const QString badFiles = badFilesFolderOf(path);
    const QString name = now.toString(QStringLiteral("yyyyMMdd_HHmmss")) + QStringLiteral("___") + fileName;
    const fileModes::FolderForMoves found = readyFolderForMoves(badFiles);
    if (!found.fit()) {
        Write_Log(QStringLiteral("Bad file not moved: %1 is not a folder fit to take it").arg(badFiles));
        const QString words = folderForMovesText(found, badFiles);
        showProgramMessage(readErrorText(failure.error) + QStringLiteral("\n\n") + QDir::toNativeSeparators(path)
                               + (words.isEmpty() ? QString() : QStringLiteral("\n\n") + words),
                           PromptIcon::Critical);
        return ListOutcome::LeftInPlace;
    }
    // Into the folder judged, through its descriptor; the box (shown once the file's hold ends)
    // names where the file went only where it went there.
    const SafeMoveResult moved = Safe_Move_File(path, *found.held, name, true, &judged);
    if (moved.copied) {
        // Where the copy lies as the words are made; a folder moved away meanwhile is said so.
        showProgramMessage(readErrorText(failure.error)
                               + (moved.target.isEmpty() ? QString()
                                                         : QStringLiteral("\n\n")
                                                               + Language_Text_Or("DATA_FILE", "LIST_BAD_FILE_MOVED",
                                                                                  "Bad file will be moved to the following location:")
                                                               + QLatin1Char('\n') + QDir::toNativeSeparators(moved.target))
                               + (moved.error.isEmpty() ? QString() : QStringLiteral("\n\n") + moved.error),
                           PromptIcon::Critical);
    } else {
        Write_Log(QStringLiteral("Bad file not moved: %1 (%2)").arg(path, moved.error));
        showProgramMessage(readErrorText(failure.error) + QStringLiteral("\n\n") + QDir::toNativeSeparators(path) + QStringLiteral("\n\n")
                               + moved.error,
                           PromptIcon::Critical);
        return ListOutcome::LeftInPlace;
    }
    // Kept where it was, beside a copy in a folder moved away.
    if (moved.folderMoved)
        return ListOutcome::LeftInPlace;
    if (movedTo)
        *movedTo = moved.target;
    if (moved.ok())
        moveJournalAlong(path, moved.target);
    return ListOutcome::BadFile;
}

namespace {

// The links standing at logger files' names that the user has not been told of yet (once a run
// each: the user may not be able to remove another user's link).
void tellLinksOnce(const QStringList& links)
{
    static QSet<QString> told;
    QStringList untold;
    for (const QString& link : links)
        if (!told.contains(link)) {
            told.insert(link);
            untold << link;
        }
    if (untold.isEmpty())
        return;
    Write_Log(QStringLiteral("Links at logger files' names not listed: %1").arg(untold.join(QStringLiteral(", "))));
    showProgramMessage(linkNotOpenedText(untold.join(QLatin1Char('\n'))), PromptIcon::Exclamation);
}

} // namespace

ScanResult Scan_Logger_Files(const QString& folderIn, double firstDay, double lastDay, const ScanObserver& observer)
{
    App_Config& cfg = appConfig();
    const QString folder = withSlash(folderIn);
    cfg.Opened_File_Path.clear();
    cfg.Annotations_Changed = false;
    ScanResult result;
    // The keys of the group's passwords are derived on a second thread while the first files
    // are read (a fresh process has none yet; every file may need any of them).
    QStringList passwords;
    for (const auto& c : Scan_Candidates(cfg.Open_Filter_Group))
        if (const auto pw = Data_File_Password(c.passwordType, c.passwordGeneration))
            passwords << *pw;
    jet::prefetchKeys(passwords);
    for (int attempts = 3;; --attempts) {
        if (attempts == 1) {
            result.gaveUp = true;
            showProgramMessage(Language_Text_Or("DATA_FILE", "LIST_GAVE_UP", "Unable to open all tag files"), PromptIcon::Exclamation);
            return result;
        }
        cfg.Download_Checksum_Ok = true;
        result.rows.clear();
        result.filesRead = 0;
        QStringList links;
        const QStringList files = Data_Files_In(folder, &links);
        tellLinksOnce(links);
        bool restart = false;
        for (int i = 0; i < files.size(); ++i) {
            if (observer.cancelRequested && observer.cancelRequested()) {
                result.cancelled = true;
                return result;
            }
            if (observer.fileCounter)
                observer.fileCounter(i, int(files.size()));
            const double modified = File_Modified_Date(files[i], folder);
            if (modified < firstDay || modified > lastDay)
                continue;
            if (observer.fileName)
                observer.fileName(folder, files[i]);
            QString movedTo;
            const ListOutcome outcome = List_Logger_File(files[i], folder, firstDay, lastDay, result.rows, &movedTo);
            if (!movedTo.isEmpty())
                result.movedToBadFiles << movedTo;
            if (outcome == ListOutcome::LeftInPlace || outcome == ListOutcome::NoneReadable)
                result.leftInPlace << folder + files[i];
            if (outcome == ListOutcome::NoneReadable)
                return result;
            if (outcome == ListOutcome::BadFile) {
                restart = true;
                break;
            }
            ++result.filesRead;
        }
        if (!restart)
            return result;
    }
}

} // namespace kalvix::records
