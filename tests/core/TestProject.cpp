/*
 * Pins down how a Project is written to JSON and read back, and which command, port and address
 * follow from its fields. Two fixtures feed the tests: a hand-written record with the required
 * keys alone, and a Project with every optional field set. The reading tests break one key at a
 * time in the small record; the round-trip test sends the full one through toJson, text and
 * fromJson and compares the results. The last tests apply the same rules for blank, null and unset
 * values to ProjectTaskCommands, which a Project holds as an optional field.
 */
#include "core/JsonCoding.h"
#include "core/Project.h"
#include "core/ProjectTaskCommands.h"
#include "support/JsonLiteral.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

// With the 7 optional keys below, these 9 make up the 16 keys a full record is expected to have. A
// new field belongs in one of the two lists, or the loops over them won't cover it.
const char* const requiredKeys[] = {"id", "name", "path", "detectedCommand", "envVars",
                                    "autoKillOnSleep", "isFavorite", "category", "isRunning"};
const char* const optionalProjectKeys[] = {"port", "customCommand", "folderBookmark", "taskCommands",
                                    "editorApplicationPath", "activePid", "activePort"};

QJsonObject minimalProject() {
    return QJsonDocument::fromJson(R"({
        "id": "6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b", "name": "shop", "path": "/home/ada/shop",
        "detectedCommand": "npm run dev", "envVars": {}, "autoKillOnSleep": true,
        "isFavorite": false, "category": "Web", "isRunning": false})")
        .object();
}

Project fullProject() {
    Project p;
    p.id = QUuid::fromString(QStringLiteral("6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b"));
    p.name = QString::fromUtf8("Sklep – główny");
    p.path = "/home/ada/sklep";
    p.port = 3000;
    // The outer spaces must survive storing: the round trip compares this text exactly.
    p.customCommand = " pnpm dev --host ";
    p.detectedCommand = "npm run dev";
    // The second value holds an equals sign, a space and quotes, so it shows whether values are
    // escaped and kept whole.
    p.envVars = {{"PORT", "3000"}, {"API_KEY", "a=b \"c\""}};
    p.autoKillOnSleep = true;
    p.isFavorite = true;
    p.category = "API";
    p.folderBookmark = QByteArray("\x00book\xffmark", 10);
    // The middle command, test, stays unset, so the written object must have two keys, not three.
    p.taskCommands = ProjectTaskCommands{"npm run build", std::nullopt, "npm run lint"};
    p.editorApplicationPath = "/usr/share/applications/code.desktop";
    p.isRunning = true;
    p.activePid = 4711;
    p.activePort = 5173;
    return p;
}

} // namespace

TEST(Project, MinimalStoredRecordHasEveryOptionalAbsent) {
    const auto p = Project::fromJson(minimalProject());
    ASSERT_TRUE(p.has_value());
    // The record spells the id in lower case; QUuid compares the value, so the spelling doesn't
    // matter on reading.
    EXPECT_EQ(p->id, QUuid::fromString(QStringLiteral("6F1C2A3B-4D5E-4F60-8A7B-9C0D1E2F3A4B")));
    EXPECT_EQ(p->name, "shop");
    EXPECT_TRUE(p->envVars.isEmpty());
    EXPECT_TRUE(p->autoKillOnSleep);
    // Each optional is tested for holding a value, not for the value itself: a stored port of 0
    // would fail here too.
    EXPECT_FALSE(p->port || p->customCommand || p->folderBookmark || p->taskCommands
                 || p->editorApplicationPath || p->activePid || p->activePort);

    // Null reads as absent for optional keys.
    QJsonObject withNulls = minimalProject();
    for (const char* key : optionalProjectKeys) withNulls.insert(key, QJsonValue::Null);
    EXPECT_EQ(Project::fromJson(withNulls), p);
}

TEST(Project, MissingOrNullRequiredKeyFailsTheRecord) {
    for (const char* key : requiredKeys) {
        QJsonObject stored = minimalProject();
        stored.remove(key);
        EXPECT_FALSE(Project::fromJson(stored).has_value()) << key;
        stored.insert(key, QJsonValue::Null);
        EXPECT_FALSE(Project::fromJson(stored).has_value()) << key;
    }
}

TEST(Project, WrongTypeFailsTheRecord) {
    struct Case { const char* key; const char* json; };
    // Near misses as well as plainly wrong types: an id in braces, a port with a fraction, base64
    // of 6 characters without its padding, and a pid of 3000000000, above the 32-bit signed limit
    // of 2147483647. A bad optional value fails the whole record instead of reading as absent.
    const Case cases[] = {
        {"id", R"("not-a-uuid")"},
        {"id", R"("{6F1C2A3B-4D5E-4F60-8A7B-9C0D1E2F3A4B}")"},
        {"name", "5"},
        {"port", R"("3000")"},
        {"port", "3000.5"},
        {"customCommand", "[]"},
        {"envVars", R"({"PORT":3000})"},
        {"envVars", R"([["PORT","3000"]])"},
        {"autoKillOnSleep", R"("true")"},
        {"folderBookmark", R"("not base64!")"},
        {"folderBookmark", R"("Ym9vaw")"},
        {"taskCommands", R"("npm test")"},
        {"taskCommands", R"({"build":5})"},
        {"isRunning", "0"},
        {"activePid", "3000000000"},
        {"activePort", "false"},
    };
    // Every case starts from a fresh valid record, so the one inserted value is the only possible
    // cause of the failure.
    for (const auto& c : cases) {
        QJsonObject stored = minimalProject();
        stored.insert(c.key, jsonValue(c.json));
        EXPECT_FALSE(Project::fromJson(stored).has_value()) << c.key << " " << c.json;
    }

    QJsonObject extra = minimalProject();
    // Unknown keys are ignored, so a record with additional keys still loads.
    extra.insert("someFutureKey", QJsonArray{1, 2});
    EXPECT_TRUE(Project::fromJson(extra).has_value());
}

TEST(Project, StoredFormRoundTripsWithoutNulls) {
    const Project full = fullProject();
    const QJsonObject json = full.toJson();
    // Ids are written in upper case without braces, whatever the case they were read in.
    EXPECT_EQ(json.value("id"), QJsonValue("6F1C2A3B-4D5E-4F60-8A7B-9C0D1E2F3A4B"));
    EXPECT_EQ(json.value("folderBookmark"), QJsonValue(JsonCoding::dataToJson(*full.folderBookmark)));
    EXPECT_EQ(json.value("taskCommands"), QJsonValue(QJsonObject{{"build", "npm run build"}, {"lint", "npm run lint"}}));
    EXPECT_EQ(json.value("envVars").toObject().value("API_KEY"), QJsonValue("a=b \"c\""));
    // 9 required and 7 optional keys; a key written by mistake would raise the count.
    EXPECT_EQ(json.size(), 16);

    // Going through text, not just the object in memory, also covers escaping and number
    // formatting.
    const auto back = Project::fromJson(QJsonDocument::fromJson(JsonCoding::compact(json)).object());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, full);

    // Same project with the 7 optionals cleared: their keys must be missing altogether, not
    // written as null.
    Project bare = full;
    bare.port.reset();
    bare.customCommand.reset();
    bare.folderBookmark.reset();
    bare.taskCommands.reset();
    bare.editorApplicationPath.reset();
    bare.activePid.reset();
    bare.activePort.reset();
    const QJsonObject bareJson = bare.toJson();
    for (const char* key : optionalProjectKeys) EXPECT_FALSE(bareJson.contains(key)) << key;
    for (const char* key : requiredKeys) EXPECT_TRUE(bareJson.contains(key)) << key;
    EXPECT_EQ(Project::fromJson(bareJson), bare);

    // Empty values that are set stay set.
    Project empties = bare;
    // An optional holding an empty value differs from one holding none, so toJson must test
    // whether it is set, not whether it is empty.
    empties.customCommand = "";
    empties.folderBookmark = QByteArray();
    empties.taskCommands = ProjectTaskCommands{};
    EXPECT_EQ(Project::fromJson(empties.toJson()), empties);
}

TEST(Project, EachRecordOfAListFailsOnItsOwn) {
    QJsonObject bad = minimalProject();
    bad.insert("port", "3000");
    // Of four elements, the one with a text port and the plain string are dropped; the two good
    // ones keep their order.
    const QJsonArray stored{fullProject().toJson(), bad, minimalProject(), "not a record"};
    QList<Project> read;
    for (const QJsonValue& element : stored)
        if (auto p = element.isObject() ? Project::fromJson(element.toObject()) : std::nullopt) read.append(*p);
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read[0], fullProject());
    EXPECT_EQ(read[1].name, "shop");
}

TEST(Project, EffectiveCommand) {
    struct Case { std::optional<QString> custom; QString expected; };
    // A custom command counts only if it has something besides whitespace, and is then returned
    // untrimmed, trailing newline included.
    const Case cases[] = {
        {std::nullopt, "npm run dev"},
        {QString(""), "npm run dev"},
        {QString("   "), "npm run dev"},
        {QString("\n\t \r\n"), "npm run dev"},
        {QString(" pnpm dev "), " pnpm dev "},
        {QString("make serve\n"), "make serve\n"},
    };
    for (const auto& c : cases) {
        Project p;
        p.detectedCommand = "npm run dev";
        p.customCommand = c.custom;
        EXPECT_EQ(p.effectiveCommand(), c.expected) << c.custom.value_or("<none>").toStdString();
    }
}

TEST(Project, EffectivePortAndLocalhostURL) {
    struct Case { std::optional<qint64> port, activePort, expected; const char* url; };
    // The active port wins over the configured one: 3000 and 5173 give 5173. With neither there is
    // no URL, marked here by nullptr.
    const Case cases[] = {
        {3000, 5173, 5173, "http://localhost:5173"},
        {3000, std::nullopt, 3000, "http://localhost:3000"},
        {std::nullopt, 8080, 8080, "http://localhost:8080"},
        {std::nullopt, std::nullopt, std::nullopt, nullptr},
    };
    for (const auto& c : cases) {
        Project p;
        p.port = c.port;
        p.activePort = c.activePort;
        EXPECT_EQ(p.effectivePort(), c.expected);
        if (c.url) EXPECT_EQ(p.localhostURL(), QUrl(c.url));
        else EXPECT_FALSE(p.localhostURL().has_value());
    }
}

TEST(ProjectTaskCommands, NormalizedDropsBlankCommandsOnly) {
    // The values stand in the order build, test, lint. Blank ones become unset, while the spaces
    // around a real command stay.
    const ProjectTaskCommands raw{QString("  \n"), QString(" npm test "), QString("")};
    EXPECT_EQ(raw.normalized(), (ProjectTaskCommands{std::nullopt, QString(" npm test "), std::nullopt}));
    const ProjectTaskCommands none;
    EXPECT_EQ(none.normalized(), none);
}

TEST(ProjectTaskCommands, KeysWrittenOnlyWhenSetAndNullReadsAbsent) {
    const ProjectTaskCommands some{std::nullopt, QString("cargo test"), std::nullopt};
    EXPECT_EQ(some.toJson(), (QJsonObject{{"test", "cargo test"}}));
    EXPECT_EQ(ProjectTaskCommands::fromJson(some.toJson()), some);
    EXPECT_EQ(ProjectTaskCommands::fromJson(QJsonObject{{"build", QJsonValue::Null}, {"test", "cargo test"}}), some);
    EXPECT_EQ(ProjectTaskCommands::fromJson(QJsonObject()), ProjectTaskCommands{});
    // One command of the wrong type fails the whole object.
    EXPECT_FALSE(ProjectTaskCommands::fromJson(QJsonObject{{"lint", true}}).has_value());
}
