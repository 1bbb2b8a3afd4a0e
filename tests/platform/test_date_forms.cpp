// The one short form of a date: the interface language's short date with its year in full,
// whatever the length of year the language's own short form writes.
#include "platform/chart/plot_geometry.h"
#include "platform/chart/plot_model.h"
#include "platform/date_forms.h"

#include <gtest/gtest.h>

namespace kalvix {
namespace {

TEST(DateForms, AYearInTwoDigitsIsWrittenInFull)
{
    const struct {
        const char* picture;
        const char* full;
    } cases[] = {
        {"dd.MM.yy", "dd.MM.yyyy"},
        {"d/M/yy", "d/M/yyyy"},
        {"yy. M. d.", "yyyy. M. d."},
        {"dd/MM/yyyy", "dd/MM/yyyy"},
        {"d MMM yyyy", "d MMM yyyy"},
        {"dd-MM-y", "dd-MM-yyyy"},
        // Quoted text is no field; only the first year field is the date's.
        {"'yy' dd.MM.yy", "'yy' dd.MM.yyyy"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pictureWithFullYear(QString::fromUtf8(c.picture)), QString::fromUtf8(c.full)) << c.picture;
    EXPECT_EQ(pictureWithFullYear(QStringLiteral("DD.MM.YY"), QLatin1Char('Y')), QStringLiteral("DD.MM.YYYY"));
}

// The five interface languages, and the axis of a graph, which writes the same date.
TEST(DateForms, EveryInterfaceLanguageWritesFourDigits)
{
    const QDateTime when(QDate(2026, 12, 17), QTime(22, 57, 49));
    const struct {
        QLocale locale;
        const char* date;
    } cases[] = {
        {QLocale::c(), "17 Dec 2026"},
        {QLocale(QLocale::German, QLocale::Germany), "17.12.2026"},
        {QLocale(QLocale::Portuguese, QLocale::Portugal), "17/12/2026"},
        {QLocale(QLocale::Dutch, QLocale::Netherlands), "17-12-2026"},
        {QLocale(QLocale::French, QLocale::France), "17/12/2026"},
    };
    const QLocale saved;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        EXPECT_EQ(shortDateText(when.date(), c.locale), QString::fromUtf8(c.date));
        EXPECT_EQ(shortDateTimeText(when, c.locale), QString::fromUtf8(c.date) + QStringLiteral(" 22:57:49"));
        QLocale::setDefault(c.locale);
        const double day = double(QDate(1899, 12, 30).daysTo(when.date())) + when.time().msecsSinceStartOfDay() / 86400000.0;
        EXPECT_EQ(chart::xLabelFor(chart::PlotModel{}, day, 7), QStringList{QString::fromUtf8(c.date)});
        EXPECT_EQ(chart::xLabelFor(chart::PlotModel{}, day, 1 / 24.0),
                  (QStringList{QString::fromUtf8(c.date), QStringLiteral("22:57")}));
    }
    QLocale::setDefault(saved);
    EXPECT_EQ(shortDateText(QDate()), QString());
    EXPECT_EQ(shortDateTimeText(QDateTime()), QString());
}

} // namespace
} // namespace kalvix
