// Shared main for every test binary: a QApplication exists for the whole run, so widgets,
// timers, D-Bus and signal spies work inside tests. The wheel behaves as in the program.
#include "ui/WheelGuard.h"

#include <QApplication>
#include <gtest/gtest.h>

#include "support/SkippedRun.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    WheelGuard::install();
    ::testing::InitGoogleTest(&argc, argv);
    return runTestsTellingSkipped();
}
