#pragma once

#include "serial/issue/issue_request.h"
#include "serial/issuedialog/eng_scaling.h"

#include <QChar>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kalvix {
struct TagSetup;
}

// What the issue dialog shows after a serial read, the per-type layout of its tabs, the
// alarm-delay lists, the delayed-start text and the request handed to the issue sequences.
namespace kalvix::serial::issuedialog {

// The 1-Wire button logger types (the family whose delay lists are hidden).
bool isButtonLoggerType(int loggerType);

// Alarm-delay list for a sample period: "NOT SET", then n periods (1..255) while below a day,
// or a single entry with days, hours and minutes when one period is a day or longer.
QStringList alarmDelayEntries(qint64 periodSeconds);
// Keeps a remembered position where it still exists, else 0.
int reselectDelayPosition(int remembered, int entryCount);

// Tabs and choices of a serial logger type.
struct SerialLayout {
    bool engineeringTab = false;     // tab 4
    bool delayedStart = false;       // the Delayed Start choice is offered
    bool ledChoice = false;          // "4 Sec" to "10 Sec" may be chosen
    bool ledFixedSixSeconds = false; // type 3: "6 Sec" only
    bool bleep = false;              // OFF, 6, 12, 30, 60 s
    int fixedLogSize = 0;            // 0 when the user may choose
    int maximumLogSize = 0;          // the custom maximum, 0 when fixed
};
SerialLayout serialLayout(int loggerType);

struct UnitTypeEntry {
    QString text;
    int itemData = 0;
};

// Everything the read writes into the dialog.
struct FillContext {
    int temperatureScale = 0;         // 1 = °F
    bool temperatureReadings = true;
    QString unitText;                 // "°C" / "°F"
    QChar decimalChar = u'.';
    QStringList rateItems;            // the rate list as built for the type
    bool loggingDisabled = false;     // 'y' answered 0
    std::optional<EngEndValues> typedEngEnds;   // the engineering ends typed at the last issue
};

struct IssueFill {
    QString caption;
    QString manufacturerSerial;
    QString customerSerial;
    QStringList factoryLines;
    int factorySelected = -1;
    QString resolutionCaption;
    QList<UnitTypeEntry> unitTypes;   // the last entry is selected
    bool delayedStartEnabled = false;
    int ratePosition = -1;
    QString highAlarmText;
    QString lowAlarmText;
    bool highDelayEnabled = false;
    bool lowDelayEnabled = false;
    QStringList delayEntries;
    int highDelay = 0;
    int lowDelay = 0;
    bool fourManifests = false;       // keepsFourUserManifests; else two lines
    QStringList manifests;            // 2 or 4 texts
    QList<int> manifestMaxLengths;
    QString ownerManifest;
    bool bleepEnabled = false;
    bool engineeringTab = false;
    int electricalRangeInfoId = 0;    // 1527, 1637, 1638 or 0
    QString electricalLow, electricalHigh, engineeringLow, engineeringHigh, engUnits, engDescriptor;
};

// Position of the logger's own rate in the list.
int ratePositionFor(int loggerType, double sampleRateDays, const QStringList& items, bool loggingDisabled);
// An alarm level as the box shows it, in the display scale, or "Not Set": with one decimal
// ("25.0"), or as many more as it takes for the text, issued again, to give the logger the very
// level it holds ("-10.25"; to the 1/256 step of the 81-byte block of types 1 and 2).
QString alarmLevelText(float levelC, bool set, bool temperatureReadings, int temperatureScale, QChar decimalChar,
                       int loggerType);
// The engineering boxes a process logger reopens with (reopenedEngBoxes): the ends typed at its
// last issue, or its electrical range's ends and the engineering values there.
void showEngScaling(int loggerType, float engZero, float engSpan, QChar decimalChar,
                    const std::optional<EngEndValues>& typedEnds, QString& electricalLow, QString& electricalHigh,
                    QString& engLow, QString& engHigh);
// The same without ends typed at an issue: the electrical range's ends.
void showEngScaling(int loggerType, float engZero, float engSpan, QChar decimalChar, QString& electricalLow,
                    QString& electricalHigh, QString& engLow, QString& engHigh);

IssueFill fillFromSetup(const TagSetup& setup, const FillContext& ctx);

// ---- Delayed start text ----
// The dialog's Delay_Start_DateTime_String: the date and time in the forms' own form (the
// locale's short date with the year in full, a space and the locale's time).
QString delayStartText(const QDateTime& start);
// Reads such a text back (also as typed over); nullopt for "Not Set" or anything else.
std::optional<QDateTime> parseDelayStartText(const QString& text);

// ---- Request ----
struct DialogSettings {
    int loggerType = 0;
    QString rateItem;
    int ratePosition = -1;
    std::optional<QDateTime> delayedStart;
    QString highAlarmText;
    QString lowAlarmText;
    int highDelay = 0;
    int lowDelay = 0;
    qint32 customerTag = 0;
    int logSize = 0;
    int ledOption = -1;     // optLED_FLASH index 1..4
    int bleepOption = -1;   // optBLEEP_RATE index 0..4
    QStringList manifests;
    int probeCode = 1;
    EngineeringBlock engineering;
    QChar decimalChar = u'.';
};
// The request the issue sequences take. An alarm level that is not a number is not set.
IssueRequest buildIssueRequest(const DialogSettings& s);

} // namespace kalvix::serial::issuedialog
