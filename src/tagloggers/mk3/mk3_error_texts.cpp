#include "tagloggers/mk3/mk3_error_texts.h"

#include "platform/mk3tag/mk3_tag.h"
#include "platform/profile/ini_file.h"
#include "shell/strings.h"

namespace kalvix::mk3 {

QString mk3ErrorText(qint32 code)
{
    const QString english = mk3tag::resultText(code);
    if (code == mk3tag::Ok)
        return english;
    // The tag answers "Unknown Error" for every code it does not list.
    const QString key = english == mk3tag::resultText(-1) ? QStringLiteral("MK3_ERROR_OTHER")
                                                           : QStringLiteral("MK3_ERROR_%1").arg(code);
    const QString t = Language_Text(QStringLiteral("QM460_ISSUE_FORM"), key);
    return t.trimmed().isEmpty() || t == kIniAbsent ? english : t;
}

} // namespace kalvix::mk3
