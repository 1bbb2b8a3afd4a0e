#pragma once

#include "platform/netlogger/network_logger_control.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <vector>

// The device list's rows: per logger the type, status, log set-up, alarm states, hardware and
// calibration records turned into the seven column texts and their colour marks; the
// calibration warnings of one fill; the row refresh of a mouse press.
namespace kalvix::network {

using namespace kalvix::netlogger;

// Language texts of section [USB_MAP_FORM] by key (the window passes Language_Text).
using MapText = std::function<QString(const QString& key)>;

enum class CalibrationMark { None, DueSoon, Overdue };

struct DeviceRow {
    QString serial;
    QString key;             // "SER=" + serial
    QString serialText;      // column 1: two blanks and the serial
    QString typeText;        // column 2
    QString location;        // column 3
    QString stateText;       // column 4
    QString readingsText;    // column 5
    QString batteryText;     // column 6
    bool batteryLow = false; // column 6 in red
    QString calibrationText; // column 7
    CalibrationMark calibration = CalibrationMark::None;
    bool alarm = false;      // image 3 instead of 1
    // What the popup's enabling needs.
    qint32 systemState = 0;
    qint32 readingsShown = 0;
    bool wrapWhenFull = false;
};

// The state's text: the key of the state (Nap, Logging, Monitor, Calibrate, Trigger, Full,
// New) or "Unknown".
QString stateText(qint32 systemState, const MapText& text);

// Columns 4 and 5 from the status and log set-up, with the count adjustments of the list
// (the memory's maximum when the count passed it without wrapping; 0 in the states that
// keep no mission; the log size one more in active states and at least 600). fullClamp: the
// popup's refresh limits the readings to the maximum only when the logger is full.
struct ReadingsColumns {
    QString stateText;
    QString readingsText;
    qint32 readings = 0;
};
ReadingsColumns readingsColumns(const NetworkStatusRecord& status, const NetworkLogSetupRecord& setup,
                                const MapText& text, bool fullClamp = false);

// The calibration mark: overdue when the calibration date plus the interval (calendar months)
// lies before now, due soon when the date plus the interval less one month does; none when
// the interval is 0.
CalibrationMark calibrationMark(double calibrationDate, int intervalMonths, const QDateTime& now);

struct DeviceListFill {
    QList<DeviceRow> rows;
    bool overdue = false;
    bool dueSoon = false;
    qint32 lastStatus = 0;   // Device_Status after the fill
};

// The one calibration message of a fill: the overdue text when a logger is overdue, else the
// due-soon text when one is due soon, each followed by the serial numbers of the loggers it is
// about; empty when none is.
QString calibrationWarning(const DeviceListFill& fill, const QString& overdueText, const QString& dueSoonText,
                           const QString& serialTitle);

// What the device list says when the bus listed more loggers than kMaxBusLoggers.
QString busListCutMessage();

// Reads every logger in order; a logger whose reads fail is left out without a message.
DeviceListFill fillDeviceList(NetworkLoggerControl& control, const QStringList& serials, int calIntervalMonths,
                              const QDateTime& now, const MapText& text,
                              const std::function<QString(double)>& dateText);

// Re-reads a row's status, alarm states and log set-up (a mouse press on it). False (status
// in status) when a read failed: the row stays as it was.
bool refreshDeviceRow(NetworkLoggerControl& control, DeviceRow& row, qint32& status, const MapText& text);

// Which popup commands a logger allows.
struct PopupEnabling {
    bool download = false;
    bool manifest = false;
    bool realtime = false;
};
PopupEnabling popupEnabling(qint32 systemState, qint32 readings, bool wrapWhenFull);

// Widths of the list's columns: each at least what its heading and texts need (`needs`), the
// room left in `available` shared out as the list shares it (the first and last columns half
// as wide again as the others), so that the columns fill the list exactly. When they need more
// than there is, each gets what it needs and their sum is more than `available`.
std::vector<int> deviceListColumnWidths(const std::vector<int>& needs, int available);

// The serial a command takes from its caption: the text after the first ":", trimmed (the
// whole caption, trimmed, when it has no colon).
QString serialFromCaption(const QString& caption);

} // namespace kalvix::network
