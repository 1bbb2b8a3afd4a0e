#pragma once

#include "shell/types/tag_readings.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <functional>

namespace kalvix {
struct TagSetup;
}

// Decoding a serial logger's raw samples into readings: one value, one set of alarm bits and
// one time stamp per sample, by logger type. The pure part (decodeSerialLog) works on its
// inputs only; the Decode_Log_* procedures run it on the program's current download and
// hand the result to the report graph.
namespace kalvix::serial {

enum class LogDecoder { Mk1, Mk2, Thermistor, Current, Voltage };

// The decoder of a logger type (unknown types use Mk2).
LogDecoder decoderOfType(int loggerType);
// 0 for the 0-1 V loggers (14, 15), 1 for the 0-10 V loggers (16, 17).
int voltageRangeOfType(int loggerType);
// Most readings a type's decoder takes; 0 = no cap (type 1).
int decoderReadingCap(int loggerType);
// Types whose reading times include the start delay: 3, 4, 6, 7, 8, 10, 15, 17.
bool hasStartDelayTerm(int loggerType);
// Process loggers are armed from the first sample; 3, 4, 6, 7, 8 when they started late.
bool alarmsArmedAtStart(int loggerType, qint32 delayStartPeriod);
// Bytes per sample in the decoder's input (types 7 and 8 are split to 2 bytes first).
int decoderSampleSize(int loggerType);

// Per-sample conversions.
// Type 1: four bytes, two 14-bit counts; -128 for "no reading", a zero count or a result
// outside -128..99.
float mk1SampleToDegC(quint8 b0, quint8 b1, quint8 b2, quint8 b3, float c1, float c2);
// Types 2-4: invalid words and results outside -128..128 give -128; the offset is added to
// every valid reading that is not exactly -128.
float mk2WordToDegC(quint16 word, float offset);
// Types 5-8: the 15-bit scale, limits -128..300 (5, 6) or -128..160 (7, 8).
float thermistorWordToDegC(quint16 word, int loggerType, qint16 scaleLow, qint16 scaleHigh);
// Types 9, 10: mA, 3 decimals, 0..22.
float currentWordToMilliamps(quint16 word);
// Types 14-17: V; range 1: 3 decimals, at most 11; range 0: 4 decimals, at most 1.5.
float voltageWordToVolts(quint16 word, int range);

// Store_Multiplier of a process logger (electrical view: 0.01; otherwise by the magnitude of
// the full-scale engineering value); 1 for temperature loggers.
float processStoreMultiplier(int loggerType, bool electricalUnitsView, float engZero, float engSpan);

struct DecodeOptions {
    bool electricalUnitsView = false;
    // Called with (sample index, count) every 10th sample (type 1) or 15th (others).
    std::function<void(int, int)> progress;
    // Called after every 200th sample so the window can stay responsive.
    std::function<void()> yield;
};

struct DecodeResult {
    bool ok = false;
    QString error;                       // why the decode stopped (short log, overflow)
    QVector<Tag_Reading> readings;
    qint32 logSize = 0;                  // Temperature_log_Size after the cap
    float storeMultiplier = 1.0f;
    int lowAlarmEvents = 0;
    int highAlarmEvents = 0;
    bool processLogger = false;          // Temperature_Readings false, unit text set
    QString electricalUnitText;          // "mA" or "V" for process loggers
};

// Decodes `raw` (the decoder's sample size per reading) as `setup` describes it. `setup`'s
// Temperature_log_Size is the count before the cap.
DecodeResult decodeSerialLog(const TagSetup& setup, const QByteArray& raw, const DecodeOptions& options);

// Types 7 and 8: the 4-byte samples become probe words (returned as `probe`) and internal
// words. The checksum is the low byte of the sum of the probe bytes.
struct DualChannelSplit {
    QByteArray probe;
    QByteArray internal;
    quint8 probeChecksum = 0;
};
DualChannelSplit splitDualChannel(const QByteArray& raw4);
// Lowest and highest internal temperature (-128 readings included); max -128 and min 128 for
// no words.
struct InternalRange {
    float minimum = 128.0f;
    float maximum = -128.0f;
};
InternalRange internalTempRange(const QByteArray& internalWords, int loggerType, qint16 scaleLow, qint16 scaleHigh);

// ---- The program's current download ---------------------------------------------------------

// On TAG_SETUP and Raw_Log_Bytes: replaces Raw_Log_Bytes by the probe words, recomputes
// Temp_Log_Checksum and returns the internal words.
QByteArray Split_Dual_Channel_Log();
// Sets Min_Internal_Temp and Max_Internal_Temp and empties the array.
void Internal_Temp_Range(QByteArray& internalWords);

// The decoders of the current download: TAG_SETUP, Raw_Log_Bytes and App_Config in;
// Tag_Readings, Temperature_log_Size, the store multiplier, the alarm event counts and the
// unit fields out; then the report graph (see report_seam.h). False when the decode failed
// or there were fewer than 2 readings (the user has been told).
bool Decode_Log_Mk1();
bool Decode_Log_Mk2();
bool Decode_Log_Thermistor();
bool Decode_Log_Current();
bool Decode_Log_Voltage(int range);
// The decoder of TAG_SETUP's logger type.
bool Decode_Current_Log();
// The same download decoded again for changed settings (the options dialog's OK over its
// report): a rebuild, so an alarm summary already told is not told again.
bool Decode_Current_Log_Again();

} // namespace kalvix::serial
