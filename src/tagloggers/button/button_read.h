#pragma once

#include "datafiles/model/data_sets.h"
#include "shell/read_outcome.h"

#include <QString>

namespace kalvix::onewire {
class OneWireLogger;
struct MissionState;
}

// Finding the adapter and the button, and the read that maps the button's family to its
// logger type and downloads it (button_download.h). Messages are the texts the user sees;
// "" means all went well.
namespace kalvix::button {

// Configure_OneWire_Control: adapter type and port from the settings (port 99, "not set",
// passes 0).
void configureOneWireControl(onewire::OneWireLogger& logger);

// The message of a SetUpAdapter status; "" when the adapter is ready. A status the program
// does not know is a failure whose message carries the code.
QString adapterSetupMessage(int status);

// Panel 1's adapter name by [ONEWIRE] ADAPTER; "?" for a code without a name.
QString adapterName(int adapterType);

// Search_OneWire_Adapter: "" when the adapter is ready.
QString searchOneWireAdapter(onewire::OneWireLogger& logger);
// Check_OneWire_Device: "" when a served button of the maker is ready; keeps its serial in
// TAG_SETUP.Manufacturer_Serial_No.
QString checkOneWireDevice(onewire::OneWireLogger& logger);

// Read_Button_Logger: download false reads the configuration only. Leaves the data set as item
// 1 of Logger_Collection; returns "" or the message to show.
QString readButtonLogger(onewire::OneWireLogger& logger, bool download);

// Read_Button_For_Form from the read window: the download of the button on the adapter into
// item 1 of Logger_Collection (and its trace); "" or the message to show.
QString readButtonForReadWindow(onewire::OneWireLogger& logger);

// The 1-Wire progress event on the read window (its caption and bar), when it is open.
void showDownloadProgress(int maximum, int minimum, int value);
// The caption the event gives: p% after the current caption's text up to its first full stop,
// or after the temperature or humidity download text.
QString downloadProgressCaption(const QString& current, bool humidityRead, int maximum, int minimum, int value);

// What the read window shows after a button read: a box, or the download on the graph; and
// how the status bar tells the read.
struct ButtonReadOutcome {
    enum class Kind { Box, Graph } kind = Kind::Graph;
    QString text;
    bool warning = false;         // a warning box (else information)
    bool withAppIcon = false;     // the box with the program's icon (a battery that may be empty)
    ReadOutcome read;
};
// After a failed read: errorText as the read gave it, errorFileText what the error file says.
ButtonReadOutcome buttonReadFailure(const QString& errorText, const QString& errorFileText);
// The read ended on the note that the mission holds too few readings yet while the button is
// logging (its delayed start or its next reading still to come): nothing went wrong.
bool buttonAwaitsReadings(const QString& errorText, const onewire::MissionState& mission);
// Such a read as the user is told it: an information that the button waits for its delayed
// start and when its first reading is due, or that it holds too few readings yet and when its
// next one is due (as far as that lies ahead). sampleRateDays: the mission's; now: day value.
ButtonReadOutcome buttonAwaitingOutcome(const onewire::MissionState& mission, double sampleRateDays, double now);
// After a good read of dataSet; loggingDisabled as the button reports it.
ButtonReadOutcome buttonReadSuccess(const iButton_Class& dataSet, bool loggingDisabled);
// The countdown box's text for a start delay of delayMinutes still to run.
QString delayCountdownText(qint32 delayMinutes);

// The 1-Wire control's error file and the message of a fresh entry ("" when none).
QString oneWireErrorFilePath();
QString Read_OneWire_Error_File();
void Delete_OneWire_Error_File();

} // namespace kalvix::button
