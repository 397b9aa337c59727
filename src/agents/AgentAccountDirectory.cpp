/*
 * Builds the account list by offering candidate folders to a Collector in a fixed order: the three
 * defaults, variants in the home folder, discovered Gemini folders, then the user's own. The
 * Collector resolves each path, skips a kind and folder pair it has met before, works out the log
 * folders and decides whether the account is worth listing. Because a repeated folder is ignored,
 * the order of the add() calls decides which flags and id it carries. accounts() filters by
 * enabled kind and hidden id only at the end, so a caller can ask for the complete list instead.
 */
#include "agents/AgentAccountDirectory.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

namespace AgentAccountDirectory {

namespace {
const QStringList kGeminiVariants = {QStringLiteral("antigravity"), QStringLiteral("antigravity-ide"),
                                     QStringLiteral("antigravity-acp")};
const QString kGeminiDatabase = QStringLiteral("conversation_summaries.db");

bool exists(const QString& path) { return QFileInfo::exists(path); }
bool isDirectory(const QString& path) { return QFileInfo(path).isDir(); }

QString folderName(const QString& folder) {
    QString name = QFileInfo(folder).fileName();
    // Strips dots from both ends for display: ".claude-work" becomes "claude-work", and a name
    // made only of dots becomes empty.
    qsizetype start = 0, end = name.size();
    while (start < end && name.at(start) == QLatin1Char('.')) ++start;
    while (end > start && name.at(end - 1) == QLatin1Char('.')) --end;
    return name.mid(start, end - start);
}

std::optional<QString> nonEmpty(const std::optional<QString>& value) {
    if (value && !value->isEmpty()) return value;
    return std::nullopt;
}

class Collector {
public:
    explicit Collector(const Environment& env) : m_env(env) {}

    void add(AIAgentKind kind, const QString& path, bool isDefault, bool userAdded, bool keepWithoutLogs) {
        const QString folder = resolvedPath(path);
        // The kind is part of the key, so one folder may be listed once per kind. The path is
        // resolved first, so a symbolic link and its target share a key.
        const QString key = AIAgentKinds::rawValue(kind) + QLatin1Char('|') + folder;
        if (m_keys.contains(key)) return;
        m_keys.insert(key);

        QStringList candidates;
        std::optional<QString> configPath;
        QString name;
        switch (kind) {
        case AIAgentKind::Claude: {
            // Only the default account without CLAUDE_CONFIG_DIR has the second projects folder
            // and keeps .claude.json directly in the home folder. Every other Claude account looks
            // for that file inside its own folder.
            const bool standard = isDefault && !m_env.claudeConfigDir;
            candidates << folder + QStringLiteral("/projects");
            if (standard) candidates << m_env.home + QStringLiteral("/.config/claude/projects");
            configPath = standard ? m_env.home + QStringLiteral("/.claude.json") : folder + QStringLiteral("/.claude.json");
            name = QStringLiteral("Claude Code");
            break;
        }
        case AIAgentKind::Codex:
            candidates << folder + QStringLiteral("/sessions");
            name = QStringLiteral("Codex");
            break;
        case AIAgentKind::Gemini:
            for (const QString& variant : kGeminiVariants) {
                const QString candidate = folder + QLatin1Char('/') + variant;
                // A variant folder counts as a log root only when it already holds the database.
                if (exists(candidate + QLatin1Char('/') + kGeminiDatabase)) candidates << candidate;
            }
            name = QStringLiteral("Gemini");
            break;
        }
        QStringList roots;
        for (const QString& c : candidates) {
            if (!isDirectory(c)) continue;
            const QString root = resolvedPath(c);
            // Two candidates may be links to the same folder; comparing resolved paths keeps it
            // from being followed twice.
            if (!roots.contains(root)) roots << root;
        }
        // A default Claude account whose config file exists is listed even before it has any logs.
        const bool claudeConfigCounts = isDefault && kind == AIAgentKind::Claude && configPath && exists(*configPath);
        if (roots.isEmpty() && !userAdded && !keepWithoutLogs && !claudeConfigCounts) return;

        AgentAccount account;
        // Gives "claude:default" or, for example, "codex:/home/me/.codex-work". Hidden accounts
        // are stored by this id, so changing its form would make them visible again.
        account.id = AIAgentKinds::rawValue(kind) + (isDefault ? QStringLiteral(":default") : QLatin1Char(':') + folder);
        account.kind = kind;
        account.basePath = folder;
        account.isDefault = isDefault;
        account.isUserAdded = userAdded;
        account.logRoots = roots;
        account.claudeConfigPath = configPath;
        account.defaultName = isDefault ? name : name + QStringLiteral(" \u00B7 ") + folderName(folder);
        m_accounts.append(account);
    }

    QList<AgentAccount> result() const { return m_accounts; }

private:
    // Held by reference, so the Environment must outlive the Collector; accounts() passes its own
    // local copy.
    const Environment& m_env;
    QSet<QString> m_keys;
    QList<AgentAccount> m_accounts;
};
}  // namespace

Environment Environment::current() {
    Environment env;
    env.home = QDir::homePath();
    if (qEnvironmentVariableIsSet("CLAUDE_CONFIG_DIR")) env.claudeConfigDir = qEnvironmentVariable("CLAUDE_CONFIG_DIR");
    if (qEnvironmentVariableIsSet("CODEX_HOME")) env.codexHome = qEnvironmentVariable("CODEX_HOME");
    return env;
}

QString resolvedPath(const QString& path) {
    const QFileInfo info(path);
    // canonicalFilePath() is empty for a path that does not exist, which leads to the purely
    // textual clean-up below.
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty()) return canonical;
    return QDir::cleanPath(info.absoluteFilePath());
}

QList<AgentAccount> accounts(const AIAgentConfiguration& configuration, const QStringList& discoveredGeminiDirs,
                             bool includeHidden, const Environment& environment) {
    Environment env = environment;
    // An empty variable would point at the working directory; it selects the standard folder.
    env.claudeConfigDir = nonEmpty(env.claudeConfigDir);
    env.codexHome = nonEmpty(env.codexHome);
    Collector c(env);
    c.add(AIAgentKind::Claude, env.claudeConfigDir.value_or(env.home + QStringLiteral("/.claude")), true, false, false);
    c.add(AIAgentKind::Codex, env.codexHome.value_or(env.home + QStringLiteral("/.codex")), true, false, false);
    c.add(AIAgentKind::Gemini, env.home + QStringLiteral("/.gemini"), true, false, false);

    // The Hidden filter is needed because the wanted names start with a dot.
    QStringList names = QDir(env.home).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                 QDir::NoSort);
    // The listing comes unsorted, so sorting keeps the account order the same from one call to the
    // next.
    std::sort(names.begin(), names.end());
    const QList<QPair<QString, AIAgentKind>> prefixes = {{QStringLiteral(".claude"), AIAgentKind::Claude},
                                                         {QStringLiteral(".codex"), AIAgentKind::Codex},
                                                         {QStringLiteral(".gemini"), AIAgentKind::Gemini}};
    for (const QString& name : names) {
        for (const auto& [prefix, kind] : prefixes) {
            // The separator is required: ".claude-work" and ".claude_work" match, while ".claude"
            // (already offered as the default) and ".claude.json" do not.
            if (name.startsWith(prefix + QLatin1Char('-')) || name.startsWith(prefix + QLatin1Char('_'))) {
                c.add(kind, env.home + QLatin1Char('/') + name, false, false, false);
                break;
            }
        }
    }
    // These are kept even without a database, so being a directory is the only test they must
    // pass.
    for (const QString& dir : discoveredGeminiDirs)
        if (isDirectory(dir)) c.add(AIAgentKind::Gemini, dir, false, false, true);
    for (const AgentAccountConfig& extra : configuration.extraAccounts) c.add(extra.kind, extra.path, false, true, false);

    QList<AgentAccount> all = c.result();
    // Returns before both filters, so accounts of switched-off kinds are included as well as
    // hidden ones.
    if (includeHidden) return all;
    const QSet<AIAgentKind> enabled = configuration.enabledKinds();
    all.removeIf([&](const AgentAccount& a) {
        return !enabled.contains(a.kind) || configuration.hiddenAccounts.contains(a.id);
    });
    return all;
}

// One telltale entry is enough. For Gemini this is looser than the log root test in the Collector:
// a variant folder passes without its database.
bool isValidFolder(const QString& path, AIAgentKind kind) {
    switch (kind) {
    case AIAgentKind::Claude:
        return exists(path + QStringLiteral("/projects")) || exists(path + QStringLiteral("/.claude.json"));
    case AIAgentKind::Codex:
        return exists(path + QStringLiteral("/sessions")) || exists(path + QStringLiteral("/config.toml"));
    case AIAgentKind::Gemini:
        return std::any_of(kGeminiVariants.begin(), kGeminiVariants.end(),
                           [&](const QString& v) { return exists(path + QLatin1Char('/') + v); });
    }
    return false;
}

}  // namespace AgentAccountDirectory
