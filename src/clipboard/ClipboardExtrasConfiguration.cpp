/*
 * Converts the clipboard extras' settings to JSON and back. Writing puts out every setting;
 * reading starts from the defaults and overwrites them with the keys that are present, so a record
 * lacking newer keys still loads. A value that cannot be read rejects the whole record, apart from
 * the scope, which falls back to `all`. Raw bytes are parsed first and then take the same path as
 * an object.
 */
#include "clipboard/ClipboardExtrasConfiguration.h"

#include "core/JsonCoding.h"
#include "core/RawValueTable.h"

#include <QJsonDocument>

namespace {
// These strings are the stored form of the scope. Changing "sensitive" would make settings already
// saved with it read as `all`.
constexpr auto kScopes = rawValueTable<ClipboardAutoClearScope>({
    {ClipboardAutoClearScope::all, "all"},
    {ClipboardAutoClearScope::sensitive, "sensitive"},
});
}  // namespace

QString ClipboardAutoClearScopes::rawValue(ClipboardAutoClearScope scope) { return kScopes.raw(scope); }

std::optional<ClipboardAutoClearScope> ClipboardAutoClearScopes::fromRawValue(const QString& raw) {
    return kScopes.parse(raw);
}

QList<ClipboardAutoClearScope> ClipboardAutoClearScopes::allCases() { return kScopes.cases(); }

QJsonObject ClipboardExtrasConfiguration::toJson() const {
    QJsonObject o;
    o["cleanLinks"] = cleanLinks;
    o["cleanLinksInClipboard"] = cleanLinksInClipboard;
    o["autoClear"] = autoClear;
    o["autoClearSeconds"] = autoClearSeconds;
    o["autoClearScope"] = ClipboardAutoClearScopes::rawValue(autoClearScope);
    o["clearOnLock"] = clearOnLock;
    o["plainTextShortcutEnabled"] = plainTextShortcutEnabled;
    // The leading :: is needed because inside this method the name toJson finds the member, which
    // hides the free function for shortcuts.
    o["plainTextShortcut"] = ::toJson(plainTextShortcut);
    o["plainTextPastes"] = plainTextPastes;
    return o;
}

std::optional<ClipboardExtrasConfiguration> ClipboardExtrasConfiguration::fromJson(
    const QJsonObject& object) {
    ClipboardExtrasConfiguration c;
    // Returns false only for a key that is present but unreadable. A missing key counts as success
    // and leaves the default in place.
    auto readFlag = [&](const char* key, bool& into) {
        if (!object.contains(key)) return true;
        const auto v = JsonCoding::readBool(object.value(key));
        if (!v) return false;
        into = *v;
        return true;
    };
    if (!readFlag("cleanLinks", c.cleanLinks) || !readFlag("cleanLinksInClipboard", c.cleanLinksInClipboard) ||
        !readFlag("autoClear", c.autoClear) || !readFlag("clearOnLock", c.clearOnLock) ||
        !readFlag("plainTextShortcutEnabled", c.plainTextShortcutEnabled) ||
        !readFlag("plainTextPastes", c.plainTextPastes))
        return std::nullopt;
    if (object.contains("autoClearSeconds")) {
        const auto seconds = JsonCoding::readInt64(object.value("autoClearSeconds"));
        if (!seconds) return std::nullopt;
        c.autoClearSeconds = *seconds;
    }
    if (object.contains("autoClearScope")) {
        const auto raw = JsonCoding::readString(object.value("autoClearScope"));
        // An unknown name and a value that is not a string both end as `all`, so a bad scope does
        // not cost the user the other settings.
        c.autoClearScope = raw ? ClipboardAutoClearScopes::fromRawValue(*raw)
                                     .value_or(ClipboardAutoClearScope::all)
                               : ClipboardAutoClearScope::all;
    }
    if (object.contains("plainTextShortcut")) {
        const auto shortcut = vaneShortcutFromJson(object.value("plainTextShortcut"));
        // Unlike the scope, a shortcut that cannot be read fails the record instead of quietly
        // restoring the default keys.
        if (!shortcut) return std::nullopt;
        c.plainTextShortcut = *shortcut;
    }
    return c;
}

std::optional<ClipboardExtrasConfiguration> ClipboardExtrasConfiguration::fromJsonData(
    const QByteArray& data) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    // Empty input and a top-level array are refused here, while an empty object is accepted and
    // gives the defaults.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    return fromJson(doc.object());
}
