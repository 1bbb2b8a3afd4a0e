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

// The error texts of a transaction that stops, in the current language: a logger of a type the
// step has no command for, a password check the logger did not answer, a logger that raised its
// error flag, an identity that names no known logger (the serial probe's box, and a tag's
// identity for the Mk3 read).
QString unknownLoggerText();
QString passwordCheckText();
QString tagErrorFlagText();
QString unknownLoggerTypeFoundText();
QString unknownLoggerTypeText();
// A read's own: a calibration the user chose not to replace by the default, and a log whose
// checksum failed twice (the question, and the error text after No).
QString badCalibrationText();
QString logChecksumQuestion();
QString logChecksumFailText();

// Why a serial port could not be opened or written, in the current language: a device that is
// not there, one another program holds.
QString portMissingText();
QString portBusyText();
// The system's reason a serial port failed, which Qt gives as its text of the errno (the
// system's, in the desktop's language), said in the current language: the port's own words for
// the errors a port meets, the words of the errors met on a disk, and any other reason as the
// system's own words, named as such.
QString portSystemErrorText(const QString& systemText);

} // namespace kalvix::serial
