/*
 * Runs one logger command at a time over the serial port and blocks the caller until the command
 * ends. Send_Tag_Command builds the first packet and then waits in the event loop, while port
 * input and timers drive the exchange: onReadyRead feeds the scanner, parseReceived takes frames
 * out and DecodeTagResponse sends the next packet or ends the transaction. These handlers share
 * the state in m_tx, m_reply and m_payload, and the wait loop sees their result through ended().
 * Data packets gather in m_tagData, which stays filled for the caller afterwards. A port must be
 * set and open before a command is sent; otherwise the write ends it with an error.
 */
#include "serial/tag_link.h"

#include "platform/prompt.h"
#include "platform/serialport/byte_port.h"
#include "serial/identity.h"
#include "serial/serial_texts.h"
#include "shell/types/app_config.h"
#include "shell/types/tag_setup.h"

#include <algorithm>
#include <cerrno>
#include <limits>

namespace kalvix::serial {

namespace {
TagLink* g_link = nullptr;
} // namespace

// This text follows the current language through its resource id; the four below it are fixed
// English.
QString TagLink::timeoutText() { return resourceText(319, "Tag message time out."); }
QString TagLink::intermittentText() { return QStringLiteral("Intermittant Communications."); }
QString TagLink::idErrorText() { return QStringLiteral("Error reading Tag ID."); }
QString TagLink::illegalCommandText() { return QStringLiteral("Illegal Tag Command."); }
QString TagLink::lengthErrorText() { return QStringLiteral("Logger reply has the wrong length."); }

// The first data byte selects the text, and an empty reply counts as code 0. Code 9 with 18 in
// data byte 4 gives "Unspecified Command Error (18).", while a two-byte reply with code 9 gives
// "(9).". An empty result means that the reply is no error, which leaves Send_Tag_Command free to
// succeed.
QString TagLink::errorReplyText(const QByteArray& data, quint8 command)
{
    const int code = data.isEmpty() ? 0 : quint8(data[0]);
    switch (code) {
    case 1:
        return QStringLiteral("Logger Command Syntax Error");
    case 2:
        return resourceText(1076, "PASSCODE Incorrect");
    case 3:
        return QStringLiteral("Access Denied") + QStringLiteral("  (Required Password not Validated)");
    case 4:
        // A stop sent to a logger that is not logging: the stop has nothing to do.
        return isStopCommand(command) ? QString() : QStringLiteral("Logger Command Sequence Error");
    case 5:
        return QStringLiteral("Parameter Error");
    case 6:
        return QStringLiteral("Bad Calibration Checksum");
    case 7:
        return QStringLiteral("Incorrect Logger Type");
    default:
        break;
    }
    // The detail code sits in data byte 4; a shorter reply shows its error code instead.
    const int detail = data.size() > 4 ? quint8(data[4]) : code;
    return QStringLiteral("Unspecified Command Error (") + QString::number(detail) + QStringLiteral(").");
}

// A null loop gets a Qt event loop of its own, and the record and settings start as the program's
// global ones. The timers must exist and have their callbacks before setPort connects the port,
// because input handling uses them at once.
TagLink::TagLink(BytePort* port, std::shared_ptr<LinkEventLoop> loop, QObject* parent)
    : QObject(parent),
      m_loop(loop ? std::move(loop) : std::make_shared<QtLinkEventLoop>()),
      m_record(&TAG_SETUP),
      m_config(&appConfig()),
      m_log([](const QString& s) { logLine(s); })
{
    m_replyTimer = m_loop->createTimer();
    m_stallTimer = m_loop->createTimer();
    m_resendTimer = m_loop->createTimer();
    m_commandTimer = m_loop->createTimer();
    m_quietTimer = m_loop->createTimer();
    m_quietLimitTimer = m_loop->createTimer();
    m_quietTimer->setCallback([this] { m_quiet = true; });
    m_quietLimitTimer->setCallback([this] { m_quiet = true; });
    m_replyTimer->setCallback([this] { onReplyTimeout(); });
    m_commandTimer->setCallback([this] { onCommandLimit(); });
    m_stallTimer->setCallback([this] { onStall(); });
    m_resendTimer->setCallback([this] {
        if (!ended())
            Write_Tag_Packet();
    });
    setPort(port);
}

// The global pointer is cleared if it names this link, so tagLink() does not hand out a destroyed
// object.
TagLink::~TagLink()
{
    if (g_link == this)
        g_link = nullptr;
    stopTimers();
}

// The old connection is dropped first, so input from a former port no longer reaches this link.
// Null is allowed: the link then stays without a port, and a command ends with the "Port Closed"
// text.
void TagLink::setPort(BytePort* port)
{
    if (m_readyConnection)
        disconnect(m_readyConnection);
    m_port = port;
    if (port)
        m_readyConnection = connect(port, &BytePort::readyRead, this, &TagLink::onReadyRead);
}

// Null restores the global object here and in setConfig. A record given here is written to during
// an identity command, and it has to stay alive for as long as the link uses it.
void TagLink::setRecord(TagSetup* record) { m_record = record ? record : &TAG_SETUP; }
void TagLink::setConfig(App_Config* config) { m_config = config ? config : &appConfig(); }

void TagLink::log(const QString& text) const
{
    if (m_log)
        m_log(text);
}

void TagLink::stopTimers()
{
    m_replyTimer->stop();
    m_stallTimer->stop();
    m_resendTimer->stop();
    m_commandTimer->stop();
    m_quietTimer->stop();
    m_quietLimitTimer->stop();
}

// Upper bound for one whole transmission: the stall limit plus one reply time-out for each packet
// that may be needed. Both divisions round up, so a reply of kMaxFrameData + 1 bytes counts as 2
// packets; with no payload and the 2 spare ones that makes 4. The download command uses the
// longest download instead of its expected length. The sum is kept in 64 bits and capped so that
// it fits the timer's int.
int TagLink::commandLimitMs(int loggerType, quint8 code, qint16 expectedLength, int payloadLength)
{
    qint64 replyBytes = expectedLength == kUntilDone ? 0 : std::max<qint64>(expectedLength, 0);
    if (code == downloadCommand(loggerType))
        replyBytes = kLongestDownloadBytes;
    const qint64 packets = (replyBytes + kMaxFrameData - 1) / kMaxFrameData
                         + (std::max(payloadLength, 0) + kMaxFrameData - 1) / kMaxFrameData + 2;
    return int(std::min<qint64>(kStallLimitMs + packets * replyTimeoutMs(code), std::numeric_limits<int>::max()));
}

// Acts on the running transaction only: each transmission clears both fields before it sends, so a
// cancel made beforehand has no effect.
void TagLink::cancel(const QString& errorText)
{
    m_tx.Aborted = true;
    m_tx.Error_Text = errorText;
}

// Sends the command, waits for its end and returns true only when no error text is left. The loop
// allows three transmissions, but a second or third follows only a reply of the wrong length; an
// error ends the command at once. Lost or damaged packets are handled inside a transmission by the
// handlers. The payload, where the command has one, must be in m_payload.Payload before the call.
bool TagLink::Send_Tag_Command(quint8 code)
{
    if (m_inSend) {
        // One transaction at a time: a nested request (from an event handled while waiting)
        // is refused rather than mixed into the running one.
        m_tx.Error_Text = QStringLiteral("Logger busy.");
        return false;
    }
    m_inSend = true;
    // The NAK allowance, the allowance for asking again and the late-answer flag are set once per
    // command, so they carry over from one transmission to the next.
    m_reply.NAK_Retries_Left = 5;
    m_payload.Chunk.clear();
    m_payload.Packet.clear();
    m_payload.Payload_Position = 0;
    m_payload.Payload_Length = 0;
    m_askAgainLeft = kReplyAskedAgainLimit;
    m_lateAnswersPossible = false;

    bool result = false;
    for (int transmission = 1; transmission <= 3; ++transmission) {
        m_tx.Command = code;
        const TagCommandInfo info = tagCommandInfo(m_record->logger_type, code);
        if (info.refused) {
            m_tx.Done = true;
            m_tx.Error_Text = illegalCommandText();
            log(QStringLiteral("Command refused: ") + QString::number(code));
            break;
        }
        // A command that is not in the table keeps the Expected_Length already set.
        if (info.listed)
            m_tx.Expected_Length = info.expectedLength;
        m_chunkedWrite = info.listed && info.chunkedWrite;
        // Rewound for every transmission, so that a repeated command sends its payload from the
        // first byte again.
        m_payload.Payload_Position = 0;
        m_payload.Payload_Length = 0;
        m_payload.Chunk.clear();
        if (info.listed && info.payloadLength > 0) {
            // Checked before anything is sent, so the logger never receives the start of a write
            // that cannot be completed.
            if (m_payload.Payload.size() < info.payloadLength) {
                m_tx.Done = true;
                m_tx.Error_Text = QStringLiteral("Command payload incomplete.");
                log(m_tx.Error_Text + QStringLiteral(" Command: ") + QString::number(code));
                break;
            }
            m_payload.Payload_Length = qint16(info.payloadLength);
            Next_Payload_Chunk(info.firstChunk);
        }
        if (code == kIdentityCommand)
            m_record->logger_type = 1;   // framing of the identity until its reply names the type

        m_tx.Done = false;
        m_tagData.clear();
        m_dataPackets = 0;
        m_tx.Packet_Counter = 0;
        m_tx.Error_Text.clear();
        m_tx.Aborted = false;
        m_tx.Timed_Out = false;
        m_replyTimeoutMs = replyTimeoutMs(code);
        m_replyTimer->stop();
        m_tx.Retries_Left = 4;

        // Set before the packet goes out, because onReadyRead throws away input that arrives while
        // this is false.
        m_listening = true;
        // Runs over the whole transmission and is not restarted by progress. It needs the
        // Expected_Length and Payload_Length set above.
        m_commandTimer->start(commandLimitMs(m_record->logger_type, code, m_tx.Expected_Length,
                                             std::max(int(m_payload.Payload_Length), 0)));
        Build_Tag_Packet(code, m_tx.Packet_Counter);
        log(QStringLiteral("Send Command: ") + QString::number(code));

        // The handlers run from inside waitForActivity; this loop only looks at whether they have
        // ended the transaction.
        while (!ended()) {
            if (!m_loop->waitForActivity()) {
                // Nothing can happen any more (no timer, no input): give up instead of hanging.
                giveUp(QStringLiteral("Tag Comms Time out, given UP"));
                break;
            }
        }
        // From here on, late input or a timer can no longer change the outcome, and the scanner
        // holds no remains for the next transmission.
        m_listening = false;
        stopTimers();
        m_scanner.clear();

        // Tested before the error text and the length, since the reply was broken off on purpose
        // and is incomplete.
        if (m_askAgain) {
            m_askAgain = false;
            letLineGoQuiet();
            // This has to come before the next transmission, which would clear Aborted and the
            // cancel's text.
            if (m_tx.Aborted)
                break;   // cancelled meanwhile: Error_Text says so
            // The same transmission from its start: the command again, its reply from nought.
            --transmission;
            continue;
        }
        if (!m_tx.Error_Text.isEmpty())
            break;
        // For a fixed length of 40, a reply that ends with 32 bytes collected is asked for again,
        // and the third such reply ends the command with the length error.
        if (info.listed && info.fixedLengthRead && m_tx.Expected_Length != Tag_Data_Count()) {
            if (transmission < 3) {
                log(QStringLiteral("Retrying complete command: ") + QString::number(code));
                continue;
            }
            // Three answers of the wrong length: the data cannot be trusted.
            m_tx.Error_Text = lengthErrorText();
            m_tx.Done = true;
            log(QStringLiteral("Wrong reply length after 3 transmissions: ") + QString::number(Tag_Data_Count())
                + QStringLiteral(" of ") + QString::number(m_tx.Expected_Length));
            break;
        }
        result = true;
        break;
    }

    // Only working state is cleared. The collected data, Error_Text and Timed_Out remain for the
    // caller, but Aborted does not, so a cancelled command shows itself by its error text.
    m_payload.Chunk.clear();
    m_reply.Reply_Data.clear();
    m_payload.Payload_Position = 0;
    m_payload.Payload_Length = 0;
    m_tx.Aborted = false;
    m_inSend = false;
    return result && m_tx.Error_Text.isEmpty();
}

// Takes the next piece of the payload, limited by the size asked for, the frame size and what is
// left. With length 20, position 16 and size 8, only 4 bytes are left, so the piece has at most 4.
// The position moves on when the piece is taken, not when it is acknowledged; a resend reuses the
// finished packet and so does not skip data.
void TagLink::Next_Payload_Chunk(int size)
{
    if (size <= 0) {
        m_payload.Chunk.clear();
        return;
    }
    const int left = std::max(0, int(m_payload.Payload_Length) - int(m_payload.Payload_Position));
    const int n = std::min({size, kMaxFrameData, left});
    m_payload.Chunk = m_payload.Payload.mid(m_payload.Payload_Position, n);
    m_payload.Payload_Position = qint16(m_payload.Payload_Position + n);
}

// Builds a packet around the current chunk and sends it. The packet is kept in m_payload.Packet,
// so that Write_Tag_Packet alone can repeat it unchanged with the same counter. Callers that send
// no data must clear the chunk first.
void TagLink::Build_Tag_Packet(quint8 code, quint16 counter)
{
    // The first-generation logger and the identity command take no preamble.
    const bool preamble = code != kIdentityCommand && m_record->logger_type != 1;
    m_payload.Packet = buildHostPacket(code, counter, m_payload.Chunk, preamble);
    m_lastPacketCode = code;
    ++m_stats.packetsBuilt;
    // Anything but a NAK moves the exchange on; a NAK asks for a packet again.
    if (code != HostNak)
        m_stallTimer->start(kStallLimitMs);
    Write_Tag_Packet();
    // The command itself carries 0, and the first following chunk of a write carries 1.
    m_tx.Packet_Counter = quint16(m_tx.Packet_Counter + 1);
}

// Sends the stored packet, for the first time or again. Scanner, reply timer and pending resend
// are reset first, so that half a frame from before cannot be joined to the new reply. A failure
// is reported through Error_Text and Done, which ends the wait in Send_Tag_Command.
void TagLink::Write_Tag_Packet()
{
    m_scanner.clear();
    m_replyTimer->stop();
    m_resendTimer->stop();
    m_tx.Done = false;
    m_reply.Reply_Complete = false;
    if (!m_port || !m_port->isOpen()) {
        m_tx.Error_Text = resourceText(396, "Port Closed");
        m_tx.Done = true;
        log(QStringLiteral("Write packet failed: ") + m_tx.Error_Text);
        return;
    }
    // Stale input belongs to an earlier packet.
    m_port->discardInput();
    // Started before the write, so the failure path below has to stop it again.
    m_replyTimer->start(m_replyTimeoutMs);
    const qint64 n = m_port->write(m_payload.Packet);
    if (n != m_payload.Packet.size()) {
        const QString reason = m_port->errorString();
        // A port that took the bytes only in part, and gave no reason, did not take them.
        m_tx.Error_Text = portSystemErrorText(reason.trimmed().isEmpty() ? qt_error_string(EIO) : reason);
        m_tx.Done = true;
        m_replyTimer->stop();
        log(QStringLiteral("Write packet failed: ") + m_tx.Error_Text);
        return;
    }
    ++m_sendSerial;
    ++m_stats.packetsWritten;
    m_stats.bytesWritten += n;
    if (m_recordPackets)
        m_written.append(m_payload.Packet);
}

// The port is emptied even when the bytes are not wanted, so that they do not turn up in a later
// reply. While the line is being quieted, bytes only restart the quiet timer.
void TagLink::onReadyRead()
{
    if (!m_port)
        return;
    const QByteArray bytes = m_port->readAll();
    m_stats.bytesReceived += bytes.size();
    if (m_quietening) {
        // The rest of a reply asked for again: set aside, and the line is not yet quiet.
        if (!bytes.isEmpty())
            m_quietTimer->start(m_replyTimeoutMs);
        return;
    }
    if (!m_listening || ended())
        return;   // replies are parsed only between a send and the end of its transaction
    m_scanner.append(bytes);
    parseReceived();
}

// Takes complete frames out of the scanner; an unfinished one waits there for more input. The loop
// tests the transaction's state again each time, because a frame can end it and what follows must
// then not be handled.
void TagLink::parseReceived()
{
    // Every pass restarts the reply timer: the logger is talking.
    m_replyTimer->stop();
    m_replyTimer->start(m_replyTimeoutMs);
    while (m_listening && !ended()) {
        std::optional<ReplyFrame> frame = m_scanner.next();
        if (!frame)
            break;
        m_reply.Reply_Code = frame->code;
        m_reply.Reply_Counter = frame->counter;
        m_reply.Reply_Length = qint16(frame->data.size());
        m_reply.Reply_Data = frame->data;
        m_reply.Reply_Checksum = frame->receivedSum;
        m_reply.Reply_Sum = frame->computedSum;
        m_reply.Reply_Complete = true;
        // With the timer stopped here, a branch of DecodeTagResponse that neither sends a packet
        // nor ends the transaction must start it again if the wait is to stay limited by it.
        m_replyTimer->stop();
        DecodeTagResponse(*frame, frame->checksumOk());
        // A packet sent while handling the frame emptied the receive buffer; the loop then
        // finds nothing more. Otherwise the rest of the buffer is parsed.
    }
}

void TagLink::Append_Reply_Data()
{
    m_tagData.append(m_reply.Reply_Data);
    m_reply.Reply_Data.clear();
}

// Decides the next step from one frame: send a packet, keep waiting, or set Done. A good frame
// restores the retries that bad checksums and time-outs share. With Retries_Left at 4, four such
// failures in a row are retried and the fifth gives up.
void TagLink::DecodeTagResponse(const ReplyFrame& frame, bool checksumOk)
{
    if (!checksumOk) {
        ++m_stats.badChecksums;
        if (m_tx.Retries_Left == 0) {
            giveUp(QStringLiteral("To many bad checksums received."));
            return;
        }
        m_tx.Retries_Left = quint8(m_tx.Retries_Left - 1);
        log(QStringLiteral("Received Bad Checksum"));
        // With a short reply, or no data collected yet, nothing is lost by repeating the last
        // packet. In the middle of a long reply the collected data is kept, and a NAK asks for
        // just the damaged packet.
        if (m_tx.Expected_Length < 33 || m_tagData.isEmpty()) {
            m_tagData.clear();
            Write_Tag_Packet();
        } else {
            log(QStringLiteral("NAK SENT--->"));
            m_payload.Chunk.clear();
            Build_Tag_Packet(HostNak, 0);
        }
        return;
    }

    m_tx.Error_Text.clear();
    m_tx.Retries_Left = 4;
    // A NAK does not restore its own allowance, or a logger that sends nothing else would be
    // answered until a time limit ran out.
    if (frame.code != ReplyNak)
        m_reply.NAK_Retries_Left = 5;

    switch (frame.code) {
    case ReplyAck:
        log(QStringLiteral("Received ACK"));
        // Chunks go out one per ACK until the position reaches the length; then DONE is sent.
        // Command is set to 0 at that point, so the next ACK takes the other branch and ends the
        // transaction instead of sending DONE again.
        if (m_tx.Command != 0 && m_chunkedWrite) {
            if (m_payload.Payload_Position < m_payload.Payload_Length) {
                Next_Payload_Chunk(kMaxFrameData);
                Build_Tag_Packet(HostNextChunk, m_tx.Packet_Counter);
            } else {
                m_tx.Command = 0;
                m_payload.Chunk.clear();
                log(QStringLiteral("sEND dONE"));
                // The logger's answer to the DONE ends the transaction.
                Build_Tag_Packet(HostDone, 0);
            }
        } else {
            m_tx.Done = true;
        }
        break;
    case ReplyNak:
        ++m_stats.naksReceived;
        // Counted down before the test: from 5, the first four NAKs lead to a resend and the fifth
        // aborts.
        m_reply.NAK_Retries_Left = quint8(m_reply.NAK_Retries_Left - 1);
        if (m_reply.NAK_Retries_Left > 0) {
            log(QStringLiteral("Received NAK - Resend Packet"));
            m_replyTimer->stop();
            // The reply timer is stopped during this short pause; Write_Tag_Packet starts it again
            // with the resend.
            m_resendTimer->start(10);
        } else {
            log(QStringLiteral("Received NAK - Abort"));
            m_tx.Error_Text = intermittentText();
            m_tx.Done = true;
            m_tx.Aborted = true;
        }
        break;
    case ReplyDone:
        log(QStringLiteral("Received DONE"));
        m_tx.Done = true;
        m_replyTimer->stop();
        break;
    case ReplyId:
        log(QStringLiteral("Received ID"));
        m_replyTimer->start(m_replyTimeoutMs);
        if (m_reply.Reply_Data.isEmpty() || !Decode_Tag_ID()) {
            m_tx.Error_Text = idErrorText();
            m_tx.Done = true;
            m_tx.Aborted = true;
        } else {
            m_record->Input_Channels = 1;
            m_tx.Done = true;
            m_replyTimer->stop();
        }
        break;
    case ReplyAvailable:
        // The logger is busy: no reply time-out until it talks again (the stall limit stays).
        log(QStringLiteral("Received AVAILABLE"));
        m_replyTimer->stop();
        break;
    case ReplyData:
        // The packet must be checked before it is appended, since a late or repeated one would
        // corrupt the collected data.
        if (!takeDataInStep(frame))
            break;
        Append_Reply_Data();
        // An Expected_Length of 32 is finished with this one packet. From 33 on, the packet is
        // acknowledged and the reply goes on until the logger sends DONE.
        if (m_tx.Expected_Length < 33) {
            m_tx.Done = true;
            m_replyTimer->stop();
            log(QStringLiteral("Recieved ALL Data"));
        } else {
            m_payload.Chunk.clear();
            Build_Tag_Packet(HostAck, 0);
        }
        // Called after the ACK has gone out, with the frame itself, because Reply_Data has already
        // been emptied into m_tagData.
        if (m_dataHook)
            m_dataHook(frame);
        break;
    case ReplyError:
        m_tx.Error_Text = errorReplyText(frame.data, m_tx.Command);
        m_tx.Done = true;
        m_tx.Aborted = true;
        log(QStringLiteral("Received ERROR: ") + (m_tx.Error_Text.isEmpty() ? QStringLiteral("(stop accepted)") : m_tx.Error_Text));
        break;
    default:
        m_tx.Error_Text = illegalCommandText();
        m_tx.Done = true;
        m_tx.Aborted = true;
        log(QStringLiteral("Received unknown reply code ") + QString::number(frame.code));
        break;
    }
}

// Reads the identity out of the collected data and stores what it says in the record and the
// settings. An unknown logger gets type 0, its data is dropped and the user is told; the caller
// then ends the transaction with the identity error.
bool TagLink::Decode_Tag_ID()
{
    log(QStringLiteral("Decoding ID"));
    Append_Reply_Data();
    log(QStringLiteral("ID= #") + identityLogText(m_tagData) + QStringLiteral("#"));
    // Cleared first, so that a logger without a recognised identity does not keep the unit of the
    // one before it.
    m_config->Electrical_Unit.clear();
    const IdentityDecode id = decodeIdentity(m_tagData);
    // The versions are kept even when the logger type is not recognised.
    if (id.hasVersions) {
        m_record->Hardware_Version = id.hardwareVersion;
        m_record->Software_Version = id.softwareVersion;
    }
    if (id.recognised) {
        m_record->logger_type = id.loggerType;
        // Replaces the length set at the start of the transmission, so a length check made
        // afterwards uses the value that belongs to this identity.
        m_tx.Expected_Length = id.expectedLength;
        m_config->Temperature_Readings = id.temperatureReadings;
        m_config->Electrical_Unit = id.electricalUnitText;
        return true;
    }
    m_config->Temperature_Readings = true;
    MessageRequest box;
    box.text = unknownLoggerTypeFoundText();
    box.icon = PromptIcon::Information;
    prompts().message(box);
    m_record->logger_type = 0;
    m_tagData.clear();
    return false;
}

// Uses one of the shared retries. An identity command is repeated after a short pause and other
// packets at once, except in a long reply, where a repeated ACK could put link and logger out of
// step; there the whole reply is asked for again.
void TagLink::onReplyTimeout()
{
    m_replyTimer->stop();
    if (!m_listening || ended())
        return;
    ++m_stats.timeouts;
    if (m_tx.Retries_Left > 0) {
        m_tx.Retries_Left = quint8(m_tx.Retries_Left - 1);
        if (m_tx.Command == kIdentityCommand) {
            log(resourceText(401, "Waiting for Tag response."));
            m_resendTimer->start(10);
        } else {
            log(QStringLiteral("Tag Comms Time out, trying again.   Code: CMD 0x")
                + QString::number(m_tx.Command, 16).toUpper());
            // Stays set for the rest of the command, because the answer to the earlier packet may
            // still arrive beside the answer to the repeated one. From now on takeDataInStep
            // checks the packet numbers.
            m_lateAnswersPossible = true;
            if (inLongReply()) {
                askForTheReplyAgain(QString::number(Tag_Data_Count()) + QStringLiteral(" bytes so far set aside"));
                return;
            }
            Write_Tag_Packet();
        }
        return;
    }
    giveUp(QStringLiteral("Tag Comms Time out, given UP"));
}

// True while the last packet built is the ACK of a data packet. After a NAK it is false, so a
// time-out then repeats the NAK.
bool TagLink::inLongReply() const { return m_lastPacketCode == HostAck && m_tx.Command != 0 && !m_tagData.isEmpty(); }

// Sets Done without an error text to leave the wait loop; m_askAgain then tells Send_Tag_Command
// to start the transmission over. The number of times is limited per command, and past that limit
// the command times out.
void TagLink::askForTheReplyAgain(const QString& why)
{
    if (m_askAgainLeft <= 0) {
        giveUp(QStringLiteral("Tag Comms Time out, given UP (reply asked for again too often)"));
        return;
    }
    --m_askAgainLeft;
    ++m_stats.repliesAskedAgain;
    log(QStringLiteral("Asking again for the whole reply (") + why + QLatin1Char(')'));
    m_askAgain = true;
    m_tx.Done = true;
    m_replyTimer->stop();
}

// Data packets of a reply are numbered from 1, so after 3 accepted packets number 4 is due. A
// different number makes the function return false, and the frame must then not be used.
bool TagLink::takeDataInStep(const ReplyFrame& frame)
{
    // Without a time-out in this command the logger answers each packet as it comes.
    if (!m_lateAnswersPossible || frame.counter == m_dataPackets + 1) {
        ++m_dataPackets;
        return true;
    }
    m_reply.Reply_Data.clear();
    if (m_dataPackets == 0) {
        // Not this reply's packet 1: a late one of a reply given up on. The reply goes on.
        log(QStringLiteral("Packet ") + QString::number(frame.counter) + QStringLiteral(" of an earlier reply set aside"));
        // parseReceived has stopped this timer and no packet is sent here, so without the restart
        // the wait would lack its reply time-out.
        m_replyTimer->start(m_replyTimeoutMs);
        return false;
    }
    // A packet missed, or the answer to a command sent twice: out of step with the logger.
    askForTheReplyAgain(QStringLiteral("packet ") + QString::number(frame.counter) + QStringLiteral(" where ")
                        + QString::number(m_dataPackets + 1) + QStringLiteral(" was due"));
    return false;
}

void TagLink::letLineGoQuiet()
{
    // What the logger still sends of the reply given up on is read and set aside until it has
    // said nothing for a reply time-out (a line that never goes quiet: four of them at most).
    m_quietening = true;
    m_quiet = false;
    if (m_port && m_port->isOpen())
        m_port->discardInput();
    // Input restarts the first timer through onReadyRead, but not the second. With a reply
    // time-out of 500 ms, the wait ends 500 ms after the last bytes and after 2000 ms at the
    // latest.
    m_quietTimer->start(m_replyTimeoutMs);
    m_quietLimitTimer->start(4 * m_replyTimeoutMs);
    while (!m_quiet && !m_tx.Aborted) {
        if (!m_loop->waitForActivity())
            break;
    }
    m_quietTimer->stop();
    m_quietLimitTimer->stop();
    m_quietening = false;
    if (m_port && m_port->isOpen())
        m_port->discardInput();
    m_scanner.clear();
}

// Fires when no new packet other than a NAK has been built for the stall limit, even if the logger
// keeps reporting itself as available.
void TagLink::onStall()
{
    if (!m_listening || ended())
        return;
    giveUp(QStringLiteral("Tag Comms Time out, given UP (no progress)"));
}

void TagLink::onCommandLimit()
{
    if (!m_listening || ended())
        return;
    giveUp(QStringLiteral("Tag Comms Time out, given UP (command took too long)"));
}

// Common end for time-outs and for too many bad checksums. The detailed reason goes to the log
// only; the caller gets the general time-out text and Timed_Out.
void TagLink::giveUp(const QString& logText)
{
    log(logText);
    m_tx.Timed_Out = true;
    m_tx.Done = true;
    m_reply.Reply_Complete = true;
    m_tx.Error_Text = timeoutText();
    stopTimers();
}

TagLink* tagLink() { return g_link; }
// Stores the pointer without taking ownership; null removes the link.
void setTagLink(TagLink* link) { g_link = link; }

// Sends through the program's link. Without one it returns false, and there is no error text to
// read.
bool Send_Tag_Command(quint8 code)
{
    TagLink* link = tagLink();
    if (!link)
        return false;
    return link->Send_Tag_Command(code);
}

} // namespace kalvix::serial
