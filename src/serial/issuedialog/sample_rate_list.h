#pragma once

#include <QString>
#include <QStringList>

// The sample-rate list of the issue dialog: item texts carry their interval after a "*".
namespace kalvix::serial::issuedialog {

struct SampleRateContext {
    int loggerType = 0;
    bool oneWireFamily = false;     // reader family is the 1-Wire adapter
    bool wrapWhenFull = false;      // memory mode "Wrap when full" chosen (button loggers)
    bool limitFastRates = true;     // App_Config Limit_Fast_Rates
    bool dataSetLoaded = true;      // 1-Wire: a data set is loaded (else the list stays empty)
    QString softwareVersion;        // Software_Version of the serial logger
};

// Whether the logger may sample faster than once a minute.
bool subMinuteRatesAllowed(const SampleRateContext& ctx);
// True for the lists whose interval is (position + 1) minutes (types 1, 2, 11, and unknown types).
bool isMinuteIndexList(const SampleRateContext& ctx);
// The list items, in order.
QStringList buildSampleRateList(const SampleRateContext& ctx);

// Item texts (unit texts from the string table).
QString secondItem(int count);
QString minuteItem(int count);
QString hourItem(int count);
QString dayItem(int count);
QString disabledItem();
QString minuteIndexItem(int count);

// Interval in seconds of an item text: the number after the first "*", 0 without one.
int intervalSecondsFromText(const QString& itemText);
// Interval of the item at `position` of a list built for ctx (0 for an invalid position).
int intervalSeconds(const SampleRateContext& ctx, const QStringList& items, int position);

// Selection after a memory-mode change: position 5 when nothing was selected (empty text),
// else the first item with the same interval, else the last item.
int reselectAfterRebuild(const QString& previousItemText, const QStringList& newItems);

} // namespace kalvix::serial::issuedialog
