/*
 * Both forms pass on to modelName(); the shorter one reads the security value from TAG_SETUP when
 * called.
 */
#include "shell/helpers/logger_names.h"

#include "shell/types/logger_types.h"
#include "shell/types/tag_setup.h"

namespace kalvix {

QString Logger_Type_Name(qint32 loggerType, qint32 tagSecurity) { return modelName(loggerType, tagSecurity); }

QString Logger_Type_Name(qint32 loggerType) { return modelName(loggerType, TAG_SETUP.Tag_Security); }

} // namespace kalvix
