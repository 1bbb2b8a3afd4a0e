#pragma once

#include <QString>

#include <functional>

// How a logger read ended, as the status bar keeps it after every box about it has gone: its
// words are made again in the language of the moment whenever they are shown.
namespace kalvix {

struct ReadOutcome {
    enum class Kind {
        Downloaded,   // the download is shown
        Waiting,      // the logger was read and waits for its first readings: nothing went wrong
        Failed,       // no download: the reason says why
    };
    Kind kind = Kind::Downloaded;
    // Why no download came, in the current language ("" for a download).
    std::function<QString()> reason;

    static ReadOutcome downloaded() { return {}; }
    static ReadOutcome waiting(std::function<QString()> reason) { return {Kind::Waiting, std::move(reason)}; }
    static ReadOutcome failed(std::function<QString()> reason) { return {Kind::Failed, std::move(reason)}; }
    bool failedRead() const { return kind == Kind::Failed; }
};

// "Last read: successful", "Last read: <reason>" (waiting) or "Last read failed: <reason>", in
// the current language.
QString Last_Read_Text(const ReadOutcome& outcome);

} // namespace kalvix
