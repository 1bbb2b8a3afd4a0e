/*
 * Runs the scaling calculator dialog: the user edits an electrical and an engineering range, and
 * the window shows the engineering values worked out for the whole input range. The constructor
 * builds the fields and starts a repeating timer, and each tick has Calculate_Scaling read the
 * four boxes again and keep the outcome in m_current. closeStep, run by a second timer, decides
 * from m_current whether the dialog ends with a result or asks the user first. m_result is set
 * only on the accepting path.
 */
#include "network/ui/scaling_calc_window.h"

#include "network/netlogger/network_config.h"
#include "platform/prompt.h"
#include "shell/helpers/word_join.h"
#include "shell/language_text.h"
#include "shell/strings.h"
#include "shell/ui/form_utils.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace kalvix::network {

namespace {

QString calcText(const char* key) { return Language_Text(QStringLiteral("SCALING_CALC_WINDOW"), QLatin1String(key)); }

// A QLabel does not fill its own background by default, so without autoFillBackground the colour
// would not show. Changing a copy of the label's palette keeps its other colours.
void paint(QLabel* label, const QColor& colour)
{
    label->setAutoFillBackground(true);
    QPalette p = label->palette();
    p.setColor(QPalette::Window, colour);
    label->setPalette(p);
}

} // namespace

// The input type fixes m_range, whose limits and unit serve the captions, the two fixed range
// labels and the starting electrical values. The fields must exist before the table of rows and
// the first calculation use them.
frmEngCalc::frmEngCalc(qint32 inputType, double engHigh, double engLow, QWidget* parent)
    : QDialog(parent), m_range(calculatorRange(inputType))
{
    setObjectName(QStringLiteral("frmEngCalc"));
    // Its X leaves it as Escape does, without a result; Close hands the result back.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    setWindowTitle(calcText("FORM_TITLE"));
    auto* grid = new QGridLayout(this);
    auto* description = new QLabel(calcText("DESCRIPTION"), this);
    description->setObjectName(QStringLiteral("lblDescription"));
    description->setWordWrap(true);
    grid->addWidget(description, 0, 0, 1, 3);

    // Each box is a child of the dialog, which deletes it; the grid only places it later.
    auto box = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    auto label = [this](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        l->setMinimumWidth(90);
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        return l;
    };
    m_electHi = box("txtElectHi");
    m_electLo = box("txtElectLo");
    m_engHi = box("txtEngHi");
    m_engLo = box("txtEngLo");
    auto* rangeHi = label("lblRangeHi");
    auto* rangeLo = label("lblRangeLo");
    m_outHi = label("lblEngOutHi");
    m_outLo = label("lblEngOutLo");
    rangeHi->setText(numberText(m_range.high));
    rangeLo->setText(numberText(m_range.low));

    // One entry for each grid row, from top to bottom. The letter is shown in front of the title,
    // and the unit is joined to the title here so that asLabel can put the colon after it.
    const struct {
        QString title;
        const char* letter;
        QWidget* field;
    } rows[] = {
        {calcText("ELECTRICAL_HIGH") + m_range.unit, "A", m_electHi},
        {calcText("ELECTRICAL_LOW") + m_range.unit, "B", m_electLo},
        {calcText("REQUIRED_RANGE_HIGH"), "D", m_engHi},
        {calcText("REQUIRED_RANGE_LOW"), "C", m_engLo},
        {calcText("RANGE_HIGH") + m_range.unit, "Z", rangeHi},
        {calcText("RANGE_LOW") + m_range.unit, "X", rangeLo},
        {calcText("ENGINEERING_HIGH"), "Y", m_outHi},
        {calcText("ENGINEERING_LOW"), "W", m_outLo},
    };
    // Row 0 holds the description, so the entries begin at row 1 while their object names count
    // from 0: the first is lblEquID_0 in row 1. After the eight entries r is 9, the row of the
    // Close button.
    int r = 1;
    for (const auto& row : rows) {
        auto* id = new QLabel(QLatin1String(row.letter), this);
        id->setObjectName(QStringLiteral("lblEquID_%1").arg(r - 1));
        grid->addWidget(id, r, 0);
        // Every title ends in its colon, as the interface language writes one (" :" in French).
        grid->addWidget(new QLabel(asLabel(row.title), this), r, 1);
        grid->addWidget(row.field, r, 2);
        ++r;
    }
    auto* close = new QPushButton(calcText("CLOSE"), this);
    close->setObjectName(QStringLiteral("cmdClose"));
    grid->addWidget(close, r, 2);
    connect(close, &QPushButton::clicked, this, &frmEngCalc::requestClose);

    // Single shot, so each start leads to one closeStep and a Cancel there does not bring the
    // question back by itself.
    m_close.setInterval(222);
    m_close.setSingleShot(true);
    connect(&m_close, &QTimer::timeout, this, &frmEngCalc::closeStep);
    // This timer repeats: edits are picked up by reading the boxes every 333 ms, not by a signal
    // from each box.
    m_process.setInterval(333);
    connect(&m_process, &QTimer::timeout, this, &frmEngCalc::Calculate_Scaling);

    // Show_Current_Scaling.
    m_electHi->setText(numberText(m_range.high));
    m_electLo->setText(numberText(m_range.low));
    m_engHi->setText(numberText(engHigh));
    m_engLo->setText(numberText(engLow));
    // Called once directly, after the boxes are filled, so the results are there when the window
    // opens and not only after the first tick.
    Calculate_Scaling();
    m_process.start();
    Keep_Contents_Size(this);
}

// Passes the boxes on as raw text, so half-typed input arrives here too. When no result comes
// back, m_current is empty and both outputs show Err on red until a later tick succeeds.
void frmEngCalc::Calculate_Scaling()
{
    m_current = calculateScaling(m_range, m_electHi->text(), m_electLo->text(), m_engHi->text(), m_engLo->text());
    if (m_current) {
        m_outHi->setText(numberText(m_current->high));
        m_outLo->setText(numberText(m_current->low));
        paint(m_outHi, QColor(150, 255, 150));
        paint(m_outLo, QColor(150, 255, 150));
    } else {
        m_outHi->setText(QStringLiteral("Err"));
        m_outLo->setText(QStringLiteral("Err"));
        paint(m_outHi, QColor(255, 150, 150));
        paint(m_outLo, QColor(255, 150, 150));
    }
}

// With a result in m_current, it is copied to m_result and the dialog is accepted. Without one, OK
// closes the dialog as rejected and leaves m_result untouched, while any other answer keeps the
// window open with m_process still running, so the user can correct the input.
void frmEngCalc::closeStep()
{
    m_close.stop();
    if (m_current) {
        m_result = m_current;
        m_process.stop();
        accept();
        return;
    }
    const PromptResult answer = prompts().message(
        {QString(), Language_Text_Or("SCALING_CALC_WINDOW", "CLOSE_AFTER_ERROR", "Error occured, close this form?"),
         PromptButtons::OkCancel, PromptIcon::None});
    if (answer == PromptResult::Ok) {
        m_process.stop();
        reject();
    }
}

} // namespace kalvix::network
