#pragma once

#include <QChar>
#include <QList>
#include <QString>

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

struct EngBoxes {
    QString electricalLow;
    QString electricalHigh;
    QString engineeringLow;
    QString engineeringHigh;
};

struct EngScaling {
    float span = 0;
    float zero = 0;
    QString spanText;   // six decimals
    QString zeroText;
    QList<int> messages;    // resource ids shown on the way (1357, 1358)
};

// Repairs the boxes as needed (non-numbers, too small spans) and computes span and zero.
EngScaling calculateEngScaling(int loggerType, EngBoxes& boxes, QChar decimalChar);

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
