#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <span>

// The file passwords of the multi-channel data files. The file that a password opens tells
// its logger type and generation, so the opener tries the candidates below in this order.
// The passwords themselves are settings (the data-file password table), never source text.
namespace kalvix::multichannel {

struct OpenCandidate {
    int loggerType = 0;
    int generation = 0;
    bool lineTable = false;   // the generation has a Horizontal_Line_Table
};

// The candidates in the order the opener tries them (36 entries; the last nine are the
// current generations of the nine types).
std::span<const OpenCandidate> openCandidates();
// The nine current-generation candidates in the order the line-table reader tries them:
// 11, 12, 13, 19, 22, 20, 21, 18, 23.
std::span<const OpenCandidate> lineTableCandidates();

// Password of a logger type and generation from the data-file password table; nullopt when
// the table has none.
std::optional<QString> filePassword(int loggerType, int generation);
// The password new files of the type are created and written with.
std::optional<QString> currentFilePassword(int loggerType);

} // namespace kalvix::multichannel
