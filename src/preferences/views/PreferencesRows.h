#pragma once

#include "core/VaneSettings.h"
#include "preferences/views/PreferencesModel.h"
#include "preferences/PreferencesTab.h"
#include "ui/SettingsPageKit.h"

class QComboBox;

// The settings kit's rows bound to the preferences window's model: a switch for one field of the
// settings, writing a field, a row that opens another tab and the permission explanation block.
namespace PreferencesRows {

using SettingsPageKit::Text;
using SettingsPageKit::ToggleRow;

// A switch row that shows one Bool field of the settings and writes and saves every change;
// it follows the stored value when the model reports a change.
ToggleRow* boundToggleRow(PreferencesModel& model, const Text& title, const Text& detail,
                          bool VaneSettings::*field, QWidget* parent = nullptr);
// Writes one change of the settings record through the model and saves it.
template <typename T>
void writeSetting(PreferencesModel& model, T VaneSettings::*field, const T& value) {
    VaneSettings settings = model.settings();
    settings.*field = value;
    model.storeSettings(settings);
}
QWidget* navigationRow(const Text& detail, const QString& symbol, PreferencesTab tab, PreferencesModel& model,
                       QWidget* parent = nullptr);
QWidget* accessExplanation(const Text& text, PreferencesModel& model, QWidget* parent = nullptr);
// The one "Interface language" list, the same on every page that offers it: the automatic choice
// (the detected language named in the interface language), "English" and "Polski" (each language
// by its own name, alike in both). Choosing stores the choice; the list follows the stored one.
QComboBox* languagePicker(int width, QWidget* parent = nullptr);

}  // namespace PreferencesRows
