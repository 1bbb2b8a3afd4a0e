#include "shell/helpers/logger_names.h"

#include "shell/types/logger_types.h"
#include "shell/types/tag_setup.h"

namespace kalvix {

QString Logger_Type_Name(qint32 loggerType, qint32 tagSecurity) { return modelName(loggerType, tagSecurity); }

QString Logger_Type_Name(qint32 loggerType) { return modelName(loggerType, TAG_SETUP.Tag_Security); }

QString Logger_Type_Filter_Text(qint32 code)
{
    const QString blanks(64, QLatin1Char(' '));
    const LoggerTypeInfo* info = loggerTypeInfo(code);
    const QString model = info ? QString::fromLatin1(info->filterModelText.data(),
                                                     static_cast<qsizetype>(info->filterModelText.size()))
                               : QString();
    if (model.isEmpty())
        return QStringLiteral("ALL") + blanks + QStringLiteral("*ALL");
    return model + blanks + QLatin1Char('*') + QString::number(code);
}

} // namespace kalvix
