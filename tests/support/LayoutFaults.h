#pragma once

#include "ui/ElidedLabel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStringList>
#include <QWidget>
#include <algorithm>

// The application font at a desktop's usual size for the scope (GNOME's 11 pt; the bare X
// server's default is smaller and hides texts that do not fit).
class ScopedDesktopFont {
public:
    explicit ScopedDesktopFont(qreal pointSize = 11) : m_saved(QApplication::font()) {
        QFont font = m_saved;
        font.setPointSizeF(pointSize);
        QApplication::setFont(font);
    }
    ~ScopedDesktopFont() { QApplication::setFont(m_saved); }
    ScopedDesktopFont(const ScopedDesktopFont&) = delete;
    ScopedDesktopFont& operator=(const ScopedDesktopFont&) = delete;

private:
    QFont m_saved;
};

namespace LayoutFaults {

// Faults of a laid-out window a user sees: a widget shorter than its content needs, and a text
// cut off without its whole wording in the tool tip. Each fault names the widget and its text.
inline QString describe(const QWidget* widget) {
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(widget)) text = label->text();
    else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) text = button->text();
    QString name = widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                                  : widget->objectName();
    if (!text.isEmpty()) name += QStringLiteral(" \"") + text.left(60) + QLatin1Char('"');
    return name;
}

inline bool shown(const QWidget* widget) { return widget->isVisibleTo(widget->window()); }

// Every shown descendant of `root` at least as tall as it needs for the width it has: its
// height for that width where it has one (wrapping labels, layouts holding them), else its
// minimum size hint; never more than its own maximum.
inline QStringList squeezed(QWidget* root) {
    QStringList faults;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (!shown(widget) || qobject_cast<QScrollBar*>(widget)) continue;
        int needed = widget->hasHeightForWidth() ? widget->heightForWidth(widget->width())
                                                 : widget->minimumSizeHint().height();
        needed = std::min(needed, widget->maximumHeight());
        if (needed > 0 && widget->height() < needed)
            faults << QStringLiteral("%1: %2 px high, needs %3 at %4 px wide")
                          .arg(describe(widget))
                          .arg(widget->height())
                          .arg(needed)
                          .arg(widget->width());
    }
    return faults;
}

// Every shown widget of `page` that reaches past the right edge of `window`: a page wider than
// the window hides its right-hand controls, since the pages scroll only up and down.
inline QStringList pastRightEdge(QWidget* page, QWidget* window) {
    QStringList faults;
    for (QWidget* widget : page->findChildren<QWidget*>()) {
        if (!shown(widget) || widget->width() <= 0) continue;
        const int right = widget->mapTo(window, QPoint(widget->width(), 0)).x();
        if (right > window->width())
            faults << QStringLiteral("%1: right edge at %2 px, window %3 px wide")
                          .arg(describe(widget))
                          .arg(right)
                          .arg(window->width());
    }
    return faults;
}

inline QString withoutMnemonics(QString text) {
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text;
}

// Every shown text of `root` whole: a label on one line as wide as its text, a wrapping label as
// tall as its lines, the elided-label helper showing all of it, a button as wide as its text; a
// text that does not fit counts only when the tool tip does not hold all of it.
inline QStringList cutTexts(QWidget* root) {
    QStringList faults;
    const auto cut = [&](const QWidget* widget, const QString& whole, const QString& how) {
        if (!widget->toolTip().contains(whole)) faults << describe(widget) + QStringLiteral(": ") + how;
    };
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (!shown(widget) || widget->width() <= 0) continue;
        if (auto* elided = qobject_cast<ElidedLabel*>(widget)) {
            if (elided->text() != elided->fullText()) cut(elided, elided->fullText(), QStringLiteral("elided"));
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            if (label->text().isEmpty()) continue;
            if (label->text().endsWith(QChar(0x2026)) && label->toolTip().isEmpty())
                faults << describe(label) + QStringLiteral(": ends in an ellipsis with no tool tip");
            if (label->wordWrap()) {
                const int needed = label->heightForWidth(label->width());
                if (needed > label->height())
                    cut(label, label->text(), QStringLiteral("%1 px high, its lines need %2").arg(label->height()).arg(needed));
            } else if (label->minimumSizeHint().width() > label->width()) {
                cut(label, label->text(),
                    QStringLiteral("%1 px wide, text needs %2").arg(label->width()).arg(label->minimumSizeHint().width()));
            }
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            if (button->text().isEmpty()) continue;
            // A push button's size hint has a minimum width of the style's; its text and icon are
            // what must fit. A tool button's hint is its text, icon and menu arrow.
            const QString text = withoutMnemonics(button->text());
            const int needed = qobject_cast<QPushButton*>(button)
                                   ? button->fontMetrics().horizontalAdvance(text) +
                                         (button->icon().isNull() ? 0 : button->iconSize().width() + 4) + 8
                                   : button->sizeHint().width();
            if (needed > button->width())
                cut(button, text, QStringLiteral("%1 px wide, text needs %2").arg(button->width()).arg(needed));
        }
    }
    return faults;
}

}  // namespace LayoutFaults
