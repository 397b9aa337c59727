// Every named symbol the program draws, rendered with only the fonts and icon themes the
// dependency script installs: none may come out empty, missing or as a filled box.
#include "onboarding/SetupStep.h"
#include "preferences/PreferencesTab.h"
#include "preferences/views/PreferencesView.h"
#include "projects/ProjectTask.h"
#include "projects/views/ProjectTaskLook.h"
#include "system/power/SystemAlertType.h"
#include "tray/MiniMenuRules.h"
#include "tray/SimpleStatusMenu.h"
#include "tray/StatusMenuContent.h"
#include "ui/PanelWidgets.h"
#include "ui/SymbolIcons.h"
#include "support/HubOnFakes.h"

#include <QAbstractButton>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QSvgRenderer>
#include <QToolButton>
#include <gtest/gtest.h>

static void initResources() { Q_INIT_RESOURCE(resources); }

namespace {

// The share of the square the drawing covers.
double coverage(const QImage& image) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    int inked = 0;
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(argb.pixel(x, y)) > 40) ++inked;
    return double(inked) / (argb.width() * argb.height());
}

void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// Every widget below `root` that names a symbol, with the name.
QList<std::pair<QWidget*, QString>> symbolWidgets(QWidget* root) {
    QList<std::pair<QWidget*, QString>> found;
    for (QWidget* w : root->findChildren<QWidget*>())
        if (w->property("symbol").isValid()) found.append({w, w->property("symbol").toString()});
    return found;
}

class Symbols : public ::testing::Test {
protected:
    void SetUp() override { initResources(); }
};

}  // namespace

TEST_F(Symbols, EveryTableSymbolDrawsAsAShapeAtEverySize) {
    const QStringList names = SymbolIcons::names();
    ASSERT_FALSE(names.isEmpty());
    for (const QString& name : names) {
        const std::string n = name.toStdString();
        // The bundled drawing must stand on its own wherever the theme has nothing.
        QSvgRenderer bundled(SymbolIcons::bundledPath(name));
        EXPECT_TRUE(bundled.isValid()) << n;
        for (auto [size, ratio] : {std::pair{12, 1.0}, {16, 1.0}, {16, 2.0}, {32, 1.0}}) {
            const QPixmap drawn = SymbolIcons::pixmap(name, size, Qt::black, ratio);
            ASSERT_FALSE(drawn.isNull()) << n;
            EXPECT_EQ(drawn.width(), qRound(size * ratio)) << n;
            const double share = coverage(drawn.toImage());
            // Empty, a speck, or a box filling its square is not a symbol.
            EXPECT_GT(share, 0.04) << n << " at " << size << "x" << ratio;
            EXPECT_LT(share, 0.8) << n << " at " << size << "x" << ratio;
        }
        // Drawn in the colour asked for.
        const QImage red = SymbolIcons::pixmap(name, 16, QColor(255, 0, 0)).toImage().convertToFormat(QImage::Format_ARGB32);
        bool allRed = true;
        for (int y = 0; y < red.height(); ++y)
            for (int x = 0; x < red.width(); ++x)
                if (qAlpha(red.pixel(x, y)) > 200 && (qGreen(red.pixel(x, y)) > 10 || qRed(red.pixel(x, y)) < 245)) allRed = false;
        EXPECT_TRUE(allRed) << n;
    }
    EXPECT_TRUE(SymbolIcons::pixmap("no.such.symbol", 16, Qt::black).isNull());
}

TEST_F(Symbols, TheBundleHoldsExactlyTheTable) {
    QStringList files = QDir(":/symbols").entryList(QDir::Files);
    for (QString& f : files) f.chop(int(qstrlen(".svg")));
    QStringList names = SymbolIcons::names();
    files.sort();
    names.sort();
    EXPECT_EQ(files, names);
    EXPECT_EQ(names.removeDuplicates(), 0);
}

// The names the program's own tables hand to the views.
TEST_F(Symbols, EveryNameInTheProgramsTablesIsDrawn) {
    QStringList used;
    for (PreferencesTab tab : allPreferencesTabs()) used << preferencesTabSymbol(tab);
    for (SystemAlertType type : allSystemAlertTypes()) used << systemAlertTypeIcon(type);
    for (ProjectTaskKind kind : ProjectTaskKinds::allCases()) used << ProjectTaskLook::kindSymbol(kind);
    for (ProjectTaskPhase phase : {ProjectTaskPhase::launching, ProjectTaskPhase::running, ProjectTaskPhase::cancelling,
                                   ProjectTaskPhase::succeeded, ProjectTaskPhase::failed, ProjectTaskPhase::cancelled})
        used << ProjectTaskLook::phaseSymbol(phase);
    for (const MiniMenuRules::GaugeReading& gauge : MiniMenuRules::gauges(std::nullopt, RAMDisplayMode::pressure))
        used << gauge.symbol;
    for (SetupStep step : SetupSteps::allCases()) used << SetupSteps::symbol(step);
    for (const QString& name : used) EXPECT_TRUE(SymbolIcons::isKnown(name)) << name.toStdString();
}

// The views as the user meets them: every widget that names a symbol names one of the table and
// shows it (a symbol label paints it, a button carries it as its icon).
TEST_F(Symbols, ThePanelAndEveryPreferencesPageShowTheirSymbols) {
    HubOnFakes fakes;
    AppState& hub = fakes.state();
    VaneSettings s = hub.settings();
    s.showSystemStats = true;
    s.collectSystemMetrics = true;
    hub.setSettings(s);
    fakes.factory->displayDimmer->setScreens(true, false, {});

    QList<QWidget*> roots;
    StatusMenuContent panel(hub.panelModel(), 900, [](QSize) {}, nullptr, [] {}, nullptr);
    panel.resize(268, 900);
    panel.show();
    roots << &panel;
    PreferencesView preferences(hub.preferencesModel(), true);
    preferences.resize(900, 640);
    preferences.show();
    for (PreferencesTab tab : allPreferencesTabs()) {
        hub.setSelectedPreferencesTab(tab);
        settle();
    }
    roots << &preferences;
    settle();

    int drawn = 0;
    for (QWidget* root : roots) {
        for (const auto& [widget, name] : symbolWidgets(root)) {
            const std::string where = widget->metaObject()->className() + std::string(" ") + name.toStdString();
            EXPECT_TRUE(SymbolIcons::isKnown(name)) << where;
            if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
                EXPECT_FALSE(button->icon().isNull()) << where;
            } else if (auto* label = qobject_cast<QLabel*>(widget); label && label->text().isEmpty() && widget->isVisible()) {
                EXPECT_GT(coverage(widget->grab().toImage()), 0.02) << where;
                ++drawn;
            }
        }
    }
    EXPECT_GT(drawn, 0);
}

TEST_F(Symbols, ASymbolLabelFollowsItsColourAndCarriesText) {
    QWidget host;
    QLabel* symbol = PanelWidgets::symbol("terminal", 12, PanelWidgets::Tone::primary, &host);
    QPalette p = symbol->palette();
    p.setColor(QPalette::WindowText, QColor(0, 0, 255));
    symbol->setPalette(p);
    symbol->resize(symbol->sizeHint());
    const QImage blue = symbol->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    bool sawBlue = false;
    for (int y = 0; y < blue.height(); ++y)
        for (int x = 0; x < blue.width(); ++x)
            if (qAlpha(blue.pixel(x, y)) > 200 && qBlue(blue.pixel(x, y)) > 200 && qRed(blue.pixel(x, y)) < 40) sawBlue = true;
    EXPECT_TRUE(sawBlue);

    // With text the symbol stands before it, and the text stays plain.
    QLabel* withText = PanelWidgets::symbolLabel("key.fill", "<b>id_ed25519</b>", 10, QFont::Normal,
                                                 PanelWidgets::Tone::primary, &host);
    EXPECT_EQ(withText->textFormat(), Qt::PlainText);
    EXPECT_EQ(withText->property("symbol"), "key.fill");
    EXPECT_GT(withText->contentsMargins().left(), 8);
    withText->resize(withText->sizeHint());
    const QImage drawnText = withText->grab().toImage();
    EXPECT_GT(coverage(drawnText.copy(0, 0, withText->contentsMargins().left(), drawnText.height())), 0.02);
}
