/*
 * Drives the shared building blocks of the settings pages over a hub on fakes, and checks what
 * they write, what they show and how tall they become. A click travels from the row through the
 * model to the hub's settings and on to the stored JSON, while a change set on the hub travels
 * back to the row. Writes are judged by comparing the stored JSON before and after, or by the
 * write counter of the fake defaults. The height checks need a shown widget and processed events
 * first, since the layout has given no final sizes before that.
 */
#include "preferences/views/PreferencesRows.h"
#include "ui/SettingsPageKit.h"
#include "support/HubOnFakes.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace SettingsPageKit;
using namespace PreferencesRows;

namespace {

// A missing entry and one that is not a JSON object both give an empty object, so a caller that
// compares two snapshots has to make sure the first one is not empty.
QJsonObject storedSettings(HubOnFakes& hub) {
    const auto blob = hub.defaults.data(AppState::kSettingsKey);
    return blob ? QJsonDocument::fromJson(*blob).object() : QJsonObject{};
}

// Only the keys of `after` are walked. A key that is new there counts as changed, because value()
// gives Undefined for it in `before`; a key that has disappeared is not reported.
QStringList keysChanged(const QJsonObject& before, const QJsonObject& after) {
    QStringList keys;
    for (auto it = after.begin(); it != after.end(); ++it)
        if (before.value(it.key()) != it.value()) keys << it.key();
    return keys;
}

}  // namespace

TEST(SettingsPageKit, ASwitchRowWritesExactlyItsFieldAndSavesAtOnce) {
    HubOnFakes hub;
    PreferencesModel& model = *hub.preferences();
    // Storing once first puts every field into the JSON. Without this snapshot the click's save
    // would make all the fields look new, and not just the one it changed.
    model.storeSettings(model.settings());
    const QJsonObject before = storedSettings(hub);
    ASSERT_FALSE(before.isEmpty());

    // The row is declared after the hub and is therefore destroyed first, while the model it is
    // bound to still exists.
    std::unique_ptr<ToggleRow> row(boundToggleRow(model, {"Powiadom", "Notify"}, {"Szczegół", "Detail"},
                                                  &VaneSettings::notifyOnKill));
    ASSERT_TRUE(row->toggle()->isChecked());
    QSignalSpy changes(&model, &PreferencesModel::changed);
    const int writes = hub.defaults.writes;
    row->toggle()->click();

    EXPECT_FALSE(hub.state().settings().notifyOnKill);
    EXPECT_EQ(keysChanged(before, storedSettings(hub)), QStringList{"notifyOnKill"});
    // No event loop has run since the click, so a higher count shows that saving is not put off.
    // The number of writes is left open.
    EXPECT_GT(hub.defaults.writes, writes);
    EXPECT_GE(changes.count(), 1);

    // A change made elsewhere shows on the switch without writing anything.
    const int writesAfterClick = hub.defaults.writes;
    VaneSettings other = model.settings();
    other.notifyOnKill = true;
    // This sets the hub's settings without saving them. If the row took its own update for a
    // user's click, it would write the value back and the counter would rise.
    hub.state().setSettings(other);
    EXPECT_TRUE(row->toggle()->isChecked());
    EXPECT_EQ(hub.defaults.writes, writesAfterClick);
}

TEST(SettingsPageKit, WritingTheValueAFieldAlreadyHoldsStillSaves) {
    HubOnFakes hub;
    PreferencesModel& model = *hub.preferences();
    const int writes = hub.defaults.writes;
    // The field is given its present value, so an early return for equal values would leave the
    // counter where it was and fail the test.
    writeSetting(model, &VaneSettings::showSystemStats, model.settings().showSystemStats);
    EXPECT_GT(hub.defaults.writes, writes);
}

TEST(SettingsPageKit, TextsFollowTheInterfaceLanguage) {
    HubOnFakes hub;
    SettingsGroup group({"Start", "Startup"});
    ToggleRow row({"Tytuł", "Title"}, {"Opis", "Detail"});
    EXPECT_EQ(group.titleLabel()->text(), "Startup");
    EXPECT_EQ(row.toggle()->accessibleName(), "Title");
    EXPECT_EQ(row.toggle()->accessibleDescription(), "Detail");

    LocalizationManager::shared().setSelectedLanguage(AppLanguage::Polish);
    EXPECT_EQ(group.titleLabel()->text(), "Start");
    EXPECT_EQ(row.toggle()->accessibleName(), "Tytuł");
    QStringList texts;
    for (QLabel* label : row.findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains("Opis")) << texts.join('|').toStdString();
}

TEST(SettingsPageKit, RowsThatOpenATabSelectIt) {
    HubOnFakes hub;
    PreferencesModel& model = *hub.preferences();
    // Starting from a different tab makes sure that the selection seen later comes from the click.
    model.setSelectedPreferencesTab(PreferencesTab::general);

    std::unique_ptr<QWidget> explanation(accessExplanation({"Dlaczego", "Why"}, model));
    QPushButton* button = explanation->findChild<QPushButton*>();
    ASSERT_NE(button, nullptr);
    // "&&" is how a button shows "&" rather than taking it as a mnemonic mark.
    EXPECT_EQ(button->text(), QString("Access statuses && settings…"));
    button->click();
    EXPECT_EQ(model.selectedPreferencesTab(), PreferencesTab::access);

    std::unique_ptr<QWidget> navigation(navigationRow({"", ""}, "paintpalette", PreferencesTab::appearance, model));
    // The row names the page as the sidebar does.
    EXPECT_EQ(navigation->accessibleName(), preferencesTabTitle(PreferencesTab::appearance));
    // The row is never shown, so no window gives it a size. At 400 px wide, the click at x 390
    // lands inside it, 10 px from its right edge.
    navigation->resize(400, 60);
    // The empty space of the row answers the click too.
    QTest::mouseClick(navigation.get(), Qt::LeftButton, {}, QPoint(390, 5));
    EXPECT_EQ(model.selectedPreferencesTab(), PreferencesTab::appearance);
}

TEST(SettingsPageKit, ALongDetailWrapsInsteadOfBeingCut) {
    HubOnFakes hub;
    SettingsGroup group({"G", "G"});
    const QString longText = QString("word ").repeated(80);
    group.addRow(new ToggleRow({"T", "T"}, {longText, longText}));
    group.addRow(new ToggleRow({"U", "U"}, {"d", "d"}));
    group.resize(400, 10);
    group.adjustSize();
    // The height is asked for at the final width, because wrapped text needs more of it in a
    // narrow group. A result that is not positive means the layout offers no such height, and the
    // size hint is used.
    group.resize(400, group.heightForWidth(400) > 0 ? group.heightForWidth(400) : group.sizeHint().height());
    group.show();
    QApplication::processEvents();
    QLabel* detail = nullptr;
    for (QLabel* label : group.findChildren<QLabel*>())
        if (label->text() == longText) detail = label;
    ASSERT_NE(detail, nullptr);
    EXPECT_TRUE(detail->wordWrap());
    // The text has 80 words, or 400 characters, which cannot fit into three lines at this width. A
    // label cut to one line would stay far below the limit.
    EXPECT_GT(detail->height(), 3 * detail->fontMetrics().height());
    // Two rows, one divider between them.
    EXPECT_EQ(group.box()->count(), 3);
}

TEST(SettingsPageKit, ADetailIsAsTallAsItsLinesAtTheWidthItIsGiven) {
    // A row laid out once, at widths where its detail takes more lines than at the width of its
    // size hint: the layout must ask the detail's height for the width it really gets.
    HubOnFakes hub;
    const QString text = QString("word ").repeated(40).trimmed();
    // Each width gets a new window, so the first layout is the one tested. Resizing a single
    // window could correct a wrong height on a later pass.
    for (int width : {260, 340, 480}) {
        SCOPED_TRACE(width);
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* group = new SettingsGroup({"G", "G"});
        group->addRow(new ToggleRow({"T", "T"}, {text, text}));
        group->addRow(note({text, text}, QStringLiteral("info.circle")));
        column->addWidget(group);
        // The stretch takes up what is left of the 2000 px. Otherwise the labels could be pulled
        // taller than their text, and the check below would pass for the wrong reason.
        column->addStretch(1);
        window.resize(width, 2000);
        window.show();
        QApplication::processEvents();
        int details = 0;
        for (QLabel* label : group->findChildren<QLabel*>()) {
            if (label->text() != text) continue;
            ++details;
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->width() << " px wide";
        }
        // One detail belongs to the switch row and one to the note. The count also fails if the
        // loop matched no label and so compared nothing.
        EXPECT_EQ(details, 2);
    }
}
