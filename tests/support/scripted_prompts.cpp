/*
 * Answers the program's message and input prompts from queues a test fills, oldest answer first,
 * and records each request before looking for an answer. Instances nest: each remembers the one
 * installed before it and puts it back at its end, so they must be destroyed in the reverse order
 * of their construction.
 */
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
    // Taken out for this one call: still installed, it would be handed its own request again
    // without end.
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
    // Taken apart rather than copied whole: g++ 12 takes a copied empty optional for one whose
    // text is used uninitialised.
    const bool given = m_inputAnswers.front().has_value();
    QString text = given ? *m_inputAnswers.front() : QString();
    m_inputAnswers.pop_front();
    if (!given)
        return std::nullopt;
    return text;
}

QStringList ScriptedPrompts::messageTexts() const
{
    QStringList out;
    for (const auto& m : m_messages)
        out << m.text;
    return out;
}

} // namespace kalvix::test
