#pragma once

#include <QtGlobal>

#include <optional>

// The two-point engineering scaling of network channels 5 to 9: an electrical value (or a
// frequency count) <-> the engineering value between Eng_Lo and Eng_Hi, with the channel's
// square-root and power linearisations. Pure functions of the channel's settings; the data
// files scale readings when they load them and unscale them before they store them.
namespace kalvix::multichannel {

struct ElectricalRange {
    float low = 0;
    float high = 1;
};

// The electrical range of a channel: channel 9 0..65535; input type 3 4..20; 2 0..100;
// 0 0..10; 1 0..1; 5 0..100; any other 0..1.
ElectricalRange inputRange(int channel, qint32 inputType);

// Electrical value -> engineering value (single precision, as the logger's own scaling).
float scaleInput(int channel, qint32 inputType, qint32 linearisation, float value, float engLo, float engHi);

// Engineering value -> electrical value; nullopt when the scale cannot be inverted (equal
// engineering limits) or the value is not a number.
std::optional<float> unscaleInput(int channel, qint32 inputType, qint32 linearisation, float value, float engLo,
                                  float engHi);

} // namespace kalvix::multichannel
