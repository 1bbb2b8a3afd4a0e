#pragma once

namespace kalvix {

// How the program reaches loggers (`Reader_Family` of App_Config, main settings key
// [MAIN_CONFIG] LOGGER_TYPE). Each value is the logger type code that stands for its family.
enum class ReaderFamily : int {
    None = 0,
    QM46x = 1,      // QM46x serial reader (QM460T/QM461T loggers and the Mk3 tags)
    QM34x = 5,      // QM34x/QM35x serial reader
    OneWire = 11,   // QM2x 1-Wire adapter, serial or USB
    Network = 18,   // QM9000 network logger over USB
};

// The stored value as a family. The 1-Wire codes 12, 13, 19, 22 and 23 count as the 1-Wire
// adapter, 18 as the network, 5 to 10 and 14 to 17 as the QM34x reader; every other value is
// a serial reader of the QM46x kind (that is how the program treats an unknown stored value).
ReaderFamily readerFamilyFromCode(int code);

// True for the families whose loggers are reached through the serial port (QM46x, QM34x).
bool isSerialReaderFamily(int code);
// "Is this reader the 1-Wire adapter?": true for the codes of the logger types read through
// it (11, 12, 13, 19, 22 and 23, the descriptor table's OneWire rows). Every place that asks
// the question asks it here.
bool isOneWireReaderCode(int code);

} // namespace kalvix
