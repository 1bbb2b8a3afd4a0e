#include <gtest/gtest.h>

#include "platform/secrets/file_secret_store.h"
#include "platform/secrets/pass_code_store.h"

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
    // Without a session Qt would make its runtime folder in the system's temporary folder and
    // leave it there.
    QTemporaryDir runtime;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    QApplication app(argc, argv);
    // Pass-codes go to a file in the temporary data root: no test writes into the desktop
    // keyring of the machine it runs on (the keyring's own tests start a private one).
    kalvix::secrets::setPassCodeStore(std::make_unique<kalvix::secrets::PassCodeStore>(
        nullptr, std::make_unique<kalvix::secrets::FileSecretStore>(&kalvix::secrets::FileSecretStore::defaultPath)));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
