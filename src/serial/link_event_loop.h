#pragma once

#include <functional>
#include <memory>
#include <vector>

// How a serial transaction waits: one-shot timers and a step that lets the next thing happen
// (bytes arriving, a timer firing, a button being pressed). The program uses the Qt event
// loop; tests can run the same protocol in virtual time.
namespace kalvix::serial {

class LinkTimer {
public:
    virtual ~LinkTimer() = default;
    // Starts, or restarts, the one-shot timer.
    virtual void start(int ms) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    void setCallback(std::function<void()> callback) { m_callback = std::move(callback); }

protected:
    void fire()
    {
        if (m_callback)
            m_callback();
    }

private:
    std::function<void()> m_callback;
};

class LinkEventLoop {
public:
    virtual ~LinkEventLoop() = default;
    virtual std::unique_ptr<LinkTimer> createTimer() = 0;
    // Runs until something has happened; false when nothing can happen any more (then the
    // waiting transaction gives up instead of hanging).
    virtual bool waitForActivity() = 0;
};

// The application's event loop with QTimer (precise) timers.
class QtLinkEventLoop final : public LinkEventLoop {
public:
    std::unique_ptr<LinkTimer> createTimer() override;
    bool waitForActivity() override;
};

// Virtual time on appClock(): a wait first delivers work from the registered sources (for
// example an in-process pipe to a simulated logger); when there is none it moves the clock
// to the earliest timer and fires it. Deterministic and instant with a fake clock.
class VirtualLinkEventLoop final : public LinkEventLoop {
public:
    VirtualLinkEventLoop();
    ~VirtualLinkEventLoop() override;
    // A source returns true when it delivered something.
    void addSource(std::function<bool()> source) { m_sources.push_back(std::move(source)); }
    std::unique_ptr<LinkTimer> createTimer() override;
    bool waitForActivity() override;

    class Timer;

private:
    friend class Timer;
    std::vector<std::function<bool()>> m_sources;
    std::vector<Timer*> m_timers;
};

} // namespace kalvix::serial
