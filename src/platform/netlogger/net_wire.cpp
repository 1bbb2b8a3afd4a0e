/*
 * Turns the network logger's records into JSON objects and back, and frames an object as one line
 * of the protocol. Each toJson has a matching reader that uses the same field names, so a name
 * changed on one side must change on the other. The record readers pull their fields through one
 * Reader, which remembers any failure, and checked() then hands out the record or nothing. A log
 * dump takes its own path: its readings are packed as Base64 text per array and checked against
 * the stated count before the caller's objects are touched. The device list is more lenient and
 * drops single bad entries instead of failing.
 */
#include "platform/netlogger/net_wire.h"

#include "platform/netlogger/network_logger_control.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtEndian>

#include <cmath>

namespace kalvix::netlogger::wire {

namespace {

// Reads typed fields out of an object; the first missing or mistyped field spoils the read.
class Reader {
public:
    // Keeps a reference, not a copy, so the object must outlive the Reader. The callers here pass
    // their own parameter and use the Reader only inside the call.
    explicit Reader(const QJsonObject& o) : m_o(o) {}
    bool ok() const { return m_ok; }

    // A missing key yields an undefined value, which fails the same type test as a wrong type. The
    // 0 returned then is only a placeholder: the cleared flag is what tells the caller, so ok()
    // must be asked before the value is used.
    double number(const char* key)
    {
        const QJsonValue v = m_o.value(QLatin1String(key));
        if (!v.isDouble()) {
            m_ok = false;
            return 0;
        }
        return v.toDouble();
    }
    // Both bounds are exactly representable as double, so the largest and smallest 32-bit values
    // pass and the next whole number beyond either is refused. A placeholder 0 from number()
    // passes toInt but does not set the flag back.
    qint32 int32(const char* key) { return toInt(number(key), -2147483648.0, 2147483647.0); }
    qint16 int16(const char* key) { return qint16(toInt(number(key), -32768, 32767)); }
    quint8 byte(const char* key) { return quint8(toInt(number(key), 0, 255)); }
    float single(const char* key) { return float(number(key)); }
    // Only JSON true and false count. The numbers 0, 1 or -1 spoil the read, although a Boolean
    // might be held that way elsewhere.
    bool flag(const char* key)
    {
        const QJsonValue v = m_o.value(QLatin1String(key));
        if (!v.isBool()) {
            m_ok = false;
            return false;
        }
        return v.toBool();
    }
    // The length is counted in UTF-16 units, as QString does. A text that is too long spoils the
    // read rather than being cut, so a shortened text cannot pass as the real one.
    QString text(const char* key, qsizetype maxChars)
    {
        const QJsonValue v = m_o.value(QLatin1String(key));
        if (!v.isString()) {
            m_ok = false;
            return {};
        }
        QString t = v.toString();
        if (t.size() > maxChars) {
            m_ok = false;
            return {};
        }
        return t;
    }
    // Fills a fixed array by converting each element in turn; convert reports a bad element by
    // clearing m_ok itself. The length must be exactly N, since position alone tells which channel
    // an element belongs to. With a wrong length, out keeps what it held.
    template <typename T, size_t N, typename F>
    void array(const char* key, std::array<T, N>& out, F convert)
    {
        const QJsonValue v = m_o.value(QLatin1String(key));
        if (!v.isArray() || v.toArray().size() != qsizetype(N)) {
            m_ok = false;
            return;
        }
        const QJsonArray a = v.toArray();
        for (size_t i = 0; i < N; ++i)
            out[i] = convert(a.at(qsizetype(i)));
    }
    template <size_t N> void flags(const char* key, std::array<bool, N>& out)
    {
        array(key, out, [this](const QJsonValue& v) {
            if (!v.isBool())
                m_ok = false;
            return v.toBool();
        });
    }
    // lo and hi bound whole-number element types only. Callers reading floats pass 0, 0, which has
    // no effect there and does not mean that only zero is allowed.
    template <typename T, size_t N> void numbers(const char* key, std::array<T, N>& out, double lo, double hi)
    {
        array(key, out, [this, lo, hi](const QJsonValue& v) {
            if (!v.isDouble()) {
                m_ok = false;
                return T{};
            }
            if constexpr (std::is_floating_point_v<T>) {
                (void)lo; // only whole numbers have a range on the wire
                (void)hi;
                return T(v.toDouble());
            } else
                return T(toInt(v.toDouble(), lo, hi));
        });
    }
    template <size_t N> void texts(const char* key, std::array<QString, N>& out)
    {
        array(key, out, [this](const QJsonValue& v) {
            if (!v.isString() || v.toString().size() > kMaxShortTextChars) {
                m_ok = false;
                return QString();
            }
            return v.toString();
        });
    }
    // Each element is a two-number list with the high value first: [30, -5] gives high 30 and low
    // -5. jsonPairs writes the same order, and swapping it on one side would exchange the limits
    // without any error.
    template <size_t N> void pairs(const char* key, std::array<HighLow, N>& out)
    {
        array(key, out, [this](const QJsonValue& v) {
            const QJsonArray p = v.toArray();
            if (!v.isArray() || p.size() != 2 || !p.at(0).isDouble() || !p.at(1).isDouble()) {
                m_ok = false;
                return HighLow{};
            }
            return HighLow{float(p.at(0).toDouble()), float(p.at(1).toDouble())};
        });
    }

private:
    // Accepts a double only when it is a whole number within lo to hi. With the byte range 0 to
    // 255, 20 passes, 20.5 fails because its floor is 20, and 256 fails on the upper bound. The
    // tests must come before the cast, because converting a double outside the range of qint32 is
    // undefined behaviour.
    qint32 toInt(double v, double lo, double hi)
    {
        if (!std::isfinite(v) || v != std::floor(v) || v < lo || v > hi) {
            m_ok = false;
            return 0;
        }
        return qint32(v);
    }

    const QJsonObject& m_o;
    // Goes from true to false and is not set back, so one check after the last field covers all of
    // them and the order of the reads does not matter.
    bool m_ok = true;
};

// Texts and Booleans keep their own JSON type, because the Reader refuses a Boolean sent as a
// number. The other elements go out as double, which holds every float, byte and 32-bit integer
// exactly.
template <typename T, size_t N> QJsonArray jsonArray(const std::array<T, N>& a)
{
    QJsonArray out;
    for (const T& v : a) {
        if constexpr (std::is_same_v<T, QString>)
            out.append(v);
        else if constexpr (std::is_same_v<T, bool>)
            out.append(v);
        else
            out.append(double(v));
    }
    return out;
}

template <size_t N> QJsonArray jsonPairs(const std::array<HighLow, N>& a)
{
    QJsonArray out;
    for (const HighLow& p : a)
        out.append(QJsonArray{double(p.high), double(p.low)});
    return out;
}

// The last step of each record reader. By then the record may hold placeholder zeros from failed
// fields, so it is dropped whole unless every read succeeded.
template <typename T> std::optional<T> checked(const Reader& r, const T& value)
{
    if (!r.ok())
        return std::nullopt;
    return value;
}

// Four bytes per reading, lowest byte first whatever the host's byte order. A single reading of 1
// becomes the bytes 1, 0, 0, 0 and the text AQAAAA==. An empty array becomes an empty text, which
// unpackReadings turns back into an empty array.
QString packReadings(const QVector<qint32>& values)
{
    // Left uninitialised because the loop writes all four bytes of every reading.
    QByteArray bytes(values.size() * 4, Qt::Uninitialized);
    for (qsizetype i = 0; i < values.size(); ++i)
        qToLittleEndian<qint32>(values.at(i), bytes.data() + i * 4);
    return QString::fromLatin1(bytes.toBase64());
}

// The reverse of packReadings. out is resized only after the text has decoded and its byte count
// has proved a multiple of four, so a refused text leaves it as it was.
bool unpackReadings(const QJsonValue& v, QVector<qint32>& out)
{
    if (!v.isString())
        return false;
    // The strict option makes a stray character fail the decoding. Without it, Qt skips such
    // characters, and the readings after one could shift without notice.
    const auto decoded = QByteArray::fromBase64Encoding(v.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() % 4 != 0)
        return false;
    const QByteArray& bytes = decoded.decoded;
    out.resize(bytes.size() / 4);
    for (qsizetype i = 0; i < out.size(); ++i)
        out[i] = qFromLittleEndian<qint32>(bytes.constData() + i * 4);
    return true;
}

// A serial the bus reports: a short printable text.
bool plausibleSerial(const QString& s)
{
    // A text of blanks alone is refused, but blanks around a serial count towards the 32
    // characters and are kept.
    if (s.trimmed().isEmpty() || s.size() > 32)
        return false;
    // Limits the serial to printable ASCII, space to tilde, which also keeps out control
    // characters such as tabs and line breaks.
    for (QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    return true;
}

} // namespace

// The times are plain doubles. Qt writes a value that is not finite as null, and statusFromJson
// then refuses the whole record.
QJsonObject toJson(const NetworkStatusRecord& r)
{
    return {{"startTime", r.startTime},         {"readings", r.readings},
            {"maxReadings", r.maxReadings},     {"parameterCount", r.parameterCount},
            {"full", r.full},                   {"oldestPosition", r.oldestPosition},
            {"lastReadingTime", r.lastReadingTime}, {"systemState", r.systemState},
            {"issueTime", r.issueTime}};
}

std::optional<NetworkStatusRecord> statusFromJson(const QJsonObject& o)
{
    Reader in(o);
    NetworkStatusRecord r;
    r.startTime = in.number("startTime");
    r.readings = in.int32("readings");
    r.maxReadings = in.int32("maxReadings");
    r.parameterCount = in.byte("parameterCount");
    r.full = in.flag("full");
    r.oldestPosition = in.int32("oldestPosition");
    r.lastReadingTime = in.number("lastReadingTime");
    // Any 32-bit value is accepted, not just the states named in SystemState, so code that
    // switches on it needs a default.
    r.systemState = in.int32("systemState");
    r.issueTime = in.number("issueTime");
    return checked(in, r);
}

QJsonObject toJson(const NetworkLogSetupRecord& r)
{
    return {{"sampleSeconds", r.sampleSeconds}, {"delayedStart", r.delayedStart},
            {"storeMultiplier", r.storeMultiplier}, {"scanSeconds", r.scanSeconds},
            {"logSize", r.logSize},             {"wrapWhenFull", r.wrapWhenFull},
            {"magneticStart", r.magneticStart}, {"digitalStart", r.digitalStart},
            {"location", r.location},           {"logType", r.logType},
            {"stopWhenFull", r.stopWhenFull}};
}

std::optional<NetworkLogSetupRecord> logSetupFromJson(const QJsonObject& o)
{
    Reader in(o);
    NetworkLogSetupRecord r;
    r.sampleSeconds = in.int32("sampleSeconds");
    r.delayedStart = in.int32("delayedStart");
    r.storeMultiplier = in.byte("storeMultiplier");
    r.scanSeconds = in.byte("scanSeconds");
    r.logSize = in.int32("logSize");
    r.wrapWhenFull = in.flag("wrapWhenFull");
    r.magneticStart = in.flag("magneticStart");
    r.digitalStart = in.flag("digitalStart");
    // A location of 13 characters makes the whole set-up unreadable, not just this field.
    r.location = in.text("location", kMaxLocationChars);
    r.logType = in.int32("logType");
    r.stopWhenFull = in.flag("stopWhenFull");
    return checked(in, r);
}

// The arrays go out in slot order, not channel order: in enabled, element 0 is CH5 and element 4
// is CH1. Reordering the slots in the record would therefore change the meaning of the wire
// format.
QJsonObject toJson(const NetworkChannelRecord& r)
{
    return {{"enabled", jsonArray(r.enabled)},
            {"inputType", jsonArray(r.inputType)},
            {"linearisation", jsonArray(r.linearisation)},
            {"temperatureUnits", r.temperatureUnits},
            {"shownOnDisplay", jsonArray(r.shownOnDisplay)},
            {"engLow", jsonArray(r.engLow)},
            {"engHigh", jsonArray(r.engHigh)},
            {"scalingEnabled", jsonArray(r.scalingEnabled)},
            {"customIcon", jsonArray(r.customIcon)},
            {"ch9EngHigh", double(r.ch9EngHigh)},
            {"ch9EngLow", double(r.ch9EngLow)},
            {"triggerStartEnabled", jsonArray(r.triggerStartEnabled)},
            {"alarmEnabled", jsonArray(r.alarmEnabled)},
            {"trigger", jsonPairs(r.trigger)},
            {"alarm", jsonPairs(r.alarm)},
            {"identity", jsonArray(r.identity)},
            {"alarmTime", jsonArray(r.alarmTime)},
            {"ch9ScalingEnabled", r.ch9ScalingEnabled},
            {"scaledUnits", jsonArray(r.scaledUnits)}};
}

std::optional<NetworkChannelRecord> channelsFromJson(const QJsonObject& o)
{
    Reader in(o);
    NetworkChannelRecord r;
    in.flags("enabled", r.enabled);
    in.numbers("inputType", r.inputType, -2147483648.0, 2147483647.0);
    in.numbers("linearisation", r.linearisation, -2147483648.0, 2147483647.0);
    r.temperatureUnits = in.int32("temperatureUnits");
    in.flags("shownOnDisplay", r.shownOnDisplay);
    // The 0, 0 range is unused for float arrays.
    in.numbers("engLow", r.engLow, 0, 0);
    in.numbers("engHigh", r.engHigh, 0, 0);
    in.flags("scalingEnabled", r.scalingEnabled);
    in.numbers("customIcon", r.customIcon, -2147483648.0, 2147483647.0);
    r.ch9EngHigh = in.single("ch9EngHigh");
    r.ch9EngLow = in.single("ch9EngLow");
    in.flags("triggerStartEnabled", r.triggerStartEnabled);
    in.flags("alarmEnabled", r.alarmEnabled);
    in.pairs("trigger", r.trigger);
    in.pairs("alarm", r.alarm);
    in.texts("identity", r.identity);
    // The range matches the quint8 elements, so a larger value is refused instead of wrapping
    // round.
    in.numbers("alarmTime", r.alarmTime, 0, 255);
    r.ch9ScalingEnabled = in.flag("ch9ScalingEnabled");
    in.texts("scaledUnits", r.scaledUnits);
    return checked(in, r);
}

QJsonObject toJson(const NetworkAlarmStates& r) { return {{"state", jsonArray(r.state)}}; }

std::optional<NetworkAlarmStates> alarmStatesFromJson(const QJsonObject& o)
{
    Reader in(o);
    NetworkAlarmStates r;
    in.numbers("state", r.state, -2147483648.0, 2147483647.0);
    return checked(in, r);
}

QJsonObject toJson(const NetworkHardwareRecord& r)
{
    return {{"lowBattery", r.lowBattery},       {"onboardAdc", r.onboardAdc},
            {"expansionAdc", r.expansionAdc},   {"onboardHumidity", r.onboardHumidity},
            {"onboardEeprom", r.onboardEeprom}, {"expansionEeprom", r.expansionEeprom},
            {"display", r.display},             {"batteryDate", r.batteryDate},
            {"badCalibration", r.badCalibration}};
}

std::optional<NetworkHardwareRecord> hardwareFromJson(const QJsonObject& o)
{
    Reader in(o);
    NetworkHardwareRecord r;
    // Read as a number, not a flag, so that -1 stays distinct from other non-zero values.
    r.lowBattery = in.int16("lowBattery");
    r.onboardAdc = in.flag("onboardAdc");
    r.expansionAdc = in.flag("expansionAdc");
    r.onboardHumidity = in.flag("onboardHumidity");
    r.onboardEeprom = in.flag("onboardEeprom");
    r.expansionEeprom = in.flag("expansionEeprom");
    r.display = in.flag("display");
    r.batteryDate = in.number("batteryDate");
    r.badCalibration = in.flag("badCalibration");
    return checked(in, r);
}

QJsonObject toJson(const NetworkCalibrationRecord& r) { return {{"calibrationDate", r.calibrationDate}}; }

std::optional<NetworkCalibrationRecord> calibrationFromJson(const QJsonObject& o)
{
    Reader in(o);
    NetworkCalibrationRecord r;
    r.calibrationDate = in.number("calibrationDate");
    return checked(in, r);
}

QJsonObject toJson(const NetworkUserCalRecord& r)
{
    return {{"gain", jsonArray(r.gain)}, {"offset", jsonArray(r.offset)}};
}

std::optional<NetworkUserCalRecord> userCalFromJson(const QJsonObject& o)
{
    Reader in(o);
    NetworkUserCalRecord r;
    in.numbers("gain", r.gain, 0, 0);
    in.numbers("offset", r.offset, 0, 0);
    return checked(in, r);
}

QJsonObject toJson(const NetworkRealtimeRecord& r)
{
    return {{"readTime", r.readTime},
            {"universal", jsonArray(r.universal)},
            {"temperature1", double(r.temperature1)},
            {"temperature2", double(r.temperature2)},
            {"humidity1", double(r.humidity1)},
            {"humidity2", double(r.humidity2)},
            {"frequencyCount", r.frequencyCount}};
}

std::optional<NetworkRealtimeRecord> realtimeFromJson(const QJsonObject& o)
{
    Reader in(o);
    NetworkRealtimeRecord r;
    r.readTime = in.number("readTime");
    in.numbers("universal", r.universal, 0, 0);
    r.temperature1 = in.single("temperature1");
    r.temperature2 = in.single("temperature2");
    r.humidity1 = in.single("humidity1");
    r.humidity2 = in.single("humidity2");
    r.frequencyCount = in.int32("frequencyCount");
    return checked(in, r);
}

// The nine texts follow the order of the raw slots, with CH1 first and CH3 second. A channel
// without readings still sends its empty text, since leaving it out would move the later channels
// down a slot.
QJsonObject toJson(const NetworkLogArrays& arrays, const NetworkLogInfo& info)
{
    QJsonArray raw;
    for (const QVector<qint32>& a : arrays.raw)
        raw.append(packReadings(a));
    return {{"count", info.count}, {"newestTime", info.newestTime}, {"raw", raw}};
}

// Returns false on any fault and leaves both arrays and info as the caller passed them, because
// the results are built in locals and handed over at the end.
bool dumpFromJson(const QJsonObject& o, NetworkLogArrays& arrays, NetworkLogInfo& info)
{
    Reader in(o);
    NetworkLogInfo i;
    i.count = in.int32("count");
    i.newestTime = in.number("newestTime");
    // A missing or mistyped list turns into an empty one here, which the size test below refuses.
    const QJsonArray raw = o.value(QLatin1String("raw")).toArray();
    if (!in.ok() || i.count < 0 || i.count > kMaxDumpReadings || raw.size() != 9)
        return false;
    NetworkLogArrays a;
    for (int k = 0; k < 9; ++k) {
        // The text's length gives the array's before it is decoded: a count that no array
        // holds is refused without sizing anything by it.
        const QJsonValue v = raw.at(k);
        // Four Base64 characters carry three bytes, and four bytes make a reading. Three readings
        // are 12 bytes or 16 characters, and 16 / 4 * 3 / 4 gives 3 again. Padding can make the
        // byte estimate up to two too high, which the last division drops. A value that is not
        // text gives -1, passes the size test and is then refused by unpackReadings.
        const qint64 readings = v.isString() ? qint64(v.toString().size()) / 4 * 3 / 4 : -1;
        if (readings > qint64(i.count) + 1 || !unpackReadings(v, a.raw.at(size_t(k))))
            return false;
        const qsizetype n = a.raw.at(size_t(k)).size();
        // The exact test, now on the decoded length. It lets callers index any non-empty array up
        // to count; with a count of 0, every array must be empty.
        if (n != 0 && n != i.count)
            return false;
    }
    arrays = std::move(a);
    info = i;
    return true;
}

std::optional<QStringList> serialsFromJson(const QJsonObject& reply, bool& cut)
{
    cut = false;
    const QJsonValue v = reply.value(QLatin1String("serials"));
    if (!v.isArray())
        return std::nullopt;
    const QJsonArray list = v.toArray();
    QStringList serials;
    for (const QJsonValue& s : list) {
        // An entry that is not a string reads as an empty text and is skipped here too, so one bad
        // entry does not cost the rest of the list.
        if (!plausibleSerial(s.toString()))
            continue;
        // Tested before adding, and after the bad entries are skipped: a list with exactly
        // kMaxBusLoggers usable serials leaves cut false, and only one more usable serial sets it.
        if (serials.size() == kMaxBusLoggers) {
            cut = true;
            break;
        }
        serials << s.toString();
    }
    return serials;
}

// An empty text is a valid answer and differs from nullopt. The length is in UTF-16 units, and a
// longer text is refused, not shortened.
std::optional<QString> textFromJson(const QJsonObject& reply, qsizetype maxChars)
{
    const QJsonValue v = reply.value(QLatin1String("text"));
    if (!v.isString() || v.toString().size() > maxChars)
        return std::nullopt;
    return v.toString();
}

// Compact output has no line breaks of its own, and JSON escapes those inside strings, so the
// newline added here is the only one and marks the end of the message. Indented output would split
// one object over several lines.
QByteArray line(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace kalvix::netlogger::wire
