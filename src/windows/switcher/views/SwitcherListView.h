#pragma once

#include "windows/switcher/views/SwitcherPanelWindow.h"

class QLabel;
class QListWidget;

// The plain content of the panel: one row per entry (title and application), the selection
// highlighted, the search text and the switcher's notice above it.
class SwitcherListView : public SwitcherContent {
    Q_OBJECT
public:
    SwitcherListView(SwitcherSession& switcher, QWidget* parent = nullptr);

    std::optional<SwitchableWindow> entryAt(const QPoint& globalPos) const override;
    QListWidget* list() const { return m_list; }

    // "Title — Application", or the application alone for an entry without a title of its own.
    static QString rowText(const SwitchableWindow& entry);

private:
    void refresh();

    SwitcherSession& m_switcher;
    QLabel* m_search = nullptr;
    QLabel* m_notice = nullptr;
    QListWidget* m_list = nullptr;
};
