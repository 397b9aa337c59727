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
#include <QAccessible>
#include <QVBoxLayout>
#include "support/TestEnv.h"

#include <functional>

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

void typeLimit(QLineEdit* field, const QString& text, Qt::Key last) {
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, last);
}

// The limit is stored the same however the field gets its text: typed and confirmed, typed and
// left with Tab, or written by assistive technology into the field without the focus (a reader's
// whole new text, or its value), where no leaving of the field ever comes. A text that is no number
// stores nothing.
TEST(ClipboardHistoryPage, TheLimitIsStoredTypedOrWrittenByAReaderWithoutTheFocus) {
    const struct {
        const char* name;
        std::function<void(QLineEdit*, const QString&)> write;
    } ways[] = {
        {"typed, Return", [](QLineEdit* field, const QString& text) { typeLimit(field, text, Qt::Key_Return); }},
        {"typed, Tab away", [](QLineEdit* field, const QString& text) { typeLimit(field, text, Qt::Key_Tab); }},
        {"a reader's new text without the focus",
         [](QLineEdit* field, const QString& text) {
             QAccessibleInterface* face = QAccessible::queryAccessibleInterface(field);
             ASSERT_TRUE(face && face->editableTextInterface() && face->textInterface());
             face->editableTextInterface()->replaceText(0, face->textInterface()->characterCount(), text);
         }},
        {"a reader's value without the focus",
         [](QLineEdit* field, const QString& text) {
             QAccessibleInterface* face = QAccessible::queryAccessibleInterface(field);
             ASSERT_TRUE(face);
             face->setText(QAccessible::Value, text);
         }},
    };
    for (const auto& way : ways) {
        for (const auto& [text, stored] : {std::pair{QStringLiteral("10"), qint64(10)},
                                           std::pair{QStringLiteral("0"), qint64(1)},
                                           std::pair{QStringLiteral("ten"), qint64(50)}}) {
            ClipboardRig rig;
            LiveClipboardManager& manager = rig.makeManager(false, 50);
            StoringModel model(manager);
            model.m_settings.clipboardMaxItems = 50;
            QWidget window;
            auto* page = new ClipboardHistoryPage(model, manager, false, &window);
            auto* other = new QLineEdit(&window);  // where Tab goes
            auto* column = new QVBoxLayout(&window);
            column->addWidget(page);
            column->addWidget(other);
            window.show();
            window.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window, scaledWaitMs(5000)));
            other->setFocus();
            way.write(page->limitField(), text);
            QCoreApplication::processEvents();
            const std::string where = std::string(way.name) + " " + text.toStdString();
            EXPECT_EQ(model.settings().clipboardMaxItems, stored) << where;
            // A number shows as it is stored, the field left (a text on its way to a number, which
            // a reader may write in two steps, stays until then).
            if (!page->limitField()->hasFocus() && text != QStringLiteral("ten")) {
                EXPECT_EQ(page->limitField()->text(), QString::number(stored)) << where;
            }
        }
    }
}

}  // namespace
