/*
 * Fills three hooks, so that their callers need not know these windows: one shows the record
 * window, one runs the archive dialog and one sends a single-trace record to its decoder. The main
 * window is held through a QPointer, so a hook called after its destruction finds null and not a
 * dangling pointer. The decoder table is copied into its lambda and need not outlive the call.
 */
#include "datafiles/ui/install_open_record.h"

#include "datafiles/records/open_records.h"
#include "datafiles/ui/archive_window.h"
#include "datafiles/ui/open_record_window.h"
#include "shell/dispatcher_hooks.h"
#include "shell/options/options_hooks.h"
#include "shell/ui/form_utils.h"
#include "shell/ui/main_window.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

namespace kalvix::records {

void installOpenRecordWindow(QWidget* mainWindow, const SingleTraceDecoders& decoders)
{
    QPointer<QWidget> owner(mainWindow);
    shellHooks().showOpenRecord = [owner] {
        // The window comes to the front, over a maximised graph too, also after the folder
        // scan's progress window handed the activation back.
        const auto toFront = [](QWidget* window) {
            // Inside an MDI frame the window's parent is its QMdiSubWindow, which is what the area
            // activates. A window of its own has no such parent and skips this.
            if (auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget())) {
                if (QMdiArea* area = sub->mdiArea())
                    area->setActiveSubWindow(sub);
                sub->raise();
            }
            window->raise();
            window->activateWindow();
        };
        // A record window that is already open is brought forward without a new load, so its list,
        // marks and filter stay.
        if (QWidget* open = Find_Loaded_Form(QStringLiteral("frmOpen_tag_file"))) {
            toFront(open);
            return;
        }
        auto* window = new OpenRecordWindow;
        if (auto* frame = qobject_cast<MainWindow*>(owner.data())) {
            frame->addChildWindow(window);
            if (auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget()))
                sub->showMaximized();
        } else {
            window->setParent(owner, Qt::Window);
            window->setAttribute(Qt::WA_DeleteOnClose);
            window->showMaximized();
        }
        // Loaded after it is shown, so that the rows of the first scan find a visible list whose
        // columns can be measured.
        window->load();
        toFront(window);
    };
    optionsHooks().showArchiveWindow = [owner] {
        ArchiveWindow dialog(owner);
        dialog.exec();
    };
    openRecordSeams().decodeSingleTrace = [decoders](SingleTraceDecoder decoder, int range) {
        // Four decoders take no argument and share the call at the end; voltage needs the range
        // and returns from its case. A decoder left null gives false.
        bool (*plain)() = nullptr;
        switch (decoder) {
        case SingleTraceDecoder::Mk1: plain = decoders.mk1; break;
        case SingleTraceDecoder::Mk2: plain = decoders.mk2; break;
        case SingleTraceDecoder::Thermistor: plain = decoders.thermistor; break;
        case SingleTraceDecoder::Current: plain = decoders.current; break;
        case SingleTraceDecoder::Voltage: return decoders.voltage ? decoders.voltage(range) : false;
        }
        return plain ? plain() : false;
    };
}

} // namespace kalvix::records
