#include "platform/linux/QtScreens.h"

#include <QGuiApplication>
#include <QScreen>

QRect QtScreens::primaryFrame() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect();
}
