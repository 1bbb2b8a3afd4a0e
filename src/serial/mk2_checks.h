#pragma once

#include <QByteArray>
#include <QtGlobal>

// Checks of the second-generation loggers (types 2 to 4): one reading word of the log and the
// 14-byte calibration block.
namespace kalvix {

// A 16-bit reading word (passed as 0..65535): bits 0-11 the temperature in 1/16 degree C
// (12-bit two's complement), bit 14 set when no reading was stored, bit 15 odd parity over
// bits 0-12 and 15. Bit 13 takes part in neither.
bool Mk2_Reading_Valid(qint32 word);

// Degrees C of a reading word: w = word without bit 15; w x 0.0625, minus 256 when w >= 2048.
float Mk2_Reading_To_DegC(qint32 word);

// Length of the calibration block of types 2 to 17.
inline constexpr int kCalibrationBlockLength = 14;

// True when byte 13 of the block equals the sum of bytes 0-12 plus the family's addend,
// modulo 256. A block shorter than 14 bytes is not valid.
bool calibrationChecksumOk(const QByteArray& block);

// The byte that makes a 14-byte block valid (for writers and the simulator).
quint8 calibrationCheckByte(const QByteArray& block);

// The check with its effect on the program's state: valid sets calibrationValid and clears
// dataFromFile (the download may be saved); not valid does the opposite, so the download
// cannot be saved. Returns the validity.
bool Calibration_Block_Valid(const QByteArray& block, bool& calibrationValid, bool& dataFromFile);

} // namespace kalvix
