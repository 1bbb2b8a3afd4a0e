#pragma once

#include <QString>

// The 64-bit ROM id every 1-Wire device carries: a family byte, a 48-bit serial and a CRC-8 of
// the seven bytes before it. A button logger is named by it (the read's serial number, the
// data file's and the device history's names), so what an adapter gives as one is checked
// before it is used.
namespace kalvix::onewire {

// 16 hexadecimal digits, as a button's serial number is written.
bool isRomIdText(const QString& text);
// The same, family first and CRC last (owserver's "address"), with the CRC-8 (Dallas/Maxim,
// polynomial x^8 + x^5 + x^4 + 1) of the first seven bytes in the last.
bool isCheckedRomId(const QString& text);

} // namespace kalvix::onewire
