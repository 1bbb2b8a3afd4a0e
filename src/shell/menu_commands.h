#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

// The main window's menu items that another subsystem carries out, keyed by the item's object
// name ("mnuPrint_Graph"). Each subsystem offers the items it handles as a list; the
// application adds those lists when it is put together. The main window runs what is
// registered and says "not available" for an item nobody registered.
namespace kalvix {

struct MenuCommand {
    QString item;                   // the menu item's object name
    std::function<void()> handler;
};
using MenuCommandList = QList<MenuCommand>;

class MenuCommands {
public:
    // A later registration of the same item replaces the earlier one.
    void add(const QString& item, std::function<void()> handler);
    void add(const MenuCommandList& commands);
    bool has(const QString& item) const { return m_handlers.contains(item); }
    // Runs the item's handler; false when none is registered.
    bool run(const QString& item) const;
    void clear() { m_handlers.clear(); }

private:
    QHash<QString, std::function<void()>> m_handlers;
};

// The program's registry.
MenuCommands& menuCommands();

} // namespace kalvix
