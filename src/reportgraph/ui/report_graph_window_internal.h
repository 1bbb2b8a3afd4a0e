// The one open report graph that the window's files share.
#pragma once

#include <QPointer>
#include <QString>

namespace kalvix::reportgraph {

class ReportGraphWindow;

namespace detail {

// Set by the window while it is open; the menus, the decoders and "Save File" reach it here.
extern QPointer<ReportGraphWindow> g_window;

} // namespace detail
} // namespace kalvix::reportgraph
