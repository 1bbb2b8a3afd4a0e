#pragma once

#include <QtGlobal>

#include <optional>

// The network-logger control's value codec: an engineering value of a channel <-> the 16-bit
// raw count the logger and the data files keep.
//
// Every input type has a linear scale: value = low + count x step, count 0..65535. The scale
// of each input type (and, where the linearisation changes the unit, of that linearisation)
// is chosen to cover the input's whole range with a step no coarser than twice the smallest
// digit the program shows for it, so a value in range comes back from an encode and a decode
// within one unit of that digit (within half a step, in fact):
//
//   input type (linearisation)        low      step       high (count 65535)  shown decimals
//   0   voltage 0-10 V               -1       0.0002     12.107               3
//   1   voltage 0-1 V                -0.1     0.00002    1.2107               4
//   2   voltage 0-100 mV; Mk3 temp.  -50      0.0025     113.8375             2
//   3   current 4-20 mA               0       0.0004     26.214               3
//   4,9 RTD (12: ohms)                0       0.01       655.35               2
//   4,9 RTD (other: degrees C)       -200     0.018      979.63               2
//   5   slidewire %                  -5       0.0017     106.4095             3
//   6   thermistor degrees C         -200     0.01       455.35               2
//   7   thermocouple (22: mV)        -15      0.0015     83.3025              3
//   7   thermocouple (other: deg C)  -270     0.035      2023.725             1
//   8   relative humidity %           0       0.002      131.07               2
//   99  frequency counts              0       1          65535                0
//   100 temperature degrees C        -200     0.01       455.35               2
//   101 dew point degrees C          -200     0.01       455.35               2
//   102 absolute humidity g/m3        0       0.01       655.35               2
//
// Sixteen bits cannot hold every input's full range at its finest display digit: the 100 mV
// input (which the Mk3 tags also use for their temperatures, -50 to +113 degrees C) keeps
// 2 decimals, 4-20 mA keeps 3, and thermocouples, whose curves reach 1820 degrees C, keep 1.
//
// A value beyond the scale saturates at count 0 or 65535, as the logger's converter does.
namespace kalvix::netlogger {

struct InputScale {
    double low = 0;
    double step = 1;
    int decimals = 0;     // the digit the value survives to
    double high() const { return low + 65535.0 * step; }
};

// The scale of an input type and linearisation; nullopt for an input type the control does
// not know.
std::optional<InputScale> inputScale(qint32 inputType, qint32 linearisation);

// Engineering value -> raw count 0..65535 (rounded to the nearest count, halves away from
// zero, saturating at the ends). nullopt for an unknown input type or a value that is not a
// number (NaN, infinity): the caller must not store anything for it.
std::optional<qint32> Encode_Reading(float value, qint32 inputType, qint32 linearisation);

// Raw count -> engineering value. Only the low 16 bits of raw count (a count read back from a
// 4-digit group, whatever its sign). nullopt for an unknown input type.
std::optional<float> Decode_Reading(qint32 raw, qint32 inputType, qint32 linearisation);

} // namespace kalvix::netlogger
