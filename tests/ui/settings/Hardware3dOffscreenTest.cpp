// Without a display (offscreen) the filament renderer is never started: the
// device view logs why it draws flat and goes on drawing the flat picture.
#include "ui/settings/HardwarePage.h"
#include "ui/settings/hardware3d/DeviceRenderer.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace hwpage;

TEST(Hardware3DOffscreen, TheViewDrawsFlatAndNeverStartsFilament)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    QString why;
    EXPECT_FALSE(hw3d::displayAvailable(&why));
    EXPECT_TRUE(why.contains(QStringLiteral("offscreen"))) << why.toStdString();
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("hw3d.log"));
    qputenv("MORVELLAN_HW_3D_LOG", log.toUtf8());
    ModelView::unavailable3D() = false;
    hw3d::installRenderer();
    Device keys;
    keys.name = QStringLiteral("Keys");
    keys.kind = Keyboard;
    keys.knobs = 4;
    ModelView view;
    view.resize(500, 300);
    view.setDevice(&keys);
    EXPECT_FALSE(view.ensure3D());
    EXPECT_FALSE(view.renderer);
    EXPECT_TRUE(ModelView::unavailable3D());
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), QStringLiteral("hardware 3d: not available, drawing 2D\n"));
    // The flat drawing: the knob under its own centre.
    const QImage shot = view.grab().toImage();
    EXPECT_NE(shot.pixel(250, 150), shot.pixel(2, 2));
    EXPECT_EQ(view.hitTest(view.plateTransform().map(view.layout.controls[0].rect.center())), 0);
    qunsetenv("MORVELLAN_HW_3D_LOG");
}
