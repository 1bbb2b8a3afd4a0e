#include "app/run_program.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    // Without a display Qt can only abort, with advice about reinstalling: say what is missing.
    const QString program = QString::fromLocal8Bit(argc > 0 ? argv[0] : "kalvix4");
    const QString noDesktop = kalvix::noDesktopText(kalvix::desktopSettings(argc, argv), program);
    if (!noDesktop.isEmpty()) {
        std::fputs(noDesktop.toLocal8Bit().constData(), stderr);
        return 1;
    }
    QApplication app(argc, argv);
    return kalvix::runKalvix4(app);
}
