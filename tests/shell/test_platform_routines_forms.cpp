/*
 * Tries the form helpers on live Qt widgets: finding an open window by object name, centring it,
 * converting colours to settings numbers and filtering keys typed into a number box. A form counts
 * as loaded whether it is a window of its own or the content of an MDI subwindow. Centring gives a
 * dialog its size hint, whereas for an MDI child the enclosing subwindow is what moves.
 */
#include "shell/ui/form_utils.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <memory>

using namespace kalvix;

TEST(FormUtils, IsFormLoadedByExactName)
{
    auto window = std::make_unique<QWidget>();
    window->setObjectName(QStringLiteral("frmConfig"));
    window->show();
    EXPECT_TRUE(Is_Form_Loaded(QStringLiteral("frmConfig")));
    EXPECT_FALSE(Is_Form_Loaded(QStringLiteral("frmconfig")));
    EXPECT_FALSE(Is_Form_Loaded(QString()));
    // A control of that name inside a window is not a window.
    auto* inner = new QWidget(window.get());
    inner->setObjectName(QStringLiteral("frmGraphRpt"));
    EXPECT_FALSE(Is_Form_Loaded(QStringLiteral("frmGraphRpt")));
    window.reset();
    EXPECT_FALSE(Is_Form_Loaded(QStringLiteral("frmConfig")));
}

// A dialog or progress window is a window of its own on the screen: it is centred over the
// main window at the size it will show at, not placed by the main window's client area.
TEST(FormUtils, AWindowOfItsOwnIsCentredOverTheMainWindow)
{
    QMainWindow main;
    main.setGeometry(200, 100, 1000, 700);
    main.show();
    QWidget dialog(&main, Qt::Dialog);
    auto* layout = new QVBoxLayout(&dialog);
    auto* box = new QLineEdit;
    box->setMinimumWidth(420);
    layout->addWidget(box);
    Centre_Child_Form(&dialog, &main);
    EXPECT_EQ(dialog.size(), dialog.sizeHint());
    // Centres are whole pixels, so one pixel off on both axes, a Manhattan length of 2, still
    // counts as centred.
    const QPoint off = dialog.frameGeometry().center() - main.frameGeometry().center();
    EXPECT_LE(off.manhattanLength(), 2) << off.x() << ", " << off.y();
}

TEST(FormUtils, ChildWindowsInsideTheMainWindow)
{
    QMainWindow main;
    main.resize(1500, 1200);
    auto* area = new QMdiArea;
    main.setCentralWidget(area);
    auto* report = new QWidget;
    report->setObjectName(QStringLiteral("frmGraphRpt"));
    QMdiSubWindow* sub = area->addSubWindow(report);
    main.show();
    sub->show();
    EXPECT_TRUE(Is_Form_Loaded(QStringLiteral("frmGraphRpt")));
    EXPECT_EQ(Find_Loaded_Form(QStringLiteral("frmGraphRpt")), report);

    // Larger than the main window: top 0, left 0.
    sub->resize(2000, 1600);
    Centre_Child_Form(report, &main);
    EXPECT_EQ(sub->pos(), QPoint(0, 0));

    sub->resize(600, 400);
    Centre_Child_Form(report, &main);
    // For 600 x 400 inside 1500 x 1200 this is x = 450 and y = 400; a visible status bar raises
    // the window by its full height, not by half of it.
    EXPECT_EQ(sub->pos().x(), (1500 - 600) / 2);
    EXPECT_EQ(sub->pos().y(), (1200 - 400) / 2 - (main.statusBar()->isVisible() ? main.statusBar()->height() : 0));
}

TEST(FormUtils, ColoursAsSettingsNumbers)
{
    EXPECT_EQ(colourToBgr(QColor(255, 0, 0)), 0x0000FFu);
    // Red sits in the low byte and blue in the third, so 16711680, which is 0xFF0000, is pure
    // blue.
    EXPECT_EQ(colourToBgr(QColor(0, 0, 255)), 16711680u);
    EXPECT_EQ(colourFromBgr(16711680u), QColor(0, 0, 255));
    EXPECT_EQ(colourFromBgr(198u), QColor(198, 0, 0)); // the deleted-line colour
    QPoint where;
    bool given = true;
    EXPECT_FALSE(colourPickerAnchor(&where, &given));
}

TEST(FormUtils, NumericKeyFilterOnALineEdit)
{
    QLineEdit box;
    box.setText(QStringLiteral("25"));
    box.setCursorPosition(2);
    // The filter judges the text as it would stand after the key: 25 followed by 0 makes 250,
    // above 100 but within 1000. A refused key comes back as 0.
    EXPECT_EQ(Numeric_Key_Filter('0', &box, 0, 100, true), 0);
    EXPECT_EQ(Numeric_Key_Filter('0', &box, 0, 1000, true), '0');
    // Selected text, and text that is no number such as x1 below, is cleared by the filter itself
    // before the key is let through.
    box.selectAll();
    EXPECT_EQ(Numeric_Key_Filter('-', &box, -100, 100, true), '-');
    EXPECT_TRUE(box.text().isEmpty());
    box.setText(QStringLiteral("x1"));
    EXPECT_EQ(Numeric_Key_Filter('7', &box, 0, 100, true), '7');
    EXPECT_TRUE(box.text().isEmpty());
}
