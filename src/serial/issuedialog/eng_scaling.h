#pragma once

#include "shell/helpers/number_texts.h"

#include <QChar>
#include <QList>
#include <QString>

#include <optional>

// Sensor list texts and the engineering scaling of current and voltage loggers
// (engineering value = electrical value x span + zero).
namespace kalvix::serial::issuedialog {

struct EngDefaults {
    float electricalLow;
    float electricalHigh;
    float smallestElectricalSpan;
    float engineeringLow = 0;
    float engineeringHigh = 100;
};
EngDefaults engDefaults(int loggerType);
// Key filter range of the electrical boxes: 0 to 22 (9, 10), 1.5 (14, 15), 11 (16, 17), else 100.
float electricalInputMaximum(int loggerType);
// The range each box holds: the electrical ends 0 to electricalInputMaximum, the engineering
// values -9999 to 9999.
FormRange electricalRange(int loggerType);
FormRange engineeringRange();

struct EngBoxes {
    QString electricalLow;
    QString electricalHigh;
    QString engineeringLow;
    QString engineeringHigh;
};

// The logger's own scaling and the boxes as they showed it: while the four boxes still hold
// those texts, the scaling stays the logger's own to the last bit (worked out again from the
// shown ends it could come out a step of a single away).
struct EngHeld {
    EngBoxes shown;
    float zero = 0;
    float span = 1;
};

enum class EngBox { ElectricalLow, ElectricalHigh, EngineeringLow, EngineeringHigh };
// A box whose number lies beyond the range the box holds, or that could be read two ways
// ("1.000" in a comma language): refused in words, its text kept, and nothing computed.
struct EngRefusal {
    EngBox box = EngBox::ElectricalLow;
    QString typed;
    FormNumberFault fault = FormNumberFault::OutOfRange;
    FormRange range;
};

struct EngScaling {
    float span = 0;
    float zero = 0;
    QString spanText;   // six decimals; empty while refused
    QString zeroText;
    QList<int> messages;    // resource ids shown on the way (1357, 1358)
    std::optional<EngRefusal> refusal;
};

// The scaling of two typed ends: span = engineering span / electrical span, zero = the low
// engineering end less span x the low electrical end, in single precision as the logger keeps
// them.
struct EngZeroSpan {
    float zero = 0;
    float span = 1;
};
EngZeroSpan engZeroSpan(float electricalLow, float electricalHigh, float engineeringLow, float engineeringHigh);

// The engineering ends a logger's scaling shows at the electrical ends: the shortest texts
// which, typed again, give the logger the very zero and span it holds ("250,75", not the
// "250,75002" of zero + span x 20 worked out anew); where no texts of up to nine digits do,
// zero + span x end to six decimals.
struct EngEnds {
    QString low;
    QString high;
};
EngEnds shownEngineeringEnds(float zero, float span, float electricalLow, float electricalHigh, QChar decimalChar);

// The four ends as numbers.
struct EngEndValues {
    float electricalLow = 0;
    float electricalHigh = 0;
    float engineeringLow = 0;
    float engineeringHigh = 0;
};
// The ends typed at a logger's last issue from this program, kept in the user's settings by its
// serial number with its type: the logger keeps only its zero and span, and any two points of
// that line would give them back. Remembered only where they lie in the boxes' ranges and give
// the zero and span issued; nullopt where none are kept for that serial number and type.
void rememberTypedEngEnds(const QString& serialNumber, int loggerType, const EngEndValues& ends, float zero, float span);
std::optional<EngEndValues> typedEngEnds(const QString& serialNumber, int loggerType);

// The boxes a logger's scaling reopens with: the ends typed at its last issue where they give
// its very zero and span and lie in the type's ranges (4,5 mA at -12,5 reopens as typed);
// otherwise the ends of the type's electrical range, with the engineering values there
// (shownEngineeringEnds).
EngBoxes reopenedEngBoxes(int loggerType, float zero, float span, QChar decimalChar,
                          const std::optional<EngEndValues>& typed);

// Refuses a number beyond its box's range, repairs the boxes as needed (non-numbers, too small
// spans) and computes span and zero.
EngScaling calculateEngScaling(int loggerType, EngBoxes& boxes, QChar decimalChar,
                               const std::optional<EngHeld>& held = std::nullopt);

// "(low ~ high unit)" of a sensor entry: ends given in °C, converted once for °F, one decimal.
QString sensorRangeText(float lowC, float highC, bool fahrenheit, const QString& unitText, QChar decimalChar);

struct SensorEntry {
    QString text;
    int itemData = 0;   // probe selector of types 5 and 6 (1, 2, 4), else 0
};
struct SensorList {
    QList<SensorEntry> entries;
    int selected = -1;  // -1: empty list, left disabled
};
// The sensor list for a logger type. unitTypeItemData: item data of the chosen unit-type entry
// (the type itself, or 121 for the probe variant of types 5 and 6).
SensorList buildSensorList(int loggerType, bool dataSetLoaded, int unitTypeItemData,
                           const QString& thermistorName, bool fahrenheit, const QString& unitText,
                           QChar decimalChar);

} // namespace kalvix::serial::issuedialog
