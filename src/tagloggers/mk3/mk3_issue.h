#pragma once

#include "datafiles/model/data_sets.h"
#include "platform/mk3tag/mk3_tag.h"
#include "shell/helpers/manifest_texts.h"
#include "tagloggers/mk3/mk3_read.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <functional>
#include <optional>

// Issuing a Mk3 tag: the same tag as the read found is checked, its mission stopped, the
// pass-code and owner manifest settled on a first issue, then its configuration, manifests
// and start written. Every way out closes the tag's port and gives the reader its port back.
//
// Flow: Mk3 issue dialog -> summary -> Issue_Mk3_Logger -> Mk3Issuer -> the program's tag.
namespace kalvix::mk3 {

// The alarm set-points and start levels a tag is given: the number typed in the shown scale,
// in degrees C, rounded to one decimal on the shortest text of its single in degrees C, halves
// to even (26.15 is 26.2, -99.49 °F, -73.05 °C, is -73.0); nullopt for a text that is no number.
std::optional<float> issuedLevel(const QString& typed, bool fahrenheit);
// A level the tag holds as its box shows it: in the shown scale, rounded to one decimal as
// every window rounds a level ("25.3", "77.5" in degrees F), with the forms' decimal character.
QString levelBoxText(float celsius, bool fahrenheit);

// What the issue dialog holds when Issue is pressed.
struct Mk3IssueForm {
    qint32 rateSecs = 0;                 // item data of the chosen rate; 0 "Disabled"
    QString logSizeText;                 // lblLog_Size
    QString tagNumberText;               // lblCustomer_Tag
    bool triggerStart = false;           // optImmediate_Start(1)
    bool magneticStart = false;
    bool levelStart = false;
    bool delayedStart = false;
    std::optional<QDateTime> delayedStartAt;
    QString levelHighText, levelLowText; // in the shown scale
    int ledOption = 0;                   // 0 OFF, 1 4 s, 2 10 s, 3 30 s, 4 60 s; -1 none
    QString highAlarmText, lowAlarmText; // a number in the shown scale, or "Not Set"
    int highDelayIndex = 0;              // position in the delay list: 0 "Not Set", n = n samples
    int lowDelayIndex = 0;
    QString manifest0, manifest1;        // the two 64-character user manifest lines
    // What the tag holds of each line and what its box was filled with (heldManifest): a box
    // left as it was gives the tag back its own text.
    std::array<HeldText, 2> heldManifests;
    bool fahrenheit = false;
};

// The user manifest line `index` (0 or 1) of a read tag: its 64 characters, and the box's text
// of them (control characters as blanks, trimmed, empty when erased). A tag never issued gives
// nothing: its boxes start empty whatever it holds, and what they hold is written.
HeldText heldManifest(const QM46xMk3TagClass& ds, int index);

// The config and start records an issue writes for a form (model code 1: QM460T).
mk3tag::ConfigRecord configFromForm(const Mk3IssueForm& form, qint32 modelCode);
mk3tag::StartRecord startFromForm(const Mk3IssueForm& form, const QDateTime& now);
// The manifest text(s) written: one 128-character text (long-manifest firmware, both lines
// trimmed) or the two 64-character halves as typed; a line whose box still shows what it was
// filled with is the tag's own 64 characters, as it holds them.
QString wholeManifest(const Mk3IssueForm& form);
QString manifestHalf(const Mk3IssueForm& form, int index);

// The LED blink rate of an option, and the option of a rate.
qint32 ledBlinkOfOption(int option);
int ledOptionOfBlink(qint32 blink);

// What the issue needs around it; every member may be left empty.
struct Mk3IssueContext {
    Mk3ReadContext read;                    // port, status bar, log
    bool promptForPassCode = false;         // PROMPT_FOR_PASSCODE
    // A progress line (frmIssue_Progress); the progress window shown.
    std::function<void(const QString&)> progressLine;
    std::function<void()> showProgress;
    // Closes the progress window, so that the issue's closing message is the last thing shown.
    std::function<void()> closeProgress;
    // The one-time owner manifest window: the typed text, nullopt when dismissed.
    std::function<std::optional<QString>()> askOwnerManifest;
    // Reopens the serial reader's port after the tag.
    std::function<void()> reopenSerialPort;
};

class Mk3Issuer {
public:
    Mk3Issuer(mk3tag::Mk3Tag& tag, const QM46xMk3TagClass& dataSet, Mk3IssueContext context);

    // Issue_Mk3_Logger: the result code (0 also for "Disabled", a declined pass-code and a
    // different tag, the last with an error text); errorText() says what failed.
    qint32 issue(const Mk3IssueForm& form);
    const QString& errorText() const { return m_error; }
    // The tag's state after a successful issue.
    qint32 finalState() const { return m_finalState; }
    // The issue ended at the pass-code (declined, or refused kPassCodeTries times): the
    // dialog's settings stay for another try.
    bool endedAtPassCode() const { return m_declined || m_passCodeRefused; }

    // How many pass-codes the tag is offered in one issue before it ends.
    static constexpr int kPassCodeTries = 3;

private:
    qint32 run(const Mk3IssueForm& form);
    // The pass-code for this tag; nullopt when the user declined (m_declined) or the store
    // failed (m_error set).
    std::optional<qint32> storedPassCode();
    std::optional<qint32> chooseFirstPassCode();
    std::optional<qint32> askPassCode(const QString& prompt);
    // A call that carries the pass-code: a code the tag refuses is said once and asked again
    // (mayAsk), up to kPassCodeTries codes; pass ends as the code last offered.
    qint32 callWithPassCode(qint32& pass, bool mayAsk, const std::function<qint32(qint32)>& call);
    bool keepPassCode(qint32 code);
    void line(const QString& text);
    // The issue's closing message, shown once its progress window has gone.
    void endWith(const QString& text);

    mk3tag::Mk3Tag& m_tag;
    const QM46xMk3TagClass& m_dataSet;
    Mk3IssueContext m_ctx;
    QString m_error;
    qint32 m_finalState = -1;
    bool m_declined = false;
    bool m_passCodeRefused = false;
    bool m_asked = false;     // the pass-code came from the user, not from the store
};

// The pass-code store's entry of one tag (by serial number).
QString tagPassCodeKey(const QString& serialNo);

} // namespace kalvix::mk3
