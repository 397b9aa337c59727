/*
 * Builds the settings page of the Ctrl+Q guard and keeps it in step with the stored preferences.
 * The constructor makes the widgets once and wires them so that a user's action writes to the
 * preferences; their changed() signal then runs refresh(), which reads the values back into the
 * widgets. A language change takes the same path. The warning at the top is separate:
 * showInterception() asks a hook whether the shortcut can be taken over. The hooks and pointers in
 * the inputs may be absent, so each is tested before use.
 */
#include "quit/views/QuitProtectionSettingsView.h"

#include "core/DisplayFormat.h"
#include "core/Localization.h"
#include "platform/ApplicationIdentity.h"
#include "platform/RegularFile.h"
#include "ui/TabChain.h"
#include "ui/SettingsPageKit.h"
#include "ui/ShellPageParts.h"
#include "quit/QuitProtectionManager.h"
#include "quit/QuitProtectionPreferences.h"
#include "quit/QuitCapsule.h"
#include "core/DesktopEntryId.h"
#include "ui/PanelWidgets.h"
#include "ui/VaneSurface.h"
#include "ui/PlainText.h"
#include "ui/AccessibleControls.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

using namespace SettingsPageKit;
using PanelWidgets::Tone;

namespace {

// Milliseconds per slider position. Range limits should be multiples of it, since the integer
// division in timingBlock() would otherwise move them: 300 to 1500 becomes positions 6 to 30, but
// a lower limit of 320 would also become 6.
constexpr int kStep = 50;

// The lambda keeps its own copy of the text, as callers pass temporaries. The button is the
// connection's context, so the connection ends when the button is deleted.
QPushButton* textButton(const Text& text, QWidget* parent) {
    auto* button = new QPushButton(PlainText::buttonText(text.current()), parent);
    QObject::connect(&LocalizationManager::shared(), &LocalizationManager::isPolishChanged, button,
                     [button, text] { button->setText(PlainText::buttonText(text.current())); });
    return button;
}

QLabel* label(const Text& text, qreal pointSize, QFont::Weight weight, bool secondary, QWidget* parent) {
    return ShellPageParts::textLabel(text, pointSize, weight, secondary, parent);
}

// A slider in steps of 50 ms over [low, high] with its title, detail and value.
QWidget* timingBlock(const Text& title, const Text& detail, int low, int high, QSlider** slider, QLabel** value) {
    // Has no parent yet; it gets one when the constructor adds it to its group. The slider and the
    // value label handed back through the pointers are children of this block and live no longer
    // than it does.
    auto* block = new QWidget;
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    auto* top = new QHBoxLayout;
    top->addWidget(rowLabel(title, detail, block), 1);
    *value = PanelWidgets::label(QString(), 12, QFont::DemiBold, Tone::primary, block);
    QFont mono = (*value)->font();
    mono.setFamily(QStringLiteral("monospace"));
    // The hint makes Qt fall back to another fixed-width font when no family of that name is
    // found, so the digits keep their width while the value changes.
    mono.setStyleHint(QFont::Monospace);
    (*value)->setFont(mono);
    (*value)->setForegroundRole(QPalette::Highlight);
    top->addWidget(*value, 0, Qt::AlignVCenter);
    column->addLayout(top);
    *slider = new QSlider(Qt::Horizontal, block);
    (*slider)->setRange(low / kStep, high / kStep);
    (*slider)->setSingleStep(1);
    (*slider)->setPageStep(1);
    (*slider)->setAccessibleName(title.current());
    // Read in milliseconds, as the page shows it, not in steps.
    AccessibleControls::showValueAs(*slider, kStep,
                                    [](int value) { return QuitProtectionSettingsView::durationText(double(value) * kStep); });
    column->addWidget(*slider);
    return block;
}

// Shows a stored duration without changing it. 830 ms is 16.6 steps, so the slider goes to 17
// while the label still says 830 ms. A stored 2000 ms puts a slider that ends at 1500 on its last
// position, 30, with 2000 ms beside it.
void showSlider(QSlider* slider, QLabel* value, double ms) {
    // Without this, setValue() would emit valueChanged and the rounded position would be stored:
    // merely showing 830 would turn it into 850.
    const QSignalBlocker quiet(slider);
    const double steps = std::isfinite(ms) ? std::round(ms / kStep) : 0;
    // Clamped while still a double, because converting a huge value to int is undefined. The 0
    // that stands for NaN or infinity ends up at the slider's minimum.
    slider->setValue(int(std::clamp<double>(steps, slider->minimum(), slider->maximum())));
    value->setText(QuitProtectionSettingsView::durationText(ms));
}

}  // namespace

// Gives the last part of a dotted id: org.gnome.Terminal becomes Terminal, and an id without dots
// stays whole. An id made of dots alone has no parts left and is returned as it is.
QString QuitProtectionSettingsView::fallbackName(const QString& desktopId) {
    const QStringList pieces = desktopId.split(u'.', Qt::SkipEmptyParts);
    return pieces.isEmpty() ? desktopId : pieces.last();
}

// Cuts the fraction off instead of rounding, so 799.9 reads 799 ms. NaN, infinity and magnitudes
// from 1e15 up read 0 ms, which keeps the conversion to a whole number within range.
QString QuitProtectionSettingsView::durationText(double ms) {
    const qint64 whole = std::isfinite(ms) && std::abs(ms) < 1e15 ? qint64(std::trunc(ms)) : 0;
    return QStringLiteral("%1 ms").arg(whole);
}

// The slots use the preferences through the reference given here, so these must outlive the page.
// Mode buttons, scope cards and value labels are made without their texts; the refresh() at the
// end fills them in.
QuitProtectionSettingsView::QuitProtectionSettingsView(QuitProtectionPreferences& preferences, Inputs inputs,
                                                       QWidget* parent)
    : QWidget(parent), m_preferences(preferences), m_inputs(std::move(inputs)) {
    QList<QWidget*> blocks;

    // Shown while Ctrl+Q cannot be taken over (Wayland, no display, another program holds it).
    m_warning = new VaneSurface(10);
    m_warning->setObjectName(QStringLiteral("interceptionWarning"));
    {
        auto* row = new QHBoxLayout(m_warning);
        row->setContentsMargins(14, 14, 14, 14);
        row->setSpacing(12);
        QLabel* hand = PanelWidgets::symbol(QStringLiteral("hand.raised"), 15, Tone::primary, m_warning);
        hand->setForegroundRole(QPalette::Highlight);
        row->addWidget(hand);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        texts->addWidget(label({"Nie można przechwycić Ctrl+Q", "Ctrl+Q Cannot Be Intercepted"}, 12, QFont::Medium,
                               false, m_warning));
        QLabel* detail = label({"Przechwytywanie Ctrl+Q wymaga sesji X11, w której żaden inny program nie zajął "
                                "tego skrótu.",
                                "Intercepting Ctrl+Q needs an X11 session in which no other program has taken the "
                                "shortcut."},
                               11, QFont::Normal, true, m_warning);
        detail->setWordWrap(true);
        texts->addWidget(detail);
        row->addLayout(texts, 1);
        QPushButton* retry = textButton({"Spróbuj ponownie", "Try Again"}, m_warning);
        retry->setObjectName(QStringLiteral("retryInterceptionButton"));
        // Asks again straight after the retry, so the warning is brought up to date even if no
        // signal follows.
        connect(retry, &QPushButton::clicked, this, [this] {
            if (m_inputs.retryInterception) m_inputs.retryInterception();
            showInterception();
        });
        row->addWidget(retry);
    }
    showInterception();
    blocks << m_warning;

    auto* main = new SettingsGroup({"Blokada zamykania", "Quit Protection"});
    auto* enabledRow = new ToggleRow({"Włącz blokadę Ctrl+Q", "Enable Ctrl+Q Protection"},
                                     {"Gdy funkcja jest włączona, Ctrl+Q nie zamknie aplikacji natychmiast.",
                                      "When enabled, Ctrl+Q will not close applications immediately."});
    m_enabled = enabledRow->toggle();
    m_enabled->setObjectName(QStringLiteral("enabledSwitch"));
    // Only stores the choice. The sections that depend on it are shown or hidden in refresh(), so
    // a change made elsewhere has the same effect as a click here.
    onUserToggle(m_enabled, this, [this](bool on) { m_preferences.setEnabled(on); });
    main->addRow(enabledRow);
    blocks << main;

    auto* method = new SettingsGroup({"Sposób potwierdzenia", "Confirmation Method"});
    {
        auto* picker = new QWidget;
        auto* row = new QHBoxLayout(picker);
        row->setContentsMargins(14, 14, 14, 14);
        row->addWidget(label({"Tryb", "Mode"}, 12, QFont::Medium, false, picker));
        auto* group = new QButtonGroup(picker);
        // refresh() pairs m_modeButtons[i] with modes()[i], so the buttons have to be appended in
        // exactly this order, one for each mode.
        for (QuitProtectionMode mode : QuitProtectionTexts::modes()) {
            auto* segment = new QPushButton(picker);
            segment->setCheckable(true);
            AccessibleControls::markOneOfMany(segment);
            segment->setObjectName(QStringLiteral("mode_") + QuitProtectionTexts::raw(mode));
            group->addButton(segment);
            // Uses clicked rather than toggled: setChecked() in refresh() emits toggled but not
            // clicked, so showing a mode does not store it. The comparison keeps a click on the
            // current mode from storing and notifying for nothing.
            connect(segment, &QPushButton::clicked, this, [this, mode] {
                if (m_preferences.mode() != mode) m_preferences.setMode(mode);
            });
            row->addWidget(segment);
            m_modeButtons << segment;
        }
        row->addStretch(1);
        method->addRow(picker);
    }
    // Both timing blocks are built and refresh() shows the one for the current mode. Their lower
    // limit of 300 ms lies above the bounds of 250 and 200 in QuitProtectionRules, so a duration
    // picked here is used as shown.
    m_holdBlock = timingBlock({"Czas przytrzymania klawisza", "Hold key duration"},
                              {"Zalecany czas: 800 ms. Zapewnia ochronę przed pomyłką z Ctrl+W i Alt+Tab.",
                               "Recommended: 800 ms. Protects against slips with Ctrl+W and Alt+Tab."},
                              300, 1500, &m_holdSlider, &m_holdValue);
    m_doubleBlock = timingBlock({"Maksymalny odstęp między naciśnięciami", "Maximum double press interval"},
                                {"Wymaga powtórnego naciśnięcia Ctrl+Q w zadanym oknie czasowym.",
                                 "Requires pressing Ctrl+Q again within the time window."},
                                300, 1200, &m_doubleSlider, &m_doubleValue);
    // The ranges were set in timingBlock(), before the connections below, and this order matters:
    // raising a new slider from 0 to its minimum of 6 emits valueChanged, which would overwrite
    // the stored duration with 300 ms.
    m_holdSlider->setObjectName(QStringLiteral("holdSlider"));
    m_doubleSlider->setObjectName(QStringLiteral("doublePressSlider"));
    // Every step is written, also while dragging.
    connect(m_holdSlider, &QSlider::valueChanged, this,
            [this](int steps) { m_preferences.setHoldDurationMs(double(steps * kStep)); });
    // The slider reports positions, so they are turned back into milliseconds: 12 steps store 600.
    connect(m_doubleSlider, &QSlider::valueChanged, this,
            [this](int steps) { m_preferences.setDoublePressIntervalMs(double(steps * kStep)); });
    method->box()->addWidget(rowDivider());
    method->box()->addWidget(m_holdBlock);
    method->box()->addWidget(m_doubleBlock);
    blocks << method;

    auto* scope = new SettingsGroup({"Zakres ochrony aplikacji", "Protection Scope"});
    const QList<QuitProtectionScope> scopes = QuitProtectionTexts::scopes();
    for (QuitProtectionScope value : scopes) {
        auto* card = new ShellPageParts::ChoiceCard(ShellPageParts::ChoiceCard::Look::plain, 0);
        card->setObjectName(QStringLiteral("scope_") + QuitProtectionTexts::raw(value));
        AccessibleControls::markOneOfMany(card);
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(14, 8, 14, 8);
        row->setSpacing(12);
        // Both circles are made for each card, and refresh() shows the filled one on the current
        // scope and the empty one on the others. The two labels get their texts there too.
        ScopeRow entry{card, PanelWidgets::symbol(QStringLiteral("largecircle.fill.circle"), 14, Tone::primary, card),
                       PanelWidgets::symbol(QStringLiteral("circle"), 14, Tone::secondary, card),
                       PanelWidgets::label(QString(), 12, QFont::Medium, Tone::primary, card),
                       PanelWidgets::label(QString(), 11, QFont::Normal, Tone::secondary, card)};
        entry.selected->setForegroundRole(QPalette::Highlight);
        row->addWidget(entry.selected);
        row->addWidget(entry.unselected);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(entry.title);
        texts->addWidget(entry.description);
        row->addLayout(texts, 1);
        // Also when it is the current scope: the choice is stored again.
        connect(card, &QAbstractButton::clicked, this, [this, value] { m_preferences.setScope(value); });
        scope->box()->addWidget(card);
        // A divider goes between cards but not after the last one; comparing values is enough
        // because each scope occurs once.
        if (value != scopes.last()) scope->box()->addWidget(rowDivider());
        // Appended in the order of scopes(), which refresh() relies on when it matches rows to
        // scopes by index.
        m_scopeRows << entry;
    }
    blocks << scope;

    m_listGroup = new SettingsGroup({"Chronione aplikacje", "Protected Applications"});
    m_listGroup->setObjectName(QStringLiteral("applicationListGroup"));
    {
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(14, 14, 14, 14);
        column->setSpacing(12);
        auto* header = new QHBoxLayout;
        header->addWidget(label({"Lista programów", "Application List"}, 12, QFont::Medium, false, content));
        header->addStretch(1);
        m_count = PanelWidgets::label(QString(), 11, QFont::Normal, Tone::secondary, content);
        m_count->setObjectName(QStringLiteral("applicationCount"));
        header->addWidget(m_count);
        column->addLayout(header);
        // Stays empty here. rebuildList() fills it, and its place in the column keeps the rows
        // between the header and the buttons.
        m_rows = new QVBoxLayout;
        m_rows->setSpacing(6);
        column->addLayout(m_rows);
        column->addWidget(PanelWidgets::divider(content));
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(8);
        QPushButton* active = textButton({"Dodaj aktywną", "Add Active App"}, content);
        // rebuildList() finds this button by its object name to put the rows before it in the Tab
        // order, so the name must be changed in both places.
        active->setObjectName(QStringLiteral("addActiveButton"));
        connect(active, &QPushButton::clicked, this, [this] {
            if (!m_inputs.activeApplicationId) return;
            // No answer and an empty id both leave the list as it is. An id already listed needs
            // no check here, since addTarget() ignores it.
            if (const std::optional<QString> id = m_inputs.activeApplicationId(); id && !id->isEmpty())
                m_preferences.addTarget(*id);
        });
        QPushButton* disk = textButton({"Wybierz z dysku…", "Choose from Disk…"}, content);
        disk->setObjectName(QStringLiteral("chooseFromDiskButton"));
        connect(disk, &QPushButton::clicked, this, &QuitProtectionSettingsView::addChosenFiles);
        QPushButton* manual = textButton({"Wpisz ręcznie", "Enter Manually"}, content);
        manual->setObjectName(QStringLiteral("enterManuallyButton"));
        // isHidden() reads the row's own state, whereas isVisible() also depends on its parents.
        // The row starts hidden, so the first click opens it.
        connect(manual, &QPushButton::clicked, this, [this] { m_manualRow->setVisible(m_manualRow->isHidden()); });
        QPushButton* defaults = textButton({"Domyślne", "Defaults"}, content);
        defaults->setObjectName(QStringLiteral("defaultsButton"));
        // Replaces the whole list instead of merging, so entries the user added are dropped unless
        // they are among the defaults.
        connect(defaults, &QPushButton::clicked, this,
                [this] { m_preferences.setTargetIds(QuitProtectionPreferences::defaultTargetIds()); });
        buttons->addWidget(active);
        buttons->addWidget(disk);
        buttons->addWidget(manual);
        buttons->addStretch(1);
        buttons->addWidget(defaults);
        column->addLayout(buttons);

        m_manualRow = new QWidget(content);
        auto* entry = new QHBoxLayout(m_manualRow);
        entry->setContentsMargins(0, 4, 0, 0);
        m_manualField = new QLineEdit(m_manualRow);
        m_manualField->setObjectName(QStringLiteral("manualIdField"));
        const Text placeholder{"np. org.gnome.Terminal", "e.g. org.gnome.Terminal"};
        m_manualField->setPlaceholderText(placeholder.current());
        // The placeholder is copied into the lambda because the local one ends with the
        // constructor. The field is the context, so the connection goes away with it.
        connect(&LocalizationManager::shared(), &LocalizationManager::isPolishChanged, m_manualField,
                [field = m_manualField, placeholder] { field->setPlaceholderText(placeholder.current()); });
        m_manualAdd = textButton({"Dodaj", "Add"}, m_manualRow);
        m_manualAdd->setObjectName(QStringLiteral("manualAddButton"));
        // The field starts empty and textChanged comes only with an edit, so the first state has
        // to be set by hand.
        m_manualAdd->setEnabled(false);
        // Trims a copy only to decide whether the button is enabled: a space and a tab leave
        // nothing and disable it. The field keeps what was typed, and addTarget() trims the id
        // itself.
        connect(m_manualField, &QLineEdit::textChanged, this, [this](const QString& text) {
            // Blanks are spaces and tabs here, as the preferences trim them.
            QString inner = text;
            while (!inner.isEmpty() && (inner.front() == u' ' || inner.front() == u'\t')) inner.remove(0, 1);
            while (!inner.isEmpty() && (inner.back() == u' ' || inner.back() == u'\t')) inner.chop(1);
            m_manualAdd->setEnabled(!inner.isEmpty());
        });
        connect(m_manualAdd, &QPushButton::clicked, this, [this] {
            // The text is read before clear() empties the field; clearing also disables the button
            // through textChanged. The field is emptied even when the id turns out to be listed
            // already.
            const QString typed = m_manualField->text();
            m_manualField->clear();
            m_preferences.addTarget(typed);
        });
        entry->addWidget(m_manualField, 1);
        entry->addWidget(m_manualAdd);
        m_manualRow->hide();
        column->addWidget(m_manualRow);
        m_listGroup->box()->addWidget(content);
    }
    blocks << m_listGroup;

    auto* capsule = new SettingsGroup({"Wskaźnik wizualny (HUD)", "Visual Feedback (HUD)"});
    auto* showRow = new ToggleRow({"Pokazuj wskaźnik na ekranie", "Show progress indicator on screen"},
                                  {"Wyświetla ciemną pigułkę ze wskaźnikiem postępu i podpowiedzią Esc.",
                                   "Displays dark pill with progress bar and Esc hint."});
    m_showCapsule = showRow->toggle();
    m_showCapsule->setObjectName(QStringLiteral("showCapsuleSwitch"));
    onUserToggle(m_showCapsule, this, [this](bool on) { m_preferences.setShowFeedbackHUD(on); });
    auto* englishRow = new ToggleRow({"Napis wzorcowy: 'Hold Ctrl+Q to quit'", "Standard text: 'Hold Ctrl+Q to quit'"},
                                     {"Używa krótkiego napisu po angielsku niezależnie od języka interfejsu.",
                                      "Uses standard short text regardless of interface language."});
    m_englishCapsule = englishRow->toggle();
    m_englishCapsule->setObjectName(QStringLiteral("englishCapsuleSwitch"));
    onUserToggle(m_englishCapsule, this, [this](bool on) { m_preferences.setUseEnglishHUDText(on); });
    QPushButton* preview = textButton({"Przetestuj wskaźnik HUD", "Preview HUD Style"}, nullptr);
    preview->setObjectName(QStringLiteral("previewCapsuleButton"));
    connect(preview, &QPushButton::clicked, this, &QuitProtectionSettingsView::previewCapsule);
    QWidget* previewRow = ShellPageParts::controlRow(
        rowLabel({"Podgląd wskaźnika", "Preview Indicator"},
                 {"Wyświetla animację wskaźnika HUD u góry ekranu, pośrodku.",
                  "Displays HUD indicator animation at the top center of the screen."}),
        preview, nullptr);  // joins the group, and the Tab order, after the rows above it
    QWidget* dividerA = rowDivider();
    QWidget* dividerB = rowDivider();
    capsule->box()->addWidget(showRow);
    capsule->box()->addWidget(dividerA);
    capsule->box()->addWidget(englishRow);
    capsule->box()->addWidget(dividerB);
    capsule->box()->addWidget(previewRow);
    // The row of the switch itself is left out, as hiding it would leave no way to turn the
    // capsule back on from this page.
    m_capsuleOnly = {dividerA, englishRow, dividerB, previewRow};
    blocks << capsule;

    // The group with the main switch is left out so that protection can be turned on again. The
    // application list is missing because its visibility also depends on the scope; refresh()
    // handles it separately.
    m_enabledOnly = {method, scope, capsule};

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pageColumn(blocks));

    connect(&m_preferences, &QuitProtectionPreferences::changed, this, &QuitProtectionSettingsView::refresh);
    // A setting changed makes the protection start or stop (the grab may fail: another program
    // holds Ctrl+Q); the answer is read once the preferences' listeners have all run.
    connect(&m_preferences, &QuitProtectionPreferences::configChanged, this,
            [this] { QMetaObject::invokeMethod(this, &QuitProtectionSettingsView::showInterception, Qt::QueuedConnection); });
    if (m_inputs.protection)
        connect(m_inputs.protection, &QuitProtectionManager::changed, this, &QuitProtectionSettingsView::showInterception);
    ShellPageParts::followLanguage(this, [this] { refresh(); });
    // Has to come last: refresh() uses the widgets made above, and rebuildList() searches this
    // page's children for a button that is found only once the sections are in the layout.
    refresh();
}

void QuitProtectionSettingsView::showEvent(QShowEvent* event) {
    // The shortcut may have been taken or freed by another program meanwhile.
    showInterception();
    QWidget::showEvent(event);
}

// Without the hook the warning stays hidden, as nothing is known about the shortcut. The enabled
// switch is not consulted here; the hook's answer alone decides.
void QuitProtectionSettingsView::showInterception() {
    m_warning->setVisible(m_inputs.interceptionWorks && !m_inputs.interceptionWorks());
}

// Reads the preferences anew on each call instead of tracking what changed, which is why a
// language change can use it too. Only the application list is spared when its ids are the same,
// because rebuilding it replaces widgets and looks up each application again.
void QuitProtectionSettingsView::refresh() {
    const bool enabled = m_preferences.enabled();
    showChecked(m_enabled, enabled);
    for (QWidget* group : std::as_const(m_enabledOnly)) group->setVisible(enabled);

    const QuitProtectionMode mode = m_preferences.mode();
    const QList<QuitProtectionMode> modes = QuitProtectionTexts::modes();
    for (int i = 0; i < m_modeButtons.size(); ++i) {
        m_modeButtons[i]->setText(QuitProtectionTexts::title(modes[i]));
        // Qt ignores unchecking the checked button of an exclusive group. Going from hold to
        // doublePress, the first pass therefore leaves hold checked, and the second checks
        // doublePress, which makes the group release hold.
        m_modeButtons[i]->setChecked(modes[i] == mode);
    }
    m_holdBlock->setVisible(mode == QuitProtectionMode::hold);
    m_doubleBlock->setVisible(mode == QuitProtectionMode::doublePress);
    // Both sliders are filled, the hidden one included, so the right value is in place when the
    // mode changes.
    showSlider(m_holdSlider, m_holdValue, m_preferences.holdDurationMs());
    showSlider(m_doubleSlider, m_doubleValue, m_preferences.doublePressIntervalMs());

    const QuitProtectionScope scope = m_preferences.scope();
    const QList<QuitProtectionScope> scopes = QuitProtectionTexts::scopes();
    for (int i = 0; i < m_scopeRows.size(); ++i) {
        const ScopeRow& row = m_scopeRows[i];
        const bool current = scopes[i] == scope;
        row.selected->setVisible(current);
        row.unselected->setVisible(!current);
        row.title->setText(QuitProtectionTexts::title(scopes[i]));
        row.description->setText(QuitProtectionTexts::description(scopes[i]));
        // The title is a separate label inside the card, so the card needs the name itself for
        // assistive tools, renewed here with the language.
        row.button->setAccessibleName(row.title->text());
        // The cast is valid because the constructor makes each row's button as a ChoiceCard; a row
        // built from another button type would break it.
        static_cast<ShellPageParts::ChoiceCard*>(row.button)->setSelected(current);
    }

    // Under the scope all, shouldProtect() gives the same answer whatever the list holds, so the
    // list is hidden along with its title and count.
    m_listGroup->setVisible(enabled && scope != QuitProtectionScope::all);
    m_listGroup->titleLabel()->setText(scope == QuitProtectionScope::selectedOnly
                                           ? locDirect("Chronione aplikacje", "Protected Applications")
                                           : locDirect("Wykluczone aplikacje", "Excluded Applications"));
    // Polish needs three forms where English has two: 1 aplikacja, 2 aplikacje, 5 aplikacji.
    m_count->setText(DisplayFormat::counted(m_preferences.targetIds().size(), {"aplikacja", "aplikacje", "aplikacji"},
                                            {"app", "apps"}));
    // The count covers the first run with an empty list: m_shownIds is then empty as well and
    // compares equal, so the text for an empty list would not be made. After a rebuild the layout
    // holds at least one widget. The comparison also notices a changed order or letter case.
    if (m_shownIds != m_preferences.targetIds() || m_rows->count() == 0) rebuildList();

    const bool showCapsule = m_preferences.showFeedbackHUD();
    showChecked(m_showCapsule, showCapsule);
    showChecked(m_englishCapsule, m_preferences.useEnglishHUDText());
    for (QWidget* part : std::as_const(m_capsuleOnly)) part->setVisible(showCapsule);
}

void QuitProtectionSettingsView::rebuildList() {
    PanelWidgets::clearLayout(m_rows);
    // This copy is what the next refresh() compares with, and the loop below walks it instead of
    // the preferences' own list.
    m_shownIds = m_preferences.targetIds();
    if (m_shownIds.isEmpty()) {
        QLabel* empty = label({"Brak skonfigurowanych aplikacji na liście.", "No configured applications in the list."},
                              11, QFont::Normal, true, nullptr);
        empty->setObjectName(QStringLiteral("emptyListText"));
        empty->setContentsMargins(0, 4, 0, 4);
        m_rows->addWidget(empty);
        empty->show();  // now, not on the layout's queued show
        return;
    }
    // Made after the sections below them: each goes back to its place, before the buttons under the list.
    QWidget* below = findChild<QWidget*>(QStringLiteral("addActiveButton"));
    // Placing each row before the same button keeps the list's order: A goes before the button,
    // then B goes between A and the button.
    for (const QString& id : std::as_const(m_shownIds)) {
        QWidget* row = appRow(id);
        m_rows->addWidget(row);
        row->show();
        TabChain::placeBefore(below, row);
    }
}

// Builds one row with icon, name, id and remove button. The name comes from the application's
// desktop entry if one is found, otherwise from fallbackName().
QWidget* QuitProtectionSettingsView::appRow(const QString& desktopId) {
    // Looked up anew for every row each time the list is built; nothing is cached.
    std::optional<ApplicationIdentity> identity;
    if (m_inputs.applications) {
        ApplicationHints hints;
        hints.applicationId = desktopId;
        identity = m_inputs.applications->identify(hints);
        // An identity that did not come from a desktop entry is dropped, so such a row gets the
        // fallback name and the general symbol.
        if (identity && !identity->fromDesktopEntry) identity.reset();
    }
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("applicationRow"));
    row->setProperty("desktopId", desktopId);
    row->setAttribute(Qt::WA_StyledBackground);
    // The selector names the row's object name, so the labels and the button inside do not each
    // get a tinted, rounded background of their own.
    row->setStyleSheet(QStringLiteral("QWidget#applicationRow { background: rgba(127,127,127,10); border-radius: 6px; }"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 7, 10, 7);
    layout->setSpacing(10);
    const QIcon icon = identity && !identity->iconName.isEmpty() ? QIcon::fromTheme(identity->iconName) : QIcon();
    QLabel* picture;
    // A null icon covers three cases at once: no identity, an identity without an icon name, and a
    // name the current theme does not have.
    if (!icon.isNull()) {
        picture = new QLabel(row);
        picture->setPixmap(icon.pixmap(20, 20));
    } else {
        picture = PanelWidgets::symbol(QStringLiteral("app.fill"), 15, Tone::secondary, row);
    }
    // The same fixed size for pixmap and symbol keeps the names of all rows aligned.
    picture->setFixedSize(20, 20);
    picture->setAlignment(Qt::AlignCenter);
    layout->addWidget(picture);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* name = PanelWidgets::label(identity ? identity->name : fallbackName(desktopId), 12, QFont::Medium,
                                       Tone::primary, row);
    name->setObjectName(QStringLiteral("applicationName"));
    texts->addWidget(name);
    texts->addWidget(PanelWidgets::label(desktopId, 10, QFont::Normal, Tone::secondary, row));
    layout->addLayout(texts, 1);
    QToolButton* trash = PanelWidgets::symbolButton(QStringLiteral("trash"),
                                                    locDirect("Usuń z listy", "Remove from the list") + u' ' + desktopId,
                                                    22, 22, row);
    trash->setObjectName(QStringLiteral("removeButton"));
    // The id is captured by value because desktopId refers to an entry of m_shownIds, which is
    // replaced when removing the target rebuilds the list.
    connect(trash, &QToolButton::clicked, this, [this, desktopId] { m_preferences.removeTarget(desktopId); });
    layout->addWidget(trash);
    return row;
}

// The hook, when given, takes the place of the file dialog. A cancelled dialog returns no files,
// so nothing is stored. Each new id is added on its own and addTarget() stores twice, so choosing
// three new applications sends six notifications.
void QuitProtectionSettingsView::addChosenFiles() {
    const QStringList files =
        m_inputs.chooseDesktopFiles
            ? m_inputs.chooseDesktopFiles(this)
            : QFileDialog::getOpenFileNames(this, locDirect("Wybierz aplikacje", "Choose Applications"),
                                            QStringLiteral("/usr/share/applications"),
                                            locDirect("Pliki aplikacji (*.desktop)", "Application files (*.desktop)"));
    for (const QString& path : files) {
        const RegularFile::Read read = RegularFile::read(path, 1 << 20);
        // An unreadable file is skipped and the remaining ones are still added.
        if (!read.ok()) continue;
        // Anything that is not an application entry is passed over without a word.
        if (const std::optional<QString> id = desktopEntryId(path, read.bytes)) m_preferences.addTarget(*id);
    }
}

// Shows the capsule with the stored mode and language choice but does not run a confirmation, so
// nothing can be quit from here.
void QuitProtectionSettingsView::previewCapsule() {
    if (!m_inputs.makeCapsule) return;
    std::shared_ptr<QuitCapsule> capsule = m_inputs.makeCapsule();
    if (!capsule) return;
    const double stored = m_preferences.holdDurationMs();
    // Limited to 0 to 60000 ms so that the sum below fits the timer's int. The lower bound of
    // holdMs() is not applied: a stored 100 previews for 100 ms.
    const qint64 holdMs = std::isfinite(stored) ? qint64(std::clamp(stored, 0.0, 60000.0)) : 0;
    const QuitProtectionMode mode = m_preferences.mode();
    const bool english = m_preferences.useEnglishHUDText();
    std::optional<QDateTime> deadline;
    // Only holding has a deadline to count down to; for a double press the capsule gets none. The
    // time on screen comes from the hold duration in both modes: a stored 800 sets the deadline at
    // 800 ms and hides the capsule after 1100 ms.
    if (mode == QuitProtectionMode::hold) deadline = QDateTime::currentDateTimeUtc().addMSecs(holdMs);
    capsule->show(QuitProtectionTexts::capsuleTitle(mode, english), QuitProtectionTexts::capsuleDetail(english),
                  deadline);
    // Each preview hides on its own schedule, also after the page is gone.
    QTimer::singleShot(int(holdMs + 300), qApp, [capsule] { capsule->hide(); });
}
