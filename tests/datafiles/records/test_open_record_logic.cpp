/*
 * Checks the pure logic behind the Open Record window: filter entries to groups, a saved setting
 * to a list index, and the limited set of marked rows. No window or data file is needed.
 */
#include "datafiles/records/open_record_logic.h"

#include <gtest/gtest.h>

using namespace kalvix::records;

namespace {

// Builds an entry with its code after a star, behind 64 blanks, which is where
// Filter_Group_Of_Entry finds it.
QString entry(const QString& name, const QString& code) { return name + QString(64, ' ') + "*" + code; }

TEST(OpenRecordFilter, GroupOfEachEntry)
{
    const struct {
        const char* code;
        int group;
    } cases[] = {{"ALL", 1}, {"11", 7}, {"12", 8}, {"13", 9}, {"19", 10}, {"22", 14}, {"23", 15}, {"5", 2},
                 {"9", 3},   {"14", 11}, {"16", 12}, {"8", 4}, {"1", 5},  {"3", 6},   {"18", 13}, {"77", 1}};
    for (const auto& c : cases)
        EXPECT_EQ(Filter_Group_Of_Entry(entry("X", c.code)), c.group) << c.code;
    EXPECT_EQ(Filter_Group_Of_Entry("no star"), 1);
}

TEST(OpenRecordFilter, SavedIndex)
{
    const struct {
        const char* saved;
        int index;
    } cases[] = {{"3", 3}, {"99", 0}, {"-1", 0}, {"abc", 0}, {"", 0}, {"256", 0}, {"14", 14}, {"15", 0}};
    // With 15 entries the indexes run from 0 to 14, so 14 is kept and 15, like negative or
    // non-numeric text, falls back to 0.
    for (const auto& c : cases)
        EXPECT_EQ(Saved_Filter_Index(c.saved, 15), c.index) << c.saved;
}

TEST(RecordMarksTest, AtMostThirtyTwoRows)
{
    RecordMarks m;
    m.reset(40000);   // record counts beyond 32767
    for (int r = 1; r <= 32; ++r)
        EXPECT_TRUE(m.toggle(r * 1000));
    EXPECT_EQ(m.count(), 32);
    EXPECT_FALSE(m.toggle(33000));   // the 33rd mark is refused
    EXPECT_FALSE(m.isMarked(33000));
    EXPECT_FALSE(m.toggle(1000));    // unmarking still works
    EXPECT_EQ(m.count(), 31);
    EXPECT_EQ(m.markedRows().first(), 2000);
    EXPECT_FALSE(m.toggle(0));       // the header is never marked
    m.reset(3);
    EXPECT_EQ(m.count(), 0);
    EXPECT_TRUE(m.markedRows().isEmpty());
}

} // namespace
