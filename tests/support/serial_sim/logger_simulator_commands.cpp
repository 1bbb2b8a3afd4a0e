// The serial logger's commands: which codes each type knows, what each does to its memory and
// mission, the pass-code and mission-state checks that refuse it, and a repeated command whose
// answer was lost.
#include "support/serial_sim/logger_simulator.h"

#include "support/serial_sim/logger_simulator_wire.h"

namespace kalvix::test {

using namespace loggerwire;

// Code 5 is the number five, accepted for every type, and is distinct from the character '5' in
// the type 1 list. Types outside 1 to 4 all share the last list. A code missing here is refused by
// handleCommand before its switches, so a new command needs both an entry here and a case there.
bool LoggerSimulator::knows(quint8 code) const
{
    const int t = m_state.type;
    if (code == 5)
        return true;
    if (t == 1)
        return QByteArrayView("2567 9:=>?BD").contains(char(code)) && code != ' ';
    static const QByteArray second("VXYZ\\abcdfh");
    static const QByteArray qm461("VXYZ\\fh[lmno");
    static const QByteArray probe("VXZ[\\fhlmnoqrstuvxy");
    if (t == 2)
        return second.contains(char(code));
    if (t == 3 || t == 4)
        return qm461.contains(char(code));
    return probe.contains(char(code));
}

// Marks the commands whose finished answer handleCommand may replay. '5' and 'Z' appear here but
// are excluded again at the call: a download's stored final frame is only its closing DONE, so a
// repeated download has to run from the header.
bool LoggerSimulator::hasSideEffects(quint8 code) const
{
    return QByteArrayView("2=>?BDXY[bdnosu5Z").contains(char(code));
}

// Runs one command in stages: replay of a lost answer, reset of the conversation, injected error,
// code check, then the type 1 rules and the switch shared by the types. For example, a repeated
// 'X' whose DONE was lost would otherwise find the mission running and be answered kErrSequence.
// The replay test ignores the packet counter, and refusals are replayed too, since emitError also
// stores its frame as final.
void LoggerSimulator::handleCommand(const HostPacket& p)
{
    SimLoggerState& s = m_state;
    // The same command packet again: for a finished command with effects, its answer was
    // lost, so the answer is repeated instead of doing the work twice.
    if (m_lastCommand && m_lastCommandFinished && m_lastCommand->code == p.code && m_lastCommand->data == p.data
        && hasSideEffects(p.code) && p.code != '5' && p.code != 'Z' && !m_lastFinalFrame.isEmpty()) {
        m_output.append({m_lastFinalFrame});
        return;
    }
    // From here any unfinished read or write is abandoned, so a new command can arrive in the
    // middle of a transfer.
    m_lastCommand = p;
    m_lastCommandFinished = false;
    m_lastFinalFrame.clear();
    m_pendingData.clear();
    m_awaitFinalAck = false;
    m_writeCode = 0;

    // One-shot fault: it is cleared before answering and takes effect even for a code the type
    // doesn't know. The bytes go out unaltered, so the bookkeeping emitError would do is repeated
    // here.
    if (m_faults.errorData) {
        const QByteArray d = *m_faults.errorData;
        m_faults.errorData.reset();
        emitFrame(kError, 0, d);
        m_lastCommandFinished = true;
        m_lastFinalFrame = m_lastFrame;
        return;
    }
    if (!knows(p.code)) {
        emitError(kErrSyntax);
        return;
    }
    const quint8 c = p.code;
    const bool logging = s.mission != SimMission::Stopped;
    // The frame must be emitted first, because emitFrame is what sets m_lastFrame.
    auto done = [this] {
        emitFrame(kDone, 0, QByteArray());
        m_lastFinalFrame = m_lastFrame;
        m_lastCommandFinished = true;
    };
    // Fewer than four data bytes give -1, the same result as four bytes of 0xFF. Also used for the
    // customer tag.
    auto passCodeOf = [&p]() -> qint32 {
        if (p.data.size() < 4)
            return -1;
        return qint32(getU32(p.data, 0, false));
    };
    // Opens a write. Data in the command packet itself already counts towards the length: with 32
    // bytes there, an 81-byte block needs chunks of 32 and 17 more. Chunks are numbered on from
    // the command's counter. The command stays unfinished until finishWrite, so repeating it
    // before then starts the write again.
    auto beginWrite = [this, &p](int length) {
        m_writeCode = p.code;
        m_writeLength = length;
        m_writeData = p.data;
        m_nextChunkCounter = quint16(p.counter + 1);
        emitFrame(kAck, 0, QByteArray());
    };

    // Asking for the identity also withdraws type 1's pass-code validation, so '2' must be sent
    // again before a protected command.
    if (c == 5) {
        m_type1PassValidated = false;
        emitFrame(kId, 0, identityReply());
        m_lastFinalFrame = m_lastFrame;
        m_lastCommandFinished = true;
        return;
    }
    // Type 1 reads are answered in the first switch without a pass code; the second switch needs
    // the validation from '2'. Only '5' passes through both to the shared switch below.
    if (s.type == 1) {
        switch (c) {
        case '2':
            if (passCodeOf() == s.passCode) {
                m_type1PassValidated = true;
                done();
            } else {
                emitError(kErrPassCode);
            }
            return;
        case '6': sendRead(calibrationBlock(), true); return;
        case '7': sendRead(factoryBlock(), true); return;
        case '9': {
            QByteArray b(4, '\0');
            putU32(b, 0, quint32(s.customerTag), false);
            sendRead(b, true);
            return;
        }
        case ':': sendRead(s.config, false); return;
        default: break;
        }
        if (c == '5') {
            // The download takes the reader stamp into the reader log first.
        } else if (!m_type1PassValidated) {
            emitError(kErrAccess);
            return;
        }
        switch (c) {
        case '=':
            // Refuses short data and also any code with its top bit set, since both come out
            // negative.
            if (passCodeOf() < 0) {
                emitError(kErrParameter);
                return;
            }
            s.passCode = passCodeOf();
            s.passCodeSet = true;
            done();
            return;
        case '>':
            s.customerTag = passCodeOf();
            done();
            return;
        case '?':
            // A delayed mission counts as logging here, because only Stopped makes the flag false.
            if (logging) {
                emitError(kErrSequence);
                return;
            }
            beginWrite(81);
            return;
        case 'B':
            if (logging) {
                emitError(kErrSequence);
                return;
            }
            startMission();
            done();
            return;
        case 'D':
            if (!logging) {
                emitError(kErrSequence);
                return;
            }
            stopMission();
            done();
            return;
        default: break;
        }
    }

    switch (c) {
    case '5':
    case 'Z': {
        // The stamp becomes a whole reader log entry, and entries are 32 bytes long.
        if (p.data.size() != 32) {
            emitError(kErrParameter);
            return;
        }
        // Stored before the stream is built, so a download contains its own stamp. At 64 entries
        // the oldest makes room.
        s.readerLog.append(p.data);
        while (s.readerLog.size() > SimLoggerState::kReaderLogCapacity)
            s.readerLog.removeFirst();
        QByteArray stream = sampleBytes();
        for (const QByteArray& e : s.readerLog)
            stream.append(e);
        m_pendingData.clear();
        m_dataCounter = 0;
        // The header travels alone in the first packet.
        m_pendingData.append(downloadHeader());
        // Packets are cut without regard to the border between samples and reader log. With 100
        // sample bytes and one log entry, the 132 bytes become four packets of 32 and one of 4,
        // after the header packet.
        for (qsizetype at = 0; at < stream.size(); at += 32)
            m_pendingData.append(stream.mid(at, 32));
        sendNextData();
        return;
    }
    case 'V': sendRead(calibrationBlock(), true); return;
    case '\\': sendRead(factoryBlock(), true); return;
    case 'f': {
        QByteArray b(4, '\0');
        putU32(b, 0, s.clockCounter, false);
        sendRead(b, true);
        return;
    }
    case 'h': sendRead(QByteArray(1, char(s.passCodeSet ? 1 : 0)), true); return;
    case 'a': {
        QByteArray b(4, '\0');
        putU32(b, 0, quint32(s.customerTag), false);
        sendRead(b, true);
        return;
    }
    case 'b':
        // Unlike type 1's '>', which is answered with DONE, this is answered with one data byte of
        // 1.
        s.customerTag = passCodeOf();
        sendRead(QByteArray(1, char(1)), true);
        return;
    case 'c':
    case 'm': sendRead(s.config, false); return;
    case 'l': sendRead(s.ownerManifest, false); return;
    // A block of the wrong size is answered as zeros, so the host still receives 64 bytes in two
    // DATA packets.
    case 't': sendRead(s.thermistorBlock.size() == 64 ? s.thermistorBlock : QByteArray(64, '\0'), false); return;
    case 'v': sendRead(s.engineeringBlock.size() == 32 ? s.engineeringBlock : QByteArray(32, '\0'), true); return;
    case 'q': {
        if (m_faults.sensorBusy) {
            emitError(kErrAccess);
            return;
        }
        QByteArray b(2, '\0');
        // Low byte first: 2000 is 0x07D0 and goes out as D0 07.
        b[0] = char(s.sensorCounts & 0xFF);
        b[1] = char(s.sensorCounts >> 8);
        sendRead(b, true);
        return;
    }
    case 'r': {
        QByteArray b(4, '\0');
        putFloat(b, 0, s.batteryVolts, false);
        sendRead(b, true);
        return;
    }
    case 'x': {
        QByteArray b(4, '\0');
        putU32(b, 0, s.firstUseSeconds, true);
        sendRead(b, true);
        return;
    }
    case 'y': {
        // The size test comes first so that the four bytes are read only from a 480-byte
        // configuration; any other size answers 1.
        const bool enabled = s.config.size() == 480 ? getU32(s.config, 0, false) != 86400 : true;
        sendRead(QByteArray(1, char(enabled ? 1 : 0)), true);
        return;
    }
    case 'X': {
        const qint32 code = passCodeOf();
        // The pass code is checked before the mission state, so a wrong code is reported as such
        // even while logging.
        if (s.passCodeSet && code != s.passCode) {
            emitError(kErrPassCode);
            return;
        }
        if (logging) {
            emitError(kErrSequence);
            return;
        }
        // With no pass code set, the one in the command is adopted. This waits until the mission
        // check has passed, so a refused start leaves the pass code unset.
        if (!s.passCodeSet) {
            s.passCode = code;
            s.passCodeSet = true;
        }
        startMission();
        done();
        return;
    }
    // Stops the mission without looking at a pass code, whereas '[' compares it when one is set.
    case 'Y':
        if (!logging) {
            emitError(kErrSequence);
            return;
        }
        stopMission();
        done();
        return;
    case '[':
        if (s.passCodeSet && passCodeOf() != s.passCode) {
            emitError(kErrPassCode);
            return;
        }
        if (!logging) {
            emitError(kErrSequence);
            return;
        }
        stopMission();
        done();
        return;
    case 'd':
    case 'o':
        if (logging) {
            emitError(kErrSequence);
            return;
        }
        beginWrite(c == 'd' ? 81 : 480);
        return;
    case 'n':
        // The manifest accepts a write only while it holds 64 bytes of 0xFF; once other content is
        // stored, further writes are refused.
        if (quint8(s.ownerManifest.at(0)) != 0xFF || s.ownerManifest.count(char(0xFF)) != 64) {
            emitError(kErrAccess);
            return;
        }
        beginWrite(64);
        return;
    case 's':
        beginWrite(64);
        return;
    // The 32 bytes fit in the command packet, so this write needs no chunks and no closing DONE
    // from the host.
    case 'u':
        if (p.data.size() != 32) {
            emitError(kErrParameter);
            return;
        }
        s.engineeringBlock = p.data;
        sendRead(QByteArray(1, char(1)), true);
        return;
    default:
        emitError(kErrSyntax);
        return;
    }
}

// Called when the host sends DONE with a write open. The gathered bytes reach the logger's memory
// only here, and only if their number is exact, so a broken transfer leaves the old block
// untouched.
void LoggerSimulator::finishWrite()
{
    SimLoggerState& s = m_state;
    const quint8 code = m_writeCode;
    // Closed before the length check, so a failed write is over too and later chunks are refused.
    m_writeCode = 0;
    if (m_writeData.size() != m_writeLength) {
        emitError(kErrParameter);
        return;
    }
    switch (code) {
    case '?':
    case 'd':
    case 'o':
        // The new block must be in place before the mission settings are taken from it.
        s.config = m_writeData;
        applyConfigToMission();
        break;
    case 'n':
        s.ownerManifest = m_writeData;
        break;
    case 's':
        s.thermistorBlock = m_writeData;
        break;
    default:
        break;
    }
    emitFrame(kAck, 0, QByteArray());
    // Kept so that the write command, if repeated, gets this closing ACK again.
    m_lastFinalFrame = m_lastFrame;
    m_lastCommandFinished = true;
}

} // namespace kalvix::test
