/*
 * Builds the file names and full paths under which logger data files are stored. Text that comes
 * from a device is cleaned first, then joined to a model name, and the finished name is put in
 * upper case behind its folder.
 */
#include "datafiles/data_file_names.h"

#include "shell/helpers/logger_names.h"

namespace kalvix {

QString Data_File_Name_Part(const QString& deviceText)
{
    QString out = deviceText.trimmed();
    static const QString refused = QStringLiteral("/\\:*?\"<>|");
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out.at(i);
        if (c.unicode() < 32 || c.unicode() == 127 || (c.unicode() >= 0x80 && c.unicode() < 0xA0) || refused.contains(c))
            out[i] = QLatin1Char('_');
    }
    for (qsizetype i = 0; i < out.size() && out.at(i) == QLatin1Char('.'); ++i)
        out[i] = QLatin1Char('_');
    // Works from left to right on the text as already changed, so "a...b" gives "a._.b": the
    // second dot is replaced, and the third then follows "_".
    for (qsizetype i = 1; i < out.size(); ++i)
        if (out.at(i) == QLatin1Char('.') && out.at(i - 1) == QLatin1Char('.'))
            out[i] = QLatin1Char('_');
    return out;
}

QString Data_File_Path(const QString& folder, const QString& fileName)
{
    QString dir = folder;
    // Stops at one character, so the root folder "/" is not emptied.
    while (dir.size() > 1 && (dir.endsWith(QLatin1Char('/')) || dir.endsWith(QLatin1Char('\\'))))
        dir.chop(1);
    return dir + QLatin1Char('/') + fileName.toUpper();
}

QString Single_Trace_File_Name(int loggerType, const QString& serialNumber, int tagSecurity)
{
    return (Data_File_Name_Part(Logger_Type_Name(loggerType, tagSecurity)) + QStringLiteral("_V2_")
            + Data_File_Name_Part(serialNumber) + QStringLiteral(".SDB"))
        .toUpper();
}

QString Single_Trace_File_Path(const QString& dataFolder, int loggerType, const QString& serialNumber, int tagSecurity)
{
    return Data_File_Path(dataFolder, Single_Trace_File_Name(loggerType, serialNumber, tagSecurity));
}

} // namespace kalvix
