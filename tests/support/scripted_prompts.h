#pragma once

#include "platform/prompt.h"

#include <QList>
#include <deque>

namespace kalvix::test {

// A prompt service that answers from a script and records every question asked.
// Installed for its lifetime. An unscripted message gets its default button, an unscripted
// input gets Cancel; both are recorded so a test can assert on them.
class ScriptedPrompts final : public PromptService {
public:
    ScriptedPrompts();
    ~ScriptedPrompts() override;

    void answer(PromptResult result) { m_messageAnswers.push_back(result); }
    void answerInput(std::optional<QString> text) { m_inputAnswers.push_back(std::move(text)); }

    PromptResult message(const MessageRequest& request) override;
    std::optional<QString> input(const InputRequest& request) override;

    const QList<MessageRequest>& messages() const { return m_messages; }
    const QList<InputRequest>& inputs() const { return m_inputs; }
    // Texts of every message asked so far, in order.
    QStringList messageTexts() const;
    int unansweredCount() const { return int(m_messageAnswers.size() + m_inputAnswers.size()); }

private:
    PromptService* m_previous = nullptr;
    std::deque<PromptResult> m_messageAnswers;
    std::deque<std::optional<QString>> m_inputAnswers;
    QList<MessageRequest> m_messages;
    QList<InputRequest> m_inputs;
};

} // namespace kalvix::test
