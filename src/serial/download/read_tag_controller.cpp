#include "serial/download/read_tag_controller.h"

#include "platform/clock.h"
#include "platform/prompt.h"
#include "serial/decode/report_seam.h"
#include "serial/download/logger_read.h"
#include "serial/download/tag_info_texts.h"
#include "serial/serial_texts.h"
#include "serial/tag_link.h"
#include "shell/ole_date.h"
#include "shell/text_in_language.h"
#include "shell/types/app_config.h"
#include "shell/types/reader_family.h"
#include "shell/types/tag_setup.h"

#include <optional>

namespace kalvix::serial {

namespace {

// The serial read's outcome by the text it left: an issued logger that simply holds no or too
// few readings yet, its next reading still ahead, is waiting; any other text is a failure.
ReadOutcome serialOutcome(const QString& error)
{
    if (error.isEmpty())
        return ReadOutcome::downloaded();
    if (loggerAwaitsReadings(TAG_SETUP, error, oledate::fromDateTime(appClock().now())))
        return ReadOutcome::waiting(Text_Following_Language(error));
    return ReadOutcome::failed(Text_Following_Language(error));
}

} // namespace

ReadTagController::ReadTagController(ReadProgressView& view, ReadTagHooks hooks)
    : m_view(view), m_hooks(std::move(hooks))
{
}

bool ReadTagController::load()
{
    logLine(QStringLiteral("Read Logger"));
    if (TagLink* link = tagLink())
        link->transaction().Aborted = false;
    if (m_hooks.closeOtherWindows && !m_hooks.closeOtherWindows()) {
        logLine(QStringLiteral("Read cancelled: a window kept its unsaved download"));
        return false;
    }
    if (m_hooks.mainCommandsEnabled)
        m_hooks.mainCommandsEnabled(false);
    if (m_hooks.readerPower)
        m_hooks.readerPower(true);
    m_view.setCancelEnabled(false);
    m_view.setCaption(resourceText(233, "Initialising Reader.......Please Wait."));
    m_view.setProgressRange(0, 100);
    appConfig().Calibration_Valid = true;
    if (m_hooks.issueDialogOpen && m_hooks.issueDialogOpen())
        return true;
    downloadData();
    return true;
}

void ReadTagController::downloadData()
{
    m_view.showView();
    const int family = appConfig().Reader_Family;
    TagLink* link = tagLink();
    auto errorText = [link]() { return link ? link->transaction().Error_Text : QString(); };

    bool mk3 = false;
    std::optional<ReadOutcome> familyOutcome;
    if (isOneWireReaderCode(family)) {
        if (m_hooks.readButtonLogger)
            familyOutcome = m_hooks.readButtonLogger();
    } else {
        Read_Logger_Setup(mk3);
        if (mk3 && link) {
            link->transaction().Error_Text.clear();
            if (m_hooks.readMk3Logger)
                familyOutcome = m_hooks.readMk3Logger();
        }
    }

    const QString error = errorText();
    if (!error.isEmpty()) {
        // The button read shows its own outcome (its boxes depend on the 1-Wire error file).
        if (error != resourceText(226, "No comms from logger.") && !isOneWireReaderCode(family)) {
            // A failed read is an error the user must see and close: no box that goes by itself.
            MessageRequest box;
            box.text = error;
            box.icon = PromptIcon::Critical;
            prompts().message(box);
        }
    } else if (!isOneWireReaderCode(family) && !mk3) {
        Download_Logged_Data();
    }
    if (m_hooks.readerPower)
        m_hooks.readerPower(false);
    m_view.readFinished(familyOutcome ? *familyOutcome : serialOutcome(errorText()));
}

void ReadTagController::cancelDownload()
{
    TagLink* link = tagLink();
    if (SerialLoggerRead* read = currentRead())
        read->cancel();
    else if (link)
        link->cancel(resourceText(222, "Download aborted by user."));
}

void ReadTagController::unload()
{
    if (m_hooks.readerPower)
        m_hooks.readerPower(false);
    if (m_hooks.mainCommandsEnabled)
        m_hooks.mainCommandsEnabled(true);
}

} // namespace kalvix::serial
