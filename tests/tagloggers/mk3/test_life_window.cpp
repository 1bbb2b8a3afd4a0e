/*
 * Opens the logger life window on LoggerLife records filled in by hand and reads its title and
 * grid cells back. One test follows the expiry cell's colour over the months left, the other the
 * texts and the width of the name column in five languages. The language is state of the whole
 * process, so it is set before each window is built and put back at the end.
 */
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "support/temp_data_root.h"
#include "tagloggers/ui/mk3/logger_life_window.h"

#include <QDir>
#include <QFontMetrics>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace kalvix::mk3 {
namespace {

TEST(LoggerLifeWindow, ExpiryCellColouredByTheMonthsLeft)
{
    // White ends at 3 months, 2 and 1 are yellow, 0 and below are red. The expiry date is the same
    // in each case, so the colour must come from monthsLeft and not from the date.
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

// The window in each interface language, its name column wide enough for the language's names.
TEST(LoggerLifeWindow, SpeaksTheInterfaceLanguage)
{
    // The order counts: first the temporary data root, then the language folder, then the files in
    // it, and only then a window.
    test::TempDataRoot root;
    QDir().mkpath(Language_Folder());
    Install_Language_Files();
    struct Case {
        int language;
        const char* title;
        const char* lifeStart;
    };
    const Case cases[] = {
        {kLanguageEnglish, "Logger Information", "Operational Life Start (note1)"},
        {kLanguageDutch, "Loggerinformatie", "Begin levensduur (noot 1)"},
        {kLanguageFrench, "Informations sur l'enregistreur", "Début de la durée de vie (note 1)"},
        {kLanguageGerman, "Logger-Informationen", "Beginn der Betriebsdauer (Hinweis 1)"},
        {kLanguagePortuguese, "Informações do registador", "Início da vida útil (nota 1)"},
    };
    LoggerLife life;
    life.manufactured = QDate(2022, 1, 1);
    life.firstUse = life.lifeStart = QDate(2023, 3, 15);
    life.expiry = QDate(2027, 3, 15);
    life.monthsLeft = 12;
    for (const Case& c : cases) {
        setCurrentLanguageOffset(c.language);
        LoggerLifeWindow w(QStringLiteral("461456"), life);
        EXPECT_EQ(w.windowTitle(), QString::fromUtf8(c.title)) << c.language;
        EXPECT_EQ(w.grid()->item(4, 0)->text(), QString::fromUtf8(c.lifeStart)) << c.language;
        // Measured in the window's own font row by row, so a translation too long for the column
        // fails with its language and row.
        for (int row = 0; row < w.grid()->rowCount(); ++row)
            EXPECT_GT(w.grid()->columnWidth(0), QFontMetrics(w.font()).horizontalAdvance(w.grid()->item(row, 0)->text()))
                << c.language << " row " << row;
    }
    // Later tests in the same process expect English and default settings.
    setCurrentLanguageOffset(kLanguageEnglish);
    appConfig() = App_Config{};
}

} // namespace
} // namespace kalvix::mk3
