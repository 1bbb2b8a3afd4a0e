/*
 * Checks reading words and calibration blocks by parity and checksum, and converts a reading word
 * to degrees; the functions keep no state of their own.
 */
#include "serial/mk2_checks.h"

#include "serial/logger_constants.h"

#include <bit>

namespace kalvix {

bool Mk2_Reading_Valid(qint32 word)
{
    const quint32 w = quint32(word) & 0xFFFF;
    if (w & 0x4000)
        return false;
    // 0x0190 (25 °C) has three ones in bits 0-12, so it passes with bit 15 clear.
    int ones = std::popcount(w & 0x1FFF);
    if (w & 0x8000)
        ++ones;
    return (ones % 2) == 1;
}

float Mk2_Reading_To_DegC(qint32 word)
{
    const qint32 w = qint32(quint32(word) & 0x7FFF);
    float t = float(w) * 0.0625f;
    // Undoes the two's complement: 0x0FF0 is 4080, giving 255 - 256 = -1 °C.
    if (w >= 2048)
        t -= 256.0f;
    return t;
}

quint8 calibrationCheckByte(const QByteArray& block)
{
    unsigned sum = 0;
    for (int i = 0; i < 13 && i < block.size(); ++i)
        sum += quint8(block[i]);
    return quint8((sum + serial::kCalibrationCheckAddend) & 0xFF);
}

bool calibrationChecksumOk(const QByteArray& block)
{
    if (block.size() < kCalibrationBlockLength)
        return false;
    return quint8(block[13]) == calibrationCheckByte(block);
}

bool Calibration_Block_Valid(const QByteArray& block, bool& calibrationValid, bool& dataFromFile)
{
    const bool ok = calibrationChecksumOk(block);
    calibrationValid = ok;
    dataFromFile = !ok;
    return ok;
}

} // namespace kalvix
