#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

// A pyramid of summaries over a long run of leaves (readings or the segments between them),
// built once, so that the summary of any range of leaves costs a few look-ups per level
// instead of one step per leaf. Painting asks it for the lowest and highest value of the
// readings that fall in one pixel column.
//
// Summary is a small value type whose default value is the empty summary and which has
// `void add(const Summary&)` (associative, commutative). Leaf is any callable int -> Summary
// giving the summary of one leaf; it is asked again for the leaves at the ragged ends of a
// query, so it must stay valid as long as the pyramid is queried.
namespace kalvix::chart {

template <class Summary, int FanOut = 16>
class SummaryPyramid {
    static_assert(FanOut >= 2);

public:
    static constexpr int kFanOut = FanOut;

    SummaryPyramid() = default;

    template <class Leaf>
    void build(int leafCount, const Leaf& leaf)
    {
        m_leafCount = std::max(0, leafCount);
        m_levels.clear();
        int below = m_leafCount;
        int level = 0;
        while (below > FanOut) {
            const int nodes = (below + FanOut - 1) / FanOut;
            std::vector<Summary> current(static_cast<std::size_t>(nodes));
            for (int i = 0; i < nodes; ++i) {
                Summary s;
                const int from = i * FanOut, to = std::min(below, from + FanOut);
                for (int c = from; c < to; ++c)
                    s.add(level == 0 ? leaf(c) : m_levels[std::size_t(level - 1)][std::size_t(c)]);
                current[std::size_t(i)] = s;
            }
            m_levels.push_back(std::move(current));
            below = nodes;
            ++level;
        }
    }

    int leafCount() const { return m_leafCount; }

    // Summary of the leaves [first, last).
    template <class Leaf>
    Summary query(int first, int last, const Leaf& leaf) const
    {
        Summary acc;
        int a = std::max(first, 0);
        int b = std::min(last, m_leafCount);
        if (a >= b)
            return acc;
        // Leaves: the ragged ends, or all of a short range.
        if (m_levels.empty() || b - a < 2 * FanOut) {
            for (; a < b; ++a)
                acc.add(leaf(a));
            return acc;
        }
        const int a0 = std::min(b, (a + FanOut - 1) / FanOut * FanOut);
        const int b0 = std::max(a0, b / FanOut * FanOut);
        for (int i = a; i < a0; ++i)
            acc.add(leaf(i));
        for (int i = b0; i < b; ++i)
            acc.add(leaf(i));
        a = a0 / FanOut;
        b = b0 / FanOut;
        // Upper levels, each node a whole block of the level below.
        for (std::size_t level = 0; a < b; ++level) {
            const Summary* nodes = m_levels[level].data();
            if (level + 1 == m_levels.size() || b - a < 2 * FanOut) {
                for (; a < b; ++a)
                    acc.add(nodes[a]);
                break;
            }
            const int an = (a + FanOut - 1) / FanOut * FanOut;
            const int bn = std::max(an, b / FanOut * FanOut);
            for (int i = a; i < an; ++i)
                acc.add(nodes[i]);
            for (int i = bn; i < b; ++i)
                acc.add(nodes[i]);
            a = an / FanOut;
            b = bn / FanOut;
        }
        return acc;
    }

    // Summaries of the consecutive ranges [bounds[r], bounds[r + 1]) for r < ranges (bounds
    // never fall), the same as query() of each. The ranges go up the pyramid together, level by
    // level, each level read in the order of its nodes: the look-ups of neighbouring ranges
    // then meet in memory already read and run side by side, instead of one climb per range.
    //
    // At each level a range reads the part of one block beside each of its bounds (all of a
    // short range). Those parts go to addBlock(acc, nodes, start, from, to), which adds the
    // entries [from, to) of the whole block that starts at entry start, nodes being the level's
    // nodes or null for the leaves: it can read the block as a whole, every entry looked at
    // and the ones outside passed over, with no loop exit to mispredict. Loops of 0 to 15
    // steps cost more in mispredicted exits than in the entries they add.
    template <class Leaf, class AddBlock>
    void queryRuns(const int* bounds, int ranges, Summary* out, const Leaf& leaf, const AddBlock& addBlock) const
    {
        struct Open {
            int a, b;
        };
        std::vector<Open> open(static_cast<std::size_t>(std::max(0, ranges)));
        for (int r = 0; r < ranges; ++r) {
            const int a = std::clamp(bounds[r], 0, m_leafCount);
            open[std::size_t(r)] = {a, std::clamp(bounds[r + 1], a, m_leafCount)};
            out[r] = Summary();
        }
        // Level -1 is the leaves; a range ends at the top level or when it is short.
        for (int level = -1; level < int(m_levels.size()); ++level) {
            const bool top = level + 1 == int(m_levels.size());
            const Summary* nodes = level < 0 ? nullptr : m_levels[std::size_t(level)].data();
            const int count = nodes ? int(m_levels[std::size_t(level)].size()) : m_leafCount;
            // Entries [from, to) of the block that starts at entry start.
            auto block = [&](Summary& acc, int start, int from, int to) {
                if (start + FanOut <= count) {
                    addBlock(acc, nodes, start, from, to);
                    return;
                }
                for (int i = from; i < to; ++i)   // the ragged last block
                    acc.add(nodes ? nodes[i] : leaf(i));
            };
            // Entries [from, to), which may span blocks.
            auto add = [&](Summary& acc, int from, int to) {
                for (int start = from / FanOut * FanOut; start < to; start += FanOut)
                    block(acc, start, std::max(from, start), std::min(to, start + FanOut));
            };
            bool higher = false;
            for (int r = 0; r < ranges; ++r) {
                Open& o = open[std::size_t(r)];
                if (o.a >= o.b)
                    continue;
                if (top || o.b - o.a < 2 * FanOut) {
                    add(out[r], o.a, o.b);
                    o.a = o.b;
                    continue;
                }
                const int an = (o.a + FanOut - 1) / FanOut * FanOut;
                const int bn = std::max(an, o.b / FanOut * FanOut);
                if (o.a < an)
                    block(out[r], an - FanOut, o.a, an);
                if (bn < o.b)
                    block(out[r], bn, bn, o.b);
                o.a = an / FanOut;
                o.b = bn / FanOut;
                higher = true;
            }
            if (!higher)
                break;
        }
    }

    // Memory held by the upper levels (the leaves are the caller's).
    std::size_t bytes() const
    {
        std::size_t n = 0;
        for (const auto& l : m_levels)
            n += l.size() * sizeof(Summary);
        return n;
    }

private:
    int m_leafCount = 0;
    // m_levels[k] holds the nodes of level k + 1: node i covers leaves [i*F^(k+1), (i+1)*F^(k+1)).
    std::vector<std::vector<Summary>> m_levels;
};

} // namespace kalvix::chart
