#pragma once

#include "shell/form_strings.h"

#include <vector>

namespace kalvix::mk3 {

// The texts frmIssueQM46xMk3Tag receives in the current language when it loads, the two
// alarm-delay lists ("Not Set", then 1 to 255) included.
std::vector<FormText> mk3IssueFormTexts();

} // namespace kalvix::mk3
