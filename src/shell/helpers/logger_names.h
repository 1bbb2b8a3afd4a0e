#pragma once

#include <QString>

namespace kalvix {

// The model name of a logger type code ("" for unknown codes). Types 3 and 4 read
// "QM461T-HS" while tagSecurity (`Tag_Security` of the current serial record) is 1.
// The names begin every data-file name, so they are matched exactly.
QString Logger_Type_Name(qint32 loggerType, qint32 tagSecurity);
// The same with `Tag_Security` of TAG_SETUP.
QString Logger_Type_Name(qint32 loggerType);


} // namespace kalvix
