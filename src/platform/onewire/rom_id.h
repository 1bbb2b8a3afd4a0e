#pragma once

#include <QString>

#include <optional>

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

// A device as owserver names it in its listing, taken apart. owserver writes the family, the
// id and, when asked to, the CRC in whichever of its display forms it was started with (-f):
// "f.i" (its default, 21.0123456789AB), "fi", "f.ic", "f.i.c", "fi.c" and "fic"; the hex
// digits are upper case, a listing may put one "/" before the name. Digits are kept as given.
struct OwfsDeviceName {
    QString family;   // 2 hex digits
    QString id;       // 12 hex digits
    QString crc;      // 2 hex digits; empty when the form carries none
};
// nullopt for anything that is not one device's name in one of those forms (another length,
// a character that is not a hex digit where one belongs, a path of more than one part).
std::optional<OwfsDeviceName> parseOwfsDeviceName(const QString& name);
// True when address is the checked ROM id (isCheckedRomId) of the device of that name: the
// same family and id, and the same CRC when the name carries one (digits of either case).
bool isRomIdOf(const QString& address, const OwfsDeviceName& device);

} // namespace kalvix::onewire
