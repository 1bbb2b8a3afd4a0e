#pragma once

#include "datafiles/model/data_sets.h"
#include "shell/helpers/number_texts.h"
#include "tagloggers/mk3/mk3_issue.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The Mk3 issue dialog frmIssueQM46xMk3Tag without its widgets: what it is filled with from a
// read, what its periodic update shows, and how it judges what the user types.
namespace kalvix::mk3 {

inline constexpr int kDelayListSize = 256;   // "Not Set", then 1..255 samples

struct RateItem {
    QString text;
    qint32 seconds = 0;   // 0 for "Disabled"
};
// The sample rates of a type: QM460T 1..255 min; QM461T 30 s, 1..59 min, 1..23 h; then Disabled.
QList<RateItem> rateItems(int loggerType);
// The rate a read found: "Disabled" for a stopped tag, else the first item at least as long
// as the tag's interval (-1 when none is).
int initialRateIndex(const QList<RateItem>& items, qint32 systemState, double intervalSecs);

// The seven factory lines (DOM, firmware, calibration date, first use, security, Cal 1, Cal 2).
QStringList factoryInfoItems(const QM46xMk3TagClass& ds);

struct CalibrationDueLabel {
    bool visible = false;
    QString caption;
    QColor background = Qt::white;
};
CalibrationDueLabel calibrationDueLabel(double calibrationDate, int intervalMonths, const QDate& today);

// Everything Show_Mk3_Setup puts into the dialog.
struct Mk3DialogFill {
    QString caption;
    QString serialText;
    Mk3IssueForm form;            // the settings, as the controls show them
    int rateIndex = -1;
    bool triggerFramesShown = false;
    bool ledEnabled = false;
    bool delayListsEnabled = false;
    QString ownerText;
    QStringList factoryInfo;
    CalibrationDueLabel calibration;
};
Mk3DialogFill fillFromDataSet(const QM46xMk3TagClass& ds, double intervalSecs, int calIntervalMonths,
                              bool fahrenheit, const QDate& today);

// The periodic update's labels. logSizeText is put right (clamped) on the way.
struct TimingLabels {
    QString startDate, startTime, endDate, endTime, length;
    std::optional<QDateTime> delayedStart;   // moved to now + 10 min when it came nearer
    bool uncheckLevelStart = false;          // a delayed start shorter than one sample
    bool disabledRate = false;
};
struct TimingInput {
    int loggerType = 21;
    qint32 rateSecs = 0;
    QString logSizeText;
    bool triggerStart = false;
    bool delayedStart = false;
    bool levelStart = false;
    std::optional<QDateTime> delayedStartAt;
};
TimingLabels periodicUpdate(TimingInput& in, const QDateTime& now);

// The custom log size (QM461T): the size, or the reason it is refused.
enum class LogSizeAnswer { Ok, NotNumeric, OutOfRange };
LogSizeAnswer checkLogSize(const QString& answer, int* size);

// The customer tag number: Empty (nothing changes), Ok (cut to 9 digits), Invalid.
enum class TagNumberAnswer { Empty, Ok, Invalid };
TagNumberAnswer checkTagNumber(const QString& answer, QString* number);

// The range of the alarm and start levels a tag holds: -40 to 60 degrees C, -40 to 140 F.
FormRange levelRange(bool fahrenheit);
// What a level box shows as the user leaves it: the level the tag will be given, in the shown
// scale ("25,25" becomes "25,2"); a text that is no number, or a number beyond the range (its
// refusal quotes it), stays as it is.
QString leftLevelBoxText(const QString& typed, bool fahrenheit);

// Leaving an alarm box. high: the high box was left.
struct AlarmLeave {
    QString refusal;                         // a text that is no number, or a number beyond the
                                             // tag's range: the words to show (the text stays, the
                                             // focus goes where the user sent it)
    bool disableAlarms = false;              // both boxes "Not Set": lists to 0 and off
    std::optional<QString> otherText;        // the other box gets its side's default
    bool otherListFollows = false;           // the other list takes this one's item
    std::optional<QString> thisText;         // this box reset to its default (high <= low)
    QString message;                         // shown when set
};
AlarmLeave leaveAlarmBox(bool high, const QString& highText, const QString& lowText, bool fahrenheit);
QString defaultAlarmText(bool high, bool fahrenheit);

// The Issue command's own checks; nullopt when the issue may go on.
enum class Mk3Box { None, HighAlarm, LowAlarm, LevelHigh, LevelLow };
struct IssueRefusal {
    QString message;
    int tab = -1;                // the tab to show
    Mk3Box box = Mk3Box::None;   // the box that holds no number: it keeps its text and gets the focus
};
std::optional<IssueRefusal> checkIssue(const Mk3IssueForm& form, const QDateTime& now);

// The box after a failed issue: the code's text, then what failed when that says more (the
// issue's error text, else the tag control's own text for the code), each said once.
QString issueFailureMessage(qint32 code, const QString& errorText, const QString& controlText);

// The summary window's text for a Mk3 issue.
QString summaryText(int loggerType, const Mk3IssueForm& form, bool delayedStartEnabled);

} // namespace kalvix::mk3
