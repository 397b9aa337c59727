#pragma once

// Texts of a window in the other language than the interface's: Polish letters in an English
// interface, and common English words in a Polish one (words no Polish text uses, matched whole).
#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStringList>
#include <QWidget>

namespace ForeignWords {

// The texts a user sees or hears of the shown widgets of `root`: labels, buttons, the items of a
// picker, a field's text and placeholder, group titles, tool tips and accessible names.
inline QStringList shownTexts(QWidget* root) {
    QStringList texts{root->windowTitle(), root->accessibleName(), root->toolTip()};
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(widget->window())) continue;
        texts << widget->accessibleName() << widget->toolTip();
        if (auto* label = qobject_cast<QLabel*>(widget)) texts << label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(widget)) texts << button->text();
        else if (auto* group = qobject_cast<QGroupBox*>(widget)) texts << group->title();
        else if (auto* field = qobject_cast<QLineEdit*>(widget)) texts << field->text() << field->placeholderText();
        else if (auto* picker = qobject_cast<QComboBox*>(widget))
            for (int i = 0; i < picker->count(); ++i) texts << picker->itemText(i);
    }
    texts.removeAll(QString());
    texts.removeDuplicates();
    return texts;
}

// What of `text` belongs to the other language: a Polish letter in English; in Polish an English
// word of the list or an ampersand between words (Polish writes "i").
inline QStringList foreignIn(const QString& text, bool polishInterface) {
    static const QRegularExpression polishLetters(QString::fromUtf8("[ąćęłńóśźżĄĆĘŁŃÓŚŹŻ]"));
    static const QRegularExpression englishWords(
        QStringLiteral("\\b(the|and|of|with|for|your|you|is|are|Hold|Double|Press|Preset|results?|Offline|Enable|"
                       "Show|Settings|Open|Add|Remove|Search|Granted|Menu Bar|Liquid|Checking|Running|Stopping|Window|"
                       "Windows|Keep|Choose|Select|Made|Powered)\\b|\\s&\\s"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList found;
    auto matches = (polishInterface ? englishWords : polishLetters).globalMatch(text);
    while (matches.hasNext()) found << matches.next().captured(0).trimmed();
    return found;
}

// Every shown text of `root` with words of the other language, each with what gave it away;
// texts in `oneForm` are shown as they are in both languages.
inline QStringList check(QWidget* root, bool polishInterface, const QStringList& oneForm = {}) {
    QStringList faults;
    for (const QString& text : shownTexts(root)) {
        if (oneForm.contains(text)) continue;
        const QStringList found = foreignIn(text, polishInterface);
        if (!found.isEmpty()) faults << QStringLiteral("\"%1\" (%2)").arg(text.left(120), found.join(QStringLiteral(", ")));
    }
    return faults;
}

}  // namespace ForeignWords
