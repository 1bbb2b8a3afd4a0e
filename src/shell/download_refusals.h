#pragma once

#include <QString>

// What the user is told when a read refuses what a logger sent, before anything of it is kept
// (and when the open refuses a stored download that claims more than its logger holds): texts
// of the language file, English where a file lacks them.
namespace kalvix {

// readings claimed where a logger of the type holds at most limit.
QString readingsBeyondMemoryText(int loggerType, qint64 readings, qint64 limit);
// The readings received are not the ones the logger's count calls for.
QString readingsNotAsCountedText(qint64 expected, qint64 received);
// Readings of no channel: every channel of the logger is switched off.
QString noChannelLoggedText();
// A time of the download (a day value) that a data file cannot hold, which holds first to last.
QString timeBeyondFileText(double time, double first, double last);

// A logger read that holds fewer readings than a graph (and so a data file) takes. Day values;
// a time of 0 is not known and is left out.
// Waits for its delayed start, its first reading due then.
QString waitingForStartText(double firstReadingDue);
// Waits for its start trigger (a magnet, a level), which no clock can tell.
QString waitingForTriggerText();
// Holds too few readings; nextReadingDue: when its next reading is due, while it logs.
QString tooFewReadingsText(double nextReadingDue = 0);

} // namespace kalvix
