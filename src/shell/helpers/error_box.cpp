/*
 * Builds a message request with one OK button and hands it to the prompt service, using the
 * application name for an empty title.
 */
#include "shell/helpers/error_box.h"

#include "platform/prompt.h"

#include <QCoreApplication>

namespace kalvix::helpers {

void showWarning(const QString& title, const QString& text)
{
    MessageRequest r;
    r.title = title.isEmpty() ? QCoreApplication::applicationName() : title;
    r.text = text;
    r.buttons = PromptButtons::Ok;
    r.icon = PromptIcon::Exclamation;
    prompts().message(r);
}

} // namespace kalvix::helpers
