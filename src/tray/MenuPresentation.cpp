#include "tray/MenuPresentation.h"

void MenuPresentation::setShowingLocalhost(bool showing) {
    if (m_showingLocalhost == showing) return;
    m_showingLocalhost = showing;
    emit changed();
}

void MenuPresentation::reveal(bool) {
    // The content decides from the same setting whether the change is animated.
    m_closing = false;
    m_expanded = true;
    emit changed();
}

void MenuPresentation::collapse() {
    m_closing = true;
    m_expanded = false;
    emit changed();
}
