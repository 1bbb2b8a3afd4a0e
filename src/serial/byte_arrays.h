#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Moving single fields between the byte arrays of the logger protocol (blocks, reader stamp,
// configuration) and program values. Arrays are indexed from 0. Texts are one byte per
// character in the Windows-1252 code page. Dates are day values (days since 30 Dec 1899
// 00:00 local time); in the arrays they are unsigned 32-bit seconds since that moment.
//
// Byte order flags (bigEndian / lowFirst) are named for what they mean; the historic -1/0
// convention is left to the callers that read it from a file.
namespace kalvix {

// Bytes first..last as text; a zero byte becomes a space with zerosAsSpaces, else NUL.
// trim removes leading and trailing spaces. An index outside the array shows a warning with
// the error description and gives "Err". last < first gives "".
QString Bytes_To_Text(qint32 first, qint32 last, const QByteArray& bytes, bool trim, bool zerosAsSpaces);

// Signed 32-bit from bytes start..start+3; mostSignificantFirst chooses the order. A value of
// 2^31 or more cannot be held and gives 0, as does a field outside the array.
qint32 Bytes_To_Long(qint32 start, const QByteArray& bytes, bool mostSignificantFirst);

// IEEE-754 single from bytes first..last (four bytes). leastSignificantFirst: the byte at
// first is the lowest. A field that is not four bytes inside the array shows a warning and
// gives 0.
float Bytes_To_Single(qint32 first, qint32 last, const QByteArray& bytes, bool leastSignificantFirst);

// Unsigned 32-bit seconds at start..start+3 as a day value. A field outside the array shows a
// warning and gives 1 Jan 2000 00:00.
double Bytes_To_Date(qint32 start, const QByteArray& bytes, bool mostSignificantFirst);

// Writers: the caller has sized the target; bytes outside it are skipped without error.

// text is replaced by its first `length` characters after filling it with spaces to that
// length; character k (from 1) goes to target[start + k - 1] as its Windows-1252 code (a
// character without a code leaves its byte unchanged).
void Put_Text_Bytes(QString& text, qint32 length, qint32 start, QByteArray& target);

// text is filled up as above to `length` characters; then for k = 0..length-1,
// target[start + k] receives the byte written by characters 2k+1 and 2k+2 in hexadecimal
// (a pair without hexadecimal digits gives 0).
void Put_Hex_Bytes(QString& text, qint32 length, qint32 start, QByteArray& target);

void Single_To_Bytes(float value, qint32 index, QByteArray& target, bool mostSignificantFirst);
void Long_To_Bytes(qint32 value, qint32 index, QByteArray& target, bool mostSignificantFirst);
// seconds = value x 86400 rounded to the nearest second (halves to even), as unsigned 32-bit.
void Date_To_Bytes(double value, qint32 index, QByteArray& target, bool mostSignificantFirst);

// The distance between two dates in the largest suitable unit, with "-" in front when the
// second date is later ("2  Mins  5  Secs"), in the units of the current language.
QString Format_Elapsed_Time(double first, double second);

// Unit texts of Format_Elapsed_Time, each with its leading space, in the current language.
struct ElapsedUnitTexts {
    QString secs = QStringLiteral(" Secs");
    QString mins = QStringLiteral(" Mins");
    QString hours = QStringLiteral(" Hours");
    QString days = QStringLiteral(" Days");
    QString weeks = QStringLiteral(" Weeks");
    // For a count of one ("1 Day", not "1 Days").
    QString sec = QStringLiteral(" Sec");
    QString min = QStringLiteral(" Min");
    QString hour = QStringLiteral(" Hour");
    QString day = QStringLiteral(" Day");
    QString week = QStringLiteral(" Week");
    // The resource texts 1015 to 1024 of the current language.
    static ElapsedUnitTexts current();
};
QString Format_Elapsed_Time(double first, double second, const ElapsedUnitTexts& units);

// Windows-1252 conversions of the protocol's texts (one byte per character).
QString ansiBytesToText(const QByteArray& bytes);
// Characters without a Windows-1252 code become '?'.
QByteArray textToAnsiBytes(const QString& text);

} // namespace kalvix
