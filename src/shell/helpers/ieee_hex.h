#pragma once

#include <QString>

// IEEE-754 single values as the 8 hexadecimal digits that serial configuration blocks use.
namespace kalvix {

// The 32 bits of value, upper case, most significant digit first ("3F800000" for 1).
// Zero (either sign) gives "00000000"; a NaN or infinity shows a warning titled
// "IEEE754 Error  DtoF" and gives "00000000".
QString Single_To_IEEE_Hex(float value);

struct IeeeHexResult {
    float value = 0.0f;
    QString error;       // empty on success; otherwise the text for the transaction error
    bool ok() const { return error.isEmpty(); }
};

// Reads up to 8 hexadecimal digits (filled on the left with "0"; only the last 8 count).
// "" and "00000000" give 0. Every bit pattern is decoded exactly (subnormals included);
// an infinity or NaN pattern, or a text that is not hexadecimal, gives value 0 and an
// error text. Nothing is shown: the serial caller ends its transaction with the error text.
IeeeHexResult IEEE_Hex_To_Single(const QString& text);

} // namespace kalvix
