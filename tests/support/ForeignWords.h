#pragma once

// Texts of a window in the other language than the interface's: Polish letters or words in an
// English interface, and common English words in a Polish one (words no Polish text uses, matched
// whole); a count with the wrong form of its noun; a page named by a name it does not have; and
// words of another desktop that are untrue here.
#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStringList>
#include <QTabBar>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>

namespace ForeignWords {

// The texts a user sees or hears of the shown widgets of `root`: labels, buttons, the items of a
// picker, a list or a tab bar, a field's text and placeholder, group titles, tool tips and
// accessible names and descriptions.
inline QStringList shownTexts(QWidget* root) {
    QStringList texts{root->windowTitle(), root->accessibleName(), root->toolTip()};
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(widget->window())) continue;
        texts << widget->accessibleName() << widget->accessibleDescription() << widget->toolTip();
        if (auto* label = qobject_cast<QLabel*>(widget)) texts << label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(widget)) texts << button->text();
        else if (auto* group = qobject_cast<QGroupBox*>(widget)) texts << group->title();
        else if (auto* field = qobject_cast<QLineEdit*>(widget)) texts << field->text() << field->placeholderText();
        else if (auto* edit = qobject_cast<QTextEdit*>(widget)) texts << edit->toPlainText() << edit->placeholderText();
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget))
            texts << plain->toPlainText() << plain->placeholderText();
        else if (auto* tabs = qobject_cast<QTabBar*>(widget))
            for (int i = 0; i < tabs->count(); ++i) texts << tabs->tabText(i) << tabs->tabToolTip(i);
        else if (auto* picker = qobject_cast<QComboBox*>(widget))
            for (int i = 0; i < picker->count(); ++i) texts << picker->itemText(i);
        else if (auto* list = qobject_cast<QAbstractItemView*>(widget); list && list->model()) {
            const QAbstractItemModel* model = list->model();
            for (int row = 0; row < model->rowCount(list->rootIndex()); ++row)
                for (int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole), int(Qt::AccessibleTextRole)})
                    texts << model->data(model->index(row, 0, list->rootIndex()), role).toString();
        }
    }
    texts.removeAll(QString());
    texts.removeDuplicates();
    return texts;
}

// What of `text` belongs to the other language: a Polish letter or word in English; in Polish an
// English word of the list or an ampersand between words (Polish writes "i").
inline QStringList foreignIn(const QString& text, bool polishInterface) {
    static const QRegularExpression polish(
        QString::fromUtf8("[ąćęłńóśźżĄĆĘŁŃÓŚŹŻ]|\\b(sesja|projekt|projektu|projekty|serwer|serwery|ekran|ekranu|lub|"
                          "oraz|albo|jest|dla|nie|przez|ustawienia|pliki|szukaj|zadania|klucz|klucze|kopiuj|dodaj|"
                          "zapisz|anuluj|produkcja|przedprodukcja|tylko|nazwa|lokalnie|schowek|okna|sprawdzanie|"
                          "wybierz)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression englishWords(
        QStringLiteral("\\b(the|and|of|with|for|your|you|is|are|Hold|Double|Press|Preset|results?|Offline|Enable|"
                       "Show|Settings|Open|Add|Remove|Search|Granted|Menu Bar|Liquid|Checking|Running|Stopping|Window|"
                       "Windows|Keep|Choose|Select|Made|Powered|Light|Dark|Glass|snap\\w*|Files|Messages|Staging|"
                       "Pinging|Production|Local|overlay|Caches|Preferences|Support|Trash|Label|Projects?|"
                       "Servers?|Session|Clipboard|History|Cancel|Save|Delete|Copy)\\b|\\s&\\s"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList found;
    auto matches = (polishInterface ? englishWords : polish).globalMatch(text);
    while (matches.hasNext()) found << matches.next().captured(0).trimmed();
    return found;
}

// A count read with the form of its noun another count takes: "1 projects", "1 projektów",
// "3 projektów".
inline QStringList wrongCountsIn(const QString& text, bool polishInterface) {
    static const QRegularExpression english(QStringLiteral("(?<![\\d.,])\\b1 [a-z]+[^s\\W]s\\b"));
    static const QRegularExpression polish(QStringLiteral("(?<![\\d.,])\\b(1|[234]) \\w+ów\\b"));
    QStringList found;
    auto matches = (polishInterface ? polish : english).globalMatch(text);
    while (matches.hasNext()) found << matches.next().captured(0);
    return found;
}

// Names of pages the window has under other names, and words of another desktop that are untrue
// on this one, in either language.
inline QStringList untrueIn(const QString& text) {
    static const QRegularExpression pageNames(
        QStringLiteral("Access & Privacy|Keyboard Shortcuts|Process Dashboard|Power Management|choose Projects|"
                       "Clipboard in the panel|wybierz Projekty|sekcji Schowek|Settings -> Projects|"
                       "Ustawienia -> Projekty"));
    static const QRegularExpression otherDesktop(
        QString::fromUtf8("Full Disk Access|Pełny dostęp do dysku|Screen Recording|Nagrywanie ekranu|bookmark|"
                          "zakładk\\w* do folderu|graphical overlay|nakładka graficzna|Application Support|"
                          "trash an app|100% Offline|screen center|na środku ekranu|Icon Label|Etykieta przy ikonie|"
                          "Finder|Dock\\b|\\bSSD\\b|virtual swap|swap memory starvation|\\bVane\\b"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList found;
    for (const QRegularExpression* pattern : {&pageNames, &otherDesktop}) {
        auto matches = pattern->globalMatch(text);
        while (matches.hasNext()) found << matches.next().captured(0);
    }
    return found;
}

// `text` with the user's own data taken out (names, hosts, commands, notes), which is shown as it
// is in both languages; longer data first, so a name inside a longer one does not split it.
inline QString withoutData(QString text, QStringList data) {
    std::sort(data.begin(), data.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& datum : data)
        if (!datum.isEmpty()) text.replace(datum, QStringLiteral(" "));
    return text;
}

// Every shown text of `root` with words of the other language, a count in the wrong form, a page
// under a name it does not have or words untrue here, each with what gave it away; texts in
// `oneForm` are shown as they are in both languages, and `data` (the user's own texts) is left out.
inline QStringList check(QWidget* root, bool polishInterface, const QStringList& oneForm = {},
                         const QStringList& data = {}) {
    QStringList faults;
    for (const QString& shown : shownTexts(root)) {
        if (oneForm.contains(shown)) continue;
        const QString text = withoutData(shown, data);
        const QStringList found =
            foreignIn(text, polishInterface) + wrongCountsIn(text, polishInterface) + untrueIn(text);
        if (!found.isEmpty()) faults << QStringLiteral("\"%1\" (%2)").arg(shown.left(120), found.join(QStringLiteral(", ")));
    }
    return faults;
}

}  // namespace ForeignWords
