/*
 * Guesses from the files in a project folder how its server starts, which port it uses and which
 * task commands suit it. The full inspection goes in a fixed order: environment files give
 * variables, these and the project files give a port, and that port is written into some of the
 * start commands. Nothing is run; files are only looked up or read, up to a size limit. Where
 * nothing is recognised the command is empty and the port has no value.
 */
#include "core/ProjectDetector.h"

#include "platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringDecoder>

namespace {

const QStringList kEnvFiles{".env", ".env.development", ".env.dev", ".env.local"};
// Order is priority: the first variable with a valid port wins, so PORT beats VITE_PORT.
const QStringList kPortVariables{"PORT",    "SERVER_PORT",    "VITE_PORT",  "APP_PORT",
                                 "FASTAPI_PORT", "FLASK_RUN_PORT", "LISTEN_PORT"};
const QStringList kServerScripts{"dev", "start", "serve"};
const QStringList kPackageManagers{"npm", "pnpm", "yarn", "bun"};

QString child(const QString& folder, const QString& name) { return QDir(folder).filePath(name); }

bool exists(const QString& folder, const QString& name) { return QFileInfo::exists(child(folder, name)); }

bool executable(const QString& folder, const QString& name) {
    const QFileInfo info(child(folder, name));
    return info.isFile() && info.isExecutable();
}

constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;

// A project's file, only when it is a regular file of a sane size: a folder from outside may hold
// a link to a device (/dev/zero never ends) or a named pipe (its open waits for a writer).
std::optional<QByteArray> readFile(const QString& path) {
    // Checked on the open file itself: the name may change kind between a look and the open.
    RegularFile::Read read = RegularFile::read(path, kMaxFileBytes);
    if (!read.ok()) return std::nullopt;
    return std::move(read.bytes);
}

// The whole file as UTF-8 text; absent when unreadable or not valid UTF-8.
std::optional<QString> readText(const QString& path) {
    const auto bytes = readFile(path);
    if (!bytes) return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(*bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

std::optional<QJsonObject> packageJson(const QString& folder) {
    const auto bytes = readFile(child(folder, "package.json"));
    if (!bytes) return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    return doc.object();
}

// The scripts of package.json, only when every one of them is a string.
std::optional<QMap<QString, QString>> scripts(const QString& folder) {
    const auto package = packageJson(folder);
    if (!package) return std::nullopt;
    const QJsonValue value = package->value("scripts");
    if (!value.isObject()) return std::nullopt;
    QMap<QString, QString> result;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // One entry of another type discards the whole list, which leaves detectCommand without a
        // command and makes detectPort answer 3000 unless a variable gave a port.
        if (!it.value().isString()) return std::nullopt;
        result.insert(it.key(), it.value().toString());
    }
    return result;
}

bool blank(const QString& text) { return text.trimmed().isEmpty(); }

// The first of dev, start, serve whose text is not blank.
std::optional<QString> serverScriptName(const QMap<QString, QString>& scripts) {
    for (const QString& name : kServerScripts)
        if (scripts.contains(name) && !blank(scripts.value(name))) return name;
    return std::nullopt;
}

// Decimal with an optional sign, nothing else.
std::optional<int> strictInteger(const QString& text) {
    static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
    if (!digits.match(text).hasMatch()) return std::nullopt;
    bool ok = false;
    // Parsed as 64 bits first, so 3000000000 is caught by the range test instead of wrapping in an
    // int; still longer numbers fail in the parse itself.
    const qlonglong value = text.toLongLong(&ok, 10);
    if (!ok || value < INT_MIN || value > INT_MAX) return std::nullopt;
    return int(value);
}

std::optional<int> validPort(std::optional<int> value) {
    if (value && *value >= 1 && *value <= 65535) return value;
    return std::nullopt;
}

// Trims like trimmed() but keeps line-break characters, which isSpace() accepts too and the lambda
// therefore excludes by hand. Text made only of blanks becomes empty.
QString trimHorizontal(const QString& text) {
    qsizetype start = 0, end = text.size();
    auto horizontal = [](QChar c) { return c.isSpace() && c != '\n' && c != '\r' && c != QChar(0x0B) && c != QChar(0x0C) && c != QChar(0x85) && c != QChar(0x2028) && c != QChar(0x2029); };
    while (start < end && horizontal(text.at(start))) ++start;
    while (end > start && horizontal(text.at(end - 1))) --end;
    return text.mid(start, end - start);
}

// Python entry files in the order they are looked at.
struct EntryFile {
    QString module;
    QString text;
};

std::optional<EntryFile> firstEntryFile(const QString& folder) {
    // main.py hides app.py whenever it exists. If it can't be read, its text counts as empty and
    // detectCommand falls to the plain "main.py" command.
    for (const QString& module : {QStringLiteral("main"), QStringLiteral("app")})
        if (exists(folder, module + ".py"))
            return EntryFile{module, readText(child(folder, module + ".py")).value_or(QString())};
    return std::nullopt;
}

}  // namespace

namespace ProjectDetector {

QMap<QString, QString> parseEnvFiles(const QString& folder) {
    static const QRegularExpression lineBreaks(QStringLiteral("[\\n\\r\\x0B\\x0C\\x{85}\\x{2028}\\x{2029}]"));
    QMap<QString, QString> variables;
    for (const QString& name : kEnvFiles) {
        if (!exists(folder, name)) continue;
        const auto text = readText(child(folder, name));
        if (!text) continue;
        // Each break character splits by itself, so "A=1\r\nB=2" gives an empty piece in the
        // middle, which the test below drops.
        for (const QString& raw : text->split(lineBreaks)) {
            const QString line = trimHorizontal(raw);
            if (line.isEmpty() || line.startsWith('#')) continue;
            // Only the first equals sign separates: "URL=a?b=c" gives the key "URL" and the value
            // "a?b=c".
            const qsizetype equals = line.indexOf('=');
            if (equals < 0) continue;
            const QString key = trimHorizontal(line.left(equals));
            QString value = trimHorizontal(line.mid(equals + 1));
            if ((value.startsWith('"') && value.endsWith('"')) || (value.startsWith('\'') && value.endsWith('\'')))
                value = value.mid(1, value.size() - 2);  // a lone quote becomes empty
            // Replaces an earlier entry, so the later line wins within a file and the later file
            // wins in kEnvFiles: .env.local overrides .env.
            variables.insert(key, value);
        }
    }
    return variables;
}

std::optional<int> portInCommand(const QString& command) {
    // Matches "--port=3000", "--port 3000" and "-p 3000". The number must end at white space or
    // the end of the text, so "--port 123456" doesn't match instead of being cut to five digits.
    static const QRegularExpression flag(
        QStringLiteral("(?:--port(?:=|\\s+)|(?:^|\\s)-p\\s+)([0-9]{1,5})(?=\\s|$)"));
    static const QRegularExpression variable(QStringLiteral("(?:^|\\s)PORT=([0-9]{1,5})(?=\\s|$)"));
    // The flag goes first: "PORT=4000 vite --port 5000" gives 5000. With "--port 70000" the number
    // is out of range and the variable's 4000 is used. Only the first match of each pattern is
    // examined.
    for (const QRegularExpression* re : {&flag, &variable}) {
        const auto match = re->match(command);
        if (!match.hasMatch()) continue;
        if (const auto port = validPort(strictInteger(match.captured(1)))) return port;
    }
    return std::nullopt;
}

QString category(const QString& command) {
    // Words match anywhere in the command, and the API words go before docker, so "docker run
    // flask" is API. An empty command is Web.
    const QString lower = command.toLower();
    for (const char* word : {"uvicorn", "fastapi", "flask", "django", "nest"})
        if (lower.contains(QLatin1String(word))) return QStringLiteral("API");
    if (lower.contains(QLatin1String("docker"))) return QStringLiteral("Docker");
    return QStringLiteral("Web");
}

std::optional<int> detectPort(const QMap<QString, QString>& envVars, const QString& folder) {
    // A bad value such as "abc" or "70000" doesn't end the search; the next variable is tried.
    for (const QString& name : kPortVariables) {
        const QString value = envVars.value(name);
        if (value.isEmpty()) continue;
        if (const auto port = validPort(strictInteger(value))) return port;
    }
    // Once package.json exists, each path in this block returns, so Python files beside it have no
    // say.
    if (exists(folder, "package.json")) {
        const auto found = scripts(folder);
        if (!found) return 3000;
        QString script;
        for (const QString& name : kServerScripts)
            if (found->contains(name) && !blank(found->value(name))) {
                script = found->value(name);
                break;
            }
        // A port written in the script beats the tool's usual one: "vite --port 4000" gives 4000,
        // plain "vite" gives 5173.
        if (const auto port = portInCommand(script)) return port;
        if (script.contains("vite")) return 5173;
        if (script.contains("next") || script.contains("remix") || script.contains("nuxt")) return 3000;
        if (script.contains("astro")) return 4321;
        return 3000;
    }
    if (exists(folder, "manage.py")) return 8000;
    if (!exists(folder, "main.py") && !exists(folder, "app.py")) return std::nullopt;
    for (const QString& file : {QStringLiteral("main.py"), QStringLiteral("app.py")})
        if (readText(child(folder, file)).value_or(QString()).contains("Flask")) return 5000;
    return 8000;
}

QString packageManager(const QString& folder) {
    if (const auto package = packageJson(folder)) {
        const QJsonValue declared = package->value("packageManager");
        if (declared.isString()) {
            // The name stands before the first @, so "pnpm@next" gives pnpm. A name outside
            // kPackageManagers is ignored and the lock files decide.
            const QStringList pieces = declared.toString().split('@', Qt::SkipEmptyParts);
            if (!pieces.isEmpty() && kPackageManagers.contains(pieces.first())) return pieces.first();
        }
    }
    if (exists(folder, "bun.lock") || exists(folder, "bun.lockb")) return "bun";
    if (exists(folder, "pnpm-lock.yaml")) return "pnpm";
    if (exists(folder, "yarn.lock")) return "yarn";
    return "npm";
}

QString pythonRunner(const QString& folder) {
    if (exists(folder, "uv.lock")) return "uv run python";
    if (exists(folder, "poetry.lock")) return "poetry run python";
    // This path is relative, so the resulting command works only when started from the project
    // folder. A uv or poetry lock file takes precedence over both virtual environments.
    if (executable(folder, ".venv/bin/python")) return ".venv/bin/python";
    if (executable(folder, "venv/bin/python")) return "venv/bin/python";
    return "python3";
}

// The port reaches only the Django, FastAPI and Flask commands. With uv.lock, manage.py and port
// 9000 the result is "uv run python manage.py runserver 9000"; without a port the fallback is
// 8000.
QString detectCommand(const QString& folder, std::optional<int> port) {
    if (exists(folder, "package.json")) {
        const auto found = scripts(folder);
        // package.json ends the search even without a usable script: the command stays empty
        // although a go.mod may lie beside it.
        if (!found) return {};
        const auto name = serverScriptName(*found);
        if (!name) return {};
        return packageManager(folder) + " run " + *name;
    }
    const QString runner = pythonRunner(folder);
    auto portOr = [&](int fallback) { return QString::number(port.value_or(fallback)); };
    if (exists(folder, "manage.py")) return runner + " manage.py runserver " + portOr(8000);
    if (const auto entry = firstEntryFile(folder)) {
        // The application object is taken to be named app: main.py with python3 and port 8000
        // gives "python3 -m uvicorn main:app --reload --port 8000". The text search is
        // case-sensitive.
        if (entry->text.contains("FastAPI"))
            return runner + " -m uvicorn " + entry->module + ":app --reload --port " + portOr(8000);
        if (entry->text.contains("Flask"))
            return runner + " -m flask --app " + entry->module + " run --debug --port " + portOr(5000);
        return runner + " " + entry->module + ".py";
    }
    if (exists(folder, "go.mod")) return "go run .";
    if (exists(folder, "Cargo.toml")) return "cargo run";
    if (exists(folder, "artisan")) return "php artisan serve";
    if (exists(folder, "bin/rails")) return "bundle exec rails server";
    return {};
}

ProjectTaskCommands taskCommands(const QString& folder) {
    if (const auto found = scripts(folder)) {
        ProjectTaskCommands commands;
        const QString manager = packageManager(folder);
        for (ProjectTaskKind kind : ProjectTaskKinds::allCases()) {
            const QString name = ProjectTaskKinds::rawValue(kind);
            // A task whose script is absent or blank is not assigned and keeps its default state.
            if (found->contains(name) && !blank(found->value(name)))
                commandFor(commands, kind) = manager + " run " + name;
        }
        return commands;
    }
    // Also reached when package.json exists but its scripts can't be used. The commands are filled
    // in by position, so their order has to follow the fields of ProjectTaskCommands.
    if (exists(folder, "Cargo.toml")) return {"cargo build", "cargo test", "cargo clippy"};
    if (exists(folder, "go.mod")) return {"go build ./...", "go test ./...", "go vet ./..."};
    return {};
}

Inspection inspectDirectory(const QString& folder) {
    Inspection result;
    // cleanPath drops a trailing slash, which would otherwise leave the name empty: "/srv/shop/"
    // gives "shop".
    result.name = QFileInfo(QDir::cleanPath(folder)).fileName();
    result.envVars = parseEnvFiles(folder);
    result.port = detectPort(result.envVars, folder);
    result.command = detectCommand(folder, result.port);
    return result;
}

}  // namespace ProjectDetector
