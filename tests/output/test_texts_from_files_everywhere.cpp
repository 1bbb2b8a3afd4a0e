// A logger record's texts as a data file holds them, shown alike in every window and export:
// the information tree, Logger Information, the printed report page, the table print, the
// e-mail and the logger's CSV. An erased owner page is "Not Set" everywhere; a NUL in a manifest
// hides nothing that follows it, not even in the e-mail the mail program is handed; a manifest
// longer than a logger holds is cut at the same place everywhere, with the word that says so.
#include "graphs/exports/logger_csv.h"
#include "output/email_message.h"
#include "output/readings_table_print.h"
#include "output/ui/email_window.h"
#include "platform/mail/mail.h"
#include "platform/paths.h"
#include "reportgraph/logger_info_tree.h"
#include "reportgraph/report_graph_view.h"
#include "reportgraph/report_page.h"
#include "serial/download/tag_info_texts.h"
#include "shell/helpers/manifest_texts.h"
#include "shell/helpers/word_join.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/types/tag_setup.h"
#include "support/program_locale.h"
#include "support/scripted_prompts.h"
#include "support/temp_data_root.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kalvix;

namespace {

const QChar kNul(0);

// What each window and export shows of a record's manifests.
struct ManifestsShown {
    QString owner;
    QStringList user;   // the user manifest's lines; the CSV's one field
    QString serial;     // the logger's serial number
};

QString pageTextAfter(const std::vector<reportgraph::PageText>& texts, const QString& label)
{
    for (std::size_t i = 0; i + 1 < texts.size(); ++i)
        if (texts[i].text == label)
            return texts[i + 1].text;
    return QStringLiteral("<missing>");
}

ManifestsShown shownInTree(TagSetup s)
{
    const reportgraph::LoggerInfoTree t = reportgraph::Build_Logger_Info_Tree(s, reportgraph::LoggerInfoInputs{});
    ManifestsShown out;
    out.owner = t.childTexts(QStringLiteral("OWNER_TITLE")).value(0);
    out.serial = t.childTexts(QStringLiteral("SERIALNO_TITLE")).value(0);
    for (int k = 1; k <= 4; ++k)
        if (const reportgraph::InfoNode* n = t.find(QStringLiteral("MANIFEST_%1").arg(k)))
            out.user << n->text;
    return out;
}

ManifestsShown shownInLoggerInformation(const TagSetup& s)
{
    serial::TagInfoInputs in;
    in.setup = s;
    const serial::TagInfoTexts t = serial::tagInfoTexts(in);
    return {t.ownerManifest, t.manifest.split(QLatin1Char('\n'), Qt::SkipEmptyParts), t.serialNumber};
}

QString shownSetpointInLoggerInformation(const TagSetup& s)
{
    serial::TagInfoInputs in;
    in.setup = s;
    in.temperatureReadings = false;
    return serial::tagInfoTexts(in).lowSetpoint;
}

ManifestsShown shownOnPage(const TagSetup& s)
{
    reportgraph::PageInputs in;
    in.data.setup = &s;
    const std::vector<reportgraph::PageText> texts = reportgraph::pageTexts(in);
    ManifestsShown out;
    out.owner = pageTextAfter(texts, resTextOr(1381, "Owner Manifest: "));
    out.serial = pageTextAfter(texts, resTextOr(1369, "Logger Serial No.: "));
    for (int k = 1; k <= 4; ++k) {
        const QString line = pageTextAfter(texts, resTextOr(1383, "User Manifest ") + QString::number(k) + labelColon(QStringLiteral(":")));
        if (!line.isEmpty() && line != QLatin1String("<missing>"))
            out.user << line;
    }
    return out;
}

ManifestsShown shownInPrint(const TagSetup& s)
{
    const output::TablePrintHeader h = output::tablePrintHeader(s, App_Config{}, QDateTime(QDate(2026, 6, 5), QTime(9, 0)));
    ManifestsShown out{h.ownerManifest, {}, h.serialNumber};
    for (const QString& line : h.userManifest)
        if (!line.isEmpty())
            out.user << line;
    return out;
}

QString csvValueAfter(const QStringList& lines, const QString& label)
{
    for (QString line : lines) {
        // A field that holds the separator is quoted.
        if (line.size() >= 2 && line.startsWith(QLatin1Char('"')) && line.endsWith(QLatin1Char('"')))
            line = line.mid(1, line.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
        if (line.startsWith(label))
            return line.mid(label.size());
    }
    return QStringLiteral("<missing>");
}

ManifestsShown shownInCsv(const TagSetup& s)
{
    const QStringList lines = graphs::loggerCsvLines(s, {}, graphs::LoggerCsvOptions{});
    const QString user = csvValueAfter(lines, resTextOr(394, "User Manifest:") + QLatin1Char('='));
    return {csvValueAfter(lines, resTextOr(1381, "Owner Manifest: ") + QLatin1Char('=')),
            user.isEmpty() ? QStringList() : QStringList{user}, csvValueAfter(lines, resTextOr(1369, "Logger Serial No.: "))};
}

// The user manifest's lines of the e-mail: those between the heading and the closing dashes.
QStringList emailManifests(const QString& body)
{
    QStringList out;
    const QStringList lines = body.split(QStringLiteral("\r\n"));
    const qsizetype from = lines.indexOf(resTextOr(375, "Tag Manifest Text"));
    for (qsizetype i = from + 1; from >= 0 && i < lines.size() && !lines[i].startsWith(QStringLiteral("---")); ++i)
        if (!lines[i].isEmpty())
            out << lines[i];
    return out;
}

TagSetup fileRecordOfType(int type)
{
    TagSetup s;
    s.logger_type = type;
    s.Manufacturer_Serial_No = QStringLiteral("SN-1");
    s.Sample_Rate = 600 / 86400.0;
    s.Alarm_Max_Time = 2;
    s.Alarm_Max_Temperature = 8.0f;
    s.Alarm_Min_Time = 2;
    s.Alarm_Min_Temperature = 2.0f;
    return s;
}

TEST(TextsFromFiles, AnErasedOwnerPageIsNotSetInEveryWindowAndExport)
{
    setCurrentLanguageOffset(kLanguageEnglish);
    const QString erased(64, QChar(0xFF));
    const struct {
        const char* what;
        QString stored;
    } owners[] = {
        {"an erased page as an earlier read kept it", erased},
        {"the same with the NUL a save ends it with", erased + kNul},
        {"an empty page", QString()},
        {"a page of NULs", QString(64, kNul)},
    };
    for (const int type : {3, 14, 12}) {
        for (const auto& o : owners) {
            SCOPED_TRACE(testing::Message() << "type " << type << ", " << o.what);
            TagSetup s = fileRecordOfType(type);
            s.Owner_Manifest_Text = o.stored;
            EXPECT_EQ(shownInTree(s).owner, QStringLiteral("Not Set"));
            EXPECT_EQ(shownOnPage(s).owner, QStringLiteral("Not Set"));
            EXPECT_EQ(shownInPrint(s).owner, QStringLiteral("Not Set"));
            EXPECT_EQ(shownInCsv(s).owner, QStringLiteral("Not Set"));
            if (type != 12)
                EXPECT_EQ(shownInLoggerInformation(s).owner, QStringLiteral("Not Set"));
        }
    }
}

// A NUL a data file holds inside a manifest or the serial number hides nothing after it, in any
// window or export.
TEST(TextsFromFiles, ANulInAManifestHidesNothingAfterIt)
{
    setCurrentLanguageOffset(kLanguageEnglish);
    TagSetup s = fileRecordOfType(14);
    s.Manufacturer_Serial_No = QStringLiteral("SN") + kNul + QStringLiteral("-1");
    s.User_Manifest_Text = (QStringLiteral("Vaccines") + kNul + QStringLiteral("Shelf 4")).leftJustified(64)
                           + QStringLiteral("Pump") + kNul + kNul + QStringLiteral("3");
    s.Owner_Manifest_Text = QStringLiteral("Kestraven") + kNul + QStringLiteral("QA") + kNul;
    const QStringList user = {QStringLiteral("Vaccines Shelf 4"), QStringLiteral("Pump  3")};
    for (const ManifestsShown& shown : {shownInTree(s), shownInLoggerInformation(s), shownOnPage(s), shownInPrint(s)}) {
        EXPECT_EQ(shown.owner, QStringLiteral("Kestraven QA"));
        EXPECT_EQ(shown.user.join(QLatin1Char('|')).toStdString(), user.join(QLatin1Char('|')).toStdString());
        EXPECT_EQ(shown.serial.toStdString(), "SN -1");
    }
    EXPECT_EQ(shownInCsv(s).serial.toStdString(), "SN -1");
    EXPECT_EQ(shownInCsv(s).owner, QStringLiteral("Kestraven QA"));
    EXPECT_EQ(shownInCsv(s).user, QStringList{QStringLiteral("Vaccines Shelf 4").leftJustified(64) + QStringLiteral("Pump  3")});
    EXPECT_EQ(emailManifests(output::composeSerialLoggerBody(s)), user);
}

// A process logger's engineering units and descriptor as a data file holds them: a NUL in them
// is a blank that hides nothing after it, in every window, print and the e-mail.
TEST(TextsFromFiles, ANulInAProcessLoggersUnitsHidesNothingAfterIt)
{
    setCurrentLanguageOffset(kLanguageEnglish);
    // As opening a process logger's record sets them, whatever a case before left.
    appConfig().Temperature_Readings = false;
    appConfig().Electrical_Units_Shown = false;
    TagSetup s = fileRecordOfType(10);
    s.Eng_Units = QStringLiteral("k") + kNul + QStringLiteral("Pa");
    s.Eng_Descriptor = QStringLiteral("Line") + kNul + QStringLiteral("pressure");
    reportgraph::GraphData graph;
    graph.setup = &s;
    const output::TablePrintHeader print = output::tablePrintHeader(s, App_Config{}, QDateTime(QDate(2026, 6, 5), QTime(9, 0)));
    reportgraph::PageInputs page;
    page.data.setup = &s;
    const struct {
        const char* place;
        QString text, shown;
    } places[] = {
        {"Logger Information's setpoint", shownSetpointInLoggerInformation(s), QStringLiteral("k Pa")},
        {"the report page's setpoint", pageTextAfter(reportgraph::pageTexts(page), resTextOr(1370, "Lo Alarm Setpoint: ")),
         QStringLiteral("k Pa")},
        {"the table print's setpoint", print.lowSetpoint, QStringLiteral("k Pa")},
        {"the table print's heading", print.valueHeading, QStringLiteral("k Pa")},
        {"the report graph's reading", reportgraph::pointValueText(1000, graph), QStringLiteral("k Pa")},
        {"the report graph's cursor", reportgraph::snapCursorText(reportgraph::Report_Graph_View{}, graph),
         QStringLiteral("Line pressure: ")},
        {"the e-mail", output::composeSerialLoggerBody(s), QStringLiteral("k Pa")},
    };
    for (const auto& p : places) {
        SCOPED_TRACE(p.place);
        EXPECT_TRUE(p.text.contains(p.shown)) << p.text.toStdString();
        EXPECT_FALSE(p.text.contains(kNul));
    }
}

// The e-mail's text reaches the mail program whole: a NUL in a manifest read from a file would
// end the program's argument there, and the manifests after it, the alarm information and what
// the user typed below would be lost while the send is told handed over.
TEST(TextsFromFiles, TheMailProgramIsHandedTheWholeTextAfterANul)
{
    test::TempDataRoot root;
    setCurrentLanguageOffset(kLanguageEnglish);
    QTemporaryDir dir;
    const QString received = dir.filePath(QStringLiteral("body.txt"));
    const QString program = dir.filePath(QStringLiteral("fake-xdg-email"));
    {
        QFile f(program);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("#!/bin/sh\nwhile [ $# -gt 0 ]; do [ \"$1\" = --body ] && printf '%s' \"$2\" > '%1'; shift; done\n")
                    .arg(received)
                    .toUtf8());
    }
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    mail::setMailBackend(std::make_unique<mail::XdgEmailBackend>(program));

    TAG_SETUP = fileRecordOfType(3);
    TAG_SETUP.User_Manifest_Text = QStringLiteral("Vaccines") + kNul + QStringLiteral("Shelf 4").leftJustified(56)
                                   + QStringLiteral("Second manifest");
    test::ScriptedPrompts prompts;
    output::EmailWindow w;
    w.signOn();
    w.addressBox()->setText(QStringLiteral("ann@example.org"));
    w.textBox()->setPlainText(w.textBox()->toPlainText() + QStringLiteral("Typed by the user"));
    prompts.answer(PromptResult::Ok);
    prompts.answer(PromptResult::No);
    w.send();
    EXPECT_TRUE(prompts.messageTexts().contains(QStringLiteral("Message handed to the mail client")))
        << prompts.messageTexts().join(QLatin1Char('|')).toStdString();

    QFile f(received);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString body = QString::fromUtf8(f.readAll());
    EXPECT_FALSE(body.contains(kNul));
    for (const char* shown : {"Vaccines Shelf 4", "Second manifest", "High Alarm Information", "Low Alarm Information",
                              "Typed by the user"})
        EXPECT_TRUE(body.contains(QLatin1String(shown))) << shown << " is missing from:\n" << body.toStdString();
    mail::setMailBackend(nullptr);
    TAG_SETUP = {};
}

// A manifest longer than a logger holds (a file may hold any length): the same 450 characters
// everywhere, the word that it was cut at their end, in each interface language.
TEST(TextsFromFiles, AManifestLongerThanALoggerHoldsIsCutAlikeEverywhere)
{
    test::TempDataRoot root;
    QDir().mkpath(paths::programDir());
    ASSERT_GT(Install_Language_Files(), 0);
    TagSetup s = fileRecordOfType(5);
    const QString fourth = QStringLiteral("Fourth manifest ").repeated(17).left(258);
    s.User_Manifest_Text = QStringLiteral("One").leftJustified(64) + QStringLiteral("Two").leftJustified(64)
                           + QStringLiteral("Three").leftJustified(64) + fourth + QStringLiteral("and what no logger holds");
    s.Owner_Manifest_Text = QString(64, QLatin1Char('O')) + QStringLiteral("wner's more");
    for (const int language : {kLanguageEnglish, kLanguageDutch, kLanguageFrench, kLanguageGerman, kLanguagePortuguese}) {
        SCOPED_TRACE(language);
        setCurrentLanguageOffset(language);
        const QString cut = QLatin1Char(' ') + textCutWord();
        // The language's own word.
        EXPECT_EQ(textCutWord() == QLatin1String("(cut: the file holds more than a logger can)"), language == kLanguageEnglish);
        const QStringList lines = {QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three"), fourth.trimmed() + cut};
        const QString owner = QString(64, QLatin1Char('O')) + cut;
        for (const ManifestsShown& shown : {shownInTree(s), shownInLoggerInformation(s), shownOnPage(s), shownInPrint(s)}) {
            EXPECT_EQ(shown.user.join(QLatin1Char('|')).toStdString(), lines.join(QLatin1Char('|')).toStdString());
            EXPECT_EQ(shown.owner, owner);
        }
        EXPECT_EQ(emailManifests(output::composeSerialLoggerBody(s)).join(QLatin1Char('|')).toStdString(),
                  lines.join(QLatin1Char('|')).toStdString());
        // The CSV's one field: the 450 characters, then the word.
        const ManifestsShown exported = shownInCsv(s);
        ASSERT_EQ(exported.user.size(), 1);
        EXPECT_EQ(exported.user[0], s.User_Manifest_Text.left(450) + cut);
        EXPECT_EQ(exported.owner, owner);
    }
    setCurrentLanguageOffset(kLanguageEnglish);
    test::restoreProgramLocale();
}

} // namespace
