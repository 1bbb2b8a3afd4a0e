/*
 * Polls a network logger and turns its readings into nine display rows, with helpers for the poll
 * interval, type texts and number formats. A refresh runs a chain of logger reads that stops at
 * the first failing status; when all succeed, buildRows makes the rows, taking texts from
 * Input_Type_Text and valueText. The channel and log set-up kept from an early refresh decides how
 * later values are labelled, scaled and formatted, so valueText and caption depend on a refresh
 * having read it. The last good readings are also kept between refreshes, for the trend images.
 */
#include "network/netlogger/realtime_view.h"

#include "network/netlogger/download_progress.h"
#include "shell/helpers/rounding.h"
#include "shell/helpers/temperature.h"

#include <cmath>
#include <exception>

namespace kalvix::network {

// Both limits are tested before the multiplication, so the largest product is 29 * 1000 and a
// zero, negative or huge sample interval cannot overflow or give a zero timer.
int realtimeIntervalMs(qint32 s)
{
    if (s <= 1)
        return 2000;
    if (s >= 30)
        return 30000;
    return s * 1000;
}

// A type code not listed here gives an empty text.
QString Input_Type_Text(qint32 type, qint32 lin, const std::function<QString(const QString&)>& t)
{
    // Returns the translated text of the first key whose code equals lin. With no match, the flag
    // chooses between the UNKNOWN text and an empty one.
    auto pick = [&](std::initializer_list<std::pair<qint32, const char*>> keys, bool unknown) -> QString {
        for (const auto& [code, key] : keys)
            if (code == lin)
                return t(QLatin1String(key));
        return unknown ? t(QStringLiteral("UNKNOWN")) : QString();
    };
    const QString comma1 = QStringLiteral(", ");
    // An electrical input and its linearisation: the English texts have always set two blanks
    // after the comma; a language's own form where its file has one.
    const auto withLinearisation = [&t](const QString& input, const QString& linearisation) {
        // A language text without a %2 has no place for the linearisation, so the built-in form
        // replaces it. The two-argument arg() fills both places in one pass, so a percent sign
        // inside the input text is not taken for a place.
        QString form = t(QStringLiteral("INPUT_LINEARISATION"));
        if (!form.contains(QLatin1String("%2")))
            form = QStringLiteral("%1,  %2");
        return form.arg(input, linearisation);
    };
    QString out;
    switch (type) {
    case 0: case 1: case 2: case 3: {
        // Indexed by the type code itself, so the order must stay that of codes 0 to 3.
        static const char* const kTypes[] = {"VOLTAGE_10V", "VOLTAGE_1V", "VOLTAGE_100mV", "CURRENT_4_20mA"};
        out = withLinearisation(t(QLatin1String(kTypes[type])),
                                pick({{0, "LINEAR"}, {1, "SQRT"}, {16, "ROOT_3_2"}, {17, "ROOT_5_2"}}, false));
        break;
    }
    case 4:
    case 9:
        out = t(QStringLiteral("RTD")) + comma1
              + pick({{9, "RTD_EURO"}, {10, "RTD_JISC"}, {12, "RTD_OHMS"}, {13, "NICKEL_100"}, {14, "COPPER_100"},
                      {15, "NICKEL_120"}, {18, "COPPER_10"}},
                     false);
        break;
    case 5: out = t(QStringLiteral("SLIDEWIRE")) + comma1 + t(QStringLiteral("LINEAR")); break;
    case 6:
        out = t(QStringLiteral("THERMISTOR")) + comma1
              + pick({{11, "TH001"}, {19, "TH002"}, {20, "TH003"}, {21, "TH004"}}, true);
        break;
    case 7:
        out = t(QStringLiteral("THERMOCOUPLE")) + comma1
              + (lin == 22 ? QStringLiteral(" mV")
                           : pick({{2, "TC_K"}, {3, "TC_J"}, {4, "TC_R"}, {5, "TC_S"}, {6, "TC_N"}, {7, "TC_T"},
                                   {8, "TC_B"}},
                                  true));
        break;
    case 8: out = t(QStringLiteral("HUMIDITY")); break;
    case 99: out = withLinearisation(t(QStringLiteral("FREQUENCY")), t(QStringLiteral("LINEAR"))); break;
    case 100: out = t(QStringLiteral("TEMPERATURE")); break;
    case 101: out = t(QStringLiteral("DEW_POINT")); break;
    default: break;
    }
    return out.trimmed();
}

namespace {

double roundTo(double v, int decimals)
{
    // nearbyint follows the current rounding mode, by default halves to even: 0.25 to one decimal
    // gives 2.5, then 2, then 0.2, while 0.75 gives 0.8.
    const double f = std::pow(10.0, decimals);
    return std::nearbyint(v * f) / f;
}

// A rounded value with the locale's decimal character and only the decimals it needs.
QString shortText(const QLocale& locale, double v, int decimals)
{
    QString s = locale.toString(roundTo(v, decimals), 'f', decimals);
    const QString point = locale.decimalPoint();
    // Zeros are cut only behind a decimal character, so a whole number such as 100 keeps its own.
    // With three decimals 12.500 becomes 12.5, and 12.000 loses its zeros and then the point,
    // leaving 12.
    if (decimals > 0 && s.contains(point)) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(point))
            s.chop(point.size());
    }
    return s;
}

// Format patterns "#0.0#" (one or two decimals), "#0.0", "#0.00", "#0.000".
QString patternText(const QLocale& locale, double v, int minDecimals, int maxDecimals)
{
    QString s = locale.toString(roundTo(v, maxDecimals), 'f', maxDecimals);
    // Stops at minDecimals, so with one to two decimals 21.50 becomes 21.5 but 21.00 stays 21.0.
    // With equal limits nothing is cut.
    for (int d = maxDecimals; d > minDecimals && s.endsWith(QLatin1Char('0')); --d)
        s.chop(1);
    return s;
}

} // namespace

RealtimeView::RealtimeView(QString serial, RealtimeTexts texts) : m_serial(std::move(serial)), m_texts(std::move(texts))
{
    // Set once on the stored locale, which valueText hands to both number helpers, so 1234.5 is
    // written without a thousands separator.
    m_texts.locale.setNumberOptions(QLocale::OmitGroupSeparator);
}

// The sample rate comes from m_setup, which holds its initial value until a refresh has read the
// log set-up.
QString RealtimeView::caption() const
{
    return m_texts.realtime(QStringLiteral("SERIAL_NO")) + QStringLiteral("  ") + m_serial + QStringLiteral("    ")
           + m_texts.realtime(QStringLiteral("SAMPLE_RATE")) + QLatin1Char(' ') + clockText(m_setup.sampleSeconds);
}

QString RealtimeView::valueText(int ch, float value) const
{
    const QLocale& loc = m_texts.locale;
    // Readings arrive in Celsius. The conversion is done on the unrounded value, so rounding
    // happens once, in the scale shown.
    auto temperature = [&] {
        const double v = m_texts.fahrenheit ? celsiusToFahrenheit(double(value)) : double(value);
        return patternText(loc, v, 1, 2) + m_texts.temperatureUnit;
    };
    if (ch == 1 || ch == 3)
        return temperature();
    if (ch == 2 || ch == 4)
        return patternText(loc, value, 1, 1) + m_texts.realtime(QStringLiteral("HUMIDITY_UNITS"));
    // Must come before the universal lookup below: the frequency channel has no entry among the
    // universal inputs.
    if (ch == 9)
        return QString::number(roundHalfEvenToInteger(value)) + QStringLiteral(" Hz");
    const size_t u = size_t(NetworkChannelRecord::universal(ch));
    const qint32 type = m_channels.inputType.at(u);
    const qint32 lin = m_channels.linearisation.at(u);
    // These types return before the scaling test, so scaling set on them does not change their
    // text. Linearisations 12 and 22 show the reading in ohms or mV, without the temperature
    // conversion.
    switch (type) {
    case 4:
    case 9:
        if (lin == 12)
            return patternText(loc, value, 2, 2) + QStringLiteral(" ohms");
        return temperature();
    case 7:
        if (lin == 22)
            return patternText(loc, value, 3, 3) + QStringLiteral(" mV");
        return temperature();
    case 6: return temperature();
    default: break;
    }
    // Type 5 is kept out and shown as a percentage below even with scaling enabled.
    if (m_channels.scalingEnabled.at(u) && type != 5) {
        switch (m_channels.customIcon.at(u)) {
        case 0: return shortText(loc, value, 3) + QStringLiteral("mA");
        case 1: return shortText(loc, value, 3) + QStringLiteral("V");
        case 2: return shortText(loc, value, 2) + QStringLiteral("\u00B0C");
        case 3: return shortText(loc, value, 2) + QStringLiteral("\u00B0F");
        case 4: return shortText(loc, value, 2) + QStringLiteral("%");
        default: {
            // Icons beyond the five fixed units use the logger's own unit text: 1.23456 with "bar"
            // reads "1.2346 bar". A blank unit or "?" gives the bare number with up to five
            // decimals, 1.23456.
            const QString units = m_channels.scaledUnits.at(u).trimmed();
            if (!units.isEmpty() && units != QLatin1String("?"))
                return shortText(loc, value, 4) + QLatin1Char(' ') + units;
            return shortText(loc, value, 5);
        }
        }
    }
    switch (type) {
    case 3: return shortText(loc, value, 3) + QStringLiteral("mA");
    case 5: return shortText(loc, value, 2) + QStringLiteral("%");
    case 2: return shortText(loc, value, 6) + QStringLiteral("mV");
    case 1: return shortText(loc, value, 4) + QStringLiteral("V");
    case 0: return shortText(loc, value, 3) + QStringLiteral("V");
    default: return shortText(loc, value, 6);
    }
}

qint32 RealtimeView::refresh(NetworkLoggerControl& control)
{
    try {
        NetworkStatusRecord status;
        qint32 st = control.Net_Read_Status(m_serial, status);
        if (st == kStatusOk && !m_setupRead) {
            NetworkChannelRecord channels;
            NetworkLogSetupRecord setup;
            st = control.Net_Read_Channels(m_serial, channels);
            if (st == kStatusOk)
                st = control.Net_Read_Log_Setup(m_serial, setup);
            if (st == kStatusOk) {
                // Stored only after both reads succeeded, so the two records stay a matching pair.
                // The flag is not cleared again, even if a live read below fails, so a logger set
                // up anew needs a new view.
                m_channels = channels;
                m_setup = setup;
                m_setupRead = true;
            }
        }
        NetworkRealtimeRecord live;
        NetworkAlarmStates alarms;
        if (st == kStatusOk)
            st = control.Net_Read_Realtime(m_serial, live);
        if (st == kStatusOk)
            st = control.Net_Read_Alarm_States(m_serial, alarms);
        m_lastStatus = st;
        if (st == kStatusOk)
            buildRows(live, alarms);
    } catch (const std::exception&) {
        // Also catches a throw from buildRows, replacing the success status already stored. The
        // old rows survive because m_rows is assigned at its very end.
        m_lastStatus = kStatusUnexpected;
    }
    return m_lastStatus;
}

void RealtimeView::buildRows(const NetworkRealtimeRecord& live, const NetworkAlarmStates& alarms)
{
    QList<RealtimeRow> rows;
    for (int ch = 1; ch <= 9; ++ch) {
        RealtimeRow row;
        row.channel = ch;
        row.channelText = m_texts.realtime(QStringLiteral("CH")) + QString::number(ch);
        // Alarm states are asked for channels 1 to 8 only; the frequency channel has none.
        row.alarm = ch <= 8 && alarms.of(ch) == kAlarmOccurred;
        row.descriptor = m_channels.channelIdentity(ch).trimmed();
        // A disabled channel keeps the default empty type text and no trend image, and its
        // previous reading is left alone.
        if (!m_channels.channelEnabled(ch)) {
            row.valueText = m_texts.realtime(QStringLiteral("NA"));
            rows << row;
            continue;
        }
        float value = 0;
        qint32 type = 0, lin = 0;
        switch (ch) {
        case 1: value = live.temperature1; type = 100; break;
        case 2: value = live.humidity1; type = 8; break;
        case 3: value = live.temperature2; type = 100; break;
        case 4: value = live.humidity2; type = 8; break;
        case 9: value = float(live.frequencyCount); type = 99; break;
        default: {
            const size_t u = size_t(NetworkChannelRecord::universal(ch));
            value = live.universal.at(u);
            type = m_channels.inputType.at(u);
            lin = m_channels.linearisation.at(u);
        }
        }
        row.typeText = Input_Type_Text(type, lin, m_texts.graphTree);
        // Nine slots serve nine channels: channel 9 takes slot 0, the others their own number.
        float& previous = m_previous.at(size_t(ch == 9 ? 0 : ch));
        float compared = value;
        bool outOfRange = false;
        // The limits apply to the raw reading in Celsius, whatever scale is shown, and a reading
        // exactly on a limit still counts as good. Channels 5 to 9 have no such test.
        if (ch == 1)
            outOfRange = value > 86.0f;
        else if (ch == 3)
            outOfRange = value > 123.5f;
        else if (ch == 2 || ch == 4)
            outOfRange = value < -9.5f;
        // Rounded to the decimals of the Celsius or humidity text, so noise too small to show
        // there does not move the trend: 21.501 followed by 21.504 is steady, both being 21.5.
        // Other channels compare the full reading.
        if (ch <= 4)
            compared = float(roundTo(value, ch == 2 || ch == 4 ? 1 : 2));
        if (outOfRange) {
            row.valueText = m_texts.realtime(QStringLiteral("ERROR"));
            row.trend = kOutOfRangeImage;
        } else {
            // The stored readings start at zero, so a first positive value shows as rising. An
            // out-of-range reading is not stored: after 21.5, an error and then 21.7, the trend is
            // rising against 21.5.
            row.trend = compared > previous ? kRisingImage : compared < previous ? kFallingImage : kSteadyImage;
            previous = compared;
            row.valueText = valueText(ch, value);
        }
        rows << row;
    }
    m_rows = rows;
}

} // namespace kalvix::network
