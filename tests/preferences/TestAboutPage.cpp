// tolvane-test: display
// The About page against a real X clipboard: "Copy Report" puts exactly the report on the
// clipboard (read back with xclip), with the program's version, and confirms only what the
// clipboard really holds. Also the Help page's group and the facts shown.
#include "platform/linux/XcbPasteboard.h"
#include "preferences/SystemInfoProvider.h"
#include "preferences/views/AboutPage.h"
#include "preferences/views/HelpPage.h"
#include "support/FakePasteboard.h"
#include "support/ScopedLanguage.h"
#include "support/TestEnv.h"
#include "ui/ElidedLabel.h"

#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// This process owns the clipboard and answers xclip from its event loop, so the wait keeps it
// running instead of blocking it.
QString xclipOut() {
    QProcess p;
    p.start("/usr/bin/xclip", {"-o", "-selection", "clipboard"});
    if (!waitUntil([&] { return p.state() == QProcess::NotRunning; })) {
        p.kill();
        p.waitForFinished(scaledWaitMs(30000));
        return QStringLiteral("<no answer>");
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString text(QWidget& page, const char* name) {
    QLabel* label = page.findChild<QLabel*>(name);
    if (auto* elided = qobject_cast<ElidedLabel*>(label)) return elided->fullText();
    return label ? label->text() : QStringLiteral("<missing %1>").arg(name);
}

// A clipboard that another program may take over as soon as a write was accepted.
class ContestedPasteboard : public FakePasteboard {
public:
    bool takenAfterWrite = false;
    bool write(const PasteboardFormats& content) override {
        const bool accepted = FakePasteboard::write(content);
        if (takenAfterWrite) copyFrom({{"text/plain", "someone else's text"}});
        return accepted;
    }
};

}  // namespace

TEST(AboutPage, CopyReportPutsTheExactReportOnTheClipboardAndThenSaysCopied) {
    ScopedLanguage english("en");
    XcbPasteboard pasteboard;
    AboutPage page({&pasteboard, {}, {}, {}});
    page.show();

    EXPECT_EQ(text(page, "versionBadge"), "v" + SystemInfoProvider::appVersion());
    EXPECT_EQ(page.copyButton()->text(), "Copy Report");
    // The report names the uptime in minutes: a minute may turn while the page copies.
    const QString reportBefore = SystemInfoProvider::diagnosticReport();
    page.copyButton()->click();
    ASSERT_TRUE(waitUntil([&] { return page.copyButton()->text() != "Copy Report"; }));
    EXPECT_EQ(page.copyButton()->text(), "Copied!");

    QString onClipboard;
    ASSERT_TRUE(waitUntil([&] {
        onClipboard = xclipOut();
        return onClipboard == reportBefore || onClipboard == SystemInfoProvider::diagnosticReport();
    })) << onClipboard.toStdString();
    EXPECT_TRUE(onClipboard.contains("- App: Tolvane " + SystemInfoProvider::appVersion() + " ("));
}

TEST(AboutPage, CopiedIsShownOnlyWhenTheClipboardGivesTheReportBack) {
    ScopedLanguage english("en");
    ContestedPasteboard pasteboard;
    AboutPage page({&pasteboard, {}, [] { return QStringLiteral("### report"); }, {}});

    // The read-back is still under way: nothing is confirmed yet.
    pasteboard.holdReads = true;
    page.copyButton()->click();
    EXPECT_EQ(page.copyButton()->text(), "Copy Report");
    pasteboard.finishReads();
    EXPECT_EQ(page.copyButton()->text(), "Copied!");
    EXPECT_EQ(pasteboard.value("text/plain"), "### report");

    // Another program takes the clipboard right after the write was accepted.
    pasteboard.takenAfterWrite = true;
    page.copyButton()->click();
    pasteboard.finishReads();
    EXPECT_EQ(page.copyButton()->text(), "Report not copied");

    // The clipboard refuses the write.
    pasteboard.takenAfterWrite = false;
    pasteboard.holdReads = false;
    pasteboard.refuseWrites = true;
    page.copyButton()->click();
    EXPECT_EQ(page.copyButton()->text(), "Report not copied");
}

TEST(AboutPage, FactsAreTheMachinesAndFollowTheLanguage) {
    ScopedLanguage polish("pl");
    FakePasteboard pasteboard;
    AboutPage page({&pasteboard, {}, {}, {}});
    const QString os = SystemInfoProvider::osName();
    const QString kernel = SystemInfoProvider::kernelRelease();
    EXPECT_EQ(text(page, "fact-os"), os + QString::fromUtf8(" (Jądro ") + kernel + ")");
    EXPECT_EQ(text(page, "fact-host"), SystemInfoProvider::hostName());
    EXPECT_EQ(text(page, "fact-processor"),
              SystemInfoProvider::cpuBrand() + " (" + SystemInfoProvider::architecture() + ")");
    // The count's own form: a 2-, 3- or 4-core machine has "rdzenie", not "rdzeni".
    const int cores = SystemInfoProvider::activeCores();
    const bool few = cores % 10 >= 2 && cores % 10 <= 4 && (cores % 100 < 12 || cores % 100 > 14);
    const QString polishCores = cores == 1 ? QString::fromUtf8("rdzeń") : few ? "rdzenie" : "rdzeni";
    EXPECT_EQ(text(page, "fact-cores"), QString::number(cores) + " " + polishCores);
    EXPECT_EQ(page.copyButton()->text(), "Kopiuj raport");
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::English);
    EXPECT_EQ(text(page, "fact-cores"), QString::number(cores) + (cores == 1 ? " core" : " cores"));
    EXPECT_EQ(text(page, "fact-os"), os + " (Kernel " + kernel + ")");
    EXPECT_EQ(page.copyButton()->text(), "Copy Report");
}

// A long system name in Polish, on a narrow window: the value breaks only at its spaces (the kernel
// version stays whole), never runs past the card and keeps the whole of it in its tool tip.
TEST(AboutPage, ALongSystemNameBreaksOnlyAtSpaces) {
    ScopedLanguage polish("pl");
    FakePasteboard pasteboard;
    const QString kernel = "6.18.44-fc-v2836-generic-with-a-much-longer-local-version-suffix-x86_64";
    const QString os =
        "Fedora Linux 43 (Workstation Edition Prerelease) (" + QString::fromUtf8("Jądro ") + kernel + ")";
    AboutPage page({&pasteboard, {}, {}, [&] { return os; }});
    for (const int width : {900, 640, 520}) {
        SCOPED_TRACE(width);
        page.resize(width, 900);
        page.show();
        ASSERT_TRUE(waitUntil([&] { return page.isVisible(); }));
        QCoreApplication::processEvents();
        auto* value = page.findChild<ElidedLabel*>("fact-os");
        ASSERT_TRUE(value);
        EXPECT_EQ(value->fullText(), os);
        EXPECT_EQ(value->toolTip(), Qt::convertFromPlainText(os, Qt::WhiteSpaceNormal));
        EXPECT_EQ(value->accessibleName(), os);
        const QStringList words = os.split(' ');
        const QStringList lines = value->text().split('\n');
        EXPECT_LE(lines.size(), 3);
        for (const QString& line : lines) {
            EXPECT_LE(value->fontMetrics().horizontalAdvance(line), value->contentsRect().width())
                << line.toStdString();
            // Whole words, but for the last one of a cut line.
            QStringList shown = line.split(' ');
            if (line.endsWith(QChar(0x2026))) shown.removeLast();
            for (const QString& word : shown) EXPECT_TRUE(words.contains(word)) << line.toStdString();
        }
        const QRect card = value->parentWidget()->rect();
        EXPECT_TRUE(card.contains(value->geometry())) << width;
    }
}

TEST(HelpPage, OneGroupOfThreeFixedTipsInEitherLanguage) {
    ScopedLanguage english("en");
    std::unique_ptr<QWidget> page(HelpPage::makePage());
    QStringList texts;
    for (QLabel* label : page->findChildren<QLabel*>())
        if (!label->text().isEmpty()) texts << label->text();
    EXPECT_TRUE(texts.contains("Getting Started"));
    EXPECT_TRUE(texts.contains("Add your first project"));
    EXPECT_TRUE(texts.contains("Turn on Clipboard History in the panel, then open it with its shortcut (Alt+V by "
                               "default; change it in Shortcuts)."));
    EXPECT_TRUE(texts.contains("On the System & Battery page, choose when local development servers should stop."));
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::Polish);
    QStringList polish;
    for (QLabel* label : page->findChildren<QLabel*>()) polish << label->text();
    EXPECT_TRUE(polish.contains("Pierwsze kroki"));
    EXPECT_TRUE(polish.contains(QString::fromUtf8("Włącz Historię schowka w panelu i otwieraj ją skrótem (domyślnie "
                                                  "Alt+V; zmienisz go na stronie Skróty klawiszowe).")));
}
