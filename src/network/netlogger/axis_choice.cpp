/*
 * Both searches read the entries in collection order, counting from 1, and change nothing, so a
 * new channel's entry affects later answers only once it is in the collection.
 */
#include "network/netlogger/axis_choice.h"

namespace kalvix::network {

int Next_Yaxis_Index(const KeyedCollection<Graph_Information>& info, qint32 graphScale)
{
    int highest = 0;
    for (int i = 1; i <= info.count(); ++i) {
        const Graph_Information& g = info.item(i);
        // Zero means no axis, so such an entry can neither be shared nor raise the maximum.
        if (g.YaxisIndex == 0)
            continue;
        if (g.ShowOnGraph && g.GraphScale == graphScale)
            return g.YaxisIndex;
        highest = std::max(highest, int(g.YaxisIndex));
    }
    return highest + 1;
}

qint32 Custom_Units_Scale(const KeyedCollection<Graph_Information>& info, const QString& units)
{
    for (qint32 scale = 8; scale <= 11; ++scale) {
        const Graph_Information* first = nullptr;
        for (int i = 1; i <= info.count() && !first; ++i)
            if (info.item(i).GraphScale == scale)
                first = &info.item(i);
        // The first entry alone decides whether a scale matches.
        if (!first || first->Custom_Units == units)
            return scale;
    }
    return 12;
}

} // namespace kalvix::network
