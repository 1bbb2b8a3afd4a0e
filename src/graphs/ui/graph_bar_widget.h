// The button bar down the left of both graph windows: a header over one button per bar item.
#pragma once

#include "graphs/graph_button_bar.h"

#include <QWidget>

#include <vector>

class QLabel;
class QToolButton;

namespace kalvix::graphs {

// Shows a ButtonBar its window keeps and changes. The names are the ones the menu states and
// the window's users find the parts by: "ButtonBar1", its header "ButtonBar1_Header1" and item k
// (from 1, in the bar's order) "ButtonBar1_Item<k>".
class GraphBarWidget : public QWidget {
    Q_OBJECT
public:
    explicit GraphBarWidget(QWidget* parent = nullptr);

    // Replaces the buttons with one per item of bar, which must outlive them (the window's own
    // bar); stretchBelow keeps the buttons at the top of a taller bar.
    void setBar(const ButtonBar& bar, bool stretchBelow);
    // Shows item k's caption, icon and visibility as the bar holds them now.
    void applyItem(int item);
    // The header and every item.
    void applyAll();
    // The button of item k (from 1), nullptr when there is none.
    QToolButton* button(int item) const;

signals:
    void itemClicked(int item);

private:
    const ButtonBar* m_bar = nullptr;
    QLabel* m_header = nullptr;
    std::vector<QToolButton*> m_buttons;
};

} // namespace kalvix::graphs
