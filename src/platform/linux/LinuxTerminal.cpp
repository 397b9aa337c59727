#include "platform/linux/LinuxTerminal.h"

#include "platform/Tools.h"

#include <QFileInfo>
#include <QProcess>

LinuxTerminal::LinuxTerminal(QString program, QObject* parent)
    : Terminal(parent), m_program(program.isEmpty() ? desktopTerminal() : std::move(program)) {}

QString LinuxTerminal::desktopTerminal() {
    static const QStringList names{"x-terminal-emulator", "gnome-terminal", "konsole",  "xfce4-terminal",
                                   "mate-terminal",       "lxterminal",     "kitty",    "alacritty",
                                   "xterm"};
    QStringList candidates;
    for (const QString& name : names)
        for (const QString& folder : {QStringLiteral("/usr/bin/"), QStringLiteral("/usr/local/bin/"), QStringLiteral("/bin/")})
            candidates << folder + name;
    return Tools::firstExecutable(candidates);
}

namespace {
// x-terminal-emulator is a link to the real one; its name decides how it takes its arguments.
QString realName(const QString& program) {
    const QString real = QFileInfo(program).canonicalFilePath();
    return QFileInfo(real.isEmpty() ? program : real).fileName();
}
}  // namespace

QStringList LinuxTerminal::argumentsFor(const QString& program, const QString& folder) {
    const QString name = realName(program);
    if (name.startsWith(QLatin1String("gnome-terminal")) || name.startsWith(QLatin1String("xfce4-terminal")) ||
        name.startsWith(QLatin1String("mate-terminal")) || name.startsWith(QLatin1String("lxterminal")))
        return {"--working-directory=" + folder};
    if (name.startsWith(QLatin1String("konsole"))) return {"--workdir", folder};
    if (name.startsWith(QLatin1String("kitty"))) return {"--directory", folder};
    if (name.startsWith(QLatin1String("alacritty"))) return {"--working-directory", folder};
    return {};  // the working directory alone (xterm and the rest)
}

std::optional<LaunchFailure> LinuxTerminal::openFolder(const QString& folder) {
    if (m_program.isEmpty())
        return LaunchFailure{LaunchFailure::Reason::noTerminal, {}};
    if (!QProcess::startDetached(m_program, argumentsFor(m_program, folder), folder))
        return LaunchFailure{LaunchFailure::Reason::cannotStart, m_program};
    return std::nullopt;
}

QStringList LinuxTerminal::commandArgumentsFor(const QString& program, const QStringList& command) {
    const QString name = realName(program);
    // Each of these takes the rest of its arguments as the program and its arguments; the
    // emulators' "-e" of a single string would go through a shell-like split instead.
    if (name.startsWith(QLatin1String("gnome-terminal"))) return QStringList{"--"} + command;
    if (name.startsWith(QLatin1String("xfce4-terminal")) || name.startsWith(QLatin1String("mate-terminal")))
        return QStringList{"-x"} + command;
    if (name.startsWith(QLatin1String("kitty"))) return command;
    return QStringList{"-e"} + command;  // the x-terminal-emulator convention (xterm, konsole, alacritty, ...)
}

std::optional<LaunchFailure> LinuxTerminal::runCommand(const QStringList& command) {
    if (m_program.isEmpty()) return LaunchFailure{LaunchFailure::Reason::noTerminal, {}};
    if (command.isEmpty() || !QProcess::startDetached(m_program, commandArgumentsFor(m_program, command)))
        return LaunchFailure{LaunchFailure::Reason::cannotStart, m_program};
    return std::nullopt;
}
