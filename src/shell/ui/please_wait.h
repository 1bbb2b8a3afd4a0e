#pragma once

#include <QWidget>

class QLabel;

namespace kalvix {

// The please-wait window shown while a long list or graph loads: borderless, an hourglass and
// a text, centred on the main window. The text says what is being waited for; without one it
// is the graph's ([MULTI_GRAPH_LOADING] PLEASE_WAIT). Callers show it before they load and
// delete it when done.
class frmPleaseWait final : public QWidget {
    Q_OBJECT
public:
    explicit frmPleaseWait(QWidget* mainWindow = nullptr, const QString& text = QString());
    QString text() const;

private:
    QLabel* m_image = nullptr;
    QLabel* m_label = nullptr;
};

} // namespace kalvix
