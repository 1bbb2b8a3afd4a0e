#include "datafiles/unreadable_file.h"

#include "datafiles/passwords/datafile_passwords.h"
#include "platform/jet/jet_database.h"
#include "shell/language_text.h"

#include <QDir>

namespace kalvix {

bool noProgramPasswordFits(const QString& path)
{
    const jet::FirstPage firstPage(path);
    for (const QString& password : dataFilePasswords().all())
        if (firstPage.mayFit(password))
            return false;
    return !dataFilePasswords().isEmpty();
}

QString unreadableDataFileText(const QString& path)
{
    return Language_Text_Or("DATA_FILE", "UNREADABLE",
                            "The logger file cannot be read: none of the program's passwords opens it (its first "
                            "page fails its check, as when the page is damaged or another program wrote the file). "
                            "It was left as it is:")
         + QStringLiteral("\n\n") + QDir::toNativeSeparators(path);
}

} // namespace kalvix
