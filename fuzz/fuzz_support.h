#pragma once

#include "platform/clock.h"
#include "platform/prompt.h"

#include <QCoreApplication>
#include <QDateTime>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// What every fuzz target shares: virtual time (no run waits for a real time-out), a prompt
// service that answers every question with its first choice of going on, the application
// object Qt expects, and a reader of the fuzz bytes.
namespace kalvix::fuzz {

class VirtualClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime(QDate(2026, 12, 14), QTime(10, 0, 0)).addMSecs(m_elapsed); }
    qint64 elapsedMs() const override { return m_elapsed; }
    void sleepMs(int ms) override { m_elapsed += ms > 0 ? ms : 0; }

private:
    qint64 m_elapsed = 0;
};

// Yes to "go on loading?", OK to every notice, Cancel to every text input.
class GoOnPrompts final : public PromptService {
public:
    PromptResult message(const MessageRequest& r) override
    {
        ++messages;
        lastText = r.text;
        switch (r.buttons) {
        case PromptButtons::YesNo:
        case PromptButtons::YesNoCancel: return PromptResult::Yes;
        case PromptButtons::RetryCancel: return PromptResult::Cancel;
        case PromptButtons::AbortRetryIgnore: return PromptResult::Abort;
        default: return PromptResult::Ok;
        }
    }
    std::optional<QString> input(const InputRequest&) override { return std::nullopt; }

    int messages = 0;
    QString lastText;
};

// The Qt application, the clock and the prompts, made once for the whole run.
inline void initialise()
{
    static int argc = 1;
    static char name[] = "kalvix-fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static VirtualClock clock;
    static GoOnPrompts service;
    setAppClock(&clock);
    setPromptService(&service);
}

inline GoOnPrompts& goOnPrompts() { return static_cast<GoOnPrompts&>(prompts()); }

// Takes values off the front of the fuzz bytes; zeros once they run out.
class Input {
public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    size_t left() const { return m_size - m_pos; }
    uint8_t byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    template <typename T>
    T value()
    {
        T v{};
        const size_t n = std::min(sizeof(T), left());
        std::memcpy(&v, m_data + m_pos, n);
        m_pos += n;
        return v;
    }
    QByteArray bytes(size_t n)
    {
        n = std::min(n, left());
        QByteArray b(reinterpret_cast<const char*>(m_data + m_pos), qsizetype(n));
        m_pos += n;
        return b;
    }
    QByteArray rest() { return bytes(left()); }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// A broken promise of the code under test: reported like a crash.
#define KALVIX_FUZZ_CHECK(cond)                                                                     \
    do {                                                                                            \
        if (!(cond)) {                                                                              \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);          \
            std::abort();                                                                           \
        }                                                                                           \
    } while (false)

} // namespace kalvix::fuzz
