/*
 * Appends stamped lines to the log file and empties it on request. Linking this file in also makes
 * Write_Log the sink for the INI layer's diagnostics, so lines can arrive from there as well as
 * from direct callers. The formatter pointer is the one setting shared by all lines.
 */
#include "shell/log.h"

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/profile/ini_file.h"
#include "shell/helpers/date_texts.h"

#include <QFile>

namespace kalvix {

namespace {

LogDateFormatter g_formatter = nullptr;

// The INI layer reports missing files here; registered as soon as this file is linked in.
const bool g_sinkRegistered = [] {
    setIniDiagnosticSink(&Write_Log);
    return true;
}();

} // namespace

QString Log_File_Path() { return paths::programDir() + QStringLiteral("/KALVIX_LOG.TXT"); }

QString Default_Log_Date_Text(const QDateTime& when) { return Local_Date_Text(when, true); }

void setLogDateFormatter(LogDateFormatter formatter) { g_formatter = formatter; }

QString Log_Line_Text(const QDateTime& when, const QString& message)
{
    const QString stamp = g_formatter ? g_formatter(when) : Default_Log_Date_Text(when);
    return stamp + QStringLiteral(" ***    ") + message;
}

void Write_Log(const QString& message)
{
    (void)g_sinkRegistered;
    QFile f(Log_File_Path());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    // The file is not opened in text mode, so the line end is written out as CR LF here.
    f.write((Log_Line_Text(appClock().now(), message) + QStringLiteral("\r\n")).toUtf8());
    f.close();
}

QStringList Other_Program_Log_Names()
{
    return {QStringLiteral("KALVIX_NET_LOG.TXT"), QStringLiteral("KALVIX_TAG_LOG.TXT"),
            QStringLiteral("KALVIX_RMA_LOG.TXT")};
}

bool Reset_Log_File()
{
    const QString dir = paths::programDir();
    for (const QString& name : Other_Program_Log_Names())
        QFile::remove(dir + QLatin1Char('/') + name);
    // The result of the removal is not checked: when the file stays, opening it with Truncate
    // below still empties it.
    QFile::remove(Log_File_Path());
    QFile f(Log_File_Path());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    f.close();
    return true;
}

void Clear_Log_File()
{
    Reset_Log_File();
    Write_Log(QStringLiteral("Log File Created"));
}

} // namespace kalvix
