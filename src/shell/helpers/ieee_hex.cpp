/*
 * Converts between a float and its bit pattern in hexadecimal by copying the bits, so no rounding
 * takes place. Writing reports a non-finite value in a message box, while reading hands the error
 * back in the result.
 */
#include "shell/helpers/ieee_hex.h"

#include "shell/msgbox.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace kalvix {

QString Single_To_IEEE_Hex(float value)
{
    if (!std::isfinite(value)) {
        showProgramMessage(Calculation_Title("IEEE_TITLE", "IEEE754 Error  DtoF"), Runtime_Fault_Message(RuntimeFault::Overflow),
                           PromptIcon::Exclamation);
        return QStringLiteral("00000000");
    }
    // Negative zero compares equal to 0 as well; without this its sign bit would give "80000000".
    if (value == 0.0f)
        return QStringLiteral("00000000");
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    return QStringLiteral("%1").arg(bits, 8, 16, QLatin1Char('0')).toUpper();
}

IeeeHexResult IEEE_Hex_To_Single(const QString& text)
{
    IeeeHexResult result;
    QString digits = text.trimmed();
    if (digits.size() < 8)
        digits = QString(8 - digits.size(), QLatin1Char('0')) + digits;
    // Together with the filling above this leaves exactly eight characters: "3F80" is read as
    // "00003F80".
    digits = digits.right(8);
    bool ok = false;
    const uint bits = digits.toUInt(&ok, 16);
    if (!ok) {
        result.error = QStringLiteral("Invalid hexadecimal value: ") + text;
        return result;
    }
    const float v = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
    if (!std::isfinite(v)) {
        result.error = QStringLiteral("Value is not a finite number: ") + digits.toUpper();
        return result;
    }
    result.value = v;
    return result;
}

} // namespace kalvix
