/*
 * Holds the switches for the glass components and stores them as one compact JSON value under a
 * single key. The constructor loads that value and falls back to the default configuration when it
 * is missing or unreadable. A change replaces the whole configuration in memory, then writes it,
 * then signals, so listeners already see the new state.
 */
#include "core/LiquidGlassSettings.h"

#include "platform/Defaults.h"
#include "platform/Platform.h"
#include "core/RawValueTable.h"

#include <QJsonDocument>
#include <memory>

namespace GlassComponents {

namespace {
// These texts are the keys of the stored component map. If one is renamed, a choice saved under
// the old text no longer applies and the component reads as on.
constexpr auto kComponents = rawValueTable<GlassComponent>({
    {GlassComponent::windowSwitcher, "windowSwitcher"},
    {GlassComponent::menuPanel, "menuPanel"},
    {GlassComponent::clipboard, "clipboard"},
});
}  // namespace

QString rawValue(GlassComponent component) { return kComponents.raw(component); }

std::optional<GlassComponent> fromRawValue(const QString& raw) { return kComponents.parse(raw); }

QList<GlassComponent> allCases() { return kComponents.cases(); }

}  // namespace GlassComponents

// The main switch wins, and the per-component values count only in advanced mode. With menuPanel
// stored as false, the answer is still true while `advanced` is off, and false once it is on. A
// component without an entry is on.
bool LiquidGlassConfiguration::isEnabled(GlassComponent component) const {
    if (!enabled) return false;
    if (!advanced) return true;
    return components.value(GlassComponents::rawValue(component), true);
}

QJsonObject LiquidGlassConfiguration::toJson() const {
    QJsonObject map;
    for (auto it = components.cbegin(); it != components.cend(); ++it) map.insert(it.key(), it.value());
    return {{"enabled", enabled}, {"advanced", advanced}, {"components", map}, {"animateSwitcher", animateSwitcher}};
}

std::optional<LiquidGlassConfiguration> LiquidGlassConfiguration::fromJson(const QByteArray& data) {
    const QJsonDocument document = QJsonDocument::fromJson(data);
    if (!document.isObject()) return std::nullopt;
    const QJsonObject object = document.object();
    LiquidGlassConfiguration result;
    // Gives false only for a wrong type; a missing key leaves the default in place and counts as
    // success.
    const auto readBool = [&object](const char* key, bool& into) {
        if (!object.contains(key)) return true;
        if (!object.value(key).isBool()) return false;
        into = object.value(key).toBool();
        return true;
    };
    if (!readBool("enabled", result.enabled) || !readBool("advanced", result.advanced) ||
        !readBool("animateSwitcher", result.animateSwitcher))
        return std::nullopt;
    if (object.contains("components")) {
        if (!object.value("components").isObject()) return std::nullopt;
        const QJsonObject map = object.value("components").toObject();
        for (auto it = map.begin(); it != map.end(); ++it) {
            if (!it.value().isBool()) return std::nullopt;
            // Names are not checked against the known components, so an unknown one is kept and
            // written back by toJson().
            result.components.insert(it.key(), it.value().toBool());
        }
    }
    return result;
}

LiquidGlassSettings::LiquidGlassSettings(Defaults* defaults, QObject* parent)
    : QObject(parent), m_defaults(defaults) {
    // Without a store the defaults apply, and later changes last only as long as this object.
    if (!m_defaults) return;
    if (const std::optional<QByteArray> data = m_defaults->data(kKey))
        m_configuration = LiquidGlassConfiguration::fromJson(*data).value_or(LiquidGlassConfiguration{});
}

namespace {
std::unique_ptr<LiquidGlassSettings>& sharedSlot() {
    static std::unique_ptr<LiquidGlassSettings> instance;
    return instance;
}
}  // namespace

LiquidGlassSettings& LiquidGlassSettings::shared() {
    auto& slot = sharedSlot();
    if (!slot) slot = std::make_unique<LiquidGlassSettings>(Platform::current().defaults);
    return *slot;
}

// The next shared() call builds a new instance that loads the stored value again. References taken
// before the reset are dangling.
void LiquidGlassSettings::resetShared() { sharedSlot().reset(); }

void LiquidGlassSettings::setConfiguration(const LiquidGlassConfiguration& configuration) {
    m_configuration = configuration;
    if (m_defaults) m_defaults->setData(kKey, QJsonDocument(configuration.toJson()).toJson(QJsonDocument::Compact));
    emit changed();
}
