// The Clipboard page on the real clipboard history (fake pasteboard): lowering the limit trims a
// stored history at once, pinned entries stay, and "Clear Unpinned" leaves only those.
#include "../clipboard/ClipboardRig.h"
#include "preferences/views/ClipboardHistoryPage.h"
#include "preferences/views/PreferencesModel.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTest>

namespace {

// Stores the way the program does: the record, then the history is configured with it.
class StoringModel : public PreferencesModel {
public:
    explicit StoringModel(ClipboardManager& manager) : m_manager(manager) {}
    PreferencesTab selectedPreferencesTab() const override { return PreferencesTab::clipboardHistory; }
    void setSelectedPreferencesTab(PreferencesTab) override {}
    const VaneSettings& settings() const override { return m_settings; }
    void storeSettings(const VaneSettings& settings) override {
        m_settings = settings;
        emit changed();
        m_manager.configure(settings.enableClipboardHistory, int(settings.clipboardMaxItems));
    }
    QWidget* makePage(PreferencesTab) override { return nullptr; }
    void showDevelopmentPanel() override {}

    VaneSettings m_settings;

private:
    ClipboardManager& m_manager;
};

// 50 entries, newest first, every tenth pinned.
void writeHistory(const QString& folder) {
    QJsonArray list;
    const QDateTime newest = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < 50; ++i) {
        ClipboardEntry e;
        e.id = QUuid::createUuid();
        e.text = QStringLiteral("item %1").arg(i);
        e.timestamp = newest.addSecs(-60 * i);
        e.isPinned = i % 10 == 3;
        list.append(e.toJson());
    }
    QDir().mkpath(folder);
    QSaveFile file(folder + "/clipboard.json");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(list).toJson());
    ASSERT_TRUE(file.commit());
}

TEST(ClipboardHistoryPage, LoweringTheLimitTrimsToTheLimitPlusThePinnedAndClearingKeepsThePinned) {
    ClipboardRig rig;
    writeHistory(rig.folder);
    LiveClipboardManager& manager = rig.makeManager(false, 50);
    ASSERT_EQ(manager.history().size(), 50);
    StoringModel model(manager);
    model.m_settings.clipboardMaxItems = 50;
    ClipboardHistoryPage page(model, manager, false);
    page.show();
    EXPECT_EQ(page.savedCount()->text(), "In history: 50");
    EXPECT_TRUE(page.clearButton()->isEnabled());

    page.limitField()->setFocus();
    page.limitField()->selectAll();
    QTest::keyClicks(page.limitField(), "10");
    QTest::keyClick(page.limitField(), Qt::Key_Return);

    EXPECT_EQ(model.settings().clipboardMaxItems, 10);
    QStringList kept;
    int pinned = 0;
    for (const ClipboardEntry& e : manager.history()) {
        kept << e.text;
        pinned += e.isPinned;
    }
    EXPECT_EQ(pinned, 5);
    EXPECT_EQ(manager.history().size(), 15);
    // The newest unpinned ones stay.
    for (const char* text : {"item 0", "item 1", "item 2", "item 4", "item 10"})
        EXPECT_TRUE(kept.contains(text)) << text;
    EXPECT_FALSE(kept.contains("item 11"));
    EXPECT_TRUE(kept.contains("item 43"));
    EXPECT_EQ(rig.storedJson().size(), 15);
    EXPECT_EQ(page.savedCount()->text(), "In history: 15");

    QTest::mouseClick(page.clearButton(), Qt::LeftButton);
    EXPECT_EQ(manager.history().size(), 5);
    for (const ClipboardEntry& e : manager.history()) EXPECT_TRUE(e.isPinned) << e.text.toString().toStdString();
    EXPECT_EQ(page.savedCount()->text(), "In history: 5");
    EXPECT_FALSE(page.clearButton()->isEnabled());
}

}  // namespace
