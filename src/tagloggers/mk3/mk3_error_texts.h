#pragma once

#include <QString>

namespace kalvix::mk3 {

// The text of a Mk3 tag's result code in the interface language ([QM460_ISSUE_FORM]
// MK3_ERROR_<code>, MK3_ERROR_OTHER for a code the tag does not list); the tag's own English
// text where the language file lacks it. "" for 0.
QString mk3ErrorText(qint32 code);

} // namespace kalvix::mk3
