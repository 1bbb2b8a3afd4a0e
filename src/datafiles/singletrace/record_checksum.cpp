/*
 * Sums the character codes of a row's fields in a 64-bit total, which is folded into a small range
 * only when its value is read. Numbers and dates first become text that does not depend on the
 * locale, then go through the same adding loop as text fields. The total carries over between
 * calls, so a new row needs a reset first.
 */
#include "datafiles/singletrace/record_checksum.h"

#include "datafiles/codecs/ansi_codes.h"
#include "shell/ole_date.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>

namespace kalvix {

void RecordChecksum::Add_To_Checksum(QString& text, bool skipLongTexts)
{
    add(text, skipLongTexts);
    text.clear();
}

void RecordChecksum::add(const QString& text, bool skipLongTexts)
{
    if (skipLongTexts && text.size() > 32767)
        return;
    // Only the codes count, not their order: "12" and "21" add the same.
    for (const QChar c : text) {
        const int code = ansiCode(c);
        if (code > 0)
            m_sum += code;
    }
}

qint32 RecordChecksum::value() const { return Reduce_Record_Checksum(m_sum); }

void RecordChecksum::addSingleWithPoint(float v)
{
    // A named copy, because Comma_To_Point edits its argument in place; 1.5 gives "1.5" and adds
    // 49 + 46 + 53 = 148.
    QString t = Checksum_Single_Text(v);
    add(Comma_To_Point(t));
}

void RecordChecksum::addNumberWithPoint(qint64 v)
{
    QString t = Checksum_Number_Text(v);
    add(Comma_To_Point(t));
}

void RecordChecksum::addNumberWithPoint(double v)
{
    QString t = Checksum_Double_Text(v);
    add(Comma_To_Point(t));
}

void RecordChecksum::addDateText(double dayValue) { add(Invariant_Date_Text(dayValue)); }

QString RecordChecksum::Checksum_Single_Text(float v)
{
    if (!std::isfinite(v))
        return QStringLiteral("0");
    // Seven digits hide the widening to double: 0.1f still gives "0.1".
    return QString::number(double(v), 'g', 7);
}

QString RecordChecksum::Checksum_Double_Text(double v)
{
    if (!std::isfinite(v))
        return QStringLiteral("0");
    return QString::number(v, 'g', 15);
}

QString RecordChecksum::Checksum_Seconds_Text(double dayValue) { return Checksum_Double_Text(dayValue * 86400.0); }

qint32 Reduce_Record_Checksum(qint64 sum)
{
    // 32767 itself is kept, where a plain remainder would give 0; 100000 becomes 100000 - 3 *
    // 32767 = 1699.
    if (sum >= -32768 && sum <= 32767)
        return qint32(sum);
    return qint32(sum - (sum / 32767) * 32767);   // integer division cuts towards zero
}

QString Comma_To_Point(QString& numberText)
{
    const qsizetype i = numberText.indexOf(QLatin1Char(','));
    if (i >= 0)
        numberText[i] = QLatin1Char('.');
    return numberText;
}

QString Invariant_Date_Text(double dayValue)
{
    const auto m = oledate::toMoment(dayValue);
    if (!m || !m->date.isValid())
        return QStringLiteral("?");
    return QLocale::c().toString(m->date, QStringLiteral("dd MMM yyyy")) + QLatin1Char(' ')
         + m->time.toString(QStringLiteral("HH:mm:ss"));
}

QString Invariant_Date_Text(const QString& dateTimeText)
{
    const QString t = dateTimeText.trimmed();
    // The first form that parses wins: "2009-03-05T14:07:09" comes out as "05 Mar 2009 14:07:09".
    QDateTime dt = QDateTime::fromString(t, Qt::ISODate);
    if (!dt.isValid())
        dt = QLocale::c().toDateTime(t, QStringLiteral("dd MMM yyyy HH:mm:ss"));
    if (!dt.isValid())
        dt = QLocale::c().toDateTime(t, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid())
        return QStringLiteral("?");
    return QLocale::c().toString(dt, QStringLiteral("dd MMM yyyy HH:mm:ss"));
}

} // namespace kalvix
