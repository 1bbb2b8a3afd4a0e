#pragma once
// The user's hand on the program main() puts together: clicks and keys delivered as the window
// system delivers them (the focus follows a click), and the interface language chosen as Options
// chooses it.
#include "app/app_program.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace kalvix::test {

// A click into a widget (the focus follows it).
inline void clickInto(QWidget* w)
{
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
    pump();
}

// Keys typed into whatever holds the focus.
inline void typeText(const QString& text)
{
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClicks(QApplication::focusWidget(), text);
}

inline void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    pump();
}

// A box emptied and typed into, as a user selects its text and types over it.
inline void typeInto(QLineEdit* box, const QString& text)
{
    clickInto(box);
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    typeText(text);
}

inline void showActive(QWidget* w)
{
    w->show();
    QApplication::setActiveWindow(w->window());
    pump();
}

// The interface language as Options sets it (its locale and decimal character come with it).
inline void useLanguage(int language)
{
    appConfig().Language_Offset = language;
    setCurrentLanguageOffset(language);
}

} // namespace kalvix::test
