#include "support/scripted_prompts.h"

namespace kalvix::test {

namespace {
PromptService* g_installed = nullptr;
}

ScriptedPrompts::ScriptedPrompts()
{
    m_previous = g_installed;
    g_installed = this;
    setPromptService(this);
}

ScriptedPrompts::~ScriptedPrompts()
{
    g_installed = m_previous;
    setPromptService(m_previous);
}

PromptResult ScriptedPrompts::message(const MessageRequest& request)
{
    m_messages.append(request);
    if (!m_messageAnswers.empty()) {
        const PromptResult r = m_messageAnswers.front();
        m_messageAnswers.pop_front();
        return r;
    }
    setPromptService(nullptr);
    const PromptResult r = prompts().message(request); // the headless default button
    setPromptService(this);
    return r;
}

std::optional<QString> ScriptedPrompts::input(const InputRequest& request)
{
    m_inputs.append(request);
    if (m_inputAnswers.empty())
        return std::nullopt;
    auto r = m_inputAnswers.front();
    m_inputAnswers.pop_front();
    return r;
}

QStringList ScriptedPrompts::messageTexts() const
{
    QStringList out;
    for (const auto& m : m_messages)
        out << m.text;
    return out;
}

} // namespace kalvix::test
