#include "app/run_program.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    // Without a display Qt can only abort, with advice about reinstalling: say what is missing,
    // or which display does not answer.
    const QString program = QString::fromLocal8Bit(argc > 0 ? argv[0] : "kalvix4");
    const kalvix::DesktopSettings desktop = kalvix::desktopSettings(argc, argv);
    QString refusal = kalvix::noDesktopText(desktop, program);
    if (refusal.isEmpty())
        refusal = kalvix::unreachableDisplayText(desktop, program, kalvix::xDisplayAnswers);
    if (!refusal.isEmpty()) {
        std::fputs(refusal.toLocal8Bit().constData(), stderr);
        return 1;
    }
    kalvix::sayWhenNoWindowSystemStarts(program);
    QApplication app(argc, argv);
    kalvix::stopSayingWhenNoWindowSystemStarts();
    return kalvix::runKalvix4(app);
}
