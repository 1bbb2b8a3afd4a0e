/*
 * Opens the driver package that matches the machine's bitness and reports each step in one growing
 * status text. Run_Pellock reaches the machine, the window and the clock only through the objects
 * passed to it, and DesktopPellockPlatform supplies the real machine's answers. The steps run in a
 * fixed order, from bitness through file check to opening, and the first failure ends the run.
 * Each message is followed by a wait, so that it can be read before the program ends.
 */
#include "installers/pellock/pellock.h"

#include "platform/desktop/desktop_open.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QUrl>

namespace kalvix::pellock {

DriverPackage driverPackageFor(bool is64Bit)
{
    if (is64Bit)
        return {QStringLiteral("1wire_driver_x64_v403.msi"), QStringLiteral("Unable to locate 64bit Driver MSI"),
                QStringLiteral("Unable to open 64bit Driver MSI")};
    return {QStringLiteral("1wire_driver_x86_v403.msi"), QStringLiteral("Unable to locate 32bit Driver MSI"),
            QStringLiteral("Unable to open 32bit Driver MSI")};
}

// Depends on the exact text "64bit"; any other text from Bitness_Text counts as 32-bit.
bool Is_64Bit_Windows(const sysinfo::OsFacts& facts)
{
    return sysinfo::Bitness_Text(facts) == QLatin1String("64bit");
}

PellockOutcome Run_Pellock(PellockPlatform& platform, PellockView& view, Clock& clock)
{
    const bool is64 = Is_64Bit_Windows(platform.osFacts());
    QString status = is64 ? QStringLiteral("64bit OS found") : QStringLiteral("32bit OS found");
    view.showStatus(status);
    clock.sleepMs(250);

    // Only the package of this machine's bitness: the other one would not install.
    const DriverPackage package = driverPackageFor(is64);
    const QString path = platform.programFolder() + QLatin1Char('/') + package.fileName;
    if (!platform.fileExists(path)) {
        // showStatus replaces the whole text, so the new line is added to status to keep the
        // earlier one visible.
        status += QLatin1Char('\n') + package.missingText;
        view.showStatus(status);
        clock.sleepMs(5000);
        return PellockOutcome::PackageMissing;
    }

    // The wizard is announced only once the desktop has taken the package; a package it
    // cannot open is reported like a missing one, long enough to be read.
    if (!platform.openDocument(path)) {
        status += QLatin1Char('\n') + package.openFailedText;
        view.showStatus(status);
        clock.sleepMs(5000);
        return PellockOutcome::OpenFailed;
    }
    status += QLatin1Char('\n') + QStringLiteral("Start 1-wire Wizard");
    view.showStatus(status);
    clock.sleepMs(250);
    clock.sleepMs(500);
    return PellockOutcome::Opened;
}

int exitCodeFor(PellockOutcome outcome) { return outcome == PellockOutcome::Opened ? 0 : 1; }

sysinfo::OsFacts DesktopPellockPlatform::osFacts() { return sysinfo::currentOsFacts(); }

QString DesktopPellockPlatform::programFolder() { return QCoreApplication::applicationDirPath(); }

// isFile is false for a folder, so a folder with the package's name counts as missing.
bool DesktopPellockPlatform::fileExists(const QString& path) { return QFileInfo(path).isFile(); }

bool DesktopPellockPlatform::openDocument(const QString& path)
{
    return desktop::openWithDesktop(QUrl::fromLocalFile(path)) == desktop::OpenResult::Opened;
}

} // namespace kalvix::pellock
