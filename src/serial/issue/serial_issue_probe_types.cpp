// The issue sequence of types 3-10 and 14-17: probe or scaling blocks, then configuration and start.
#include "serial/issue/serial_issue.h"

#include "platform/clock.h"
#include "serial/blocks/block_bytes.h"
#include "serial/issue/config_block_builder.h"
#include "serial/issue/serial_issue_steps.h"
#include "serial/serial_texts.h"
#include "serial/tag_link.h"
#include "shell/helpers/number_texts.h"
#include "shell/helpers/temperature.h"
#include "shell/msgbox.h"
#include "shell/types/app_config.h"
#include "shell/types/logger_types.h"
#include "shell/types/tag_setup.h"

#include <algorithm>

namespace kalvix::serial {

using namespace issuesteps;

// Sends the linearisation for the probe code with 's', then asks for one live reading with 'q'.
// Only a refused 's' makes the method fail. A refused or short reading still returns true, because
// by then the linearisation is in the logger and writeProbeBlock may go on.
bool SerialIssue::Put_Thermistor_Block(int probeCode)
{
    logLine(QStringLiteral("Setting thermistor lin: ") + probeName(probeCode));
    if (!send('s', encodeThermistorBlock(probeCode))) {
        logLine(QStringLiteral("Setting thermistor lin failed"));
        return false;
    }
    // The check reading is for the user's eyes only: the linearisation is set either way.
    appClock().sleepMs(10);
    if (!send('q') || m_link.tagDataBuffer().size() < 2) {
        logLine(QStringLiteral("unable to read sensor at this time"));
        return true;
    }
    // This is a reference to the link's own buffer, which the next send fills again, so both bytes
    // are taken out before anything else is sent.
    const QByteArray& reply = m_link.tagDataBuffer();
    // Low byte first: the bytes 16 and 39 give 16 + 256 * 39 = 10000 counts. The quint8 casts keep
    // a byte above 127 from counting as negative.
    const int counts = quint8(reply[0]) + 256 * quint8(reply[1]);
    logLine(QStringLiteral("Realtime counts = ") + QString::number(counts));
    const double celsius = probeTemperature(probeCode, counts);
    // The probe's reading has two decimals; in °F it takes a third.
    const double shown = m_config.Temperature_Scale == kScaleFahrenheit ? double(Celsius_To_Fahrenheit(float(celsius))) : celsius;
    const QString unit = Temperature_Unit_Text(m_config.Single_Byte_Code_Page, m_config.Temperature_Scale);
    logLine(QStringLiteral("Realtime temperature = ") + formNumberText(shown, 3, QLatin1Char('.')) + unit);
    m_progress.printLine(rt(1948, " T = %1%2 (counts: %3)").arg(formNumberText(shown, 3), unit, QString::number(counts)));
    return true;
}

// The record takes the units and descriptor from the block as it is written, not as it was
// requested, so it matches what the 'u' command carries.
bool SerialIssue::Write_Eng_Block(const EngineeringBlock& block)
{
    const EngineeringBlock written = engineeringBlockAsWritten(block);
    m_record.Eng_Units = written.units;
    m_record.Eng_Descriptor = written.descriptor;
    return send('u', encodeEngineeringBlock(written));
}

// Sends at most one block, chosen by type: types 5 and 6 get the thermistor linearisation, types
// that take process levels get the engineering data. For the rest nothing is sent and the answer
// is true, so the caller can call it for each type without a test of its own.
bool SerialIssue::writeProbeBlock(int type, const IssueRequest& request)
{
    if (thermistorType(type)) {
        // The probe code is forced into one byte before use: 300 becomes 255 and -1 becomes 0.
        if (!Put_Thermistor_Block(std::clamp(request.probeCode, 0, 255))) {
            errorText() = rt(1942, " Unable to set thermistor linearisation");
            return false;
        }
        print(rt(1941, " Thermistor linearisation set"));
        errorText().clear();
    } else if (takesProcessLevels(type)) {
        if (!Write_Eng_Block(request.engineering)) {
            errorText() = rt(1565, "Unable to set Engineering Data");
            return false;
        }
        print(rt(1566, " Engineering Parameters Set"));
        errorText().clear();
    }
    return true;
}

// Runs the steps in a fixed order: pass-code flag, wake, stop, battery, probe block,
// configuration, then manifest and start. The logger is stopped before a block is written to it,
// and the start comes last, so a failure on the way leaves through failureEnd() before 'X' is
// sent.
bool SerialIssue::Program_QM461T_Logger(const IssueRequest& request)
{
    const int type = m_record.logger_type;
    errorText().clear();
    // Both flags are members and outlive the call, so they are reset here. Otherwise the answer
    // for the last logger would steer the stop step of this one.
    m_previouslySet = false;
    m_useDefault = false;

    // 1-2. Pass-code flag, and at a first issue the pass-code and the owner manifest.
    if (!send('h')) {
        errorText() = passwordCheckText();
        return failureEnd();
    }
    // A first byte other than 0 means the logger already has a pass-code. The prompt and the
    // manifest offer are then skipped, and the stop step below has to work with the pass-code in
    // the configuration.
    if (blockbytes::u8(m_link.tagDataBuffer(), 0) != 0) {
        print(rt(1073, " Password previously set"));
        m_previouslySet = true;
    } else {
        // With prompting turned off a first issue asks for nothing and goes on with the pass-code
        // already in the configuration.
        if (m_config.Prompt_For_Passcode) {
            const QString prompt = rt(1515, "Enter the pass-code for this tag:") + QStringLiteral("\n\n")
                                   + rt(1134, "Default: ") + QStringLiteral("517293651") + QStringLiteral("\n\n")
                                   + rt(1135, "(note: once set this pass-code cannot be changed!)");
            if (!askFirstPassCode(tagPassCodeTitle(), prompt)) {
                showProgramMessage(tagNotIssuedText(), PromptIcon::Information);
                errorText() = tagNotIssuedText();
                return failureEnd();
            }
        }
        const QString offer = rt(1513, "This logger is capable of storing a one time programmable owner manifest")
                              + QStringLiteral("\n\n")
                              + rt(1514, "Do you wish to enter an owner manifest? (you will not be asked again)");
        if (showProgramMessage(offer, PromptIcon::None, PromptButtons::YesNo) == PromptResult::Yes) {
            if (m_env.showOwnerManifest)
                m_env.showOwnerManifest();
            busy(true);
        }
    }
    // 3.
    pause();
    print(rt(1014, " Requested Pass-Code from user"));
    advance(4);

    // 4. Wake.
    if (!wakeOrReport(type == 3 || type == 4 ? 5 : 1, rt(569, "No response from logger.")))
        return failureEnd();
    // 5.
    errorText().clear();
    // Compared only after the prompt above has been dealt with, and only ever set to true here;
    // the reset at the top supplies the false.
    if (m_config.Pass_Code == kDefaultPassCode)
        m_useDefault = true;

    // 6. Stop. Type 3 stops without a pass-code, so a later issue proves it first.
    if (type == 3) {
        // A refused 'Y' is not an error: it is reported as a logger that was not logging, and the
        // issue goes on. The pass-code has to be proven first because 'Y' carries none.
        if (m_previouslySet && !provePassCodeBeforeChanges())
            return failureEnd();
        print(send('Y') ? rt(1075, " Current Tag log stopped") : rt(1074, " Tag is not logging"));
        errorText().clear();
    } else if (m_previouslySet) {
        // Here the stop itself carries the pass-code, so no separate proof is needed. A logger
        // without an earlier pass-code is not sent a stop at all on this path.
        if (!sendWithPassCode('[', rt(1943, " Current PASSCODE in configuration window is incorrect."))) {
            // The refused text is left out of the printed lines; other failures are printed before
            // the issue ends.
            if (errorText() != passCodeRefusedText())
                print(errorText());
            return failureEnd();
        }
        print(rt(1075, " Current Tag log stopped"));
    }

    // 7. Battery voltage.
    if (batteryVoltageType(type)) {
        // The reading is for information only. If the command fails or brings fewer than four
        // bytes, the step is skipped and the error text cleared, and a low battery warns without
        // ending the issue.
        if (send('r') && m_link.tagDataBuffer().size() >= 4) {
            // Rounded to hundredths before the comparison: 2.894 V becomes 2.89 and gives no
            // warning, while 2.884 V becomes 2.88 and does.
            const double volts = std::nearbyint(double(blockbytes::f32(m_link.tagDataBuffer(), 0, false)) * 100.0) / 100.0;
            const QString line = rt(1567, " Battery Level = ") + formFixedText(volts, 2) + rt(1568, " Volts");
            print(line);
            if (volts < kLowBatteryVolts) {
                showProgramMessage(rt(1571, "Warning!") + QStringLiteral("\n\n")
                                       + rt(1569, "The internal battery is now low, and will expire soon.") + QLatin1Char('\n')
                                       + rt(1570, "Contact you supplier to arrange upgrade or replacement.") + QLatin1Char('\n') + line,
                                   PromptIcon::Information);
            }
        }
        errorText().clear();
    }

    // 8. Probe or scaling block.
    if (!writeProbeBlock(type, request))
        return failureEnd();

    // 9. The configuration block.
    const auto block = buildConfigBlock480(request, type, m_config.Temperature_Scale == 1, appClock().now());
    // No block comes back when the sample rate text cannot be used. The logger has been stopped by
    // now, if it had a pass-code or is of type 3, and it is not started again here.
    if (!block) {
        errorText() = rt(1947, "Invalid sample rate: ") + request.sampleRateText;
        return failureEnd();
    }
    pause();
    advance(2);
    // The block is complete at this point but not yet sent. The lines from here to the alarm
    // levels only tell the user what it contains; a single 'o' command carries all of it, so they
    // may be shown and the command still fail.
    print(rt(1062, " Setting Sample Rate"));
    pause();
    advance(2);
    print(rt(1063, " Setting Issue Time"));
    if (type != 3) {
        if (hasLedChoice(type))
            print(rt(1267, " Setting LED Flash Rate."));
        print(rt(1268, " Setting Log Size"));
    }
    if (hasBleeper(type))
        print(bleepField(request, type) != 0 ? rt(1562, " Audio Bleeper Set") : rt(1563, " Audio Bleeper Disabled"));
    else
        print(rt(1564, " Audio Bleeper not available"));
    pause();
    advance(2);
    print(rt(1064, " Setting up alarm levels and periods"));

    // 10.
    if (!send('o', *block)) {
        errorText() = rt(1066, "Unable to set Tag Manifest");
        return failureEnd();
    }
    print(rt(1067, " Manifest Issued"));
    errorText().clear();

    // 11-13.
    if (!request.disabled()) {
        // A disabled request skips this whole part: it gets its configuration but no manifest and
        // no 'X', and still counts as a success. For the others the flag is read again, and a
        // command that fails is taken to mean that the manifest is already there.
        if (!send('h')) {
            print(rt(1079, "Owner manifest previously set"));
            errorText().clear();
        } else if (blockbytes::u8(m_link.tagDataBuffer(), 0) == 0) {
            // Written only when the flag byte is 0. The text comes from the record, so it must be
            // in place before this step.
            if (!send('n', buildOwnerManifestBlock(m_record.Owner_Manifest_Text))) {
                errorText() = rt(1077, "Unable to set owner manifest");
                return failureEnd();
            }
            print(rt(1078, " Owner manifest set"));
            errorText().clear();
        }
        advance(2);
        // Unlike types 1 and 2, no command of its own carries the customer number here; the line
        // is followed directly by the 'X' that starts the logger.
        print(rt(1069, " Setting Customer Tag Number"));
        if (!sendWithPassCode('X', rt(1944, " PASSCODE in configuration screen is incorrect.")))
            return failureEnd();
    }
    // 14.
    pause();
    advance(2);
    print(rt(1071, " Initialising Tag Memory"));
    return true;
}

} // namespace kalvix::serial
