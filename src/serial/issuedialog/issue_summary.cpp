/*
 * Checks an issue before it starts, words the summary of the new mission and times the summary's
 * own closing. The caller passes in the current time for the start check and the text, while the
 * timeout reads appClock(). The delayed start check and the summary use the same two-minute limit.
 */
#include "serial/issuedialog/issue_summary.h"

#include "platform/clock.h"
#include "shell/helpers/number_texts.h"
#include "shell/helpers/word_join.h"
#include "shell/strings.h"

namespace kalvix::serial::issuedialog {

int firstManifestLineWithQuote(const QStringList& lines)
{
    // Looks at the first two lines only, even if the list holds four.
    for (int i = 0; i < lines.size() && i < 2; ++i) {
        if (lines[i].contains(u'"'))
            return i;
    }
    return -1;
}

QString manifestQuoteMessage(int line)
{
    if (line < 0)
        return QString();
    return resText(line == 0 ? 306 : 308) + u'\n' + resText(307);
}

DelayedStartCheck checkDelayedStart(const QDateTime& start, const QDateTime& now)
{
    // The past is tested first, since such a start would also meet the next condition. With now at
    // 10:00:00, 10:01:59 is TooSoon and 10:02:00 is Ok.
    if (start < now)
        return DelayedStartCheck::InThePast;
    if (start < now.addSecs(120))
        return DelayedStartCheck::TooSoon;
    return DelayedStartCheck::Ok;
}

QString buildIssueSummaryText(const SummaryInput& in, const QDateTime& now)
{
    const QString br = QStringLiteral("\r\n");
    QString startWords;
    // Start on alarm takes precedence over a shown start time.
    if (in.startOnAlarm)
        startWords = resText(1438);
    else if (in.shownStart && *in.shownStart >= now.addSecs(120))
        startWords = in.shownStartText;
    else
        startWords = resText(1414);

    // Each sentence gets one blank at each join and one stop at its end, whether its pieces
    // bring their own ("10 Min." ends in one already) or not.
    const auto sentence = [](const QStringList& pieces) { return asSentence(joinWords(pieces)) + u' '; };
    QString s = br + resText(1404) + br + br;
    s += sentence({resText(1412) + in.modelName, resText(1413), startWords});
    // Item texts carry a long pad and then "*" with the seconds; the cut at 20 characters keeps
    // that tail out of the sentence.
    s += sentence({resText(1416), in.sampleRateItem.left(20).trimmed()});
    // The count grouped as the language groups it ("16,384"), as the other summaries write it.
    bool whole = false;
    const qint64 logSize = in.logSizeCaption.trimmed().toLongLong(&whole);
    s += sentence({resText(1417), in.resolutionCaption, resText(1418), whole ? countText(logSize) : in.logSizeCaption.trimmed(),
                   resText(1419), resText(in.stopWhenFull ? 1395 : 1396)});
    s += br + br;
    if (in.oneWireHumidityLogger)
        s += in.humidityText;
    s += br + br;
    const QString notSet = resText(212);
    s += asSentence((in.highAlarmText == notSet && in.lowAlarmText == notSet) ? resText(1420) : resText(1421));
    s += br + br;
    if (in.bleepCapableSerial)
        s += asSentence(resText(in.bleepOff ? 1423 : 1422)) + br;
    return s;
}

SummaryTimeout::SummaryTimeout()
    : m_openedMs(appClock().elapsedMs())
{
}

bool SummaryTimeout::tick()
{
    // Counting here switches nextTickMs from 10 to 1000, so the interval must be asked for before
    // the tick.
    ++m_ticks;
    // With exact sleeps the ticks fall at 10, 1010 and so on, and the first one past the limit
    // comes at 30010 ms.
    return appClock().elapsedMs() - m_openedMs > 30000;
}

qint64 runUnansweredSummary()
{
    SummaryTimeout timeout;
    for (;;) {
        appClock().sleepMs(timeout.nextTickMs());
        if (timeout.tick())
            return appClock().elapsedMs() - timeout.openedAtMs();
    }
}

} // namespace kalvix::serial::issuedialog
