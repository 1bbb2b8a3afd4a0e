#pragma once

#include <QWidget>

class QLabel;

namespace kalvix {

// The please-wait window shown while a long list or graph loads: borderless, an hourglass and
// the language text [MULTI_GRAPH_LOADING] PLEASE_WAIT, centred on the main window. Callers show
// it before they load and delete it when done.
class frmPleaseWait final : public QWidget {
    Q_OBJECT
public:
    explicit frmPleaseWait(QWidget* mainWindow = nullptr);
    QString text() const;

private:
    QLabel* m_image = nullptr;
    QLabel* m_label = nullptr;
};

} // namespace kalvix
