#pragma once

#include "platform/mail/mail.h"

#include <QString>

// The e-mail of a graph without its window: the summary text, the checks before sending and
// the message handed to the mail client.
namespace kalvix {
struct TagSetup;
}

namespace kalvix::output {

// The summary of the download on screen: of the multi-channel graph's first data set when
// that window is open, else of the serial logger download (TAG_SETUP). Lines end "\r\n"; any
// other control character of the texts read from a logger or a file is a blank (showableLines).
QString Compose_Email_Body();
QString composeSerialLoggerBody(const TagSetup& tag);

// The rate text of a serial logger's sample interval (days): whole units for logger types 3 to 8,
// minutes for the others wherever minutes state the interval (sampleRateText).
QString serialRateText(qint32 loggerType, double sampleRateDays);

// The multi-channel summary's sample interval (days) as "hh:mm:ss", the clock wrapping at a
// day with the whole days before it ("2 Days", "1 Day 06:00:00").
QString multiChannelRateText(double days);

// Writes the CSV file the e-mail may attach, of the download the summary describes: the
// multi-channel graph's reading table while that window is open, else the serial logger's
// readings.
bool Write_Email_CSV(const QString& path, QString* error = nullptr);

enum class EmailCheck { Ok, NoAddress, NoSubject };
EmailCheck checkEmailFields(const QString& address, const QString& subject);

// The message of the window's fields: the subject cut to 64 characters and trimmed, the
// graph picture and (when asked) the CSV file of resFolder attached, in that order. A control
// character of the subject or the text (a NUL above all, at which the mail program's arguments
// would end) is a blank; the text keeps its line breaks.
mail::MailMessage emailMessage(const QString& address, const QString& subject, const QString& text, bool attachCsv,
                               const QString& resFolder);

// The working files of the e-mail in the "Res" folder.
QString emailPictureFile(const QString& resFolder);   // "email.bmp"
QString emailCsvFile(const QString& resFolder);       // "Email.CSV"

} // namespace kalvix::output
