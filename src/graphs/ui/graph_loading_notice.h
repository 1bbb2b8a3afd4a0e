#pragma once

#include <QPointer>
#include <QWidget>

namespace kalvix::graphs {

// frmNewGraphLoading: "please wait" over the main window while a graph window loads with the
// network device list open (the list would stay in front otherwise). Shown for 1.5 s when the
// object is made, if the list is open and no notice is; closed when the object goes.
class GraphLoadingNotice {
public:
    GraphLoadingNotice();
    ~GraphLoadingNotice();
    GraphLoadingNotice(const GraphLoadingNotice&) = delete;
    GraphLoadingNotice& operator=(const GraphLoadingNotice&) = delete;

private:
    QPointer<QWidget> m_window;
};

} // namespace kalvix::graphs
