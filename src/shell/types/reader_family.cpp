#include "shell/types/reader_family.h"

#include "shell/types/logger_types.h"

namespace kalvix {

// A stored reader code may be any logger type code: the button types stand for the adapter
// they are read through.
bool isOneWireReaderCode(int code) { return readerFamilyOfType(code) == ReaderFamily::OneWire; }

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
