#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// The Issue command's checks, the summary text of a new mission and the summary's
// self-cancelling timing.
namespace kalvix::serial::issuedialog {

// Manifest lines must not hold a double quote: the first offending line (0 or 1), or -1.
int firstManifestLineWithQuote(const QStringList& lines);
// Message of the offending line: resources 306 or 308, a line break and resource 307.
QString manifestQuoteMessage(int line);

enum class DelayedStartCheck { Ok, InThePast, TooSoon };
// An issue with a delayed start: before now is refused, sooner than two minutes ahead too.
DelayedStartCheck checkDelayedStart(const QDateTime& start, const QDateTime& now);

struct SummaryInput {
    QString modelName;                  // Logger_Type_Name of the current type
    std::optional<QDateTime> shownStart;// the start the dialog shows (nullopt if unreadable)
    QString shownStartText;             // its text as shown (date, a space, time)
    bool startOnAlarm = false;          // types 12, 13, 19, 22, 23 with start on alarm ticked
    QString sampleRateItem;             // text of the selected sample-rate item
    QString resolutionCaption;          // caption of the chosen resolution option
    QString logSizeCaption;
    bool stopWhenFull = true;
    bool oneWireHumidityLogger = false; // 1-Wire family and type 19
    QString humidityText;               // the matching language text for type 19
    QString highAlarmText;
    QString lowAlarmText;
    bool bleepCapableSerial = false;    // serial types 6, 10, 15, 17
    bool bleepOff = true;
};

QString buildIssueSummaryText(const SummaryInput& in, const QDateTime& now);

// The summary closes itself at its first tick (every second after a first one at 10 ms) that
// comes more than 30 seconds after it opened. Time comes from appClock().
class SummaryTimeout {
public:
    SummaryTimeout();               // remembers the clock reading
    // Interval until the next tick: 10 ms for the first, 1000 ms afterwards.
    int nextTickMs() const { return m_ticks == 0 ? 10 : 1000; }
    // One tick: true when the summary must now answer Cancel.
    bool tick();
    qint64 openedAtMs() const { return m_openedMs; }

private:
    qint64 m_openedMs = 0;
    int m_ticks = 0;
};

// Runs the ticks of a summary left unanswered, sleeping through appClock(), and returns the
// milliseconds from opening to the self-cancel.
qint64 runUnansweredSummary();

} // namespace kalvix::serial::issuedialog
