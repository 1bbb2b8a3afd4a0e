#pragma once

#include "datafiles/passwords/datafile_passwords.h"

#include <QString>

namespace kalvix::test {

// The tests' own password table of the serial loggers' data files: an entry for every type and
// generation the program opens, none of its values ("T<type>G<generation>pw").
inline DataFilePasswordTable serialTestPasswords()
{
    DataFilePasswordTable t;
    const int pairs[][2] = {{2, 1},  {2, 2},  {3, 1},  {3, 2},  {6, 1},  {6, 2},  {7, 1},  {7, 2},  {9, 1},  {9, 2},
                            {14, 2}, {16, 2}, {11, 1}, {11, 2}, {11, 3}, {11, 4}, {11, 5}, {11, 6}, {12, 1}, {12, 2},
                            {12, 3}, {12, 4}, {12, 5}, {12, 6}, {13, 1}, {13, 2}, {13, 3}, {13, 4}, {13, 5}, {13, 6},
                            {22, 4}, {22, 5}, {22, 6}, {23, 6}, {19, 1}, {19, 2}, {19, 5}, {19, 6}, {19, 7}, {18, 1},
                            {18, 2}, {18, 3}, {20, 2}, {20, 4}, {20, 5}, {21, 2}, {21, 4}, {21, 5}};
    for (const auto& p : pairs)
        t.insert(p[0], p[1], QStringLiteral("T%1G%2pw").arg(p[0]).arg(p[1]));
    return t;
}

} // namespace kalvix::test
