/*
 * Closes the onboarding with a staged scene and a two-column grid of tiles that read back what was
 * chosen. The page never edits the model: each tile gets functions for its title, value and state,
 * and calls them again on OnboardingModel::changed. The functions keep a pointer to the model,
 * which must therefore outlive the page.
 */
#include "onboarding/views/SetupReadyPage.h"

#include "core/LaunchAtLogin.h"
#include "core/Localization.h"
#include "onboarding/views/FeatureScenes.h"
#include "onboarding/OnboardingModel.h"
#include "onboarding/views/OnboardingRows.h"
#include "ui/PlainText.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace OnboardingRows;

namespace {

QWidget* summaryTile(OnboardingModel& model, const QString& name, std::function<QString()> title,
                     std::function<QString()> value, std::function<bool()> on, QWidget* parent) {
    QWidget* c = card(parent, 18);
    c->setObjectName(name);
    auto* row = new QHBoxLayout(c);
    row->setContentsMargins(14, 14, 14, 14);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    QLabel* t = heading(QString(), 10, c);
    QLabel* v = wrapped(QString(), 8.5, true, c);
    v->setObjectName(QStringLiteral("value"));
    // Without word wrap a QLabel asks for the full width of its text, so a long value widens the
    // tile instead of making it taller.
    v->setWordWrap(false);
    texts->addWidget(t);
    texts->addWidget(v);
    row->addLayout(texts, 1);
    QLabel* mark = PlainText::label(QString(), c);
    mark->setObjectName(QStringLiteral("mark"));
    row->addWidget(mark);
    // Copies the three functions along with the label pointers, since the connection calls this
    // after summaryTile() has returned.
    auto sync = [=] {
        t->setText(title());
        v->setText(value());
        const bool isOn = on();
        mark->setText(isOn ? QStringLiteral("✓") : QStringLiteral("−"));
        // Keeps the state readable as a dynamic property, apart from the sign drawn in the mark.
        c->setProperty("on", isOn);
        // Built from the labels just updated, so it has to come after both setText() calls. A tile
        // with clipboard history off reads "Clipboard: off".
        c->setAccessibleName(t->text() + QStringLiteral(": ") + v->text());
    };
    sync();
    QObject::connect(&model, &OnboardingModel::changed, c, sync);
    return c;
}

}  // namespace

SetupReadyPage::SetupReadyPage(OnboardingModel& model, const OnboardingPages::Actions& actions, QWidget* parent)
    : QWidget(parent) {
    Clock* clock = actions.demoClock;
    QWidget* page = this;
    stack(page, 18);
    add(page, ReadyScene::staged(clock, page));
    auto* grid = new QWidget(page);
    auto* g = new QGridLayout(grid);
    g->setContentsMargins(0, 0, 0, 0);
    g->setSpacing(12);
    const OnboardingModel* m = &model;
    // The order here sets the place in the grid. A tile's value and its state come from separate
    // functions, so a changed condition has to be changed in both, or the text and the mark
    // disagree. The switcher tile has no off state, and the agents tile counts as off when agents
    // are enabled but no kind is selected.
    QList<QWidget*> tiles{
        summaryTile(model, QStringLiteral("tileSwitcher"), text("Przełącznik", "Switcher"),
                    [m] { return m->switcherSummary(); }, [] { return true; }, grid),
        summaryTile(model, QStringLiteral("tileWindows"), text("Układanie okien", "Window layouts"),
                    [m] { return m->choices().snapEnabled ? QStringLiteral("Ctrl+Alt+← Ctrl+Alt+→") : locDirect("wyłączone", "off"); },
                    [m] { return m->choices().snapEnabled; }, grid),
        summaryTile(model, QStringLiteral("tileClipboard"), text("Schowek", "Clipboard"),
                    [m] { return m->choices().clipboard ? m->clipboardShortcut().label() : locDirect("wyłączony", "off"); },
                    [m] { return m->choices().clipboard; }, grid),
        summaryTile(model, QStringLiteral("tileAgents"), text("Agenci AI", "AI agents"), [m] { return m->aiSummary(); },
                    [m] { return m->choices().aiEnabled && !m->choices().aiKinds.isEmpty(); }, grid),
        // Automatic only when what finishing stores will keep the machine awake.
        summaryTile(model, QStringLiteral("tileAwake"), text("Bez uśpienia", "Keep awake"),
                    [m] {
                        // The || binds tighter than the ?:, so either reason alone is enough for
                        // "automatic".
                        return m->keepsAwakeForServers() || m->keepsAwakeForAgents() ? locDirect("automatycznie", "automatic")
                                                                                      : locDirect("ręcznie", "manual");
                    },
                    [m] { return m->keepsAwakeForServers() || m->keepsAwakeForAgents(); }, grid),
        summaryTile(model, QStringLiteral("tileLogin"), text("Start po zalogowaniu", "Open at login"),
                    [m] {
                        // Without a login item object the tile reads off, and so does any status
                        // other than Enabled.
                        const bool on = m->launchAtLogin() && m->launchAtLogin()->status() == LoginItem::Status::Enabled;
                        return on ? locDirect("włączony", "on") : locDirect("wyłączony", "off");
                    },
                    [m] { return m->launchAtLogin() && m->launchAtLogin()->status() == LoginItem::Status::Enabled; },
                    grid),
    };
    // Fills row by row: index 3, the agents tile, lands in row 1, column 1, and the six tiles take
    // three rows.
    for (int i = 0; i < tiles.size(); ++i) g->addWidget(tiles[i], i / 2, i % 2);
    add(page, grid);
}
