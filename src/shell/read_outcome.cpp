/*
 * Turns the stored outcome of a logger read into one status line, worded afresh at each call.
 */
#include "shell/read_outcome.h"

#include "shell/strings.h"

namespace kalvix {

QString Last_Read_Text(const ReadOutcome& outcome)
{
    // A download carries no reason function, and calling an empty std::function throws.
    const QString reason = outcome.reason ? outcome.reason() : QString();
    switch (outcome.kind) {
    case ReadOutcome::Kind::Downloaded: break;
    case ReadOutcome::Kind::Waiting: return resTextOr(1850, "Last read: %1").arg(reason);
    case ReadOutcome::Kind::Failed: return resTextOr(1792, "Last read failed: %1").arg(reason);
    }
    return resTextOr(1791, "Last read: successful");
}

} // namespace kalvix
