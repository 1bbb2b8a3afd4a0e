// Internal to the button download: the download's steps and the helpers their files share
// (button_download.cpp runs the attempts and finishes the data set, button_download_config.cpp
// reads the configuration, button_download_logs.cpp reads and checks the logs).
#pragma once

#include "datafiles/model/data_sets.h"
#include "datafiles/model/logger_collection.h"
#include "platform/onewire/onewire_logger.h"
#include "tagloggers/button/button_download.h"
#include "tagloggers/button/button_seams.h"

#include <QString>

#include <optional>

namespace kalvix::button::downloadsteps {

using onewire::OneWireLogger;

enum class Variant { Basic, Temperature, Humidity };
enum class Outcome { Done, NextAttempt, Failed };

inline constexpr qint16 kTrue = -1;

void log(const QString& text);
void pause(int ms);
QString lang(const char* section, const char* key);
// The read window's caption, when it is open.
void caption(const QString& text, bool logged = true);
// A value as a saved and reopened data file gives it back.
float quantise(float value, qint32 inputType);
float round2(double v);
float round1(double v);

// What a log read against the download's count found wrong. beyondMemory: more values than the
// memory can hold, which no second read mends.
struct LogProblem {
    bool beyondMemory = false;
    QString text;
};

class Download {
public:
    Download(OneWireLogger& logger, bool download, const QString& serial, int type)
        : m_logger(logger), m_download(download), m_serial(serial), m_type(type),
          m_variant(type == 11 ? Variant::Basic : type == 19 ? Variant::Humidity : Variant::Temperature)
    {
    }

    ButtonDownload run();

private:
    void reset();
    Outcome attempt();
    Outcome readConfiguration();
    Outcome readTemperatureLogs();
    Outcome readHumidityLogs();
    // Each try of a log read starts from an empty trace and record for the mission's count.
    void startLogRead(qint32 missionCount);
    void dropFastReadings(iButton_Log_Params_Class& p) const;
    void readReaderLog();
    void finish();
    ButtonDownload fail(const QString& error, bool alsoMessage = false);
    // seconds (worked out from the device's times) as the start delay of the first held
    // reading; false, with m_message, when the data set cannot hold it.
    bool setStartDelay(iButton_Log_Params_Class& p, double seconds);
    // What a log check found: Sound to go on with the log; Refused (m_message set) for a log
    // beyond the memory; Retry with the reason added to error and the mission state read again
    // into missionCount (a running mission may have taken a sample meanwhile).
    enum class LogVerdict { Sound, Retry, Refused };
    LogVerdict judgeLog(const std::optional<LogProblem>& problem, QString& error, qint32& missionCount);
    // The failure of a log read or a configuration read, in the interface language.
    QString logReadError() const;
    // text, followed by why the backend failed where it can tell (in the interface language).
    QString withReason(const QString& text, onewire::CallFailure why) const;

    OneWireLogger& m_logger;
    const bool m_download;
    const QString m_serial;
    const int m_type;
    const Variant m_variant;

    int m_counter = 4;
    iButton_Class m_ds;
    std::optional<TraceRecord> m_trace;
    ButtonReadRecord m_record;
    QString m_message;
    int m_family = 0;
    int m_rateSeconds = 0;
    onewire::MissionSettings m_settings;
    onewire::MissionState m_mission;
    // Why the mission state lacks its sample count (when it does), as the backend said it then.
    onewire::CallFailure m_countFailure = onewire::CallFailure::None;
    QString m_countError;
    bool m_temperatureLogged = true;
    bool m_humidityLogged = false;
};

} // namespace kalvix::button::downloadsteps
