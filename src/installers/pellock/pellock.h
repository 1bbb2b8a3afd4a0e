#pragma once

#include "platform/clock.h"
#include "platform/sysinfo/os_facts.h"

#include <QString>

// Pellock: ships beside the 1-Wire adapter driver packages, opens the one that suits this
// machine through the desktop and ends without waiting for the installer. It takes no command
// line and nothing in Kalvix4 starts it.
namespace kalvix::pellock {

// What Pellock needs of the machine.
class PellockPlatform {
public:
    virtual ~PellockPlatform() = default;
    virtual sysinfo::OsFacts osFacts() = 0;
    // The folder of Pellock's own executable, where the packages lie.
    virtual QString programFolder() = 0;
    virtual bool fileExists(const QString& path) = 0;
    // Hands the package to the desktop to open with its own program for it; false when the
    // desktop could not do so.
    virtual bool openDocument(const QString& path) = 0;
};

// Pellock's window: the status lines.
class PellockView {
public:
    virtual ~PellockView() = default;
    // Replaces the status text and paints it at once (the waits that follow block).
    virtual void showStatus(const QString& text) = 0;
};

// The driver package for a bitness, and the message when it is missing.
struct DriverPackage {
    QString fileName;
    QString missingText;
    QString openFailedText;
};
DriverPackage driverPackageFor(bool is64Bit);

// The machine counts as 64-bit when its OS is, or when a 32-bit program runs on 64-bit Windows.
bool Is_64Bit_Windows(const sysinfo::OsFacts& facts);

enum class PellockOutcome {
    Opened,          // the package went to the desktop
    PackageMissing,  // no package for this machine beside Pellock
    OpenFailed,      // the desktop could not open it
};

// The work of the window's first timer tick: the status lines, the package, the waits (through
// the clock, so tests do not wait).
PellockOutcome Run_Pellock(PellockPlatform& platform, PellockView& view, Clock& clock);

// The exit code for an outcome: 0 only when the package was opened.
int exitCodeFor(PellockOutcome outcome);

// The real machine: os_facts, the executable's folder, the desktop's opener (platform/desktop).
class DesktopPellockPlatform final : public PellockPlatform {
public:
    sysinfo::OsFacts osFacts() override;
    QString programFolder() override;
    bool fileExists(const QString& path) override;
    bool openDocument(const QString& path) override;
};

} // namespace kalvix::pellock
