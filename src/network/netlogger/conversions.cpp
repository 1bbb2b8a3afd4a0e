/*
 * Puts checks for non-finite numbers around the shared channel scaling and adds variants that find
 * a channel's settings themselves. Scale_Network_Input and Unscale_Network_Input fetch the input
 * type and linearisation through channelEntry, pass them to scaleChannel or unscaleChannel, and
 * turn an empty result into a message on the screen. The two inner functions stay silent, so code
 * that must not show a message can call them directly. Number_After_Hash is independent of the
 * scaling and parses text.
 */
#include "network/netlogger/conversions.h"

#include "datafiles/model/logger_collection.h"
#include "datafiles/multichannel/channel_scaling.h"
#include "shell/language_text.h"
#include "shell/msgbox.h"

#include <cmath>

namespace kalvix::network {

double Normalise_To_Span(float low, float& high, double value)
{
    // Equal limits would leave a span of zero to divide by. Because high is a reference, the
    // caller sees the widened limit and can pass the same span to the way back.
    if (low == high)
        high = low + 1;
    return multichannel::normaliseToSpan(low, high, value);
}

double Span_From_Normalised(float low, float high, double fraction)
{
    return multichannel::spanFromNormalised(low, high, fraction);
}

std::optional<float> scaleChannel(int channel, qint32 inputType, qint32 linearisation, float value, float engLo,
                                  float engHi)
{
    if (!std::isfinite(value) || !std::isfinite(engLo) || !std::isfinite(engHi))
        return std::nullopt;
    const float v = multichannel::scaleInput(channel, inputType, linearisation, value, engLo, engHi);
    // Finite inputs can still give an infinite or undefined result, so the result is tested as
    // well.
    if (!std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<float> unscaleChannel(int channel, qint32 inputType, qint32 linearisation, float value, float engLo,
                                    float engHi)
{
    const auto e = multichannel::unscaleInput(channel, inputType, linearisation, value, engLo, engHi);
    if (!e || !std::isfinite(*e))
        return std::nullopt;
    return e;
}

namespace {

// A scaling warning of the issue form's language section (English where the file lacks it).
QString scalingText(const char* key, const char* english) { return Language_Text_Or("QM9000_ISSUE_FORM", key, english); }

// The channel's Graph_Info entry (by position) of a data set; nullptr when it has none.
const Graph_Information* channelEntry(const DataSet& ds, int channel)
{
    // Channels and entries both count from 1, so the channel number is the position. The returned
    // pointer refers to the data set's own entry and must not outlive it.
    const auto& info = graphInfo(ds);
    if (channel < 1 || channel > info.count())
        return nullptr;
    return &info.item(channel);
}

} // namespace

std::optional<float> Scale_Network_Input(int channel, float value, float engLo, float engHi)
{
    const LoggerCollection& c = Logger_Collection();
    // The empty test comes first because an empty collection has no last item to ask for.
    const Graph_Information* g = c.isEmpty() ? nullptr : channelEntry(c.item(c.count()), channel);
    if (!g) {
        showProgramMessage(scalingText("SCALING_NO_SETTINGS", "Scaling: no settings for channel %1").arg(channel),
                           PromptIcon::Exclamation);
        return std::nullopt;
    }
    const auto v = scaleChannel(channel, g->InputType, g->lin, value, engLo, engHi);
    if (!v)
        showProgramMessage(scalingText("SCALING_NOT_SCALED", "Scaling: channel %1 value cannot be scaled").arg(channel),
                           PromptIcon::Exclamation);
    return v;
}

std::optional<float> Unscale_Network_Input(int channel, float& value, float engLo, float engHi)
{
    const LoggerCollection& c = Logger_Collection();
    // Takes the first data set, where scaling takes the last, so the two can use different
    // settings when several sets are loaded.
    const Graph_Information* g = c.isEmpty() ? nullptr : channelEntry(c.item(1), channel);
    if (!g) {
        showProgramMessage(scalingText("SCALING_NO_SETTINGS", "Scaling: no settings for channel %1").arg(channel),
                           PromptIcon::Exclamation);
        return std::nullopt;
    }
    const auto e = unscaleChannel(channel, g->InputType, g->lin, value, engLo, engHi);
    if (!e) {
        showProgramMessage(scalingText("SCALING_NOT_UNSCALED", "Scaling: channel %1 value cannot be unscaled").arg(channel),
                           PromptIcon::Exclamation);
        return std::nullopt;
    }
    // Written only here, after every check, so a failed call leaves the caller's value as it was.
    value = *e;
    return e;
}

qint32 Number_After_Hash(const QString& text)
{
    const qsizetype hash = text.indexOf(QLatin1Char('#'));
    const QString tail = (hash < 0 ? text : text.mid(hash + 1)).trimmed();
    // Read as a number from its start: an optional sign, digits, an optional fraction.
    qsizetype end = 0;
    if (end < tail.size() && (tail[end] == QLatin1Char('-') || tail[end] == QLatin1Char('+')))
        ++end;
    const qsizetype digitsFrom = end;
    while (end < tail.size() && tail[end].isDigit() && tail[end].unicode() < 128)
        ++end;
    if (end < tail.size() && tail[end] == QLatin1Char('.')) {
        ++end;
        while (end < tail.size() && tail[end].isDigit() && tail[end].unicode() < 128)
            ++end;
    }
    // A sign or a point without digits counts as no number, while ".5" passes and rounds to 0.
    if (end == digitsFrom || tail.mid(digitsFrom, end - digitsFrom) == QLatin1String("."))
        return 0;
    bool ok = false;
    const double v = tail.left(end).toDouble(&ok);
    if (!ok)
        return 4;
    // Converted to a Long as the platform does: halves to the even neighbour; out of range fails.
    const double r = std::nearbyint(v);
    // Tested before the cast, since converting an out-of-range double to an integer is undefined.
    // By default nearbyint takes 2.5 to 2 and 3.5 to 4.
    if (r < -2147483648.0 || r > 2147483647.0)
        return 4;
    return qint32(r);
}

} // namespace kalvix::network
