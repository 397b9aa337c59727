#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

class QAbstractButton;
class QCheckBox;
class QKeyEvent;
class QLabel;
class QMouseEvent;
class QVBoxLayout;

// The building blocks every settings page is made of: titled group boxes of rows inset 14 px,
// two-line row labels, switch rows, clickable rows, dividers, fixed-shortcut rows and footnotes
// (the rows bound to the preferences window's model are in preferences/views/PreferencesRows.h). Every text is given in both languages and each
// element follows the interface language by itself, so a page never has to be rebuilt for it.
namespace SettingsPageKit {

struct Text {
    QString pl;
    QString en;
    QString current() const;
};

// Keeps a label's text in the interface language.
void bindText(QLabel* label, const Text& text);

// A group title over a rounded card; rows added with addRow() are separated by dividers.
class SettingsGroup : public QWidget {
    Q_OBJECT
public:
    explicit SettingsGroup(const Text& title, QWidget* parent = nullptr);
    void addRow(QWidget* row);
    QVBoxLayout* box() const { return m_box; }
    QLabel* titleLabel() const { return m_title; }

private:
    QLabel* m_title = nullptr;
    QVBoxLayout* m_box = nullptr;
};

// A switch at the trailing edge of a two-line label; announced with the title as its name and the
// detail as its description. Not bound to anything: the page connects toggle().
class ToggleRow : public QWidget {
    Q_OBJECT
public:
    ToggleRow(const Text& title, const Text& detail, QWidget* parent = nullptr);
    QCheckBox* toggle() const { return m_toggle; }

private:
    void retitle();
    Text m_title;
    Text m_detail;
    QCheckBox* m_toggle = nullptr;
};

// A row whose whole rectangle answers a click, Space and Return. Assistive technology sees a
// button, or a radio button with its checked state once the row is one of a set of choices.
class ClickableRow : public QWidget {
    Q_OBJECT
public:
    ClickableRow(std::function<void()> action, QWidget* parent = nullptr);

    // Makes the row one choice of several, checked or not.
    void setChoice(bool checked);
    bool isChoice() const { return m_choice; }
    bool isChecked() const { return m_checked; }
    void activate() { m_action(); }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // A frame in the accent colour while the row has the keyboard focus.
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    std::function<void()> m_action;
    bool m_choice = false;
    bool m_checked = false;
};

QWidget* rowLabel(const Text& title, const Text& detail, QWidget* parent = nullptr);
// The secondary, wrapping text of a row's detail and of footnotes.
QLabel* detailLabel(const Text& text, QWidget* parent = nullptr);
// Makes the label wrap and grow to the height of its lines at the width it is given.
void wrapToHeight(QLabel* label);
QWidget* rowDivider(QWidget* parent = nullptr);
QWidget* shortcutRow(const Text& title, const QString& keys, QWidget* parent = nullptr);
QWidget* note(const Text& text, const QString& symbol, QWidget* parent = nullptr);
QWidget* iconLabel(const QString& symbol, const Text& text, qreal pointSize, QWidget* parent = nullptr);
// A page's column: groups stacked at the leading edge, 20 px apart, at most 700 px wide.
QWidget* pageColumn(const QList<QWidget*>& groups, QWidget* parent = nullptr);

// A switch's change as the user makes it, however it comes: a click, Space, or assistive
// technology's toggle action (which changes the state without a click). `write` gets the new
// state; the program's own redraws go through showChecked() and write nothing.
void onUserToggle(QAbstractButton* box, QObject* context, std::function<void(bool on)> write);
// Shows a stored state on a switch without it counting as the user's change.
void showChecked(QAbstractButton* box, bool on);

}  // namespace SettingsPageKit
