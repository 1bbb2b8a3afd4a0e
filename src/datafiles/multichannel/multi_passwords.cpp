/*
 * Names the logger type and generation pairs an opener may try and looks up their passwords. The
 * lists are constant tables handed out as spans, so they stay valid for the whole run.
 */
#include "datafiles/multichannel/multi_passwords.h"

#include "datafiles/multichannel/multi_schema.h"
#include "datafiles/passwords/datafile_passwords.h"

#include <array>

namespace kalvix::multichannel {

namespace {

constexpr std::array<OpenCandidate, 36> kCandidates{{
    {18, 1, false}, {19, 1, false}, {11, 1, false}, {11, 2, false}, {11, 3, false}, {12, 1, false},
    {12, 2, false}, {12, 3, false}, {13, 1, false}, {13, 2, false}, {13, 3, false}, {20, 2, false},
    {21, 2, false}, {20, 4, false}, {21, 4, false}, {19, 2, false}, {11, 4, false}, {12, 4, false},
    {13, 4, false}, {18, 2, false}, {22, 4, false}, {19, 5, false}, {11, 5, false}, {12, 5, false},
    {13, 5, false}, {22, 5, false}, {19, 6, false}, {19, 7, true},  {11, 6, true},  {18, 3, true},
    {12, 6, true},  {13, 6, true},  {22, 6, true},  {21, 5, true},  {20, 5, true},  {23, 6, true},
}};

// The same nine pairs as the end of kCandidates in another order; a pair added to one belongs in
// the other too.
constexpr std::array<OpenCandidate, 9> kPasswordLineCandidates{{
    {11, 6, true}, {12, 6, true}, {13, 6, true}, {19, 7, true}, {22, 6, true},
    {20, 5, true}, {21, 5, true}, {18, 3, true}, {23, 6, true},
}};

} // namespace

std::span<const OpenCandidate> openCandidates() { return kCandidates; }
std::span<const OpenCandidate> lineTableCandidates() { return kPasswordLineCandidates; }

std::optional<QString> filePassword(int loggerType, int generation)
{
    auto pw = Data_File_Password(loggerType, generation);
    // An empty entry counts as no password, so callers need to test only for nullopt.
    if (pw && pw->isEmpty())
        return std::nullopt;
    return pw;
}

std::optional<QString> currentFilePassword(int loggerType)
{
    const int g = currentGeneration(loggerType);
    // Generation 0 means the type has no current one, so nothing is looked up.
    if (g == 0)
        return std::nullopt;
    return filePassword(loggerType, g);
}

} // namespace kalvix::multichannel
