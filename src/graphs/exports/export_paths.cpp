#include "graphs/exports/export_paths.h"

#include "platform/paths.h"
#include "platform/profile/ini_file.h"
#include "shell/types/app_config.h"

#include <QDir>

namespace kalvix::graphs {

namespace {

const QString kSection = QStringLiteral("EXPORT");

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
    const std::pair<ExportKind, const char*> defaults[] = {{ExportKind::Csv, "EXPORT.CSV"},
                                                           {ExportKind::Jpg, "EXPORT.JPG"},
                                                           {ExportKind::Bmp, "EXPORT.BMP"},
                                                           {ExportKind::Meta, "EXPORT.emf"}};
    for (const auto& [kind, name] : defaults)
        if (Read_Ini_String(ini, kSection, exportKey(kind)) == QLatin1String("?"))
            Write_Ini_String(ini, kSection, exportKey(kind), QDir(paths::programDir()).filePath(QLatin1String(name)));
}

QString exportPath(ExportKind kind)
{
    const QString v = Read_Ini_String(Main_Ini_Path(), kSection, exportKey(kind));
    return v == QLatin1String("?") ? QString() : v;
}

void storeExportPath(ExportKind kind, const QString& path)
{
    Write_Ini_String(Main_Ini_Path(), kSection, exportKey(kind), path);
}

} // namespace kalvix::graphs
