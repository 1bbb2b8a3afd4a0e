// The manifest, engineering-scaling and user-calibration tabs and their handlers.

#include "serial/ui/issue_tag_window.h"

#include "platform/prompt.h"
#include "serial/issuedialog/alarm_limits.h"
#include "serial/issuedialog/eng_scaling.h"
#include "serial/issuedialog/issue_fill.h"
#include "serial/issuedialog/issue_form_texts.h"
#include "shell/helpers/number_texts.h"
#include "serial/issuedialog/user_calibration.h"
#include "serial/ui/issue_progress_window.h"
#include "serial/ui/issue_tag_window_internal.h"
#include "serial/ui/owner_manifest_window.h"
#include "serial/ui/read_tag_dialog.h"
#include "shell/command_states.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/types/reader_family.h"
#include "shell/types/tag_setup.h"
#include "shell/ui/form_utils.h"
#include "shell/ui/load_form_strings.h"

#include <QGridLayout>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kalvix::serial {

using namespace issuedialog;
using namespace issuetag;

namespace {

// Shows a widget exactly while the watched one is enabled.
class ShownWhileEnabled : public QObject {
public:
    // Reacts to changes and does not look at the state on construction, so the caller sets the
    // first visibility itself. The parent owns the filter; installing it on the watched widget is
    // left to the caller.
    ShownWhileEnabled(QWidget* shown, QObject* parent) : QObject(parent), m_shown(shown) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Qt sends EnabledChange after the state has changed, so isEnabled() already gives the new
        // value. The event also comes when a parent is enabled or disabled. The cast relies on the
        // filter being installed on widgets alone.
        if (event->type() == QEvent::EnabledChange && m_shown)
            m_shown->setVisible(static_cast<QWidget*>(watched)->isEnabled());
        // False passes the event on, so the watched widget still repaints itself for its new
        // state.
        return false;
    }

private:
    // Becomes null when the label is destroyed, so an event arriving during teardown finds nothing
    // to show instead of a dangling pointer.
    QPointer<QWidget> m_shown;
};

} // namespace

// Builds the manifest fields of both logger kinds, two lines in one group and four in the other,
// whatever logger is present. manifestTexts later chooses which group is read. The owner text has
// its own read-only tab.
QWidget* IssueTagWindow::buildManifestTab()
{
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    tabManifest = named(new QTabWidget, QStringLiteral("tabManifest"));
    auto* user = new QWidget;
    auto* uv = new QVBoxLayout(user);
    fraQM460_Manifest_Text = named(new QGroupBox, QStringLiteral("fraQM460_Manifest_Text"));
    auto* g460 = new QVBoxLayout(fraQM460_Manifest_Text);
    g460->addWidget(named(new QLabel(QStringLiteral("Manifest")), QStringLiteral("lblQM460_Manifest_Title")));
    lblLine1 = named(new QLabel, QStringLiteral("lblLine1"));
    lblLine2 = named(new QLabel, QStringLiteral("lblLine2"));
    for (int i = 0; i < 2; ++i) {
        auto* box = named(new QLineEdit, elementName("txtManifest_Text", i));
        Set_Field_Limit(box, i == 0 ? 35 : 32);
        box->installEventFilter(this);
        txtManifest_Text.append(box);
        g460->addWidget(i == 0 ? lblLine1 : lblLine2);
        g460->addWidget(box);
    }
    uv->addWidget(fraQM460_Manifest_Text);
    fraQM461_Manifest_Text = named(new QGroupBox, QStringLiteral("fraQM461_Manifest_Text"));
    auto* g461 = new QVBoxLayout(fraQM461_Manifest_Text);
    const char* titles[] = {"Manifest 1: (64 Characters Max)", "Manifest 2: (64 Characters Max)",
                            "Manifest 3: (64 Characters Max)", "Manifest 4: (258 Characters Max, Non-Printable Field)"};
    // The first three manifests are single-line boxes kept in txtQM461_Manifest. The fourth is a
    // multi-line box with its own member, so the list ends at index 2 although the object names
    // run on to 3.
    for (int i = 0; i < 4; ++i) {
        g461->addWidget(named(new QLabel(QLatin1String(titles[i])), elementName("lblQM461_Manifest_Title", i)));
        if (i < 3) {
            auto* box = named(new QLineEdit, elementName("txtQM461_Manifest", i));
            Set_Field_Limit(box, 64);
            box->installEventFilter(this);
            txtQM461_Manifest.append(box);
            g461->addWidget(box);
        } else {
            txtQM461_Manifest3 = named(new QPlainTextEdit, elementName("txtQM461_Manifest", 3));
            txtQM461_Manifest3->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            txtQM461_Manifest3->setMaximumHeight(60);
            // QPlainTextEdit has no length limit of its own, so the handler cuts the text after
            // each change. setPlainText emits textChanged again; that second pass finds the length
            // equal to the limit and stops. A pasted text of 300 characters is cut to 258 this
            // way.
            connect(txtQM461_Manifest3, &QPlainTextEdit::textChanged, this, [this] {
                const QString t = txtQM461_Manifest3->toPlainText();
                // The limit is read from the property at each change, so it can be altered later
                // with setProperty. A missing or zero property reads as 0 and means no limit.
                const int max = txtQM461_Manifest3->property("maxLength").toInt();
                if (max > 0 && t.size() > max)
                    txtQM461_Manifest3->setPlainText(t.left(max));
            });
            txtQM461_Manifest3->setProperty("maxLength", 258);
            g461->addWidget(txtQM461_Manifest3);
        }
    }
    uv->addWidget(fraQM461_Manifest_Text);
    tabManifest->addTab(user, QStringLiteral("User"));
    auto* owner = new QWidget;
    auto* ov = new QVBoxLayout(owner);
    txtOwner_Manifest = named(new QLineEdit, QStringLiteral("txtOwner_Manifest"));
    txtOwner_Manifest->setReadOnly(true);
    Set_Field_Limit(txtOwner_Manifest, 64);
    ov->addWidget(txtOwner_Manifest);
    ov->addWidget(named(new QLabel(QStringLiteral("Read Only Field")), QStringLiteral("lblRead_Only_Field")));
    ov->addStretch();
    tabManifest->addTab(owner, QStringLiteral("Owner"));
    v->addWidget(tabManifest);
    v->addWidget(buttonRow(0));
    return page;
}

// Builds the boxes for the two electrical and the two engineering ends of the scaling.
// Show_Eng_Scaling fills them from TAG_SETUP, and Calculate_Eng_Scaling turns them back into a
// span and a zero.
QWidget* IssueTagWindow::buildEngineeringTab()
{
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    auto* fra = named(new QGroupBox(QStringLiteral("Process Logging Setup")), QStringLiteral("fraEngineering"));
    auto* g = new QGridLayout(fra);
    // A max of 0 leaves the box without a field limit, as for the four numeric ends; their
    // contents are judged by the scaling calculation instead.
    auto box = [this](const char* name, int max) {
        auto* b = named(new QLineEdit, QLatin1String(name));
        if (max > 0)
            Set_Field_Limit(b, max);
        b->installEventFilter(this);
        return b;
    };
    txtElectrical_Low = box("txtElectrical_Low", 0);
    txtElectrical_High = box("txtElectrical_High", 0);
    txtEngineering_Low = box("txtEngineering_Low", 0);
    txtEngineering_High = box("txtEngineering_High", 0);
    txtEng_Units = box("txtEng_Units", 5);
    txtEng_Descriptor = box("txtEng_Descriptor", 18);
    for (int i = 0; i < 2; ++i)
        lblElectrical_Units.append(named(new QLabel, elementName("lblElectrical_Units", i)));
    // Calculate_Eng_Scaling finds the four captions of the low and high ends by these object
    // names, to quote them in its refusals. Renaming one here without changing the table there
    // would leave the message without a caption.
    g->addWidget(named(new QLabel(QStringLiteral("Electrical Low")), QStringLiteral("lblElectrical_Low")), 0, 0);
    g->addWidget(txtElectrical_Low, 0, 1);
    g->addWidget(lblElectrical_Units[0], 0, 2);
    g->addWidget(named(new QLabel(QStringLiteral("Engineering Low")), QStringLiteral("lblEngineering_Low")), 0, 3);
    g->addWidget(txtEngineering_Low, 0, 4);
    g->addWidget(named(new QLabel(QStringLiteral("Electrical High")), QStringLiteral("lblElectrical_High")), 1, 0);
    g->addWidget(txtElectrical_High, 1, 1);
    g->addWidget(lblElectrical_Units[1], 1, 2);
    g->addWidget(named(new QLabel(QStringLiteral("Engineering High")), QStringLiteral("lblEngineering_High")), 1, 3);
    g->addWidget(txtEngineering_High, 1, 4);
    g->addWidget(named(new QLabel(QStringLiteral("Units")), QStringLiteral("lblTitle_Engineering_Units")), 2, 3);
    g->addWidget(txtEng_Units, 2, 4);
    g->addWidget(named(new QLabel(QStringLiteral("Channel Descriptor")), QStringLiteral("lblChannel_Descriptor")), 3, 3);
    g->addWidget(txtEng_Descriptor, 3, 4);
    lblElectrical_Range_Info = named(new QLabel, QStringLiteral("lblElectrical_Range_Info"));
    g->addWidget(lblElectrical_Range_Info, 4, 0, 1, 5);
    // These two hidden labels carry the result of the last calculation as text. A question mark
    // stands for no valid scaling.
    lblEng_Span = named(new QLabel(QStringLiteral("?")), QStringLiteral("lblEng_Span"));
    lblEng_Zero = named(new QLabel(QStringLiteral("?")), QStringLiteral("lblEng_Zero"));
    lblEng_Span->hide();
    lblEng_Zero->hide();
    g->addWidget(lblEng_Span, 5, 0);
    g->addWidget(lblEng_Zero, 5, 1);
    v->addWidget(fra);
    v->addStretch();
    v->addWidget(buttonRow(4));
    return page;
}

// Builds the two steps of a user calibration: the upper group turns two reference and two logger
// readings into a gain and an offset, and Apply copies these into the New boxes of the temperature
// or humidity frame below.
QWidget* IssueTagWindow::buildCalibrationTab()
{
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    auto* choice = new QHBoxLayout;
    for (int i = 0; i < 2; ++i) {
        auto* o = named(new QRadioButton(i == 0 ? QStringLiteral("Temperature") : QStringLiteral("Humidity")),
                        elementName("optUserCal", i));
        optUserCal.append(o);
        choice->addWidget(o);
        // clicked comes from the user and not from setChecked, so the preselection below does not
        // run the handler, and the handler can call setChecked without calling itself.
        connect(o, &QRadioButton::clicked, this, [this, i] { optUserCal_Click(i); });
    }
    // Temperature is the starting choice; the group title and the hidden humidity frame further
    // down are set to agree with it.
    optUserCal[0]->setChecked(true);
    optUserCal[1]->hide();
    v->addLayout(choice);
    fraTwoPointCal = named(new QGroupBox(twoPointCalibrationTitle(false)), QStringLiteral("fraTwoPointCal"));
    auto* g = new QGridLayout(fraTwoPointCal);
    auto calBox = [this](const char* name) {
        auto* b = named(new QLineEdit(QStringLiteral("?")), QLatin1String(name));
        Set_Field_Limit(b, 10);
        b->setAlignment(Qt::AlignCenter);
        b->installEventFilter(this);
        return b;
    };
    g->addWidget(named(new QLabel(QStringLiteral("Reference")), QStringLiteral("lblCal_Reference")), 0, 1);
    g->addWidget(named(new QLabel(QStringLiteral("Logger")), QStringLiteral("lblCal_Device")), 0, 2);
    g->addWidget(named(new QLabel(QStringLiteral("High reading")), QStringLiteral("lblCal_HighReading")), 1, 0);
    g->addWidget(named(new QLabel(QStringLiteral("Low reading")), QStringLiteral("lblCal_LowReading")), 2, 0);
    txtUserCalRef_High = calBox("txtUserCalRef_High");
    txtUserCalRef_Low = calBox("txtUserCalRef_Low");
    txtUserCalDevice_High = calBox("txtUserCalDevice_High");
    txtUserCalDevice_Low = calBox("txtUserCalDevice_Low");
    g->addWidget(txtUserCalRef_High, 1, 1);
    g->addWidget(txtUserCalDevice_High, 1, 2);
    g->addWidget(txtUserCalRef_Low, 2, 1);
    g->addWidget(txtUserCalDevice_Low, 2, 2);
    cmdGenerateUserCal = named(new QPushButton(QStringLiteral("Generate")), QStringLiteral("cmdGenerateUserCal"));
    // In a dialog, Enter typed in a box would otherwise be able to press this button.
    cmdGenerateUserCal->setAutoDefault(false);
    g->addWidget(cmdGenerateUserCal, 3, 0);
    connect(cmdGenerateUserCal, &QPushButton::clicked, this, &IssueTagWindow::cmdGenerateUserCal_Click);
    auto* generated = named(new QLabel(QStringLiteral("Generated")), QStringLiteral("lblCal_Generated"));
    g->addWidget(generated, 3, 1);
    g->addWidget(named(new QLabel(QStringLiteral("Gain")), QStringLiteral("lblCalibration_Title_Gain_0")), 4, 1);
    g->addWidget(named(new QLabel(QStringLiteral("Offset")), QStringLiteral("lblCalibration_Title_Offset_0")), 4, 2);
    txtUserCalCalc_Gain = named(new QLabel(QStringLiteral("?")), QStringLiteral("txtUserCalCalc_Gain"));
    txtUserCalCalc_Offset = named(new QLabel(QStringLiteral("?")), QStringLiteral("txtUserCalCalc_Offset"));
    g->addWidget(txtUserCalCalc_Gain, 5, 1);
    g->addWidget(txtUserCalCalc_Offset, 5, 2);
    cmdApplyCal = named(new QPushButton(QStringLiteral("Apply")), QStringLiteral("cmdApplyCal"));
    cmdApplyCal->setAutoDefault(false);
    g->addWidget(cmdApplyCal, 5, 3);
    connect(cmdApplyCal, &QPushButton::clicked, this, &IssueTagWindow::cmdApplyCal_Click);
    // "Calibration values generated." stands only beside values that were generated: exactly
    // while they may be applied.
    generated->setVisible(false);
    // The filter acts on changes alone, which is why the label is hidden by hand first. It belongs
    // to the button and so lives exactly as long as the widget it watches.
    cmdApplyCal->installEventFilter(new ShownWhileEnabled(generated, cmdApplyCal));
    v->addWidget(fraTwoPointCal);

    // Builds one frame with a current and a new pair of values. The label and box pointers come in
    // by reference, so the call fills the window's own members. Index 0 of the gain and offset
    // titles is taken by the two-point group, so titleIndex starts at 1, while the row captions
    // count from titleIndex - 1: the temperature frame passes 1 and gets row captions with index
    // 0.
    auto calFrame = [this](const char* frameName, const char* title, QLabel*& curGain, QLabel*& curOffset,
                           QLineEdit*& newGain, QLineEdit*& newOffset, const char* cg, const char* co, const char* ng,
                           const char* no, int titleIndex) {
        auto* fra = named(new QGroupBox(QLatin1String(title)), QLatin1String(frameName));
        auto* fg = new QGridLayout(fra);
        fg->addWidget(named(new QLabel(QStringLiteral("Gain")), elementName("lblCalibration_Title_Gain", titleIndex)), 0, 1);
        fg->addWidget(named(new QLabel(QStringLiteral("Offset")), elementName("lblCalibration_Title_Offset", titleIndex)), 0, 2);
        fg->addWidget(named(new QLabel(QStringLiteral("Current")), elementName("lblCal_Current", titleIndex - 1)), 1, 0);
        fg->addWidget(named(new QLabel(QStringLiteral("New")), elementName("lbl_Cal_New", titleIndex - 1)), 2, 0);
        curGain = named(new QLabel, QLatin1String(cg));
        curOffset = named(new QLabel, QLatin1String(co));
        newGain = named(new QLineEdit, QLatin1String(ng));
        newOffset = named(new QLineEdit, QLatin1String(no));
        Set_Field_Limit(newGain, 10);
        Set_Field_Limit(newOffset, 10);
        newGain->installEventFilter(this);
        newOffset->installEventFilter(this);
        fg->addWidget(curGain, 1, 1);
        fg->addWidget(curOffset, 1, 2);
        fg->addWidget(newGain, 2, 1);
        fg->addWidget(newOffset, 2, 2);
        return fra;
    };
    fraTemperatureCal = calFrame("fraTemperatureCal", "Temperature", lblCurrentTemperatureGain, lblCurrentTemperatureOffset,
                                 txtNewTemperatureGain, txtNewTemperatureOffset, "lblCurrentTemperatureGain",
                                 "lblCurrentTemperatureOffset", "txtNewTemperatureGain", "txtNewTemperatureOffset", 1);
    fraRHCal = calFrame("fraRHCal", "Humidity", lblCurrentRHGain, lblCurrentRHOffset, txtNewRHGain, txtNewRHOffset,
                        "lblCurrentRHGain", "lblCurrentRHOffset", "txtNewRHGain", "txtNewRHOffset", 2);
    // The two frames lie on top of each other; the Temperature/Humidity choice shows one.
    v->addWidget(fraTemperatureCal);
    v->addWidget(fraRHCal);
    fraRHCal->hide();
    v->addStretch();
    v->addWidget(buttonRow(6));
    return page;
}

// ---- Manifests -----------------------------------------------------------------------------

void IssueTagWindow::manifestLostFocus()
{
    // The buttons are off while the check runs and come back when no line holds a quote. After a
    // refusal they stay off until a later run finds both lines acceptable.
    Enable_Issue_Buttons(false);
    const int line = firstManifestLineWithQuote({txtManifest_Text[0]->text(), txtManifest_Text[1]->text()});
    // A negative index means no line was refused; otherwise it is the index of the box to correct,
    // 0 or 1.
    if (line < 0) {
        Enable_Issue_Buttons(true);
        return;
    }
    showProgramMessage(manifestQuoteMessage(line), PromptIcon::Exclamation);
    if (line == 0)
        tabSettings->setCurrentIndex(kTabManifest);
    // The whole line is selected, so that typing replaces it.
    txtManifest_Text[line]->selectAll();
    txtManifest_Text[line]->setFocus();
}

// Returns four texts for the QM461 group and two for the QM460 group, so a caller has to go by the
// length of the list.
QStringList IssueTagWindow::manifestTexts() const
{
    // isHidden() tells whether the group itself was hidden. isVisible() would also be false while
    // another tab is in front, and the wrong group would be read. A logger type of 3 or more
    // selects the four texts in either case.
    if (!fraQM461_Manifest_Text->isHidden() || currentLoggerType() >= 3)
        return {txtQM461_Manifest[0]->text(), txtQM461_Manifest[1]->text(), txtQM461_Manifest[2]->text(),
                txtQM461_Manifest3->toPlainText()};
    return {txtManifest_Text[0]->text(), txtManifest_Text[1]->text()};
}

// ---- Engineering ---------------------------------------------------------------------------

void IssueTagWindow::engineeringValidate(QLineEdit* box)
{
    // An unreadable upper electrical end is replaced before the calculation, so that it works with
    // a number. Types 9 and 10 get 20, types 14 and 15 get 1, and the others get 10. The remaining
    // boxes keep their text and may be refused below.
    if (box == txtElectrical_High && !parseLocaleNumber(box->text(), decimalChar())) {
        const int t = currentLoggerType();
        box->setText(QString::number((t == 9 || t == 10) ? 20 : (t == 14 || t == 15) ? 1 : 10));
    }
    // Tells about a refusal without moving the focus, and names the box just left alone: a fault
    // in another box stays unspoken here until that box is left in turn.
    Calculate_Eng_Scaling(true, false, box);
    // Cleared whether or not the scaling was accepted, since the edit has now been looked at.
    m_engEditPending = false;
}

// Fills the boxes from the scaling in TAG_SETUP, the reverse way of Calculate_Eng_Scaling.
void IssueTagWindow::Show_Eng_Scaling()
{
    QString el, eh, gl, gh;
    // The ends typed at the logger's last issue, where it still holds the scaling they gave.
    showEngScaling(currentLoggerType(), TAG_SETUP.Eng_Zero, TAG_SETUP.Eng_Span, decimalChar(),
                   typedEngEnds(TAG_SETUP.Manufacturer_Serial_No, currentLoggerType()), el, eh, gl, gh);
    txtElectrical_Low->setText(el);
    txtElectrical_High->setText(eh);
    txtEngineering_Low->setText(gl);
    txtEngineering_High->setText(gh);
    txtEng_Units->setText(TAG_SETUP.Eng_Units.trimmed());
    txtEng_Descriptor->setText(TAG_SETUP.Eng_Descriptor.trimmed());
    // Keeps the texts just shown together with the zero and span they stand for.
    // Calculate_Eng_Scaling passes this to every calculation, so it has to be renewed whenever the
    // boxes are filled from TAG_SETUP.
    m_engHeld = EngHeld{{el, eh, gl, gh}, TAG_SETUP.Eng_Zero, TAG_SETUP.Eng_Span};
}

// Turns the four boxes into a span and a zero and stores them in TAG_SETUP. With tell a refusal is
// put into words, with show the refused box is also brought to the front, and left limits the
// message to that one box; null allows it for whichever box was refused. Returns false on a
// refusal, with the scaling in TAG_SETUP unchanged.
bool IssueTagWindow::Calculate_Eng_Scaling(bool tell, bool show, const QLineEdit* left)
{
    // Reset before the calculation, so a refusal cannot leave the result of earlier values
    // standing.
    lblEng_Span->setText(QStringLiteral("?"));
    lblEng_Zero->setText(QStringLiteral("?"));
    // The calculation works on this copy of the texts. The boxes are rewritten from it after
    // success, while a refused entry stays as the user typed it.
    EngBoxes boxes{txtElectrical_Low->text(), txtElectrical_High->text(), txtEngineering_Low->text(),
                   txtEngineering_High->text()};
    const EngScaling s = calculateEngScaling(currentLoggerType(), boxes, decimalChar(), m_engHeld);
    if (s.refusal) {
        if (tell) {
            const struct {
                EngBox which;
                QLineEdit* box;
                const char* caption;
            } named[] = {{EngBox::ElectricalLow, txtElectrical_Low, "lblElectrical_Low"},
                         {EngBox::ElectricalHigh, txtElectrical_High, "lblElectrical_High"},
                         {EngBox::EngineeringLow, txtEngineering_Low, "lblEngineering_Low"},
                         {EngBox::EngineeringHigh, txtEngineering_High, "lblEngineering_High"}};
            for (const auto& n : named) {
                // The four rows have different EngBox values, so at most one message appears. With
                // left set to txtElectrical_Low and the fault in txtEngineering_High, no row
                // passes and nothing is said.
                if (n.which != s.refusal->box || (left && left != n.box))
                    continue;
                // The caption is read from the label on the form, so the message uses the words
                // the user sees at that moment.
                const auto* label = findChild<QLabel*>(QLatin1String(n.caption));
                const QString caption = label ? label->text() : QString();
                const bool electrical = n.which == EngBox::ElectricalLow || n.which == EngBox::ElectricalHigh;
                // The unit label belongs to the electrical ends; a refused engineering end is
                // reported without a unit.
                const QString unit = electrical ? lblElectrical_Units[0]->text().trimmed() : QString();
                showProgramMessage(s.refusal->fault == FormNumberFault::OutOfRange
                                       ? formRangeRefusal(caption, s.refusal->typed, s.refusal->range, unit, decimalChar())
                                       : formNumberRefusal(caption, s.refusal->typed, decimalChar()),
                                   PromptIcon::Exclamation);
                if (show) {
                    // The tab is switched first, because a box on a page that is not in front
                    // cannot take the focus.
                    tabSettings->setCurrentIndex(kTabEngineering);
                    n.box->setFocus();
                    n.box->selectAll();
                }
            }
        }
        return false;
    }
    // Every tick comes here: a box is written only when its text changed, since writing a box
    // drops the selection and the cursor the user has in it.
    const auto put = [](QLineEdit* box, const QString& text) {
        if (box->text() != text)
            box->setText(text);
    };
    put(txtElectrical_Low, boxes.electricalLow);
    put(txtElectrical_High, boxes.electricalHigh);
    put(txtEngineering_Low, boxes.engineeringLow);
    put(txtEngineering_High, boxes.engineeringHigh);
    for (int id : s.messages)
        showProgramMessage(resText(id), PromptIcon::Exclamation);
    // Reached after every refusal has been ruled out, so TAG_SETUP takes span and zero together
    // from the same calculation.
    TAG_SETUP.Eng_Span = s.span;
    TAG_SETUP.Eng_Zero = s.zero;
    lblEng_Span->setText(s.spanText);
    lblEng_Zero->setText(s.zeroText);
    return true;
}

// ---- User calibration ----------------------------------------------------------------------

void IssueTagWindow::cmdGenerateUserCal_Click()
{
    // Earlier results are withdrawn first. If the new readings are refused, Apply stays disabled
    // and the old gain and offset cannot be applied by mistake. Disabling the button also hides
    // the label beside it through ShownWhileEnabled.
    cmdApplyCal->setEnabled(false);
    txtUserCalCalc_Gain->setText(QStringLiteral("?"));
    txtUserCalCalc_Offset->setText(QStringLiteral("?"));
    const CalQuantity q = optUserCal[1]->isChecked() ? CalQuantity::Humidity : CalQuantity::Temperature;
    // The four readings are all plain texts, so the compiler would not notice a mix-up: both
    // reference values come first, then both logger values, each time high before low.
    const CalibrationResult r = generateCalibration(q, appConfig().Temperature_Scale == 1, txtUserCalRef_High->text(),
                                                    txtUserCalRef_Low->text(), txtUserCalDevice_High->text(),
                                                    txtUserCalDevice_Low->text(), decimalChar());
    if (!r.valid()) {
        QString message = Language_Text(QStringLiteral("BUTTON_CALIBRATION"), calibrationMessageKey(r.message, q));
        // A reading that is not a number may just use the wrong decimal sign, so these two
        // messages also state which one the form expects.
        if (r.message == CalMessage::RefNotNumeric || r.message == CalMessage::DeviceNotNumeric)
            message += QLatin1Char('\n') + formDecimalRule(decimalChar());
        showProgramMessage(message, PromptIcon::Exclamation);
        return;
    }
    txtUserCalCalc_Gain->setText(r.gainText);
    txtUserCalCalc_Offset->setText(r.offsetText);
    // Done after both result texts are set, as Apply copies whatever they hold. This also brings
    // back the label beside the button.
    cmdApplyCal->setEnabled(true);
    showProgramMessage(langText("BUTTON_CALIBRATION", "CAL_COMPLETE"), PromptIcon::Information);
}

// Copies the generated values into the New boxes and changes nothing else here: neither TAG_SETUP
// nor the logger is written.
void IssueTagWindow::cmdApplyCal_Click()
{
    MessageRequest m;
    m.text = langText("BUTTON_CALIBRATION", "APPLY_CAL");
    m.buttons = PromptButtons::YesNo;
    m.icon = PromptIcon::Question;
    // Every answer other than Yes, including a closed prompt, leaves the New boxes as they were.
    if (prompts().message(m) != PromptResult::Yes)
        return;
    // The radio choice decides the target. It still matches the generated values, because
    // optUserCal_Click discards them when the choice is clicked.
    const bool rh = optUserCal[1]->isChecked();
    (rh ? txtNewRHGain : txtNewTemperatureGain)->setText(txtUserCalCalc_Gain->text());
    (rh ? txtNewRHOffset : txtNewTemperatureOffset)->setText(txtUserCalCalc_Offset->text());
}

// Switches the tab between temperature, index 0, and humidity, index 1.
void IssueTagWindow::optUserCal_Click(int index)
{
    // Values generated for one quantity must not reach the New boxes of the other, so the switch
    // withdraws them and they have to be generated again.
    cmdApplyCal->setEnabled(false);
    txtUserCalCalc_Gain->setText(QStringLiteral("?"));
    txtUserCalCalc_Offset->setText(QStringLiteral("?"));
    // After a click the button is already checked; this keeps the choice right when the method is
    // called from code.
    optUserCal[index]->setChecked(true);
    fraTwoPointCal->setTitle(twoPointCalibrationTitle(index == 1));
    fraTemperatureCal->setVisible(index == 0);
    fraRHCal->setVisible(index == 1);
    update();
}

// Checks one of the four New boxes and returns true if its value is accepted. Which box it is
// decides both the quantity and whether the gain or the offset rule applies.
bool IssueTagWindow::newCalibrationValidate(QLineEdit* box)
{
    const bool rh = box == txtNewRHGain || box == txtNewRHOffset;
    const CalQuantity q = rh ? CalQuantity::Humidity : CalQuantity::Temperature;
    // The check gets this copy, so the box keeps what was typed unless the out-of-range branch
    // below writes the copy back.
    QString text = box->text();
    NewValueCheck r;
    const bool gain = box == txtNewRHGain || box == txtNewTemperatureGain;
    if (gain)
        r = checkNewGain(q, text, decimalChar());
    else
        r = checkNewOffset(q, appConfig().Temperature_Scale == 1, text, decimalChar());
    if (r == NewValueCheck::OutOfRange) {
        showProgramMessage(langText("BUTTON_CALIBRATION", gain ? "GAIN_OUT_OF_RANGE" : "OFFSET_OUT_OF_RANGE"),
                           PromptIcon::Exclamation);
        // Written after the message, so the user still sees the refused value behind it. The
        // method returns false even though the box now has a new text.
        box->setText(text);
    } else if (r == NewValueCheck::NotNumeric) {
        // Said in words, the text as typed: the user sees which box and why.
        showProgramMessage(newCalibrationRefusal(box), PromptIcon::Exclamation);
    }
    return r == NewValueCheck::Accepted;
}

// Puts the box into words from separate language texts: quantity, a dash, the word for a new
// value, then gain or offset. For txtNewRHOffset the keys are RH, NEW_CAL and OFFSET. The box text
// is quoted unchanged in the refusal.
QString IssueTagWindow::newCalibrationRefusal(const QLineEdit* box) const
{
    const bool rh = box == txtNewRHGain || box == txtNewRHOffset;
    const bool gain = box == txtNewRHGain || box == txtNewTemperatureGain;
    const QString caption = langText("BUTTON_CALIBRATION", rh ? "RH" : "TEMP") + QStringLiteral(" - ")
                            + langText("BUTTON_CALIBRATION", "NEW_CAL") + QLatin1Char(' ')
                            + langText("BUTTON_CALIBRATION", gain ? "GAIN" : "OFFSET");
    return formNumberRefusal(caption, box->text(), decimalChar());
}

} // namespace kalvix::serial
