/*
 * Turns a read tag into the issue dialog's first contents, and turns what the user types there
 * into corrected box texts, refusals and a summary. The functions keep no state between calls:
 * each takes the form, texts or data set it needs, with the current time passed in, and hands back
 * values for the caller to show. fillFromDataSet builds the starting form, periodicUpdate
 * recomputes the timing from it, and the box checks answer as a field is left. checkIssue then
 * judges the whole form and gives the first refusal it meets, and summaryText words the accepted
 * settings. Nothing here writes to the tag.
 */
#include "tagloggers/mk3/mk3_issue_dialog.h"

#include "serial/byte_arrays.h"
#include "serial/issuedialog/alarm_limits.h"
#include "serial/serial_texts.h"
#include "shell/helpers/calibration_due.h"
#include "shell/helpers/date_texts.h"
#include "shell/helpers/logger_names.h"
#include "shell/helpers/manifest_texts.h"
#include "shell/helpers/number_texts.h"
#include "shell/helpers/temperature.h"
#include "shell/types/app_config.h"
#include "shell/helpers/word_join.h"
#include "shell/ole_date.h"
#include "shell/strings.h"
#include "tagloggers/mk3/mk3_checks.h"
#include "tagloggers/mk3/mk3_error_texts.h"


#include <cmath>
#include <limits>

namespace kalvix::mk3 {

namespace {

QString res(int id, const char* english) { return serial::resourceText(id, english); }
QString formWords(const char* section, const char* key) { return Language_Text(QLatin1String(section), QLatin1String(key)); }
QString notSet() { return res(212, "Not Set").trimmed(); }
// The marker is compared in the user's language, trimmed and without regard to case, so a box must
// be filled from notSet() and not from a fixed English text to be recognised here.
bool isNotSetText(const QString& t) { return t.trimmed().compare(notSet(), Qt::CaseInsensitive) == 0; }

std::optional<double> number(const QString& t) { return parseLocaleNumber(t); }

// A level that is a number beyond what the tag holds: the words naming its box and the range;
// empty when it lies within (or is no number, which the caller says in its own words).
QString beyondRange(const QString& caption, const QString& text, bool fahrenheit)
{
    // The number is judged as typed, before any rounding: 60.04 in degrees C is refused although
    // it would round to 60.0. Text that is no number gives an empty answer, so callers have to
    // test for that themselves.
    const std::optional<double> v = number(text);
    const FormRange range = levelRange(fahrenheit);
    if (!v || range.holds(*v))
        return QString();
    return formRangeRefusal(caption, text, range, Temperature_Unit_Text(appConfig().Single_Byte_Code_Page, fahrenheit ? 1 : 0));
}

QString alarmCaption(bool high)
{
    return high ? res(441, "High Alarm Setpoint:") : res(442, "Low Alarm Setpoint:");
}

QDate calendarDate(double day)
{
    // A day that converts to no moment becomes an invalid QDate, which factoryInfoItems tests for
    // on the date of first use.
    const auto m = oledate::toMoment(day);
    return m ? m->date : QDate();
}

QString shortDate(const QDate& d) { return Display_Date_Text(d, DateForm::Entry); }

// "167 days" in a field: the sentence's text without its stop, which a field does not end with.
QString daysInAField(qint64 days) { return asTitle(QString::number(days) + res(639, " days.")); }

} // namespace

FormRange levelRange(bool fahrenheit)
{
    // Both pairs are the same span: 60 °C is 140 °F, and -40 is the same temperature in both
    // scales.
    return fahrenheit ? FormRange{-40.0, 140.0} : FormRange{-40.0, 60.0};
}

QString leftLevelBoxText(const QString& typed, bool fahrenheit)
{
    // A box being left is rewritten to the level the tag would be given, so the user sees the
    // rounding: 77.6 °F becomes 25.3 °C and shows as 77.5. Text that is no number or lies out of
    // range stays as typed, so that a later refusal can quote it.
    const std::optional<double> v = number(typed);
    const std::optional<float> level = issuedLevel(typed, fahrenheit);
    return v && level && levelRange(fahrenheit).holds(*v) ? levelBoxText(*level, fahrenheit) : typed;
}

QList<RateItem> rateItems(int loggerType)
{
    // The order matters to initialRateIndex, which takes the first rate that is long enough and
    // expects "Disabled" as the last item. Type 20 offers whole minutes from 1 to 255; other types
    // offer 30 seconds, 1 to 59 minutes and 1 to 23 hours. The seconds beside each text are what
    // the form carries.
    QList<RateItem> items;
    if (loggerType == 20) {
        items.append({QStringLiteral("1") + res(354, " min"), 60});
        for (int n = 2; n <= 255; ++n)
            items.append({QString::number(n) + res(223, " mins"), n * 60});
    } else {
        items.append({QStringLiteral("30") + res(373, " Sec(s)"), 30});
        items.append({QStringLiteral("1") + res(354, " min"), 60});
        for (int n = 2; n <= 59; ++n)
            items.append({QString::number(n) + res(223, " mins"), n * 60});
        items.append({QStringLiteral("1") + res(369, " Hour"), 3600});
        for (int n = 2; n <= 23; ++n)
            items.append({QString::number(n) + res(370, " Hours"), n * 3600});
    }
    items.append({res(1652, "Disabled"), 0});
    return items;
}

int initialRateIndex(const QList<RateItem>& items, qint32 systemState, double intervalSecs)
{
    // System state 0 selects the last item, "Disabled", whatever interval the tag holds.
    if (systemState == 0)
        return int(items.size()) - 1;
    // Picks the shortest listed rate that is not below the tag's interval: 90 seconds is not in
    // the list and selects 2 minutes. Rounding first keeps a tiny floating-point excess over 60
    // from selecting 2 minutes instead of 1.
    for (int i = 0; i < items.size(); ++i)
        if (items[i].seconds != 0 && items[i].seconds >= std::round(intervalSecs))
            return i;
    // The interval is longer than the longest rate in the list, so no item is selected.
    return -1;
}

QStringList factoryInfoItems(const QM46xMk3TagClass& ds)
{
    QStringList items;
    items << res(227, "DOM: ") + shortDate(calendarDate(ds.Date_Of_Manufacture));
    items << res(228, "Software Version: ") + ds.Firmware;
    items << res(245, "Calibration Date: ")
                 + (calibrationDateKnown(ds.Date_Of_Calibration) ? shortDate(calendarDate(ds.Date_Of_Calibration)) : notSet());
    // An unreadable date and one before 1 January 2006 are both shown as not applicable.
    const QDate firstUse = calendarDate(ds.Date_of_first_use);
    items << formWords("QM340_ISSUE_FORM", "DATE_OF_FIRST_USE") + labelColon(QStringLiteral(":  "))
                 + (!firstUse.isValid() || firstUse < QDate(2006, 1, 1) ? formWords("QM340_ISSUE_FORM", "NA") : shortDate(firstUse));
    items << (ds.HighSecurity ? res(240, "High Security Tag") : res(241, "Standard Tag"));
    items << res(242, "Cal 1:  ") + QStringLiteral("  ") + formFixedText(ds.Calibration_Low, 3);
    items << res(243, "Cal 2: ") + QStringLiteral("  ") + formFixedText(ds.Calibration_High, 3);
    return items;
}

CalibrationDueLabel calibrationDueLabel(double calibrationDate, int intervalMonths, const QDate& today)
{
    CalibrationDueLabel l;
    // Without a day count the label goes back with its defaults, before it is marked visible.
    const auto days = calibrationDueDays(calibrationDate, intervalMonths, today);
    if (!days)
        return l;
    l.visible = true;
    // "Due soon" and "none" show the same count of days and differ by the yellow background; an
    // overdue calibration replaces the count with a sentence.
    switch (calibrationNotice(*days)) {
    case CalibrationNotice::Overdue:
        l.background = QColor(255, 150, 150);
        l.caption = res(571, "Logger Calibration is now due, please return to your supplier.");
        break;
    case CalibrationNotice::DueSoon:
        l.background = Qt::yellow;
        l.caption = daysInAField(*days);
        break;
    case CalibrationNotice::None:
        l.caption = daysInAField(*days);
        break;
    }
    return l;
}

Mk3DialogFill fillFromDataSet(const QM46xMk3TagClass& ds, double intervalSecs, int calIntervalMonths, bool fahrenheit,
                              const QDate& today)
{
    Mk3DialogFill f;
    Mk3IssueForm& form = f.form;
    form.fahrenheit = fahrenheit;
    f.caption = res(405, "Issue ") + QStringLiteral("  ") + Logger_Type_Name(ds.logger_type);
    f.serialText = ds.Serial_No;
    form.tagNumberText = QString::number(ds.TagNumber);
    f.factoryInfo = factoryInfoItems(ds);
    f.calibration = calibrationDueLabel(ds.Date_Of_Calibration, calIntervalMonths, today);

    const QList<RateItem> items = rateItems(ds.logger_type);
    f.rateIndex = initialRateIndex(items, ds.SystemState, intervalSecs);
    // Index -1 means no rate is selected and must not be used on the list; the form then carries 0
    // seconds.
    form.rateSecs = f.rateIndex >= 0 ? items[f.rateIndex].seconds : 0;
    form.logSizeText = ds.logger_type == 20 ? QStringLiteral("2048") : QString::number(mk3tag::kMaxLogSize);

    // A data set without a temperature channel is filled from a default-constructed channel, so
    // the lines below need no further test.
    const Generic_TempRHClass ch = ds.Temp_Channel.value_or(Generic_TempRHClass{});
    // Trigger start is the parent choice: it is on when the tag has a level start, a magnetic
    // start or both, and it decides whether the trigger frames are shown.
    form.triggerStart = ch.Trigger_Start_Enabled || ds.MagneticStart;
    form.magneticStart = form.triggerStart && ds.MagneticStart;
    form.levelStart = form.triggerStart && ch.Trigger_Start_Enabled;
    f.triggerFramesShown = form.triggerStart;

    f.ledEnabled = ds.logger_type != 20;
    // Type 20 has its LED choice disabled and is held at option 0, OFF, whatever blink rate was
    // read.
    form.ledOption = f.ledEnabled ? ledOptionOfBlink(ds.LEDblinkRate) : 0;
    form.levelLowText = levelBoxText(ch.Trigger_Lo, fahrenheit);
    form.levelHighText = levelBoxText(ch.Trigger_Hi, fahrenheit);

    // Alarms count as set when either delay is non-zero, and then both sides are filled. A side
    // whose delay is 0 gets position 1: delays of 5 and 0 become positions 5 and 1, so neither
    // list stands at "Not Set" beside a level. With both delays 0 the stored levels are not shown.
    if (ch.Alarm_Time != 0 || ch.Alarm_Time2 != 0) {
        f.delayListsEnabled = true;
        form.highAlarmText = levelBoxText(ch.Alarm_Hi, fahrenheit);
        form.lowAlarmText = levelBoxText(ch.Alarm_Lo, fahrenheit);
        form.highDelayIndex = ch.Alarm_Time != 0 ? ch.Alarm_Time : 1;
        form.lowDelayIndex = ch.Alarm_Time2 != 0 ? ch.Alarm_Time2 : 1;
    } else {
        form.highAlarmText = form.lowAlarmText = notSet();
        form.highDelayIndex = form.lowDelayIndex = 0;
    }

    // The manifests as every window shows them: an erased owner manifest "Not Set", a line of
    // erased memory an empty box; a box left alone gives the tag back what it holds.
    f.ownerText = ds.PassCodeSet ? ownerManifestText(ds.OwnerManifestText) : notSet();
    // The held texts are taken first and the boxes filled from their shown part, so an untouched
    // box still equals what it was filled with. That equality is how a line left alone is told
    // from one that was edited.
    for (const int index : {0, 1})
        form.heldManifests[std::size_t(index)] = heldManifest(ds, index);
    form.manifest0 = form.heldManifests[0].shown;
    form.manifest1 = form.heldManifests[1].shown;
    return f;
}

TimingLabels periodicUpdate(TimingInput& in, const QDateTime& now)
{
    // The input is corrected in place as well as read: the log size text and the delayed start may
    // differ after the call, and the caller has to carry them back to its form.
    TimingLabels l;
    auto date = [](const QDateTime& t) { return Display_Date_Text(t.date(), DateForm::Entry); };
    auto time = [](const QDateTime& t) { return Display_Time_Text(t.time()); };
    const double nowDay = oledate::fromDateTime(now);
    int logSize = 2048;
    qint64 delaySecs = 0;
    if (in.loggerType == 20) {
        in.logSizeText = QStringLiteral("2048");
    } else {
        if (in.delayedStart && in.delayedStartAt) {
            // A start less than ten minutes ahead is moved to ten minutes from now. As this is
            // repeated at each call, a start left standing slides forward with the clock, and the
            // delay worked out below is at least 600 seconds.
            if (*in.delayedStartAt < now.addSecs(600))
                in.delayedStartAt = now.addSecs(600);
            l.delayedStart = in.delayedStartAt;
            delaySecs = now.secsTo(*in.delayedStartAt);
        }
        bool numeric = false;
        const int typed = in.logSizeText.trimmed().toInt(&numeric);
        // A typed size is pulled into range instead of being refused: 50 becomes 100, and text
        // that is no whole number becomes the maximum.
        logSize = numeric ? std::clamp(typed, 100, mk3tag::kMaxLogSize) : mk3tag::kMaxLogSize;
        in.logSizeText = QString::number(logSize);
    }
    // With no sample rate there is no start, end or length to work out. The return comes after the
    // log size and delayed start have been corrected, so those corrections still reach the caller.
    if (in.rateSecs == 0) {
        l.disabledRate = true;
        l.startDate = l.startTime = l.endDate = l.endTime = l.length =
            formWords(in.loggerType == 20 ? "QM340_ISSUE_FORM" : "QM460_ISSUE_FORM", "NA");
        return l;
    }
    // The length is in days, as the elapsed-time text below takes it: 900 seconds times 2048
    // readings is 1,843,200 seconds, or about 21.33 days. Rounding to whole seconds on the next
    // line removes the error of the division.
    const double duration = double(in.rateSecs) / 86400.0 * logSize;
    const QDateTime end = now.addSecs(qint64(std::llround(duration * 86400.0)));
    // A triggered start has no known moment, so words stand in for its date and time.
    if (in.loggerType != 20 && in.triggerStart) {
        l.startDate = l.startTime = formWords("QM460_ISSUE_FORM", "TRIGGER_START");
        // A level start is given up when the delay is shorter than one sample interval, for
        // example 600 seconds at a 15-minute rate. It is asked for through a flag; the input's own
        // levelStart is left as it was.
        if (in.delayedStart && in.levelStart && in.delayedStartAt && delaySecs < in.rateSecs)
            l.uncheckLevelStart = true;
    } else {
        const QDateTime start = now.addSecs(delaySecs);
        l.startDate = date(start);
        l.startTime = time(start);
    }
    l.endDate = date(end);
    l.endTime = time(end);
    l.length = Format_Elapsed_Time(nowDay + duration, nowDay);
    return l;
}

LogSizeAnswer checkLogSize(const QString& answer, int* size)
{
    // Unlike periodicUpdate, this refuses a size instead of adjusting it: 99 is out of range, and
    // "12.5" is not numeric because a whole number is required. The size is stored when the answer
    // is Ok, and the pointer may be null.
    bool numeric = false;
    const int v = answer.trimmed().toInt(&numeric);
    if (!numeric)
        return LogSizeAnswer::NotNumeric;
    if (v < 100 || v > mk3tag::kMaxLogSize)
        return LogSizeAnswer::OutOfRange;
    if (size)
        *size = v;
    return LogSizeAnswer::Ok;
}

TagNumberAnswer checkTagNumber(const QString& answer, QString* number)
{
    const QString t = answer.trimmed();
    if (t.isEmpty())
        return TagNumberAnswer::Empty;
    // QChar::isDigit also accepts the digits of other scripts, so the limit of 127 is needed to
    // keep to 0 to 9. Signs, inner blanks and decimal points are refused too.
    for (QChar c : t)
        if (!c.isDigit() || c.unicode() > 127)
            return TagNumberAnswer::Invalid;
    // At most the first nine digits are kept, which any 32-bit integer can hold: "1234567890"
    // gives "123456789". The text is passed on as digits, with its leading zeros.
    if (number)
        *number = t.left(9);
    return TagNumberAnswer::Ok;
}

QString defaultAlarmText(bool high, bool fahrenheit)
{
    // The low default needs no scale, since -40 is the same in degrees C and F.
    if (!high)
        return QStringLiteral("-40");
    return fahrenheit ? QStringLiteral("140") : QStringLiteral("60");
}

AlarmLeave leaveAlarmBox(bool high, const QString& highText, const QString& lowText, bool fahrenheit)
{
    AlarmLeave a;
    const QString& mine = high ? highText : lowText;
    const QString& other = high ? lowText : highText;
    if (!number(mine)) {
        using serial::issuedialog::AlarmSide;
        // Alarms are set as a pair: "Not Set" in both boxes turns them off, but "Not Set" in this
        // box beside any other text in the other one is refused as no number.
        if (isNotSetText(highText) && isNotSetText(lowText))
            a.disableAlarms = true;
        else
            a.refusal = serial::issuedialog::alarmNotANumberText(high ? AlarmSide::High : AlarmSide::Low, mine,
                                                                 formDecimalChar());
        return a;
    }
    if (const QString beyond = beyondRange(alarmCaption(high), mine, fahrenheit); !beyond.isEmpty()) {
        a.refusal = beyond;
        return a;
    }
    QString otherNow = other;
    // Setting one level brings in the other at its end of the range: a high of 25 with the low at
    // "Not Set" makes the low -40. The new text is used for the comparison below, as the box
    // itself has not changed yet.
    if (isNotSetText(other)) {
        a.otherText = defaultAlarmText(!high, fahrenheit);
        a.otherListFollows = true;
        otherNow = *a.otherText;
    }
    // The levels as the tag is given them: two texts that round to one level are no high above
    // a low.
    const auto h = issuedLevel(high ? mine : otherNow, fahrenheit);
    const auto l = issuedLevel(high ? otherNow : mine, fahrenheit);
    // Equal levels are refused as well: a high of 25.04 and a low of 25.0 both come to 25.0. The
    // box just left goes back to its default and the other keeps its text. Both texts can be set
    // in one answer: a high of -39.98 beside "Not Set" makes the low -40, rounds to that same
    // level and is itself reset to 60. If the other box holds no number, nothing is compared.
    if (h && l && *h <= *l) {
        a.message = res(304, "High Alarm setpoint must be greater than the Low Alarm setpoint.");
        a.thisText = defaultAlarmText(high, fahrenheit);
    }
    return a;
}

std::optional<IssueRefusal> checkIssue(const Mk3IssueForm& form, const QDateTime& now)
{
    // A delayed start is judged when trigger start is chosen as well; a time left in the form
    // without that choice does not hold up the issue.
    if (form.triggerStart && form.delayedStart && form.delayedStartAt) {
        if (*form.delayedStartAt < now)
            return IssueRefusal{res(1415, "Start Time cannot be post dated."), 2};
        if (*form.delayedStartAt < now.addSecs(120))
            return IssueRefusal{res(389, "Delayed start period is to small.") + QStringLiteral("\n\n")
                                    + res(390, "Minimum period is ten minutes."),
                                2};
    }
    // Letters are no number: the refusal says so rather than calling them out of range, and
    // the box keeps them for the user to mend.
    using serial::issuedialog::AlarmSide;
    const QChar dec = formDecimalChar();
    // "Not Set" is let through here, and the range test further down passes it too, because it is
    // no number.
    if (!isNotSetText(form.highAlarmText) && !number(form.highAlarmText))
        return IssueRefusal{serial::issuedialog::alarmNotANumberText(AlarmSide::High, form.highAlarmText, dec), 1,
                            Mk3Box::HighAlarm};
    if (!isNotSetText(form.lowAlarmText) && !number(form.lowAlarmText))
        return IssueRefusal{serial::issuedialog::alarmNotANumberText(AlarmSide::Low, form.lowAlarmText, dec), 1,
                            Mk3Box::LowAlarm};
    // A level beyond what the tag holds is named with the range, never written.
    for (const bool high : {true, false}) {
        const QString& text = high ? form.highAlarmText : form.lowAlarmText;
        if (const QString beyond = beyondRange(alarmCaption(high), text, form.fahrenheit); !beyond.isEmpty())
            return IssueRefusal{beyond, 1, high ? Mk3Box::HighAlarm : Mk3Box::LowAlarm};
    }
    // The start levels reach the tag with a trigger start: a text that is no number is never
    // written as 0.
    if (form.triggerStart) {
        const QString high = formWords("QM460_ISSUE_FORM", "LEVEL_HIGH");
        const QString low = formWords("QM460_ISSUE_FORM", "LEVEL_LOW");
        // Both boxes are tested for being numbers before either range is tested, since beyondRange
        // answers empty for text that is no number and would let it pass.
        if (!number(form.levelHighText))
            return IssueRefusal{formNumberRefusal(high, form.levelHighText, dec), 2, Mk3Box::LevelHigh};
        if (!number(form.levelLowText))
            return IssueRefusal{formNumberRefusal(low, form.levelLowText, dec), 2, Mk3Box::LevelLow};
        if (const QString beyond = beyondRange(high, form.levelHighText, form.fahrenheit); !beyond.isEmpty())
            return IssueRefusal{beyond, 2, Mk3Box::LevelHigh};
        if (const QString beyond = beyondRange(low, form.levelLowText, form.fahrenheit); !beyond.isEmpty())
            return IssueRefusal{beyond, 2, Mk3Box::LevelLow};
    }
    return std::nullopt;
}

QString issueFailureMessage(qint32 code, const QString& errorText, const QString& controlText)
{
    const QString head = asSentence(mk3ErrorText(code));
    // The issue's own error text goes before the control's, which is used when the first is blank.
    QString detail = errorText.trimmed().isEmpty() ? controlText.trimmed() : errorText.trimmed();
    // The tag's own English text of the code says no more than the head in the user's language.
    const bool same = detail.compare(mk3tag::resultText(code).trimmed(), Qt::CaseInsensitive) == 0
                      || detail.compare(mk3ErrorText(code).trimmed(), Qt::CaseInsensitive) == 0;
    // A detail that merely repeats the code's text is dropped, so the user does not read the same
    // thing twice; otherwise it follows the head after a blank line.
    if (detail.isEmpty() || same)
        return head.isEmpty() ? detail : head;
    return head.isEmpty() ? detail : head + QStringLiteral("\n\n") + detail;
}

QString summaryText(int loggerType, const Mk3IssueForm& form, bool delayedStartEnabled)
{
    const QString br = QStringLiteral("\r\n");
    // Each sentence ends with its stop, whether its text has one or not.
    const auto sentence = [](const QStringList& words) { return asSentence(joinWords(words)); };
    const bool onEvent = delayedStartEnabled || form.levelStart || form.magneticStart;
    const QString startWords = onEvent ? formWords("QM460_ISSUE_FORM", "ON_EVENT") : res(1414, "immediately");
    // The rate is shown as a time of day counted from midnight, so 900 seconds reads 00:15:00.
    // This works for rates below 24 hours; QTime wraps round at midnight, and the longest listed
    // rate is 23 hours.
    const QTime rate = QTime(0, 0).addSecs(form.rateSecs);
    // Text that is no whole number would be summed up as 0 readings, so the form's size should
    // already have been through periodicUpdate or checkLogSize.
    const int logSize = loggerType == 20 ? mk3tag::kQM460TLogSize : form.logSizeText.trimmed().toInt();
    QString t = br + res(1404, "Summary of New Journey") + br + br;
    // A tag given no sample rate is only stopped: no start, readings or alarms to speak of.
    if (form.rateSecs == 0)
        return t + sentence({res(1416, "You have chosen a sample rate of "), res(1652, "Disabled")})
               + QLatin1Char(' ') + asSentence(formWords("READ_BUTTON", "LOGGER_DISABLE")) + br;
    t += sentence({res(1412, "The ") + Logger_Type_Name(loggerType), res(1413, " has been configured to start logging "),
                   startWords})
         + br;
    t += sentence({res(1416, "You have chosen a sample rate of "), rate.toString(QStringLiteral("HH:mm:ss"))})
         + QLatin1Char(' ')
         + sentence({formWords("QM460_ISSUE_FORM", "TAG_WILL_STORE"), countText(logSize), formWords("QM460_ISSUE_FORM", "READINGS")});
    t += br + br;
    // The delay positions decide this sentence, not the level texts: alarms are called disabled
    // when both lists stand at 0.
    t += asSentence((form.highDelayIndex == 0 && form.lowDelayIndex == 0) ? res(1420, "All alarms are disabled.")
                                                                          : res(1421, "Alarms have been set"));
    return t + br;
}

} // namespace kalvix::mk3
