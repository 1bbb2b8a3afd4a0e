#pragma once

#include "shell/types/tag_setup.h"

#include <QString>

// The texts of the logger information dialog frmTag_Info, worked out without a window: the
// logger's setup as read, the reason the read ended, and the countdown to the next reading.
namespace kalvix::serial {

struct TagInfoInputs {
    TagSetup setup;
    QString reason;                 // Error_Text of the transaction
    bool temperatureReadings = true;
    int temperatureScale = 0;       // 0 C, 1 F
    bool singleByteCodePage = true;
    bool electricalUnitsView = false;
};

struct TagInfoTexts {
    QString loggerType;
    QString serialNumber;
    QString tagNumber;
    QString sampleRate;
    QString startDate;
    QString delayedStart;
    QString highSetpoint;
    QString lowSetpoint;
    QString manifest;
    QString ownerManifest;
    QString info;
    double effectiveStartDelayDays = 0.0;
    bool closeEnabled = false;      // at once; otherwise after the first countdown tick
    bool countdown = false;         // the one-second timer runs
};
TagInfoTexts tagInfoTexts(const TagInfoInputs& in);


// The start delay the countdown counts with, in seconds: 31 to 32767 s are rounded up to the
// next whole minute strictly above (as are the 1 to 30 s that the program's issue never sets),
// larger delays are taken as they are.
qint64 effectiveStartDelaySeconds(qint32 delaySeconds);

// Texts of the sample rate and of the delayed start.
QString sampleRateText(int loggerType, double sampleRateDays);
QString delayedStartText(qint64 effectiveDelaySeconds);

struct TagInfoTick {
    enum class Colour { Default, Red, Blue };
    QString nextReading;
    QString countdown;
    Colour colour = Colour::Default;
    bool due = false;
};
// One tick of the countdown at `nowDay`.
TagInfoTick tagInfoTick(const TagSetup& setup, double effectiveDelayDays, double nowDay);

// The read found an issued logger that simply holds no or too few readings yet, its next
// reading (after its delayed start) still ahead at `nowDay`: the information window counts
// down to it. A logger whose reading is overdue is not waiting.
bool loggerAwaitsReadings(const TagSetup& setup, const QString& reason, double nowDay);

} // namespace kalvix::serial
