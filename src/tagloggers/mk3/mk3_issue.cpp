/*
 * Issues a Mk3 tag from the dialog's settings, using the data set of the preceding read as the
 * template. Free functions translate the form into the tag's configuration, start and manifest
 * records; Mk3Issuer carries out the exchange. issue() resets the result members and lets run() go
 * through the steps in order: find the tag, check that it is the same one, stop it, settle the
 * pass-code, write the settings, start it. The pass-code helpers tell run() through m_declined,
 * m_passCodeRefused and m_asked how a code was obtained or refused. A result of 0 is also returned
 * by issues that ended early, so the error text belongs to the result.
 */
#include "tagloggers/mk3/mk3_issue.h"

#include "platform/clock.h"
#include "platform/prompt.h"
#include "platform/secrets/pass_code_store.h"
#include "serial/serial_texts.h"
#include "shell/helpers/number_texts.h"
#include "shell/helpers/rounding.h"
#include "shell/helpers/temperature.h"
#include "shell/helpers/word_join.h"
#include "shell/language_text.h"
#include "shell/msgbox.h"
#include "shell/ole_date.h"
#include "shell/strings.h"
#include "tagloggers/mk3/mk3_checks.h"

#include <cmath>
#include <limits>

namespace kalvix::mk3 {

using namespace mk3tag;

namespace {

bool isNotSet(const QString& text)
{
    // Resource 212 is also the first entry of the alarm-delay lists, so the comparison follows the
    // interface language. Case and surrounding blanks don't matter.
    return text.trimmed().compare(serial::resourceText(212, "Not Set").trimmed(), Qt::CaseInsensitive) == 0;
}

// A level as the tag is given it; a text that is no number counts as 0 in the shown scale (the
// dialog's checks refuse it before the issue gets here).
float levelOf(const QString& text, bool fahrenheit)
{
    // In Fahrenheit the fallback of 0 is converted like any other level: 0 °F is -17.78 °C and
    // goes to the tag as -17.8.
    return issuedLevel(text, fahrenheit).value_or(float(roundHalfEven(fahrenheit ? fahrenheitToCelsius(0.0) : 0.0, 1)));
}

bool yes(const QString& text)
{
    return showProgramMessage(text, PromptIcon::Question, PromptButtons::YesNo) == PromptResult::Yes;
}

// Leaves the tag's port closed and the reader's port open on every way out of an issue.
class PortGuard {
public:
    PortGuard(Mk3Tag& tag, const Mk3IssueContext& ctx) : m_tag(tag), m_ctx(ctx) {}
    ~PortGuard()
    {
        // The order matters because both ports can be the same device: the tag's port is closed
        // first, then a short wait, then the reader's port is opened.
        if (m_tag.portOpen())
            m_tag.closePort();
        appClock().sleepMs(10);
        if (m_ctx.reopenSerialPort)
            m_ctx.reopenSerialPort();
    }

private:
    Mk3Tag& m_tag;
    const Mk3IssueContext& m_ctx;
};

} // namespace

// Gives the level in degrees C to one decimal, the form in which the tag receives it, or nullopt
// for a text that is no usable number.
std::optional<float> issuedLevel(const QString& typed, bool fahrenheit)
{
    const std::optional<double> v = parseLocaleNumber(typed);
    if (!v)
        return std::nullopt;
    const double celsius = fahrenheit ? fahrenheitToCelsius(*v) : *v;
    // Written as a negated comparison so that NaN is refused too. A value beyond the float range
    // must not reach the float conversion below.
    if (!(std::fabs(celsius) <= double(std::numeric_limits<float>::max())))
        return std::nullopt;
    // Rounded on the shortest text of the level in degrees C, as every window rounds a level:
    // -99.49 °F is -73.05 °C, which goes to the even -73.0 whichever side of the half its
    // double lies.
    const std::optional<DecimalSteps> shortest = shortestSteps(float(celsius));
    // The level is held as a whole number of tenths, -730 for -73.0, and divided by 10 at the end.
    // If the decimal steps can't be formed, the double itself is rounded.
    const std::optional<long long> tenths = shortest ? stepsAt(*shortest, 1) : std::nullopt;
    if (!tenths)
        return float(roundHalfEven(celsius, 1));
    return float(double(*tenths) / 10.0);
}

QString levelBoxText(float celsius, bool fahrenheit)
{
    return temperatureLevelText(celsius, 1, false, fahrenheit);
}

qint32 ledBlinkOfOption(int option)
{
    // The values are tenths of a second: option 3, captioned 30 seconds, gives 300. Option 0 and
    // options outside the list give 0, off.
    static const qint32 rates[] = {0, 40, 100, 300, 600};
    return option >= 0 && option <= 4 ? rates[option] : 0;
}

// The way back from ledBlinkOfOption(). Values above 300 select the slowest option, while an
// unlisted smaller value such as 50 shows as off.
int ledOptionOfBlink(qint32 blink)
{
    switch (blink) {
    case 40: return 1;
    case 100: return 2;
    case 300: return 3;
    default: return blink > 300 ? 4 : 0;
    }
}

ConfigRecord configFromForm(const Mk3IssueForm& form, qint32 modelCode)
{
    ConfigRecord c;
    const bool qm460 = modelCode == 1;
    // With both alarms unset the levels take the ends of the range and the delays keep the
    // record's defaults, whatever the delay lists show.
    if (isNotSet(form.highAlarmText) && isNotSet(form.lowAlarmText)) {
        c.Alarm_High = 60;
        c.Alarm_Low = -30;
    } else {
        // When only one alarm is set, the other takes its end of the range.
        c.Alarm_High = isNotSet(form.highAlarmText) ? 60.0f : levelOf(form.highAlarmText, form.fahrenheit);
        c.Alarm_Low = isNotSet(form.lowAlarmText) ? -30.0f : levelOf(form.lowAlarmText, form.fahrenheit);
        // The list's position is the number of samples: "Not Set" (0) keeps the alarm off,
        // "1" is one sample.
        c.High_Delay = quint8(std::clamp(form.highDelayIndex, 0, 255));
        // Clamped before the cast because a quint8 would wrap: 256 would become 0 and switch the
        // alarm off.
        c.Low_Delay = quint8(std::clamp(form.lowDelayIndex, 0, 255));
    }
    // A rate of 0 would be raised to the minimum here, but run() treats it as "Disabled" and ends
    // before it builds this record.
    c.Rate_Secs = qm460 ? std::clamp(form.rateSecs, 60, 15300) : std::clamp(form.rateSecs, 30, 86400);
    c.Tag_Number = form.tagNumberText.trimmed().toInt();
    c.Led_Blink = qm460 ? 0 : ledBlinkOfOption(form.ledOption);
    // A text that is no number converts to 0 and is raised to 100. A QM460T has a fixed size, so
    // the text is not used for it.
    c.Log_Size = qm460 ? kQM460TLogSize : std::clamp(form.logSizeText.trimmed().toInt(), 100, kMaxLogSize);
    return c;
}

StartRecord startFromForm(const Mk3IssueForm& form, const QDateTime& now)
{
    StartRecord s;
    s.Issue_Time = oledate::fromDateTime(now);
    // These levels stand when the form asks for no trigger start; the magnetic, level and delay
    // settings count only inside the branch below.
    s.Level_High = 60;
    s.Level_Low = -30;
    if (form.triggerStart) {
        s.Magnet_Start = form.magneticStart ? 1 : 0;
        s.Level_Start = form.levelStart ? 1 : 0;
        s.Level_Low = levelOf(form.levelLowText, form.fahrenheit);
        s.Level_High = levelOf(form.levelHighText, form.fahrenheit);
        // The tag gets a delay and not a clock time, counted from now. With a start at 10:30:00, a
        // record made at 10:00:00 carries 1800 seconds and one made at 10:02:00 carries 1680. A
        // start time already past gives 0.
        if (form.delayedStart && form.delayedStartAt)
            s.Delay_Secs = qint32(std::max<qint64>(0, now.secsTo(*form.delayedStartAt)));
    }
    return s;
}

// The manifest text read from the tag is cut into halves of 64 characters: index 0 is characters 0
// to 63, index 1 is 64 to 127. Without a pass-code set the result is an empty HeldText.
HeldText heldManifest(const QM46xMk3TagClass& ds, int index)
{
    if (!ds.PassCodeSet)
        return {};
    return heldText(ds.UserManifestText.mid(64 * index, 64));
}

namespace {

QString manifestBox(const Mk3IssueForm& form, int index) { return index == 0 ? form.manifest0 : form.manifest1; }

// Always returns exactly 64 characters: "ABC" gets 61 blanks, a longer text loses its tail.
QString fittedHalf(const QString& text) { return (text + QString(64, QLatin1Char(' '))).left(64); }

} // namespace

QString wholeManifest(const Mk3IssueForm& form)
{
    QString whole;
    for (const int index : {0, 1}) {
        const QString box = manifestBox(form, index);
        const HeldText& held = form.heldManifests[std::size_t(index)];
        // An untouched box sends back the text held from the tag, and an edited one sends what was
        // typed. The fixed width keeps the second half at position 64 even when the first is
        // short.
        whole += fittedHalf(held.untouched(box) ? held.held : box.trimmed());
    }
    return whole;
}

QString manifestHalf(const Mk3IssueForm& form, int index)
{
    return fittedHalf(form.heldManifests[std::size_t(index)].written(manifestBox(form, index)));
}

QString tagPassCodeKey(const QString& serialNo)
{
    // The serial number is trimmed so that blanks around it don't lead to a different key. The
    // same function serves reading and writing, so the two agree.
    return secrets::secretKeyName(secrets::DeviceSecret::Mk3TagPassCode) + QLatin1Char('/') + serialNo.trimmed();
}

Mk3Issuer::Mk3Issuer(Mk3Tag& tag, const QM46xMk3TagClass& dataSet, Mk3IssueContext context)
    : m_tag(tag), m_dataSet(dataSet), m_ctx(std::move(context))
{
}

void Mk3Issuer::endWith(const QString& text)
{
    // The progress window goes first, so the closing message doesn't appear beside it.
    if (m_ctx.closeProgress)
        m_ctx.closeProgress();
    showProgramMessage(text, PromptIcon::Information);
}

void Mk3Issuer::line(const QString& text)
{
    if (m_ctx.progressLine)
        m_ctx.progressLine(text);
}

qint32 Mk3Issuer::issue(const Mk3IssueForm& form)
{
    // Everything an earlier issue left is reset, so one issuer can be used again. A final state of
    // -1 means that no state was read after a start.
    m_error.clear();
    m_finalState = -1;
    m_declined = false;
    m_passCodeRefused = false;
    m_asked = false;
    // Created before run() so that each return in there passes through its destructor.
    PortGuard guard(m_tag, m_ctx);
    return run(form);
}

// Asks until it gets a whole number from 0 to 999999999, which fits a qint32. Input such as "12ab"
// or "-5" brings the same question again. A dismissed or blank answer ends the issue: the user is
// told here, and m_declined keeps callers from reporting it a second time.
std::optional<qint32> Mk3Issuer::askPassCode(const QString& prompt)
{
    for (;;) {
        InputRequest r;
        r.title = serial::tagPassCodeTitle();
        r.prompt = prompt;
        r.masked = true;
        const std::optional<QString> answer = prompts().input(r);
        if (!answer || answer->trimmed().isEmpty()) {
            showProgramMessage(serial::tagNotIssuedText(), PromptIcon::Information);
            m_declined = true;
            return std::nullopt;
        }
        bool numeric = false;
        const qint64 v = answer->trimmed().toLongLong(&numeric);
        if (numeric && v >= 0 && v <= 999999999)
            return qint32(v);
        appClock().sleepMs(1);
    }
}

// Runs a tag command that needs the pass-code, and asks for another code when the tag refuses it.
// pass is changed in place, so after Ok it holds the code the tag accepted, which is the one to
// store. With mayAsk false a refusal goes straight back to the caller.
qint32 Mk3Issuer::callWithPassCode(qint32& pass, bool mayAsk, const std::function<qint32(qint32)>& call)
{
    for (int offered = 1;; ++offered) {
        const qint32 code = call(pass);
        if (code != PasscodeIncorrect || !mayAsk)
            return code;
        // offered counts the calls made, the first code included, so the user is asked at most
        // kPassCodeTries - 1 times.
        if (offered >= kPassCodeTries) {
            m_passCodeRefused = true;
            return code;
        }
        // Said once, in the question that asks again.
        m_asked = true;
        const std::optional<qint32> again = askPassCode(
            Language_Text_Or("ISSUE_ERRORS", "INVALID_PASSCODE", "The pass-code is not valid.") + QStringLiteral("\n\n")
            + serial::resourceText(1515, "Enter the pass-code for this tag?"));
        // The returned code is still PasscodeIncorrect when the user gives up, so callers test
        // m_declined before they look at the code.
        if (!again)
            return code;
        pass = *again;
    }
}

std::optional<qint32> Mk3Issuer::storedPassCode()
{
    secrets::PassCodeStore& store = secrets::passCodeStore();
    // The code kept for this serial number comes before the general Mk3 code, since tags can have
    // been issued with different ones.
    for (const QString& key : {tagPassCodeKey(m_dataSet.Serial_No), secrets::secretKeyName(secrets::DeviceSecret::Mk3TagPassCode)}) {
        const secrets::SecretResult r = store.read(key);
        if (r.ok())
            return qint32(r.value.toLongLong());
        // Only a missing entry moves on to the next key. A store that fails ends the search with
        // an error, so that the user isn't asked for a code that may well be stored.
        if (r.status != secrets::SecretStatus::NotFound) {
            m_error = QStringLiteral("The Mk3 pass-code store could not be read (%1).").arg(r.error);
            return std::nullopt;
        }
    }
    // Issued by another installation: only the user knows its pass-code.
    m_asked = true;
    return askPassCode(serial::resourceText(1515, "Enter the pass-code for this tag:"));
}

std::optional<qint32> Mk3Issuer::chooseFirstPassCode()
{
    const QString prompt = serial::resourceText(1515, "Enter the pass-code for this tag:")
                           + QStringLiteral("\r\n\n")
                           + serial::resourceText(1135, "(note: once set this pass-code cannot be changed!)");
    // Without the configured prompt the explanation is skipped and the code is asked for directly.
    // Answering no to the explanation tries the general stored code, and if there is none the
    // question comes after all.
    bool ask = true;
    if (m_ctx.promptForPassCode) {
        line(serial::resourceText(1014, " Requested Pass-Code from user"));
        ask = yes(serial::resourceText(1130, "You are about to issue this logger for the first time.") + QStringLiteral("\n\n")
                  + serial::resourceText(1131, "During this operation you will be prompted for a 'Pass-code'.")
                  + QLatin1Char('\n') + serial::resourceText(1132, "The logger cannot be issued without this number")
                  + QLatin1Char('\n') + serial::resourceText(1133, "Enter the pass-code for this logger?"));
    }
    if (!ask) {
        // No built-in pass-code: the configured Mk3 pass-code if the user keeps one, else one
        // must be chosen now.
        const secrets::SecretResult r = secrets::passCodeStore().read(secrets::DeviceSecret::Mk3TagPassCode);
        if (r.ok())
            return qint32(r.value.toLongLong());
        if (r.status != secrets::SecretStatus::NotFound) {
            m_error = QStringLiteral("The Mk3 pass-code store could not be read (%1).").arg(r.error);
            return std::nullopt;
        }
    }
    return askPassCode(prompt);
}

bool Mk3Issuer::keepPassCode(qint32 code)
{
    secrets::PassCodeStore& store = secrets::passCodeStore();
    const QString value = QString::number(code);
    // This write alone decides the result, because later issues look for the tag's own key first.
    secrets::SecretResult r = store.write(tagPassCodeKey(m_dataSet.Serial_No), value);
    // The first code kept also becomes the general one. A general code that already exists is left
    // alone, and a failure of this extra write is not reported.
    if (r.ok() && store.read(secrets::DeviceSecret::Mk3TagPassCode).status == secrets::SecretStatus::NotFound)
        store.write(secrets::DeviceSecret::Mk3TagPassCode, value);
    if (!r.ok()) {
        m_error = QStringLiteral("The pass-code could not be stored (%1); the tag was not issued, so it cannot be "
                                 "locked with a code that would be lost.")
                      .arg(r.error);
        return false;
    }
    return true;
}

// The steps depend on their order: nothing is written to the tag before its type, serial number
// and clock have been checked, and a new pass-code is stored before the tag is locked with it.
// Each early return leaves the ports to the guard in issue().
qint32 Mk3Issuer::run(const Mk3IssueForm& form)
{
    // 2: the tag must answer.
    Mk3Reader presence(m_tag, m_ctx.read);
    // Up to three probes, 100 ms apart, before the tag counts as absent.
    bool present = false;
    for (int n = 0; n < 3 && !present; ++n) {
        if (n > 0)
            appClock().sleepMs(100);
        present = presence.present();
    }
    if (!present) {
        m_error = QStringLiteral("No device found");
        return 2;
    }
    if (m_ctx.showProgress)
        m_ctx.showProgress();

    // 4-6: the same tag as the read found.
    FactoryRecord factory;
    if (const qint32 code = m_tag.getFactoryRecord(factory))
        return code;
    // The tag reports a model code and the data set holds a logger type: model 1 pairs with type
    // 20, model 0 with type 21. Any other pair is refused.
    const bool sameType = (factory.Model_Code == 1 && m_dataSet.logger_type == 20)
                          || (factory.Model_Code == 0 && m_dataSet.logger_type == 21);
    if (!sameType) {
        m_error = QStringLiteral("The tag on the reader is not of the type read before: it does not match the "
                                 "configuration template.");
        return 0;
    }
    // Catches a tag of the right type that was swapped after the read. Its pass-code and held
    // manifests would belong to another tag.
    if (m_dataSet.Serial_No.trimmed() != QString::number(factory.Serial_Number)) {
        m_error = QStringLiteral("The serial number of the tag on the reader does not match the configuration template.");
        return 0;
    }

    // 7-8: state, and a clock that still works.
    SystemStateRecord state;
    LogStatusRecord status;
    qint32 code = m_tag.getSystemState(state);
    if (code == Ok)
        code = m_tag.getLogStatus(status);
    if (code != Ok) {
        m_error = QStringLiteral("Communication Error");
        return code;
    }
    // Stricter than the check on a read: a counter of 250 reads without a warning but is refused
    // here, and 300 is the lowest value accepted.
    if (clockFaultOnIssue(state.Clock_Counter)) {
        m_error = serial::resourceText(206, "Your logger has developed an internal fault.") + QLatin1Char('\n')
                  + serial::resourceText(207, "Please return your logger to your supplier for investigation.")
                  + QStringLiteral("\n\n") + serial::resourceText(225, "Error Code: RTC-LOW");
        return 18;
    }
    const bool longManifest = isLongManifestFirmware(m_dataSet.Firmware);
    // Taken from the tag now and not from the data set. It decides whether a pass-code is chosen
    // or looked up, and whether the user may be asked after a refusal.
    const bool firstIssue = status.Passcode_Set == 0;

    // 10: stop a running mission.
    std::optional<qint32> pass;
    if (state.Logging_State != 0) {
        // A tag with no pass-code set is stopped with 0, and its refusal would not lead to a
        // question.
        pass = firstIssue ? std::optional<qint32>(0) : storedPassCode();
        if (!pass)
            return 0;
        code = callWithPassCode(*pass, !firstIssue, [this](qint32 offered) {
            qint32 c = Ok;
            // Each code offered gets up to three attempts, with a pause before and after, to get
            // past a passing communication fault.
            for (int n = 0; n < 3; ++n) {
                appClock().sleepMs(10);
                c = m_tag.stopLogging(offered);
                appClock().sleepMs(10);
                // A refused code is no passing fault: the same code is not offered again.
                if (c == Ok || c == PasscodeIncorrect)
                    break;
            }
            return c;
        });
        // Comes before the code test, since giving up leaves a refusal in code that would
        // otherwise be returned as the result.
        if (m_declined)
            return 0;
        if (code != Ok) {
            m_error.clear();
            return code;
        }
        line(serial::resourceText(1075, " Current Tag log stopped"));
        // The tag took the code the user typed: kept, so the next issue need not ask.
        if (m_asked && !firstIssue && !keepPassCode(*pass))
            return 0;
    } else {
        line(serial::resourceText(1074, " Tag is not logging"));
    }

    // 11: "Disabled" leaves the tag stopped, and the issue ends there: its closing message says
    // what became of the tag.
    if (form.rateSecs == 0) {
        // The state was read before the stop, so it still tells whether there was a log to stop.
        const QString stop = state.Logging_State != 0 ? serial::resourceText(1075, " Current Tag log stopped")
                                                      : serial::resourceText(1074, " Tag is not logging");
        endWith(asSentence(stop.trimmed()) + QLatin1Char('\n')
                + Language_Text(QStringLiteral("READ_BUTTON"), QStringLiteral("LOGGER_DISABLE")));
        m_error.clear();
        return 0;
    }

    // 12: a first issue chooses the pass-code (kept before anything locks the tag with it)
    // and may write the one-time owner manifest.
    if (!firstIssue) {
        line(serial::resourceText(1073, " Password previously set"));
        // A running tag has already settled its code in the stop step, perhaps by asking; only a
        // tag that was idle needs the lookup here.
        if (!pass)
            pass = storedPassCode();
        if (!pass)
            return 0;
    } else {
        // Replaces the 0 used for stopping: this is the code the start below will send.
        pass = chooseFirstPassCode();
        if (!pass)
            return 0;
        if (!keepPassCode(*pass))
            return 0;
        // Stays empty when the user declines or no window is provided, and setOwnerManifest() is
        // called with it all the same.
        QString owner;
        if (yes(serial::resourceText(1513, "This logger is capable of storing a one time programmable owner manifest")
                + QStringLiteral("\n\n")
                + serial::resourceText(1514, "Do you wish to enter an owner manifest? (you will not be asked again)"))
            && m_ctx.askOwnerManifest) {
            owner = m_ctx.askOwnerManifest().value_or(QString()).trimmed();
        }
        if ((code = m_tag.setOwnerManifest(owner)) != Ok) {
            m_error = QStringLiteral("Communication Error");
            return code;
        }
        line(serial::resourceText(1078, " Owner manifest set"));
    }

    // 13-15: the configuration.
    if ((code = m_tag.setConfig(configFromForm(form, factory.Model_Code))) != Ok) {
        m_error = QStringLiteral("Communication Error [set CONFIG]");
        return code;
    }
    // One setConfig() call carried the rate, the log size and the alarms, so the three lines are
    // printed together once it has succeeded.
    line(serial::resourceText(1062, " Setting Sample Rate"));
    line(serial::resourceText(1268, " Setting Log Size"));
    line(serial::resourceText(1064, " Setting up alarm levels and periods"));

    // 16: user manifests.
    if (longManifest) {
        // Long-manifest firmware takes all 128 characters in one write. Other firmware takes two
        // writes of 64, and the second is sent only if the first succeeded.
        code = m_tag.setUserManifest(wholeManifest(form), 0, true);
    } else {
        code = m_tag.setUserManifest(manifestHalf(form, 0), 0, false);
        if (code == Ok)
            code = m_tag.setUserManifest(manifestHalf(form, 1), 1, false);
    }
    if (code != Ok) {
        m_error = QStringLiteral("Communication Error [set Manifest Text]");
        return code;
    }

    // 17-19: start, and what the tag now does.
    const bool askedBefore = m_asked;
    // The start record is made at each try: a code typed again takes the user time.
    code = callWithPassCode(*pass, !firstIssue, [this, &form](qint32 offered) {
        return m_tag.startLogging(startFromForm(form, appClock().now()), offered);
    });
    if (m_declined)
        return 0;
    // The user ran out of tries. The error text is cleared so that the returned code tells this
    // apart from a communication error. A refusal on a first issue doesn't set the flag and is
    // reported as a failed start.
    if (code == PasscodeIncorrect && m_passCodeRefused) {
        m_error.clear();
        return code;
    }
    if (code != Ok) {
        m_error = QStringLiteral("Communication Error [Start]");
        return code;
    }
    // A code typed here (the stored one was refused) is the tag's: kept for the next issue. The
    // tag is issued either way; a store that fails only means the next issue asks again.
    if (m_asked && !askedBefore && !keepPassCode(*pass)) {
        if (m_ctx.read.log)
            m_ctx.read.log(m_error);
        m_error.clear();
    }
    line(serial::resourceText(1063, " Setting Issue Time"));
    appClock().sleepMs(10);
    // The tag is asked again because the form only says what was wanted; the closing message
    // follows the state the tag reports.
    if ((code = m_tag.getSystemState(state)) != Ok) {
        m_error = QStringLiteral("Communication Error [Start]");
        return code;
    }
    m_finalState = state.Logging_State;
    const QString issued = Language_Text(QStringLiteral("QM9000_ISSUE_FORM"), QStringLiteral("LoggerIssued"));
    // State 1 reports the tag as issued, 2 adds that it waits for its trigger, and 0 says it is
    // disabled. A different state ends without a closing message, but m_finalState still holds it.
    if (state.Logging_State == 1)
        endWith(issued);
    else if (state.Logging_State == 2)
        endWith(issued + QLatin1Char('\n') + Language_Text(QStringLiteral("READ_TAG"), QStringLiteral("WAITING_FOR_TRIGGER")));
    else if (state.Logging_State == 0)
        endWith(Language_Text(QStringLiteral("READ_BUTTON"), QStringLiteral("LOGGER_DISABLE")));
    m_error.clear();
    return 0;
}

} // namespace kalvix::mk3
