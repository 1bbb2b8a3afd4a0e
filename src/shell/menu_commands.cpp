/*
 * Maps menu item names to handlers in one registry shared by the program.
 */
#include "shell/menu_commands.h"

namespace kalvix {

void MenuCommands::add(const QString& item, std::function<void()> handler)
{
    // An empty handler takes the item out, so has() and run() report it as unregistered instead of
    // run() calling an empty function, which would throw.
    if (handler)
        m_handlers.insert(item, std::move(handler));
    else
        m_handlers.remove(item);
}

void MenuCommands::add(const MenuCommandList& commands)
{
    for (const MenuCommand& c : commands)
        add(c.item, c.handler);
}

bool MenuCommands::run(const QString& item) const
{
    const auto it = m_handlers.constFind(item);
    if (it == m_handlers.constEnd())
        return false;
    // A copy: the handler may replace the registry's entries while it runs.
    const std::function<void()> handler = *it;
    handler();
    return true;
}

MenuCommands& menuCommands()
{
    // Built on the first call, so static initialisation order does not matter.
    static MenuCommands registry;
    return registry;
}

} // namespace kalvix
