// The graph windows' button bar: building its buttons and showing its items.
#include "graphs/ui/graph_bar_widget.h"

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace kalvix::graphs {

GraphBarWidget::GraphBarWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ButtonBar1"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(1);
    m_header = new QLabel;
    m_header->setObjectName(QStringLiteral("ButtonBar1_Header1"));
    layout->addWidget(m_header);
}

void GraphBarWidget::setBar(const ButtonBar& bar, bool stretchBelow)
{
    // Deleting a button also takes it out of the layout, so a pointer got from button() before
    // this call is no longer valid afterwards.
    for (QToolButton* b : m_buttons)
        delete b;
    m_buttons.clear();
    // The bar is kept by address and not copied: applyItem reads it again later, so a changed
    // caption or icon needs no second setBar.
    m_bar = &bar;
    m_header->setText(bar.header);
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    for (std::size_t i = 0; i < bar.items.size(); ++i) {
        auto* b = new QToolButton;
        b->setObjectName(QStringLiteral("ButtonBar1_Item%1").arg(i + 1));
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Items count from 1 while the vector counts from 0. The lambda captures the number by
        // value, so the button made at i = 2 emits 3.
        const int item = int(i) + 1;
        connect(b, &QToolButton::clicked, this, [this, item] { emit itemClicked(item); });
        layout->addWidget(b);
        m_buttons.push_back(b);
        // This must follow push_back: applyItem finds the button through m_buttons and would
        // return without setting anything if it were not listed yet.
        applyItem(item);
    }
    if (stretchBelow)
        layout->addStretch(1);
}

void GraphBarWidget::applyItem(int item)
{
    QToolButton* b = button(item);
    if (!b)
        return;
    const ButtonBarItem& it = m_bar->items[std::size_t(item - 1)];
    b->setText(it.caption);
    b->setProperty("imageIndex", it.icon);
    b->setVisible(it.visible);
}

void GraphBarWidget::applyAll()
{
    if (m_bar)
        m_header->setText(m_bar->header);
    for (int item = 1; item <= int(m_buttons.size()); ++item)
        applyItem(item);
}

QToolButton* GraphBarWidget::button(int item) const
{
    return item >= 1 && item <= int(m_buttons.size()) ? m_buttons[std::size_t(item - 1)] : nullptr;
}

} // namespace kalvix::graphs
