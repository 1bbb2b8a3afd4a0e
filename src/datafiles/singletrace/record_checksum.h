#pragma once

#include <QString>
#include <QtGlobal>

// The record checksum of a single-trace data-file row: the sum of the single-byte codes of
// each field's text form. Every number form is written the same way whatever the user's
// locale (a point as decimal character, no grouping), so a row written under one decimal
// character checks clean under another.
namespace kalvix {

class RecordChecksum {
public:
    void reset() { m_sum = 0; }
    // Adds the codes of the text's characters (a NUL adds 0; a character without a
    // single-byte code adds 0). With skipLongTexts a text longer than 32767 characters adds
    // nothing. The argument is emptied, as its callers expect.
    void Add_To_Checksum(QString& text, bool skipLongTexts);
    void add(const QString& text, bool skipLongTexts = false);

    qint64 sum() const { return m_sum; }
    // The stored form of the sum (see Reduce_Record_Checksum).
    qint32 value() const;

    // The field forms.
    void addText(const QString& text, bool skipLongTexts = false) { add(text, skipLongTexts); }
    void addNumber(qint64 v) { add(Checksum_Number_Text(v)); }
    void addSingle(float v) { add(Checksum_Single_Text(v)); }
    void addSingleWithPoint(float v);
    void addNumberWithPoint(qint64 v);
    void addNumberWithPoint(double v);
    void addSeconds(double dayValue) { add(Checksum_Seconds_Text(dayValue)); }
    void addFirst(qint64 v) { add(Checksum_Number_Text(v).left(1)); }
    void addBoolean(bool v) { add(v ? QStringLiteral("True") : QStringLiteral("False")); }
    void addDateText(double dayValue);

    // Text forms of numbers: whole numbers in plain decimal; a Single to 7 significant digits
    // and a Double to 15, with "." and an exponent only where the digits need one.
    static QString Checksum_Number_Text(qint64 v) { return QString::number(v); }
    static QString Checksum_Single_Text(float v);
    static QString Checksum_Double_Text(double v);
    // The day value times 86400 (computed in double precision) in the Double form.
    static QString Checksum_Seconds_Text(double dayValue);

private:
    qint64 m_sum = 0;
};

// A sum between -32768 and 32767 is kept; otherwise sum - trunc(sum / 32767) * 32767.
qint32 Reduce_Record_Checksum(qint64 sum);

// The text with its first comma replaced by a point; the argument is changed the same way.
QString Comma_To_Point(QString& numberText);

// "05 Mar 2009 14:07:09": day, English month abbreviation, year, 24-hour time; "?" when the
// value is not a date-time.
QString Invariant_Date_Text(double dayValue);
// The same for a date-time text (ISO 8601 or the invariant form itself); "?" when it is none.
QString Invariant_Date_Text(const QString& dateTimeText);

} // namespace kalvix
