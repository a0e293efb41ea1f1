// The shipped MorvPoly.mvp's editor in a real X11 window, opened through the
// in-house host: a clicked key sounds, and stops when it is let go.
#include "mvp/poly/editor/PanelLayout.h"
#include "plugins/mvphost/InHousePluginHost.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using morvellan::plugins::InHousePluginHost;

namespace {

double blockEnergy(InHousePluginHost& host, morvellan::plugins::PluginId id, std::uint64_t& clock, int blocks)
{
    std::vector<float> silence(512), l(512), r(512);
    double energy = 0;
    for (int b = 0; b < blocks; ++b) {
        host.setBlockPosition(clock, 512);
        float* in[2] = { silence.data(), silence.data() };
        float* out[2] = { l.data(), r.data() };
        EXPECT_TRUE(host.processInChain(id, in, out, nullptr, 512, false));
        for (int i = 0; i < 512; ++i)
            energy += double(l[std::size_t(i)]) * l[std::size_t(i)];
        clock += 512;
    }
    return energy;
}

} // namespace

TEST(PolyEditorX11, AClickedKeySoundsThroughTheHost)
{
    InHousePluginHost& host = InHousePluginHost::instance();
    const auto id = host.createInstance("morvellan.poly", 0);
    ASSERT_GT(id, 0) << host.loadReport();
    host.setSampleRate(48000.0);
    QWidget window;
    QWidget* editor = host.createEditor(id, &window);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->objectName(), "MorvPolyRoot");
    window.resize(editor->size());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    std::uint64_t clock = 0;
    EXPECT_LT(blockEnergy(host, id, clock, 8), 1e-3); // only the chorus hiss

    // Middle C, low on its key.
    const mpoly::KeyRow& c4 = mpoly::keyRows()[24];
    const QPoint at = (mpoly::cornersToLogical(c4.rect).center() + QPointF(0, 60)).toPoint();
    QWidget* key = editor->childAt(at);
    ASSERT_NE(key, nullptr);
    const QPoint local = key->mapFrom(editor, at);
    QTest::mousePress(key, Qt::LeftButton, Qt::NoModifier, local);
    EXPECT_GT(blockEnergy(host, id, clock, 40), 1.0);
    QTest::mouseRelease(key, Qt::LeftButton, Qt::NoModifier, local);
    blockEnergy(host, id, clock, 200); // the release fades
    EXPECT_LT(blockEnergy(host, id, clock, 8), 1e-3); // only the chorus hiss

    host.editorClosed(id);
    delete editor;
    host.removeInstance(id);
}
