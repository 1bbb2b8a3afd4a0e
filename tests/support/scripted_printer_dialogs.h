#pragma once

#include "platform/ui/printer_dialogs.h"

#include <QList>

#include <deque>
#include <functional>

class QPrinter;

namespace kalvix::test {

// Answers printer set-up dialogs from a script: each answer makes the user's choices on the
// printer (output file, paper, orientation) and accepts, or cancels when empty. Records every
// request; installs itself for its lifetime. A dialog without a scripted answer is cancelled.
class ScriptedPrinterDialogs final : public PrinterDialogService {
public:
    using Choice = std::function<void(QPrinter&)>;
    ScriptedPrinterDialogs() { setPrinterDialogService(this); }
    ~ScriptedPrinterDialogs() override { setPrinterDialogService(nullptr); }
    void answer(Choice choice) { m_answers.push_back(std::move(choice)); }
    void cancelNext() { m_answers.push_back({}); }
    bool setupPrinter(QPrinter& printer, const PrinterSetupRequest& request) override
    {
        m_requests.append(request);
        if (m_answers.empty())
            return false;
        const Choice choice = m_answers.front();
        m_answers.pop_front();
        if (!choice)
            return false;
        choice(printer);
        return true;
    }
    const QList<PrinterSetupRequest>& requests() const { return m_requests; }

private:
    std::deque<Choice> m_answers;
    QList<PrinterSetupRequest> m_requests;
};

} // namespace kalvix::test
