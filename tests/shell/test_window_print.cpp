// The print of a window's image (Logger Information, the system information window): printed on
// a printer that takes it, and otherwise a box that says why and what the user can do, in the
// interface language, never silence.
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/ui/window_print.h"
#include "support/scripted_prompts.h"
#include "support/temp_data_root.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPrinter>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kalvix {
namespace {

class WindowPrint : public ::testing::Test {
protected:
    void SetUp() override
    {
        Install_Language_Files();
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(new QLabel(QStringLiteral("Serial Number: 1234567"), &window));
        window.setObjectName(QStringLiteral("frmGraph_Info"));
        window.resize(320, 240);
    }
    void TearDown() override { setCurrentLanguageOffset(kLanguageEnglish); }

    // A printer that prints into a PDF file; no file: the toolkit's stand-in where no printer
    // is installed.
    static void printInto(QPrinter& printer, const QString& file)
    {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
    }

    test::TempDataRoot root;
    test::ScriptedPrompts prompts;
    QWidget window;
};

TEST_F(WindowPrint, APrinterThatTakesThePageGetsTheWindowAndNothingIsSaid)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("info.pdf"));
    QPrinter printer;
    printInto(printer, file);
    EXPECT_TRUE(Print_Window_Image(window, printer));
    EXPECT_TRUE(prompts.messages().isEmpty()) << prompts.messageTexts().join('|').toStdString();
    QFile pdf(file);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(5) == "%PDF-");
}

TEST_F(WindowPrint, APrintThatCannotHappenSaysWhyInTheInterfaceLanguage)
{
    const QString unwritable = QStringLiteral("/nonexistent-kalvix-folder/info.pdf");
    const struct {
        int language;
        QString file;   // empty: no printer installed
        const char* says;
    } cases[] = {
        {kLanguageEnglish, QString(),
         "Error generating print\n\nNo printer installed\n\n"
         "Install a printer and make it the desktop's default printer, then print again."},
        {kLanguageGerman, QString(),
         "Fehler beim Erstellen des Drucks\n\nKein Drucker installiert\n\n"
         "Installieren Sie einen Drucker und legen Sie ihn als Standarddrucker des Desktops fest; drucken Sie dann erneut."},
        {kLanguageEnglish, unwritable,
         "Error generating print\n\nThe page could not be sent to /nonexistent-kalvix-folder/info.pdf. Check that the "
         "printer is ready (for a file, that its folder can be written to), then print again."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString() + " " + std::to_string(c.language));
        setCurrentLanguageOffset(c.language);
        QPrinter printer;
        printInto(printer, c.file);
        const qsizetype asked = prompts.messages().size();
        EXPECT_FALSE(Print_Window_Image(window, printer));
        ASSERT_EQ(prompts.messages().size(), asked + 1);
        EXPECT_EQ(prompts.messages().last().text, QString::fromUtf8(c.says));
        EXPECT_EQ(prompts.messages().last().icon, PromptIcon::Exclamation);
        // The printer was not left busy with a job that never began: a file given now prints.
        QTemporaryDir dir;
        printInto(printer, dir.filePath(QStringLiteral("again.pdf")));
        EXPECT_TRUE(Print_Window_Image(window, printer));
        EXPECT_GT(QFileInfo(dir.filePath(QStringLiteral("again.pdf"))).size(), 0);
    }
}

} // namespace
} // namespace kalvix
