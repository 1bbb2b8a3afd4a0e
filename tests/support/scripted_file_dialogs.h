#pragma once

#include "platform/file_dialogs.h"

#include <QList>

#include <deque>

namespace kalvix::test {

// Answers save dialogs from a script (nullopt: Cancel) and records every request; installs
// itself for its lifetime. A dialog without a scripted answer is cancelled.
class ScriptedFileDialogs final : public FileDialogService {
public:
    ScriptedFileDialogs() { setFileDialogService(this); }
    ~ScriptedFileDialogs() override { setFileDialogService(nullptr); }
    void answer(std::optional<QString> name) { m_answers.push_back(std::move(name)); }
    std::optional<QString> saveFileName(const SaveFileRequest& request) override
    {
        m_requests.append(request);
        if (m_answers.empty())
            return std::nullopt;
        // Taken apart rather than copied whole: g++ 12 takes a copied empty optional for one
        // whose text is used uninitialised.
        const bool given = m_answers.front().has_value();
        QString name = given ? *m_answers.front() : QString();
        m_answers.pop_front();
        if (!given)
            return std::nullopt;
        return name;
    }
    const QList<SaveFileRequest>& requests() const { return m_requests; }

private:
    std::deque<std::optional<QString>> m_answers;
    QList<SaveFileRequest> m_requests;
};

} // namespace kalvix::test
