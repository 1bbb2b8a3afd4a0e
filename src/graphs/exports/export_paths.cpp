/*
 * Remembers export file names per kind and one folder for all kinds in the main settings file. The
 * two are stored together but read apart: a dialog's starting name joins the shared folder with
 * the kind's last file name. A value of "?" is taken as a missing key throughout.
 */
#include "graphs/exports/export_paths.h"

#include "platform/paths.h"
#include "platform/profile/ini_file.h"
#include "shell/platform_routines.h"
#include "shell/types/app_config.h"

#include <QDir>
#include <QFileInfo>

namespace kalvix::graphs {

namespace {

const QString kSection = QStringLiteral("EXPORT");
const QString kLastFolder = QStringLiteral("LAST_FOLDER");

QString defaultName(ExportKind kind)
{
    switch (kind) {
    case ExportKind::Csv: return QStringLiteral("EXPORT.CSV");
    case ExportKind::Txt: return QStringLiteral("EXPORT.txt");
    case ExportKind::Jpg: return QStringLiteral("EXPORT.JPG");
    case ExportKind::Bmp: return QStringLiteral("EXPORT.BMP");
    case ExportKind::Meta: return QStringLiteral("EXPORT.emf");
    }
    return {};
}

} // namespace

QString exportKey(ExportKind kind)
{
    switch (kind) {
    case ExportKind::Csv: return QStringLiteral("PATH_CSV");
    case ExportKind::Txt: return QStringLiteral("PATH_TXT");
    case ExportKind::Jpg: return QStringLiteral("PATH_JPG");
    case ExportKind::Bmp: return QStringLiteral("PATH_BMP");
    case ExportKind::Meta: return QStringLiteral("PATH_META");
    }
    return {};
}

void Setup_Export_Paths()
{
    const QString ini = Main_Ini_Path();
    // Txt is not in this list, so its key stays missing until a path is stored; exportStartName
    // then falls back to "EXPORT.txt".
    for (const ExportKind kind : {ExportKind::Csv, ExportKind::Jpg, ExportKind::Bmp, ExportKind::Meta})
        if (Read_Ini_String(ini, kSection, exportKey(kind)) == QLatin1String("?"))
            Write_Ini_String(ini, kSection, exportKey(kind), QDir(paths::programDir()).filePath(defaultName(kind)));
}

QString exportPath(ExportKind kind)
{
    const QString v = Read_Ini_String(Main_Ini_Path(), kSection, exportKey(kind));
    return v == QLatin1String("?") ? QString() : v;
}

void storeExportPath(ExportKind kind, const QString& path)
{
    Write_Ini_String(Main_Ini_Path(), kSection, exportKey(kind), path);
    storeExportFolder(path);
}

QString exportFolder()
{
    const QString last = Read_Ini_String(Main_Ini_Path(), kSection, kLastFolder);
    // The stored folder may have been removed since the last export, so it counts only while it is
    // still a directory.
    if (last != QLatin1String("?") && !last.isEmpty() && QFileInfo(last).isDir())
        return last;
    const QString desktop = Desktop_Folder();
    return !desktop.isEmpty() && QFileInfo(desktop).isDir() ? desktop : QDir::homePath();
}

QString exportStartName(const QString& name)
{
    // With the folder "D:/out", a name of "C:/old/a.csv" gives "D:/out/a.csv".
    return QDir(exportFolder()).filePath(QFileInfo(name).fileName());
}

QString exportStartName(ExportKind kind)
{
    // A missing key gives an empty path and so an empty file name, which selects the default
    // below.
    const QString last = QFileInfo(exportPath(kind)).fileName();
    return exportStartName(last.isEmpty() ? defaultName(kind) : last);
}

void storeExportFolder(const QString& path)
{
    // A relative path is resolved against the current directory, so the stored folder is absolute.
    const QString folder = QFileInfo(path).absolutePath();
    if (!folder.isEmpty())
        Write_Ini_String(Main_Ini_Path(), kSection, kLastFolder, folder);
}

} // namespace kalvix::graphs
