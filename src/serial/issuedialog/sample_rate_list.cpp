/*
 * Builds the sample-rate choices for a logger and turns a chosen item back into seconds. There are
 * two kinds of list: items that carry their seconds after a "*", and plain minute lists where the
 * position alone gives the interval. isMinuteIndexList tells them apart and must agree with the
 * branches of buildSampleRateList, because intervalSeconds relies on it to read a position. The
 * context used for reading must therefore be the one the list was built with.
 */
#include "serial/issuedialog/sample_rate_list.h"

#include "shell/strings.h"

#include <algorithm>

namespace kalvix::serial::issuedialog {

namespace {

// Keeps the "*" and the seconds beyond the first 20 characters, which are all that
// buildIssueSummaryText takes from an item.
const QString kPad = QString(34, u' ');

// Count and unit are joined directly, so a blank between them has to come from the unit text. Five
// minutes end in "*300".
QString item(int count, const QString& unit, qint64 seconds)
{
    return QString::number(count) + unit + kPad + u'*' + QString::number(seconds);
}

bool isButtonFastType(int t)
{
    return t == 12 || t == 13 || t == 19 || t == 22 || t == 23;
}

void addMinutesHours(QStringList& out, int lastHour)
{
    // Stops at 59 because the first hour item follows. Callers pass 23 as the last hour where day
    // items come next, otherwise 24.
    for (int m = 1; m <= 59; ++m)
        out << minuteItem(m);
    for (int h = 1; h <= lastHour; ++h)
        out << hourItem(h);
}

// These items have no "*"; item m must stay at position m - 1.
void addMinuteIndex(QStringList& out)
{
    for (int m = 1; m <= 255; ++m)
        out << minuteIndexItem(m);
}

} // namespace

QString secondItem(int count) { return item(count, resText(373), count); }
QString minuteItem(int count) { return item(count, resText(count == 1 ? 354 : 223), 60LL * count); }
QString hourItem(int count) { return item(count, resText(count == 1 ? 369 : 370), 3600LL * count); }
QString dayItem(int count) { return item(count, resText(count == 1 ? 371 : 372), 86400LL * count); }
QString disabledItem() { return resText(1652); }
QString minuteIndexItem(int count) { return QString::number(count) + resText(count == 1 ? 354 : 223); }

bool subMinuteRatesAllowed(const SampleRateContext& ctx)
{
    if (ctx.oneWireFamily)
        return isButtonFastType(ctx.loggerType) && !ctx.wrapWhenFull;
    const int t = ctx.loggerType;
    if (t >= 1 && t <= 4)
        return false;
    if (t >= 7 && t <= 10)
        return true;
    const QString version = ctx.softwareVersion.trimmed();
    const QString firmware = version.left(6).toUpper();
    // For this firmware the last character of the version decides: a digit from 4 up allows the
    // fast rates, and a letter there fails the conversion and refuses them.
    if (firmware == QLatin1String("KF1000")) {
        bool ok = false;
        const int last = version.right(1).toInt(&ok);
        return ok && last >= 4;
    }
    return firmware == QLatin1String("KF1011") || firmware == QLatin1String("KF1014");
}

bool isMinuteIndexList(const SampleRateContext& ctx)
{
    const int t = ctx.loggerType;
    if (ctx.oneWireFamily)
        return !(isButtonFastType(t));
    // The excluded types are exactly the cases that the switch in buildSampleRateList names; a
    // type added there must be added here too.
    return !((t >= 3 && t <= 10) || (t >= 14 && t <= 17));
}

QStringList buildSampleRateList(const SampleRateContext& ctx)
{
    QStringList out;
    const int t = ctx.loggerType;
    if (ctx.oneWireFamily) {
        if (!ctx.dataSetLoaded)
            return out;
        if (isButtonFastType(t)) {
            if (subMinuteRatesAllowed(ctx)) {
                // The limited list offers 30 to 55 seconds in steps of five. The full one starts
                // at 1 second for three types and at 2 for the others.
                if (ctx.limitFastRates) {
                    for (int s = 30; s <= 55; s += 5)
                        out << secondItem(s);
                } else {
                    if (t == 13 || t == 22 || t == 23)
                        out << secondItem(1);
                    out << secondItem(2);
                    for (int s = 5; s <= 55; s += 5)
                        out << secondItem(s);
                }
            }
            addMinutesHours(out, 24);
        } else {
            addMinuteIndex(out);
        }
        return out;
    }
    switch (t) {
    case 3:
    case 4:
        out << secondItem(30);
        addMinutesHours(out, 23);
        for (int d = 1; d <= 7; ++d)
            out << dayItem(d);
        break;
    case 5:
    case 6:
        // Gives 10, 14 and so on up to 58 seconds, or the single 30-second item where fast rates
        // are not allowed.
        if (subMinuteRatesAllowed(ctx)) {
            for (int s = 10; s <= 58; s += 4)
                out << secondItem(s);
        } else {
            out << secondItem(30);
        }
        addMinutesHours(out, 24);
        out << disabledItem();
        break;
    case 7:
    case 8:
    case 9:
    case 10:
    case 14:
    case 15:
    case 16:
    case 17:
        for (int s = 2; s <= 58; s += 4)
            out << secondItem(s);
        addMinutesHours(out, 24);
        // Appended last, so the positions of the real rates are the same with and without it.
        if (t >= 9)
            out << disabledItem();
        break;
    default:
        addMinuteIndex(out);
        break;
    }
    return out;
}

int intervalSecondsFromText(const QString& itemText)
{
    const int star = itemText.indexOf(u'*');
    if (star < 0)
        return 0;
    QString digits;
    // Stops at the first character that is not a digit. No digits, or a number too large for int,
    // gives 0.
    for (int i = star + 1; i < itemText.size() && itemText[i].isDigit(); ++i)
        digits += itemText[i];
    bool ok = false;
    const int v = digits.toInt(&ok);
    return ok ? v : 0;
}

int intervalSeconds(const SampleRateContext& ctx, const QStringList& items, int position)
{
    if (position < 0 || position >= items.size())
        return 0;
    // Position 14 means 15 minutes, hence 900 seconds.
    if (isMinuteIndexList(ctx))
        return (position + 1) * 60;
    return intervalSecondsFromText(items[position]);
}

int reselectAfterRebuild(const QString& previousItemText, const QStringList& newItems)
{
    if (newItems.isEmpty())
        return -1;
    if (previousItemText.isEmpty())
        return std::min<int>(5, newItems.size() - 1);
    const int wanted = intervalSecondsFromText(previousItemText);
    for (int i = 0; i < newItems.size(); ++i) {
        if (intervalSecondsFromText(newItems[i]) == wanted)
            return i;
    }
    // If a fast button type had 30 seconds chosen and wrapping removes the sub-minute items,
    // nothing matches and the selection lands on 24 hours.
    return newItems.size() - 1;
}

} // namespace kalvix::serial::issuedialog
