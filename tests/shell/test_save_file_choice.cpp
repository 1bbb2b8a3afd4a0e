// A name chosen in a save dialog is checked before anything is written: what keeps it from
// being written is said in words, and the dialog comes back on that name.
#include "shell/helpers/save_file_choice.h"

#include "support/scripted_file_dialogs.h"
#include "support/scripted_prompts.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kalvix;

namespace {

TEST(SaveFileChoice, TheProblemOfANameIsSaidInWords)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("sub")));
    const struct {
        QString name;
        const char* startsWith;   // empty: the name can be written
    } cases[] = {
        {dir.filePath(QStringLiteral("graph.jpg")), ""},
        {dir.filePath(QStringLiteral("sub/graph.jpg")), ""},   // a "/" into a folder that is there
        {dir.filePath(QStringLiteral("cold/store.jpg")), "The file cannot be written there: this folder does not exist:\n"},
        {dir.filePath(QStringLiteral("sub")), "This is a folder, not a file name:\n"},
        {dir.filePath(QStringLiteral("sub/")), "This is a folder, not a file name:\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString problem = saveFileNameProblem(c.name);
        if (*c.startsWith == '\0')
            EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
        else
            EXPECT_TRUE(problem.startsWith(QString::fromUtf8(c.startsWith))) << problem.toStdString();
    }
    // The folder is named, and why a "/" made one.
    const QString missing = saveFileNameProblem(dir.filePath(QStringLiteral("cold/store.jpg")));
    EXPECT_TRUE(missing.contains(QDir::toNativeSeparators(dir.filePath(QStringLiteral("cold")))));
    EXPECT_TRUE(missing.contains(QStringLiteral("\"/\"")));
}

TEST(SaveFileChoice, TheDialogComesBackUntilANameCanBeWrittenOrItIsCancelled)
{
    QTemporaryDir dir;
    test::ScriptedFileDialogs files;
    test::ScriptedPrompts prompts;
    SaveFileRequest request;
    request.startName = dir.filePath(QStringLiteral("EXPORT.CSV"));
    files.answer(dir.filePath(QStringLiteral("a/b.csv")));
    files.answer(dir.filePath(QStringLiteral("b.csv")));
    EXPECT_EQ(chooseSaveFile(request), dir.filePath(QStringLiteral("b.csv")));
    ASSERT_EQ(files.requests().size(), 2);
    EXPECT_EQ(files.requests()[1].startName, dir.filePath(QStringLiteral("a/b.csv")));
    EXPECT_EQ(prompts.messages().size(), 1);

    files.answer(dir.filePath(QStringLiteral("a/b.csv")));
    files.answer(std::nullopt);
    EXPECT_EQ(chooseSaveFile(request), std::nullopt);
    EXPECT_EQ(prompts.messages().size(), 2);
}

} // namespace
