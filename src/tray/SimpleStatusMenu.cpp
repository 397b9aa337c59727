/*
 * Shows the mini menu of the tray panel as a column of cards, or in its place the agents page or,
 * without a MenuPresentation, the process manager. Change signals of the model and its engines
 * lead to refresh, which rebuilds the page when the structure key differs and then writes the
 * current values into the widgets. Controls write straight to the engines, and what they show
 * comes back through refresh. The member pointers and lists point into the current page: rebuild
 * empties them first, so null or empty means that the part is not shown.
 */
#include "tray/SimpleStatusMenu.h"

#include "agents/views/AIAgentsMenuCard.h"
#include "agents/views/AIAgentsMenuPage.h"
#include "core/LiquidGlassSettings.h"
#include "core/Localization.h"
#include "projects/ProjectBoard.h"
#include "projects/views/ProcessManagerPanel.h"
#include "quit/QuitProtectionPreferences.h"
#include "ssh/SSHManager.h"
#include "system/cleaning/KeyboardCleanManager.h"
#include "system/dimming/DimmingLevel.h"
#include "system/dimming/DisplayDimmer.h"
#include "system/keepawake/SleepPreventer.h"
#include "system/power/BatteryVane.h"
#include "tray/MenuMetricGauge.h"
#include "tray/MenuPresentation.h"
#include "tray/MiniMenuRules.h"
#include "tray/PanelAccessibility.h"
#include "tray/StatusPanelModel.h"
#include "ui/PanelScrollArea.h"
#include "ui/PanelWidgets.h"
#include "ui/ShortenedLabel.h"
#include "ui/SystemMenuSurface.h"
#include "ui/VaneStyle.h"
#include "windows/layouts/WindowManager.h"
#include "windows/switcher/WindowSwitcherManager.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

using PanelWidgets::Tone;

namespace {
constexpr int kColumnWidth = 260;
constexpr qreal kCardRadius = 22;

// The health dot of an SSH row, painted in its own colour: green online, grey otherwise.
class SshStatusDot : public QWidget {
public:
    explicit SshStatusDot(QWidget* parent = nullptr) : QWidget(parent) {
        setObjectName("sshStatusDot");
        setFixedSize(6, 6);
    }
    // Called for each row at every refresh, so it repaints only on a real change.
    void setOnline(bool online) {
        if (online == m_online) return;
        m_online = online;
        update();
    }
    QColor colour() const {
        if (m_online) return VaneStyle::green();
        // Taken from the palette at each paint, so the dot follows a palette change without being
        // told.
        QColor grey = VaneStyle::secondary(palette());
        grey.setAlphaF(0.4);
        return grey;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour());
        painter.drawEllipse(QRectF(rect()));
    }

private:
    bool m_online = false;
};

// A switch's title on one line, shrunk down to 90 % of its size where the row is narrower than it
// (a Polish title beside the scroll bar), so the card keeps to the width it is given.
class SwitchTitle : public QLabel {
public:
    SwitchTitle(const QString& text, qreal points, QWidget* parent = nullptr) : QLabel(parent) {
        setTextFormat(Qt::PlainText);
        setText(text);
        setFont(VaneStyle::sized(font(), points));
    }
    // Tells the layout that the row may shrink to the title's width at 90 %, plus one pixel for
    // rounding. QLabel's own hint is the full text width and would push the card wider: a title
    // 200 pixels wide at full size asks for about 181 here.
    QSize minimumSizeHint() const override {
        const QMargins m = contentsMargins();
        return {QFontMetrics(scaled(kSmallest)).horizontalAdvance(text()) + m.left() + m.right() + 1,
                QLabel::minimumSizeHint().height()};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const QRect room = contentsRect();
        // Fonts come in steps of whole pixels: the largest that fits, tried from the full size down.
        QFont shown = font();
        // Tries 1.00, 0.98, 0.96, 0.94, 0.92 and 0.90. The 0.001 keeps the last step, which
        // repeated subtraction can leave a hair under 0.9. If none fits, the font stays at the
        // smallest size and the text is cut with an ellipsis below.
        for (double scale = 1.0; scale >= kSmallest - 0.001; scale -= 0.02) {
            shown = scaled(scale);
            if (QFontMetrics(shown).horizontalAdvance(text()) <= room.width()) break;
        }
        QPainter painter(this);
        painter.setFont(shown);
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
        painter.drawText(room, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(shown).elidedText(text(), Qt::ElideRight, room.width()));
    }

private:
    static constexpr double kSmallest = 0.9;
    QFont scaled(double scale) const {
        // Works from the point size, which Qt reports as -1 for a font set in pixels, so the
        // title's font has to be sized in points.
        QFont result = font();
        result.setPointSizeF(font().pointSizeF() * scale);
        return result;
    }
};
}  // namespace

SimpleStatusMenu::SimpleStatusMenu(StatusPanelModel* state, bool compact, MenuPresentation* navigation,
                                   ProjectActions* actions, QWidget* parent)
    : QWidget(parent), m_state(state), m_compact(compact), m_navigation(navigation), m_actions(actions) {
    setFixedWidth(kColumnWidth);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // An open menu (the window shown without a tray stays open all day) follows each engine it
    // shows, from that engine's own signal.
    connect(state, &StatusPanelModel::stateChanged, this, &SimpleStatusMenu::refresh);
    connect(state->windowManager(), &WindowManager::changed, this, &SimpleStatusMenu::refresh);
    connect(state->windowSwitcher(), &WindowSwitcherManager::changed, this, &SimpleStatusMenu::refresh);
    connect(state->keyboardCleanManager(), &KeyboardCleanManager::changed, this, &SimpleStatusMenu::refresh);
    connect(state->quitProtectionPreferences(), &QuitProtectionPreferences::changed, this, &SimpleStatusMenu::refresh);
    connect(state->sleepPreventer(), &SleepPreventer::changed, this, &SimpleStatusMenu::refresh);
    connect(state->displayDimmer(), &DisplayDimmer::changed, this, &SimpleStatusMenu::refresh);
    connect(state->sshManager(), &SSHManager::changed, this, &SimpleStatusMenu::refresh);
    connect(state->sshManager(), &SSHManager::terminalLaunchFailed, this, [this](const QUuid&, const QString& message) {
        // There is a label only while the SSH card is on the page; otherwise the message is
        // dropped. A rebuild makes a new, empty label, so a message lasts until then or until the
        // next click on a server.
        if (!m_sshFailure) return;
        m_sshFailure->setText(message);
        m_sshFailure->setAccessibleName(message);
        m_sshFailure->show();
    });
    connect(state->projectBoard(), &ProjectBoard::changed, this, &SimpleStatusMenu::refresh);
    if (BatteryVane* vane = state->batteryVane()) connect(vane, &BatteryVane::changed, this, &SimpleStatusMenu::refresh);
    connect(&LiquidGlassSettings::shared(), &LiquidGlassSettings::changed, this, &SimpleStatusMenu::refresh);
    connect(&LocalizationManager::shared(), &LocalizationManager::changed, this, &SimpleStatusMenu::refresh);
    if (m_navigation) connect(m_navigation, &MenuPresentation::changed, this, &SimpleStatusMenu::refresh);
    // Makes the first page: until this call there is neither a page nor a key to compare with.
    refresh();
}

// With a MenuPresentation the state lives there and this widget goes on showing the menu; without
// one it keeps the flag and shows the page itself. This is why the code below tests for the
// missing presentation together with this result.
bool SimpleStatusMenu::localhostVisible() const {
    return m_navigation ? m_navigation->showingLocalhost() : m_localLocalhost;
}

void SimpleStatusMenu::setLocalhostVisible(bool visible) {
    if (m_navigation) {
        // No refresh here: the presentation's changed signal is connected to it in the
        // constructor.
        m_navigation->setShowingLocalhost(visible);
        return;
    }
    if (m_localLocalhost == visible) return;
    m_localLocalhost = visible;
    refresh();
}

void SimpleStatusMenu::setAgentsVisible(bool visible) {
    if (m_showingAgents == visible) return;
    m_showingAgents = visible;
    refresh();
}

// Gives figures only when the switch, the collecting and the menu section are all on and the
// engine has some. An empty result still yields gauges, shown without a value.
std::optional<SystemMetrics> SimpleStatusMenu::metrics() const {
    const VaneSettings& s = m_state->settings();
    if (!s.showSystemStats || !s.collectSystemMetrics || !s.miniMenu.systemMonitoring) return std::nullopt;
    BatteryVane* vane = m_state->batteryVane();
    if (!vane || m_state->isDevelopmentPreview() || !vane->hasSystemMetrics()) return std::nullopt;
    return vane->systemMetrics();
}

bool SimpleStatusMenu::dimmingAvailable() const {
    DisplayDimmer* dimmer = m_state->displayDimmer();
    return dimmer->hasExternalDisplay() || dimmer->allowsBuiltInDimming();
}

bool SimpleStatusMenu::surfaceEnabled() const {
    return LiquidGlassSettings::shared().configuration().isEnabled(GlassComponent::menuPanel);
}

QString SimpleStatusMenu::structureKey() const {
    // Everything that changes which widgets exist or what fixed texts they show.
    // The agents page follows its monitor and the language by itself.
    if (m_showingAgents && !(localhostVisible() && !m_navigation)) return QStringLiteral("agents");
    // A key begins like "menu|en|1|0|", then come the sections as JSON, the surface flag, the
    // dimming facts and the SSH rows. Whatever a builder reads to decide on a widget or a fixed
    // text belongs in it, or the page goes stale. Readings, switch states, the dimming level and
    // server statuses stay out: they change often, and a rebuild for each would take the slider
    // away in the middle of a drag.
    const VaneSettings& s = m_state->settings();
    QStringList key{localhostVisible() && !m_navigation ? "localhost" : "menu",
                    LocalizationManager::shared().isPolish() ? "pl" : "en",
                    QString::number(int(s.showSystemStats)), QString::number(int(s.ramDisplayMode)),
                    QString::fromUtf8(QJsonDocument(s.miniMenu.toJson()).toJson(QJsonDocument::Compact)),
                    QString::number(int(surfaceEnabled()))};
    DisplayDimmer* dimmer = m_state->displayDimmer();
    key << QString::number(int(dimmingAvailable())) << QString::number(int(dimmer->hasExternalDisplay()))
        << QString::number(dimmer->externalDisplays().size());
    // Servers count only while their section is on. With none the key gets just the number 0; the
    // first server adds its id and name, so the key changes and the card appears. Health statuses
    // are left to refresh.
    if (s.miniMenu.sshServers) {
        const QList<SSHServer> servers = m_state->sshManager()->servers();
        for (const SSHServer& server : MiniMenuRules::sshMenuRows(servers)) key << server.id.toString() << server.name;
        key << QString::number(MiniMenuRules::sshServersNotShown(servers));
    }
    return key.join('|');
}

void SimpleStatusMenu::refresh() {
    const QString key = structureKey();
    // A rebuild is followed by the same updates as any other refresh, so new widgets get their
    // values from the code below and the builders need not set them all.
    if (key != m_key) {
        m_key = key;
        rebuild();
    }
    // The other two pages look after themselves, and the widgets updated below exist only on the
    // menu page.
    if ((localhostVisible() && !m_navigation) || m_showingAgents) return;
    const std::optional<SystemMetrics> figures = metrics();
    const QList<MiniMenuRules::GaugeReading> readings = MiniMenuRules::gauges(figures, m_state->settings().ramDisplayMode);
    // Gauges and readings are matched by position, as both come from MiniMenuRules::gauges. The
    // bounds also cover a hidden gauge row, where m_gauges is empty.
    for (int i = 0; i < m_gauges.size() && i < readings.size(); ++i)
        m_gauges[i]->setValue(readings[i].value, m_state->settings().showSystemStats);
    for (auto it = m_switches.cbegin(); it != m_switches.cend(); ++it) {
        // Without the blocker setChecked would emit toggled and write the state back. If the
        // window switcher alone were turned off elsewhere, isOn would give false, the box would be
        // unchecked, and turn would then switch off the window manager too.
        const QSignalBlocker block(it.value());
        it.value()->setChecked(MiniMenuSwitches::isOn(*m_state, MiniMenuSwitch(it.key())));
    }
    if (m_slider) {
        // Blocked for the same reason: the position is in whole thousandths, and sending it back
        // would replace the dimmer's exact level by a rounded one. setDimLevel gets the exact
        // level for the accessible text.
        const QSignalBlocker block(m_slider);
        const double level = m_state->displayDimmer()->dimLevel();
        m_slider->setValue(MiniMenuRules::sliderValue(level));
        m_slider->setDimLevel(level);
    }
    if (!m_sshRows.isEmpty()) {
        const QHash<QUuid, ServerHealthStatus> statuses = m_state->sshManager()->statuses();
        for (const SshRow& row : std::as_const(m_sshRows)) {
            // A server without an entry gets a default-constructed status.
            const ServerHealthStatus status = statuses.value(row.id);
            // The cast relies on buildSshCard, which puts nothing but an SshStatusDot into a row's
            // dot.
            static_cast<SshStatusDot*>(row.dot)->setOnline(status.isOnline());
            row.button->setAccessibleName(MiniMenuRules::sshRowAccessibleName(row.name, status));
        }
    }
    if (m_localhostRow) {
        const int count = m_state->projectBoard()->activeDevServersCount();
        m_badge->setVisible(count >= 1);
        m_badge->setText(QString::number(count));
        m_localhostRow->setAccessibleName(MiniMenuRules::localhostAccessibleLabel(count));
    }
}

void SimpleStatusMenu::rebuild() {
    // The control with the keyboard focus is found again in the new page by its kind and name: a
    // switch toggled from the keyboard that changes what the menu shows keeps the focus.
    QWidget* focused = window()->focusWidget();
    // Focus outside the old page is left alone. Name and kind are read now, while the old control
    // still exists.
    const bool refocus = m_page && focused && m_page->isAncestorOf(focused);
    const QString focusedName = refocus ? focused->accessibleName() : QString();
    const QByteArray focusedKind = refocus ? QByteArray(focused->metaObject()->className()) : QByteArray();
    // Emptied before the old page goes, so that nothing can reach its widgets through these
    // members; the builders fill in again just the parts they make.
    m_gauges.clear();
    m_switches.clear();
    m_slider = nullptr;
    m_badge = nullptr;
    m_localhostRow = nullptr;
    m_sshRows.clear();
    m_sshFailure = nullptr;
    if (m_page) {
        m_layout->removeWidget(m_page);
        // A control of this page may be the one that led here: the monitoring switch changes
        // showSystemStats, its handler calls refresh, and the key differs. A plain delete would
        // destroy the checkbox while it is still emitting toggled.
        PanelWidgets::retire(m_page);
    }
    // The same tests in the same order as in structureKey; they must stay alike, or the key would
    // describe another page than the one built. Localhost comes before the agents, so closing it
    // returns to the agents page if that was open.
    if (localhostVisible() && !m_navigation)
        m_page = new ProcessManagerPanel(m_state->projectBoard(), m_compact, [this] { setLocalhostVisible(false); }, m_actions, this);
    else if (m_showingAgents)
        m_page = new AIAgentsMenuPage(*m_state->agentMonitor(), m_compact, [this] { setAgentsVisible(false); },
                                      [this] { m_state->showPreferencesWindow(PreferencesTab::aiAgents); }, nullptr, this);
    else
        m_page = buildMenuPage();
    m_layout->addWidget(m_page);
    // A widget added to a visible parent stays hidden until it is shown, and the search for the
    // focus below needs the page up.
    m_page->show();
    if (!refocus) return;
    // The first control of the same class and accessible name takes the focus, for instance the
    // QCheckBox named "Keep Awake". After a change of language the names differ, nothing matches,
    // and the focus is not restored.
    for (QWidget* w : m_page->findChildren<QWidget*>())
        if (w->metaObject()->className() == focusedKind && w->accessibleName() == focusedName &&
            w->isVisibleTo(m_page) && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(Qt::OtherFocusReason);
            break;
        }
}

QWidget* SimpleStatusMenu::buildMenuPage() {
    auto* page = new QWidget(this);
    page->setObjectName("miniMenuPage");
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // The cards scroll once the panel meets the edge of the work area; the footer with Settings
    // and Quit stays below them, in reach.
    auto* cards = new QWidget;
    cards->setObjectName("miniMenuCards");
    auto* cardColumn = new QVBoxLayout(cards);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    cardColumn->setSpacing(8);
    cardColumn->addWidget(buildMainCard());
    const VaneSettings& s = m_state->settings();
    if (s.miniMenu.localhost) cardColumn->addWidget(buildLocalhostRow());
    // The card takes no space while the monitor has no account for the menu.
    cardColumn->addWidget(new AIAgentsMenuCard(*m_state->agentMonitor(), m_compact, surfaceEnabled(),
                                               [this] { setAgentsVisible(true); }, cards));
    // Without servers there is no card at all, not an empty one.
    if (s.miniMenu.sshServers && !m_state->sshManager()->servers().isEmpty()) cardColumn->addWidget(buildSshCard());
    auto* scroll = new PanelScrollArea(cards, page);
    scroll->setObjectName("miniMenuScroll");
    // The stretch gives the scroll area the height that the footer, with its fixed height, leaves
    // over.
    column->addWidget(scroll, 1);
    column->addWidget(buildFooter());
    return page;
}

QWidget* SimpleStatusMenu::buildMainCard() {
    auto* card = new SystemMenuSurface(surfaceEnabled(), kCardRadius);
    card->setObjectName("mainCard");
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const VaneSettings& s = m_state->settings();

    // The section and the switch must both be on. The switch's own row depends on the section
    // alone, so it stays there to bring the gauges back.
    if (s.miniMenu.systemMonitoring && s.showSystemStats) {
        auto* gaugeRow = new QWidget(card);
        gaugeRow->setObjectName("gaugeRow");
        gaugeRow->setFixedHeight(m_compact ? 82 : 96);
        // The figures are read only while this row shows them.
        if (BatteryVane* vane = m_state->batteryVane(); vane && !m_state->isDevelopmentPreview())
            vane->holdFiguresWhileShown(gaugeRow);
        auto* row = new QHBoxLayout(gaugeRow);
        row->setContentsMargins(14, 0, 14, 0);
        row->setSpacing(10);
        for (const MiniMenuRules::GaugeReading& reading : MiniMenuRules::gauges(metrics(), s.ramDisplayMode)) {
            auto* gauge = new MenuMetricGauge(reading.title, reading.symbol, reading.value, s.showSystemStats, m_compact, gaugeRow);
            connect(gauge, &QAbstractButton::clicked, this,
                    [this] { m_state->showPreferencesWindow(PreferencesTab::systemMonitoring); });
            row->addWidget(gauge, 1);
            m_gauges << gauge;
        }
        layout->addWidget(gaugeRow);
        layout->addWidget(PanelWidgets::divider(card));
    }

    const QList<MiniMenuSwitch> rows = MiniMenuSwitches::present(s.miniMenu);
    if (!rows.isEmpty()) {
        auto* box = new QWidget(card);
        auto* column = new QVBoxLayout(box);
        const int inset = m_compact ? 8 : 10;
        column->setContentsMargins(14, inset, 14, inset);
        column->setSpacing(0);
        for (MiniMenuSwitch sw : rows) {
            auto* rowWidget = new QWidget(box);
            rowWidget->setMinimumHeight(m_compact ? 28 : 32);
            // Set on the whole row, so the title shows it as well as the checkbox.
            rowWidget->setToolTip(MiniMenuSwitches::tooltip(sw, MiniMenuSwitches::clipboardShortcutLabel()));
            auto* row = new QHBoxLayout(rowWidget);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(8);
            row->addWidget(new SwitchTitle(MiniMenuSwitches::title(sw), m_compact ? 12 : 13, rowWidget), 1);
            auto* toggle = new QCheckBox(rowWidget);
            toggle->setAccessibleName(MiniMenuSwitches::title(sw));
            // Set before the signal is connected, so the starting state is not taken for a click
            // and sent to the feature.
            toggle->setChecked(MiniMenuSwitches::isOn(*m_state, sw));
            connect(toggle, &QCheckBox::toggled, this, [this, sw](bool on) {
                MiniMenuSwitches::turn(*m_state, sw, on);
                // Called directly, as a feature that did not change need not send a signal: the
                // box then goes back to what isOn says.
                refresh();
            });
            row->addWidget(toggle, 0, Qt::AlignRight);
            column->addWidget(rowWidget);
            // Stored under the enum's number, which refresh turns back into the switch to ask
            // isOn.
            m_switches.insert(int(sw), toggle);
        }
        layout->addWidget(box);
    }

    if (s.miniMenu.screenDimming && dimmingAvailable()) {
        DisplayDimmer* dimmer = m_state->displayDimmer();
        layout->addWidget(PanelWidgets::divider(card));
        auto* block = new QWidget(card);
        block->setObjectName("dimmingBlock");
        // At least the usual height; more when the title takes two lines ("Przyciemnienie ekranu
        // zewnętrznego" is wider than the column).
        block->setMinimumHeight(m_compact ? 68 : 80);
        block->setToolTip(locDirect("Programowe przyciemnienie ekranów zewnętrznych.", "Software dimming for external screens."));
        auto* column = new QVBoxLayout(block);
        column->setContentsMargins(16, 0, 16, 0);
        column->setSpacing(m_compact ? 8 : 10);
        auto* titleLine = new QHBoxLayout;
        titleLine->setSpacing(6);
        QLabel* title = PanelWidgets::label(MiniMenuRules::dimmingTitle(dimmer->hasExternalDisplay()), m_compact ? 12 : 13, QFont::Medium);
        title->setObjectName("dimmingTitle");
        title->setWordWrap(true);
        titleLine->addWidget(title, 1);
        const QString count = MiniMenuRules::dimmingCount(int(dimmer->externalDisplays().size()));
        if (!count.isEmpty()) {
            QLabel* countLabel = PanelWidgets::label(count, 11, QFont::DemiBold, Tone::secondary);
            countLabel->setObjectName("dimmingCount");
            titleLine->addWidget(countLabel);
        }
        titleLine->addStretch();
        column->addLayout(titleLine);
        auto* sliderLine = new QHBoxLayout;
        sliderLine->setSpacing(12);
        // The ends of the slider, named for a reader as they are drawn: left darker, right brighter.
        QLabel* darker = PanelWidgets::symbol("moon", 12);
        darker->setObjectName("dimmingDarker");
        darker->setAccessibleName(locDirect("Ciemniej", "Darker"));
        sliderLine->addWidget(darker);
        // Starts at position 0, the darkest end. Nothing is sent to the dimmer for that: refresh
        // sets the real position behind a signal blocker as soon as the page is built.
        m_slider = new DimmingSlider(block);
        m_slider->setRange(0, DimmingLevel::kMaxSteps);
        // Whole percents from the keys and the wheel, tens of them a page, as on the Displays page.
        m_slider->setSingleStep(10);
        m_slider->setPageStep(100);
        m_slider->setAccessibleName(locDirect("Przyciemnienie ekranów", "Screen dimming"));
        // A move by the user goes straight to the dimmer: position 700 is level 0 and position 350
        // is level 0.35.
        connect(m_slider, &QSlider::valueChanged, this,
                [this](int value) { m_state->displayDimmer()->setDimLevel(MiniMenuRules::dimLevelForSlider(value)); });
        connect(m_slider, &DimmingSlider::dimPercentRequested, this, [this](int percent) {
            // The request comes from outside the slider's range checks, so it is limited here: 35
            // becomes 0.35, a negative number 0, and anything too high maxDimLevel.
            m_state->displayDimmer()->setDimLevel(std::clamp(percent / 100.0, 0.0, DisplayDimmer::maxDimLevel));
        });
        sliderLine->addWidget(m_slider, 1);
        QLabel* brighter = PanelWidgets::symbol("sun.max", 13);
        brighter->setObjectName("dimmingBrighter");
        brighter->setAccessibleName(locDirect("Jaśniej", "Brighter"));
        sliderLine->addWidget(brighter);
        column->addLayout(sliderLine);
        layout->addWidget(block);
    }
    return card;
}

QWidget* SimpleStatusMenu::buildLocalhostRow() {
    auto* card = new SystemMenuSurface(surfaceEnabled(), kCardRadius);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    m_localhostRow = new QToolButton(card);
    m_localhostRow->setObjectName("localhostRow");
    m_localhostRow->setAutoRaise(true);
    m_localhostRow->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_localhostRow->setFixedHeight(m_compact ? 30 : 34);
    m_localhostRow->setToolTip(locDirect("Uruchamiaj projekty i zatrzymuj lokalne serwery.", "Start projects and stop local servers."));
    auto* row = new QHBoxLayout(m_localhostRow);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(8);
    row->addWidget(PanelWidgets::symbol("terminal", 10, Tone::secondary));
    row->addWidget(PanelWidgets::label("Localhost", 12, QFont::Medium));
    row->addStretch();
    m_badge = PanelWidgets::label(QString(), 10, QFont::DemiBold);
    m_badge->setObjectName("localhostBadge");
    m_badge->setContentsMargins(6, 2, 6, 2);
    row->addWidget(m_badge);
    row->addWidget(PanelWidgets::symbol("chevron.right", 9, Tone::tertiary));
    // Clicks and hovering over the labels have to reach the button beneath them. This must come
    // after the widgets are added, since the layout makes them the button's children; the cast
    // skips the layout, which is a child too.
    for (QObject* child : m_localhostRow->children())
        if (auto* w = qobject_cast<QWidget*>(child)) w->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_localhostRow, &QToolButton::clicked, this, [this] {
        // Without a presentation this replaces the page the clicked row is on, so the handler uses
        // nothing of the row afterwards. The scan then brings the list up to date for the page
        // just opened.
        setLocalhostVisible(true);
        m_state->projectBoard()->scanNow();
    });
    cardLayout->addWidget(m_localhostRow);
    return card;
}

QWidget* SimpleStatusMenu::buildSshCard() {
    auto* card = new SystemMenuSurface(surfaceEnabled(), kCardRadius);
    card->setObjectName("sshCard");
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    SSHManager* ssh = m_state->sshManager();
    const QHash<QUuid, ServerHealthStatus> statuses = ssh->statuses();
    const QList<SSHServer> servers = ssh->servers();
    const QList<SSHServer> rows = MiniMenuRules::sshMenuRows(servers);
    const int notShown = MiniMenuRules::sshServersNotShown(servers);
    // A row is made in two steps: addRow gives the empty button and its layout, the caller fills
    // it, and finishRow puts it into the card. finishRow must come last, as it can make only the
    // children already there transparent to the mouse.
    const auto addRow = [&](const QString& objectName) {
        auto* button = new QToolButton(card);
        button->setObjectName(objectName);
        button->setAutoRaise(true);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setFixedHeight(m_compact ? 26 : 30);
        auto* row = new QHBoxLayout(button);
        row->setContentsMargins(16, 0, 16, 0);
        row->setSpacing(8);
        return std::make_pair(button, row);
    };
    const auto finishRow = [&](QToolButton* button, bool last) {
        for (QObject* child : button->children())
            if (auto* w = qobject_cast<QWidget*>(child)) w->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(button);
        if (last) return;
        auto* holder = new QWidget(card);
        auto* h = new QHBoxLayout(holder);
        h->setContentsMargins(14, 0, 14, 0);
        h->addWidget(PanelWidgets::divider(holder));
        column->addWidget(holder);
    };
    for (int i = 0; i < rows.size(); ++i) {
        const SSHServer server = rows[i];
        auto [button, row] = addRow(QStringLiteral("sshRow"));
        const ServerHealthStatus status = statuses.value(server.id);
        button->setAccessibleName(MiniMenuRules::sshRowAccessibleName(server.name, status));
        // A server's name is free text, and Qt shows an ordinary tooltip that looks like markup as
        // rich text.
        PanelWidgets::setPlainToolTip(
            button, locDirect("Otwórz " + server.name + " w Terminalu", "Connect to " + server.name + " in Terminal"));
        auto* dot = new SshStatusDot(button);
        dot->setOnline(status.isOnline());
        row->addWidget(dot);
        row->addWidget(ShortenedLabel::make(server.name, Qt::ElideRight, m_compact ? 11 : 12, QFont::Medium,
                                            Tone::primary, button),
                       1);
        row->addWidget(PanelWidgets::symbol("terminal", 8));
        // The server as it is when clicked: an edit of its address, user, port or key keeps the row.
        connect(button, &QToolButton::clicked, this, [this, id = server.id] {
            // A new try takes away the message of the one before.
            if (m_sshFailure) m_sshFailure->hide();
            SSHManager* manager = m_state->sshManager();
            // A server deleted in the meantime gives no value, and the click does nothing.
            if (const std::optional<SSHServer> now = manager->server(id)) manager->launchTerminal(*now);
        });
        // Kept so that refresh can update the dot and the spoken status without rebuilding the
        // card.
        m_sshRows << SshRow{button, dot, server.id, server.name};
        // The divider is left out after the card's last row only. With three rows and none left
        // out that is the third; with four left out the third keeps its divider, because the row
        // that counts them follows.
        finishRow(button, i + 1 == rows.size() && notShown == 0);
    }
    // Only pinned servers are counted: ten servers with none pinned give three rows and no such
    // row.
    if (notShown > 0) {
        // The pinned servers past the rows are on the Servers page, and the panel says so.
        auto [button, row] = addRow(QStringLiteral("sshMoreRow"));
        const QString text = MiniMenuRules::sshMoreRowText(notShown);
        button->setAccessibleName(text);
        button->setToolTip(locDirect("Pokaż wszystkie serwery w ustawieniach", "Show every server in Settings"));
        row->addWidget(PanelWidgets::label(text, m_compact ? 11 : 12, QFont::Medium, Tone::secondary), 1);
        row->addWidget(PanelWidgets::symbol("chevron.right", 9, Tone::tertiary));
        connect(button, &QToolButton::clicked, this,
                [this] { m_state->showPreferencesWindow(PreferencesTab::servers); });
        finishRow(button, true);
    }
    // Made hidden with the card, so it takes no room until terminalLaunchFailed fills and shows
    // it.
    m_sshFailure = PanelWidgets::label(QString(), 11, QFont::Normal, Tone::primary, card);
    m_sshFailure->setObjectName("sshConnectFailure");
    m_sshFailure->setWordWrap(true);
    m_sshFailure->setContentsMargins(16, 4, 16, 8);
    m_sshFailure->hide();
    column->addWidget(m_sshFailure);
    return card;
}

QWidget* SimpleStatusMenu::buildFooter() {
    auto* card = new SystemMenuSurface(surfaceEnabled(), kCardRadius);
    card->setObjectName("footer");
    card->setFixedHeight(m_compact ? 40 : 44);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 0, 16, 0);
    QToolButton* settings = PanelWidgets::textButton(locDirect("Ustawienia", "Settings"), 13);
    settings->setObjectName("settingsButton");
    connect(settings, &QToolButton::clicked, this, [this] { m_state->showPreferencesWindow(PreferencesTab::general); });
    QToolButton* quit = PanelWidgets::textButton(locDirect("Zakończ", "Quit"), 13);
    quit->setObjectName("quitButton");
    // Ends the whole program, not just the panel.
    connect(quit, &QToolButton::clicked, qApp, &QCoreApplication::quit);
    row->addWidget(settings);
    row->addStretch();
    row->addWidget(quit);
    return card;
}
