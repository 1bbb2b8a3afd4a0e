#pragma once

#include "shell/form_strings.h"

#include <QString>

#include <vector>

namespace kalvix::serial::issuedialog {

// The texts frmIssue_Tag receives in the current language when it loads. readerFamily and
// loggerType choose the maximum-delay label and the electrical range line.
std::vector<FormText> issueTagFormTexts(int readerFamily, int loggerType);

// The seconds each LED blink choice optLED_FLASH(1) to (4) and each in-alarm bleep choice
// optBLEEP_RATE(0) to (4) stands for; 0 is "OFF".
inline constexpr int kLedBlinkSeconds[] = {0, 4, 6, 8, 10};
inline constexpr int kBleepSeconds[] = {0, 6, 12, 30, 60};

// A blink or bleep choice in the interface language: "OFF", or the seconds and the
// language's short word for them ("6 Sec", "6 Sek.").
QString rateChoiceText(int seconds);

// The humidity channel's resolution: "0.64% ( 8 Bit )" with the percentage first, else
// "8 Bit ( 0.64% )", in the forms' decimal character and the interface language's form.
QString humidityResolutionText(bool eightBit, bool percentFirst);

// The title of the two-point calibration frame for the quantity chosen.
QString twoPointCalibrationTitle(bool humidity);

} // namespace kalvix::serial::issuedialog
