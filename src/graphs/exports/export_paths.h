#pragma once

#include <QString>

// The [EXPORT] keys of the main settings file: the name last chosen in each export's save
// dialog, which is the dialog's starting name next time.
namespace kalvix::graphs {

enum class ExportKind { Csv, Txt, Jpg, Bmp, Meta };

QString exportKey(ExportKind kind);   // "PATH_CSV" ...
// Setup_Export_Paths: PATH_CSV, PATH_JPG, PATH_BMP and PATH_META get the program folder's
// "EXPORT.CSV", "EXPORT.JPG", "EXPORT.BMP" and "EXPORT.emf" where the key is missing.
void Setup_Export_Paths();
QString exportPath(ExportKind kind);
// Keeps the chosen name of that kind, and its folder as every export's (storeExportFolder).
void storeExportPath(ExportKind kind, const QString& path);

// Every export's save dialog starts in one folder: the one the last export went to, whatever
// it wrote ([EXPORT] LAST_FOLDER); before any, the desktop, or the home folder where the
// desktop has none.
QString exportFolder();
// A save dialog's starting name: that folder and the file name of `name` (its folder dropped).
QString exportStartName(const QString& name);
// The same for a kind: the file name last chosen for it, else "EXPORT.CSV", "EXPORT.txt",
// "EXPORT.JPG", "EXPORT.BMP" or "EXPORT.emf".
QString exportStartName(ExportKind kind);
// Notes the folder of a file an export was told to write.
void storeExportFolder(const QString& path);

} // namespace kalvix::graphs
