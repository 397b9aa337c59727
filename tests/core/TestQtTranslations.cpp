// Qt's own texts follow the interface language: a message box's buttons, a file chooser's labels
// and a text field's menu read Polish while the interface is Polish and English after a switch.
#include "core/QtTranslations.h"
#include "support/ScopedLanguage.h"
#include "support/TestEnv.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <gtest/gtest.h>
#include <memory>

namespace {

// One text from each of three widgets: message box, file chooser and text field.
struct QtTexts {
    QString cancel, lookIn, undo;
};

// Builds new widgets on each call, so the texts are looked up in the language of that moment. A
// label or menu entry that isn't found gives an empty string, which fails the comparison instead
// of crashing.
QtTexts qtTextsNow() {
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    QFileDialog chooser;
    // A native chooser would have no Qt label to find.
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    auto* lookIn = chooser.findChild<QLabel*>(QStringLiteral("lookInLabel"));
    QLineEdit field;
    // The caller owns the menu that createStandardContextMenu returns.
    std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    // Menu texts may carry a shortcut after a tab; only the part before it is compared.
    return {box.button(QMessageBox::Cancel)->text(), lookIn ? lookIn->text() : QString(),
            menu->actions().value(0) ? menu->actions().value(0)->text().section(u'\t', 0, 0) : QString()};
}

TEST(QtTranslations, QtsOwnTextsFollowTheInterfaceLanguageBothWays) {
    ScopedLanguage polish("pl");
    QtTranslations translations(LocalizationManager::shared());
    QSignalSpy ready(&translations, &QtTranslations::ready);
    // wait() sees only signals emitted while it runs, so ready has to come through the event loop,
    // not from the constructor.
    ASSERT_TRUE(ready.wait(scaledWaitMs(10000)));
    const struct {
        AppLanguage language;
        QtTexts expected;
    } cases[] = {
        {AppLanguage::Polish, {"Anuluj", "Szukaj w:", "&Cofnij"}},
        {AppLanguage::English, {"Cancel", "Look in:", "&Undo"}},
        {AppLanguage::Polish, {"Anuluj", "Szukaj w:", "&Cofnij"}},
    };
    // Polish comes twice, to show that the catalogue can be installed again after its removal.
    for (const auto& c : cases) {
        LocalizationManager::shared().setSelectedLanguage(c.language);
        const bool polishNow = c.language == AppLanguage::Polish;
        SCOPED_TRACE(polishNow ? "pl" : "en");
        // Checked with no event loop in between: the switch must take effect at once.
        EXPECT_EQ(translations.isInstalled(), polishNow);
        const QtTexts shown = qtTextsNow();
        EXPECT_EQ(shown.cancel, c.expected.cancel);
        EXPECT_EQ(shown.lookIn, c.expected.lookIn);
        EXPECT_EQ(shown.undo, c.expected.undo);
    }
}

TEST(QtTranslations, AMissingCatalogueLeavesQtsTextsInEnglish) {
    ScopedLanguage polish("pl");
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    QtTranslations translations(LocalizationManager::shared(), empty.path());
    QSignalSpy ready(&translations, &QtTranslations::ready);
    // ready is emitted even when no catalogue was found, so waiting for it still ends.
    ASSERT_TRUE(ready.wait(scaledWaitMs(10000)));
    EXPECT_FALSE(translations.isInstalled());
    EXPECT_EQ(qtTextsNow().cancel, "Cancel");
}

TEST(QtTranslations, GoneBeforeTheCatalogueIsReadItLeavesQtAsItWas) {
    ScopedLanguage polish("pl");
    { QtTranslations translations(LocalizationManager::shared()); }
    // The read still finishes on the pool; its result finds no owner.
    QThreadPool::globalInstance()->waitForDone();
    // Delivers whatever the finished read queued for this thread, so a late installation would
    // show in the next check.
    QCoreApplication::processEvents();
    EXPECT_EQ(qtTextsNow().cancel, "Cancel");
}

}  // namespace
