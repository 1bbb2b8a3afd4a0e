#pragma once

#include "shell/form_strings.h"

#include <QString>
#include <QTime>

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

// A start or end time of the mission as the dialog shows it: "h:mm:ss AM/PM" in English, the
// 24-hour "H:mm:ss" in the other interface languages, whose users do not count in AM and PM.
QString issueClockText(QTime time);

// The title of the two-point calibration frame for the quantity chosen.
QString twoPointCalibrationTitle(bool humidity);

} // namespace kalvix::serial::issuedialog
