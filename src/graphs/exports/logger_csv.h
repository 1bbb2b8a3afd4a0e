#pragma once

#include "shell/types/tag_readings.h"
#include "shell/types/tag_setup.h"

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>

#include <functional>

// The single-logger CSV file: a serial download (its header record and decoded readings) as
// comma-separated text for spreadsheets and e-mail. Header block with the logger's identity,
// dates, manifests and alarm setpoints, one line per reading, an end marker.
namespace kalvix::graphs {

// The settings the file is written under; fromAppConfig() takes the program's.
struct LoggerCsvOptions {
    QChar decimalChar = QLatin1Char('.');  // a comma makes ";" the separator
    int temperatureScale = 0;              // 0 C, 1 F (readings are stored in C)
    bool temperatureReadings = true;
    bool electricalView = false;           // process loggers shown in mA or V
    double valueScale = 1.0;               // the store multiplier of the download
    QString temperatureUnit = QStringLiteral("°C");
    QString createdText;                   // date and time the file is made, as shown
    // A date value as the user's locale writes it (with or without the time).
    std::function<QString(double dayValue, bool withTime)> dateText;
    // The header's label-value lines in one form, "label = value" (the translations); false:
    // each English line with the join it has always had.
    bool oneHeaderForm = false;

    static LoggerCsvOptions fromAppConfig();
};

// The separator: ";" where the decimal character is a comma, else ",".
QChar loggerCsvSeparator(QChar decimalChar);

// The file's lines, without line ends. Fields that hold the separator, a quote or a line
// break are quoted, so that no manifest or date text can shift a column.
QStringList loggerCsvLines(const TagSetup& setup, const QVector<Tag_Reading>& readings, const LoggerCsvOptions& options);

// Writes the current download (TAG_SETUP and Tag_Readings under the program's settings) to
// path, replacing a file there. False with the reason in *error when the file could not be
// written; an old file of that name is then left as it was.
bool Write_Logger_CSV(const QString& path, QString* error = nullptr);

} // namespace kalvix::graphs
