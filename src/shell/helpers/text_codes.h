#pragma once

#include <QByteArray>
#include <QString>

// Small text and byte-text conversions. Texts whose characters stand for bytes hold codes
// 0 to 255 (one character per byte).
namespace kalvix {

// Packing (pack = true): upper case, filled with blanks to a multiple of 4 characters, each
// 4 characters of the 64-character alphabet (codes 32 to 95) into 3 bytes. A character
// outside the alphabet packs as a blank, so it cannot spill into its neighbours.
// Unpacking (pack = false): filled with NUL to a multiple of 3, each 3 bytes back into 4
// characters. A text holding a code above 255 gives "".
QString Pack_Text_6Bit(const QString& text, bool pack);
QByteArray packText6Bit(const QString& text);
QString unpackText6Bit(const QByteArray& bytes);

// Two upper-case hexadecimal digits per byte ("" for no bytes).
QString Bytes_To_Hex_Text(const QByteArray& bytes);

QString Copy_Text(const QString& text);
QString Reverse_Text(const QString& text);
// Two upper-case hexadecimal digits per character code (codes above 255 give "").
QString Text_To_Hex_Pairs(const QString& text);
// The number whose lowest byte is the code of the first of four characters; a fourth code
// of 128 or more is left out. Fewer than 4 characters count the missing ones as 0.
qint32 Chars_To_Long(const QString& fourChars);
// The hexadecimal text filled on the left to 8 digits, its byte pairs as four characters,
// the last pair first; four NUL characters when the text is not hexadecimal.
QString Hex_To_Chars(const QString& hexText);

// The first "." becomes "," and the text is read by the rules of a locale whose decimal
// character is ","; a text that is not a number gives 0.
double Point_Text_To_Number(const QString& text);

// The text before the first character with that code, or the whole text.
QString Text_Up_To_Char(const QString& text, int charCode);

} // namespace kalvix
