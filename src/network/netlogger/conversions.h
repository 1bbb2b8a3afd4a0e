#pragma once

#include "datafiles/multichannel/channel_scaling.h"
#include "shell/helpers/temperature.h"

#include <QString>
#include <QtGlobal>

#include <optional>

// The conversions of network channels: a channel's electrical value (or frequency count) <->
// its engineering value, and the number behind "#" in a rate list's text. The scaling itself
// is the data files' one (datafiles/multichannel/channel_scaling.h); this adds the channel's
// settings and the error reporting. Which input holds a temperature is the one rule of every
// conversion between the scales, Is_Temperature_Type (shell/helpers/temperature.h).
namespace kalvix::network {

// The clamped normalisation pair: (value - low) / (high - low) within 0..1 (high becomes
// low + 1, in the caller's variable, when the two are equal), and back, clamped to the span.
double Normalise_To_Span(float low, float& high, double value);
double Span_From_Normalised(float low, float high, double fraction);

// Electrical -> engineering with the channel's own input type and linearisation. nullopt for
// a value that is not a number: a failed scaling never becomes a plausible number.
std::optional<float> scaleChannel(int channel, qint32 inputType, qint32 linearisation, float value, float engLo,
                                  float engHi);
// Engineering -> electrical; nullopt when the scale cannot be inverted (equal engineering
// limits) or the value is not a number.
std::optional<float> unscaleChannel(int channel, qint32 inputType, qint32 linearisation, float value, float engLo,
                                    float engHi);

// The same with the channel's settings from Logger_Collection: scaling takes the last data
// set's Graph_Info entry of the channel (by position), unscaling the first's. An error (no
// data set, no such channel, a value that cannot be converted) shows its message and gives
// nullopt; the unscaled value is also written into the caller's value on success.
std::optional<float> Scale_Network_Input(int channel, float value, float engLo, float engHi);
std::optional<float> Unscale_Network_Input(int channel, float& value, float engLo, float engHi);

// The number after the first "#" (the whole text when there is none), read from its start;
// 0 when no digits follow, 4 when the number does not fit a Long.
qint32 Number_After_Hash(const QString& text);

} // namespace kalvix::network
