/*
 * Converts between characters and single-byte codes through two lookup tables, filled once, on
 * first use, from Qt's windows-1252 decoder. The code table is the character table inverted, with
 * -1 wherever no byte maps to the character.
 */
#include "datafiles/codecs/ansi_codes.h"

#include <QStringDecoder>

#include <array>
#include <vector>

namespace kalvix {

namespace {

struct Tables {
    std::array<QChar, 256> toChar{};
    std::vector<qint16> toCode = std::vector<qint16>(65536, -1);

    Tables()
    {
        QStringDecoder decoder("windows-1252");
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            const QString s = decoder.decode(QByteArrayView(&byte, 1));
            QChar c = s.size() == 1 ? s.at(0) : QChar(b);
            // A byte the decoder leaves unmapped takes the character of its own number, so each
            // byte still has one.
            if (c == QChar::ReplacementCharacter)
                c = QChar(b);
            toChar[size_t(b)] = c;
        }
        for (int b = 0; b < 256; ++b)
            toCode[toChar[size_t(b)].unicode()] = qint16(b);
    }
};

const Tables& tables()
{
    static const Tables t;
    return t;
}

} // namespace

int ansiCode(QChar c) { return tables().toCode[c.unicode()]; }

QChar ansiChar(quint8 code) { return tables().toChar[code]; }

} // namespace kalvix
