/*
 * Builds the settings page of the window switcher and keeps it in step with the manager. The page
 * holds no settings of its own: a click calls a setter on the manager, and the manager's changed
 * signal runs refresh(), which writes the stored values into the controls. That way back must not
 * call the setters again, so refresh() blocks the check boxes' signals, while the pickers listen
 * to a signal that comes from clicks alone. Fixed texts follow the interface language through
 * switcherWorded(), those that depend on settings through refresh(). Showing the page asks the
 * manager to check access again.
 */
#include "windows/switcher/views/WindowSwitcherPreferences.h"

#include "core/Localization.h"
#include "core/LocalizedText.h"
#include "ui/AccessibleControls.h"
#include "ui/PlainText.h"
#include "ui/SymbolIcons.h"
#include "ui/VaneStyle.h"
#include "ui/VaneSurface.h"
#include "windows/views/ApplicationIconStore.h"
#include "windows/views/ApplicationSwitcherIcon.h"
#include "windows/switcher/WindowSwitcherManager.h"
#include "windows/switcher/SwitcherStatusLines.h"
#include "windows/switcher/SwitcherSettings.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>

namespace {

// Sets the words now and again at each change of the interface language, while `owner` lives.
template <typename Apply>
void switcherWorded(QObject* owner, Apply apply) {
    apply();
    // The owner is the context of the connection, so Qt drops it when the owner is destroyed. The
    // callers rely on this: their lambdas hold a raw pointer to the same widget they pass as
    // owner.
    QObject::connect(&LocalizationManager::shared(), &LocalizationManager::isPolishChanged, owner, [apply](bool) { apply(); });
}

QString switcherSampleTitle(const WindowSwitcherPreferences::Sample& sample) {
    // fromLatin1 turns each byte into one character, so the sample names have to stay within
    // Latin-1. A letter such as ł, two bytes in UTF-8, would come out as two wrong characters.
    return locDirect(QString::fromLatin1(sample.pl), QString::fromLatin1(sample.en));
}

QLabel* switcherText(const QString& value, qreal points, bool secondary, QWidget* parent, QFont::Weight weight = QFont::Normal) {
    QLabel* label = PlainText::label(value, parent);
    QFont font = label->font();
    font.setPointSizeF(points);
    font.setWeight(weight);
    label->setFont(font);
    // The texts of this page run over several lines and differ in length between the languages, so
    // they wrap instead of widening the page.
    label->setWordWrap(true);
    if (secondary) {
        QPalette palette = label->palette();
        // The secondary colour is worked out from the label's own palette and replaces just the
        // text role; the other roles stay as inherited.
        palette.setColor(QPalette::WindowText, VaneStyle::secondary(palette));
        label->setPalette(palette);
    }
    return label;
}

QLabel* switcherText(const LocalizedText& value, qreal points, bool secondary, QWidget* parent,
                     QFont::Weight weight = QFont::Normal) {
    // The label starts empty, and switcherWorded() fills it in at once. The text is captured by
    // value because callers pass temporaries that are gone when the label changes language later.
    QLabel* label = switcherText(QString(), points, secondary, parent, weight);
    switcherWorded(label, [label, value] { label->setText(value.current()); });
    return label;
}

QPushButton* switcherButton(const QString& title, QWidget* parent, const QString& symbol = QString()) {
    auto* button = new QPushButton(title, parent);
    // The icon is drawn in the button's text colour, so symbol and title match.
    if (!symbol.isEmpty()) button->setIcon(SymbolIcons::icon(symbol, button->palette().color(QPalette::ButtonText), 12));
    QFont font = button->font();
    font.setPointSizeF(font.pointSizeF() - 1);
    button->setFont(font);
    return button;
}

QPushButton* switcherButton(const LocalizedText& title, QWidget* parent, const QString& symbol = QString()) {
    QPushButton* button = switcherButton(QString(), parent, symbol);
    switcherWorded(button, [button, title] { button->setText(title.current()); });
    return button;
}

QCheckBox* switchToggle(const LocalizedText& title, QWidget* parent) {
    auto* toggle = new QCheckBox(parent);
    // Text and accessible name are set together, so a change of language can't leave the two in
    // different languages.
    switcherWorded(toggle, [toggle, title] {
        toggle->setText(title.current());
        toggle->setAccessibleName(title.current());
    });
    return toggle;
}

// Segments of a picker: checkable buttons of one exclusive group, in case order.
QWidget* segmented(QButtonGroup* group, const QList<LocalizedText>& titles, int width, const LocalizedText& accessibleName,
                   QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setFixedWidth(width);
    switcherWorded(box, [box, accessibleName] { box->setAccessibleName(accessibleName.current()); });
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < titles.size(); ++i) {
        auto* segment = new QPushButton(box);
        // The title is copied into the lambda, since the list belongs to the caller and is usually
        // a temporary.
        switcherWorded(segment, [segment, title = titles[i]] { segment->setText(title.current()); });
        segment->setCheckable(true);
        AccessibleControls::markOneOfMany(segment);
        // The id is the position in titles, and the page depends on it: in the layout picker 1
        // means vertical, in the icon picker 1 means original, and 0 is the other case in both.
        // Reordering the titles at a call means changing its idClicked handler and refresh() too.
        group->addButton(segment, i);
        // Equal stretch shares the fixed width evenly: two segments in 220 get 110 each as long as
        // their texts fit.
        row->addWidget(segment, 1);
    }
    return box;
}

QWidget* switcherDivider(QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* row = new QHBoxLayout(holder);
    // The line is inset by 14 at both ends, the same as the content in switcherPadded(), so the
    // two align.
    row->setContentsMargins(14, 0, 14, 0);
    auto* line = new QFrame(holder);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    // HexArgb keeps the alpha in the colour's name; the default form would drop it and draw the
    // line at full strength.
    line->setStyleSheet(QStringLiteral("color: %1;").arg(VaneStyle::primary(line->palette(), 0.12).name(QColor::HexArgb)));
    row->addWidget(line);
    return holder;
}

QWidget* switcherPadded(QLayout* inner, QWidget* parent) {
    auto* holder = new QWidget(parent);
    inner->setContentsMargins(14, 14, 14, 14);
    // setLayout() gives the layout to the holder and moves the widgets already in it under the
    // holder as well, although they were created with the card as parent.
    holder->setLayout(inner);
    return holder;
}

}  // namespace

// ---- layout miniature

SwitcherLayoutPreview::SwitcherLayoutPreview(bool vertical, QWidget* parent) : QWidget(parent), m_vertical(vertical) {
    setFixedSize(62, 42);
    setAccessibleName(vertical ? locDirect("Pionowy", "Vertical") : locDirect("Poziomy", "Horizontal"));
}

// There is no early return for an unchanged value: refresh() also runs when the language changes,
// and then the layout is the same but the accessible name must be set again.
void SwitcherLayoutPreview::setVertical(bool vertical) {
    m_vertical = vertical;
    setAccessibleName(vertical ? locDirect("Pionowy", "Vertical") : locDirect("Poziomy", "Horizontal"));
    update();
}

QList<QRectF> SwitcherLayoutPreview::tiles(bool vertical) {
    QList<QRectF> out;
    if (vertical) {
        // 17 left and right, 4 top and bottom, 2 between.
        const qreal height = (42 - 8 - 2 * 2) / 3.0;
        // The height is (42 − 8 − 4) / 3 = 10, so the tiles start at 4, 16 and 28 and the last
        // ends at 38, 4 above the lower edge. The numbers repeat the fixed size of 62 by 42 and
        // must change with it.
        for (int i = 0; i < 3; ++i) out.append(QRectF(17, 4 + i * (height + 2), 62 - 34, height));
    } else {
        // The width is (62 − 10 − 6) / 3, about 15.33, so the tiles start at 5, 23.33 and 41.67
        // and the last ends at 57, 5 before the right edge.
        const qreal width = (62 - 10 - 2 * 3) / 3.0;
        for (int i = 0; i < 3; ++i) out.append(QRectF(5 + i * (width + 3), 5, width, 42 - 10));
    }
    return out;
}

void SwitcherLayoutPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    QPainterPath back;
    back.addRoundedRect(QRectF(rect()), 9, 9);
    painter.fillPath(back, VaneStyle::primary(pal, 0.08));
    QColor outline = VaneStyle::secondary(pal);
    // The alpha is scaled, not set, so a secondary colour that is already translucent becomes
    // fainter still.
    outline.setAlphaF(outline.alphaF() * 0.4f);
    QPainterPath inner;
    // Half a pixel of inset keeps the 1 pixel line wholly inside the widget, and the radius goes
    // down with it from 9 to 8.5.
    inner.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8.5, 8.5);
    painter.strokePath(inner, QPen(outline, 1));
    const QList<QRectF> tiles = SwitcherLayoutPreview::tiles(m_vertical);
    for (int i = 0; i < tiles.size(); ++i) {
        QPainterPath tile;
        tile.addRoundedRect(tiles[i], 3, 3);
        // The middle one of the three tiles is drawn as the chosen entry; the others get a pale
        // fill and a thin border.
        if (i == 1) {
            QColor accent = VaneStyle::accent(pal);
            accent.setAlphaF(0.8f);
            painter.fillPath(tile, accent);
        } else {
            painter.fillPath(tile, VaneStyle::primary(pal, 0.12));
            QPainterPath border;
            border.addRoundedRect(tiles[i].adjusted(0.5, 0.5, -0.5, -0.5), 2.5, 2.5);
            painter.strokePath(border, QPen(VaneStyle::primary(pal, 0.12), 1));
        }
    }
}

// ---- the page

WindowSwitcherPreferences::WindowSwitcherPreferences(WindowSwitcherManager& manager, std::function<void()> onOpenShortcuts,
                                                     std::function<void()> onOpenGlassSettings, QWidget* parent)
    : QWidget(parent), m_manager(manager), m_onOpenShortcuts(std::move(onOpenShortcuts)),
      m_onOpenGlassSettings(std::move(onOpenGlassSettings)) {
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(18);

    // 1. Main card.
    auto* main = new VaneSurface(10, this);
    auto* mainColumn = new QVBoxLayout(main);
    mainColumn->setContentsMargins(0, 0, 0, 0);
    mainColumn->setSpacing(0);
    // Each row after the first brings the divider above it, so there is none at the top or the
    // bottom of the card. The lambda captures locals by reference and must not outlive the
    // constructor.
    auto addRow = [&](QWidget* row, bool first = false) {
        if (!first) mainColumn->addWidget(switcherDivider(main));
        mainColumn->addWidget(row);
    };
    {
        auto* row = new QHBoxLayout;
        m_enabled = switchToggle(LocalizedText{"Włącz przełącznik okien", "Enable Window Switcher"}, main);
        // toggled is emitted by setChecked() as well as by a click, which is why refresh() has to
        // block the signals of this box and of the other two.
        connect(m_enabled, &QCheckBox::toggled, this, [this](bool on) { m_manager.setEnabled(on); });
        row->addWidget(m_enabled);
        row->addStretch(1);
        addRow(switcherPadded(row, main), true);
    }
    {
        auto* row = new QHBoxLayout;
        // One title serves as the visible label and as the accessible name of the picker, whose
        // segments alone would not say what they choose.
        const LocalizedText title{"Układ przełącznika", "Switcher Layout"};
        row->addWidget(switcherText(title, 12, false, main));
        row->addStretch(1);
        m_layout = new QButtonGroup(this);
        row->addWidget(segmented(m_layout, {{"Poziomy", "Horizontal"}, {"Pionowy", "Vertical"}}, 220, title, main));
        // idClicked is emitted for a click and not for setChecked(), so refresh() can check a
        // segment without calling setLayout() again.
        connect(m_layout, &QButtonGroup::idClicked, this, [this](int id) {
            m_manager.setLayout(id == 1 ? WindowSwitcherLayout::vertical : WindowSwitcherLayout::horizontal);
        });
        // The value passed here is a placeholder until refresh() at the end of the constructor
        // sets the stored layout.
        m_preview_ = new SwitcherLayoutPreview(false, main);
        row->addWidget(m_preview_);
        addRow(switcherPadded(row, main));
    }
    {
        auto* block = new QVBoxLayout;
        block->setSpacing(12);
        auto* head = new QHBoxLayout;
        auto* titles = new QVBoxLayout;
        titles->setSpacing(4);
        titles->addWidget(switcherText(LocalizedText{"Skrót przełącznika", "Switcher Shortcut"}, 12, false, main, QFont::Medium));
        // This label takes a plain string and not a LocalizedText: its content is the current
        // shortcut, which refresh() writes.
        m_shortcutValue = switcherText(QString(), 11, true, main);
        QFont mono = m_shortcutValue->font();
        // The style hint lets Qt choose another fixed-pitch font where no family has the name set
        // below.
        mono.setStyleHint(QFont::Monospace);
        mono.setFamily(QStringLiteral("monospace"));
        m_shortcutValue->setFont(mono);
        titles->addWidget(m_shortcutValue);
        head->addLayout(titles);
        head->addStretch(1);
        m_editShortcuts = switcherButton(LocalizedText{"Zmień skróty…", "Edit Shortcuts…"}, main);
        connect(m_editShortcuts, &QAbstractButton::clicked, this, [this] {
            // The callback may be empty, and calling an empty std::function would throw.
            if (m_onOpenShortcuts) m_onOpenShortcuts();
        });
        head->addWidget(m_editShortcuts);
        block->addLayout(head);

        m_status = new QWidget(main);
        m_status->setObjectName(QStringLiteral("switcherStatus"));
        m_status->setAttribute(Qt::WA_StyledBackground);
        // The selector by object name limits the background and the rounding to this widget; a
        // rule without it would reach the rows inside as well.
        m_status->setStyleSheet(QStringLiteral("#switcherStatus { background: %1; border-radius: 8px; }")
                                    .arg(VaneStyle::primary(palette(), 0.035).name(QColor::HexArgb)));
        // The layout stays empty here. refreshStatus() fills it and clears it again whenever the
        // lines change.
        m_statusLayout = new QVBoxLayout(m_status);
        m_statusLayout->setContentsMargins(12, 12, 12, 12);
        m_statusLayout->setSpacing(6);
        block->addWidget(m_status);

        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(12);
        // On Linux there is no permission to grant: the hint says what ⌘Tab mode needs instead.
        m_grantHint = switcherText(LocalizedText{"Tryb Super+Tab wymaga sesji X11 z menedżerem okien.",
                                     "Super+Tab mode needs an X11 session with a window manager."},
                           11, true, main);
        buttons->addWidget(m_grantHint);
        m_refresh = switcherButton(LocalizedText{"Odśwież", "Refresh"}, main, QStringLiteral("arrow.clockwise"));
        connect(m_refresh, &QAbstractButton::clicked, this, [this] {
            m_manager.registerShortcuts();
            m_manager.refreshPermission();
        });
        buttons->addWidget(m_refresh);
        buttons->addStretch(1);
        m_preview = switcherButton(LocalizedText{"Pokaż podgląd", "Show Preview"}, main);
        connect(m_preview, &QAbstractButton::clicked, this, [this] {
            m_manager.open(false, false, std::nullopt, std::nullopt, false, nullptr, {});
        });
        buttons->addWidget(m_preview);
        block->addLayout(buttons);
        addRow(switcherPadded(block, main));
    }
    {
        auto* block = new QVBoxLayout;
        block->setSpacing(5);
        m_typeToSearch = switchToggle(LocalizedText{"Pisz, aby wyszukać w przełączniku", "Type to search in switcher"}, main);
        connect(m_typeToSearch, &QCheckBox::toggled, this, [this](bool on) { m_manager.setTypeToSearch(on); });
        block->addWidget(m_typeToSearch, 0, Qt::AlignLeft);
        block->addWidget(switcherText(LocalizedText{"W otwartym przełączniku zacznij wpisywać nazwę aplikacji lub okna, także trzymając "
                                        "modyfikator. Enter wybiera wynik, Esc zamyka. Skrót wyszukiwania działa niezależnie.",
                                        "In the open switcher, start typing an app or window name, even while holding the "
                                        "modifier. Enter selects, Esc closes. The search shortcut works independently."},
                              11, true, main));
        addRow(switcherPadded(block, main));
    }
    {
        auto* block = new QVBoxLayout;
        block->addWidget(switcherText(LocalizedText{"Skrót wyszukiwania możesz zmienić w zakładce Skróty klawiszowe.",
                                        "Change the search shortcut in Shortcuts."},
                              11, true, main));
        addRow(switcherPadded(block, main));
    }
    {
        auto* row = new QHBoxLayout;
        m_minimized = switchToggle(LocalizedText{"Uwzględniaj zminimalizowane okna", "Include minimized windows"}, main);
        connect(m_minimized, &QCheckBox::toggled, this, [this](bool on) { m_manager.setIncludeMinimized(on); });
        row->addWidget(m_minimized);
        row->addStretch(1);
        addRow(switcherPadded(row, main));
    }
    page->addWidget(main);

    // 2. Icon card.
    {
        auto* card = new VaneSurface(10, this);
        auto* column = new QVBoxLayout(card);
        column->setContentsMargins(14, 14, 14, 14);
        column->setSpacing(14);
        auto* head = new QHBoxLayout;
        const LocalizedText title{"Ikony programów", "App Icons"};
        head->addWidget(switcherText(title, 12, false, card, QFont::Medium));
        head->addStretch(1);
        m_iconStyle = new QButtonGroup(this);
        head->addWidget(segmented(m_iconStyle, {{"Motyw Tolvane", "Tolvane Theme"}, {"Ikony aplikacji", "App Icons"}},
                                  250, title, card));
        // The ids follow the order of the titles above: 0 is the themed style, 1 the original
        // icons.
        connect(m_iconStyle, &QButtonGroup::idClicked, this, [this](int id) {
            m_manager.setIconStyle(id == 1 ? SwitcherIconStyle::original : SwitcherIconStyle::themed);
        });
        column->addLayout(head);
        auto* samplesRow = new QHBoxLayout;
        samplesRow->setSpacing(18);
        m_samples = new QWidget(card);
        auto* sampleLayout = new QHBoxLayout(m_samples);
        sampleLayout->setContentsMargins(0, 0, 0, 0);
        sampleLayout->setSpacing(18);
        // refreshSamples() matches icons and captions to kSamples by position, so each sample adds
        // exactly one icon and one caption, in the order of the table. A further icon or a further
        // label named sampleName inside m_samples would shift the match.
        for (const Sample& sample : kSamples) {
            auto* cell = new QVBoxLayout;
            cell->setSpacing(5);
            const QString name = switcherSampleTitle(sample);
            // The icons start themed and without an image; the first refreshSamples() puts in the
            // stored style. The size of 38 set here stays.
            auto* icon = new ApplicationSwitcherIcon(
                {name, QString::fromLatin1(sample.desktopId), SwitcherIconStyle::themed, std::nullopt, 38, false},
                m_samples);
            cell->addWidget(icon, 0, Qt::AlignHCenter);
            QLabel* caption = switcherText(name, 10, true, m_samples);
            caption->setObjectName(QStringLiteral("sampleName"));
            cell->addWidget(caption, 0, Qt::AlignHCenter);
            sampleLayout->addLayout(cell);
        }
        samplesRow->addWidget(m_samples);
        samplesRow->addStretch(1);
        m_iconDescription = switcherText(QString(), 11, true, card);
        // With a fixed width the wrapped text takes the same space across, whichever of the two
        // descriptions refresh() puts in.
        m_iconDescription->setFixedWidth(220);
        samplesRow->addWidget(m_iconDescription);
        column->addLayout(samplesRow);
        page->addWidget(card);
    }

    // 3. Glass row.
    {
        auto* card = new VaneSurface(10, this);
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(14, 14, 14, 14);
        auto* symbol = new QLabel(card);
        symbol->setPixmap(SymbolIcons::pixmap(QStringLiteral("square.stack.3d.up"), 14, palette().color(QPalette::WindowText),
                                              devicePixelRatioF()));
        row->addWidget(symbol);
        row->addWidget(switcherText(LocalizedText{"Styl szkła", "Glass style"}, 12, false, card));
        row->addStretch(1);
        m_glass = switcherButton(LocalizedText{"Dostosuj efekt…", "Customize effect…"}, card);
        connect(m_glass, &QAbstractButton::clicked, this, [this] {
            // As with the shortcuts button, a page built without this callback has a button that
            // does nothing.
            if (m_onOpenGlassSettings) m_onOpenGlassSettings();
        });
        row->addWidget(m_glass);
        page->addWidget(card);
    }

    // 4. Disclosure group, collapsed.
    {
        auto* toggle = new QToolButton(this);
        // The text is set through the lambda because the button is a QToolButton, which the
        // helpers above don't create.
        switcherWorded(toggle, [toggle] {
            toggle->setText(locDirect("Dostęp do okien i skróty zaawansowane", "Window Access and Advanced Shortcuts"));
        });
        toggle->setCheckable(true);
        toggle->setAutoRaise(true);
        toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        toggle->setArrowType(Qt::RightArrow);
        QFont font = toggle->font();
        font.setPointSizeF(12);
        toggle->setFont(font);
        page->addWidget(toggle);
        m_disclosure = new QWidget(this);
        auto* column = new QVBoxLayout(m_disclosure);
        column->setContentsMargins(0, 12, 0, 0);
        column->setSpacing(12);
        column->addWidget(switcherText(LocalizedText{"Odczyt tytułów i wybór konkretnych okien, układanie oraz zastąpienie Super+Tab wymagają sesji "
                                         "X11 z menedżerem okien zgodnym z EWMH; o zgodę nie pytamy. Nie zapisujemy historii "
                                         "pisania. Status i cel dostępu znajdziesz w Dostęp i prywatność.",
                                         "Reading titles, selecting specific windows, snapping, and overriding Super+Tab need an X11 "
                                         "session with a window manager that follows EWMH; no permission is asked for. "
                                         "Keystrokes are not recorded. Status and details are in Privacy & Access."},
                               11, true, m_disclosure));
        m_accessHint = switcherText(LocalizedText{"Brak sesji X11: przełącznik pokazuje tylko aplikacje.",
                                      "No X11 session: the switcher lists applications only."},
                            11, true, m_disclosure);
        column->addWidget(m_accessHint);
        m_checkAccess = switcherButton(LocalizedText{"Sprawdź dostęp", "Check Access"}, m_disclosure);
        // This asks for the access state alone, whereas the refresh button in the main card
        // registers the shortcuts first.
        connect(m_checkAccess, &QAbstractButton::clicked, this, [this] { m_manager.refreshPermission(); });
        column->addWidget(m_checkAccess, 0, Qt::AlignLeft);
        // The button starts unchecked and no toggled signal has been sent, so the collapsed state
        // is set by hand to agree with the right arrow above. Otherwise the group would appear
        // together with the page.
        m_disclosure->setVisible(false);
        // Arrow and content change in the same handler, so the arrow can't point the wrong way.
        connect(toggle, &QToolButton::toggled, this, [this, toggle](bool open) {
            toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
            m_disclosure->setVisible(open);
        });
        page->addWidget(m_disclosure);
    }

    // 5. Help text.
    page->addWidget(switcherText(LocalizedText{"Przytrzymaj modyfikator wybranego skrótu i ponawiaj kombinację. Puść modyfikator, aby wybrać "
                                   "okno. W trybie wyszukiwania użyj Enter; Esc anuluje. Strzałka w prawo odczytuje karty "
                                   "wybranego okna. Obsługa kart zależy od interfejsu dostępności aplikacji (AT-SPI).",
                                   "Hold the modifier of the selected shortcut and press again. Release modifier to select "
                                   "window. In search mode use Enter; Esc cancels. Right arrow reads tabs of the selected "
                                   "window. Tab support depends on the app's accessibility interface (AT-SPI)."},
                         11, true, this));
    // The stretch takes the spare height, so the cards stay at the top instead of growing with the
    // window.
    page->addStretch(1);

    connect(&m_manager, &WindowSwitcherManager::changed, this, &WindowSwitcherPreferences::refresh);
    // The icon description and the sample names are picked for the current language inside
    // refresh(), not through switcherWorded(), so they need this connection to change language.
    connect(&LocalizationManager::shared(), &LocalizationManager::isPolishChanged, this, &WindowSwitcherPreferences::refresh);
    // The first fill has to come last: refresh() uses widgets from the main card, the icon card
    // and the disclosure group without checking that they exist.
    refresh();
}

void WindowSwitcherPreferences::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Access may have changed while the page was hidden, so it is checked each time the page is
    // shown and not just once at construction.
    m_manager.refreshPermission();
}

void WindowSwitcherPreferences::refresh() {
    const SwitcherSettings& s = m_manager.settings();
    {
        // The blockers need names to live until the end of this block; as temporaries they would
        // be gone before the first setChecked(). Afterwards the boxes send their signals again.
        const QSignalBlocker b1(m_enabled), b2(m_typeToSearch), b3(m_minimized);
        m_enabled->setChecked(s.enabled);
        m_typeToSearch->setChecked(s.typeToSearch);
        m_minimized->setChecked(s.includeMinimized);
    }
    // Checking one segment unchecks the other, as the group is exclusive. button() finds a segment
    // by the id given in segmented() and returns null for an unknown one, so the ids here must
    // stay 0 and 1.
    m_layout->button(s.layout == WindowSwitcherLayout::vertical ? 1 : 0)->setChecked(true);
    m_iconStyle->button(s.iconStyle == SwitcherIconStyle::original ? 1 : 0)->setChecked(true);
    m_preview_->setVertical(s.layout == WindowSwitcherLayout::vertical);
    // For the commandTab preset the label comes from the constant; with any other preset the
    // custom shortcut is shown.
    m_shortcutValue->setText(m_manager.shortcutPreset() == SwitcherShortcutPreset::commandTab ? SwitcherSettings::kCommandTab.label()
                                                                                              : s.customShortcut.label());
    // This hint needs both conditions, a wish for the system shortcut and no access. The one in
    // the disclosure group below depends on access alone.
    m_grantHint->setVisible(s.preferSystemShortcut && !m_manager.isTrusted());
    m_accessHint->setVisible(!m_manager.isTrusted());
    m_iconDescription->setText(s.iconStyle == SwitcherIconStyle::themed
                                   ? locDirect("Własna paleta Tolvane i wektorowe ikony symboli.",
                                               "Tolvane's own palette and vector symbol icons.")
                                   : locDirect("Oryginalne ikony pobierane bezpośrednio z aplikacji.",
                                               "Original icons loaded directly from the applications."));
    refreshSamples();
    refreshStatus();
}

void WindowSwitcherPreferences::refreshSamples() {
    const SwitcherIconStyle style = m_manager.settings().iconStyle;
    // The icons are all children of m_samples itself, so findChildren() returns them in the order
    // in which the constructor made them. The pairing by index below depends on that.
    const QList<ApplicationSwitcherIcon*> icons = m_samples->findChildren<ApplicationSwitcherIcon*>();
    const QList<QLabel*> captions = m_samples->findChildren<QLabel*>(QStringLiteral("sampleName"));
    // The smaller of the two counts is the limit, so neither the captions nor the table is read
    // past its end.
    for (qsizetype i = 0; i < std::min<qsizetype>(captions.size(), std::size(kSamples)); ++i)
        captions[i]->setText(switcherSampleTitle(kSamples[i]));
    for (qsizetype i = 0; i < icons.size(); ++i) {
        ApplicationSwitcherIcon* icon = icons[i];
        // The look is copied, changed and set back as a whole, so the desktop id and the size
        // given at construction are kept.
        ApplicationSwitcherIcon::Look look = icon->look();
        // An icon beyond the end of the table would keep its name and still get the new style.
        if (i < qsizetype(std::size(kSamples)))
            look.name = switcherSampleTitle(kSamples[i]);
        look.style = style;
        // The themed tiles never ask the store.
        look.original = style == SwitcherIconStyle::original ? ApplicationIconStore::shared().icon(ApplicationIconStore::byDesktopId(), look.desktopId)
                                                             : std::nullopt;
        // The look is set in both styles, so going back to the themed one also drops the image
        // loaded for the original one.
        icon->setLook(look);
    }
}

void WindowSwitcherPreferences::refreshStatus() {
    SwitcherStatusLines::Input in;
    const SwitcherSettings& s = m_manager.settings();
    in.enabled = s.enabled;
    in.preferSystemShortcut = s.preferSystemShortcut;
    in.systemShortcutActive = m_manager.isSystemShortcutActive();
    in.trusted = m_manager.isTrusted();
    in.shortcut = s.shortcut;
    in.activeShortcut = m_manager.activeShortcut();
    in.lastReceivedShortcut = m_manager.lastReceivedShortcut();
    in.registrationError = m_manager.registrationError();
    in.systemShortcutError = m_manager.systemShortcutError();
    in.activationError = m_manager.activationError();
    const QList<SwitcherStatusLines::Line> lines = SwitcherStatusLines::compose(in);
    QStringList texts;
    for (const auto& line : lines) texts << line.text;
    // refresh() runs for changes that have nothing to do with the status, so equal texts leave the
    // rows alone. Only the texts are compared, not the symbols. An empty first result returns here
    // too, which fits the layout that is still empty.
    if (texts == m_statusTexts) return;
    m_statusTexts = texts;
    // takeAt(0) moves the remaining items up, so asking for index 0 until it returns null empties
    // the layout. An item doesn't own its widget: the widget is deleted first, through the item,
    // and takes its labels with it.
    while (QLayoutItem* item = m_statusLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const auto& line : lines) {
        auto* row = new QWidget(m_status);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        // A line without a symbol gets no empty label, so its text starts at the left edge.
        if (!line.symbol.isEmpty()) {
            auto* symbol = new QLabel(row);
            symbol->setPixmap(SymbolIcons::pixmap(line.symbol, 12, VaneStyle::secondary(palette()), devicePixelRatioF()));
            // The symbol stays beside the first line when the text next to it wraps.
            layout->addWidget(symbol, 0, Qt::AlignTop);
        }
        layout->addWidget(switcherText(line.text, 11, true, row), 1);
        m_statusLayout->addWidget(row);
    }
}

// Returns the texts as last built into rows, the same list that refreshStatus() compares with, so
// it matches what the page shows.
QStringList WindowSwitcherPreferences::statusLines() const { return m_statusTexts; }
