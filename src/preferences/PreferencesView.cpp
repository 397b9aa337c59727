#include "preferences/PreferencesView.h"

// Inert stand-in: an empty page until the preferences window is built.
PreferencesView::PreferencesView(AppState*, bool, QWidget* parent) : QWidget(parent) {}
