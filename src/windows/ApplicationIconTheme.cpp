#include "windows/ApplicationIconTheme.h"

#include <QByteArray>

namespace {

struct Rule {
    const char* keyword;
    const char* symbol;
    double hue;
};

// First match wins, so the more specific keywords come first.
constexpr Rule kRules[] = {
    {"finder", "folder.fill", 0.56},
    {"safari", "safari", 0.55},
    {"chrome", "circle.hexagongrid.fill", 0.08},
    {"firefox", "flame.fill", 0.04},
    {"thebrowser", "rainbow", 0.76},
    {"arc", "rainbow", 0.76},
    {"xcode", "hammer.fill", 0.57},
    {"cursor", "cursorarrow", 0.65},
    {"antigravity", "sparkles", 0.64},
    {"vscode", "chevron.left.forwardslash.chevron.right", 0.57},
    {"code", "chevron.left.forwardslash.chevron.right", 0.57},
    {"terminal", "terminal.fill", 0.40},
    {"iterm", "terminal.fill", 0.40},
    {"obsidian", "diamond.fill", 0.75},
    {"notes", "note.text", 0.13},
    {"spotify", "waveform", 0.39},
    {"music", "music.note", 0.96},
    {"discord", "gamecontroller.fill", 0.66},
    {"slack", "number", 0.83},
    {"message", "bubble.left.and.bubble.right.fill", 0.37},
    {"mobilesms", "bubble.left.and.bubble.right.fill", 0.37},
    {"chatgpt", "bubble.left.and.text.bubble.right", 0.46},
    {"openai", "bubble.left.and.text.bubble.right", 0.46},
    {"kestrun", "bolt.shield.fill", 0.11},
    {"tolvane", "rectangle.on.rectangle", 0.58},
    {"localhost", "rectangle.on.rectangle", 0.58},
    {"mail", "envelope.fill", 0.56},
    {"calculator", "plus.forwardslash.minus", 0.08},
    {"password", "key.fill", 0.10},
    {"settings", "gearshape.fill", 0.61},
    {"systempreferences", "gearshape.fill", 0.61},
    {"preview", "photo.fill", 0.53},
};

std::optional<ApplicationIconTheme> firstRule(const QString& text) {
    for (const Rule& rule : kRules)
        if (text.contains(QLatin1String(rule.keyword))) return ApplicationIconTheme{QString::fromLatin1(rule.symbol), rule.hue};
    return std::nullopt;
}

}  // namespace

quint64 ApplicationIconTheme::fnv1a64(const QByteArray& bytes) {
    quint64 hash = 0xcbf29ce484222325ULL;
    for (const char c : bytes) {
        hash ^= quint64(quint8(c));
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

ApplicationIconTheme ApplicationIconTheme::resolve(const QString& name, const std::optional<QString>& desktopId) {
    const QString lowerName = name.toLower();
    const QString lowerId = desktopId ? desktopId->toLower() : lowerName;
    if (auto byName = firstRule(lowerName)) return *byName;
    if (auto byBundle = firstRule(lowerId)) return *byBundle;
    return {QStringLiteral("app.fill"), double(fnv1a64(lowerId.toUtf8()) % 360) / 360.0};
}
