/*
 * Answers how a command is exchanged with a given logger type. The type selects a command set, the
 * set selects one constant table, and the row found there supplies the lengths. Two predicates
 * that look only at the code add the chunked-write and fixed-length flags, so they must be kept in
 * step with the tables.
 */
#include "serial/command_table.h"

#include "shell/types/logger_types.h"

namespace kalvix::serial {

namespace {

// Rows are initialised by position, so the field order matters. {'?', 81, 1, D} means 81 payload
// bytes, 1 of them in the command packet and 80 left to follow.
struct Row {
    quint8 code;
    int payload;
    int firstChunk;
    qint16 reply;
};

// Shorthand for the reply column, unrelated to the command code 'D' in quotes.
constexpr qint16 D = kUntilDone;

// Code 5 expects 25 reply bytes here but 20 in the other tables.
constexpr Row kFirst[] = {
    {5, 0, 0, 25},   {'2', 4, 4, D},  {'5', 32, 32, D}, {'6', 0, 0, 27}, {'7', 0, 0, 12}, {'9', 0, 0, 4},
    {':', 0, 0, 81}, {'=', 4, 4, D},  {'>', 4, 4, D},   {'?', 81, 1, D}, {'B', 0, 0, D},  {'D', 0, 0, D},
};

// Shared by types 2 to 17 (not every generation has each: see the tables below).
constexpr Row kSecond[] = {
    {5, 0, 0, 20},   {'V', 0, 0, 14}, {'X', 4, 4, D},  {'Y', 0, 0, D}, {'Z', 32, 32, D}, {'\\', 0, 0, 32},
    {'a', 0, 0, 4},  {'b', 4, 4, 1},  {'c', 0, 0, 81}, {'d', 81, 1, D}, {'f', 0, 0, 4},  {'h', 0, 0, 1},
};

constexpr Row kQM461[] = {
    {5, 0, 0, 20},    {'V', 0, 0, 14},  {'X', 4, 4, D},    {'Y', 0, 0, D},  {'Z', 32, 32, D}, {'\\', 0, 0, 32},
    {'f', 0, 0, 4},   {'h', 0, 0, 1},   {'[', 4, 4, D},    {'l', 0, 0, 64}, {'m', 0, 0, 480}, {'n', 64, 32, D},
    {'o', 480, 32, D},
};

// Unlike kQM461 this table has no 'Y'; '[' is its one stop command.
constexpr Row kProbe[] = {
    {5, 0, 0, 20},    {'V', 0, 0, 14},  {'X', 4, 4, D},    {'Z', 32, 32, D}, {'[', 4, 4, D},  {'\\', 0, 0, 32},
    {'f', 0, 0, 4},   {'h', 0, 0, 1},   {'l', 0, 0, 64},   {'m', 0, 0, 480}, {'n', 64, 32, D}, {'o', 480, 32, D},
    {'q', 0, 0, 2},   {'r', 0, 0, 4},   {'s', 64, 32, D},  {'t', 0, 0, 64},  {'u', 32, 32, 1}, {'v', 0, 0, 32},
    {'x', 0, 0, 4},   {'y', 0, 0, 1},
};

template <size_t N>
const Row* find(const Row (&rows)[N], quint8 code)
{
    for (const Row& r : rows)
        if (r.code == code)
            return &r;
    return nullptr;
}

// A fixed reply count in a table does not imply true here: 'b', 't' and 'v' have one and still
// give false.
bool isFixedLengthRead(quint8 code)
{
    switch (code) {
    case 5: case '6': case '7': case '9': case ':': case 'V': case '\\': case 'a': case 'c': case 'f': case 'h':
    case 'l': case 'm':
        return true;
    default:
        return false;
    }
}

// These are exactly the codes whose rows have a payload longer than firstChunk; a new row of that
// kind needs its code added here.
bool isChunkedWrite(quint8 code)
{
    return code == '?' || code == 'd' || code == 'n' || code == 'o' || code == 's';
}

} // namespace

TagCommandInfo tagCommandInfo(int loggerType, quint8 code)
{
    SerialCommandSet set = SerialCommandSet::None;
    if (const LoggerTypeInfo* info = loggerTypeInfo(loggerType))
        set = info->commandSet;

    TagCommandInfo info;
    const Row* row = nullptr;
    switch (set) {
    case SerialCommandSet::First:
        row = find(kFirst, code);
        break;
    case SerialCommandSet::Second:
        row = find(kSecond, code);
        break;
    case SerialCommandSet::QM461:
        // Handled before the lookup because kQM461 has no row for 'W', which would otherwise come
        // back as unlisted.
        if (code == 'W') {
            info.listed = true;
            info.refused = true;
            return info;
        }
        row = find(kQM461, code);
        break;
    case SerialCommandSet::Probe:
        row = find(kProbe, code);
        break;
    // Types without a loggerTypeInfo entry also end here. The code 5 row must stay first in
    // kSecond, since it is taken by index.
    case SerialCommandSet::None:
        // Before the logger is known only the identity makes sense.
        if (code == 5)
            row = &kSecond[0];
        break;
    }
    if (!row)
        return info;
    info.listed = true;
    info.payloadLength = row->payload;
    info.firstChunk = row->firstChunk;
    info.expectedLength = row->reply;
    info.chunkedWrite = isChunkedWrite(code);
    info.fixedLengthRead = isFixedLengthRead(code);
    return info;
}

int replyTimeoutMs(quint8 code)
{
    if (code == 5)
        return 850;
    // 'D' counts as a stop command but is excluded here, so it gets 750.
    if (isStopCommand(code) && code != 'D')
        return 2500;
    return 750;
}

bool isStopCommand(quint8 code) { return code == 'Y' || code == '[' || code == 'D'; }

quint8 downloadCommand(int loggerType) { return loggerType == 1 ? quint8('5') : quint8('Z'); }

} // namespace kalvix::serial
