#pragma once

#include <QString>

namespace kalvix {

// The model name of a logger type code ("" for unknown codes). Types 3 and 4 read
// "QM461T-HS" while tagSecurity (`Tag_Security` of the current serial record) is 1.
// The names begin every data-file name, so they are matched exactly.
QString Logger_Type_Name(qint32 loggerType, qint32 tagSecurity);
// The same with `Tag_Security` of TAG_SETUP.
QString Logger_Type_Name(qint32 loggerType);

// An entry of the Open Record device filter list: the filter's model text of the code
// ("QM340/341  - T/TR" for 5 and 6...), 64 blanks, "*" and the code; "ALL", 64 blanks and
// "*ALL" for a code without one (10, 15, 17, 20, 21, 255...).
QString Logger_Type_Filter_Text(qint32 code);

} // namespace kalvix
