/*
 * Finds the data files in a folder and names the folder for bad ones, reading the disk only to
 * check and list.
 */
#include "datafiles/data_folders.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace kalvix {

bool isRealFolder(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QStringList dataFilesIn(const QString& folder)
{
    QStringList files;
    // A link in the folder's place would bring in files from elsewhere.
    if (!isRealFolder(folder))
        return files;
    // Hidden is needed for names with a leading dot. Without a Subdirectories flag the iterator
    // stays in this one folder.
    QDirIterator it(folder, QDir::Files | QDir::Hidden);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(QLatin1String(".sdb"), Qt::CaseInsensitive))
            files << path;
    }
    return files;
}

QString badFilesFolderOf(const QString& dataFile)
{
    return QFileInfo(dataFile).absolutePath() + QStringLiteral("/Bad Files");
}

} // namespace kalvix
