#pragma once
// A logger read on the simulated serial port through the program main() puts together, its
// download on the report graph: the set-up of the tests that drive the report graph's print,
// preview, table print and export commands.
#include "app/app_program.h"
#include "graphs/ui/exports/table_print_window.h"
#include "shell/dispatcher.h"
#include "shell/dispatcher_hooks.h"
#include "shell/types/app_config.h"
#include "shell/types/tag_readings.h"
#include "shell/types/tag_setup.h"
#include "shell/ui/form_utils.h"
#include "support/scripted_file_dialogs.h"
#include "support/scripted_prompts.h"
#include "support/serial_sim/pty_logger_server.h"
#include "support/temp_data_root.h"

#include <gtest/gtest.h>

#include <utility>

namespace kalvix::test {

class ReportGraphWiring : public ::testing::Test {
protected:
    // The serial number the simulated logger reports, and its logger type.
    explicit ReportGraphWiring(QString serialNumber, int loggerType = 3)
        : server(loggerType), m_serialNumber(std::move(serialNumber))
    {
    }

    void SetUp() override
    {
        appConfig() = App_Config{};
        TAG_SETUP = TagSetup{};
        Tag_Readings.clear();
        appConfig().Ask_Log_Descriptor = false;
        appConfig().Logger_File_Path = root.path();
    }
    void TearDown() override
    {
        graphs::setTablePrintDialog({});
        pump();
    }

    // The logger (a temperature logger unless told) with `readings` readings read through the
    // program's Read command; true once the report graph shows them.
    bool readLogger(AppProgram& p, int readings)
    {
        server.withSimulator([readings, serial = m_serialNumber](LoggerSimulator& sim) {
            sim.preloadMission(readings, 300);
            sim.state().serialNumber = serial;
        });
        if (!server.start())
            return false;
        appConfig().Reader_Family = 5;
        appConfig().Serial_Port = 0;
        appConfig().Serial_Port_Name = server.devicePath();
        shellHooks().openCommPort();
        if (!p.reader.portOpen())
            return false;
        Do_Main_Action(3);
        return Is_Form_Loaded(QStringLiteral("frmGraphRpt"));
    }

    TempDataRoot root;
    ScriptedPrompts prompts;
    ScriptedFileDialogs files;
    PtyLoggerServer server;

private:
    QString m_serialNumber;
};

} // namespace kalvix::test

// Reads the logger through the fixture's readLogger(p, ...), or skips the test where the machine
// gives no pseudo-terminal for the simulated logger.
#define READ_OR_SKIP(...)                                                                                    \
    if (!readLogger(__VA_ARGS__))                                                                            \
        GTEST_SKIP() << "no simulated logger on a pseudo-terminal: " << server.error().toStdString() << " "  \
                     << prompts.messageTexts().join('|').toStdString();
