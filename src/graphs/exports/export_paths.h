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
void storeExportPath(ExportKind kind, const QString& path);

} // namespace kalvix::graphs
