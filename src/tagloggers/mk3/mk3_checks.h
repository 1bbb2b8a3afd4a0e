#pragma once

#include <QDate>
#include <QtGlobal>

#include <optional>

// The dates and limits a Mk3 read and issue judge a tag by: calibration due, battery age,
// operational life, the clock counter, the set-point corrections. Pure functions of their
// arguments (now is passed in).
namespace kalvix::mk3 {

// A sample interval that says its unit: the tag gives seconds, a log download gives days.
class SampleInterval {
public:
    static SampleInterval fromSeconds(double s) { return SampleInterval(s); }
    static SampleInterval fromDays(double d) { return SampleInterval(d * 86400.0); }
    double seconds() const { return m_seconds; }
    double days() const { return m_seconds / 86400.0; }
    bool operator==(const SampleInterval&) const = default;

private:
    explicit SampleInterval(double s) : m_seconds(s) {}
    double m_seconds = 0;
};

// Below this clock counter a read warns of a clock fault; at or below kIssueClockLimit an
// issue is refused.
inline constexpr qint32 kReadClockLimit = 180;
inline constexpr qint32 kIssueClockLimit = 299;
inline bool clockFaultOnRead(qint32 counter) { return counter < kReadClockLimit; }
inline bool clockFaultOnIssue(qint32 counter) { return counter <= kIssueClockLimit; }

// Day boundaries from today to the calibration date + intervalMonths calendar months; nullopt
// when the interval is 0 (no check) or the tag's calibration date is not known (0).
std::optional<qint64> calibrationDueDays(double calibrationDate, int intervalMonths, const QDate& today);
enum class CalibrationNotice { None, DueSoon, Overdue };
CalibrationNotice calibrationNotice(qint64 days);   // < 1 overdue, 1..30 due soon

// Calendar-month boundaries from a to b (negative when b is earlier).
int monthBoundaries(const QDate& a, const QDate& b);

// The battery's age in months when it calls for a warning, else nullopt. A never-used tag
// (first use 1 Jan 2005) gets no warning, whatever its type.
std::optional<int> batteryWarningMonths(int loggerType, double firstUse, const QDate& today);

// Operational life: from first use, or from manufacture + 36 months when that comes first
// (or the tag was never used); it ends 48 months later.
struct LoggerLife {
    QDate manufactured;
    QDate firstUse;          // the date of manufacture when never used
    QDate lifeStart;
    QDate expiry;
    int monthsLeft = 0;      // month boundaries from today to the expiry
};
LoggerLife loggerLife(double manufactureDate, double firstUseDate, const QDate& today);
enum class LifeColour { White, Yellow, Red };
LifeColour lifeColour(int monthsLeft);   // > 2 white, 1..2 yellow, <= 0 red

// The alarm set-points as a read keeps them: outside -30..60 the high one becomes 60 and the
// low one -30; equal ones are parted by 1 degree.
struct SetPoints {
    float high = 0;
    float low = 0;
};
SetPoints correctedSetPoints(float high, float low);

// The readings a tag holds: 2048 for a QM460T, else its log size up to 24576.
int memorySizeInReadings(qint32 modelCode, qint32 logSize);

} // namespace kalvix::mk3
