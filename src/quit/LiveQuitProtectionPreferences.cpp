/*
 * Keeps the choices in m_rules and mirrors each assignment to the store. The constructor loads the
 * stored values over the defaults; after that, reads come from m_rules alone. Each setter updates
 * its field and then calls stored(), which writes the value and sends the signals.
 * LiveQuitProtectionManager listens to configChanged() and copies the rules again.
 */
#include "quit/LiveQuitProtectionPreferences.h"

#include "platform/Defaults.h"

#include <QJsonArray>
#include <algorithm>

namespace {
// These are the names in the store: renaming one makes the constructor miss the saved value and
// use the default.
const QString kEnabled = QStringLiteral("QuitProtection.enabled");
const QString kScope = QStringLiteral("QuitProtection.scope");
const QString kMode = QStringLiteral("QuitProtection.mode");
const QString kHold = QStringLiteral("QuitProtection.holdDurationMs");
const QString kDoublePress = QStringLiteral("QuitProtection.doublePressIntervalMs");
// Desktop-file ids, under the key's stored name.
const QString kTargets = QStringLiteral("QuitProtection.targetBundleIDs");
const QString kShowHUD = QStringLiteral("QuitProtection.showFeedbackHUD");
const QString kEnglishHUD = QStringLiteral("QuitProtection.useEnglishHUDText");

// One item that is not a string rejects the whole list, while an empty array gives an empty list.
std::optional<QStringList> stringList(const Defaults& defaults, const QString& key) {
    const auto value = defaults.value(key);
    if (!value || !value->isArray()) return std::nullopt;
    QStringList list;
    for (const QJsonValue& item : value->toArray()) {
        if (!item.isString()) return std::nullopt;
        list.append(item.toString());
    }
    return list;
}
}  // namespace

const QStringList& QuitProtectionPreferences::defaultTargetIds() {
    static const QStringList ids{
        "google-chrome", "org.gnome.Epiphany", "chromium", "firefox-esr", "code", "code-oss", "jetbrains-idea",
        "org.gnome.Terminal", "org.kde.konsole", "com.mitchellh.ghostty", "slack", "discord", "sublime_text"};
    return ids;
}

LiveQuitProtectionPreferences::LiveQuitProtectionPreferences(Defaults* defaults, QObject* parent)
    : QuitProtectionPreferences(parent), m_defaults(defaults) {
    // Set before the null check, so the default targets are there without a store too.
    m_rules.targetIds = defaultTargetIds();
    if (!m_defaults) return;
    const Defaults& d = *m_defaults;
    m_rules.enabled = d.boolean(kEnabled).value_or(true);
    // Text that parseScope() gives no value for falls back to selectedOnly.
    m_rules.scope = QuitProtectionTexts::parseScope(d.string(kScope).value_or(QString()))
                        .value_or(QuitProtectionScope::selectedOnly);
    m_rules.mode = QuitProtectionTexts::parseMode(d.string(kMode).value_or(QString())).value_or(QuitProtectionMode::hold);
    m_rules.holdDurationMs = d.number(kHold).value_or(800);
    m_rules.doublePressIntervalMs = d.number(kDoublePress).value_or(600);
    m_rules.showFeedbackHUD = d.boolean(kShowHUD).value_or(true);
    m_rules.useEnglishHUDText = d.boolean(kEnglishHUD).value_or(false);
    // A stored empty list replaces the defaults, so a user who removed every target does not get
    // them back.
    if (auto ids = stringList(d, kTargets)) m_rules.targetIds = *ids;
}

// The caller must have updated m_rules already, since listeners may read it during either signal.
// changed() goes out before the write and configChanged() after it; both are sent without a store
// as well.
void LiveQuitProtectionPreferences::stored(const QString& key, const QJsonValue& value) {
    emit changed();
    if (m_defaults) m_defaults->setValue(key, value);
    emit configChanged();
}

void LiveQuitProtectionPreferences::setEnabled(bool enabled) {
    m_rules.enabled = enabled;
    stored(kEnabled, enabled);
}

void LiveQuitProtectionPreferences::setScope(QuitProtectionScope scope) {
    m_rules.scope = scope;
    stored(kScope, QuitProtectionTexts::raw(scope));
}

void LiveQuitProtectionPreferences::setMode(QuitProtectionMode mode) {
    m_rules.mode = mode;
    stored(kMode, QuitProtectionTexts::raw(mode));
}

void LiveQuitProtectionPreferences::setHoldDurationMs(double ms) {
    m_rules.holdDurationMs = ms;
    stored(kHold, ms);
}

void LiveQuitProtectionPreferences::setDoublePressIntervalMs(double ms) {
    m_rules.doublePressIntervalMs = ms;
    stored(kDoublePress, ms);
}

void LiveQuitProtectionPreferences::setTargetIds(const QStringList& ids) {
    m_rules.targetIds = ids;
    stored(kTargets, QJsonArray::fromStringList(ids));
}

void LiveQuitProtectionPreferences::setShowFeedbackHUD(bool show) {
    m_rules.showFeedbackHUD = show;
    stored(kShowHUD, show);
}

void LiveQuitProtectionPreferences::setUseEnglishHUDText(bool english) {
    m_rules.useEnglishHUDText = english;
    stored(kEnglishHUD, english);
}

void LiveQuitProtectionPreferences::addTarget(const QString& desktopId) {
    const QString id = desktopId.trimmed();
    // Ids differing only in case count as the same: adding "Slack" beside "slack" stores nothing
    // and sends no signal.
    if (id.isEmpty() || m_rules.targetIds.contains(id, Qt::CaseInsensitive)) return;
    setTargetIds(m_rules.targetIds + QStringList{id});
    // Reads the list back with the new id in it. Adding "Discord" to "slack" and "code" ends as
    // "Discord", "code", "slack".
    QStringList sorted = m_rules.targetIds;
    std::sort(sorted.begin(), sorted.end());  // plain code-unit order: upper case first
    setTargetIds(sorted);
}

void LiveQuitProtectionPreferences::removeTarget(const QString& desktopId) {
    QStringList kept = m_rules.targetIds;
    // Ignores case as addTarget() does, so "SLACK" removes "slack". When nothing matches, the
    // unchanged list is still stored and signalled.
    kept.removeIf([&](const QString& id) { return id.compare(desktopId, Qt::CaseInsensitive) == 0; });
    setTargetIds(kept);
}
