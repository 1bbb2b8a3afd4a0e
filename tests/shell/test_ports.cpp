/*
 * Drives ReaderPortSelection, the model behind the reader and port choice, without a window or
 * real hardware. The fixture supplies three invented serial ports and replaces the options hooks
 * with recorders, so a test loads a page from the config, picks a reader or port, then ends with
 * applyOk or applyClose and checks the config, the hooks called and the prompts shown. Serial
 * readers keep a port name together with a number, while 1-Wire readers keep a number in a setting
 * of their own. The port lister and the hooks are global, so they are set before and cleared after
 * each test.
 */
#include <gtest/gtest.h>

#include "platform/profile/ini_file.h"
#include "shell/options/options_hooks.h"
#include "shell/options/reader_port_selection.h"
#include "shell/security/software_password.h"
#include "support/scripted_prompts.h"
#include "support/temp_data_root.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kalvix {
namespace {

// The Device page against a fixed set of machine ports, with every hook recorded.
class PortsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The ports are given out of order on purpose of the list test: the page shows them sorted
        // by path, which makes ttyACM0 number 1, ttyS0 number 2 and ttyUSB0 number 3, with 0 for
        // Not Set.
        setSerialPortLister([] {
            return QList<SerialPortFact>{
                {"/dev/ttyUSB0", "FT232R USB UART", true, 0x0403},
                {"/dev/ttyS0", "", false, 0},
                {"/dev/ttyACM0", "", true, 0x2341},
            };
        });
        OptionsHooks& hooks = optionsHooks();
        // Starting from an empty set of hooks drops whatever an earlier test put there; a test may
        // then replace single hooks after this.
        hooks = OptionsHooks{};
        // Text and picture are joined by a bar, so a panel text without a picture ends in "|" in
        // the expectations.
        hooks.setStatusPanel = [this](const QString& text, const QString& picture) { status << text + "|" + picture; };
        // Returning true reports a successful open; the test of a failed open swaps in a hook that
        // returns false.
        hooks.openReaderPort = [this](const QString& name) {
            opened << name;
            return true;
        };
        hooks.closeReaderPort = [this] { ++closed; };
        config.Reader_Family = 1;
        config.OneWire_Adapter = 6;
        config.OneWire_Port = 1;
        languageIni = m_root.path() + "/lang.ini";
    }
    void TearDown() override
    {
        setSerialPortLister(nullptr);
        // The recorders capture this fixture by pointer, so they must be gone from the global
        // hooks before the fixture is destroyed.
        optionsHooks() = OptionsHooks{};
    }
    QStringList portTexts(const ReaderPortSelection& page) const
    {
        QStringList texts;
        for (const PortEntry& e : page.portEntries())
            texts << e.text;
        return texts;
    }

    test::TempDataRoot m_root;
    test::ScriptedPrompts prompts;
    App_Config config;
    QStringList status;
    QStringList opened;
    int closed = 0;
    QString languageIni;
};

TEST_F(PortsTest, SerialPortListNamesUsbAdaptersByVendor)
{
    ReaderPortSelection page(config);
    page.load("?");
    // A USB port gets the adapter prefix, a plain one just its path. The brackets hold the vendor,
    // which is named for 0x0403 but not for 0x2341, and the description; without either there are
    // no brackets.
    EXPECT_EQ(portTexts(page), QStringList({"Not Set", "USB Adapter: /dev/ttyACM0", "/dev/ttyS0",
                                            "USB Adapter: /dev/ttyUSB0 (FTDI, FT232R USB UART)"}));
    EXPECT_EQ(page.selectedPort(), 0);
    EXPECT_EQ(page.readerEntries(), QStringList({"QM460R Inductive Reader"}));
    EXPECT_EQ(page.readerPicture(), "QM460R");
    EXPECT_TRUE(page.singleTraceEnabled());
    EXPECT_FALSE(page.limitedVisible());
}

TEST_F(PortsTest, LoadChoosesTheButtonOfTheStoredFamily)
{
    struct Case { int family; QString buttonType; int button; int familyAfter; QStringList readers; };
    // Family 7 is turned into 1 by load itself, before any OK. Family 11 belongs to two buttons,
    // so the stored button type decides: "0" gives QM2x with both adapters, "1" gives QM2xUSB, and
    // "?" with adapter 6 from SetUp also lands on QM2xUSB.
    const Case cases[] = {
        {1, "?", ReaderPortSelection::QM46x, 1, {"QM460R Inductive Reader"}},
        {7, "?", ReaderPortSelection::QM46x, 1, {"QM460R Inductive Reader"}},
        {5, "?", ReaderPortSelection::QM34x, 5, {"QM340R Infra-Red Reader"}},
        {11, "?", ReaderPortSelection::QM2xUSB, 11, {"DS9490R - USB"}},
        {11, "1", ReaderPortSelection::QM2xUSB, 11, {"DS9490R - USB"}},
        {11, "0", ReaderPortSelection::QM2x, 11, {"DS9097U - RS232", "DS9490R - USB"}},
        {18, "?", ReaderPortSelection::QM9xxx, 18, {"?"}},
    };
    for (const Case& c : cases) {
        // Set again on each round, because load may have rewritten the family in the previous one.
        config.Reader_Family = c.family;
        ReaderPortSelection page(config);
        page.load(c.buttonType);
        EXPECT_EQ(page.button(), c.button) << c.family;
        EXPECT_EQ(config.Reader_Family, c.familyAfter) << c.family;
        EXPECT_EQ(page.readerEntries(), c.readers) << c.family;
        EXPECT_EQ(page.limitedVisible(), c.familyAfter == 11) << c.family;
        EXPECT_EQ(page.singleTraceEnabled(), c.familyAfter == 1 || c.familyAfter == 5) << c.family;
    }
}

TEST_F(PortsTest, OneWirePortsAreStoredInTheOneWireSettingForBothButtons)
{
    for (int button : {ReaderPortSelection::QM2x, ReaderPortSelection::QM2xUSB}) {
        config.Reader_Family = 11;
        config.OneWire_Port = 1;
        config.Serial_Port = 3;
        config.Serial_Port_Name = "/dev/ttyS0";
        ReaderPortSelection page(config);
        page.load(button == ReaderPortSelection::QM2x ? "0" : "1");
        // The reader is looked up by its text since its index differs: 1 under QM2x, which lists
        // two readers, and 0 under QM2xUSB.
        page.selectReader(int(page.readerEntries().indexOf("DS9490R - USB")));
        // Stops here if the list is short, since entry 12 is read next. The entry index equals the
        // port number, which is why selectPort(12) ends up as OneWire_Port 12.
        ASSERT_EQ(page.portEntries().size(), 16);
        EXPECT_EQ(page.portEntries()[12].text, "USB 12");
        EXPECT_EQ(page.selectedPort(), 1);
        page.selectPort(12);
        page.applyOk(config, languageIni);
        EXPECT_EQ(config.OneWire_Port, 12) << button;
        EXPECT_EQ(config.OneWire_Adapter, 6) << button;
        // The serial port belongs to the other reader families, so a 1-Wire choice must leave both
        // its number and its name as they were.
        EXPECT_EQ(config.Serial_Port, 3) << button;
        EXPECT_EQ(config.Serial_Port_Name, "/dev/ttyS0") << button;
        // Both buttons store family 11, so the button type is what lets the next load tell them
        // apart.
        EXPECT_EQ(Read_Ini_String(languageIni, "KALVIX_CONFIG", "BUTTON_TYPE"),
                  button == ReaderPortSelection::QM2xUSB ? "1" : "0");
    }
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(PortsTest, OneWirePortNotSetSelectsTheLastEntry)
{
    config.Reader_Family = 11;
    // 99 matches no listed port number, and the page answers with its last entry instead of
    // falling back to the first port.
    config.OneWire_Port = 99;
    config.OneWire_Adapter = 5;
    ReaderPortSelection page(config);
    page.load("0");
    EXPECT_EQ(page.selectedReader(), 0);
    EXPECT_EQ(page.readerPicture(), "DS9097U");
    EXPECT_EQ(page.selectedPort(), int(page.portEntries().size()) - 1);
    EXPECT_TRUE(status.contains("QM2x: DS9097U - RS232|"));
}

TEST_F(PortsTest, StoredPortIsFoundByItsNameOnly)
{
    struct Case { qint16 number; QString name; QString selected; };
    // The name wins over the number: in the second case number 1 would be ttyACM0, yet the missing
    // ttyUSB7 stays selected. The number counts just where the name is empty, so 2 finds ttyS0.
    const Case cases[] = {
        {3, "/dev/ttyUSB0", "USB Adapter: /dev/ttyUSB0 (FTDI, FT232R USB UART)"},
        {1, "/dev/ttyUSB7", "/dev/ttyUSB7 (not present)"},   // unplugged: kept, and no other port in its place
        {2, "", "/dev/ttyS0"},            // an older file with the number alone
    };
    for (const Case& c : cases) {
        config.Reader_Family = 5;
        config.Serial_Port = c.number;
        config.Serial_Port_Name = c.name;
        ReaderPortSelection page(config);
        page.load("?");
        ASSERT_GE(page.selectedPort(), 0);
        EXPECT_EQ(page.portEntries()[page.selectedPort()].text, c.selected) << c.name.toStdString();
    }
}

TEST_F(PortsTest, OkOpensExactlyTheChosenPort)
{
    config.Reader_Family = 1;
    ReaderPortSelection page(config);
    page.load("?");
    // indexOf gives 3 here, the place in the sorted list, and that is also the number expected in
    // Serial_Port after OK.
    page.selectPort(int(portTexts(page).indexOf("USB Adapter: /dev/ttyUSB0 (FTDI, FT232R USB UART)")));
    bool commandsEnabled = false;
    optionsHooks().setReadIssueCommandsEnabled = [&](bool on) { commandsEnabled = on; };
    // OK asks this hook whether the read dialog is open before it enables the read and issue
    // commands.
    optionsHooks().isFormLoaded = [](const QString&) { return false; };
    page.applyOk(config, languageIni);
    EXPECT_EQ(config.Serial_Port_Name, "/dev/ttyUSB0");
    EXPECT_EQ(config.Serial_Port, 3);
    EXPECT_EQ(opened, QStringList({"/dev/ttyUSB0"}));
    EXPECT_TRUE(commandsEnabled);
    EXPECT_EQ(closed, 0);
    EXPECT_TRUE(prompts.messages().isEmpty());

    // With the read dialog open, reading and issuing stay disabled.
    optionsHooks().isFormLoaded = [](const QString& name) { return name == "frmRead_Tag"; };
    // The first OK left commandsEnabled true, so the false below shows that the second OK really
    // called the hook to switch the commands off.
    page.applyOk(config, languageIni);
    EXPECT_FALSE(commandsEnabled);
}

TEST_F(PortsTest, NotSetClosesThePortAndSaysSo)
{
    config.Reader_Family = 1;
    config.Serial_Port = 2;
    config.Serial_Port_Name = "/dev/ttyS0";
    ReaderPortSelection page(config);
    page.load("?");
    // Entry 0 is Not Set. OK then clears number and name together, closes the port once and tells
    // the user, but opens nothing.
    page.selectPort(0);
    page.applyOk(config, languageIni);
    EXPECT_EQ(config.Serial_Port, 0);
    EXPECT_EQ(config.Serial_Port_Name, "");
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(status.last(), "Port Closed.|Port_Closed");
    EXPECT_EQ(prompts.messageTexts(), QStringList({"Serial Port Not Selected."}));
    EXPECT_EQ(prompts.messages()[0].icon, PromptIcon::Information);
}

TEST_F(PortsTest, AConfiguredPortThatIsAbsentIsKeptByOk)
{
    config.Reader_Family = 5;
    config.Serial_Port = 4;
    config.Serial_Port_Name = "/dev/serial/by-id/usb-FTDI_unplugged-if00-port0";
    ReaderPortSelection page(config);
    page.load("?");
    ASSERT_GE(page.selectedPort(), 0);
    const PortEntry& shown = page.portEntries()[page.selectedPort()];
    EXPECT_TRUE(shown.absent);
    EXPECT_EQ(shown.text, "/dev/serial/by-id/usb-FTDI_unplugged-if00-port0 (not present)");
    page.applyOk(config, languageIni);
    EXPECT_EQ(config.Serial_Port_Name, "/dev/serial/by-id/usb-FTDI_unplugged-if00-port0");
    // The three listed ports take numbers 1 to 3, so 4 lies outside them; OK must not swap it for
    // one that is present, and still tries to open the port by name.
    EXPECT_EQ(config.Serial_Port, 4);
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(opened, QStringList({"/dev/serial/by-id/usb-FTDI_unplugged-if00-port0"}));
}

TEST_F(PortsTest, ATypedDevicePathIsChosen)
{
    // A pseudo-terminal (the simulator's) exists but is never listed by the system.
    const QString existing = m_root.path() + "/pts-7";
    // Creating the file is enough to make the path exist, so the typed entry is not marked absent.
    QFile(existing).open(QIODevice::WriteOnly);
    struct Case { QString typed; QString portName; QString text; bool absent; };
    // A typed path is taken as it stands, a bare name is trimmed and gets "/dev/" in front, and
    // the full text of a listed entry leads back to that entry's port name.
    const Case cases[] = {
        {existing, existing, existing, false},
        {"  ttyUSB9 ", "/dev/ttyUSB9", "/dev/ttyUSB9 (not present)", true},
        {"USB Adapter: /dev/ttyUSB0 (FTDI, FT232R USB UART)", "/dev/ttyUSB0", "USB Adapter: /dev/ttyUSB0 (FTDI, FT232R USB UART)", false},
    };
    for (const Case& c : cases) {
        config.Reader_Family = 1;
        ReaderPortSelection page(config);
        page.load("?");
        // Counted after load, because the config still names the port that the previous round
        // stored and load can add an entry for it.
        const qsizetype listed = page.portEntries().size();
        ASSERT_TRUE(page.choosePortText(c.typed)) << c.typed.toStdString();
        const PortEntry& chosen = page.portEntries()[page.selectedPort()];
        EXPECT_EQ(chosen.portName, c.portName);
        EXPECT_EQ(chosen.text, c.text);
        EXPECT_EQ(chosen.absent, c.absent);
        // Typing the same path again chooses the same entry.
        ASSERT_TRUE(page.choosePortText(c.typed));
        // A new path adds one entry, and typing it twice adds no second one; the text of a listed
        // port adds none.
        EXPECT_EQ(page.portEntries().size(), c.text.startsWith("USB Adapter") ? listed : listed + 1);
        page.applyOk(config, languageIni);
        EXPECT_EQ(config.Serial_Port_Name, c.portName);
        // Number 0 means Not Set, so a typed port outside the system's list must still get a
        // number above it.
        EXPECT_GT(config.Serial_Port, 0);
    }
    // Nothing typed, or a 1-Wire family (its ports are numbers): nothing changes.
    config.Reader_Family = 1;
    ReaderPortSelection page(config);
    page.load("?");
    EXPECT_FALSE(page.choosePortText("   "));
    config.Reader_Family = 11;
    ReaderPortSelection oneWire(config);
    oneWire.load("0");
    EXPECT_FALSE(oneWire.portsTypeable());
    EXPECT_FALSE(oneWire.choosePortText("/dev/pts/3"));
}

// A port chosen or typed stays chosen while the user tries the other reader of the same kind
// and comes back, or goes to another kind and back; OK takes it.
TEST_F(PortsTest, APortChosenInTheDialogOutlivesSwitchingTheReader)
{
    config.Reader_Family = 1;
    config.Serial_Port = 2;
    config.Serial_Port_Name = "/dev/ttyS0";
    ReaderPortSelection page(config);
    page.load("?");
    ASSERT_TRUE(page.choosePortText("/dev/pts/7"));
    page.familyButtonClick(ReaderPortSelection::QM34x);
    EXPECT_EQ(page.portEntries()[page.selectedPort()].portName, "/dev/pts/7");
    // This family lists no serial ports, so the typed path has to be remembered outside the
    // visible list to be there again after the next click.
    page.familyButtonClick(ReaderPortSelection::QM9xxx);
    page.familyButtonClick(ReaderPortSelection::QM46x);
    EXPECT_EQ(page.portEntries()[page.selectedPort()].portName, "/dev/pts/7");
    // Not Set is a choice like the others: switching readers must not bring back /dev/pts/7 or the
    // stored /dev/ttyS0.
    page.selectPort(0);   // Not Set
    page.familyButtonClick(ReaderPortSelection::QM34x);
    EXPECT_EQ(page.selectedPort(), 0);
    page.selectPort(int(portTexts(page).indexOf("USB Adapter: /dev/ttyACM0")));
    page.familyButtonClick(ReaderPortSelection::QM46x);
    page.applyOk(config, languageIni);
    EXPECT_EQ(config.Serial_Port_Name, "/dev/ttyACM0");

    // The 1-Wire port the same way between QM2xUSB and QM2x.
    config.Reader_Family = 11;
    ReaderPortSelection oneWire(config);
    oneWire.load("1");
    oneWire.selectPort(int(portTexts(oneWire).indexOf("USB 5")));
    oneWire.familyButtonClick(ReaderPortSelection::QM46x);
    oneWire.familyButtonClick(ReaderPortSelection::QM2xUSB);
    EXPECT_EQ(portTexts(oneWire)[oneWire.selectedPort()], "USB 5");
    EXPECT_EQ(config.OneWire_Port, 1);   // nothing stored before OK
}

TEST_F(PortsTest, AFailedOpenAtOkLeavesReadAndIssueOff)
{
    config.Reader_Family = 1;
    config.Serial_Port_Name = "/dev/ttyUSB0";
    config.Serial_Port = 3;
    optionsHooks().openReaderPort = [](const QString&) { return false; };
    // Starts as true so that the false at the end can come only from the hook being called after
    // the failed open.
    bool commandsEnabled = true;
    optionsHooks().setReadIssueCommandsEnabled = [&](bool on) { commandsEnabled = on; };
    ReaderPortSelection page(config);
    page.load("?");
    page.applyOk(config, languageIni);
    EXPECT_FALSE(commandsEnabled);
}

TEST_F(PortsTest, CloseNeverWarnsItChangesNothing)
{
    for (const int family : {1, 11}) {
        config.Reader_Family = family;
        // Both kinds of port are unset here, number 0 with no name for the serial family and 99
        // for 1-Wire. The same state would bring a message at OK, but closing just updates the
        // status panel.
        config.Serial_Port = 0;
        config.Serial_Port_Name.clear();
        config.OneWire_Port = 99;
        ReaderPortSelection page(config);
        page.load("0");
        page.applyClose();
        EXPECT_TRUE(prompts.messages().isEmpty()) << family;
        EXPECT_TRUE(status.last().startsWith("Port Closed")) << family;
    }
}

// The network family needs no serial port: OK keeps the serial readers' port for the way back.
TEST_F(PortsTest, NetworkFamilyHasTheUsbEntryAlone)
{
    config.Reader_Family = 18;
    config.Serial_Port = 2;
    config.Serial_Port_Name = "/dev/ttyUSB0";
    ReaderPortSelection page(config);
    page.load("?");
    EXPECT_EQ(portTexts(page), QStringList({"USB"}));
    // Number 2 is the place of ttyS0 while the name is ttyUSB0; that both come through unchanged
    // shows OK leaves them alone rather than looking the port up again.
    page.applyOk(config, languageIni);
    EXPECT_EQ(config.Serial_Port, 2);
    EXPECT_EQ(config.Serial_Port_Name, "/dev/ttyUSB0");
    EXPECT_EQ(status.last(), "QM9000 USB|USB");
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(PortsTest, CloseReopensOnlyAPortThatDiffers)
{
    config.Reader_Family = 1;
    config.Serial_Port = 1;
    config.Serial_Port_Name = "/dev/ttyACM0";
    QString openNow = "/dev/ttyACM0";
    // The hook captures openNow by reference, so changing the variable later changes which port
    // the page believes is open.
    optionsHooks().openReaderPortName = [&] { return openNow; };
    ReaderPortSelection page(config);
    page.load("?");
    page.applyClose();
    EXPECT_TRUE(opened.isEmpty());
    openNow = "/dev/ttyS0";
    // The open port now differs from the stored one, so closing the page goes back to the stored
    // ttyACM0.
    page.applyClose();
    EXPECT_EQ(opened, QStringList({"/dev/ttyACM0"}));
}

TEST_F(PortsTest, UnloadShowsTheStoredAdapter)
{
    const std::pair<qint16, QString> cases[] = {
        {1, "QM2x: DS9097E - RS232|"}, {2, "QM2x: DS1410E - Parallel|"}, {5, "QM2x: DS9097U - RS232|"}, {6, "QM2x USB|USB"},
    };
    for (const auto& [adapter, shown] : cases) {
        config.Reader_Family = 11;
        config.OneWire_Adapter = adapter;
        // Called on the class without a page: the panel text comes from the stored adapter number,
        // and of these four just adapter 6 has a picture.
        ReaderPortSelection::applyUnload(config);
        EXPECT_EQ(status.last(), shown);
    }
}

TEST_F(PortsTest, LimitedRatesNeedThePasswordAtEveryLevel)
{
    // The folder of the settings file must exist before the password and the security level can be
    // saved in it.
    QDir().mkpath(QFileInfo(Main_Ini_Path()).path());
    Set_Password_Hash_Cost(1, 8 * 1024);
    ASSERT_TRUE(Save_Software_Password("Sesame42"));
    ASSERT_TRUE(Save_Security_Level(1));
    config.Reader_Family = 11;
    config.Limit_Fast_Rates = false;
    ReaderPortSelection page(config);
    page.load("1");
    // An empty answer stands for a cancelled password prompt: the setting stays off. The correct
    // password on the next press turns it on, and the count at the end shows that both presses
    // asked.
    prompts.answerInput(std::nullopt);
    page.limitedRatesPressed();
    EXPECT_FALSE(config.Limit_Fast_Rates);
    prompts.answerInput(QString("Sesame42"));
    page.limitedRatesPressed();
    EXPECT_TRUE(config.Limit_Fast_Rates);
    EXPECT_TRUE(page.limitedChecked());
    EXPECT_EQ(prompts.inputs().size(), 2);
}

} // namespace
} // namespace kalvix
