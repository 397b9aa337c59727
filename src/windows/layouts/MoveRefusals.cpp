#include "windows/layouts/MoveRefusals.h"

namespace MoveRefusals {

LocalizedText text(WindowServer::Status status, Move move) {
    switch (status) {
    // A move the window manager has not answered within the limit may still land: no refusal yet.
    case WindowServer::Status::Unanswered:
        return {QString::fromUtf8("Menedżer okien jeszcze nie przeniósł okna."),
                "The window manager has not moved the window yet."};
    // The window takes the frame: the manager holds it in a tile of its own until it is dragged out.
    case WindowServer::Status::Kept:
        return {QString::fromUtf8("Menedżer okien trzyma okno ułożone przy krawędzi ekranu. Odciągnij je od "
                                  "krawędzi (w menedżerze kafelkowym ustaw je jako pływające) i spróbuj "
                                  "ponownie."),
                "The window manager keeps the window tiled. Drag it away from the screen edge (in a tiling "
                "manager, make it floating), then try again."};
    // The window shrinks or grows itself while the manager answers: no frame holds, whoever asks.
    case WindowServer::Status::Resizing:
        return {QString::fromUtf8("Aplikacja wciąż sama zmienia swój rozmiar"),
                "The application keeps changing its own size"};
    default: break;
    }
    if (move == Move::WidescreenOwnRatio)
        return {QString::fromUtf8("Aplikacja zachowała własne proporcje zamiast 16:9."),
                "The application kept its own aspect ratio instead of 16:9."};
    if (move == Move::Widescreen)
        return {QString::fromUtf8("Aplikacja nie pozwoliła ustawić proporcji 16:9."),
                "The application did not allow setting 16:9 aspect ratio."};
    return {QString::fromUtf8("Okno nie pozwala zmienić położenia lub rozmiaru."),
            "Window does not allow changing position or size."};
}

LocalizedText beyondLimits() {
    return {QString::fromUtf8("Okno nie mieści się w strefie: nie pozwalają na to jego własne ograniczenia rozmiaru."),
            "Window does not fit in the zone: its own size limits do not allow it."};
}

}  // namespace MoveRefusals
