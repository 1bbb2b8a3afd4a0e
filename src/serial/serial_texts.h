#pragma once

#include <QString>

// The serial code's outlets: the diagnostic log and the program's resource texts.
namespace kalvix::serial {

// One line of the diagnostic log.
void logLine(const QString& message);

// Resource text id in the current language, or the English text when the table lacks it.
QString resourceText(int id, const char* english);

// Texts every issue shares, in the current language: the pass-code box's title, the notice that
// a pass-code left empty ends the issue, and the progress window's title.
QString tagPassCodeTitle();
QString tagNotIssuedText();
QString settingLoggerTitle();

} // namespace kalvix::serial
