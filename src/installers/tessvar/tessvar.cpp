#include "installers/tessvar/tessvar.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace kalvix::tessvar {

namespace {

const QString kMarker = QStringLiteral("UNWISE.EXE");
constexpr int kEntryMaxLength = 254;

QByteArray readSmallFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.read(64 * 1024);
}

} // namespace

std::optional<UninstallCommand> Split_Uninstall_String(const QString& entry)
{
    const qsizetype at = entry.indexOf(kMarker, 0, Qt::CaseInsensitive);
    if (at < 0)
        return std::nullopt;
    // The program runs to the end of the marker; the log file is everything after it. (Counting
    // the log file from the trimmed program's length would cut it wrongly after leading blanks.)
    const qsizetype end = at + kMarker.size();
    return UninstallCommand{entry.left(end).trimmed(), entry.mid(end).trimmed()};
}

TessvarOutcome Run_Tessvar(const QString& commandLine, TessvarPlatform& platform, Clock& clock)
{
    const QString keyName = commandLine;
    clock.sleepMs(100);
    if (keyName.trimmed().size() < 2)
        return TessvarOutcome::NoKeyName;

    const std::optional<QString> entry = platform.uninstallString(keyName);
    if (!entry || entry->isEmpty())
        return TessvarOutcome::NoUninstallEntry;
    const std::optional<UninstallCommand> command = Split_Uninstall_String(*entry);
    if (!command)
        return TessvarOutcome::NotWise;
    if (!platform.fileExists(command->program))
        return TessvarOutcome::UninstallerMissing;
    if (!platform.fileExists(command->logFile))
        return TessvarOutcome::LogFileMissing;

    // Each path is one argument, whatever blanks or shell characters it holds.
    if (!platform.startProgram(command->program, {QStringLiteral("/a"), command->logFile}))
        return TessvarOutcome::StartFailed;

    // A monotonic clock: a wait across midnight or a change of the system time still ends in time.
    const qint64 started = clock.elapsedMs();
    for (;;) {
        if (clock.elapsedMs() - started >= kUninstallWaitLimitMs)
            return TessvarOutcome::TimedOut;
        if (!platform.isProcessRunning(kMarker))
            return TessvarOutcome::UninstallerEnded;
        platform.processEvents();
        clock.sleepMs(500);
    }
}

int exitCodeFor(TessvarOutcome outcome)
{
    switch (outcome) {
    case TessvarOutcome::UninstallerEnded:
        return 0;
    case TessvarOutcome::TimedOut:
        return 2;
    default:
        return 1;
    }
}

LinuxTessvarPlatform::LinuxTessvarPlatform(QStringList recordFolders) : m_folders(std::move(recordFolders))
{
    if (m_folders.isEmpty())
        for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
            m_folders << data + QStringLiteral("/Kestraven Ltd/Uninstall");
}

std::optional<QString> LinuxTessvarPlatform::uninstallString(const QString& keyName)
{
    // The command line picks a record, never a path elsewhere.
    if (keyName.contains(QLatin1Char('/')) || keyName.contains(QChar(0)) || keyName == QLatin1String(".")
        || keyName == QLatin1String(".."))
        return std::nullopt;
    for (const QString& folder : m_folders) {
        const QString path = folder + QLatin1Char('/') + keyName + QStringLiteral(".ini");
        if (!QFileInfo(path).isFile())
            continue;
        const QString text = QString::fromUtf8(readSmallFile(path));
        for (QString line : text.split(QLatin1Char('\n'))) {
            line = line.trimmed();
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq <= 0 || line.left(eq).trimmed().compare(QLatin1String("UninstallString"), Qt::CaseInsensitive) != 0)
                continue;
            QString value = line.mid(eq + 1).trimmed();
            if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
                value = value.mid(1, value.size() - 2);
            return value.left(kEntryMaxLength);
        }
        return std::nullopt;   // the record is there without the value
    }
    return std::nullopt;
}

bool LinuxTessvarPlatform::fileExists(const QString& path) { return QFileInfo(path).isFile(); }

bool LinuxTessvarPlatform::startProgram(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(QFileInfo(program).absolutePath());
    return process.startDetached();
}

bool LinuxTessvarPlatform::isProcessRunning(const QString& executableName)
{
    const QString wanted = executableName.toUpper();
    for (const QString& name : Running_Program_Names())
        if (name.toUpper() == wanted)
            return true;
    return false;
}

void LinuxTessvarPlatform::processEvents() { QCoreApplication::processEvents(); }

QStringList LinuxTessvarPlatform::Running_Program_Names(const QString& procRoot)
{
    QStringList names;
    const QStringList pids = QDir(procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        bool numeric = false;
        pid.toLongLong(&numeric);
        if (!numeric)
            continue;
        const QString dir = procRoot + QLatin1Char('/') + pid;
        // "pid (name) state ...": a zombie has ended and only waits to be collected.
        const QByteArray stat = readSmallFile(dir + QStringLiteral("/stat"));
        const qsizetype close = stat.lastIndexOf(')');
        if (close < 0 || close + 2 >= stat.size() || stat.at(close + 2) == 'Z' || stat.at(close + 2) == 'X')
            continue;
        const QString comm = QString::fromUtf8(readSmallFile(dir + QStringLiteral("/comm"))).trimmed();
        if (!comm.isEmpty())
            names << comm;
        // The first word of the command line, cut at its first NUL; Windows programs under a
        // compatibility layer keep their own path there, with either separator.
        const QByteArray cmdline = readSmallFile(dir + QStringLiteral("/cmdline"));
        QString first = QString::fromUtf8(cmdline.left(cmdline.indexOf('\0') < 0 ? cmdline.size() : cmdline.indexOf('\0')));
        first = first.mid(std::max(first.lastIndexOf(QLatin1Char('/')), first.lastIndexOf(QLatin1Char('\\'))) + 1);
        if (!first.isEmpty() && first != comm)
            names << first;
    }
    return names;
}

} // namespace kalvix::tessvar
