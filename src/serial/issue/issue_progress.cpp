/*
 * Moves the issue's progress bar in two ways: small additions while the issue runs, which stop
 * near the top, and a closing run of one-point steps that pumps Qt events so the window can
 * repaint.
 */
#include "serial/issue/issue_progress.h"

#include "platform/clock.h"

#include <QCoreApplication>

#include <cmath>

namespace kalvix::serial {

void advanceProgress(IssueProgressView& view, double n)
{
    // The test comes before the addition, so 2 added at 97 still lands on 99.
    if (view.progressValue() < 97.99)
        view.setProgressValue(view.progressValue() + n);
}

int completeStepSleepMs(double fromValue)
{
    const int remaining = int(std::floor(100.0 - fromValue));
    if (remaining <= 0)
        return 0;
    // From 60 there are 40 steps of 250 / 40 = 6.25, rounded to 6 ms.
    return int(std::nearbyint(250.0 / remaining));
}

void completeProgress(IssueProgressView& view)
{
    const int remaining = int(std::floor(100.0 - view.progressValue()));
    if (remaining <= 0)
        return;
    const int sleepMs = completeStepSleepMs(view.progressValue());
    for (int i = 0; i < remaining; ++i) {
        QCoreApplication::processEvents();
        appClock().sleepMs(sleepMs);
        if (view.progressValue() < 99)
            view.setProgressValue(view.progressValue() + 1);
        else
            view.setProgressValue(100);
    }
}

} // namespace kalvix::serial
