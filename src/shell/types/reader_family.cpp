#include "shell/types/reader_family.h"

namespace kalvix {

bool isOneWireReaderCode(int code)
{
    switch (code) {
    case 11: case 12: case 13: case 19: case 22: case 23:
        return true;
    default:
        return false;
    }
}

ReaderFamily readerFamilyFromCode(int code)
{
    if (isOneWireReaderCode(code))
        return ReaderFamily::OneWire;
    if (code == 18)
        return ReaderFamily::Network;
    if ((code >= 5 && code <= 10) || (code >= 14 && code <= 17))
        return ReaderFamily::QM34x;
    return ReaderFamily::QM46x;
}

bool isSerialReaderFamily(int code)
{
    const ReaderFamily f = readerFamilyFromCode(code);
    return f == ReaderFamily::QM46x || f == ReaderFamily::QM34x;
}

} // namespace kalvix
