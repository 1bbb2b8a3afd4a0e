#pragma once
// The objects main() builds, joined by connectSubsystems() as main() joins them, for the tests
// that drive the program through its menus and toolbar.
#include "app/connect_subsystems.h"
#include "serial/reader_control.h"
#include "serial/tag_link.h"
#include "shell/command_states.h"
#include "shell/dispatcher.h"
#include "shell/ui/main_window.h"

#include <QAction>
#include <QCoreApplication>

#include <utility>

namespace kalvix::test {

struct AppProgram {
    serial::TagLink link;
    serial::ReaderControl reader;
    MainWindow window;

    // Arguments, if any, go to the reader control (a port factory for a simulated reader).
    template <typename... ReaderArgs>
    explicit AppProgram(ReaderArgs&&... readerArgs) : reader(std::forward<ReaderArgs>(readerArgs)...)
    {
        connectSubsystems(window, reader, link);
    }
    ~AppProgram()
    {
        window.setEndingWithoutShutdown(true);
        window.close();
        setCommandHost(nullptr);
        setMainActionContext({});
    }
    AppProgram(const AppProgram&) = delete;
    AppProgram& operator=(const AppProgram&) = delete;

    QAction* item(const char* name) const { return window.commandAction(QLatin1String(name)); }
    // A toolbar button ("Toolbar1.ButtonN") or a menu item, by its control name.
    bool enabled(const QString& control) const
    {
        if (control.startsWith(QLatin1String("Toolbar1.Button")))
            return window.toolbarButton(control.mid(15).toInt())->isEnabled();
        return window.commandAction(control)->isEnabled();
    }
    // As the user would: a disabled item does nothing.
    void trigger(const char* name) { item(name)->trigger(); }
    // The command's handler itself, whatever state the item is in.
    void triggerEvenIfDisabled(const char* name)
    {
        QAction* a = item(name);
        a->setEnabled(true);
        a->trigger();
    }
};

// For the tests of the commands' handlers: trigger() runs the handler whatever state its item
// is in.
struct ProgramByHandlers : AppProgram {
    using AppProgram::AppProgram;
    void trigger(const char* name) { triggerEvenIfDisabled(name); }
};

// Runs what is queued, deletions included (closed windows are deleted later).
inline void pump()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace kalvix::test
