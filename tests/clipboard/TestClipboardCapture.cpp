#include "ClipboardOlderHistory.h"
#include "ClipboardRig.h"

#include "clipboard/ClipboardCardContent.h"
#include "clipboard/ClipboardImageWork.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

int unixMode(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// The manager as the program starts it, the clipboard holding `atStart`, whose read waits for
// finishReads().
ClipboardHistoryStore& startWithReadHeld(ClipboardRig& rig, const PasteboardFormats& atStart) {
    rig.pasteboard.copyFrom(atStart);
    rig.pasteboard.holdReads = true;
    rig.manager = std::make_unique<LiveClipboardManager>(
        LiveClipboardManager::Services{&rig.pasteboard, &rig.codec, &rig.windows, &rig.language.defaults, rig.folder,
                                       rig.home.path() + "/tmp"},
        500, false, true);
    return rig.manager->historyStore();
}

class ClipboardCapture : public ::testing::Test {
protected:
    ClipboardRig rig;
    void SetUp() override { rig.makeManager(); }
};

}  // namespace

TEST_F(ClipboardCapture, RecordsTextWithItsRichFormsAndSource) {
    rig.pasteboard.copyFrom({{"text/plain", "hello"}, {"text/rtf", "{\\rtf1 hello}"}, {"text/html", "<b>hello</b>"}});
    rig.poll();
    ASSERT_EQ(rig.manager->history().size(), 1);
    const ClipboardEntry e = rig.manager->history().first();
    EXPECT_EQ(e.text, "hello");
    EXPECT_EQ(e.rtfData, QByteArray("{\\rtf1 hello}"));
    EXPECT_EQ(e.htmlData, QByteArray("<b>hello</b>"));
    EXPECT_EQ(e.sourceApp, QString("Text Editor"));
    EXPECT_EQ(e.sourceDesktopId, QString("org.gnome.TextEditor"));
    EXPECT_EQ(e.sourceWindowTitle, QString("notes.txt"));
    EXPECT_FALSE(e.isImage);
    const QJsonArray stored = rig.storedJson();
    ASSERT_EQ(stored.size(), 1) << rig.manager->storageNotice().value_or("no notice").toStdString();
    EXPECT_EQ(stored[0].toObject()["id"].toString(), e.id.toString(QUuid::WithoutBraces).toUpper());
    for (const char* file : {"/clipboard.sqlite", "/clipboard.sqlite-wal"})
        EXPECT_EQ(unixMode(rig.folder + file), 0600) << file;
    EXPECT_EQ(unixMode(rig.folder), 0700);
}

TEST_F(ClipboardCapture, SourceIsTheSelectionOwnersWindowBeforeTheActiveOne) {
    rig.windows.owners.insert(77, DesktopWindow{13, 600, "org.kde.kate", "Kate", "a.cpp"});
    rig.pasteboard.copyFrom({{"text/plain", "int a;"}}, 77);
    rig.poll();
    ASSERT_EQ(rig.manager->history().size(), 1);
    EXPECT_EQ(rig.manager->history().first().sourceDesktopId, QString("org.kde.kate"));
}

// Window identities as the X11 backend builds them: a desktop id when one is installed under the
// window's class, else the class itself; the WM_CLASS instance and class travel along.
TEST(ClipboardIgnoreList, NamesApplicationsByIdLastPartOrWindowClass) {
    auto window = [](const char* appId, const char* instance, const char* windowClass) {
        DesktopWindow w{1, 2, appId, "", ""};
        w.windowInstance = instance;
        w.windowClass = windowClass;
        return w;
    };
    const QStringList defaults = LiveClipboardManager::defaultBlockedDesktopIds();
    const QStringList oldStored{"org.keepassxc.KeePassXC", "1password", "bitwarden", "org.gnome.World.Secrets"};
    struct Case {
        const char* name;
        DesktopWindow window;
        QStringList ignored;
        bool ignoredSource;
    } const cases[] = {
        {"KeePassXC by class", window("KeePassXC", "keepassxc", "KeePassXC"), defaults, true},
        {"KeePassXC by desktop id", window("org.keepassxc.KeePassXC", "keepassxc", "KeePassXC"), defaults, true},
        {"Bitwarden (deb)", window("Bitwarden", "bitwarden", "Bitwarden"), defaults, true},
        {"Bitwarden (Flathub)", window("com.bitwarden.desktop", "bitwarden", "Bitwarden"), defaults, true},
        {"1Password", window("1Password", "1password", "1Password"), defaults, true},
        {"GNOME Secrets", window("org.gnome.World.Secrets", "secrets", "Secrets"), defaults, true},
        {"Seahorse", window("Seahorse", "seahorse", "Seahorse"), defaults, true},
        {"Seahorse by desktop id", window("org.gnome.seahorse.Application", "seahorse", "Seahorse"), defaults, true},
        {"KWalletManager", window("kwalletmanager5", "kwalletmanager5", "kwalletmanager5"), defaults, true},
        {"KWalletManager 6", window("org.kde.kwalletmanager", "kwalletmanager", "kwalletmanager"), defaults, true},
        {"an editor", window("org.gnome.TextEditor", "gnome-text-editor", "Gnome-text-editor"), defaults, false},
        {"a terminal", window("XTerm", "xterm", "XTerm"), defaults, false},
        // A last part that names no application on its own does not match alone.
        {"another desktop", window("com.example.desktop", "example", "Example"), defaults, false},
        {"another Application", window("org.example.Application", "example", "Example"), defaults, false},
        // The list stored before keeps working, now for the class names too.
        {"stored list, KeePassXC by class", window("KeePassXC", "keepassxc", "KeePassXC"), oldStored, true},
        {"stored list, Secrets by class", window("Secrets", "secrets", "Secrets"), oldStored, true},
        {"stored list, Bitwarden", window("Bitwarden", "bitwarden", "Bitwarden"), oldStored, true},
        {"a user's entry in another case", window("org.mozilla.firefox", "Navigator", "firefox"), {"Firefox"}, true},
        {"an empty entry", window("", "", ""), {""}, false},
        {"empty list", window("KeePassXC", "keepassxc", "KeePassXC"), {}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LiveClipboardManager::isIgnoredSource(c.ignored, c.window), c.ignoredSource) << c.name;
}

TEST_F(ClipboardCapture, CopyFromAPasswordManagerKnownByItsClassIsNotRecorded) {
    DesktopWindow keepassxc{30, 700, "KeePassXC", "KeePassXC", "Passwords.kdbx"};
    keepassxc.windowInstance = "keepassxc";
    keepassxc.windowClass = "KeePassXC";
    rig.copyText("hunter2", keepassxc);
    EXPECT_TRUE(rig.manager->history().isEmpty());
    // A list stored by an earlier version is read as before and still keeps it out.
    rig.language.defaults.setValue("Clipboard.blockedApps", QJsonArray{"org.keepassxc.KeePassXC", "1password"});
    rig.makeManager();
    rig.copyText("hunter3", keepassxc);
    rig.copyText("plain", rig.editor);
    EXPECT_EQ(rig.texts(), QStringList{"plain"});
}

TEST_F(ClipboardCapture, RepeatsAndTwins) {
    rig.copyText("one", rig.editor);
    rig.copyText("two", rig.editor);
    const QUuid newest = rig.manager->history().first().id;
    rig.copyText("two", rig.editor);  // the newest again: nothing changes
    EXPECT_EQ(rig.manager->history().first().id, newest);
    rig.copyText("one", rig.editor);  // an older unpinned twin moves to the head as a new entry
    EXPECT_EQ(rig.texts(), (QStringList{"one", "two"}));
    rig.manager->togglePin(rig.manager->history()[1].id);
    rig.copyText("three", rig.editor);
    rig.copyText("two", rig.editor);  // a pinned twin stays, an unpinned copy goes to the head
    EXPECT_EQ(rig.texts(), (QStringList{"two", "three", "one", "two"}));
    // Same text, other rich form: a different entry.
    rig.pasteboard.copyFrom({{"text/plain", "two"}, {"text/html", "<i>two</i>"}});
    rig.poll();
    EXPECT_EQ(rig.manager->history().size(), 5);
}

// Long copies are matched by their whole content, never by the beginning the list holds: two
// texts that differ only past it are two entries, equal ones one, also after a restart.
TEST_F(ClipboardCapture, LongCopiesAreMatchedByTheirWholeContent) {
    const QString head = QString("shared beginning ").repeated(40);
    const QString one = head + "one", two = head + "two";
    rig.copyText(one, rig.editor);
    rig.copyText(two, rig.editor);
    ASSERT_EQ(rig.manager->history().size(), 2);
    EXPECT_EQ(rig.manager->history()[0].text, rig.manager->history()[1].text);  // the same card
    const QUuid twoId = rig.manager->history().first().id;
    rig.copyText(two, rig.editor);  // the newest again: nothing changes
    EXPECT_EQ(rig.manager->history().first().id, twoId);
    rig.copyText("between", rig.editor);
    rig.copyText(one, rig.editor);  // an older copy moves to the head as a new entry
    ASSERT_EQ(rig.manager->history().size(), 3);

    rig.makeManager();
    rig.manager->togglePin(rig.manager->history().first().id);  // "one", pinned: it stays
    rig.copyText(two, rig.editor);
    rig.copyText(one, rig.editor);
    rig.pasteboard.copyFrom({{"text/plain", two.toUtf8()}, {"text/html", "<i>two</i>"}});  // another rich form
    rig.poll();
    QStringList order;
    for (const ClipboardEntry& e : rig.manager->historyStore().storedEntries())
        order << (e.text == one ? "one" : e.text == two ? (e.htmlData ? "two+html" : "two") : e.text)
                     + (e.isPinned ? " (pinned)" : "");
    EXPECT_EQ(order, (QStringList{"two+html", "one", "two", "one (pinned)", "between"}));
    EXPECT_EQ(rig.manager->history().size(), 5);
}

TEST_F(ClipboardCapture, SensitiveCopiesAreNotRecordedButStillArmTheClearing) {
    ClipboardExtrasConfiguration config;
    config.autoClear = true;
    config.autoClearScope = ClipboardAutoClearScope::sensitive;
    rig.makeExtras(config);

    struct Case {
        const char* name;
        PasteboardFormats formats;
        DesktopWindow from;
    };
    const Case cases[] = {
        {"ignored application", {{"text/plain", "hunter2"}}, rig.keepass},
        {"concealed marker", {{"text/plain", "hunter2"}, {"org.nspasteboard.ConcealedType", ""}}, rig.editor},
        {"transient marker", {{"text/plain", "hunter2"}, {"org.nspasteboard.TransientType", ""}}, rig.editor},
        {"password hint", {{"text/plain", "hunter2"}, {"x-kde-passwordManagerHint", "secret"}}, rig.editor},
    };
    for (const Case& c : cases) {
        rig.windows.active = c.from;
        rig.pasteboard.copyFrom(c.formats);
        rig.poll();
        EXPECT_TRUE(rig.manager->history().isEmpty()) << c.name;
        EXPECT_TRUE(rig.extras->hasPendingClear()) << c.name;
        rig.clock->advance(60'000);
        EXPECT_TRUE(rig.pasteboard.formats.isEmpty()) << c.name;
    }
    // An ordinary copy is recorded and, with this scope, not cleared.
    rig.copyText("plain", rig.editor);
    EXPECT_EQ(rig.texts(), QStringList{"plain"});
    EXPECT_FALSE(rig.extras->hasPendingClear());
    // A hint other than "secret" is no marker.
    rig.pasteboard.copyFrom({{"text/plain", "x"}, {"x-kde-passwordManagerHint", "public"}});
    rig.poll();
    EXPECT_EQ(rig.texts().first(), "x");
}

// Whose copy it is, the selection owner says; the active window never does. A script's copy
// (an owner with no window of its own) while this program's window is active is the script's,
// and is not credited to this program either.
TEST_F(ClipboardCapture, CopiesOfThisProgramAndRecordingOffAreNotRecorded) {
    const DesktopWindow ours{20, rig.windows.pid, "tolvane", "Tolvane", "Preferences"};
    rig.windows.active = ours;
    rig.pasteboard.copyInOwnWindow({{"text/plain", "typed in our field"}});
    rig.poll();
    rig.pasteboard.write({{"text/plain", "written by us"}});
    rig.windows.active = rig.editor;
    rig.poll();
    EXPECT_TRUE(rig.manager->history().isEmpty());

    rig.windows.active = ours;
    rig.pasteboard.copyFrom({{"text/plain", "copied by a script"}}, 91);
    rig.poll();
    ASSERT_EQ(rig.texts(), QStringList{"copied by a script"});
    EXPECT_FALSE(rig.manager->history().first().sourceApp);
    EXPECT_FALSE(rig.manager->history().first().sourceDesktopId);

    rig.manager->configure(false, 40);
    rig.copyText("while off", rig.editor);
    EXPECT_EQ(rig.texts(), QStringList{"copied by a script"});
    EXPECT_FALSE(rig.manager->isPolling());
}

// Past the limit nothing more of a text is taken from its owner: a copy of tens of megabytes
// costs the read no more than the limit.
TEST_F(ClipboardCapture, TextLimitIsFiveMillionBytes) {
    const QByteArray exact(5'000'000, 'a');
    rig.pasteboard.copyFrom({{"text/plain", exact}, {"text/html", exact + "b"}});
    rig.poll();
    ASSERT_EQ(rig.manager->history().size(), 1);
    EXPECT_FALSE(rig.manager->history().first().htmlData.has_value());
    EXPECT_FALSE(rig.manager->storageNotice());
    for (const qsizetype size : {qsizetype(5'000'001), qsizetype(60'000'000)}) {
        SCOPED_TRACE(size);
        rig.pasteboard.copyFrom({{"text/plain", QByteArray(size, 'b')}, {"text/html", QByteArray(size, 'c')}});
        rig.pasteboard.bytesRead = 0;
        rig.poll();
        EXPECT_EQ(rig.manager->history().size(), 1);
        EXPECT_EQ(rig.manager->storageNotice(),
                  QString("Skipped text larger than 5 MB. Original remains in system clipboard."));
        EXPECT_LE(rig.pasteboard.bytesRead, 2 * exact.size());
    }
    rig.copyText("small", rig.editor);
    EXPECT_FALSE(rig.manager->storageNotice());
}

// A copy refused for its size says so, whichever limit refused it: the manager's for text, or
// the reader's cap, past which nothing of a type is read. What else the copy holds is kept.
TEST_F(ClipboardCapture, ACopyTooLargeToReadIsRefusedWithANotice) {
    const QString textNotice = "Skipped text larger than 5 MB. Original remains in system clipboard.";
    const QString imageNotice = "Skipped image larger than 64 MB. Original remains in system clipboard.";
    const QByteArray huge(65, 'x');  // over the reader's cap below
    const QByteArray png = FakeImageCodec::png(2, 2);
    struct Case {
        const char* name;
        PasteboardFormats copy;
        QStringList recorded;  // the history's texts afterwards
        std::optional<QString> notice;
    } const cases[] = {
        {"text", {{"text/plain", huge}}, {"before"}, textNotice},
        // A TIFF rendering beside real text is text, here too large.
        {"text beside a TIFF rendering", {{"text/plain", huge}, {"image/tiff", png}}, {"before"}, textNotice},
        {"image", {{"image/png", huge}}, {"before"}, imageNotice},
        {"image in both forms", {{"image/png", huge}, {"image/tiff", huge}}, {"before"}, imageNotice},
        {"image beside real text", {{"image/png", huge}, {"text/plain", "caption"}}, {"caption", "before"}, std::nullopt},
        {"rich form", {{"text/plain", "plain"}, {"text/html", huge}}, {"plain", "before"}, std::nullopt},
        {"password hint", {{"text/plain", "hunter2"}, {"x-kde-passwordManagerHint", huge}}, {"before"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.makeManager();
        rig.manager->clearAllUnpinned();
        rig.pasteboard.maxTypeBytes = -1;
        rig.copyText("before", rig.editor);
        rig.pasteboard.maxTypeBytes = 64;
        rig.pasteboard.copyFrom(c.copy);
        rig.poll();
        EXPECT_EQ(rig.texts(), c.recorded);
        EXPECT_EQ(rig.manager->storageNotice(), c.notice);
    }
}

// What is on the clipboard at start is most often the newest stored entry. Read before the
// stored list is in, or after, it is compared with that entry and not recorded again; a copy
// that differs is recorded on top of the list.
TEST(ClipboardCaptureAtStart, TheClipboardAtStartIsComparedWithTheStoredHistory) {
    const PasteboardFormats text{{"text/plain", "on the clipboard"}};
    const PasteboardFormats image{{"image/png", FakeImageCodec::png(4, 3)}};
    struct Case {
        const char* name;
        PasteboardFormats stored;  // the newest stored entry
        PasteboardFormats atStart;
        bool readBeforeLoad;
    } const cases[] = {
        {"the same text, read before the list is in", text, text, true},
        {"the same text, read after", text, text, false},
        {"the same image, read before", image, image, true},
        {"the same image, read after", image, image, false},
        {"another text, read before", image, text, true},
    };
    constexpr int kOlder = 120;  // more than the first part of a load: the list comes in two
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClipboardRig rig;
        ASSERT_NO_FATAL_FAILURE(storeOlderHistory(rig.folder, kOlder));
        rig.makeManager(false, 500);
        rig.pasteboard.copyFrom(c.stored);
        rig.poll();
        rig.manager.reset();

        ClipboardHistoryStore& store = startWithReadHeld(rig, c.atStart);
        if (!c.readBeforeLoad) {
            ASSERT_TRUE(waitUntil([&] { return !store.isLoading(); }));
        }
        ASSERT_EQ(store.isLoading(), c.readBeforeLoad);
        rig.pasteboard.finishReads();
        ASSERT_TRUE(waitUntil([&] { return !rig.manager->isBusy(); }));

        const QList<ClipboardEntry> history = rig.manager->history();
        const bool recorded = c.stored != c.atStart;
        ASSERT_EQ(history.size(), kOlder + 1 + (recorded ? 1 : 0));
        EXPECT_EQ(history.first().isImage, c.atStart == image);
        if (recorded) EXPECT_TRUE(history.at(1).isImage);  // the stored newest, under the new copy
        else EXPECT_EQ(history.at(1).text, QString("old %1").arg(kOlder - 1));
        EXPECT_EQ(std::count_if(history.cbegin(), history.cend(), [](const ClipboardEntry& e) { return e.isImage; }),
                  c.stored == image || c.atStart == image ? 1 : 0);
        QList<QUuid> ids, storedIds;
        for (const ClipboardEntry& e : history) ids << e.id;
        for (const ClipboardEntry& e : rig.manager->historyStore().storedEntries()) storedIds << e.id;
        EXPECT_EQ(storedIds, ids);
        if (history.first().isImage) {
            EXPECT_TRUE(QFile::exists(rig.manager->historyStore().imagePath(history.first().id)));
        }
    }
}

// A copy at start of a text stored further down the history, read while the history loads,
// ends as one entry on top, in the list and in the file, whether the stored one was among the
// newest entries or in the rest of the list.
TEST(ClipboardCaptureAtStart, ACopyOfAnOlderEntryEndsAsOneOnTop) {
    constexpr int kOlder = 120;  // more than the first part of a load
    for (const char* atStart : {"old 3", "old 110"}) {
        SCOPED_TRACE(atStart);
        ClipboardRig rig;
        ASSERT_NO_FATAL_FAILURE(storeOlderHistory(rig.folder, kOlder));
        ClipboardHistoryStore& store = startWithReadHeld(rig, {{"text/plain", atStart}});
        ASSERT_TRUE(store.isLoading());
        rig.pasteboard.finishReads();
        ASSERT_TRUE(waitUntil([&] { return !rig.manager->isBusy() && !store.isLoading(); }));

        const QStringList texts = rig.texts();
        EXPECT_EQ(texts.size(), kOlder);
        EXPECT_EQ(texts.first(), atStart);
        EXPECT_EQ(texts.count(atStart), 1);
        EXPECT_EQ(texts.at(1), QString("old %1").arg(kOlder - 1));
        QList<QUuid> ids, storedIds;
        for (const ClipboardEntry& e : rig.manager->history()) ids << e.id;
        for (const ClipboardEntry& e : store.storedEntries()) storedIds << e.id;
        EXPECT_EQ(storedIds, ids);
    }
}

TEST_F(ClipboardCapture, RecordsFilesOnceWhileNewest) {
    rig.pasteboard.copyFrom({{"text/uri-list", "file:///home/ala/a%20b.txt\r\nfile:///home/ala/src/\r\n"},
                             {"text/plain", "/home/ala/a b.txt"}});
    rig.poll();
    ASSERT_EQ(rig.manager->history().size(), 1);
    const ClipboardEntry e = rig.manager->history().first();
    EXPECT_EQ(e.text, "a b.txt, src");
    EXPECT_EQ(e.fileURLs, (QStringList{"file:///home/ala/a%20b.txt", "file:///home/ala/src/"}));
    EXPECT_FALSE(e.rtfData || e.htmlData || e.isImage);
    rig.pasteboard.copyFrom({{"text/uri-list", "file:///home/ala/a%20b.txt\r\nfile:///home/ala/src/\r\n"}});
    rig.poll();
    EXPECT_EQ(rig.manager->history().size(), 1);
}

TEST_F(ClipboardCapture, RecordsImagesWithFileFingerprintAndThumbnail) {
    const QByteArray png = FakeImageCodec::png(4000, 1000, "pixels");
    rig.windows.active = std::nullopt;
    rig.pasteboard.copyFrom({{"image/png", png}});
    rig.poll();
    ASSERT_EQ(rig.manager->history().size(), 1);
    const ClipboardEntry e = rig.manager->history().first();
    EXPECT_TRUE(e.isImage);
    // No window to name: no source is stored, and each language words it when shown.
    EXPECT_EQ(e.text, QString("4000\u00D71000"));
    EXPECT_FALSE(e.sourceApp.has_value());
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::Polish);
    EXPECT_EQ(ClipboardCardContent::sourceName(e), QString::fromUtf8("Nieznana aplikacja"));
    EXPECT_EQ(ClipboardCardContent::imageHeader(e).subtitle, QString::fromUtf8("Nieznane źródło"));
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::English);
    EXPECT_EQ(ClipboardCardContent::sourceName(e), QString("Unknown app"));
    EXPECT_EQ(e.imageWidth, 4000);
    EXPECT_EQ(e.imageHeight, 1000);
    EXPECT_EQ(e.byteSize, png.size());
    EXPECT_EQ(e.imageFingerprint,
              QString(QCryptographicHash::hash(png, QCryptographicHash::Sha256).toHex()));
    // The list holds no thumbnail; the history's file does.
    EXPECT_FALSE(e.thumbnailData);
    EXPECT_TRUE(e.isAbridged);
    EXPECT_EQ(rig.manager->historyStore().storedEntries().first().thumbnailData, QByteArray("JPEG 360x90 q85"));
    QFile file(rig.manager->imagesDirectory() + '/' + e.id.toString(QUuid::WithoutBraces).toUpper() + ".png");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), png);
    EXPECT_EQ(unixMode(file.fileName()), 0600);
    EXPECT_EQ(unixMode(rig.manager->imagesDirectory()), 0700);

    // The same image again is nothing new; from an older place it replaces its twin and file.
    rig.pasteboard.copyFrom({{"image/png", png}});
    rig.poll();
    EXPECT_EQ(rig.manager->history().size(), 1);
    rig.copyText("between", rig.editor);
    rig.pasteboard.copyFrom({{"image/png", png}});
    rig.poll();
    ASSERT_EQ(rig.manager->history().size(), 2);
    EXPECT_NE(rig.manager->history().first().id, e.id);
    rig.manager->historyStore().flush();  // the twin's file goes once its removal is stored
    EXPECT_FALSE(file.exists());
    EXPECT_EQ(rig.manager->history().first().text, QString("Text Editor 4000\u00D71000"));
}

TEST_F(ClipboardCapture, TiffBesideRealTextIsTextAndAloneIsAnImage) {
    rig.pasteboard.copyFrom({{"text/plain", "cell A1"}, {"image/tiff", FakeImageCodec::tiff(10, 10)}});
    rig.poll();
    ASSERT_EQ(rig.manager->history().size(), 1);
    EXPECT_FALSE(rig.manager->history().first().isImage);
    rig.pasteboard.copyFrom({{"text/plain", "  \n"}, {"image/tiff", FakeImageCodec::tiff(10, 20)}});
    rig.poll();
    ASSERT_EQ(rig.manager->history().size(), 2);
    const ClipboardEntry image = rig.manager->history().first();
    EXPECT_TRUE(image.isImage);
    QFile file(rig.manager->imagesDirectory() + '/' + image.id.toString(QUuid::WithoutBraces).toUpper() + ".png");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), FakeImageCodec::png(10, 20));
    // Bytes that do not decode fall back to the text, which is blank here: nothing.
    rig.pasteboard.copyFrom({{"image/png", "garbage"}});
    rig.poll();
    EXPECT_EQ(rig.manager->history().size(), 2);
}

TEST(ClipboardThumbnail, FitsWithinTheLimitWithoutEnlarging) {
    struct Case { QSize in, out; };
    const Case cases[] = {{{4000, 1000}, {360, 90}}, {{200, 100}, {200, 100}}, {{1000, 1}, {360, 1}},
                          {{1, 5000}, {1, 360}}, {{0, 10}, {}}};
    for (const Case& c : cases) EXPECT_EQ(ClipboardImageWork::thumbnailSize(c.in, 360), c.out) << c.in.width();
}

TEST_F(ClipboardCapture, AChangeDuringTheReadIsReadAgain) {
    rig.pasteboard.holdReads = true;
    rig.pasteboard.copyFrom({{"text/plain", "first"}});
    rig.manager->checkPasteboard();
    rig.pasteboard.copyFrom({{"text/plain", "second"}});
    rig.manager->checkPasteboard();  // still reading: waits for the first read
    EXPECT_EQ(rig.pasteboard.readRequests.size(), 1);
    rig.pasteboard.finishReads();    // "first" arrives after "second" was copied: kept, in its place
    EXPECT_EQ(rig.texts(), QStringList{"first"});
    rig.pasteboard.finishReads();    // an answer for a change already handled counts no more
    rig.pasteboard.holdReads = false;
    rig.poll();
    EXPECT_EQ(rig.texts(), (QStringList{"second", "first"}));
}

TEST_F(ClipboardCapture, AnOvertakenCopyIsNeitherRewrittenNorCleared) {
    ClipboardExtrasConfiguration config;
    config.cleanLinks = true;
    config.cleanLinksInClipboard = true;
    rig.makeExtras(config);
    rig.pasteboard.holdReads = true;
    rig.pasteboard.copyFrom({{"text/plain", "https://example.com/?utm_source=x"}});
    rig.manager->checkPasteboard();
    rig.pasteboard.copyFrom({{"text/plain", "newer"}});
    const int writes = rig.pasteboard.writes;
    rig.pasteboard.finishReads();
    EXPECT_EQ(rig.texts(), QStringList{"https://example.com/"});
    EXPECT_EQ(rig.pasteboard.writes, writes);
    EXPECT_EQ(rig.pasteboard.value("text/plain"), "newer");
}

TEST_F(ClipboardCapture, EveryReportedChangeIsReadWithoutPolling) {
    rig.pasteboard.notifies = true;
    rig.makeManager();
    rig.manager->start();
    EXPECT_TRUE(rig.manager->isObserving());
    EXPECT_FALSE(rig.manager->isPolling());
    QStringList copied;
    for (int i = 0; i < 10; ++i) {
        copied.prepend(QString("copy %1").arg(i));
        rig.pasteboard.copyFrom({{"text/plain", copied.first().toUtf8()}});
    }
    EXPECT_EQ(rig.texts(), copied);

    // A read overtaken by a change keeps its copy and is followed by a read of the newer one at once.
    rig.pasteboard.holdReads = true;
    rig.pasteboard.copyFrom({{"text/plain", "overtaken"}});
    rig.pasteboard.copyFrom({{"text/plain", "newer"}});
    rig.pasteboard.finishReads();
    rig.pasteboard.finishReads();
    EXPECT_EQ(rig.texts().mid(0, 2), (QStringList{"newer", "overtaken"}));

    rig.manager->stop();
    rig.pasteboard.holdReads = false;
    rig.pasteboard.copyFrom({{"text/plain", "while stopped"}});
    EXPECT_EQ(rig.texts().first(), "newer");
    rig.manager->start();  // a change made while not watching is read when watching starts
    EXPECT_EQ(rig.texts().first(), "while stopped");
}

TEST_F(ClipboardCapture, TheUnreadableHistoryNoticeStaysUntilSeen) {
    QDir().mkpath(rig.folder);
    QFile file(rig.folder + "/clipboard.json");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{not json");
    file.close();
    rig.pasteboard.copyFrom({{"text/plain", "on the clipboard at start"}});
    rig.makeManager();
    const auto unreadable = rig.manager->storageNotice();
    ASSERT_TRUE(unreadable);
    EXPECT_TRUE(unreadable->startsWith("Could not read the clipboard history.")) << unreadable->toStdString();
    rig.poll();
    rig.copyText("a later copy", rig.editor);
    EXPECT_EQ(rig.texts(), (QStringList{"a later copy", "on the clipboard at start"}));
    EXPECT_EQ(rig.manager->storageNotice(), unreadable);

    // A capture notice comes beside it and goes as before; the first stays.
    rig.pasteboard.copyFrom({{"text/plain", QByteArray(5'000'001, 'a')}});
    rig.poll();
    EXPECT_EQ(rig.manager->storageNotice(),
              *unreadable + "\nSkipped text larger than 5 MB. Original remains in system clipboard.");
    rig.copyText("small", rig.editor);
    EXPECT_EQ(rig.manager->storageNotice(), unreadable);

    rig.manager->dismissStorageNotice();
    EXPECT_FALSE(rig.manager->storageNotice());
    rig.makeManager();  // the damaged file was moved aside: nothing to say at the next start
    EXPECT_FALSE(rig.manager->storageNotice());
}

// An owner that does not answer in time may hide a marker: nothing is kept, but the user is told
// the copy was missed, unless a newer copy overtook it (that one is read instead).
TEST_F(ClipboardCapture, AnOwnerThatDoesNotAnswerInTimeRecordsNothingAndSaysSo) {
    const QString missed = "Could not read the last copy from the clipboard. Copy it again.";
    rig.pasteboard.incompleteReads = true;
    rig.copyText("slow", rig.editor);
    EXPECT_TRUE(rig.manager->history().isEmpty());
    EXPECT_EQ(rig.manager->storageNotice().value_or(QString()), missed);
    EXPECT_TRUE(static_cast<ClipboardManager&>(*rig.manager).lastCopyUnread());
    rig.manager->dismissStorageNotice();

    rig.pasteboard.incompleteReads = false;
    rig.copyText("answered", rig.editor);
    EXPECT_EQ(rig.texts(), QStringList{"answered"});
    EXPECT_FALSE(static_cast<ClipboardManager&>(*rig.manager).lastCopyUnread());

    rig.pasteboard.incompleteReads = true;
    rig.pasteboard.holdReads = true;
    rig.pasteboard.copyFrom({{"text/plain", "overtaken"}});
    rig.manager->checkPasteboard();
    rig.pasteboard.incompleteReads = false;
    rig.pasteboard.copyFrom({{"text/plain", "newer"}});
    rig.pasteboard.finishReads();
    EXPECT_FALSE(rig.manager->storageNotice());
    rig.pasteboard.holdReads = false;
    rig.poll();
    EXPECT_EQ(rig.texts(), (QStringList{"newer", "answered"}));
    EXPECT_FALSE(rig.manager->storageNotice());
}

// A choice in the panel waits for a copy being read: the history says one is, and answers once it
// is in; while the history records nothing, nothing is read and nothing is waited for.
TEST_F(ClipboardCapture, ACopyBeingReadIsWaitedForOnlyWhileTheHistoryRecords) {
    for (const bool recording : {false, true}) {
        SCOPED_TRACE(recording ? "recording" : "not recording");
        rig.pasteboard.notifies = true;
        rig.pasteboard.holdReads = false;
        rig.makeManager();
        rig.manager->start();
        rig.manager->configure(recording, 40);
        rig.pasteboard.holdReads = true;
        rig.pasteboard.copyFrom({{"text/plain", "being read"}});
        EXPECT_EQ(static_cast<ClipboardManager&>(*rig.manager).isReadingCopies(), recording);
        bool done = false;
        QObject context;
        static_cast<ClipboardManager&>(*rig.manager).afterReads(&context, [&] { done = true; });
        if (recording) {
            QCoreApplication::processEvents();
            EXPECT_FALSE(done) << "answered before the copy was read";
            rig.pasteboard.finishReads();
        }
        ASSERT_TRUE(waitUntil([&] { return done; }));
        EXPECT_EQ(rig.texts(), recording ? QStringList{"being read"} : QStringList{});
        EXPECT_FALSE(static_cast<ClipboardManager&>(*rig.manager).isReadingCopies());
    }
}

// An image owner that never answers, the panel waiting for its copy: while the clipboard is read
// the panel says only that it reads it; once the read has given up, only that the copy was not
// read, and the owner is not asked again at once (the choice waiting for it is answered).
TEST_F(ClipboardCapture, AnOwnerThatNeverAnswersIsShownInOneStateAtATime) {
    const QString missed = "Could not read the last copy from the clipboard. Copy it again.";
    ClipboardManager& manager = *rig.manager;
    rig.pasteboard.notifies = true;
    rig.manager->start();
    const PasteboardFormats image{{"image/png", FakeImageCodec::png(40, 30, "never sent")}};
    rig.pasteboard.incompleteReads = true;
    QObject context;
    struct Step {
        const char* name;
        std::function<void()> act;  // starts a read
        bool unreadAfter;
        int readsAgain;  // reads after the one under way: a copy read whole is read once more
    };
    const Step steps[] = {
        {"the copy comes while the panel waits", [&] { rig.pasteboard.copyFrom(image); }, true, 0},
        {"an opening reads it once more", [] {}, true, 0},
        {"read once more, the owner answers at last", [&] { rig.pasteboard.incompleteReads = false; }, false, 0},
        {"a newer copy that answers", [&] {
             rig.pasteboard.incompleteReads = false;
             rig.pasteboard.copyFrom({{"text/plain", "answered"}});
         }, false, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        rig.pasteboard.holdReads = true;
        step.act();
        bool caughtUp = false;
        manager.catchUp(&context, [&] { caughtUp = true; });
        const qsizetype reads = rig.pasteboard.readRequests.size();
        ASSERT_TRUE(manager.isReadingCopies());
        EXPECT_FALSE(rig.manager->storageNotice()) << "the notice shows while the copy is read";
        rig.pasteboard.finishReads();
        rig.pasteboard.holdReads = false;
        rig.pasteboard.finishReads();
        ASSERT_TRUE(waitUntil([&] { return caughtUp; }));
        EXPECT_EQ(rig.pasteboard.readRequests.size(), reads + step.readsAgain) << "the owner was asked again";
        EXPECT_FALSE(manager.isReadingCopies());
        EXPECT_EQ(manager.lastCopyUnread(), step.unreadAfter);
        EXPECT_EQ(rig.manager->storageNotice(), step.unreadAfter ? std::optional(missed) : std::nullopt);
    }
    ASSERT_EQ(rig.manager->history().size(), 2);
    EXPECT_EQ(rig.texts().first(), "answered");
    EXPECT_TRUE(rig.manager->history().last().isImage);
}

// Of an image offered in several forms only the one the history keeps is read (PNG, else TIFF):
// an owner that encodes each form on request spends its time on that one.
TEST_F(ClipboardCapture, AnImageIsReadInTheOneFormTheHistoryKeeps) {
    struct Case {
        const char* name;
        PasteboardFormats offered;
        QByteArray read;  // the image bytes taken from the owner
    };
    const QByteArray png = FakeImageCodec::png(40, 30, "photo");
    const QByteArray tiff = FakeImageCodec::tiff(40, 30);
    const Case cases[] = {
        {"PNG then TIFF", {{"image/png", png}, {"image/tiff", tiff}}, png},
        {"TIFF then PNG", {{"image/tiff", tiff}, {"image/png", png}}, png},
        {"TIFF alone", {{"image/tiff", tiff}}, tiff},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.manager->clearAllUnpinned();
        rig.copyText("between", rig.editor);
        const qsizetype before = rig.pasteboard.bytesRead;
        rig.pasteboard.copyFrom(c.offered);
        rig.poll();
        EXPECT_EQ(rig.pasteboard.bytesRead - before, c.read.size());
        ASSERT_FALSE(rig.manager->history().isEmpty());
        EXPECT_TRUE(rig.manager->history().first().isImage);
        EXPECT_EQ(rig.manager->history().first().imageWidth, 40);
    }
}

TEST_F(ClipboardCapture, CleansLinksInTheHistoryAndOnTheClipboard) {
    ClipboardExtrasConfiguration config;
    config.cleanLinks = true;
    rig.makeExtras(config);
    rig.pasteboard.copyFrom({{"text/plain", "https://a.com/?id=1&utm_source=x"}, {"text/html", "<a>link</a>"}});
    rig.poll();
    ASSERT_EQ(rig.manager->history().size(), 1);
    EXPECT_EQ(rig.manager->history().first().text, "https://a.com/?id=1");
    EXPECT_FALSE(rig.manager->history().first().htmlData);
    EXPECT_EQ(rig.pasteboard.writes, 0);  // the clipboard keeps the copy as it was

    config.cleanLinksInClipboard = true;
    rig.extras->setConfiguration(config);
    rig.pasteboard.copyFrom({{"text/plain", "https://b.com/?fbclid=1"}, {"text/html", "<a>b</a>"}});
    rig.poll();
    EXPECT_EQ(rig.pasteboard.formats, (PasteboardFormats{{"text/plain", "https://b.com/"}}));
    EXPECT_EQ(rig.texts(), (QStringList{"https://b.com/", "https://a.com/?id=1"}));
    rig.poll();  // the rewrite is not a new copy
    EXPECT_EQ(rig.manager->history().size(), 2);

    // Files and images are never rewritten, whatever their text.
    rig.pasteboard.copyFrom({{"text/plain", "https://c.com/?fbclid=1"}, {"image/png", FakeImageCodec::png(2, 2)}});
    rig.poll();
    EXPECT_EQ(rig.pasteboard.value("text/plain"), "https://c.com/?fbclid=1");
}

// What the clipboard held since its last change has had its turn: an opening of the panel reads it
// again and records only what it has not seen there, so a copy the user deleted stays deleted
// until an application copies it anew.
TEST_F(ClipboardCapture, ADeletedCopyComesBackOnlyWhenCopiedAnew) {
    rig.pasteboard.notifies = true;
    rig.makeManager();
    rig.manager->start();
    auto openPanel = [&] {
        bool done = false;
        QObject context;
        static_cast<ClipboardManager&>(*rig.manager).catchUp(&context, [&] { done = true; });
        return waitUntil([&] { return done; });
    };
    rig.pasteboard.copyFrom({{"text/plain", "older"}});
    rig.pasteboard.copyFrom({{"text/plain", "secret"}});
    ASSERT_EQ(rig.texts(), (QStringList{"secret", "older"}));
    rig.manager->removeEntry(rig.manager->history().first().id);

    struct Step {
        const char* name;
        std::function<void()> act;
        QStringList texts;
    };
    const Step steps[] = {
        {"opened again", [] {}, {"older"}},
        {"opened once more", [] {}, {"older"}},
        // A program that copies again while it keeps the clipboard announces nothing.
        {"the owner changed its content unannounced",
         [&] {
             rig.pasteboard.formats = {{"text/plain", "changed"}};
         },
         {"changed", "older"}},
        // No new selection: the deleted copy as it was.
        {"the owner changed it back unannounced",
         [&] {
             rig.pasteboard.formats = {{"text/plain", "secret"}};
         },
         {"changed", "older"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        ASSERT_TRUE(openPanel());
        EXPECT_EQ(rig.texts(), step.texts);
    }
    rig.pasteboard.copyFrom({{"text/plain", "secret"}});  // copied anew: a change of its own
    EXPECT_EQ(rig.texts(), (QStringList{"secret", "changed", "older"}));
    ASSERT_TRUE(openPanel());
    EXPECT_EQ(rig.texts(), (QStringList{"secret", "changed", "older"}));
}

// A copy the user deleted while the clipboard held it stays out of the history after a restart
// while its owner still holds it; another owner, other content, or a copy made after the start is
// a copy of its own.
TEST(ClipboardCaptureAtStart, ACopyDeletedBeforeARestartStaysOutWhileItsOwnerHoldsIt) {
    const PasteboardFormats secret{{"text/plain", "secret"}};
    struct Case {
        const char* name;
        PasteboardFormats atStart;
        quint32 owner;
        QString newest;
    } const cases[] = {
        {"still held by its owner", secret, 7, "older"},
        {"the same text from another owner", secret, 8, "secret"},
        {"another text from its owner", {{"text/plain", "other"}}, 7, "other"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClipboardRig rig;
        rig.makeManager();
        rig.pasteboard.copyFrom({{"text/plain", "older"}}, 7);
        rig.poll();
        rig.pasteboard.copyFrom(secret, 7);
        rig.poll();
        rig.manager->removeEntry(rig.manager->history().first().id);
        for (int start = 0; start < 2; ++start) {
            rig.manager.reset();
            if (start == 0 && (c.atStart != secret || c.owner != 7)) rig.pasteboard.copyFrom(c.atStart, c.owner);
            rig.makeManager();
            rig.poll();
            EXPECT_EQ(rig.texts().first(), c.newest) << "start " << start;
        }
        EXPECT_FALSE(rig.storedJson().isEmpty());
        rig.pasteboard.copyFrom(secret, 7);  // copied anew after the start
        rig.poll();
        EXPECT_EQ(rig.texts().first(), "secret");
    }
}

namespace {

// The files under `root` whose bytes hold `needle` (symbolic links and special files aside).
QStringList filesHolding(const QString& root, const QByteArray& needle) {
    QStringList found;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!QFileInfo(path).isFile()) continue;
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle)) found << path;
    }
    return found;
}

// Copies the history's files as a kill leaves them (the writer stands between two statements).
void copyFolder(const QString& from, const QString& to) {
    QDir(to).removeRecursively();
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + path.mid(from.size());
        QDir().mkpath(QFileInfo(target).path());
        QFile::copy(path, target);
    }
}

}  // namespace

// A copy the user deletes, alone or with a clear, leaves no file under the program's folders
// holding its bytes once the history's writer has done its work: not the rows, the search index
// (its terms are looked for as the index folds them: a term of its own first character is stored
// whole), the write-ahead log, the image files, nor the clipboard.json the history was imported
// from; also when the program is killed right after the delete, or quits, and starts again. The
// deleted are an older copy the index holds, the newest copy and one imported; the copies kept are
// found by the same search, the kept one's index term too.
TEST(ClipboardErasure, ADeletedCopyLeavesNoFileUnderTheProgramsFoldersHoldingItsBytes) {
    struct Kind {
        const char* name;
        std::function<PasteboardFormats(const QByteArray& secret)> copy;
        bool indexed;  // the entry's text holds the secret, so the index takes its terms
    } const kinds[] = {
        {"text", [](const QByteArray& s) { return PasteboardFormats{{"text/plain", "password " + s}}; }, true},
        {"link", [](const QByteArray& s) { return PasteboardFormats{{"text/plain", "https://example.com/reset?t=" + s}}; }, true},
        {"image", [](const QByteArray& s) { return PasteboardFormats{{"image/png", FakeImageCodec::png(40, 30, s)}}; }, false},
        {"files", [](const QByteArray& s) { return PasteboardFormats{{"text/uri-list", "file:///home/ala/" + s + ".txt\r\n"}}; }, true},
    };
    enum class Event { remove, clearUnpinned, clearAll, killAfterRemove, restartAfterRemove };
    const std::pair<Event, const char*> events[] = {{Event::remove, "delete"},
                                                    {Event::clearUnpinned, "clear unpinned"},
                                                    {Event::clearAll, "clear all"},
                                                    {Event::killAfterRemove, "kill -9 after the delete"},
                                                    {Event::restartAfterRemove, "restart after the delete"}};
    // The indexed secrets and the kept entry each hold a trigram whose first character no other
    // text has ('~', '|', '^'): the index keeps that term whole, as it folds it. (The newest copy is
    // not indexed yet; a file URL takes none of '|', '^' or braces.)
    const QByteArray older = "olderSecret~Q7x", newest = "newestSecretN3x";
    const QString imported = "imported secret |P5x", kept = "kept pinned ^K9x";
    for (const Kind& kind : kinds)
        for (const auto& [event, eventName] : events) {
            SCOPED_TRACE(std::string(kind.name) + ", " + eventName);
            ClipboardRig rig;
            {
                // An earlier history, imported at the first start.
                ClipboardEntry pinned, secret;
                pinned.id = QUuid::createUuid();
                pinned.text = kept;
                pinned.isPinned = true;
                pinned.timestamp = QDateTime::currentDateTimeUtc();
                secret = pinned;
                secret.id = QUuid::createUuid();
                secret.text = imported;
                secret.isPinned = false;
                ASSERT_TRUE(QDir().mkpath(rig.folder));
                QFile json(rig.folder + "/clipboard.json");
                ASSERT_TRUE(json.open(QIODevice::WriteOnly));
                json.write(QJsonDocument(QJsonArray{secret.toJson(), pinned.toJson()}).toJson());
            }
            rig.makeManager(false, 500);
            ASSERT_EQ(rig.texts(), (QStringList{imported, kept}));
            rig.pasteboard.copyFrom(kind.copy(older), 7);
            rig.poll();
            // Enough copies after it for the index to take it in.
            for (int i = 0; i < 70; ++i) rig.copyText(QStringLiteral("filler %1").arg(i), rig.editor);
            rig.pasteboard.copyFrom(kind.copy(newest), 7);
            rig.poll();
            ASSERT_EQ(rig.manager->history().size(), 74);
            const ClipboardEntry olderEntry = rig.manager->history().at(71);
            const ClipboardEntry newestEntry = rig.manager->history().first();
            const QUuid importedId = rig.manager->history().at(72).id;
            ASSERT_EQ(rig.manager->history().at(72).text, imported);
            ASSERT_EQ(rig.manager->history().at(1).text, "filler 69");
            ClipboardHistoryStore& store = rig.manager->historyStore();
            store.flush();
            ASSERT_FALSE(filesHolding(rig.home.path(), newest).isEmpty());  // the search finds what is there
            if (kind.indexed) {
                ASSERT_FALSE(filesHolding(rig.home.path(), "~q7").isEmpty());
            }

            const QString killed = rig.home.path() + "/../" + QFileInfo(rig.home.path()).fileName() + "-killed";
            if (event == Event::killAfterRemove)
                store.onWipe = [&] { copyFolder(rig.folder, killed); };
            auto removeAll = [&] {
                for (const QUuid& id : {olderEntry.id, newestEntry.id, importedId}) rig.manager->removeEntry(id);
            };
            switch (event) {
            case Event::remove:
            case Event::killAfterRemove:
            case Event::restartAfterRemove:
                removeAll();
                break;
            case Event::clearUnpinned:
                rig.manager->clearAllUnpinned();
                break;
            case Event::clearAll:
                rig.manager->removeEntry(rig.manager->history().last().id);  // the pinned one
                rig.manager->clearAllUnpinned();
                break;
            }
            store.flush();
            if (event == Event::killAfterRemove) {
                rig.manager.reset();
                ASSERT_TRUE(QDir(killed).exists());
                ASSERT_TRUE(QDir(rig.folder).removeRecursively());
                copyFolder(killed, rig.folder);
                QDir(killed).removeRecursively();
            }
            if (event == Event::killAfterRemove || event == Event::restartAfterRemove) {
                rig.makeManager(false, 500);
                rig.manager->historyStore().flush();
            }
            rig.copyText("copied after", rig.editor);
            rig.manager->historyStore().flush();

            for (const QByteArray& gone : {older, newest, imported.toUtf8(), QByteArray("~q7"), QByteArray("|p5")})
                EXPECT_EQ(filesHolding(rig.home.path(), gone), QStringList()) << gone.toStdString();
            QList<QByteArray> found{"copied after"};
            if (event != Event::clearAll) found << kept.toUtf8() << "^k9";
            for (const QByteArray& there : found)
                EXPECT_FALSE(filesHolding(rig.home.path(), there).isEmpty()) << there.toStdString();
        }
}

// What the clipboard holds, deleted from the history or cleared with the unpinned entries, stays
// out at the next starts while the same owner offers it, whatever its kind; copied anew it is
// recorded again.
TEST(ClipboardCaptureAtStart, EveryKindDeletedOrClearedStaysOutAfterARestartWhileItsOwnerHoldsIt) {
    struct Kind {
        const char* name;
        PasteboardFormats content;
    } const kinds[] = {
        {"text", {{"text/plain", "secret"}}},
        {"link", {{"text/plain", "https://example.com/reset?t=1"}}},
        {"image", {{"image/png", FakeImageCodec::png(40, 30, "pixels")}, {"image/tiff", FakeImageCodec::tiff(40, 30, "pixels")}}},
        {"image offered as TIFF alone", {{"image/tiff", FakeImageCodec::tiff(20, 10, "pixels")}}},
        {"files", {{"text/uri-list", "file:///home/ala/plan.txt\r\n"}, {"text/plain", "/home/ala/plan.txt"}}},
    };
    for (const Kind& kind : kinds)
        for (const bool clear : {false, true}) {
            SCOPED_TRACE(std::string(kind.name) + (clear ? ", cleared" : ", deleted"));
            ClipboardRig rig;
            rig.makeManager();
            rig.pasteboard.copyFrom({{"text/plain", "older"}}, 7);
            rig.poll();
            rig.pasteboard.copyFrom(kind.content, 7);
            rig.poll();
            ASSERT_EQ(rig.manager->history().size(), 2);
            const QStringList left = clear ? QStringList() : QStringList{"older"};
            if (clear) rig.manager->clearAllUnpinned();
            else rig.manager->removeEntry(rig.manager->history().first().id);
            for (int start = 0; start < 2; ++start) {
                rig.makeManager();
                rig.poll();
                EXPECT_EQ(rig.texts(), left) << "start " << start;
            }
            rig.pasteboard.copyFrom(kind.content, 7);  // copied anew after the start
            rig.poll();
            EXPECT_EQ(rig.manager->history().size(), left.size() + 1);
        }
}
