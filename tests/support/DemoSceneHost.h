#pragma once

#include "onboarding/views/OnboardingKit.h"
#include "support/FakeClock.h"
#include "support/ReducedMotion.h"
#include "support/TestEnv.h"
#include "ui/VaneStyle.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

// A window holding one staged scene, shown on the display.
struct SceneHost {
    explicit SceneHost(QWidget* stage) {
        auto* box = new QVBoxLayout(&window);
        box->setContentsMargins(20, 20, 20, 20);
        box->addWidget(stage);
        window.resize(720, 340);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window, scaledWaitMs(5000)));
    }
    // Runs the scene for `ms` of its clock, drawing every frame it asks for.
    void run(FakeClock& clock, qint64 ms) {
        clock.advance(ms, [this] { window.repaint(); });
    }
    // Saves what the window shows to build/tests/artefacts/demo-<name>.png.
    void save(const QString& name) { saveFrame(window, name); }
    static void saveFrame(QWidget& widget, const QString& name) {
        const QString dir = QCoreApplication::applicationDirPath() + "/artefacts";
        QDir().mkpath(dir);
        EXPECT_TRUE(widget.grab().save(dir + "/demo-" + name + ".png"));
    }
    QWidget window;
};

// Shows the scenes stacked on stages in `window` (which owns them from then on), runs their clock
// for 3 s and expects none of them to have ticked or to be animating still (what reduced motion
// asks of every scene).
inline void expectScenesRest(QWidget& window, const QList<DemoScene*>& scenes, int stageHeight, int windowHeight,
                             FakeClock& clock) {
    auto* box = new QVBoxLayout(&window);
    for (DemoScene* scene : scenes) box->addWidget(new OnboardingStage(stageHeight, false, scene));
    window.resize(720, windowHeight);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, scaledWaitMs(5000)));
    clock.advance(3000, [&] { window.repaint(); });
    for (DemoScene* scene : scenes) {
        EXPECT_EQ(scene->loop().ticks(), 0) << scene->metaObject()->className();
        EXPECT_FALSE(scene->loop().animating()) << scene->metaObject()->className();
    }
}
