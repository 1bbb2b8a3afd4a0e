#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

// One QApplication for every test executable, offscreen, with a temporary data root so that
// no test ever touches the user's own settings or data files.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir root;
    qputenv("KALVIX_DATA_ROOT", root.path().toUtf8());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
