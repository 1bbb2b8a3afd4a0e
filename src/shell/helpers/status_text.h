#pragma once

#include <QString>

#include <functional>
#include <utility>

namespace kalvix {

// A status-bar text: a fixed one (a device's or an adapter's name), or one written anew in the
// interface language whenever that changes ("/dev/ttyS0: Open" becomes "/dev/ttyS0: Geöffnet",
// "Port Closed" "Port fermé"), so that a panel never keeps the language it was set in. Taken
// where a text is (from a QString) and given where one is wanted (as its text of the moment).
class StatusText {
public:
    StatusText() = default;
    StatusText(QString fixed) : m_fixed(std::move(fixed)) {}
    explicit StatusText(std::function<QString()> words) : m_words(std::move(words)) {}

    QString text() const { return m_words ? m_words() : m_fixed; }
    operator QString() const { return text(); }

private:
    QString m_fixed;
    std::function<QString()> m_words;
};

} // namespace kalvix
