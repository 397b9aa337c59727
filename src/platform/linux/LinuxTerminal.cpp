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

QStringList LinuxTerminal::argumentsFor(const QString& program, const QString& folder) {
    // x-terminal-emulator is a link to the real one; its name decides how it takes a folder.
    const QString real = QFileInfo(program).canonicalFilePath();
    const QString name = QFileInfo(real.isEmpty() ? program : real).fileName();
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
