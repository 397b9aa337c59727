#pragma once

#include <QHash>
#include <QList>
#include <QWidget>

#include "system/dimming/DimmableDisplay.h"

class DisplayDimmer;
class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;
class QVBoxLayout;
namespace SettingsPageKit {
class SettingsGroup;
}

// The display dimming settings page: which displays the master level drives, every connected
// display with its own level, presets and custom selection, the master level, and turning all
// dimming off. It keeps nothing of its own: every value is read from the dimmer whenever it or
// the interface language changes, and every control writes straight to one dimmer operation.
class DisplayDimmingPage : public QWidget {
    Q_OBJECT
public:
    explicit DisplayDimmingPage(DisplayDimmer& dimmer, QWidget* parent = nullptr);

    // A level as the page shows it: whole per cent, truncated.
    static QString percentText(double level);

    // The parts the page is made of, for tests and accessibility.
    QLabel* statusText() const { return m_statusText; }
    QLabel* statusSymbol() const { return m_statusSymbol; }
    QLabel* displaysTitle() const;
    QWidget* modeRow(int index) const { return m_modeRows.value(index); }
    QSlider* masterSlider() const { return m_masterSlider; }
    QLabel* masterPercent() const { return m_masterPercent; }
    QPushButton* disableAllButton() const { return m_disableAll; }
    struct DisplayRow {
        quint32 id = 0;
        QWidget* row = nullptr;
        QLabel* symbol = nullptr;
        QLabel* badge = nullptr;
        QLabel* percent = nullptr;
        QCheckBox* follows = nullptr;
        QSlider* slider = nullptr;
        QList<QPushButton*> presets;
        QWidget* divider = nullptr;
    };
    QList<DisplayRow> displayRows() const { return m_rows; }

private:
    QWidget* makeHeader();
    QWidget* makeModes();
    QWidget* makeMaster();
    void rebuildDisplayRows();
    DisplayRow makeDisplayRow(const DimmableDisplay& display);
    void refresh();

    DisplayDimmer& m_dimmer;
    QLabel* m_headerTitle = nullptr;
    QLabel* m_headerText = nullptr;
    QLabel* m_statusSymbol = nullptr;
    QLabel* m_statusText = nullptr;
    QList<QWidget*> m_modeRows;
    SettingsPageKit::SettingsGroup* m_modesGroup = nullptr;
    SettingsPageKit::SettingsGroup* m_displaysGroup = nullptr;
    SettingsPageKit::SettingsGroup* m_masterGroup = nullptr;
    QList<DimmableDisplay> m_shownDisplays;
    QList<DisplayRow> m_rows;
    QSlider* m_masterSlider = nullptr;
    QLabel* m_masterPercent = nullptr;
    QLabel* m_note = nullptr;
    QPushButton* m_disableAll = nullptr;
};
