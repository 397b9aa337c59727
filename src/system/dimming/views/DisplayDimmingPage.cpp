/*
 * Builds the dimming settings page once and then fills in its texts, colours and values in
 * refresh(), which runs at construction and again whenever the dimmer or the interface language
 * signals a change. User input goes from a control straight to the dimmer, and what the page shows
 * comes back from the dimmer through refresh(). Slider positions are written with signals blocked,
 * so this return path does not turn into a new command. The display rows are the only part made
 * anew later, when the dimmer's list of displays no longer matches the one shown.
 */
#include "system/dimming/views/DisplayDimmingPage.h"

#include "core/Localization.h"
#include "system/dimming/DimmingLevel.h"
#include "system/dimming/DimmingTargetMode.h"
#include "system/dimming/DisplayDimmer.h"
#include "ui/AccessibleControls.h"
#include "ui/PanelWidgets.h"
#include "ui/SettingsPageKit.h"
#include "ui/TabChain.h"
#include "ui/VaneStyle.h"
#include "ui/VaneSurface.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

using PanelWidgets::Tone;
using SettingsPageKit::SettingsGroup;
using SettingsPageKit::Text;

namespace {

// Sets both text roles because labels draw with WindowText and buttons with ButtonText. The
// palette is copied, changed and set back, so its other roles stay as they were.
void setColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    widget->setPalette(palette);
}

// The symbol's name is kept in a dynamic property. Changing such a property does not repaint a
// widget by itself, hence the update(); an unchanged name returns early and saves the repaint.
void setSymbol(QLabel* label, const QString& symbol) {
    if (label->property("symbol").toString() == symbol) return;
    label->setProperty("symbol", symbol);
    label->update();
}

QColor accent(const QWidget* widget) { return VaneStyle::accent(widget->palette()); }
QColor secondary(const QWidget* widget) { return VaneStyle::secondary(widget->palette()); }

// QSlider holds integers, so the slider counts steps and DimmingLevel converts between steps and
// the fractional level. The dimmer itself is never given a step count.
QSlider* levelSlider(QWidget* parent) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setRange(0, DimmingLevel::kMaxSteps);
    // With steps in thousandths, an arrow key moves 10 steps, or one percent, and Page Up or Page
    // Down moves 50 steps, or five percent.
    slider->setSingleStep(10);
    slider->setPageStep(50);
    // Read in whole percent, as the page and the panel show it, not in thousandths.
    AccessibleControls::showValueAs(
        slider, 100.0 / DimmingLevel::kSteps,
        [](int value) { return DisplayDimmingPage::percentText(DimmingLevel::fromSteps(value)); }, 1);
    return slider;
}

void setSliderLevel(QSlider* slider, double level) {
    // Never pull the knob from under the user's pointer.
    if (slider->isSliderDown()) return;
    // Without the blocker setValue() would emit valueChanged, and the level just read from the
    // dimmer would be sent back to it, rounded to a step, as if the user had moved the slider.
    const QSignalBlocker blocker(slider);
    slider->setValue(DimmingLevel::toSteps(level));
}

// A target-mode row: the whole rectangle takes the click.
class ModeRow : public SettingsPageKit::ClickableRow {
public:
    // Only lays the row out, with empty texts and an unselected circle. refresh() supplies the
    // symbol, the texts and the selection through the public pointers below.
    ModeRow(std::function<void()> action, QWidget* parent) : ClickableRow(std::move(action), parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 14, 14, 14);
        row->setSpacing(12);
        radio = PanelWidgets::symbol(QStringLiteral("circle"), 14, Tone::secondary, this);
        radio->setContentsMargins(0, 1, 0, 0);
        // Top alignment keeps the circle beside the title when the subtitle wraps onto further
        // lines.
        row->addWidget(radio, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        title = PanelWidgets::label(QString(), 12, QFont::Medium, Tone::primary, this);
        subtitle = PanelWidgets::label(QString(), 11, QFont::Normal, Tone::secondary, this);
        subtitle->setWordWrap(true);
        texts->addWidget(title);
        texts->addWidget(subtitle);
        row->addLayout(texts, 1);
    }
    QLabel* radio = nullptr;
    QLabel* title = nullptr;
    QLabel* subtitle = nullptr;
};
}  // namespace

DisplayDimmingPage::DisplayDimmingPage(DisplayDimmer& dimmer, QWidget* parent)
    : QWidget(parent), m_dimmer(dimmer) {
    // Has to exist before pageColumn() places it and before refresh() adds the display rows to it.
    // The title is empty here because refresh() writes it together with the number of displays.
    m_displaysGroup = new SettingsGroup(Text{}, this);
    // Made in the order they are shown, which is the order Tab takes.
    QWidget* header = makeHeader();
    QWidget* modes = makeModes();
    QWidget* masterSection = makeMaster();
    auto* column = SettingsPageKit::pageColumn({header, modes, m_displaysGroup, masterSection}, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(column);
    // Has to follow the make functions, since refresh() uses the labels, sliders and button they
    // create without checking them for null.
    refresh();
    // Both signals lead to the same full refresh, which also sets the translated texts, so a
    // language change needs no path of its own.
    connect(&m_dimmer, &DisplayDimmer::changed, this, &DisplayDimmingPage::refresh);
    connect(&LocalizationManager::shared(), &LocalizationManager::isPolishChanged, this,
            &DisplayDimmingPage::refresh);
}

// Also used by levelSlider() for the accessible value, so assistive tools read the same figure as
// the labels show. A level of 0.256 gives "25%".
QString DisplayDimmingPage::percentText(double level) {
    return QString::number(DimmingLevel::percent(level)) + QLatin1Char('%');
}

QLabel* DisplayDimmingPage::displaysTitle() const { return m_displaysGroup->titleLabel(); }

// The title, description and status labels start empty and get their texts in refresh(), which
// also changes the status symbol when an external display is present.
QWidget* DisplayDimmingPage::makeHeader() {
    auto* card = new VaneSurface(10, this);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(12);
    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    QLabel* icon = PanelWidgets::symbol(QStringLiteral("display.2"), 24, Tone::primary, card);
    setColour(icon, accent(this));
    top->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_headerTitle = PanelWidgets::label(QString(), 14, QFont::DemiBold, Tone::primary, card);
    m_headerTitle->setWordWrap(true);  // one line is wider than the page in Polish
    m_headerText = PanelWidgets::label(QString(), 11, QFont::Normal, Tone::secondary, card);
    m_headerText->setWordWrap(true);
    texts->addWidget(m_headerTitle);
    texts->addWidget(m_headerText);
    top->addLayout(texts, 1);
    column->addLayout(top);
    QWidget* line = PanelWidgets::divider(card);
    column->addWidget(line);
    auto* status = new QHBoxLayout;
    status->setSpacing(8);
    m_statusSymbol = PanelWidgets::symbol(QStringLiteral("laptopcomputer"), 12, Tone::secondary, card);
    m_statusText = PanelWidgets::label(QString(), 11, QFont::Normal, Tone::secondary, card);
    m_statusText->setWordWrap(true);
    status->addWidget(m_statusSymbol);
    status->addWidget(m_statusText, 1);
    column->addLayout(status);
    return card;
}

QWidget* DisplayDimmingPage::makeModes() {
    m_modesGroup = new SettingsGroup(Text{QStringLiteral("Tryb przyciemniania"), QStringLiteral("Dimming Target Mode")},
                                     this);
    // refresh() walks allCases() again and pairs modes with rows by index, so the rows must be
    // appended in exactly this order.
    for (DimmingTargetMode mode : DimmingTargetModes::allCases()) {
        // The click does not mark the row itself; the mark is set in refresh() from the mode the
        // dimmer reports.
        auto* row = new ModeRow([this, mode] { m_dimmer.setTargetMode(mode); }, m_modesGroup);
        // The raw value gives the row a name that does not depend on the interface language,
        // unlike its title.
        row->setObjectName(DimmingTargetModes::rawValue(mode));
        m_modesGroup->addRow(row);
        m_modeRows.append(row);
    }
    return m_modesGroup;
}

QWidget* DisplayDimmingPage::makeMaster() {
    auto* section = new QWidget(this);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    m_masterGroup = new SettingsGroup(Text{QStringLiteral("Główne sterowanie"), QStringLiteral("Master Control")},
                                      section);
    auto* content = new QWidget(m_masterGroup);
    auto* inner = new QVBoxLayout(content);
    inner->setContentsMargins(14, 14, 14, 14);
    inner->setSpacing(12);
    auto* top = new QHBoxLayout;
    top->addWidget(SettingsPageKit::rowLabel(
                       Text{QStringLiteral("Główny suwak przyciemnienia"), QStringLiteral("Master Dimming Slider")},
                       Text{QStringLiteral("Steruje wszystkimi ekranami wybranymi w bieżącym trybie."),
                            QStringLiteral("Controls all screens selected in current mode.")},
                       content),
                   1);
    m_masterPercent = PanelWidgets::label(QString(), 12, QFont::DemiBold, Tone::secondary, content);
    top->addWidget(m_masterPercent);
    inner->addLayout(top);
    m_masterSlider = levelSlider(content);
    // valueChanged covers keyboard and wheel steps as well as dragging. Positions written by
    // setSliderLevel() do not arrive here, because it blocks the slider's signals.
    connect(m_masterSlider, &QSlider::valueChanged, this,
            [this](int value) { m_dimmer.setDimLevel(DimmingLevel::fromSteps(value)); });
    inner->addWidget(m_masterSlider);
    m_masterGroup->addRow(content);
    column->addWidget(m_masterGroup);

    auto* footer = new QHBoxLayout;
    m_note = PanelWidgets::label(QString(), 11, QFont::Normal, Tone::secondary, section);
    m_note->setWordWrap(true);
    footer->addWidget(m_note, 1);
    m_disableAll = new QPushButton(section);
    // Goes through the dimmer alone; the sliders and percentages follow in refresh(), which also
    // enables this button only while dimming is active.
    connect(m_disableAll, &QPushButton::clicked, this, [this] { m_dimmer.cleanup(); });
    footer->addWidget(m_disableAll);
    column->addLayout(footer);
    return section;
}

// Creates the widgets for one display and returns pointers to them. The widgets belong to
// m_displaysGroup through Qt's parent chain, so copies of the returned struct own nothing. The
// name, symbol and badge colours are fixed here, while the level, the translated texts and the
// check box state are left to refresh().
DisplayDimmingPage::DisplayRow DisplayDimmingPage::makeDisplayRow(const DimmableDisplay& display) {
    DisplayRow r;
    r.id = display.id;
    r.row = new QWidget(m_displaysGroup);
    auto* column = new QVBoxLayout(r.row);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    r.symbol = PanelWidgets::symbol(display.isBuiltIn ? QStringLiteral("laptopcomputer") : QStringLiteral("display"),
                                    14, Tone::secondary, r.row);
    if (!display.isBuiltIn) setColour(r.symbol, accent(this));
    header->addWidget(r.symbol);
    QLabel* name = PanelWidgets::label(display.name, 12, QFont::Medium, Tone::primary, r.row);
    header->addWidget(name);
    r.badge = PanelWidgets::label(QString(), 9, QFont::DemiBold, Tone::secondary, r.row);
    r.badge->setContentsMargins(6, 2, 6, 2);
    const QColor tint = display.isBuiltIn ? secondary(this) : accent(this);
    QColor fill = tint;
    // The badge is filled with its own text colour at 12 or 15 percent opacity. The style sheet
    // needs the HexArgb form below, since the default colour name leaves out the alpha.
    fill.setAlphaF(display.isBuiltIn ? 0.12 : 0.15);
    r.badge->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 7px; }")
                               .arg(fill.name(QColor::HexArgb), tint.name(QColor::HexArgb)));
    header->addWidget(r.badge);
    header->addStretch(1);
    r.percent = PanelWidgets::label(QString(), 11, QFont::Medium, Tone::secondary, r.row);
    header->addWidget(r.percent);
    column->addLayout(header);

    // The lambdas below run long after this call, so they capture a copy of the id and not the
    // display reference, which points into a list local to the caller.
    const quint32 id = display.id;
    r.follows = new QCheckBox(r.row);
    PanelWidgets::setTone(r.follows, Tone::secondary);
    SettingsPageKit::onUserToggle(r.follows, this, [this, id](bool on) { m_dimmer.setDisplayEnabled(id, on); });
    column->addWidget(r.follows);

    auto* levels = new QVBoxLayout;
    levels->setSpacing(6);
    r.slider = levelSlider(r.row);
    // This overload carries the display id, so it sets the level of one display, while the master
    // slider calls the overload without an id.
    connect(r.slider, &QSlider::valueChanged, this,
            [this, id](int value) { m_dimmer.setDimLevel(DimmingLevel::fromSteps(value), id); });
    levels->addWidget(r.slider);
    auto* presets = new QHBoxLayout;
    presets->setSpacing(8);
    // Naming std::pair in the first element fixes the element type, which lets the remaining ones
    // be written as plain braces.
    for (const auto& [title, level] : {std::pair{"0%", 0.0}, {"25%", 0.25}, {"50%", 0.5}, {"70%", 0.7}}) {
        auto* button = new QPushButton(QString::fromLatin1(title), r.row);
        button->setAccessibleName(button->text() + QStringLiteral(": ") + display.name);  // one row per screen
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        QFont font = button->font();
        font.setPointSizeF(10);
        font.setWeight(QFont::Medium);
        button->setFont(font);
        button->setStyleSheet(QStringLiteral("QPushButton { padding: 3px 8px; border-radius: 6px; "
                                             "background: rgba(127,127,127,24); border: none; }"));
        // A structured binding cannot be captured directly by a lambda before C++20, hence the
        // named copy. The "25%" button thus sends 0.25 for this display.
        const double presetLevel = level;
        connect(button, &QPushButton::clicked, this, [this, id, presetLevel] { m_dimmer.setDimLevel(presetLevel, id); });
        presets->addWidget(button);
        r.presets.append(button);
    }
    presets->addStretch(1);
    levels->addLayout(presets);
    column->addLayout(levels);
    return r;
}

void DisplayDimmingPage::rebuildDisplayRows() {
    const QList<DimmableDisplay> displays = m_dimmer.displays();
    // An unchanged list keeps its widgets; rebuilding at every level change could replace the very
    // slider the user is dragging. The counts must match too, because refresh() indexes m_rows and
    // m_shownDisplays together.
    if (displays == m_shownDisplays && m_rows.size() == displays.size()) return;
    m_shownDisplays = displays;
    PanelWidgets::clearLayout(m_displaysGroup->box());
    // The old entries point to widgets that were in the box just cleared, so they are dropped
    // before new rows are added.
    m_rows.clear();
    for (const DimmableDisplay& display : displays) {
        DisplayRow r = makeDisplayRow(display);
        // A divider goes above each row except the first, so three displays get two dividers and
        // the first row's divider pointer stays null.
        if (!m_rows.isEmpty()) {
            r.divider = SettingsPageKit::rowDivider(m_displaysGroup);
            m_displaysGroup->box()->addWidget(r.divider);
        }
        m_displaysGroup->box()->addWidget(r.row);
        m_rows.append(r);
    }
    // Made after the master slider below them: back to their place, after the modes.
    if (const QList<QWidget*> modes = TabChain::stops(m_modesGroup); !modes.isEmpty())
        TabChain::placeAfter(modes.last(), m_displaysGroup);
}

// Is not told what changed, so it sets the texts and states from the dimmer again on each call.
void DisplayDimmingPage::refresh() {
    m_headerTitle->setText(locDirect("Przyciemnianie monitorów zewnętrznych", "External Display Dimming"));
    m_headerText->setText(locDirect(
        "Funkcja zaprojektowana z myślą o monitorach zewnętrznych, aby chronić wzrok podczas wieczornej pracy. "
        "Domyślnie suwak w mini menu pojawia się automatycznie tylko wtedy, gdy do komputera podłączony jest drugi ekran. "
        "Gdy pracujesz na samym ekranie wbudowanym laptopa, suwak pozostaje ukryty.",
        "Designed for external displays to protect eyes during late-night work. By default, the mini menu slider "
        "appears automatically only when a secondary screen is connected. When using the laptop's built-in screen alone, the "
        "slider remains hidden."));
    if (m_dimmer.hasExternalDisplay()) {
        setSymbol(m_statusSymbol, QStringLiteral("checkmark.circle.fill"));
        setColour(m_statusSymbol, QColor(0x34, 0xc7, 0x59));
        const QString n = QString::number(m_dimmer.externalDisplays().size());
        m_statusText->setText(locDirect("Wykryto monitory zewnętrzne (%1). Suwak jest aktywny w mini menu.",
                                        "External displays detected (%1). Slider is active in mini menu.")
                                  .arg(n));
        // The label keeps its font between calls, so each branch sets the weight: medium here,
        // back to normal in the other one.
        QFont font = m_statusText->font();
        font.setWeight(QFont::Medium);
        m_statusText->setFont(font);
    } else {
        setSymbol(m_statusSymbol, QStringLiteral("laptopcomputer"));
        setColour(m_statusSymbol, secondary(this));
        m_statusText->setText(locDirect("Podłączony tylko ekran wbudowany laptopa. Suwak w mini menu jest ukryty "
                                        "(możesz go włączyć poniżej).",
                                        "Only the laptop's built-in screen connected. Mini menu slider is hidden (can be "
                                        "enabled below)."));
        QFont font = m_statusText->font();
        font.setWeight(QFont::Normal);
        m_statusText->setFont(font);
    }

    const QList<DimmingTargetMode> modes = DimmingTargetModes::allCases();
    for (int i = 0; i < modes.size() && i < m_modeRows.size(); ++i) {
        // The cast holds because makeModes() puts nothing but ModeRow objects into m_modeRows.
        auto* row = static_cast<ModeRow*>(m_modeRows[i]);
        const bool selected = m_dimmer.targetMode() == modes[i];
        setSymbol(row->radio, selected ? QStringLiteral("largecircle.fill.circle") : QStringLiteral("circle"));
        setColour(row->radio, selected ? accent(this) : secondary(this));
        row->title->setText(DimmingTargetModes::title(modes[i]));
        row->subtitle->setText(DimmingTargetModes::subtitle(modes[i]));
        // The visible text sits in child labels, so the row itself is given the title as its
        // accessible name, renewed here when the language changes.
        row->setAccessibleName(row->title->text());
        row->setChoice(selected);
    }

    // Must come before the loop below, which reads m_rows[i] and m_shownDisplays[i] as the same
    // display.
    rebuildDisplayRows();
    displaysTitle()->setText(locDirect("Podłączone ekrany (%1)", "Connected Displays (%1)")
                                 .arg(m_dimmer.displays().size()));
    const bool custom = m_dimmer.targetMode() == DimmingTargetMode::custom;
    const QHash<quint32, double> levels = m_dimmer.levels();
    for (int i = 0; i < m_rows.size(); ++i) {
        const DisplayRow& r = m_rows[i];
        const DimmableDisplay& display = m_shownDisplays[i];
        r.badge->setText(display.isBuiltIn ? locDirect("Wbudowany", "Built-in") : locDirect("Zewnętrzny", "External"));
        // A display with no level recorded counts as not dimmed and shows 0%.
        const double level = levels.value(r.id, 0.0);
        r.percent->setText(percentText(level));
        r.follows->setText(locDirect("Reaguj na główny suwak przyciemniania", "Respond to master dimming slider"));
        // The choice matters only in custom mode. The check mark is updated even while the box is
        // hidden, so it is right as soon as the mode changes.
        r.follows->setVisible(custom);
        SettingsPageKit::showChecked(r.follows, m_dimmer.customEnabledDisplayIds().contains(r.id));
        const QString sliderName = locDirect("Ściemnienie ", "Dimming ") + display.name;
        r.slider->setAccessibleName(sliderName);
        // Leaves a held knob alone, while the percentage above still follows the dimmer.
        setSliderLevel(r.slider, level);
    }

    m_masterSlider->setAccessibleName(locDirect("Główny suwak przyciemnienia", "Master Dimming Slider"));
    // Read from the dimmer and not from the slider, whose position may differ while the user holds
    // it or after rounding to a step.
    m_masterPercent->setText(percentText(m_dimmer.dimLevel()));
    setColour(m_masterPercent, m_dimmer.isDimmingActive() ? accent(this) : secondary(this));
    setSliderLevel(m_masterSlider, m_dimmer.dimLevel());
    m_note->setText(locDirect("Ściemnianie jest programowe: z menedżerem kompozycji ekran przykrywa nakładka, bez "
                              "niego obniżamy krzywe kolorów (gamma). Ustawienia monitora się nie zmieniają.",
                              "Dimming is software-based: with a compositing manager an overlay covers the screen, "
                              "without one its color ramps (gamma) are lowered. Monitor settings stay unchanged."));
    m_disableAll->setText(locDirect("Wyłącz ściemnienie wszystkich ekranów", "Disable dimming on all displays"));
    m_disableAll->setEnabled(m_dimmer.isDimmingActive());
}
