#pragma once

#include "shell/form_strings.h"

#include <vector>

namespace kalvix::serial::issuedialog {

// The texts frmIssue_Tag receives in the current language when it loads. readerFamily and
// loggerType choose the maximum-delay label and the electrical range line.
std::vector<FormText> issueTagFormTexts(int readerFamily, int loggerType);

} // namespace kalvix::serial::issuedialog
