#pragma once

#include <QWidget>

class AppState;

// Content of the preferences window; shows the hub's selected tab.
class PreferencesView : public QWidget {
    Q_OBJECT
public:
    PreferencesView(AppState* state, bool showsDevelopmentControls, QWidget* parent = nullptr);
};
