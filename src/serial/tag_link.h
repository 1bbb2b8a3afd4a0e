#pragma once

#include "platform/serialport/byte_port.h"
#include "serial/command_table.h"
#include "serial/link_event_loop.h"
#include "serial/packet_frame.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace kalvix {
struct TagSetup;
struct App_Config;
} // namespace kalvix

// The serial packet protocol: one transaction at a time, a command packet (with its payload
// cut into chunks of at most 32 bytes) and the logger's replies, acknowledged, rejected,
// resent or given up by the reply codes, the checksum and the reply time-out.
namespace kalvix::serial {

// The transaction in progress.
struct Tag_Transaction {
    bool Done = true;              // the transaction has ended (success or failure)
    bool Reader_On = false;        // the reader is powered on an open port
    quint8 Command = 0;            // command code; 0 once the final DONE of a payload is sent
    qint16 Expected_Length = 0;    // data bytes the reply should bring; kUntilDone = until DONE
    bool Timed_Out = false;        // gave up for lack of a usable answer
    QString Error_Text;            // empty = success
    quint8 Logger_State = 0;       // type 1: state bits of the factory status byte
    quint8 Retries_Left = 4;       // resends left after time-outs and bad checksums
    bool Aborted = false;          // the logger's answer, or Cancel, ended the transaction
    quint16 Packet_Counter = 0;    // packets built in this transmission
};

// The outgoing data.
struct Tag_Payload {
    QByteArray Payload;            // filled by the caller before a command with a payload
    QByteArray Chunk;              // the part the next packet carries (at most 32 bytes)
    QByteArray Packet;             // the last framed packet, sent again unchanged on a resend
    qint16 Payload_Length = 0;
    qint16 Payload_Position = 0;
};

// The reply parser's view of the last frame.
struct Tag_Reply {
    quint8 Reply_Code = 0;
    qint16 Reply_Length = 0;
    qint32 Reply_Counter = 0;
    qint32 Reply_Checksum = 0;     // received
    qint32 Reply_Sum = 0;          // computed
    QByteArray Reply_Data;
    bool Reply_Complete = false;
    quint8 NAK_Retries_Left = 5;
};

// Counters of the link's own work (for tests and the benchmark).
struct LinkStats {
    int packetsBuilt = 0;          // packets framed (command, chunks, ACK, NAK, DONE)
    int packetsWritten = 0;        // including resends
    int timeouts = 0;
    int badChecksums = 0;
    int naksReceived = 0;
    int repliesAskedAgain = 0;     // long replies asked for again from their first packet
    qint64 bytesWritten = 0;
    qint64 bytesReceived = 0;
};

class TagLink final : public QObject {
    Q_OBJECT
public:
    // Texts of the link's own failures.
    static QString timeoutText();                  // "Tag message time out."
    static QString intermittentText();             // "Intermittant Communications."
    static QString idErrorText();                  // "Error reading Tag ID."
    static QString illegalCommandText();           // "Illegal Tag Command."
    static QString lengthErrorText();              // a fixed-length read that stayed wrong
    // Error_Text of an ERROR reply (code 49) with these data bytes, in answer to command.
    static QString errorReplyText(const QByteArray& data, quint8 command);

    // Longest wait without progress (a new command, chunk, acknowledgement or DONE sent),
    // whatever the logger says meanwhile: an AVAILABLE reply stops the reply timer, endless
    // noise keeps restarting it, and resends after NAKs or time-outs are no progress.
    static constexpr int kStallLimitMs = 30000;
    // A time-out in the middle of a long reply (after an ACK) cannot be mended by sending the
    // ACK again: the logger may have answered the first one late, and takes the second for the
    // next packet's, so a packet would be lost. The whole reply is asked for again instead,
    // once the line has gone quiet; so is a reply whose DATA packets, once a time-out has made
    // late answers possible, stop following each other by their numbers (1, 2, 3...). This many
    // times at most in one command.
    static constexpr int kReplyAskedAgainLimit = 4;
    // The longest reply a logger sends: a download of a 12-byte header, 65535 readings of
    // 2 bytes and 255 reader-log entries (type 1's byte counts allow less).
    static constexpr qint64 kLongestDownloadBytes = 12 + 65535 * 2 + 255 * 32;
    // The whole time one transmission of a command may take, so that a logger that keeps
    // answering without ever finishing ends too: the stall limit plus the reply time-out for
    // every packet the exchange can have (reply packets of 32 bytes, payload chunks, the
    // command and the DONE). Only a download's reply is long.
    static int commandLimitMs(int loggerType, quint8 code, qint16 expectedLength, int payloadLength);

    // loop: how waits happen; nullptr uses the application's event loop. The link does not
    // own the port; the record and the settings default to the program's globals.
    explicit TagLink(BytePort* port = nullptr, std::shared_ptr<LinkEventLoop> loop = nullptr, QObject* parent = nullptr);
    ~TagLink() override;

    void setPort(BytePort* port);
    BytePort* port() const { return m_port; }
    void setRecord(TagSetup* record);
    TagSetup& record() const { return *m_record; }
    void setConfig(App_Config* config);
    void setLogSink(std::function<void(const QString&)> sink) { m_log = std::move(sink); }

    // Sends one command and waits for the end of its transaction. The caller fills
    // payload().Payload first when the command has one. True when the transaction ended with
    // an empty Error_Text; the reply data is then in tagDataBuffer().
    bool Send_Tag_Command(quint8 code);

    // A Cancel button: ends a running transaction with this error text.
    void cancel(const QString& errorText);
    // For the DATA hook: ends the transaction now (for example a download that is too long).
    void endTransaction() { m_tx.Done = true; }
    bool busy() const { return m_inSend; }

    Tag_Transaction& transaction() { return m_tx; }
    const Tag_Transaction& transaction() const { return m_tx; }
    Tag_Payload& payload() { return m_payload; }
    const Tag_Reply& reply() const { return m_reply; }
    // The data of every DATA packet of the last transaction, in order.
    QByteArray& tagDataBuffer() { return m_tagData; }
    const QByteArray& tagDataBuffer() const { return m_tagData; }
    qint32 Tag_Data_Count() const { return qint32(m_tagData.size()); }

    // Called for every DATA frame after its data was appended (the download uses it for its
    // header and progress); the frame's counter tells the packet number.
    void setDataHook(std::function<void(const ReplyFrame&)> hook) { m_dataHook = std::move(hook); }

    // What the last accepted identity said about the program's display units.
    const LinkStats& stats() const { return m_stats; }
    void resetStats() { m_stats = LinkStats{}; }
    // Keeps a copy of every packet written (tests).
    void setRecordPackets(bool on) { m_recordPackets = on; }
    const QList<QByteArray>& writtenPackets() const { return m_written; }

private:
    void onReadyRead();
    void Build_Tag_Packet(quint8 code, quint16 counter);
    void Write_Tag_Packet();
    void Next_Payload_Chunk(int size);
    void parseReceived();
    void DecodeTagResponse(const ReplyFrame& frame, bool checksumOk);
    void Append_Reply_Data();
    bool Decode_Tag_ID();
    void onReplyTimeout();
    bool inLongReply() const;
    void askForTheReplyAgain(const QString& why);
    bool takeDataInStep(const ReplyFrame& frame);
    void letLineGoQuiet();
    void onStall();
    void onCommandLimit();
    void giveUp(const QString& logText);
    bool ended() const { return m_tx.Done || m_tx.Timed_Out || m_tx.Aborted; }
    void stopTimers();
    void log(const QString& text) const;

    QPointer<BytePort> m_port;
    std::shared_ptr<LinkEventLoop> m_loop;
    std::unique_ptr<LinkTimer> m_replyTimer;
    std::unique_ptr<LinkTimer> m_stallTimer;
    std::unique_ptr<LinkTimer> m_resendTimer;
    std::unique_ptr<LinkTimer> m_commandTimer;
    std::unique_ptr<LinkTimer> m_quietTimer;       // the line has been silent long enough
    std::unique_ptr<LinkTimer> m_quietLimitTimer;  // a line that never goes quiet is waited for no longer
    TagSetup* m_record;
    App_Config* m_config;
    std::function<void(const QString&)> m_log;
    std::function<void(const ReplyFrame&)> m_dataHook;

    Tag_Transaction m_tx;
    Tag_Payload m_payload;
    Tag_Reply m_reply;
    QByteArray m_tagData;
    ReplyScanner m_scanner;
    int m_replyTimeoutMs = 750;
    bool m_chunkedWrite = false;
    bool m_inSend = false;
    bool m_listening = false;      // between a send and the end of the transaction
    quint8 m_lastPacketCode = 0;   // code of the last packet framed
    bool m_askAgain = false;       // the transmission ended to ask for its reply again
    int m_askAgainLeft = 0;
    bool m_quietening = false;     // reading and setting aside what the line still brings
    bool m_quiet = false;
    bool m_lateAnswersPossible = false; // a time-out in this command: DATA packets must follow by number
    int m_dataPackets = 0;         // DATA packets taken in this transmission
    quint64 m_sendSerial = 0;      // grows with every packet written
    LinkStats m_stats;
    bool m_recordPackets = false;
    QList<QByteArray> m_written;
    QMetaObject::Connection m_readyConnection;
};

// The program's link (nullptr until the shell installs one). The caller keeps ownership.
TagLink* tagLink();
void setTagLink(TagLink* link);

// Send_Tag_Command on the program's link; false with no link installed.
bool Send_Tag_Command(quint8 code);

} // namespace kalvix::serial
