#include "network/netlogger/download_progress.h"

#include <cmath>

namespace kalvix::network {

QString clockText(double seconds)
{
    qint64 s = qint64(std::llround(std::max(0.0, seconds))) % 86400;
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600, 2, 10, QLatin1Char('0'))
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

DownloadProgressView downloadProgressView(qint32 maximum, qint32 minimum, qint32 value, double dumpStartSeconds,
                                          double nowSeconds, const std::function<QString(const QString&)>& text)
{
    DownloadProgressView v;
    const double span = double(maximum) - double(minimum);
    if (span != 0) {
        // To a Long as the platform converts: halves to the even neighbour.
        const double p = std::nearbyint(double(value) / span * 100.0);
        if (std::isfinite(p) && std::abs(p) < 2147483647.0)
            v.percent = qint32(p);
    }
    if (dumpStartSeconds != 0) {
        v.elapsedSeconds = nowSeconds - dumpStartSeconds;
        // The pace so far: the time taken for the readings done, for each reading left. Before
        // a hundredth of the dump has come there is no pace worth the name, and the guess is the
        // time taken plus a millisecond a reading left. (Capping the pace at that guess made the
        // estimate the time taken until half-way, however slow the dump.)
        const double f = span != 0 ? (double(value) - minimum) / span : 0;
        v.remainingSeconds = f > 0.01 ? v.elapsedSeconds * (double(maximum) - value) / (double(value) - minimum)
                                      : v.elapsedSeconds + (double(maximum) - value) / 1000.0;
        // "Downloading the readings... 00:01:00 (estimated time left: 00:03:00)": the time
        // taken, then in brackets what is left, each after its words.
        v.label = text(QStringLiteral("DOWNLOAD_READINGS")).trimmed() + QLatin1Char(' ') + clockText(v.elapsedSeconds)
                  + QStringLiteral(" (") + text(QStringLiteral("DOWNLOAD_ESTIMATED")).trimmed() + QLatin1Char(' ')
                  + clockText(v.remainingSeconds) + QLatin1Char(')');
    } else {
        v.label = text(QStringLiteral("DOWNLOADING_CONFIG"));
    }
    v.repaint = v.percent % 20 == 0;
    return v;
}

} // namespace kalvix::network
