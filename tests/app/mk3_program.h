#pragma once
// The program as main() joins it with a simulated Mk3 tag: the reader's port is the tag's, as a
// real QM46x reader's port is, and the program's tag is the simulated one.
#include "app/app_program.h"
#include "support/mk3_sim/in_process_mk3_tag.h"
#include "tagloggers/mk3/mk3_front.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

namespace kalvix::test {

struct Mk3Program : AppProgram {
    explicit Mk3Program(InProcessMk3Tag& sim) : AppProgram([&sim](const QString&) { return sim.portFactory()(QString()); })
    {
        mk3::setProgramTag(&sim.tag());
    }
    ~Mk3Program() { mk3::setProgramTag(nullptr); }
};

// Accepts the summary window as soon as it shows.
inline void acceptSummarySoon()
{
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("frmIssue_Summary") && w->isVisible())
                if (auto* ok = w->findChild<QPushButton*>(QStringLiteral("cmdOK")))
                    return ok->click();
        acceptSummarySoon();
    });
}

} // namespace kalvix::test
