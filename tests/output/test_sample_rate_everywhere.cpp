// A logger's sample interval as the printed report page, the table print and the e-mail state
// it: every logger type issued at every rate its issue dialog offers, in each interface language,
// reads back as the interval it was issued at.
#include "network/netlogger/network_config.h"
#include "output/email_message.h"
#include "output/readings_table_print.h"
#include "reportgraph/report_page.h"
#include "serial/issuedialog/sample_rate_list.h"
#include "shell/helpers/sample_rate_texts.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/types/logger_types.h"
#include "shell/types/tag_setup.h"
#include "support/program_locale.h"
#include "tagloggers/mk3/mk3_issue_dialog.h"

#include <gtest/gtest.h>

#include <charconv>
#include <map>
#include <optional>
#include <set>
#include <vector>

using namespace kalvix;

namespace {

// The intervals (seconds) the issue dialogs offer a logger type, in every setting that changes
// the list: a serial logger's firmware with and without the fast rates, a button's fast rates
// limited or not, a network logger's firmware with the disabled entry.
std::set<qint64> offeredRates(int type)
{
    std::set<qint64> out;
    if (isMk3Type(type)) {
        for (const mk3::RateItem& item : mk3::rateItems(type))
            if (item.seconds > 0)
                out.insert(item.seconds);
        return out;
    }
    if (isNetworkType(type)) {
        const network::TimeWords words = [](const QString& key) { return key; };
        for (const QString& item : network::sampleRateItems(true, words, QStringLiteral("Disabled")))
            if (const auto s = network::rateSeconds(item))
                out.insert(*s);
        return out;
    }
    using serial::issuedialog::SampleRateContext;
    std::vector<SampleRateContext> settings;
    for (const char* firmware : {"", "KF1000-4", "KF1014"})
        for (const bool limitFast : {false, true}) {
            SampleRateContext ctx;
            ctx.loggerType = type;
            ctx.oneWireFamily = isButtonType(type);
            ctx.limitFastRates = limitFast;
            ctx.softwareVersion = QLatin1String(firmware);
            settings.push_back(ctx);
        }
    for (const SampleRateContext& ctx : settings) {
        const QStringList items = serial::issuedialog::buildSampleRateList(ctx);
        for (int i = 0; i < items.size(); ++i)
            if (const int s = serial::issuedialog::intervalSeconds(ctx, items, i); s > 0)
                out.insert(s);
    }
    return out;
}

// The interval a rate text states ("2 Sec(s)", "90 mins", "1 Day"), read with the unit texts of
// the interface language; nullopt when it is not a count and one of those units.
std::optional<qint64> statedSeconds(const QString& text)
{
    const QString t = text.trimmed();
    const qsizetype blank = t.indexOf(QLatin1Char(' '));
    if (blank <= 0)
        return std::nullopt;
    const QByteArray digits = t.left(blank).toLatin1();
    qint64 count = 0;
    const auto [end, error] = std::from_chars(digits.constData(), digits.constData() + digits.size(), count);
    if (error != std::errc() || end != digits.constData() + digits.size())
        return std::nullopt;
    const QString unit = t.mid(blank + 1);
    const std::pair<int, qint64> units[] = {{373, 1},     {354, 60},    {223, 60},    {369, 3600},
                                            {370, 3600},  {371, 86400}, {372, 86400}};
    for (const auto& [id, seconds] : units)
        if (resText(id).trimmed() == unit)
            return count * seconds;
    return std::nullopt;
}

struct Stated {
    QString page, print, email;
};

Stated statedEverywhere(const TagSetup& s)
{
    Stated out;
    reportgraph::PageInputs in;
    in.data.setup = &s;
    for (const reportgraph::PageText& t : reportgraph::pageTexts(in))
        if (t.x == 800 && t.y == 480)
            out.page = t.text;
    out.print = output::tablePrintHeader(s, App_Config{}, QDateTime(QDate(2026, 6, 5), QTime(14, 3, 7))).sampleRate;
    const QString label = resTextOr(186, "Sample Rate:") + QLatin1Char(' ');
    for (const QString& line : output::composeSerialLoggerBody(s).split(QStringLiteral("\r\n")))
        if (line.startsWith(label))
            out.email = line.mid(label.size());
    return out;
}

TEST(SampleRateEverywhere, EveryTypeAtEveryRateItsIssueOffersIsStatedAsIssued)
{
    for (const int language : {kLanguageEnglish, kLanguageDutch, kLanguageFrench, kLanguageGerman, kLanguagePortuguese}) {
        SCOPED_TRACE(language);
        setCurrentLanguageOffset(language);
        for (const LoggerTypeInfo& type : allLoggerTypes()) {
            const std::set<qint64> rates = offeredRates(type.code);
            ASSERT_FALSE(rates.empty()) << type.code;
            for (const qint64 seconds : rates) {
                TagSetup s;
                s.logger_type = type.code;
                s.Sample_Rate = double(seconds) / 86400.0;
                const Stated stated = statedEverywhere(s);
                SCOPED_TRACE(testing::Message() << "type " << type.code << ", " << seconds << " s: page \""
                                                << stated.page.toStdString() << "\", print \"" << stated.print.toStdString()
                                                << "\", e-mail \"" << stated.email.toStdString() << '"');
                EXPECT_EQ(statedSeconds(stated.page), seconds);
                EXPECT_EQ(statedSeconds(stated.print), seconds);
                EXPECT_EQ(statedSeconds(stated.email), seconds);
            }
        }
    }
    setCurrentLanguageOffset(kLanguageEnglish);
    test::restoreProgramLocale();
}

// The texts themselves: the form each output has always had where it states the interval as it
// is (a whole number of minutes stays "90 mins" where only minutes were written), the full form
// where the minutes alone would give another interval.
TEST(SampleRateEverywhere, MinutesOnlyWhereTheyStateTheIntervalAsItIs)
{
    setCurrentLanguageOffset(kLanguageEnglish);
    const struct {
        int type;
        qint64 seconds;
        const char *page, *email;
    } cases[] = {
        {14, 2, "2 Sec(s)", "2 Sec(s)"},           {9, 30, "30 Sec(s)", "30 Sec(s)"},
        {21, 30, "30 Sec(s)", "30 Sec(s)"},        {18, 1, "1 Sec(s)", "1 Sec(s)"},
        {14, 5400, "90 mins", "90 mins"},          {1, 15300, "255 mins", "255 mins"},
        {19, 86400, "24 Hours", "24 Hours"},       {20, 90, "2 mins", "2 mins"},
        {3, 86400, "24 Hours", "1 Day"},           {5, 30, "30 Sec(s)", "30 Sec(s)"},
        {15, 3 * 86400, "3 Days", "3 Days"},       {1, 0, "0 mins", "0 mins"},
    };
    for (const auto& c : cases) {
        TagSetup s;
        s.logger_type = c.type;
        s.Sample_Rate = double(c.seconds) / 86400.0;
        const Stated stated = statedEverywhere(s);
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", " << c.seconds << " s");
        EXPECT_EQ(stated.page, QLatin1String(c.page));
        EXPECT_EQ(stated.print, QLatin1String(c.page));
        EXPECT_EQ(stated.email, QLatin1String(c.email));
    }

    // A QM340i at 2 s in German: "Messintervall: 2 Sek.", not "0 Min.".
    setCurrentLanguageOffset(kLanguageGerman);
    TagSetup i;
    i.logger_type = 9;
    i.Sample_Rate = 2.0 / 86400.0;
    const Stated german = statedEverywhere(i);
    EXPECT_EQ(german.page, QStringLiteral("2 Sek."));
    EXPECT_EQ(german.print, QStringLiteral("2 Sek."));
    EXPECT_EQ(german.email, QStringLiteral("2 Sek."));
    setCurrentLanguageOffset(kLanguageEnglish);
    test::restoreProgramLocale();
}

} // namespace
