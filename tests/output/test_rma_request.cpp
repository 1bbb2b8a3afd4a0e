// The return request window and its checks: the e-mail rule, the least lengths of the
// details, the country preselected for the locale, and the devices found by history file.
#include "output/rma_request.h"
#include "output/ui/rma_request_window.h"

#include "platform/paths.h"
#include "shell/config.h"
#include "support/scripted_prompts.h"
#include "support/temp_data_root.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace kalvix;
using namespace kalvix::output;

namespace {

TEST(RmaChecks, EmailRule)
{
    // The rule is looser before the at sign than after it: an empty first part and a double dot
    // there both pass, but a dot touching the sign on either side fails. Behind the sign there
    // must be a dot, and neither a double dot nor one at the end. A trailing blank fails as well,
    // so the check does not trim for its caller.
    const struct {
        const char* email;
        bool valid;
    } cases[] = {
        {"a@b.c", true},          {"jo.bloggs@example.co.uk", true}, {"@b.c", true},       {"a..b@c.d", true},
        {"a@.c", false},          {"a.@b.c", false},                 {"a@bc", false},      {"a@b.c.", false},
        {"a@b..c", false},        {"a b@c.d", false},                {"a@b@c.d", false},   {"", false},
        {"a@b.c ", false},        {"A@B.C", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidEmail(QLatin1String(c.email)), c.valid) << c.email;
}

TEST(RmaChecks, LeastLengthsInOrderOnTrimmedFields)
{
    // The least lengths are 4 for the contact, 6 for the e-mail, 6 for the phone and 10 for the
    // address; the failing rows are one character short of them. The row with a short name and
    // three empty fields shows that the contact is judged first and only one fault is reported.
    const struct {
        const char *contact, *email, *phone, *address;
        RmaCheck expected;
    } cases[] = {
        {"Jo B", "a@b.cd", "012345", "1 High St.", RmaCheck::Ok},
        {"  Jo B  ", "a@b.cd", "012345", "1 High St.", RmaCheck::Ok},
        {"Joe", "a@b.cd", "012345", "1 High St.", RmaCheck::ContactShort},
        {"Joe", "", "", "", RmaCheck::ContactShort},
        {"Jo B", "a@b.c", "012345", "1 High St.", RmaCheck::EmailShort},
        {"Jo B", "a@b.cd", "01234", "1 High St.", RmaCheck::PhoneShort},
        {"Jo B", "a@b.cd", "012345", "1 High St", RmaCheck::AddressShort},
    };
    for (const auto& c : cases)
        EXPECT_EQ(checkRmaDetails(QLatin1String(c.contact), QLatin1String(c.email), QLatin1String(c.phone),
                                  QLatin1String(c.address)),
                  c.expected)
            << c.contact << "|" << c.email << "|" << c.phone << "|" << c.address;
    EXPECT_EQ(rmaCheckMessage(RmaCheck::ContactShort), QStringLiteral("Contact name is to short"));
}

TEST(RmaChecks, CountryOfTheLocaleOrUnitedKingdom)
{
    const QStringList& list = rmaCountries();
    // The index of the United Kingdom is a constant that relies on the order of this list, so
    // adding or moving a country means checking both.
    ASSERT_EQ(list.size(), 235);
    EXPECT_EQ(list[kUnitedKingdomIndex], QStringLiteral("United Kingdom"));
    // The blank at the end is part of the entry, so a search for the name without it would not
    // find it.
    EXPECT_TRUE(list.contains(QStringLiteral("Viet Nam ")));
    EXPECT_EQ(list[defaultCountryIndex(QStringLiteral("Germany"))], QStringLiteral("Germany"));
    // Capitals do not matter in the search, but the result is an index, so the user sees the
    // list's own spelling.
    EXPECT_EQ(list[defaultCountryIndex(QStringLiteral("GERMANY"))], QStringLiteral("Germany"));
    // A country that is not in the list, or none at all, gives the fallback, so the result is a
    // usable index in these cases too.
    EXPECT_EQ(defaultCountryIndex(QStringLiteral("Atlantis")), kUnitedKingdomIndex);
    EXPECT_EQ(defaultCountryIndex(QString()), kUnitedKingdomIndex);
}

const char* kHistory = "[CREATED]\nSTAMP=2024-01-02\nAPP_VERSION=4.0.4\n[LOGGER]\nSERIAL=%1\nTYPE=%2\n"
                       "[LAST_UPDATE]\nTYPE=READ\nSTAMP=2024-05-06T10:11:12\nDALLAS=5120\nDOM=2023-03-04\n"
                       "DOC=2024-02-03\nTOTAL_CYCLES=17\n";

// The history files lie in the RMA folder of a temporary data root, so the scan and the window
// work on real files without touching the user's own.
class RmaFolder : public ::testing::Test {
protected:
    // Missing subfolders are made on the way. The returned path is later compared with the path
    // the scan reports, so both must be spelled alike. The serial inside the file stays 1 unless a
    // test gives another.
    QString put(const QString& relative, const QString& serial = QStringLiteral("1"), int family = 0)
    {
        const QString path = QDir(folder()).filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QString::fromLatin1(kHistory).arg(serial).arg(family).toUtf8());
        return path;
    }
    // The slash at the end matters: a test appends a folder name straight to this text.
    QString folder() const { return root.path() + QStringLiteral("/RMA/"); }
    test::TempDataRoot root;
};

TEST_F(RmaFolder, DevicesByModelFromTheFileNameOnly)
{
    const QString a = put("Buttons/QM21/#QM21__AA01.ini");
    const QString b = put("Buttons/QM21/#QM21__AA02.ini");
    const QString c = put("Buttons/QM22/#QM22__BB01.ini");
    // A folder name that looks like a history file name changes nothing.
    const QString d = put("Old#QM9__x/#QM23__CC01.ini");
    // The extension is compared with its capitals, so this file and its serial AA03 must not turn
    // up in the result.
    put("Buttons/QM21/#QM21__AA03.INI");     // capitals: not listed
    put("Buttons/QM21/#QM21__AA01.pdf");
    put("Buttons/QM21/QM21-notes.ini");      // no "#" and "__"
    const std::vector<RmaModel> models = scanRmaRecords(folder());
    // Seven files are written and four count as histories, spread over three models. The assertion
    // also guards the indexing below.
    ASSERT_EQ(models.size(), 3u);
    EXPECT_EQ(models[0].model, QStringLiteral("QM21"));
    ASSERT_EQ(models[0].devices.size(), 2u);
    // The serial comes from the file name: the text inside this file says 1.
    EXPECT_EQ(models[0].devices[0].serial, QStringLiteral("AA01"));
    EXPECT_EQ(models[0].devices[0].historyPath, a);
    EXPECT_EQ(models[0].devices[1].historyPath, b);
    EXPECT_EQ(models[1].model, QStringLiteral("QM22"));
    EXPECT_EQ(models[1].devices[0].historyPath, c);
    EXPECT_EQ(models[2].model, QStringLiteral("QM23"));
    // Model and serial are split from the last part of the path. A split at the first # of the
    // whole path would have found QM9 in the folder name.
    EXPECT_EQ(models[2].devices[0].serial, QStringLiteral("CC01"));
    EXPECT_EQ(models[2].devices[0].historyPath, d);

    EXPECT_TRUE(scanRmaRecords(folder() + QStringLiteral("missing")).empty());
}

TEST_F(RmaFolder, OnlyTheExtensionIsCutFromTheSerial)
{
    // The serial itself ends in the letters of the extension. Removing ini wherever it occurs
    // would leave abc, so only the ending may go.
    const QString a = put("Buttons/QM22/#QM22__abcini.ini");
    put("Buttons/QM22/#QM22__defini");   // no ".ini" extension at all: not a history file
    const std::vector<RmaModel> models = scanRmaRecords(folder());
    ASSERT_EQ(models.size(), 1u);
    ASSERT_EQ(models[0].devices.size(), 1u);
    EXPECT_EQ(models[0].devices[0].serial, QStringLiteral("abcini"));
    EXPECT_EQ(models[0].devices[0].historyPath, a);
}

TEST_F(RmaFolder, WindowStoresTheDetailsAndMakesThePdfOfTheClickedDevice)
{
    QDir().mkpath(paths::programDir());
    test::ScriptedPrompts prompts;
    // The details must be stored before the window is built, because its constructor fills the
    // boxes from them; the checks below come before load().
    Save_User_Setting(kAppTitle, QStringLiteral("RMA"), QStringLiteral("CUSTOMER"), QStringLiteral("Jo Bloggs"));
    Save_User_Setting(kAppTitle, QStringLiteral("RMA"), QStringLiteral("PHONE"), QStringLiteral("0123 456789"));
    const QString history = put("Buttons/QM21/#QM21__5A0012.ini", QStringLiteral("5A0012"));
    // Both functions are static and serve every window. The folder one captures this fixture, so
    // it must be cleared before the test ends.
    RmaRequestWindow::setHistoryFolder([this] { return folder(); });
    RmaRequestWindow::setLocaleCountry([] { return QStringLiteral("Germany"); });

    RmaRequestWindow w;
    EXPECT_EQ(w.contactBox()->text(), QStringLiteral("Jo Bloggs"));
    EXPECT_EQ(w.phoneBox()->text(), QStringLiteral("0123 456789"));
    // The tree stays empty until load() scans the folder.
    EXPECT_EQ(w.deviceTree()->topLevelItemCount(), 0);
    w.load();
    EXPECT_EQ(w.countryList()->currentText(), QStringLiteral("Germany"));
    QTreeWidgetItem* root = w.deviceTree()->topLevelItem(0);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->text(0), QStringLiteral("Logger Information"));
    ASSERT_EQ(root->childCount(), 1);
    QTreeWidgetItem* model = root->child(0);
    ASSERT_EQ(model->childCount(), 1);
    QTreeWidgetItem* device = model->child(0);
    EXPECT_EQ(device->text(0), QStringLiteral("5A0012"));

    // Root and model do nothing, even with fields missing.
    w.deviceClicked(root);
    w.deviceClicked(model);
    EXPECT_TRUE(prompts.messages().isEmpty());

    // E-mail and address are both empty, but the check stops at the first fault, so there is one
    // message and no PDF.
    w.deviceClicked(device);
    ASSERT_EQ(prompts.messageTexts(), QStringList{QStringLiteral("Email address is to short")});
    EXPECT_FALSE(QFile::exists(history.left(history.size() - 3) + QStringLiteral("pdf")));

    // The blanks round the address are there on purpose: the stored value below must come back
    // without them.
    w.emailBox()->setText(QStringLiteral(" jo@example.org "));
    w.addressBox()->setText(QStringLiteral("3 High Street, Testham"));
    // The button makes the form of the selected serial number only, and says where it went.
    EXPECT_FALSE(w.makeButton()->isEnabled());
    w.deviceTree()->setCurrentItem(model);
    EXPECT_FALSE(w.makeButton()->isEnabled());
    w.deviceTree()->setCurrentItem(device);
    ASSERT_TRUE(w.makeButton()->isEnabled());
    w.makeButton()->click();
    const QString pdf = history.left(history.size() - 3) + QStringLiteral("pdf");
    // One message is the earlier complaint about the e-mail, the other reports the new form. The
    // path in it is written with the platform's own separators.
    ASSERT_EQ(prompts.messages().size(), 2);
    EXPECT_TRUE(prompts.messages().last().text.contains(QDir::toNativeSeparators(pdf)));
    EXPECT_TRUE(QFile::exists(pdf));
    const RmaStoredDetails stored = loadRmaDetails();
    EXPECT_EQ(stored.email, QStringLiteral("jo@example.org"));
    EXPECT_EQ(stored.address, QStringLiteral("3 High Street, Testham"));

    // A history file that went missing: the details are stored all the same, and the user told.
    w.contactBox()->setText(QStringLiteral("Ann Other"));
    // The device is still in the tree, so the click goes through although its file is gone. The
    // new contact name is found in the settings afterwards, which shows that storing does not
    // depend on the form being made.
    QFile::remove(history);
    w.deviceClicked(device);
    EXPECT_EQ(prompts.messages().last().text, QStringLiteral("Error creating RMA report"));
    EXPECT_EQ(loadRmaDetails().contact, QStringLiteral("Ann Other"));

    // Empty functions take out the test's own, so no later window calls into a fixture that no
    // longer exists.
    RmaRequestWindow::setHistoryFolder({});
    RmaRequestWindow::setLocaleCountry({});
}

TEST_F(RmaFolder, LeavingAnInvalidEmailEmptiesIt)
{
    test::ScriptedPrompts prompts;
    RmaRequestWindow w;
    w.emailBox()->setText(QStringLiteral("jo@example"));
    // Setting the text from code does not count as finished editing, so the signal that a user
    // causes by leaving the box is sent by hand.
    emit w.emailBox()->editingFinished();
    EXPECT_EQ(prompts.messageTexts(), QStringList{QStringLiteral("Invalid email format")});
    EXPECT_TRUE(w.emailBox()->text().isEmpty());
}

} // namespace
