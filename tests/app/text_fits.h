#pragma once
// Whether a window shows each of its texts whole: a label, button, list or frame title narrower
// than its text asks for is cut (a label that wraps: lower than its lines ask for).
#include "app/app_program.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStackedWidget>
#include <QWidget>

namespace kalvix::test {

// The texts of the window's visible children that do not fit, each as "name "text": shown of
// needed" (in pixels). A text whose whole is its tool tip (a device path in the status bar) is
// cut on purpose and left out.
inline QStringList cutTexts(const QWidget& window)
{
    QStringList cut;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&window) || w->width() <= 0)
            continue;
        QString text;
        bool wraps = false;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            text = label->text();
            wraps = label->wordWrap();
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            text = button->text();
        } else if (auto* list = qobject_cast<QComboBox*>(w)) {
            text = list->currentText();
        } else if (auto* frame = qobject_cast<QGroupBox*>(w)) {
            text = frame->title();
        } else {
            continue;
        }
        if (text.trimmed().isEmpty() || w->toolTip() == text)
            continue;
        const int shown = wraps ? w->height() : w->width();
        int needed = wraps ? w->heightForWidth(w->width()) : w->sizeHint().width();
        // A push button asks for a width of its style's (80 pixels) whatever its text; the text
        // itself needs its own width and the button's margins and frame.
        if (qobject_cast<QPushButton*>(w) && !wraps) {
            const QStyle* style = w->style();
            needed = w->fontMetrics().size(Qt::TextShowMnemonic, text).width()
                     + style->pixelMetric(QStyle::PM_ButtonMargin) + 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth);
        }
        if (shown < needed)
            cut << QStringLiteral("%1 \"%2\": %3 of %4").arg(w->objectName(), text).arg(shown).arg(needed);
    }
    return cut;
}

// The same over every page of the window's stacked parts (a tabbed part's pages among them),
// each page shown in turn.
inline QStringList cutTextsOnEveryPage(QWidget& window)
{
    QStringList cut = cutTexts(window);
    for (QStackedWidget* pages : window.findChildren<QStackedWidget*>()) {
        const int was = pages->currentIndex();
        for (int i = 0; i < pages->count(); ++i) {
            pages->setCurrentIndex(i);
            pump();
            cut += cutTexts(window);
        }
        pages->setCurrentIndex(was);
    }
    cut.removeDuplicates();
    return cut;
}

} // namespace kalvix::test
