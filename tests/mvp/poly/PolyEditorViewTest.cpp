// MorvPoly's editor as a picture: the panel, the bars and the menus.
#include "PolyEditorFixture.h"

#include <QMenu>

using namespace mpoly;
using mpolytest::PolyEditorTest;

TEST_F(PolyEditorTest, ThePanelAtItsSizes)
{
    ASSERT_NE(editor, nullptr);
    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
    editor->editorAnimationTick(); // the intro at its start
    clock += 1000;
    editor->editorAnimationTick();
    plugin->noteOn(60, 0.8f, 0);
    plugin->noteOn(64, 0.8f, 0);
    processBlock(2048);
    editor->frameTick();
    saveShot(editor, "morvpoly-editor-1600x812.png");

    // At zoom 2 the pictures are made at twice the size.
    editor->setProperty("mvpEditorZoom", 2.0);
    EXPECT_EQ(editor->picture("cap_44").devicePixelRatio(), 2.0);
    EXPECT_EQ(editor->picture("cap_44").size(), QSize(64, 49));
    QImage zoomed(3200, 1624, QImage::Format_ARGB32_Premultiplied);
    zoomed.setDevicePixelRatio(2.0);
    editor->render(&zoomed);
    QDir().mkpath(MPOLY_ARTEFACT_DIR);
    zoomed.save(QString(MPOLY_ARTEFACT_DIR) + "/morvpoly-editor-zoom2.png");
}
