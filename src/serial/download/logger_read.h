#pragma once

#include "serial/download/download_layout.h"

#include <QByteArray>
#include <QString>

#include <functional>

// Reading a serial logger: identification and its blocks into TAG_SETUP (Read_Logger_Setup),
// then the download of its log, checked, split and decoded (Download_Logged_Data). Works on
// the program's link and records; the windows around it are reached through ReadEnvironment
// and the read dialog seam (decode/report_seam.h).
namespace kalvix::serial {

class TagLink;
struct ReplyFrame;

// State of the serial read that the settings record does not hold.
struct SerialReadState {
    // Raised by every read and download from a logger; lowered when the download is saved
    // or a file is opened.
    bool New_Download = false;
};
SerialReadState& serialReadState();

// What the read needs from the windows and devices around it. Every member may be left
// empty; the defaults are noted.
struct ReadEnvironment {
    // The message panel frmMessagePanel showing why a read failed (default: an error box
    // through the prompt service, kept until the user closes it).
    std::function<void(const QString& text, int seconds)> showMessagePanel;
    // The logger information dialog frmTag_Info, modal (default: nothing).
    std::function<void()> showTagInfo;
    // The reader's power (Tag_Reader_On / Switch_Reader_Off of the configured family).
    std::function<void(bool on)> readerPower;
    // The Mk3 probe on the QM46x reader; default: no Mk3 tag.
    std::function<bool()> mk3LoggerPresent;
    // Serial port handling around the Mk3 probe.
    std::function<void()> closePort;
    std::function<void()> openPort;
    // The issue dialog's refresh found a Mk3 tag: reads it without its log and opens the Mk3
    // issue dialog; false when that failed (default: the tag is reported as not answering).
    std::function<bool()> readMk3ForIssue;
    // The issue dialog: open, and its fill after a read (default: not open).
    std::function<bool()> issueDialogOpen;
    std::function<void()> fillIssueDialog;
};
ReadEnvironment& readEnvironment();

class SerialLoggerRead {
public:
    explicit SerialLoggerRead(TagLink& link);

    // mk3Found: true when the reader found a Mk3 tag instead of a serial logger. Success is
    // an empty Error_Text of the link's transaction.
    void readLoggerSetup(bool& mk3Found);
    // On success the log is decoded into Tag_Readings and handed to the report graph.
    // Returns true in that case.
    bool downloadLoggedData();
    // The read dialog's Cancel: ends the running transfer with "Download aborted by user.".
    void cancel();

    // Sets Log_Checksum_OK from Raw_Log_Bytes and Temp_Log_Checksum.
    static void verifyLogChecksum();

private:
    bool getFactoryData();
    bool getCalibrationData();
    bool readSetupBlock();
    bool decodeSetupBlock();
    void readOwnerManifest();
    bool fetchEngBlock();
    bool getThermistorBlock();
    void readFirstUseDate();
    bool readCustomerTagNumber();

    bool send(quint8 code, const QByteArray& payload = QByteArray());
    QString& errorText();
    void failureDisplay(int seconds);
    void downloadInformationPath();
    void downloadFailurePath();
    void onDownloadData(const ReplyFrame& frame);
    bool askYesNo(const QString& text);
    bool cancelled() const { return m_cancelled; }

    TagLink& m_link;
    bool m_cancelled = false;
    bool m_downloading = false;
    DownloadHeader m_header;
    bool m_headerSeen = false;
};

// The program's read on the installed link (serial::tagLink()).
void Read_Logger_Setup(bool& mk3Found);
bool Download_Logged_Data();
void Verify_Log_Checksum();
// The read in progress, if any (the read dialog's Cancel reaches it here).
SerialLoggerRead* currentRead();

} // namespace kalvix::serial
