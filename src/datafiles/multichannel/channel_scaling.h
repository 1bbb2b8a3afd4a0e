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

// The clamped normalisation pair of the linearisations: (value - low) / (high - low) within
// 0..1 (high taken as low + 1 where the two are equal), and back, clamped to the span (compared
// in single precision).
double normaliseToSpan(float low, float high, double value);
double spanFromNormalised(float low, float high, double fraction);

// Whether the readings of a channel's input go through its engineering scaling when the scaling
// is switched on: never those of a thermometer input (resistance thermometer 4 and 9,
// thermistor 6, thermocouple 7, temperature 100), which reports what it measures whatever its
// linearisation, ohms and millivolts included. Not the question which value holds a temperature
// (Is_Temperature_Type): this one is about the input, whatever it is set to measure.
bool takesEngineeringScaling(qint32 inputType);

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
