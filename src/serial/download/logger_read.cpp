/*
 * Reads a logger over the serial link in two stages, setup and then logged data. readLoggerSetup
 * empties the shared record TAG_SETUP and refills it block by block; downloadLoggedData later
 * takes the logger type and dates from that record, so setup has to come first. Each step sends a
 * command through send() and decodes the link's buffer, and trouble is passed on as error text in
 * the link's transaction, where empty text means carry on. During the download command
 * onDownloadData follows the packets as the link's data hook, and the finished samples go to
 * Decode_Current_Log.
 */
#include "serial/download/logger_read.h"

#include "datafiles/storable_readings.h"
#include "platform/clock.h"
#include "platform/prompt.h"
#include "serial/blocks/config_blocks.h"
#include "serial/blocks/logger_blocks.h"
#include "serial/byte_arrays.h"
#include "serial/decode/log_decoders.h"
#include "serial/decode/report_seam.h"
#include "serial/mk2_checks.h"
#include "serial/serial_texts.h"
#include "serial/tag_link.h"
#include "shell/helpers/download_buffer.h"
#include "shell/msgbox.h"
#include "shell/ole_date.h"
#include "shell/types/app_config.h"
#include "shell/types/logger_types.h"
#include "shell/types/tag_readings.h"
#include "shell/types/tag_setup.h"

#include <QCoreApplication>

namespace kalvix::serial {

namespace {

// The innermost read under way, null between reads. It is not owned: it points at an object living
// in the caller, so it must be reset before that object dies.
SerialLoggerRead* g_current = nullptr;

// Puts the previous pointer back instead of null, so a read started inside another leaves the
// outer one current. As a destructor it also covers the many early returns.
struct CurrentReadScope {
    SerialLoggerRead* previous;
    explicit CurrentReadScope(SerialLoggerRead* r) : previous(g_current) { g_current = r; }
    ~CurrentReadScope() { g_current = previous; }
};

bool isThermistorType(int t) { return t >= 5 && t <= 8; }
// Types 11 to 13 fall in the gap and are refused as unknown by the read and the download alike.
bool is480Type(int t) { return (t >= 3 && t <= 10) || (t >= 14 && t <= 17); }

void wait(int ms) { appClock().sleepMs(ms); }

void messagePanel(const QString& text, int seconds)
{
    // The seconds count only for the panel; without a panel callback the user gets a critical
    // message box instead.
    ReadEnvironment& env = readEnvironment();
    if (env.showMessagePanel) {
        env.showMessagePanel(text, seconds);
        return;
    }
    // A box that went by itself would leave no trace of why the read failed.
    (void)seconds;
    MessageRequest box;
    box.text = text;
    box.icon = PromptIcon::Critical;
    prompts().message(box);
}

void hideReadDialog()
{
    if (ReadProgressView* d = readDialog())
        d->hideView();
}

bool issueOpen()
{
    const ReadEnvironment& env = readEnvironment();
    // An unset callback counts as no issue dialog, so callers need no check of their own.
    return env.issueDialogOpen && env.issueDialogOpen();
}

void readerPower(bool on)
{
    if (readEnvironment().readerPower)
        readEnvironment().readerPower(on);
}

// Firmware "KF1014-" ending in a digit of 3 or more keeps the date of first use.
bool keepsFirstUseDate(const QString& software)
{
    // Trailing spaces would hide the digit, hence the trim. Only the last character is judged:
    // "KF1014-3" passes, "KF1014-2" and "KF1014-3a" do not.
    const QString s = software.trimmed();
    if (!s.startsWith(QStringLiteral("KF1014-"), Qt::CaseInsensitive) || s.isEmpty())
        return false;
    const QChar last = s.back();
    return last.isDigit() && last.digitValue() >= 3;
}

} // namespace

SerialReadState& serialReadState()
{
    static SerialReadState state;
    return state;
}

ReadEnvironment& readEnvironment()
{
    static ReadEnvironment env;
    return env;
}

SerialLoggerRead* currentRead() { return g_current; }

SerialLoggerRead::SerialLoggerRead(TagLink& link) : m_link(link) {}

// Returns a reference into the link's transaction, so the link and the read steps write the same
// text. Assigning to it marks the read as failed for the steps that test it, and clearing it lets
// them continue.
QString& SerialLoggerRead::errorText() { return m_link.transaction().Error_Text; }

bool SerialLoggerRead::send(quint8 code, const QByteArray& payload)
{
    // Tested before and after the command: before, so nothing more is sent once the user has
    // cancelled; after, because cancel() can arrive while the command is running, and its text
    // must then win over whatever the link reported.
    if (m_cancelled) {
        errorText() = resourceText(222, "Download aborted by user.");
        return false;
    }
    m_link.payload().Payload = payload;
    const bool ok = m_link.Send_Tag_Command(code);
    if (m_cancelled) {
        errorText() = resourceText(222, "Download aborted by user.");
        return false;
    }
    return ok;
}

void SerialLoggerRead::cancel()
{
    // The flag goes up before the link is told, so a send() returning because of the link's cancel
    // already finds it set. Within this code only readLoggerSetup lowers it, so every later send()
    // of the same object fails at once.
    m_cancelled = true;
    m_link.cancel(resourceText(222, "Download aborted by user."));
}

bool SerialLoggerRead::askYesNo(const QString& text)
{
    return showProgramMessage(text, PromptIcon::Question, PromptButtons::YesNo) == PromptResult::Yes;
}

void SerialLoggerRead::failureDisplay(int seconds)
{
    // Shared ending of the setup steps. The error text must be set before the call, as it is what
    // gets shown, and the read dialog is hidden first so that the message does not compete with
    // it.
    m_link.transaction().Done = true;
    hideReadDialog();
    messagePanel(errorText(), seconds);
}

// ---- Blocks ----------------------------------------------------------------------------------

bool SerialLoggerRead::getFactoryData()
{
    TagSetup& t = TAG_SETUP;
    bool ok = false;
    if (errorText().isEmpty()) {
        if (t.logger_type == 1) {
            // The length is tested before decoding, so a short or overlong answer counts as a
            // failure. The state byte found in the block is kept in the transaction, where
            // readLoggerSetup later uses it to decide whether a type 1 logger can be read at all.
            if (send('7') && m_link.tagDataBuffer().size() == kFactoryBlockMk1Length) {
                quint8 state = 0;
                ok = applyFactoryBlockMk1(m_link.tagDataBuffer(), t, state);
                m_link.transaction().Logger_State = state;
            }
        } else if ((t.logger_type >= 2 && t.logger_type <= 10) || (t.logger_type >= 14 && t.logger_type <= 17)) {
            if (send('\\'))
                ok = applyFactoryBlock(m_link.tagDataBuffer(), t);
        } else {
            errorText() = resourceText(210, "Unknown Logger Type");
        }
    }
    if (ok)
        return true;
    // Without the factory block the download would carry no serial number of its own: the
    // read ends here, with a message even when the link gave no reason.
    if (errorText().isEmpty())
        errorText() = resourceText(202, "Error Reading Logger");
    failureDisplay(3);
    return false;
}

bool SerialLoggerRead::getCalibrationData()
{
    TagSetup& t = TAG_SETUP;
    App_Config& config = appConfig();
    const int type = t.logger_type;
    // An error left by an earlier step ends the read here, before another command could replace
    // its text.
    if (!errorText().isEmpty()) {
        failureDisplay(3);
        return false;
    }
    if (type == 1) {
        if (!send('6')) {
            errorText() = resourceText(574, "Error reading calibration data.");
        } else if (!applyCalibrationBlockMk1(m_link.tagDataBuffer(), t, appClock().now().date())) {
            errorText() += QChar(13) + QStringLiteral("Error Decoding Calibration Data");
        } else {
            return true;
        }
        failureDisplay(3);
        return false;
    }
    if (!((type >= 2 && type <= 10) || (type >= 14 && type <= 17))) {
        errorText() = resourceText(210, "Unknown Logger Type");
        failureDisplay(3);
        return false;
    }
    if (!send('V')) {
        errorText() = resourceText(574, "Error reading calibration data.");
        failureDisplay(3);
        return false;
    }
    const QByteArray block = m_link.tagDataBuffer();
    if (block.size() != kCalibrationBlockLength2) {
        errorText() += QChar(13) + QStringLiteral("Error Decoding Calibration Data");
        failureDisplay(3);
        return false;
    }
    const QString corrupted = resourceText(200, "Logger calibration value corrupted.");
    const QString question = corrupted + QStringLiteral("\n\n")
        + resourceText(201, "Continue downloading Logger with default calibration data?");
    Calibration_Block_Valid(block, config.Calibration_Valid, config.Data_From_File);
    // Three outcomes follow. Check passed and offset usable: everything is taken from the block.
    // Check passed but offset unusable: the user may go on with offset 0 while gain, date and
    // security still come from the block. Check failed: the user may go on with defaults for all
    // of them.
    const CalibrationBlockFacts facts = readCalibrationBlock(block, type);
    if (facts.checkOk) {
        if (facts.offsetUsable) {
            t.Calibration_Constant_1 = facts.offset;
        } else {
            if (!askYesNo(question)) {
                errorText() = badCalibrationText();
                failureDisplay(3);
                return false;
            }
            // Calibration_Block_Valid was given this flag before the question was asked; it is
            // cleared here because the offset in use is no longer the logger's own.
            config.Calibration_Valid = false;
            t.Calibration_Constant_1 = 0.0f;
        }
        t.Calibration_Constant_2 = facts.gain;
        t.Date_Of_Calibration = facts.date;
        t.Tag_Security = facts.security;
        t.OKI_Counter_A = 0;
        return true;
    }
    // While a logger is being issued the defaults are not offered: the user is told of the
    // corruption and the read fails.
    if (issueOpen()) {
        MessageRequest box;
        box.text = corrupted;
        box.icon = PromptIcon::Exclamation;
        prompts().message(box);
        errorText() = corrupted;
        failureDisplay(3);
        return false;
    }
    if (!askYesNo(question)) {
        errorText() = corrupted;
        failureDisplay(3);
        return false;
    }
    // Offset 0 and gain 1 are the neutral pair. The zero date and security keep the record from
    // presenting values out of a block whose check failed.
    t.Calibration_Constant_1 = 0.0f;
    t.Calibration_Constant_2 = 1.0f;
    t.Date_Of_Calibration = 0.0;
    t.OKI_Counter_A = 0;
    t.Tag_Security = 0;
    config.Calibration_Valid = false;
    return true;
}

bool SerialLoggerRead::readSetupBlock()
{
    const int type = TAG_SETUP.logger_type;
    if (!errorText().isEmpty()) {
        failureDisplay(2);
        return false;
    }
    // Code 0 marks a type without a setup command. The loop below then sends nothing, and the
    // error becomes the unknown-logger text instead of the manifest one.
    quint8 code = 0;
    int length = 0;
    if (type == 1) {
        code = ':';
        length = kConfigBlock81Length;
    } else if (type == 2) {
        code = 'c';
        length = kConfigBlock81Length;
    } else if (is480Type(type)) {
        code = 'm';
        length = kConfigBlock480Length;
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Cleared on every try, so a failure in the first does not make a successful second look
        // failed to decodeSetupBlock, which refuses to work while any text is present. An answer
        // of the wrong length uses up a try like no answer does; a cancel ends the tries early.
        errorText().clear();
        if (code == 0)
            continue;
        if (send(code) && m_link.tagDataBuffer().size() == length)
            return true;
        if (m_cancelled)
            break;
    }
    errorText() = code == 0 ? unknownLoggerText() : resourceText(473, "Error reading manifest from Tag.");
    failureDisplay(2);
    return false;
}

bool SerialLoggerRead::decodeSetupBlock()
{
    TagSetup& t = TAG_SETUP;
    const int type = t.logger_type;
    if (errorText().isEmpty()) {
        // A reference, not a copy: the clear() after a 480 block empties the link's own buffer,
        // while blocks of types 1 and 2 stay in it.
        QByteArray& buffer = m_link.tagDataBuffer();
        bool decoded = false;
        if (type == 1 || type == 2) {
            decoded = decodeConfigBlock81(buffer, t);
        } else if (is480Type(type)) {
            decoded = decodeConfigBlock480(buffer, type, t);
            buffer.clear();
        } else if ((type >= 11 && type <= 13) || type >= 18) {
            return true;
        }
        if (decoded) {
            logLine(QStringLiteral("Got all Manifest Data"));
            return true;
        }
        logLine(QStringLiteral("Not all Manifest Data Received"));
        errorText() = resourceText(1269, "Error Decoding Tag Manifest");
    }
    failureDisplay(3);
    return false;
}

void SerialLoggerRead::readOwnerManifest()
{
    TagSetup& t = TAG_SETUP;
    // Asks first whether there is a manifest. An empty answer or a first byte of 0 means none,
    // which is a success with empty text. If the question itself fails, the manifest is still
    // requested below.
    const bool flagRead = send('h');
    if (flagRead && (m_link.tagDataBuffer().isEmpty() || m_link.tagDataBuffer().at(0) == 0)) {
        t.Owner_Manifest_Text.clear();
        errorText().clear();
        m_link.tagDataBuffer().clear();
        return;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        t.Owner_Manifest_Text.clear();
        // Only an unanswered request is tried again, twice in all. A manifest that arrives but
        // cannot be decoded is a real failure: it is shown at once, and since this method returns
        // nothing, the caller recognises it by the error text left behind.
        if (!send('l'))
            continue;
        const std::optional<QString> text = decodeOwnerManifest(m_link.tagDataBuffer());
        m_link.tagDataBuffer().clear();
        if (!text) {
            errorText() = resourceText(972, "Error reading Owner Manifest from Tag");
            failureDisplay(2);
            return;
        }
        t.Owner_Manifest_Text = *text;
        return;
    }
    // The logger does not answer for its owner manifest: the read goes on without one.
    errorText().clear();
    m_link.tagDataBuffer().clear();
}

bool SerialLoggerRead::fetchEngBlock()
{
    // The four fields are written together after a successful decode, so a failure never leaves
    // them half filled. Unlike getThermistorBlock this method shows nothing itself; the caller has
    // to call failureDisplay.
    if (send('v')) {
        if (const std::optional<EngineeringBlock> e = decodeEngineeringBlock(m_link.tagDataBuffer())) {
            TAG_SETUP.Eng_Zero = e->zero;
            TAG_SETUP.Eng_Span = e->span;
            TAG_SETUP.Eng_Units = e->units;
            TAG_SETUP.Eng_Descriptor = e->descriptor;
            return true;
        }
    }
    errorText() = resourceText(205, "Unable to download logged data from Tag.");
    return false;
}

bool SerialLoggerRead::getThermistorBlock()
{
    if (send('t')) {
        if (const std::optional<ThermistorBlock> b = decodeThermistorBlock(m_link.tagDataBuffer())) {
            TAG_SETUP.Thermistor_Name = b->name;
            TAG_SETUP.Thermistor_Scaled_Int_High = b->scaleHigh;
            TAG_SETUP.Thermistor_Scaled_Int_Low = b->scaleLow;
            return true;
        }
    }
    errorText() = resourceText(1336, "Error reading Thermistor Linearisation");
    failureDisplay(2);
    return false;
}

void SerialLoggerRead::readFirstUseDate()
{
    TagSetup& t = TAG_SETUP;
    // This date is optional. No answer, a wrong length or a date before the kE2000 limit all end
    // as 0, meaning no date, and the error text is cleared at the end because readLoggerSetup
    // would otherwise treat it as a failed read.
    t.Date_Of_First_Use = 0.0;
    if (send('x') && m_link.tagDataBuffer().size() == 4)
        t.Date_Of_First_Use = Bytes_To_Date(0, m_link.tagDataBuffer(), true);
    if (t.Date_Of_First_Use < oledate::kE2000)
        t.Date_Of_First_Use = 0.0;
    errorText().clear();
}

bool SerialLoggerRead::readCustomerTagNumber()
{
    const quint8 code = TAG_SETUP.logger_type == 1 ? '9' : 'a';
    if (send(code) && m_link.tagDataBuffer().size() == 4) {
        const QByteArray& b = m_link.tagDataBuffer();
        // Low byte first: 0x10 0x27 0x00 0x00 is 10000. The quint8 casts matter because char may
        // be signed, and a byte such as 0x90 would otherwise spread its sign over the higher
        // bytes.
        TAG_SETUP.Customer_Tag_Number = qint32(quint32(quint8(b[0])) | (quint32(quint8(b[1])) << 8)
                                               | (quint32(quint8(b[2])) << 16) | (quint32(quint8(b[3])) << 24));
        return true;
    }
    errorText() = resourceText(238, "Unable to read Customer Tag Number.");
    failureDisplay(4);
    return false;
}

// ---- Read_Logger_Setup -----------------------------------------------------------------------

void SerialLoggerRead::readLoggerSetup(bool& mk3Found)
{
    CurrentReadScope scope(this);
    App_Config& config = appConfig();
    ReadEnvironment& env = readEnvironment();
    ReadProgressView* dialog = readDialog();
    TagSetup& t = TAG_SETUP;
    m_cancelled = false;
    mk3Found = false;

    // Nothing of the previous logger may survive into this read: a download must never be
    // saved under another logger's identity, serial number or dates.
    config.Data_From_File = false;
    t = TagSetup{};
    Clear_Logger_Record(&m_link.tagDataBuffer());
    if (dialog)
        t.logger_type = 2;

    if (dialog) {
        dialog->setCaption(resourceText(233, "Initialising Reader.......Please Wait."));
        dialog->showView();
        const int family = config.Reader_Family;
        const bool quick = (family >= 5 && family <= 17) || family == 19 || family == 22 || family == 23;
        // The reader gets one or two seconds to start, depending on its family: family 6 waits
        // one, family 18 two. Progress is taken from the elapsed clock rather than by counting the
        // 50 ms sleeps, so slow repaints do not lengthen the wait, and the min() keeps the bar
        // within its range.
        const int seconds = quick ? 1 : 2;
        dialog->setProgressRange(0, seconds);
        dialog->setProgressValue(0);
        const qint64 started = appClock().elapsedMs();
        while (appClock().elapsedMs() - started < seconds * 1000) {
            wait(50);
            dialog->setProgressValue(std::min<double>(seconds, (appClock().elapsedMs() - started) / 1000.0));
        }
        dialog->setCaption(resourceText(232, "Downloading Logger Configuration......Please Wait."));
        dialog->setProgressRange(0, 100);
        dialog->setProgressValue(0);
    }
    errorText().clear();
    serialReadState().New_Download = true;

    const int family = config.Reader_Family;
    if ((family >= 1 && family <= 4) || family == 20 || family == 21) {
        if (env.mk3LoggerPresent) {
            // The port is closed before the probe and opened again further down if no such logger
            // turns up. A second probe 10 ms later gives a logger missed by the first another
            // chance.
            if (env.closePort)
                env.closePort();
            logLine(QStringLiteral("disable msComm port via Kalvix4"));
            bool present = env.mk3LoggerPresent();
            if (!present) {
                wait(10);
                present = env.mk3LoggerPresent();
            }
            if (present) {
                // This exit calls no failureDisplay: the caller learns the result from mk3Found,
                // with the port left closed if a closePort callback is set.
                errorText() = QStringLiteral("QM46x Mki/ii not found");
                mk3Found = true;
                return;
            }
        }
    }
    errorText().clear();
    if (env.openPort)
        env.openPort();

    // Identity, twice before giving up.
    if (!send(kIdentityCommand)) {
        wait(20);
        if (!send(kIdentityCommand)) {
            // A cancelled read says so, not that the logger is silent.
            if (!m_cancelled)
                errorText() = resourceText(226, "No comms from logger.");
            failureDisplay(4);
            return;
        }
    }
    // Both helpers have already shown their own message when they return false, so a plain return
    // is enough here and showing it again would give the user two. Factory data must also come
    // first because it supplies the state that type 1 is judged by below.
    if (!getFactoryData())
        return;
    if (!getCalibrationData())
        return;
    if (issueOpen() && dialog)
        dialog->setProgressValue(dialog->progressMaximum() / 2.0);

    const int type = t.logger_type;
    if (type == 1) {
        const int state = m_link.transaction().Logger_State;
        // State 6 can be read at any time, state 5 only while the issue dialog is open. Of the
        // others, 1 and 3 are reported as a logger error and the rest as a logger not yet issued.
        if (state == 6 || (state == 5 && issueOpen())) {
            if (!readSetupBlock() || !decodeSetupBlock())
                return;
        } else {
            errorText() = (state == 1 || state == 3)
                ? resourceText(234, "Logger Error. Contact your supplier for assistance.")
                : resourceText(235, "Logger has not been issued, so contains no readings.");
            failureDisplay(4);
            return;
        }
    } else if (type == 2) {
        if (!readSetupBlock() || !decodeSetupBlock())
            return;
    } else if (is480Type(type)) {
        if (!readSetupBlock() || !decodeSetupBlock())
            return;
        // Every type in this branch gets its engineering fields settled one way or the other: from
        // the logger if it takes process levels, otherwise through applyNoEngineeringBlock.
        if (takesProcessLevels(type)) {
            if (!fetchEngBlock()) {
                failureDisplay(4);
                return;
            }
        } else {
            applyNoEngineeringBlock(t);
        }
        readOwnerManifest();
        // readOwnerManifest reports failure only through this text and has already displayed it. A
        // logger that merely does not answer leaves the text empty, so the read goes on.
        if (!errorText().isEmpty())
            return;
        if (isThermistorType(type) && !getThermistorBlock())
            return;
        // Other types are not asked, and their date stays as the fresh record had it.
        const bool firstUseTypes = type == 5 || type == 6 || takesProcessLevels(type);
        if (firstUseTypes && keepsFirstUseDate(t.Software_Version))
            readFirstUseDate();
    } else {
        errorText() = resourceText(210, "Unknown Logger Type");
        failureDisplay(4);
        return;
    }

    if (issueOpen() && env.fillIssueDialog)
        env.fillIssueDialog();
    if (!errorText().isEmpty()) {
        failureDisplay(4);
        return;
    }
    if (type == 1 || type == 2) {
        if (!readCustomerTagNumber())
            return;
    }
    errorText().clear();
}

// ---- Download_Logged_Data --------------------------------------------------------------------

void SerialLoggerRead::verifyLogChecksum()
{
    // Compares low bytes only. Raw_Log_Bytes must already hold the new samples and
    // Temp_Log_Checksum the value that onDownloadData took from the header.
    TAG_SETUP.Log_Checksum_OK = logChecksum(Raw_Log_Bytes) == quint8(TAG_SETUP.Temp_Log_Checksum & 0xFF);
}

void SerialLoggerRead::onDownloadData(const ReplyFrame& frame)
{
    // The hook is installed for the whole of downloadLoggedData, but the clock command sent before
    // the download produces answers too; this flag keeps those from being parsed as a download
    // header.
    if (!m_downloading)
        return;
    TagSetup& t = TAG_SETUP;
    const int type = t.logger_type;
    ReadProgressView* dialog = readDialog();
    QByteArray& buffer = m_link.tagDataBuffer();
    // The buffer holding this packet alone: the reply's first, with the header (again, when the
    // link asked for the whole reply anew).
    if (!m_headerSeen || buffer.size() == frame.data.size()) {
        m_headerSeen = true;
        m_header = parseDownloadHeader(type, buffer, dialog != nullptr);
        t.Temperature_log_Size = m_header.readings;
        t.Reader_log_Size = qint16(m_header.entries);
        // Dates are counted in days, so the start delay in seconds is divided by 86400: a delay of
        // 43200 moves the end by 0.5, half a day. The capped reading count is used, so the end
        // matches the readings that are kept.
        t.End_DateTime = t.Start_DateTime + t.Sample_Rate * m_header.readings
            + (type >= 3 ? t.Delay_Start_Period / 86400.0 : 0.0);
        if (type >= 3) {
            // The first packet carries the header alone.
            buffer.truncate(12);
            t.Temp_Log_Checksum = m_header.checksum;
        }
        // Ends the transfer early for a header that is too short or announces too much. Should
        // send() still report success, downloadLoggedData refuses the result through split.ok or
        // overLimit.
        if (!m_header.valid || m_header.overLimit) {
            m_link.endTransaction();
            if (dialog)
                dialog->setProgressValue(0);
            return;
        }
    }
    // A logger that sends past what its header announced would otherwise be buffered until
    // the user gives up: the download is incomplete, and ends now.
    if (m_header.valid && buffer.size() > expectedDownloadBytes(m_header)) {
        m_link.endTransaction();
        return;
    }
    if (!dialog)
        return;
    const int p = downloadProgressPercent(m_header, buffer.size(), type);
    const double bar = dialog->progressValue();
    // The bar is held at 99.99 because the percentage can reach 100 or more before the answer has
    // been checked for completeness. Type 1 moves only on even percentages, which means fewer
    // updates, and max() keeps an early negative value at 0.
    if (bar != p && bar < 100) {
        if (p > 99)
            dialog->setProgressValue(99.99);
        else if (type != 1 || p % 2 == 0)
            dialog->setProgressValue(std::max(p, 0));
    }
    // The caption repeats the bar rather than the computed percentage, so the two agree; a bar at
    // 99.99 is written as 100%.
    const QString value = QString::number(qRound(dialog->progressValue())) + QStringLiteral("%");
    const QString readings = QString::number(m_header.readings);
    dialog->setCaption(resourceText(723, "Downloading ") + readings + resourceText(724, " readings.........") + value);
    dialog->refresh();
}

// Ending for a cancelled download, a refused download command and a logger with too few readings.
// The logger's record survives so that its information can be shown, and the error text is left
// for the caller, since no message appears here.
void SerialLoggerRead::downloadInformationPath()
{
    wait(100);
    m_link.transaction().Done = true;
    m_link.tagDataBuffer().clear();
    readerPower(false);
    hideReadDialog();
    if (readEnvironment().showTagInfo)
        readEnvironment().showTagInfo();
}

// Ending for downloads whose data cannot be used. In contrast to downloadInformationPath it wipes
// the logger record and the readings, so nothing partial remains to be displayed or saved. The
// text is copied before the wipe, so the message does not depend on what the clearing touches.
void SerialLoggerRead::downloadFailurePath()
{
    m_link.payload().Payload.clear();
    m_link.transaction().Done = true;
    readerPower(false);
    const QString text = errorText();
    Clear_Logger_Record(&m_link.tagDataBuffer());
    Tag_Readings.clear();
    hideReadDialog();
    messagePanel(text, 3);
}

bool SerialLoggerRead::downloadLoggedData()
{
    CurrentReadScope scope(this);
    TagSetup& t = TAG_SETUP;
    App_Config& config = appConfig();
    const int type = t.logger_type;
    // Emptied before anything can fail, so samples of an earlier logger cannot be taken for this
    // one's after an early return.
    Raw_Log_Bytes.clear();
    Reader_Log_Bytes.clear();
    serialReadState().New_Download = true;

    // The lambda holds a bare pointer to this read, so the hook must not outlive it; the
    // destructor removes it on every way out.
    struct HookScope {
        TagLink& link;
        SerialLoggerRead* read;
        HookScope(TagLink& l, SerialLoggerRead* r) : link(l), read(r)
        {
            link.setDataHook([r](const ReplyFrame& frame) { r->onDownloadData(frame); });
        }
        ~HookScope() { link.setDataHook({}); }
    } hook(m_link, this);

    const bool known = (type >= 1 && type <= 10) || (type >= 14 && type <= 17);
    if (!known) {
        errorText() = resourceText(210, "Unknown Logger Type");
        downloadFailurePath();
        return false;
    }

    const QString readError = resourceText(202, "Error Reading Logger");
    // Runs at most twice: only a checksum mismatch on the first attempt reaches continue, and
    // everything else returns or breaks.
    for (int attempt = 0;; ++attempt) {
        // Lets a waiting Cancel click through before the next command. Clearing the error text
        // afterwards does not lose it, because send() looks at the flag and writes the text again.
        QCoreApplication::processEvents();
        errorText().clear();
        // Built anew for each attempt, so a repeated download carries the current time.
        const QByteArray stamp = buildReaderStamp(oledate::fromDateTime(appClock().now()), config.Company_Name);
        config.Download_Saved = false;
        ReadProgressView* dialog = readDialog();
        if (dialog) {
            dialog->setCancelEnabled(true);
            dialog->setProgressValue(0);
        }

        if (type != 1) {
            if (!send('f')) {
                if (errorText().isEmpty())
                    errorText() = resourceText(205, "Unable to download logged data from Tag.");
                if (m_cancelled) {
                    downloadInformationPath();
                    return false;
                }
                downloadFailurePath();
                return false;
            }
            const QByteArray& clock = m_link.tagDataBuffer();
            // Low byte first: 0xB4 0x00 0x00 0x00 is 180 and just passes. An answer shorter than
            // four bytes counts as 0 and so brings up the warning. The warning only informs; the
            // download continues after it.
            const quint32 counter = clock.size() >= 4
                ? quint32(quint8(clock[0])) | (quint32(quint8(clock[1])) << 8) | (quint32(quint8(clock[2])) << 16)
                    | (quint32(quint8(clock[3])) << 24)
                : 0;
            if (counter < 180) {
                MessageRequest box;
                box.title = resourceText(224, "Logger Error");
                box.text = resourceText(206, "Your logger has developed an internal fault.") + QStringLiteral("\n")
                    + resourceText(207, "Please return your logger to your supplier for investigation.")
                    + QStringLiteral("\n\n") + resourceText(225, "Error Code: RTC-LOW");
                box.icon = PromptIcon::Exclamation;
                prompts().message(box);
            }
        }

        // Without this reset a second attempt could keep using the first one's header and counts.
        m_header = DownloadHeader{};
        m_headerSeen = false;
        m_downloading = true;
        const bool sent = send(type == 1 ? '5' : 'Z', stamp);
        m_downloading = false;
        if (!sent) {
            if (errorText().isEmpty())
                errorText() = resourceText(205, "Unable to download logged data from Tag.");
            // The comparison needs the link's exact wording; if that text changes, the user sees
            // the raw message instead of the plainer one.
            if (errorText() == QStringLiteral("Logger Command Sequence Error"))
                errorText() = resourceText(209, "Logger not logging.");
            downloadInformationPath();
            return false;
        }

        // Complete means every byte the header announced, no more and no less.
        QByteArray& buffer = m_link.tagDataBuffer();
        // If no packet arrived there is no header to measure against, and the default split, with
        // ok false, leads to the same failure as an incomplete answer.
        const DownloadSplit split = m_headerSeen ? splitDownload(m_header, buffer) : DownloadSplit{};
        if (!split.ok || m_header.overLimit) {
            logLine(QStringLiteral("Download incomplete: ") + QString::number(buffer.size()) + QStringLiteral(" of ")
                    + QString::number(expectedDownloadBytes(m_header)) + QStringLiteral(" bytes"));
            errorText() = readError;
            downloadFailurePath();
            return false;
        }
        Raw_Log_Bytes = split.samples;
        Reader_Log_Bytes = split.readerLog;
        buffer.clear();

        if (!enoughReadingsToKeep(t.Temperature_log_Size)) {
            errorText() = t.Temperature_log_Size == 0 ? resourceText(203, "Logger Contains No Readings")
                                                      : resourceText(204, "Logger Contains Too Few Readings.");
            downloadInformationPath();
            return false;
        }
        // Types 1 and 2 have no checksum read from their header and are kept without this test.
        if (type >= 3) {
            verifyLogChecksum();
            config.Download_Checksum_Ok = t.Log_Checksum_OK;
            if (!t.Log_Checksum_OK) {
                // The first mismatch repeats the whole download without asking. After a second one
                // the user decides: Yes keeps the data with Download_Checksum_Ok still false, No
                // discards it through the failure path.
                if (attempt == 0) {
                    logLine(QStringLiteral("Temperature Log checksum failed, downloading again"));
                    continue;
                }
                if (!askYesNo(logChecksumQuestion())) {
                    errorText() = logChecksumFailText();
                    downloadFailurePath();
                    return false;
                }
            }
        }
        break;
    }

    if (ReadProgressView* dialog = readDialog())
        dialog->setProgressValue(0);
    readerPower(false);
    // Two-channel types are split only now because the checksum above covers the samples as they
    // were sent. The separated internal channel goes to Internal_Temp_Range before the log is
    // decoded.
    if (type == 7 || type == 8) {
        QByteArray internal = Split_Dual_Channel_Log();
        Internal_Temp_Range(internal);
    }
    const bool decoded = Decode_Current_Log();
    m_link.payload().Payload.clear();
    return decoded;
}

// ---- The program's read ----------------------------------------------------------------------

void Read_Logger_Setup(bool& mk3Found)
{
    // Set before the link is looked up, so the caller gets a definite false even when there is no
    // link and nothing is read.
    mk3Found = false;
    TagLink* link = tagLink();
    if (!link)
        return;
    SerialLoggerRead read(*link);
    read.readLoggerSetup(mk3Found);
}

bool Download_Logged_Data()
{
    TagLink* link = tagLink();
    if (!link)
        return false;
    // A new object each time: nothing is carried over from the one used for setup except what lies
    // in TAG_SETUP, the configuration and the link.
    SerialLoggerRead read(*link);
    return read.downloadLoggedData();
}

void Verify_Log_Checksum() { SerialLoggerRead::verifyLogChecksum(); }

} // namespace kalvix::serial
