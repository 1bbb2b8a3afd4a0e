#pragma once

#include <QChar>
#include <QString>
#include <QtGlobal>

// Character codes of the data files' single-byte code page (Windows-1252). Checksums and
// CRCs add these codes, and texts that stand for bytes hold one such character per byte.
namespace kalvix {

// The code of a character, or -1 when the code page has none. The five bytes the code page
// leaves undefined (81, 8D, 8F, 90, 9D) stand for the control characters of the same number.
int ansiCode(QChar c);
// The character of a code 0..255.
QChar ansiChar(quint8 code);

} // namespace kalvix
