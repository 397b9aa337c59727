#pragma once

#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QString>
#include <optional>

class Defaults;

// The three floating components that may be drawn with the glass look.
enum class GlassComponent { windowSwitcher, menuPanel, clipboard };

namespace GlassComponents {
QString rawValue(GlassComponent component);
std::optional<GlassComponent> fromRawValue(const QString& raw);
QList<GlassComponent> allCases();
}  // namespace GlassComponents

// Which components use the glass look. Missing keys take their defaults; a key of the wrong type
// rejects the whole stored object.
struct LiquidGlassConfiguration {
    bool enabled = false;
    bool advanced = false;
    QMap<QString, bool> components;  // keyed by raw value; a component without an entry is on
    bool animateSwitcher = true;

    // The one rule every component uses to choose glass or matte.
    bool isEnabled(GlassComponent component) const;

    QJsonObject toJson() const;
    static std::optional<LiquidGlassConfiguration> fromJson(const QByteArray& data);

    bool operator==(const LiquidGlassConfiguration&) const = default;
};

// Owns the configuration and stores it as JSON data under "Appearance.liquidGlass" on every
// assignment. Main thread only; one shared instance per process.
class LiquidGlassSettings : public QObject {
    Q_OBJECT
public:
    explicit LiquidGlassSettings(Defaults* defaults, QObject* parent = nullptr);

    static constexpr const char* kKey = "Appearance.liquidGlass";

    // Made on first use from the installed platform's defaults.
    static LiquidGlassSettings& shared();
    static void resetShared();

    const LiquidGlassConfiguration& configuration() const { return m_configuration; }
    void setConfiguration(const LiquidGlassConfiguration& configuration);

signals:
    void changed();

private:
    Defaults* m_defaults = nullptr;
    LiquidGlassConfiguration m_configuration;
};
