// Main of the logic tests: Qt Core alone, no display, so a widget or a GUI type in an engine fails
// to link here.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "support/SkippedRun.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return runTestsTellingSkipped();
}
