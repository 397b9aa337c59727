#pragma once

#include "windows/SwitchableWindow.h"
#include "windows/switcher/SwitcherSettings.h"

#include <QPixmap>
#include <QWidget>
#include <functional>

class SnapCompanionPicker;
class QLabel;
class QLineEdit;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class VaneGlassSurface;

// The whole content of the companion panel: a card with the header, the search bar, the
// candidate rows (or the empty state), the error line and the footer, over a backdrop that
// dismisses on a click. Shows the controller's state and calls its operations.
class SnapCompanionView : public QWidget {
    Q_OBJECT
public:
    // The application icon of a row (by default the switcher's icon: the application's own image
    // in the original style, else its themed tile).
    using IconProvider = std::function<QPixmap(const SwitchableWindow& window, SwitcherIconStyle style, int size)>;
    // The outline drawn in place of the backdrop.
    static constexpr int kOutlineWidth = 3;

    explicit SnapCompanionView(SnapCompanionPicker& controller, IconProvider icons = {},
                               QWidget* parent = nullptr);

    QLineEdit* searchField() const { return m_search; }
    // The row widgets on show, in list order (for tests and accessibility).
    QList<QWidget*> rows() const { return m_rows; }
    QString counterText() const;
    // The card in the middle, everything of the view that is not backdrop.
    QWidget* card() const { return m_card; }
    // Whether the dimmed backdrop is painted around the card (true); without it only a thin
    // outline of the free half is.
    void setBackdrop(bool shown);
    static QPixmap defaultIcon(const SwitchableWindow& window, SwitcherIconStyle style, int size);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void rebuildRows();
    void applyLayout();
    QString text(const char* pl, const char* en) const;

    SnapCompanionPicker& m_controller;
    IconProvider m_icons;
    bool m_polish = false;  // the language when built
    bool m_backdrop = true;
    QScrollArea* m_outer = nullptr;
    QWidget* m_card = nullptr;
    QVBoxLayout* m_cardLayout = nullptr;
    QLabel* m_sideSymbol = nullptr;
    QLabel* m_subtitle = nullptr;
    QLineEdit* m_search = nullptr;
    QToolButton* m_clear = nullptr;
    QScrollArea* m_list = nullptr;
    QWidget* m_listBody = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    VaneGlassSurface* m_empty = nullptr;
    VaneGlassSurface* m_errorBox = nullptr;
    QLabel* m_error = nullptr;
    QLabel* m_counter = nullptr;
    QToolButton* m_refresh = nullptr;
    QLabel* m_placing = nullptr;
    QToolButton* m_next = nullptr;
    QWidget* m_nextSpacer = nullptr;
    QList<QWidget*> m_rows;
    QList<SwitchableWindow> m_shown;
    int m_shownSelection = -1;
};
