#pragma once

#include "ui/SettingsPageKit.h"

#include <QAbstractButton>
#include <QFont>
#include <QLabel>
#include <functional>

class QCheckBox;
class QLabel;

// Pieces settings pages share beyond the kit: row labels and switch rows whose
// texts a page sets itself (details that contain stored numbers), the selectable cards and the
// selection mark, and the accent badge.
namespace ShellPageParts {

using SettingsPageKit::Text;

// The kit's two-line label, with both labels handed back so a page can set composed texts.
struct RowLabel {
    QWidget* widget = nullptr;
    QLabel* title = nullptr;
    QLabel* detail = nullptr;
};
RowLabel rowLabel(QWidget* parent);

// A switch row like the kit's, inset 14, whose title and detail the page sets; the switch is
// announced with the title and described with the detail (see setTexts).
struct SwitchRow {
    QWidget* widget = nullptr;
    RowLabel label;
    QCheckBox* toggle = nullptr;
    void setTexts(const QString& title, const QString& detail) const;
};
SwitchRow switchRow(QWidget* parent);

// A row inset 14 of a label taking the free width and, when given, a control at the trailing
// edge, both centred vertically; the row takes both as children.
QWidget* controlRow(QWidget* label, QWidget* control, QWidget* parent, int spacing = -1);

// Runs the refresh on every evaluation of the interface language, for as long as owner lives.
void followLanguage(QObject* owner, const std::function<void()>& refresh);

// A plain label whose text follows the interface language; nothing else.
QLabel* textLabel(const Text& text, qreal pointSize, QFont::Weight weight, bool secondary, QWidget* parent);

// "checkmark.circle.fill" in the accent colour when on, "circle" in the secondary colour (at the
// given opacity) when off.
QLabel* selectionMark(qreal pointSize, QWidget* parent);
void setSelectionMark(QLabel* mark, bool selected, qreal offOpacity);

// A small rounded accent tag ("Developer", "Default"): semibold text on an accent capsule.
class AccentBadge : public QLabel {
public:
    AccentBadge(const QString& text, qreal pointSize, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
// The same, following the interface language.
QLabel* accentBadge(const Text& text, qreal pointSize, QWidget* parent);

// A card whose whole rectangle is one button. It is checkable so assistive technologies hear
// "selected"; the page sets the state from storage after every click (a click never decides it).
class ChoiceCard : public QAbstractButton {
    Q_OBJECT
public:
    enum class Look {
        plain,    // no background: a row in a group box
        tinted,   // faint fill and border always, accent fill and border when selected
        outlined  // accent wash and outline when selected, a faint one otherwise
    };
    ChoiceCard(Look look, qreal radius, QWidget* parent = nullptr);
    void setSelected(bool selected);

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override {}

private:
    Look m_look;
    qreal m_radius;
    bool m_showing = false;  // the page sets the state it stores
};

}  // namespace ShellPageParts
