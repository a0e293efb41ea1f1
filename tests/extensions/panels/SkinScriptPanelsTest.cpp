// Skin scripts beside panels: a part asked for while a panel draw records is
// refused, the style-sheet pictures wait for the draw to end, a slot without a
// part names itself, and the parts of a Look drawn at 1x and 2x.
#include "PanelFixture.h"

#include "ui/skin/SkinRuntime.h"
#include "ui/skin/SkinScriptParts.h"
#include "ui/skin/SkinStyleParts.h"

#include <QPainter>

namespace {

using namespace paneltest;

// Checks how skin scripts share the host with panel draws, using this Look, which registers two
// parts. A part is a Lua function that fills a draw list, just as a panel draw does, so the two
// must not run inside each other: a direct request during a draw is refused, and pictures for the
// style sheet are queued until the draw has ended. The last test paints finished lists into images
// at two pixel ratios.
const char* const kLook = R"(
morvellan.skin.part('knob.body', function(g, q)
  local s = math.min(q.w, q.h)
  g.ellipse(s / 2, s / 2, s / 2 - 2, s / 2 - 2, 0x2a3344)
  g.ellipseOutline(s / 2, s / 2, s / 2 - 2, s / 2 - 2, 0x8fa8d0, 1.5)
  g.line(s / 2, s / 2, s / 2, 4, 0xffc04a, 2)
end)
morvellan.skin.part('control.action', function(g, q)
  local colour = q.state == 'hover' and 0x3c6ea8 or 0x2c4c78
  g.roundRect(0, 0, q.w, q.h, 6, colour)
  g.roundRectOutline(0.5, 0.5, q.w - 1, q.h - 1, 6, 0x9cc0f0, 1)
end)
)";

struct SkinScriptPanelsTest : PanelFixture
{
    void SetUp() override
    {
        PanelFixture::SetUp();
        // The runtime is global and holds the picture cache and the queue, so a fresh one keeps a
        // test from seeing pictures left by the one before.
        skinparts::runtime() = skinparts::Runtime();
        Scripts::Host::install();
    }
    void TearDown() override
    {
        // The skin comes off before the base fixture is torn down, in the reverse order of SetUp.
        skinparts::takeOffSkin();
        PanelFixture::TearDown();
    }
    // Writes the script into the fixture's folder and fills in the package by hand, so no manifest
    // has to be read. A later call overwrites the script of an earlier one.
    Packages::Package look(const char* script)
    {
        scripttest::writeFile(dir.path() + "/look/skin/skin.lua", script);
        Packages::Package p;
        p.id = "com.test.look";
        p.name = p.id;
        p.folder = dir.path() + "/look";
        p.valid = p.compatible = p.enabled = true;
        p.provides = { "theme", "skin" };
        p.payloads = { "theme", "skin" };
        p.skinScript = true;
        return p;
    }
    skinparts::PartResult build(const char* slot, int w, int h, double ratio, Scripts::Panels::DrawList& list)
    {
        skinparts::PartCall call { slot, w, h, ratio, {} };
        return host.buildSkinPart("com.test.look", call, list);
    }
};

TEST_F(SkinScriptPanelsTest, APartAskedForDuringAPanelDrawIsRefused)
{
    ASSERT_TRUE(host.loadSkinScript(look(kLook)).ok);
    load("pkg", "morvellan.panels.create('p')\nmorvellan.panels.onDraw('p', function(g) print('drawing') end)");
    QStringList during;
    // The sink runs inside the script's print call, which puts the build request in the middle of
    // the panel's draw. Other console lines are skipped so that one request is made for the draw.
    host.setConsoleSink([&](const QString&, int, const QString& text) {
        if (text != "drawing")
            return;
        Scripts::Panels::DrawList list;
        const skinparts::PartResult r = build("knob.body", 24, 24, 1.0, list);
        during << (r.ok ? QStringLiteral("built") : r.message);
    });
    host.drawPanel("pkg.p", 100, 100, 1.0, 0.0, false);
    EXPECT_EQ(during, QStringList { "a part cannot be built inside a panel draw" });
    // The refusal goes back to whoever asked for the part; the panel that was drawing is not
    // marked as failed.
    EXPECT_FALSE(registry.find("pkg.p")->failed);

    Scripts::Panels::DrawList list;
    EXPECT_TRUE(build("knob.body", 24, 24, 1.0, list).ok);
    // One command for each drawing call in knob.body: the ellipse, its outline and the line.
    EXPECT_EQ(list.commands.size(), 3u);
    const skinparts::PartResult missing = build("fader.cap", 30, 30, 1.0, list);
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.message, "no part is registered for 'fader.cap'");
    // The list held three commands from the build above, so a failed build also empties the list
    // it was given.
    EXPECT_TRUE(list.commands.empty());
}

TEST_F(SkinScriptPanelsTest, StyleSheetPicturesWaitWhileAPanelDrawRecords)
{
    skinparts::wear(look(kLook));
    skinparts::Runtime& r = skinparts::runtime();
    ASSERT_TRUE(r.scriptRunning) << qPrintable(lines(2).join('\n'));
    EXPECT_TRUE(r.hasScriptPart[2]);
    auto cachedActions = [&r] {
        int n = 0;
        // Cache keys start with the slot number and a bar, so this counts the pictures of slot 2
        // in any size or state.
        for (auto it = r.cache.begin(); it != r.cache.end(); ++it)
            n += it.key().startsWith("2|") ? 1 : 0;
        return n;
    };
    EXPECT_GT(cachedActions(), 0); // pre-rendered at once

    load("pkg", "morvellan.panels.create('p')");
    r.cache.clear();
    // The byte count goes back to zero together with the cache it measures.
    r.cacheBytes = 0;
    // Opening a recording on the registry is enough to hold the pictures back; no panel script has
    // to run.
    registry.beginRecording(registry.find("pkg.p"), false);
    skinparts::prewarmStyleSlots();
    EXPECT_FALSE(r.queue.isEmpty());
    EXPECT_EQ(cachedActions(), 0);

    registry.endRecording(true);
    skinparts::runQueuedParts(0);
    EXPECT_TRUE(r.queue.isEmpty());
    // The requests use the runtime's own style ratio, so that their keys match those of the
    // pictures built from the queue.
    const QList<skinparts::Request> variants = skinparts::variantRequests(2, r.styleRatio);
    ASSERT_FALSE(variants.isEmpty());
    for (const skinparts::Request& v : variants)
        EXPECT_TRUE(r.cache.contains(v.cacheKey())) << v.cacheKey().constData();
    EXPECT_TRUE(skinparts::variantRequests(16, 1.0).isEmpty()); // not a style-sheet slot
}

TEST_F(SkinScriptPanelsTest, TheLooksPartsAtOneAndTwo)
{
    ASSERT_TRUE(host.loadSkinScript(look(kLook)).ok);
    for (const double ratio : { 1.0, 2.0 }) {
        // The sheet is 260 x 60 in logical units, which makes 520 x 120 pixels at ratio 2. With
        // the device pixel ratio set, the painter uses the same coordinates in both rounds.
        QImage sheet(QSize(260, 60) * ratio, QImage::Format_ARGB32_Premultiplied);
        sheet.setDevicePixelRatio(ratio);
        sheet.fill(QColor(0x1c, 0x1f, 0x26));
        QPainter painter(&sheet);
        painter.setRenderHint(QPainter::Antialiasing);
        double x = 10;
        const struct
        {
            const char* slot;
            int w, h;
        } parts[] = { { "knob.body", 40, 40 }, { "knob.body", 28, 28 }, { "control.action", 90, 28 } };
        for (const auto& part : parts) {
            Scripts::Panels::DrawList list;
            ASSERT_TRUE(build(part.slot, part.w, part.h, ratio, list).ok) << part.slot;
            painter.save();
            painter.translate(x, 10);
            skinparts::paintCommands(painter, list, QRectF(0, 0, part.w, part.h));
            painter.restore();
            // Leaves a gap of 16 between parts: they start at x 10, 66 and 110, and the last ends
            // at 200, inside the sheet.
            x += part.w + 16;
        }
        painter.end();
        const QString name = ratio > 1.0 ? "skin-script-parts@2x.png" : "skin-script-parts.png";
        ASSERT_TRUE(sheet.save(artefacts() + "/" + name));
        // The knob's outline is drawn at the right place at both ratios.
        EXPECT_NE(sheet.pixelColor(QPoint(30, 12) * ratio), QColor(0x1c, 0x1f, 0x26)) << ratio;
    }
}

} // namespace
