#pragma once

#include "serial/blocks/logger_blocks.h"
#include "serial/logger_constants.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// The settings of one issue of a serial logger, as the issue dialog has validated them.
namespace kalvix::serial {

struct IssueRequest {
    // Text of the chosen sample-rate entry. For types 3-17 the seconds follow a "*" in it
    // ("10 Minutes *600"); "Disabled" configures the logger without starting it.
    QString sampleRateText;
    // Types 1 and 2: position of the chosen entry in the list of 1 to 255 minutes.
    int sampleRateIndex = -1;
    // Delayed start; nullopt when none is chosen ("Not Set").
    std::optional<QDateTime> delayedStart;
    // Alarm levels as typed, in the display scale (converted to degrees C for temperature
    // loggers when the scale is Fahrenheit).
    double highAlarmLevel = 0.0;
    double lowAlarmLevel = 0.0;
    // Positions in the alarm delay lists: 0 is "Not Set", n stands for n sample intervals,
    // -1 when nothing is chosen.
    int highAlarmDelay = 0;
    int lowAlarmDelay = 0;
    qint32 customerTagNumber = 0;
    // Types 4, 6, 7, 8, 10, 15 and 17: the chosen log size in readings.
    int logSize = 0;
    // Chosen LED flash option (0-3: off/"2 Sec", "4 Sec", "6 Sec", "8 Sec"), -1 for none.
    int ledFlashOption = -1;
    // Chosen in-alarm bleep option (0 "OFF", 1 "6 Sec", 2 "12 Sec", 3 "30 Sec"), -1 for none.
    int bleepOption = -1;
    // Types 1 and 2: two manifest lines; types 3-17: four manifests.
    QStringList manifests;
    // Types 5 and 6: probe code of the chosen sensor (0-255).
    int probeCode = 1;
    // Types 9, 10 and 14-17: the engineering block to write.
    EngineeringBlock engineering;

    bool disabled() const;
};

// Sample interval in seconds of a sample-rate entry: the number after its "*", 86400 for
// "Disabled"; nullopt when the text carries no usable number.
std::optional<quint32> sampleRateSeconds(const QString& entryText);

} // namespace kalvix::serial
