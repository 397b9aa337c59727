// The zone miniature: the screen's outline must show on a light window as on a dark one.
#include "windows/layouts/ZoneForm.h"
#include "windows/layouts/views/ZoneDiagram.h"

#include <QImage>
#include <QPalette>
#include <gtest/gtest.h>

namespace {

TEST(ZoneDiagramOutline, ShowsOnLightAndDarkWindows) {
    WindowZone zone = ZoneForm::newZone();
    zone.x = 0.5;  // the right half: the outline's left edge stands alone
    for (const auto& [window, text] : {std::pair{QColor(Qt::white), QColor(Qt::black)},
                                       std::pair{QColor(30, 30, 30), QColor(Qt::white)}}) {
        ZoneDiagram diagram(zone);
        QPalette palette = diagram.palette();
        palette.setColor(QPalette::Window, window);
        palette.setColor(QPalette::WindowText, text);
        diagram.setPalette(palette);
        diagram.resize(220, 120);
        QImage image(diagram.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(window);
        diagram.render(&image, {}, {}, QWidget::RenderFlags());
        // The left edge of the outline, halfway down, against the window behind it.
        const QColor edge = image.pixelColor(0, 60);
        const int contrast = std::abs(qGray(edge.rgb()) - qGray(window.rgb()));
        EXPECT_GE(contrast, 40) << "outline invisible on a window of " << window.name().toStdString();
    }
}

}  // namespace
