#include "tagloggers/ui/mk3/logger_life_window.h"

#include <QTableWidget>

#include <gtest/gtest.h>

namespace kalvix::mk3 {
namespace {

TEST(LoggerLifeWindow, ExpiryCellColouredByTheMonthsLeft)
{
    const QList<QPair<int, QColor>> cases{{3, QColor(255, 255, 255)}, {2, QColor(230, 230, 0)}, {1, QColor(230, 230, 0)},
                                          {0, QColor(255, 100, 100)}, {-4, QColor(255, 100, 100)}};
    for (const auto& [months, colour] : cases) {
        LoggerLife life;
        life.manufactured = QDate(2022, 1, 1);
        life.firstUse = QDate(2023, 3, 15);
        life.lifeStart = life.firstUse;
        life.expiry = QDate(2027, 3, 15);
        life.monthsLeft = months;
        LoggerLifeWindow w(QStringLiteral("461456"), life);
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Logger Information"));
        EXPECT_EQ(w.grid()->item(1, 1)->text(), QStringLiteral("461456"));
        EXPECT_EQ(w.grid()->item(4, 0)->text(), QStringLiteral("Operational Life Start (note1)"));
        EXPECT_EQ(w.grid()->item(5, 1)->background().color(), colour) << months;
    }
}

} // namespace
} // namespace kalvix::mk3
