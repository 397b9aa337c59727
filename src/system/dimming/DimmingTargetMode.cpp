/*
 * Maps each dimming target mode to the string it is stored under and to its Polish and English
 * texts. One table serves the list of cases, the raw strings and the parsing, so these cannot
 * drift apart. The texts are chosen at each call, so a caller has to ask again after a language
 * change.
 */
#include "system/dimming/DimmingTargetMode.h"

#include "core/Localization.h"
#include "core/RawValueTable.h"

namespace DimmingTargetModes {

namespace {
// OverlayDisplayDimmer saves these strings, so renaming one would make an earlier saved choice
// fall back to externalOnly. A new mode needs a row here and a case in both switches below.
constexpr auto kModes = rawValueTable<DimmingTargetMode>({
    {DimmingTargetMode::externalOnly, "externalOnly"},
    {DimmingTargetMode::all, "all"},
    {DimmingTargetMode::custom, "custom"},
});
}  // namespace

QList<DimmingTargetMode> allCases() { return kModes.cases(); }

QString rawValue(DimmingTargetMode mode) { return kModes.raw(mode); }

std::optional<DimmingTargetMode> fromRawValue(const QString& raw) { return kModes.parse(raw); }

QString title(DimmingTargetMode mode) {
    switch (mode) {
    case DimmingTargetMode::externalOnly:
        return locDirect("Tylko monitory zewnętrzne (Zalecane)", "External Displays Only (Recommended)");
    case DimmingTargetMode::all:
        return locDirect("Wszystkie ekrany (w tym wbudowany)", "All Displays (Including Built-in Screen)");
    case DimmingTargetMode::custom: return locDirect("Wybrane ekrany", "Selected Displays");
    }
    // Reached only by a value outside the enum.
    return {};
}

QString subtitle(DimmingTargetMode mode) {
    switch (mode) {
    case DimmingTargetMode::externalOnly:
        return locDirect("Przyciemnia monitory zewnętrzne. Ukrywa suwak w mini menu przy samym ekranie wbudowanym.",
                         "Dims external monitors. Hides mini menu slider when using the built-in screen alone.");
    case DimmingTargetMode::all:
        return locDirect("Przyciemnia ekran wbudowany oraz ekrany zewnętrzne. Suwak w menu jest widoczny zawsze.",
                         "Dims built-in and external screens. Slider in menu is always visible.");
    case DimmingTargetMode::custom:
        return locDirect("Ręczny wybór monitorów, które mają reagować na główny suwak przyciemniania.",
                         "Manually select which displays respond to the dimming slider.");
    }
    return {};
}

}  // namespace DimmingTargetModes
