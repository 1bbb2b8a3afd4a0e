#pragma once

#include "shell/helpers/status_text.h"

#include "datafiles/model/data_sets.h"
#include "datafiles/model/logger_collection.h"
#include "platform/mk3tag/mk3_tag.h"
#include "tagloggers/mk3/mk3_checks.h"

#include <QString>

#include <functional>
#include <optional>

// Reading a Mk3 tag on the QM46x reader: the presence test the serial read makes before its
// own probe, and the read of every record (and, for a download, the log and reader log) into
// a QM46xMk3TagClass data set and its trace.
//
// Flow: read dialog -> serial Read_Logger_Setup (presence, via ReadEnvironment) -> the read
// hook (mk3_front.h) -> Read_Mk3_Logger -> Mk3Reader -> the program's tag (mk3_program.h).
namespace kalvix::mk3 {

// What a read needs around it; every member may be left empty (nothing shown).
struct Mk3ReadContext {
    QString portName;                 // the serial reader's device, shown in the status bar
    QString companyName;              // written into the tag's reader log
    int calibrationIntervalMonths = 0;
    // Status-bar panel 1 (text, picture), the diagnostic log.
    std::function<void(const StatusText& text, const QString& picture)> statusPanel;
    std::function<void(const QString&)> log;
    // Closes the serial link's port, which the tag's port replaces on the same device.
    std::function<void()> closeSerialPort;
};

class Mk3Reader {
public:
    Mk3Reader(mk3tag::Mk3Tag& tag, Mk3ReadContext context);

    // Opens the tag's port and asks its identity; true leaves the port open and powered.
    // False closes it again, with errorText() set.
    bool present();

    // Up to three attempts. download: the log and reader log are read when the tag is logging
    // and holds readings. True leaves the data set (and, after a download of more than one
    // reading, the trace) to take; the port is closed in every case.
    bool read(bool download);

    const QString& errorText() const { return m_error; }
    int loggerType() const { return m_loggerType; }
    const mk3tag::SystemStateRecord& systemState() const { return m_state; }
    // When the tag takes its next sample (day value): its first, when it waits for its delayed
    // start.
    double nextSampleTime() const { return m_nextSample; }
    // When a tag that holds no reading yet starts after its delayed start; 0 when it does not
    // wait for one.
    double delayedStartTime() const { return m_delayedStart; }
    // Valid after a successful read.
    QM46xMk3TagClass& dataSet() { return m_dataSet; }
    std::optional<TraceRecord>& trace() { return m_trace; }
    // The interval the read found (seconds from the tag, days from a download), with its unit.
    SampleInterval interval() const { return m_interval; }
    bool logDownloaded() const { return m_downloaded; }

private:
    bool attempt(bool download);
    void openTagPort(int settleMs, const QString& logLine);
    void closeTagPort();
    void progress(int value);
    void status(const StatusText& text, const QString& picture);
    void log(const QString& line);

    mk3tag::Mk3Tag& m_tag;
    Mk3ReadContext m_ctx;
    QString m_error;
    int m_loggerType = 0;
    mk3tag::SystemStateRecord m_state;
    double m_nextSample = 0;
    double m_delayedStart = 0;
    QM46xMk3TagClass m_dataSet;
    std::optional<TraceRecord> m_trace;
    SampleInterval m_interval = SampleInterval::fromSeconds(0);
    bool m_downloaded = false;
};

// The identity text of the bytes a tag answered (one character per byte).
QString identityText(const QByteArray& bytes);
// The user manifest as two halves, each the text padded with blanks and cut to 64 characters.
QString joinedManifestHalves(const QString& first, const QString& second);

} // namespace kalvix::mk3
