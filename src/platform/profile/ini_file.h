#pragma once

#include <QString>
#include <QtGlobal>

// Access to the program's INI files (main settings, language files, device histories) with the
// semantics the whole program relies on:
//  - sections and keys are matched without regard to letter case; the first matching section
//    and, in it, the first matching key win;
//  - a value is trimmed and one pair of enclosing quotes ("..." or '...') is removed;
//  - "?" marks anything absent: a missing file, section or key, and an empty value;
//  - a read returns at most maxLen - 1 characters;
//  - a write replaces the value in place, keeping every other line of the file with its
//    comments and order, and creates the file, the section or the key when missing.
// Files are read as UTF-8 line by line, a line that is not valid UTF-8 as Windows-1252, with
// CR LF, LF or CR line ends; they are written as UTF-8 keeping the file's line ends (CR LF for
// a new file). A section or key name that could not be found again once written (a line
// break, ']' in a section, '=' in a key...) is refused.
// A write goes to a temporary file beside the target that then replaces it, so a crash or a
// full disk never leaves a half-written file; the permissions of an existing file are kept.
namespace kalvix {

// The "absent" mark.
inline const QString kIniAbsent = QStringLiteral("?");

// Value of [section] key of the file at path, or "?". A path that is not a regular, visible
// file reads as missing and reports "file missing, file = <path>" to the diagnostic log (see
// setIniDiagnosticSink). maxLen is the size of the buffer the caller offers: 255 for ordinary
// texts and settings, 512 or 1024 for long help texts.
QString Read_Ini_String(const QString& path, const QString& section, const QString& key, int maxLen = 255);

// Writes value as [section] key of the file at path. Returns non-zero when the value was
// written and 0 when it was not (folder missing, not writable, path is a folder, disk full...);
// nothing is logged. Line breaks in the value are stored as blanks, so a value can never add
// lines of its own to the file.
qint32 Write_Ini_String(const QString& path, const QString& section, const QString& key, const QString& value);

// Removes [section] key from the file at path (every copy of it), keeping every other line.
// Non-zero when the key is gone afterwards (also when it was never there), 0 when the file
// could not be rewritten.
qint32 Delete_Ini_Key(const QString& path, const QString& section, const QString& key);

// Absolute value of the whole-number part of the number that starts the value of [section] key;
// 0 when the value is absent or does not begin with a number ("-12.7" gives 12).
qint32 Read_Ini_Number(const QString& path, const QString& section, const QString& key);

// The profile layer sits below the diagnostic log, so the log hands it the routine that writes
// a log line (the log does this by itself as soon as it is linked in). nullptr: nothing logged.
using IniDiagnosticSink = void (*)(const QString& line);
void setIniDiagnosticSink(IniDiagnosticSink sink);
IniDiagnosticSink iniDiagnosticSink();

} // namespace kalvix
