#pragma once

#include <QString>
#include <QVector>
#include <QtGlobal>

#include <array>

// The records the network-logger control fills and takes, field by field in the order the
// control keeps them. Dates are day values (days since 30 Dec 1899, local time). Flags that
// cross the wire as 16-bit Booleans (true = -1) are bool here, except where a caller must
// tell -1 from another non-zero value (the low-battery flag).
namespace kalvix::netlogger {

// Statuses of the control's calls. 20 counts as success where a pass-code was sent.
inline constexpr qint32 kStatusOk = 0;
inline constexpr qint32 kStatusDeviceNotFound = 2;
inline constexpr qint32 kStatusUnexpected = 18;   // the program's own: an unexpected error
inline constexpr qint32 kStatusTimeout = 19;
inline constexpr qint32 kStatusPassCodeAccepted = 20;
inline constexpr qint32 kStatusInvalidPassCode = 24;

// System states of Network_Status_Record.
enum SystemState : qint32 {
    kStateNap = 0,
    kStateLogging = 1,
    kStateMonitor = 2,
    kStateCalibrate = 3,
    kStateTrigger = 4,
    kStateFull = 5,
    kStateNew = 6,
};

// A channel's alarm state that says its alarm occurred.
inline constexpr qint32 kAlarmOccurred = 4;

struct NetworkStatusRecord {
    double startTime = 0;
    qint32 readings = 0;          // readings taken since the start
    qint32 maxReadings = 0;       // readings the memory holds
    quint8 parameterCount = 0;    // channels logged
    bool full = false;
    qint32 oldestPosition = 0;
    double lastReadingTime = 0;
    qint32 systemState = 0;
    double issueTime = 0;
    bool operator==(const NetworkStatusRecord&) const = default;
};

struct NetworkLogSetupRecord {
    qint32 sampleSeconds = 0;
    qint32 delayedStart = 0;
    quint8 storeMultiplier = 0;   // one reading is stored every that many samples
    quint8 scanSeconds = 0;
    qint32 logSize = 0;           // readings
    bool wrapWhenFull = false;    // the memory works as a ring
    bool magneticStart = false;
    bool digitalStart = false;
    QString location;
    qint32 logType = 0;           // 0 point, 1 average, 2 minimum, 3 maximum
    bool stopWhenFull = false;    // stop reading and go to nap when full
    bool operator==(const NetworkLogSetupRecord&) const = default;
};

struct HighLow {
    float high = 0;
    float low = 0;
    bool operator==(const HighLow&) const = default;
};

// The set-up of the nine channels, grouped by kind; inside a group the universal inputs CH5 to
// CH8 come first, then CH1 to CH4, then CH9 where the group has it. Use the accessors by
// channel number (1 to 9) rather than the slots.
struct NetworkChannelRecord {
    std::array<bool, 9> enabled{};              // CH5-8, CH1-4, CH9
    std::array<qint32, 4> inputType{};          // CH5-8
    std::array<qint32, 4> linearisation{};      // CH5-8
    qint32 temperatureUnits = 0;
    std::array<bool, 8> shownOnDisplay{};       // CH5-8, CH1-4
    std::array<float, 4> engLow{};              // CH5-8 (pairs low, high on the wire)
    std::array<float, 4> engHigh{};
    std::array<bool, 4> scalingEnabled{};       // CH5-8
    std::array<qint32, 4> customIcon{};         // CH5-8
    float ch9EngHigh = 0;
    float ch9EngLow = 0;
    std::array<bool, 8> triggerStartEnabled{};  // CH5-8, CH1-4
    std::array<bool, 8> alarmEnabled{};         // CH5-8, CH1-4
    std::array<HighLow, 8> trigger{};           // CH5-8, CH1-4
    std::array<HighLow, 8> alarm{};             // CH5-8, CH1-4
    std::array<QString, 9> identity;            // CH5-8, CH1-4, CH9
    std::array<quint8, 8> alarmTime{};          // CH5-8, CH1-4
    bool ch9ScalingEnabled = false;
    std::array<QString, 5> scaledUnits;         // CH5-8, CH9

    // Slot of channel 1..9 in the nine- and eight-long groups: CH5-8 -> 0..3, CH1-4 -> 4..7,
    // CH9 -> 8.
    static int slot(int channel) { return channel >= 5 && channel <= 8 ? channel - 5 : channel <= 4 ? channel + 3 : 8; }
    // Slot of a universal input CH5-8 in the four-long groups.
    static int universal(int channel) { return channel - 5; }

    bool& channelEnabled(int channel) { return enabled.at(size_t(slot(channel))); }
    bool channelEnabled(int channel) const { return enabled.at(size_t(slot(channel))); }
    QString& channelIdentity(int channel) { return identity.at(size_t(slot(channel))); }
    const QString& channelIdentity(int channel) const { return identity.at(size_t(slot(channel))); }
    bool operator==(const NetworkChannelRecord&) const = default;
};

// Alarm state per channel CH1 to CH8.
struct NetworkAlarmStates {
    std::array<qint32, 8> state{};
    qint32 of(int channel) const { return state.at(size_t(channel - 1)); }
    bool anyOccurred() const
    {
        for (qint32 s : state)
            if (s == kAlarmOccurred)
                return true;
        return false;
    }
    bool operator==(const NetworkAlarmStates&) const = default;
};

struct NetworkHardwareRecord {
    qint16 lowBattery = 0;        // -1 when the battery is low
    bool onboardAdc = false;
    bool expansionAdc = false;
    bool onboardHumidity = false;
    bool onboardEeprom = false;
    bool expansionEeprom = false;
    bool display = false;
    double batteryDate = 0;
    bool badCalibration = false;
    bool operator==(const NetworkHardwareRecord&) const = default;
};

struct NetworkCalibrationRecord {
    double calibrationDate = 0;
    bool operator==(const NetworkCalibrationRecord&) const = default;
};

// Gains then offsets, CH1 to CH9.
struct NetworkUserCalRecord {
    std::array<float, 9> gain{};
    std::array<float, 9> offset{};
    bool operator==(const NetworkUserCalRecord&) const = default;
};

struct NetworkRealtimeRecord {
    double readTime = 0;              // when the logger took the values (not used by the program)
    std::array<float, 4> universal{}; // CH5-8, each in its input's units
    float temperature1 = 0;           // CH1, degrees C
    float temperature2 = 0;           // CH3
    float humidity1 = 0;              // CH2, %RH
    float humidity2 = 0;              // CH4
    qint32 frequencyCount = 0;        // CH9
    bool operator==(const NetworkRealtimeRecord&) const = default;
};

// The raw readings of a log dump: nine arrays in the order CH1, CH3, CH5, CH6, CH7, CH8, CH2,
// CH4, CH9, index 0 the oldest. A channel that was not logged may have an empty array.
struct NetworkLogArrays {
    std::array<QVector<qint32>, 9> raw;
    static int slot(int channel)
    {
        static constexpr int kSlots[10] = {-1, 0, 6, 1, 7, 2, 3, 4, 5, 8};
        return kSlots[channel];
    }
    QVector<qint32>& channel(int ch) { return raw.at(size_t(slot(ch))); }
    const QVector<qint32>& channel(int ch) const { return raw.at(size_t(slot(ch))); }
    bool operator==(const NetworkLogArrays&) const = default;
};

struct NetworkLogInfo {
    qint32 count = 0;
    double newestTime = 0;
    bool operator==(const NetworkLogInfo&) const = default;
};

// The control's settings, by their number; the device list sets six of them at every load.
struct ControlSetting {
    enum class Kind { Int16, Int32, Double };
    quint8 id = 0;
    Kind kind = Kind::Int32;
    double value = 0;
    bool operator==(const ControlSetting&) const = default;
};

} // namespace kalvix::netlogger
