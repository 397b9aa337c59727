/*
 * Builds the glass settings page once, with empty labels, and leaves all wording and switch states
 * to refresh(). A control's edit goes through change(), which hands a modified copy of the
 * configuration to the settings; their changed signal then brings refresh() round to redraw the
 * page, so the widgets follow the stored values. The build functions must run before the first
 * refresh(), because it uses the widgets they store in members without checking them. Colours take
 * a separate path: the constructor records an opacity on labels and dividers, and applyTones()
 * recolours those widgets from the page's palette whenever it changes.
 */
#include "preferences/views/LiquidGlassPreferences.h"

#include "core/Localization.h"
#include "ui/AccessibleControls.h"
#include "ui/PanelWidgets.h"
#include "ui/SettingsPageKit.h"
#include "ui/VaneGlassSurface.h"
#include "ui/VaneStyle.h"
#include "ui/VaneSurface.h"
#include "windows/switcher/WindowSwitcherManager.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using PanelWidgets::Tone;

namespace {

// Rows and dividers share this inset, so a divider starts and ends in line with the row content
// above it.
constexpr int kGlassPadding = 14;
// Dynamic property linking the constructor, which writes it, to applyTones(), which skips widgets
// that lack it.
constexpr const char* kToneProperty = "toneOpacity";
constexpr qreal kGlassCardRadius = 10;

// One line of the component card. The strings are plain literals, so the static list can hold bare
// pointers to them for the program's whole run.
struct ComponentRow {
    GlassComponent component;
    const char* symbol;
    const char* pl;
    const char* en;
};

// Both buildComponentCard() and refresh() walk this list, and refresh() dereferences what it looks
// up by component, so the two must keep using the same list. Its order is the order on screen.
const QList<ComponentRow>& componentRows() {
    static const QList<ComponentRow> rows = {
        {GlassComponent::windowSwitcher, "rectangle.on.rectangle", "Przełącznik okien", "Window Switcher"},
        {GlassComponent::menuPanel, "menubar.rectangle", "Panel zasobnika", "Tray Panel"},
        {GlassComponent::clipboard, "doc.on.clipboard", "Historia schowka", "Clipboard History"},
    };
    return rows;
}

// The Polish literals hold non-ASCII letters, hence the explicit UTF-8 decoding. Nothing is
// cached, so a text changes language only when refresh() asks for it again.
QString glassText(const char* pl, const char* en) { return locDirect(QString::fromUtf8(pl), QString::fromUtf8(en)); }

// Returns the label it was given, so a wrapping label can be created and stored in one expression.
QLabel* glassWrapped(QLabel* label) {
    label->setWordWrap(true);
    return label;
}

// A row padded on every edge: the label takes the width, the switch sits at the trailing edge.
QWidget* glassSwitchRow(QWidget* label, QCheckBox* toggle, int padding, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(8);
    // Label and switch arrive as children of the card. The row takes them over, so they are
    // disabled, hidden and deleted together with it.
    label->setParent(row);
    toggle->setParent(row);
    layout->addWidget(label, 1);
    layout->addWidget(toggle, 0, Qt::AlignVCenter);
    return row;
}

// The box carries side margins only, because the rows above and below already bring their own
// vertical padding.
QWidget* paddedDivider(QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(kGlassPadding, 0, kGlassPadding, 0);
    layout->addWidget(PanelWidgets::divider(box));
    return box;
}

}  // namespace

// The switcher may be null: its signal is then not connected and the preview button does nothing.
// The settings must exist here; their later destruction is noticed through the QPointer, after
// which refresh() and change() return early.
LiquidGlassPreferences::LiquidGlassPreferences(LiquidGlassSettings& settings, WindowSwitcherManager* switcher,
                                               QWidget* parent)
    : QWidget(parent), m_settings(&settings), m_switcher(switcher) {
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(18);
    page->addWidget(buildMainCard());
    page->addWidget(buildComponentCard());
    page->addWidget(buildAnimationCard());
    page->addWidget(buildPreviewCard());
    page->addWidget(buildNotice());
    // Created before the loop below, so that the note gets its opacity recorded like the labels
    // inside the cards.
    m_note = glassWrapped(PanelWidgets::label(QString(), 11, QFont::Normal, Tone::secondary, this));
    page->addWidget(m_note);
    page->addStretch(1);

    // Labels and dividers come with a fixed text colour. The page lives long, so keep only its
    // opacity and take the colour from the page's palette whenever that changes.
    for (QWidget* widget : findChildren<QWidget*>())
        if (qobject_cast<QLabel*>(widget) || widget->objectName() == "divider")
            widget->setProperty(kToneProperty, widget->palette().color(QPalette::WindowText).alphaF());
    // Has to follow the loop. applyTones() overwrites the palettes the opacities are read from, so
    // reading them afterwards would count the page's own alpha twice.
    applyTones();

    // The page is the receiver in these connections, so Qt drops them when it is destroyed. That
    // matters for the localization manager and the style notifier, which are shared and not owned
    // by the page.
    connect(m_settings, &LiquidGlassSettings::changed, this, &LiquidGlassPreferences::refresh);
    if (m_switcher) connect(m_switcher, &WindowSwitcherManager::changed, this, &LiquidGlassPreferences::refresh);
    connect(&LocalizationManager::shared(), &LocalizationManager::changed, this, &LiquidGlassPreferences::refresh);
    connect(&VaneStyle::notifier(), &VaneStyleSignals::accessibilityChanged, this, &LiquidGlassPreferences::refresh);
    // Nothing has been announced yet, so this first call supplies the texts, check marks and
    // visibility that the build functions left open.
    refresh();
}

// The card has no margins of its own: the switch row, the divider and the picker each bring their
// padding. Titles are created empty and kept in members for refresh() to fill.
QWidget* LiquidGlassPreferences::buildMainCard() {
    auto* card = new VaneSurface(kGlassCardRadius, this);
    card->setObjectName("mainCard");
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* texts = new QWidget(card);
    auto* textColumn = new QVBoxLayout(texts);
    textColumn->setContentsMargins(0, 0, 0, 0);
    textColumn->setSpacing(4);
    m_enabledTitle = PanelWidgets::label(QString(), 12, QFont::Medium, Tone::primary, texts);
    m_enabledDetail = glassWrapped(PanelWidgets::label(QString(), 11, QFont::Normal, Tone::secondary, texts));
    textColumn->addWidget(m_enabledTitle);
    textColumn->addWidget(m_enabledDetail);
    m_enabled = new QCheckBox(card);
    // Only the enabled flag is edited. The component entries and the advanced choice stay as
    // stored, so turning glass off and on again brings back the earlier selection.
    SettingsPageKit::onUserToggle(m_enabled, this,
                                  [this](bool on) { change([on](LiquidGlassConfiguration& c) { c.enabled = on; }); });
    column->addWidget(glassSwitchRow(texts, m_enabled, kGlassPadding, card));
    column->addWidget(paddedDivider(card));

    // A segmented choice: two exclusive buttons side by side after the picker's label.
    m_picker = new QWidget(card);
    m_picker->setObjectName("configurationPicker");
    auto* pickerRow = new QHBoxLayout(m_picker);
    pickerRow->setContentsMargins(kGlassPadding, kGlassPadding, kGlassPadding, kGlassPadding);
    pickerRow->setSpacing(0);
    m_pickerTitle = PanelWidgets::label(QString(), 12, QFont::Normal, Tone::primary, m_picker);
    pickerRow->addWidget(m_pickerTitle);
    pickerRow->addSpacing(12);
    auto* group = new QButtonGroup(m_picker);
    // Exclusivity lets refresh() check just the wanted segment; the group unchecks the other one.
    group->setExclusive(true);
    int id = 0;
    // The array order sets the button ids: 0 for all components, 1 for advanced. The click handler
    // below compares against 1, so swapping the entries would swap what the segments store.
    for (QAbstractButton** segment : {&m_allSegment, &m_advancedSegment}) {
        auto* button = new QPushButton(m_picker);
        button->setCheckable(true);
        AccessibleControls::markOneOfMany(button);
        // Inside a dialog a push button is an auto-default one, and Enter could trigger it.
        // Turning that off keeps Enter from changing the configuration.
        button->setAutoDefault(false);
        QFont font = button->font();
        font.setPointSizeF(11);
        button->setFont(font);
        group->addButton(button, id++);
        pickerRow->addWidget(button, 1);
        *segment = button;
    }
    // idClicked reports clicks and not setChecked(), so when refresh() checks a segment nothing is
    // written back to the settings.
    connect(group, &QButtonGroup::idClicked, this,
            [this](int chosen) { change([chosen](LiquidGlassConfiguration& c) { c.advanced = chosen == 1; }); });
    column->addWidget(m_picker);
    return card;
}

// Builds a switch for each component whether or not the advanced mode is on. refresh() only shows
// or hides the finished card, so switching modes creates and destroys nothing.
QWidget* LiquidGlassPreferences::buildComponentCard() {
    auto* card = new VaneSurface(kGlassCardRadius, this);
    card->setObjectName("componentCard");
    m_componentCard = card;
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QList<ComponentRow>& rows = componentRows();
    for (int i = 0; i < rows.size(); ++i) {
        const ComponentRow& row = rows[i];
        auto* label = new QWidget(card);
        auto* labelRow = new QHBoxLayout(label);
        labelRow->setContentsMargins(0, 0, 0, 0);
        labelRow->setSpacing(6);
        labelRow->addWidget(PanelWidgets::symbol(row.symbol, 12, Tone::primary, label));
        QLabel* title = PanelWidgets::label(QString(), 12, QFont::Normal, Tone::primary, label);
        labelRow->addWidget(title, 1);
        auto* toggle = new QCheckBox(card);
        // The settings key the components by this raw value. The toggle handler keeps its own
        // copy, because it runs long after this loop variable is gone; the inner edit may refer to
        // that copy, since change() runs it before returning.
        const QString raw = GlassComponents::rawValue(row.component);
        SettingsPageKit::onUserToggle(toggle, this, [this, raw](bool on) {
            change([&raw, on](LiquidGlassConfiguration& c) { c.components.insert(raw, on); });
        });
        // refresh() finds the switch and its title again through these two maps, so each row has
        // to be entered in both.
        m_componentSwitches.insert(row.component, toggle);
        m_componentTitles.insert(row.component, title);
        column->addWidget(glassSwitchRow(label, toggle, kGlassPadding, card));
        // Dividers go between rows only: with three rows, indexes 0 and 1 get one and index 2, the
        // last, does not.
        if (i + 1 < rows.size()) column->addWidget(paddedDivider(card));
    }
    return card;
}

// Here the card itself holds the padding, because the explanation sits below the switch row and
// must align with it.
QWidget* LiquidGlassPreferences::buildAnimationCard() {
    auto* card = new VaneSurface(kGlassCardRadius, this);
    card->setObjectName("animationCard");
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(kGlassPadding, kGlassPadding, kGlassPadding, kGlassPadding);
    column->setSpacing(6);
    m_animateTitle = PanelWidgets::label(QString(), 12, QFont::Normal, Tone::primary, card);
    m_animate = new QCheckBox(card);
    SettingsPageKit::onUserToggle(
        m_animate, this, [this](bool on) { change([on](LiquidGlassConfiguration& c) { c.animateSwitcher = on; }); });
    // Zero padding, as the card already insets its content by 14; passing kGlassPadding again
    // would push the row in to 28 while the explanation stayed at 14.
    column->addWidget(glassSwitchRow(m_animateTitle, m_animate, 0, card));
    m_animateDetail = glassWrapped(PanelWidgets::label(QString(), 11, QFont::Normal, Tone::secondary, card));
    column->addWidget(m_animateDetail);
    return card;
}

// The surface starts without regard to the stored choice; refresh() then sets its glass state from
// the switcher's entry, so the card changes along with the setting.
QWidget* LiquidGlassPreferences::buildPreviewCard() {
    m_previewCard = new VaneGlassSurface(false, 16, false, false, 0.32, this);
    m_previewCard->setObjectName("previewCard");
    auto* row = new QHBoxLayout(m_previewCard);
    row->setContentsMargins(18, 18, 18, 18);
    row->setSpacing(14);
    QLabel* symbol = PanelWidgets::symbol("square.stack.3d.up", 24, Tone::primary, m_previewCard);
    QFont font = symbol->font();
    font.setWeight(QFont::Light);
    symbol->setFont(font);
    row->addWidget(symbol, 0, Qt::AlignVCenter);

    // This layout has no parent until addLayout() below hands it to the row, which then owns it.
    // The labels themselves belong to the card from the start.
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_previewTitle = PanelWidgets::label(QString(), 12, QFont::Medium, Tone::primary, m_previewCard);
    m_previewDetail = glassWrapped(PanelWidgets::label(QString(), 11, QFont::Normal, Tone::secondary, m_previewCard));
    texts->addWidget(m_previewTitle);
    texts->addWidget(m_previewDetail);
    row->addLayout(texts, 1);

    m_previewButton = new QPushButton(m_previewCard);
    m_previewButton->setAutoDefault(false);
    QFont buttonFont = m_previewButton->font();
    buttonFont.setPointSizeF(11);
    m_previewButton->setFont(buttonFont);
    connect(m_previewButton, &QPushButton::clicked, this, &LiquidGlassPreferences::openPreview);
    row->addWidget(m_previewButton, 0, Qt::AlignVCenter);
    return m_previewCard;
}

// The notice is built unconditionally and refresh() decides on its visibility. While hidden it
// takes no room in the page's layout.
QWidget* LiquidGlassPreferences::buildNotice() {
    m_notice = new QWidget(this);
    m_notice->setObjectName("reduceTransparencyNotice");
    auto* row = new QHBoxLayout(m_notice);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // Aligned to the top so that the symbol stays beside the first line when the text wraps.
    row->addWidget(PanelWidgets::symbol("accessibility", 11, Tone::secondary, m_notice), 0, Qt::AlignTop);
    m_noticeText = glassWrapped(PanelWidgets::label(QString(), 11, QFont::Normal, Tone::secondary, m_notice));
    row->addWidget(m_noticeText, 1);
    return m_notice;
}

// Rewrites the text colour of each widget that has a recorded opacity. A colour set explicitly on
// a child no longer follows its parent's palette, so this has to run again after each palette
// change of the page.
void LiquidGlassPreferences::applyTones() {
    // Taken from the active group, so that a disabled or inactive page does not lend its own
    // dimmed colour to the calculation below.
    const QColor glassText = palette().color(QPalette::Active, QPalette::WindowText);
    for (QWidget* widget : findChildren<QWidget*>()) {
        const QVariant opacity = widget->property(kToneProperty);
        if (!opacity.isValid()) continue;
        QPalette toned = widget->palette();
        QColor color = glassText;
        // The product starts from the recorded opacity each time, so repeated runs do not fade the
        // text further. With an opaque page colour and a recorded 0.6, the text gets alpha 0.6,
        // and the disabled colour below gets 0.6 × 0.45 = 0.27.
        color.setAlphaF(glassText.alphaF() * opacity.toReal());
        // Without a group argument this sets the colour for all groups, disabled included, so the
        // disabled colour must be written after it.
        toned.setColor(QPalette::WindowText, color);
        // A disabled card should still look disabled.
        color.setAlphaF(color.alphaF() * 0.45);
        toned.setColor(QPalette::Disabled, QPalette::WindowText, color);
        // The palette is set on a child, so the resulting change event goes to that child and its
        // descendants and not back to the page; changeEvent() is not entered again from here.
        widget->setPalette(toned);
    }
}

// Catches palette changes of the page itself, such as a switch between a light and a dark theme.
void LiquidGlassPreferences::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) applyTones();
}

// Runs the edit on a copy and hands the whole record back, so a control touches only its own field
// and the others keep their stored values. The edit is called before this returns and may
// therefore capture locals by reference. Does nothing once the settings are gone.
void LiquidGlassPreferences::change(const std::function<void(LiquidGlassConfiguration&)>& edit) {
    if (!m_settings) return;
    LiquidGlassConfiguration configuration = m_settings->configuration();
    edit(configuration);
    // There is no direct call to refresh() here: the redraw comes from the settings' changed
    // signal, the same way as for a change made elsewhere.
    m_settings->setConfiguration(configuration);
}

// The QPointer is null both when the page was built without a switcher and after the switcher was
// destroyed; the click is ignored in either case.
void LiquidGlassPreferences::openPreview() {
    // The switcher's current look; when its panel is already up this steps the selection.
    if (m_switcher) m_switcher->open(false, false, std::nullopt, std::nullopt, false, nullptr, {});
}

// Redraws the entire page whatever the cause, be it settings, switcher, language or accessibility,
// so no caller has to say what changed. It must only display: a write to the settings from here
// would announce a change and lead straight back.
void LiquidGlassPreferences::refresh() {
    if (!m_settings) return;
    const LiquidGlassConfiguration& config = m_settings->configuration();

    const QString enableTitle = glassText("Włącz styl szkła", "Enable glass style");
    m_enabledTitle->setText(enableTitle);
    // The check box has no text of its own, its title being a separate label, so assistive
    // technology needs the name set here, again in the current language.
    m_enabled->setAccessibleName(enableTitle);
    m_enabledDetail->setText(glassText("Szklane powierzchnie w przełączniku, panelu i schowku.",
                                  "Glassy surfaces in switcher, panel, and clipboard."));
    SettingsPageKit::showChecked(m_enabled, config.enabled);

    m_pickerTitle->setText(glassText("Konfiguracja", "Configuration"));
    m_picker->setAccessibleName(m_pickerTitle->text());
    m_allSegment->setText(glassText("Wszystkie komponenty", "All components"));
    m_advancedSegment->setText(glassText("Zaawansowane", "Advanced"));
    (config.advanced ? m_advancedSegment : m_allSegment)->setChecked(true);
    // With glass off the picker is greyed out but still shows the stored choice.
    m_picker->setEnabled(config.enabled);

    // Visibility and enabling answer different questions. With advanced chosen and glass off, the
    // card stays on screen, disabled, with its switches still showing the stored entries.
    m_componentCard->setVisible(config.advanced);
    m_componentCard->setEnabled(config.enabled);
    // A component without a stored entry shows as on, the default passed to value() below; an
    // entry appears once the user flips its switch.
    for (const ComponentRow& row : componentRows()) {
        const QString title = glassText(row.pl, row.en);
        m_componentTitles.value(row.component)->setText(title);
        QCheckBox* toggle = m_componentSwitches.value(row.component);
        toggle->setAccessibleName(title);
        // The stored entry itself, not the combined decision.
        SettingsPageKit::showChecked(toggle, config.components.value(GlassComponents::rawValue(row.component), true));
    }

    m_animateTitle->setText(glassText("Płynne zaznaczanie w przełączniku", "Smooth selection in switcher"));
    m_animate->setAccessibleName(m_animateTitle->text());
    SettingsPageKit::showChecked(m_animate, config.animateSwitcher);
    m_animateDetail->setText(
        glassText("Delikatna sprężyna w poziomym pasku i krótka zmiana zaznaczenia na liście. Systemowe ograniczenie "
             "ruchu ma pierwszeństwo.",
             "Subtle spring motion in the horizontal strip and fast selection change in list. The desktop's "
             "reduced-animation setting takes precedence."));

    // Unlike the switches above, the preview needs the combined decision, because it shows how the
    // switcher will really look and not what is stored for it.
    const bool switcherGlass = config.isEnabled(GlassComponent::windowSwitcher);
    m_previewCard->setGlassEnabled(switcherGlass);
    m_previewTitle->setText(switcherGlass ? glassText("Szklany przełącznik", "Glass switcher")
                                          : glassText("Matowy przełącznik", "Matte switcher"));
    m_previewDetail->setText(glassText("Oba układy i oba style ikon korzystają z tego ustawienia.",
                                  "Both layouts and both icon styles use this setting."));
    m_previewButton->setText(glassText("Pokaż podgląd", "Show Preview"));

    // The desktop's wish is read afresh on each redraw, and the accessibilityChanged connection
    // triggers one, so the notice comes and goes while the page is open.
    m_notice->setVisible(VaneStyle::accessibility().reduceTransparency);
    m_noticeText->setText(glassText("Systemowe ograniczenie przezroczystości jest włączone. Powierzchnie pozostaną matowe.",
                               "The desktop asks for less transparency. Surfaces will remain matte."));

    // The wording depends on what the desktop can do and not on the stored choice: where no blur
    // is available, promising that switching the effect off restores the matte look would make no
    // sense.
    m_note->setText(VaneGlassSurface::systemGlassAvailable()
                        ? glassText("Wyłączenie efektu przywraca ciemny, matowy wygląd. Wybór jest zapamiętywany dla "
                               "każdego komponentu.",
                               "Disabling the effect restores dark matte appearance. Preference is preserved per "
                               "component.")
                        : glassText("Ten pulpit nie rozmywa tła pod oknami programu, więc powierzchnie są tu matowe. "
                               "Wybór jest zapamiętywany dla każdego komponentu.",
                               "This desktop does not blur what lies behind the program's windows, so surfaces are matte "
                               "here. The choice is kept per component."));
}
