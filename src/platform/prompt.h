#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace kalvix {

// Every modal question, input box and message of the program goes through one prompt
// service. The application installs the window implementation; tests install a scripted
// one, so no test ever blocks on a dialog.

enum class PromptButtons { Ok, OkCancel, AbortRetryIgnore, YesNoCancel, YesNo, RetryCancel };
enum class PromptIcon { None, Critical, Question, Exclamation, Information, Application };

// The platform's message-box results; 0 is a timed box that closed itself.
enum class PromptResult { TimedOut = 0, Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

struct MessageRequest {
    QString title;
    QString text;
    PromptButtons buttons = PromptButtons::Ok;
    PromptIcon icon = PromptIcon::None;
    int defaultButton = 1;        // 1-based position of the default button
    int timeoutSeconds = 0;       // 0: waits for the user
    QStringList buttonLabels;     // replaces the standard labels in order, where given
    QString iconPath;             // a picture of the program's own, for PromptIcon::Application
};

struct InputRequest {
    QString title;
    QString prompt;
    QString defaultText;
    bool masked = false;          // a secret: echoed as bullets, never logged
    int maxLength = 0;            // 0: unlimited
};

class PromptService {
public:
    virtual ~PromptService() = default;
    virtual PromptResult message(const MessageRequest& request) = 0;
    // nullopt when the user cancels.
    virtual std::optional<QString> input(const InputRequest& request) = 0;
};

PromptService& prompts();
// While one of these is alive on a thread, the boxes that thread asks for that only inform (OK
// alone) wait, and are shown in order when the outermost one ends (a question is never held
// back). So a routine that holds what others wait for (a data file's lock) can say what it
// found without holding it while the box waits for the user: it ends its hold first.
class DeferredMessages {
public:
    DeferredMessages();
    ~DeferredMessages();
    DeferredMessages(const DeferredMessages&) = delete;
    DeferredMessages& operator=(const DeferredMessages&) = delete;
};

// Installs the service for the whole program; nullptr restores the default, which answers
// every message with its default button and every input with Cancel (and logs nothing).
void setPromptService(PromptService* service);

} // namespace kalvix
