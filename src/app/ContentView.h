#pragma once

#include <QWidget>

class AppState;

// The development preview's window content: the drop-down panel's mini menu over the hub. A
// plain stand-in until the panel is built.
class ContentView : public QWidget {
    Q_OBJECT
public:
    explicit ContentView(AppState* state, QWidget* parent = nullptr);
};
