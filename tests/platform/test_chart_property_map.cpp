#include "platform/chart/property_map.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

using namespace kalvix::chart;

// Every number the graph windows, their loaders and the PDF reports set or read on the
// charting control, listed here from those texts independently of the table.
TEST(ChartControlMap, EveryNumberTheGraphCodeUsesIsMapped)
{
    const int properties[] = {
        0, 2, 3, 4, 5, 6, 9, 10, 11, 12, 14, 17, 19, 20, 24, 27, 28, 32, 33, 42, 43, 55, 56, 57, 66, 93, 98,
        100, 101, 102, 103, 109, 110, 111, 129, 130, 131, 132, 134, 137, 140, 141, 142, 143, 144, 145, 146, 147,
        148, 153, 154, 157, 158, 159, 160, 161, 162, 163, 164, 165, 168, 169, 173, 174, 178, 179, 190, 191, 192,
        195, 197, 204, 206, 210, 213, 217, 220, 221, 223, 227, 228, 248, 250, 257, 264, 280, 298, 317, 318, 345,
        347, 348, 349, 351, 352, 354, 355, 356, 357, 358, 359, 360, 361, 362, 363, 364, 365, 366, 381, 382, 405,
        427, 428, 438, 457, 464, 465, 467, 471, 474, 518, 529, 530, 2140, 3013,
    };
    for (int n : properties)
        EXPECT_NE(findControlMapping(ControlItem::Property, n), nullptr) << "property " << n;
    for (int n : {0, 1, 3, 6, 7, 8, 17, 19, 22})
        EXPECT_NE(findControlMapping(ControlItem::Action, n), nullptr) << "action " << n;
    for (int n : {116, 492, 496, 502, 559})
        EXPECT_NE(findControlMapping(ControlItem::Method, n), nullptr) << "method " << n;
    for (int n : {15, 19, 20, 21, 45, 46, 47})
        EXPECT_NE(findControlMapping(ControlItem::Event, n), nullptr) << "event " << n;

    // One row per item; every row says what serves it or why nothing has to.
    std::set<std::pair<int, std::string>> seen;
    for (const ControlMapping& m : controlMap()) {
        const std::string key = m.number >= 0 ? std::to_string(m.number) : std::string(m.name);
        EXPECT_TRUE(seen.insert({int(m.item), key}).second) << "twice: " << key;
        EXPECT_TRUE(std::string(m.servedBy).size() > 0 || std::string(m.note).size() > 0) << key;
    }
}
