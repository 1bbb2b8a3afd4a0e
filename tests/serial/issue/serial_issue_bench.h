#pragma once
// A simulated serial logger on the reader for the issue sequence's tests: read as the issue
// dialog reads it, issued with a recording progress view, and the request the tests issue.
#include "serial/download/logger_read.h"
#include "serial/issue/serial_issue.h"
#include "serial/tag_link.h"
#include "shell/types/app_config.h"
#include "shell/types/tag_setup.h"
#include "support/fake_clock.h"
#include "support/scripted_prompts.h"
#include "support/serial_sim/in_process_logger.h"

#include <QDateTime>
#include <QStringList>

#include <functional>

namespace kalvix::test {

inline bool processType(int t) { return t == 9 || t == 10 || (t >= 14 && t <= 17); }
inline bool delayedType(int t) { return t == 3 || t == 4 || t == 6 || t == 7 || t == 8 || t == 10 || t == 15 || t == 17; }

// A progress view that can act on a printed step (to make the logger fail right after it).
class StepProgress final : public serial::IssueProgressView {
public:
    void showProgress() override { visible = true; }
    void hideProgress() override { visible = false; }
    bool progressVisible() const override { return visible; }
    void printLine(const QString& line) override
    {
        lines.append(line);
        if (onLine)
            onLine(line);
    }
    double progressValue() const override { return value; }
    void setProgressValue(double v) override { value = v; }
    bool hasLine(const QString& l) const { return lines.contains(l); }

    bool visible = false;
    double value = 0;
    QStringList lines;
    std::function<void(const QString&)> onLine;
};

// One simulated logger on the reader, read as the issue dialog would have read it.
class IssueBench {
public:
    explicit IssueBench(int type) : logger(type), link(&logger.host(), logger.loop())
    {
        logger.host().open();
        serial::setTagLink(&link);
        logger.sim().setClockSource([] { return LoggerSimulator::toLoggerSeconds(appClock().now()); });
        TAG_SETUP = TagSetup{};
        App_Config& c = appConfig();
        c.Company_Name = QStringLiteral("Kestraven Test Ltd");
        c.Reader_Family = type <= 4 ? 1 : 5;
        c.Temperature_Scale = 0;
        c.Pass_Code = serial::kDefaultPassCode;
        c.Prompt_For_Passcode = false;
        c.Cal_Interval = 0;
        serial::readEnvironment() = serial::ReadEnvironment{};
        serial::readEnvironment().showMessagePanel = [this](const QString& text, int) { readPanels.append(text); };
        env.showMessagePanel = [this](const QString& text, int) { panels.append(text); };
        env.readerPower = [this](bool on) { readerOn = on; };
        env.showOwnerManifest = [this] { TAG_SETUP.Owner_Manifest_Text = ownerText; };
        // A type-1 logger that is not logging is read for its settings only for the issue.
        if (type == 1)
            serial::readEnvironment().issueDialogOpen = [] { return true; };
    }
    ~IssueBench()
    {
        serial::setTagLink(nullptr);
        serial::readEnvironment() = serial::ReadEnvironment{};
    }

    bool read()
    {
        bool mk3 = false;
        serial::Read_Logger_Setup(mk3);
        return link.transaction().Error_Text.isEmpty();
    }

    serial::IssueResult issue(const serial::IssueRequest& r)
    {
        serial::SerialIssue issue(link, progress, env);
        return issue.issueLogger(r);
    }

    // The log as the read dialog downloads it; true when it was decoded.
    bool download() { return serial::Download_Logged_Data(); }

    LoggerSimulator& sim() { return logger.sim(); }
    int count(quint8 code) { return int(sim().commands().count(code)); }

    FakeClock clock;
    ScriptedPrompts prompts;
    InProcessLogger logger;
    serial::TagLink link;
    StepProgress progress;
    serial::IssueEnvironment env;
    QStringList panels;
    QStringList readPanels;
    bool readerOn = false;
    QString ownerText = QStringLiteral("Owned by Kestraven");
};

// The settings the tests issue with: alarms, manifests, probe and engineering units set, a
// delayed start on the types that have one.
inline serial::IssueRequest requestFor(int type)
{
    serial::IssueRequest r;
    r.sampleRateText = QStringLiteral("5 Minutes *300");
    r.sampleRateIndex = 9;     // 10 minutes in the list of types 1 and 2
    r.highAlarmLevel = processType(type) ? 17.5 : 8.0;
    r.lowAlarmLevel = processType(type) ? 4.25 : -10.25;
    r.highAlarmDelay = 3;
    r.lowAlarmDelay = 7;
    r.customerTagNumber = 90210 + type;
    r.logSize = 4000;
    r.ledFlashOption = 2;      // 6 s
    r.bleepOption = 2;         // 12 s
    if (type <= 2)
        r.manifests = {QStringLiteral("Line one of the manifest"), QStringLiteral("Line two")};
    else
        r.manifests = {QStringLiteral("Vaccines"), QStringLiteral(""), QStringLiteral("Cold room 4"), QStringLiteral("Route B")};
    r.probeCode = 2;
    r.engineering = serial::EngineeringBlock{-12.5f, 3.25f, QStringLiteral("kPa"), QStringLiteral("Line pressure")};
    if (delayedType(type))
        r.delayedStart = QDateTime(QDate(2026, 12, 14), QTime(12, 0, 0));
    return r;
}

} // namespace kalvix::test
