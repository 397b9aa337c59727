/*
 * Checks what ProjectDetector concludes from the files in a folder: port, start command, Python
 * runner, environment variables and task commands. Each test builds a temporary folder holding
 * just the marker files it needs and calls the detector's static functions on its path. Most are
 * tables of cases, where the interesting rows hold two competing signs and show which one wins.
 * One test puts devices and a pipe where ordinary files are expected, to show that detection still
 * returns with its fallbacks.
 */
#include "core/ProjectDetector.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using Files = QList<QPair<QString, QByteArray>>;

// A project folder holding the given files (relative paths; parents are made).
class Folder {
public:
    // The folder is deleted with this object, so the object must outlive every use of its path.
    explicit Folder(const Files& files = {}) {
        for (const auto& [name, text] : files) add(name, text);
    }
    // Can also be called after construction, so a test can add a stronger sign to the same folder
    // and ask again. An existing file is overwritten.
    void add(const QString& name, const QByteArray& text, bool executable = false) {
        const QString path = m_dir.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        if (executable) f.setPermissions(f.permissions() | QFile::ExeOwner);
    }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

// Both arguments are raw JSON members without outer braces. The script "dev":"vite" gives
// {"scripts":{"dev":"vite"}}; extra goes in front, with a comma only when there is one.
QByteArray packageJson(const QByteArray& scripts, const QByteArray& extra = {}) {
    return "{" + extra + (extra.isEmpty() ? "" : ",") + "\"scripts\":{" + scripts + "}}";
}

}  // namespace

TEST(ProjectDetector, RegistrationSequenceFindsPortAndCommandByKindOfProject) {
    struct Case {
        const char* what;
        Files files;
        // No value means no port was found, which differs from the fallback of 3000 or 8000 some
        // kinds of project get.
        std::optional<int> port;
        QString command;
    };
    // Ports are looked for in the env files first, then in the script, then taken from the
    // framework's default: PORT=abc is passed over, SERVER_PORT=8081 beats Vite's 5173. Numbers
    // outside 1 to 65535 count as missing, so 99999 gives way to PORT=4100. One script that is not
    // text voids all scripts, hence 3000 and no command even with a dev script. In the mixed
    // Python row, Flask sets port 5000 and FastAPI the command, which then carries that 5000.
    const QList<Case> cases{
        {"npm with vite", {{"package.json", packageJson(R"("dev":"vite")")}}, 5173, "npm run dev"},
        {"pnpm lock, next start with -p",
         {{"package.json", packageJson(R"("start":"next start -p 4000")")}, {"pnpm-lock.yaml", ""}},
         4000,
         "pnpm run start"},
        {"yarn lock, blank dev passed over for start",
         {{"package.json", packageJson(R"("dev":"   ","start":"vite --port 5174")")}, {"yarn.lock", ""}},
         5174,
         "yarn run start"},
        {"bun lockb, astro serve", {{"package.json", packageJson(R"("serve":"astro dev")")}, {"bun.lockb", ""}},
         4321, "bun run serve"},
        {"remix", {{"package.json", packageJson(R"("dev":"remix dev")")}}, 3000, "npm run dev"},
        {"nuxt with PORT= in the script", {{"package.json", packageJson(R"("dev":"PORT=3400 nuxt dev")")}}, 3400,
         "npm run dev"},
        {"-p4000 without space is no port", {{"package.json", packageJson(R"("dev":"next dev -p4000")")}}, 3000,
         "npm run dev"},
        {"port 99999 ignored, PORT= tried next",
         {{"package.json", packageJson(R"("dev":"PORT=4100 vite --port 99999")")}}, 4100, "npm run dev"},
        {"packageManager field wins over a lock file",
         {{"package.json", packageJson(R"("dev":"vite")", R"("packageManager":"yarn@4.1.0")")},
          {"pnpm-lock.yaml", ""}},
         5173,
         "yarn run dev"},
        {"packageManager in capitals is not a name",
         {{"package.json", packageJson(R"("dev":"vite")", R"("packageManager":"YARN@4")")}, {"pnpm-lock.yaml", ""}},
         5173,
         "pnpm run dev"},
        {"no scripts", {{"package.json", "{}"}}, 3000, ""},
        {"only a build script", {{"package.json", packageJson(R"("build":"tsc")")}}, 3000, ""},
        {"a script that is not text", {{"package.json", packageJson(R"("dev":"vite","x":1)")}}, 3000, ""},
        {"broken package.json", {{"package.json", "{"}}, 3000, ""},
        {"django with uv", {{"manage.py", ""}, {"uv.lock", ""}}, 8000, "uv run python manage.py runserver 8000"},
        {"django, PORT in .env", {{"manage.py", ""}, {".env", "PORT=9000\n"}}, 9000,
         "python3 manage.py runserver 9000"},
        {"fastapi with poetry", {{"main.py", "from fastapi import FastAPI\napp = FastAPI()"}, {"poetry.lock", ""}},
         8000, "poetry run python -m uvicorn main:app --reload --port 8000"},
        {"flask in app.py", {{"app.py", "from flask import Flask"}}, 5000,
         "python3 -m flask --app app run --debug --port 5000"},
        {"main.py FastAPI, app.py Flask: port from both files, command from main.py",
         {{"main.py", "FastAPI()"}, {"app.py", "Flask(__name__)"}}, 5000,
         "python3 -m uvicorn main:app --reload --port 5000"},
        {"plain python", {{"main.py", "print('hi')"}}, 8000, "python3 main.py"},
        {"go", {{"go.mod", "module x"}}, std::nullopt, "go run ."},
        {"go before cargo", {{"go.mod", ""}, {"Cargo.toml", ""}}, std::nullopt, "go run ."},
        {"cargo", {{"Cargo.toml", ""}}, std::nullopt, "cargo run"},
        {"laravel", {{"artisan", ""}}, std::nullopt, "php artisan serve"},
        {"rails", {{"bin/rails", ""}}, std::nullopt, "bundle exec rails server"},
        {"nothing known", {{"README.md", "x"}}, std::nullopt, ""},
        {"env variables win over package.json",
         {{"package.json", packageJson(R"("dev":"vite")")}, {".env", "PORT=abc\nSERVER_PORT=8081\n"}}, 8081,
         "npm run dev"},
        {"PORT=0 alone gives no port", {{".env", "PORT=0"}}, std::nullopt, ""},
        {"+3001 is a port", {{".env", "PORT=+3001"}}, 3001, ""},
        {"70000 passed over for the next variable", {{".env", "PORT=70000\nLISTEN_PORT=7000"}}, 7000, ""},
    };
    for (const Case& c : cases) {
        Folder folder(c.files);
        const auto inspection = ProjectDetector::inspectDirectory(folder.path());
        EXPECT_EQ(inspection.port, c.port) << c.what;
        EXPECT_EQ(inspection.command, c.command) << c.what;
        // The temporary folder's name is random, so the expected name is taken from the path
        // itself.
        EXPECT_EQ(inspection.name, QFileInfo(folder.path()).fileName()) << c.what;
    }
}

TEST(ProjectDetector, PythonRunnerPrefersLockFilesThenExecutableVirtualEnvironments) {
    {
        // The folder only gains files, and each answer must beat the previous one: .venv before
        // venv, poetry.lock before both, uv.lock before poetry.lock.
        Folder folder(Files{{"manage.py", ""}});
        // The file is empty: being there with the execute bit is enough to be chosen.
        folder.add(".venv/bin/python", "", /*executable=*/true);
        folder.add("venv/bin/python", "", true);
        EXPECT_EQ(ProjectDetector::pythonRunner(folder.path()), ".venv/bin/python");
        folder.add("poetry.lock", "");
        EXPECT_EQ(ProjectDetector::pythonRunner(folder.path()), "poetry run python");
        folder.add("uv.lock", "");
        EXPECT_EQ(ProjectDetector::pythonRunner(folder.path()), "uv run python");
    }
    {
        Folder folder;
        folder.add(".venv/bin/python", "", /*executable=*/false);  // not executable: passed over
        folder.add("venv/bin/python", "", true);
        EXPECT_EQ(ProjectDetector::pythonRunner(folder.path()), "venv/bin/python");
    }
    // The temporary Folder lives until the end of the full expression, so its path is still there
    // during the call.
    EXPECT_EQ(ProjectDetector::pythonRunner(Folder().path()), "python3");
}

TEST(ProjectDetector, EnvFilesAreReadInOrderWithLaterValuesWinning) {
    // The four files overlap on purpose. PORT goes from 4000 to 4050 to 4100 and DEV from 1 to 2,
    // which fixes the order .env, .env.development, .env.dev, .env.local.
    Folder folder({
        {".env", "PORT=4000\n# comment\n  \nexport PORT=1\nNOEQUALS\nQUOTED=\"a b\"\r\nSINGLE='x'\nLONE=\"\n"
                 " SPACED =  v  \n=empty key\nURL=postgres://u:p@h/db?x=1\n"},
        {".env.development", "DEV=1\nPORT=4050"},
        {".env.dev", "DEV=2"},
        {".env.local", "PORT=4100\nMIXED=\"a'"},
    });
    // A line splits at its first equals sign, so the URL keeps its ?x=1, and the text before it is
    // the key as it stands, even "export PORT" or nothing. Outer whitespace goes, including the
    // \r. Only a matching pair of quotes is removed: "a' stays whole, while a lone quote becomes
    // an empty value. Comments, blank lines and NOEQUALS add no entry.
    const QMap<QString, QString> expected{
        {"PORT", "4100"},     {"export PORT", "1"}, {"QUOTED", "a b"}, {"SINGLE", "x"},
        {"LONE", ""},         {"SPACED", "v"},      {"", "empty key"}, {"URL", "postgres://u:p@h/db?x=1"},
        {"DEV", "2"},         {"MIXED", "\"a'"},
    };
    EXPECT_EQ(ProjectDetector::parseEnvFiles(folder.path()), expected);
    // The folder has no project files, so 4100 can only come from the parsed variables.
    EXPECT_EQ(ProjectDetector::detectPort(ProjectDetector::parseEnvFiles(folder.path()), folder.path()), 4100);
    EXPECT_TRUE(ProjectDetector::parseEnvFiles(Folder().path()).isEmpty());
}

TEST(ProjectDetector, DevicesAndNamedPipesInAClonedFolderAreNotRead) {
    // Links to endless devices and a pipe nobody writes to: reading any of them would never end.
    Folder node;
    // An ordinary file read after the linked .env: its value shows that one unreadable env file
    // doesn't stop the others.
    node.add(".env.local", "PORT=4100\n");
    ASSERT_TRUE(QFile::link("/dev/zero", node.path() + "/.env"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(node.path() + "/package.json").constData(), 0600), 0);
    EXPECT_EQ(ProjectDetector::parseEnvFiles(node.path()), (QMap<QString, QString>{{"PORT", "4100"}}));
    // package.json is there but unreadable: no scripts, the usual fallbacks.
    EXPECT_EQ(ProjectDetector::detectPort({}, node.path()), 3000);
    // Without scripts there is nothing to run, so the command is empty even though a port is
    // passed in.
    EXPECT_EQ(ProjectDetector::detectCommand(node.path(), 3000), "");
    EXPECT_EQ(ProjectDetector::packageManager(node.path()), "npm");
    EXPECT_EQ(ProjectDetector::taskCommands(node.path()), ProjectTaskCommands{});

    Folder python;
    ASSERT_TRUE(QFile::link("/dev/urandom", python.path() + "/main.py"));
    // The name main.py alone marks a Python project. Its text is not read, so neither FastAPI nor
    // Flask is recognised and the plain defaults of 8000 and python3 apply.
    EXPECT_EQ(ProjectDetector::detectPort({}, python.path()), 8000);
    EXPECT_EQ(ProjectDetector::detectCommand(python.path(), std::nullopt), "python3 main.py");
}

TEST(ProjectDetector, TaskCommandsByPackageManagerCargoAndGo) {
    struct Case {
        const char* what;
        Files files;
        ProjectTaskCommands expected;
    };
    // Expected values stand in the order build, test, lint, and {} means none is set. Readable
    // scripts settle the matter: a package.json with only dev gives no tasks and Cargo.toml is not
    // consulted, but one without scripts falls through to it. For Cargo the lint task is clippy,
    // for Go it is vet.
    const QList<Case> cases{
        {"pnpm scripts, blank lint skipped",
         {{"package.json", packageJson(R"("build":"tsc","test":"vitest","lint":"  ")")}, {"pnpm-lock.yaml", ""}},
         {"pnpm run build", "pnpm run test", std::nullopt}},
        {"only build", {{"package.json", packageJson(R"("build":"tsc")")}}, {"npm run build", std::nullopt, std::nullopt}},
        {"package.json with scripts wins over Cargo.toml",
         {{"package.json", packageJson(R"("dev":"vite")")}, {"Cargo.toml", ""}}, {}},
        {"package.json without scripts falls to cargo",
         {{"package.json", "{}"}, {"Cargo.toml", ""}}, {"cargo build", "cargo test", "cargo clippy"}},
        {"cargo before go", {{"go.mod", ""}, {"Cargo.toml", ""}}, {"cargo build", "cargo test", "cargo clippy"}},
        {"go", {{"go.mod", ""}}, {"go build ./...", "go test ./...", "go vet ./..."}},
        {"nothing", {{"main.py", ""}}, {}},
    };
    for (const Case& c : cases) {
        Folder folder(c.files);
        EXPECT_EQ(ProjectDetector::taskCommands(folder.path()), c.expected) << c.what;
    }
}

// The number must be a whole word from 1 to 65535, so 5174x and 0 give nothing. PORT= must start a
// word, which rules out XPORT=5000. A flag with a bad number doesn't end the search: --port 70000
// PORT=3100 gives 3100.
TEST(ProjectDetector, PortInCommand) {
    const QList<QPair<QString, std::optional<int>>> cases{
        {"vite --port 5174", 5174},   {"vite --port=5174", 5174}, {"next start -p 4000", 4000},
        {"-p 4001", 4001},            {"PORT=5000 node x", 5000}, {"XPORT=5000 node", std::nullopt},
        {"vite --port 5174x", std::nullopt}, {"vite --port 0", std::nullopt},
        {"vite --port 70000 PORT=3100", 3100},
    };
    for (const auto& [command, port] : cases) EXPECT_EQ(ProjectDetector::portInCommand(command), port) << command.toStdString();
}
