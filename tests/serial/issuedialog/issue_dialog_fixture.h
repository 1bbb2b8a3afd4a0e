/*
 * Replaces the program's string table with a fixed English one while a test runs, so tests can
 * compare with literal texts. SetUp keeps the current table and language offset before it installs
 * its own, and TearDown puts both back, so later tests see the program as it was. A fixture that
 * derives from this class and overrides either method has to call the base version.
 */
#pragma once

#include "shell/strings.h"

#include <gtest/gtest.h>

namespace kalvix::test {

// Installs the English texts the issue dialog logic uses, and puts the program's table back.
class IssueDialogTexts : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_saved = resourceStrings();
        m_savedOffset = currentLanguageOffset();
        StringTable t;
        // Spaces at the start or end belong to the texts. An id the tested code newly needs has to
        // be added here, since the whole table is replaced.
        const std::pair<int, const char*> texts[] = {
            {212, "Not Set"}, {223, " mins"}, {354, " min"}, {369, " Hour"}, {370, " Hours"},
            {371, " Day"}, {372, " Days"}, {373, " Sec(s)"}, {1652, "Disabled"},
            {1275, " Years"}, {1276, " Weeks"}, {1277, " Days"}, {1278, " Hours"}, {1279, " Minutes"},
            {306, "Invalid Characters in Manifest Text 1."}, {307, "Double quotes are not allowed."},
            {308, "Invalid Characters in Manifest Text 2."},
            {1395, "Stop when full"}, {1396, "Wrap when full"}, {1404, "Summary of New Journey"},
            {1412, "The "}, {1413, " has been configured to start logging "}, {1414, "immediately"},
            {1416, "You have chosen a sample rate of "}, {1417, "You have selected "},
            {1418, " resolution and the data logger will take"}, {1419, " readings and "},
            {1420, "All alarms are disabled."}, {1421, "Alarms have been set"},
            {1422, "Alarm buzzer are enabled."}, {1423, "Alarm buzzer are disabled."},
            {1438, "on alarm"},
        };
        for (const auto& [id, text] : texts)
            t.insert(id, QString::fromUtf8(text));
        setResourceStrings(t);
        setCurrentLanguageOffset(kLanguageEnglish);
    }
    void TearDown() override
    {
        setResourceStrings(m_saved);
        setCurrentLanguageOffset(m_savedOffset);
    }

private:
    StringTable m_saved;
    int m_savedOffset = 0;
};

} // namespace kalvix::test
