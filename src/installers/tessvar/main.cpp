#include "installers/tessvar/tessvar.h"

#include <QCoreApplication>
#include <QStringList>

// The key name is the whole command line: the arguments joined with blanks, as they were typed.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList words = app.arguments();
    if (!words.isEmpty())
        words.removeFirst();
    kalvix::tessvar::LinuxTessvarPlatform platform;
    return kalvix::tessvar::exitCodeFor(kalvix::tessvar::Run_Tessvar(words.join(QLatin1Char(' ')), platform, kalvix::appClock()));
}
