#pragma once

#include <QtGlobal>

// The commands of the serial loggers by generation: payload and reply length of each.
namespace kalvix::serial {

// Reply length of a command that the logger ends with DONE.
inline constexpr qint16 kUntilDone = 32767;

struct TagCommandInfo {
    bool listed = false;         // the current type knows the command
    bool refused = false;        // never sent: the command fails at once
    int payloadLength = 0;       // bytes the caller puts into Payload
    int firstChunk = 0;          // payload bytes carried by the command packet itself
    qint16 expectedLength = 0;   // data bytes of the reply, or kUntilDone
    bool chunkedWrite = false;   // rest of the payload follows in code-7 packets after each ACK
    bool fixedLengthRead = false;// repeated when the reply has the wrong length
};

// The command as the logger type understands it (types 1 to 10 and 14 to 17). An unlisted
// command is sent with the reply length of the previous command.
TagCommandInfo tagCommandInfo(int loggerType, quint8 code);

// Reply time-out of a command in milliseconds: 850 for the identity, 2500 for the stop
// commands 'Y' and '[', 750 for the others.
int replyTimeoutMs(quint8 code);

// The stop commands, whose "sequence error" reply means the logger was already stopped.
bool isStopCommand(quint8 code);

// The download command of the logger type ('5' for type 1, 'Z' for the others).
quint8 downloadCommand(int loggerType);

} // namespace kalvix::serial
