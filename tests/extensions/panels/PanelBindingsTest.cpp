// Panels from Lua: what the drawing table records and its limits, draws that
// fail or overflow, the panels.* functions with their limits and refusals
// inside draws, and input handed to a panel.
#include "PanelFixture.h"

namespace {

using namespace Scripts;
using Panels::Registry;

// Both helpers run Lua inside an extension that load has already started, so they see its globals.
// Values come back as text, which is why the tests compare with "true" or "8". Some tests call
// failure just to run a statement and ignore its result.
struct PanelBindingsTest : paneltest::PanelFixture
{
    QString eval(const QString& id, const QString& expr) { return scripttest::eval(host, id, expr); }
    QString failure(const QString& id, const QString& code) { return scripttest::failure(host, id, code); }
    // A panel "p" whose frame handler is `body`; returns its frame list after one draw.
    const Panels::DrawList& frame(const QByteArray& body)
    {
        // The last argument of drawPanel picks the layer: false draws the frame list, true the
        // static one. The returned reference points into the panel held by the registry, so it is
        // good only while that panel exists.
        load("pkg", "morvellan.panels.create('p')\nmorvellan.panels.onDraw('p', function(g, f)\n" + body + "\nend)");
        host.drawPanel("pkg.p", 400, 300, 1.0, 0.0, false);
        return registry.find("pkg.p")->frameList;
    }
};

// Twelve calls leave ten commands. The polyline with three numbers has just one whole point and is
// dropped, and the last rect raises an error before it records anything. The indexes below
// therefore skip the first polyline.
TEST_F(PanelBindingsTest, ColoursTextStylesAndPointsAsRecorded)
{
    const Panels::DrawList& list = frame("g.rect(0, 0, 10, 10, 0xFF0000)\n"
                                         "g.rect(0, 0, 10, 10, 0x00FF00, 0.5)\n"
                                         "g.rect(0, 0, 10, 10, 0x0000FF, -3)\n"
                                         "g.rect(0, 0, 10, 10, 0x123456, 7)\n"
                                         "g.text(5, 6, 'hi', 0xFFFFFF, 14, 'Bold Center')\n"
                                         "g.text(5, 6, 'hi', 0xFFFFFF, nil, 'RIGHT')\n"
                                         "g.polyline({1, 2, 3}, 0xFFFFFF)\n"
                                         "g.polyline({1, 2, 3, 4, 5}, 0xFFFFFF)\n"
                                         "g.gradient(0, 0, 4, 4, 0xFF0000, 0x0000FF, { direction = 'Right' })\n"
                                         "g.gradient(0, 0, 4, 4, 0xFF0000, 0x0000FF, { direction = 'right', alpha2 = 0 })\n"
                                         "g.ellipse(10, 20, 3, 4, 0xFFFFFF)\n"
                                         "ok, err = pcall(g.rect, 0, 0, 1, 1, 1.5)");
    ASSERT_EQ(list.commands.size(), 10u);
    // Scripts give 0xRRGGBB and the list stores the alpha in the lowest byte. Without an alpha
    // 0xFF0000 becomes 0xFF0000FF, 0.5 becomes 0x80, and values outside 0 to 1 are clamped: -3
    // gives 00 and 7 gives FF.
    const struct
    {
        std::size_t at;
        std::uint32_t colour;
    } colours[] = { { 0, 0xFF0000FF }, { 1, 0x00FF0080 }, { 2, 0x0000FF00 }, { 3, 0x123456FF } };
    for (const auto& c : colours)
        EXPECT_EQ(list.commands[c.at].colour, c.colour) << c.at;
    // 17 holds both words of 'Bold Center' in one value. Text styles are matched without regard to
    // case, unlike the gradient direction further down. For text commands the radius field carries
    // the font size, which is 12 when the script passes nil.
    EXPECT_EQ(list.commands[4].flags, 17);
    EXPECT_EQ(list.commands[4].radius, 14.0f);
    // A text command holds no string itself, only an offset and a length into the list's shared
    // text buffer.
    EXPECT_EQ(QByteArray(list.text.constData() + list.commands[4].textOffset, list.commands[4].textLength), "hi");
    EXPECT_EQ(list.commands[5].flags, 2);
    EXPECT_EQ(list.commands[5].radius, 12.0f);
    EXPECT_EQ(list.commands[6].kind, 5);
    // Five numbers make two points; the odd fifth is ignored.
    EXPECT_EQ(list.commands[6].pointCount, 2);
    EXPECT_EQ(list.commands[7].flags, 0); // "Right" is not "right"
    EXPECT_EQ(list.commands[8].flags, 1);
    // alpha2 = 0 clears the low byte of the second colour only.
    EXPECT_EQ(list.commands[8].colour2, 0x0000FF00u);
    // An ellipse is given by centre and radii but stored as its bounding box: x = 10 - 3 = 7 and h
    // = 2 * 4 = 8.
    EXPECT_EQ(list.commands[9].x, 7.0f);
    EXPECT_EQ(list.commands[9].h, 8.0f);
    EXPECT_TRUE(eval("pkg", "err").contains("number has no integer representation")) << qPrintable(eval("pkg", "err"));
}

// The handler keeps its drawing table in the global G, so the script can still call it after the
// draw has ended. Functions that record must then raise an error, while the theme lookups role and
// radius go on working.
TEST_F(PanelBindingsTest, RecordingFunctionsRaiseOutsideADraw)
{
    load("pkg", "G = nil\nmorvellan.panels.create('p')\nmorvellan.panels.onDraw('p', function(g) G = g end)");
    host.drawPanel("pkg.p", 100, 100, 1.0, 0.0, false);
    EXPECT_EQ(failure("pkg", "G.clear(0)"), "test:1: morvellan.panels: clear may only be called from inside a draw handler");
    EXPECT_EQ(failure("pkg", "G.rect(0, 0, 1, 1, 0)"),
              "test:1: morvellan.panels: rect may only be called from inside a draw handler");
    // select('#') counts returned values, nil included, so an unknown role still has to return
    // exactly one value.
    EXPECT_EQ(eval("pkg", "select('#', G.role('noSuchRole'))"), "1");
    // The second argument is the fallback for an unknown token.
    EXPECT_EQ(eval("pkg", "G.radius('noSuchToken', 6) == 6"), "true");
    EXPECT_EQ(eval("pkg", "type(G.role('panelBg'))"), "number");
}

// Both layers use the same handler with 25000 rectangles against a limit of 20000. Since x equals
// the loop counter, the last stored x of 20000 proves that the surplus was cut from the end.
// Overflow does not count as a failure, so the panel goes on drawing.
TEST_F(PanelBindingsTest, AnOverflowingLayerKeepsTheFirstCommandsAndWarnsOncePerLayer)
{
    load("pkg", "morvellan.panels.create('big')\n"
                "local function many(g) for i = 1, 25000 do g.rect(i, 0, 1, 1, 0xFFFFFF) end end\n"
                "morvellan.panels.onDraw('big', many)\n"
                "morvellan.panels.onDrawStatic('big', many)");
    // Three rounds overflow each layer three times, so that repeated warnings would show up below.
    for (int i = 0; i < 3; ++i) {
        host.drawPanel("pkg.big", 400, 300, 1.0, 0.0, false);
        host.drawPanel("pkg.big", 400, 300, 1.0, 0.0, true);
    }
    const Panels::Panel* p = registry.find("pkg.big");
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->failed);
    EXPECT_EQ(p->frameList.commands.size(), 20000u);
    EXPECT_EQ(p->frameList.commands.back().x, 20000.0f);
    EXPECT_TRUE(p->frameList.overflowed);
    EXPECT_EQ(p->staticList.commands.size(), 20000u);
    // The whole list is compared, so a second warning for either layer fails the test. The texts
    // differ in "frame" and "static layer".
    EXPECT_EQ(lines(1), QStringList({
                            "panel 'big' emitted more than 20000 drawing commands in one frame; the rest were dropped",
                            "panel 'big' emitted more than 20000 drawing commands in one static layer; the rest were "
                            "dropped",
                        }));
}

// One failed flag covers both layers: an error in the static handler also stops the frame handler,
// although that one is sound. The pointer p is used through the whole test, which works because
// the panel is never destroyed here.
TEST_F(PanelBindingsTest, AFailedStaticDrawStopsThePanelUntilANewHandler)
{
    load("pkg", "morvellan.panels.create('s')\n"
                "morvellan.panels.onDrawStatic('s', function(g) error('no background') end)\n"
                "morvellan.panels.onDraw('s', function(g) g.rect(0, 0, 1, 1, 0) end)");
    host.drawPanel("pkg.s", 100, 100, 1.0, 0.0, true);
    Panels::Panel* p = registry.find("pkg.s");
    ASSERT_TRUE(p && p->failed);
    ASSERT_EQ(lines(2).size(), 1);
    EXPECT_TRUE(lines(2)[0].startsWith("panel 's' stopped drawing (in its onDrawStatic handler): scripts/main.lua:2: "
                                       "no background"))
        << qPrintable(lines(2)[0]);
    host.drawPanel("pkg.s", 100, 100, 1.0, 0.0, false);
    EXPECT_TRUE(p->frameList.commands.empty()); // never drawn again

    // invalidate and setRedraw leave it stopped; a new handler re-arms it.
    failure("pkg", "morvellan.panels.invalidate('s'); morvellan.panels.setRedraw('s', 'continuous')");
    EXPECT_TRUE(p->failed);
    // Setting a frame handler clears the flag even though the static handler caused the failure.
    // The static handler would still raise its error, but the next draw asks for the frame layer
    // only.
    failure("pkg", "morvellan.panels.onDraw('s', function(g) g.rect(0, 0, 1, 1, 0) end)");
    EXPECT_FALSE(p->failed);
    host.drawPanel("pkg.s", 100, 100, 1.0, 0.0, false);
    EXPECT_EQ(p->frameList.commands.size(), 1u);

    // A frame handler's failure names no handler.
    failure("pkg", "morvellan.panels.onDraw('s', function(g) error('boom') end)");
    host.drawPanel("pkg.s", 100, 100, 1.0, 0.0, false);
    // Compare the static failure above, whose text has "(in its onDrawStatic handler)" before the
    // colon.
    EXPECT_TRUE(lines(2).last().startsWith("panel 's' stopped drawing: ")) << qPrintable(lines(2).last());
    EXPECT_EQ(p->frameList.commands.size(), 1u); // the last good frame stays
}

// The endless loop can be ended only by the instruction budget; without it drawPanel would not
// return. The message names the extension 'pkg' and not the panel 'loop'.
TEST_F(PanelBindingsTest, ADrawThatRunsOutOfBudgetStopsThePanel)
{
    load("pkg", "morvellan.panels.create('loop')\nmorvellan.panels.onDraw('loop', function(g) while true do end end)");
    host.drawPanel("pkg.loop", 100, 100, 1.0, 0.0, false);
    EXPECT_TRUE(registry.find("pkg.loop")->failed);
    EXPECT_TRUE(lines(2).contains("'pkg' exhausted its instruction budget while drawing and was stopped"))
        << qPrintable(lines(2).join('\n'));
}

TEST_F(PanelBindingsTest, CreateAppliesItsLimits)
{
    // The three files each serve one rule. The upper-case ending shows that .SVG passes as .svg.
    // The huge file has 256 * 1024 + 1 = 262145 bytes, one over the limit. outside.svg really
    // exists beside the package folder, so its refusal is about the place and not about a missing
    // file.
    scripttest::writeFile(folderOf("pkg") + "/icons/Meter.SVG", "<svg/>");
    scripttest::writeFile(folderOf("pkg") + "/icons/huge.svg", QByteArray(262145, ' '));
    scripttest::writeFile(dir.path() + "/pkgs/outside.svg", "<svg/>");
    // opts passes on only the first result of create. Because the call is made from this line, the
    // errors below start with scripts/main.lua:1.
    load("pkg", "function opts(o) local id = morvellan.panels.create('x', o); return id end");
    // Minimum sizes are clamped to 40 through 4000, so 39.9 gives 40. A width of 50 is raised to
    // the panel's own minimum of 200, but zero stays zero and a negative width becomes zero
    // instead of the minimum. The mixer option is kept for a page and dropped for a sidebar.
    struct Case
    {
        const char* options;
        const char* field;
        int expected;
    } cases[] = {
        { "{ minWidth = 10 }", "minWidth", 40 },
        { "{ minWidth = 9000 }", "minWidth", 4000 },
        { "{ minHeight = 39.9 }", "minHeight", 40 },
        { "{ width = 50, minWidth = 200 }", "width", 200 },
        { "{ width = 0 }", "width", 0 },
        { "{ width = -5 }", "width", 0 },
        { "{ width = 5000 }", "width", 4000 },
        { "{ mixer = true, placement = 'sidebar' }", "mixer", 0 },
        { "{ mixer = true, placement = 'page' }", "mixer", 1 },
    };
    // Each turn creates the same id again, which updates the panel and does not count towards the
    // limit of eight; nine cases would otherwise exceed it.
    for (const Case& c : cases) {
        ASSERT_EQ(eval("pkg", QStringLiteral("opts(%1)").arg(c.options)), "pkg.x") << c.options;
        const Panels::Panel* p = registry.find("pkg.x");
        const QByteArray field(c.field);
        // Picks the member that the case names; a name not listed here falls through to mixer,
        // read as 0 or 1.
        const int value = field == "minWidth" ? p->minWidth
            : field == "minHeight"            ? p->minHeight
            : field == "width"                ? p->width
                                              : int(p->mixer);
        EXPECT_EQ(value, c.expected) << c.options;
    }
    // Spaces around the path are trimmed, while the file name keeps its case in the stored path.
    EXPECT_EQ(eval("pkg", "opts({ icon = ' icons/Meter.SVG ' })"), "pkg.x");
    EXPECT_TRUE(registry.find("pkg.x")->icon.endsWith("/icons/Meter.SVG"));
    const struct
    {
        const char* options;
        const char* error;
    } refusals[] = {
        { "{ icon = 'icons/huge.svg' }", "icon 'icons/huge.svg' is larger than 256 KB" },
        { "{ icon = '../outside.svg' }", "icon '../outside.svg' is outside the package" },
        { "{ icon = 'icons/none.svg' }", "icon 'icons/none.svg' was not found in the package" },
        { "{ icon = 'icons/a.png' }", "icon must be the path of an .svg file in the package" },
        { "{ placement = 'floating' }", "placement must be \"dock\", \"sidebar\", \"page\" or \"window\"" },
    };
    for (const auto& r : refusals)
        EXPECT_EQ(failure("pkg", QStringLiteral("opts(%1)").arg(r.options)),
                  QStringLiteral("scripts/main.lua:1: morvellan.panels.create: ") + r.error)
            << r.options;
    // A hyphen is allowed in an id, but not as its first character. The prefix is test:1 here
    // because create is called directly from the evaluated code.
    EXPECT_EQ(failure("pkg", "morvellan.panels.create('-x')"),
              "test:1: morvellan.panels.create: '-x' is not a valid panel id (letters, digits, '.', '_' and '-'; must "
              "start alphanumeric)");
}

// Seven numbered panels and 'a.b' fill the limit of eight. Creating 'p3' again still succeeds
// because it changes an existing panel. A script may use the short or the full id: 'pkg.a.b' is
// not prefixed a second time, and returns false at first only because the panel was just destroyed
// by its short id.
TEST_F(PanelBindingsTest, EightPanelsPerExtensionAndIdsQualifiedOnce)
{
    load("pkg", "for i = 1, 7 do morvellan.panels.create('p' .. i) end\nmorvellan.panels.create('a.b')");
    EXPECT_EQ(failure("pkg", "morvellan.panels.create('p9')"),
              "test:1: morvellan.panels.create: this extension already has 8 panels");
    EXPECT_EQ(eval("pkg", "morvellan.panels.create('p3', { title = 'Again' })"), "pkg.p3");
    EXPECT_EQ(registry.find("pkg.p3")->title, "Again");
    EXPECT_EQ(eval("pkg", "#morvellan.panels.list()"), "8");
    EXPECT_EQ(eval("pkg", "morvellan.panels.destroy('a.b')"), "true");
    EXPECT_EQ(eval("pkg", "morvellan.panels.destroy('pkg.a.b')"), "false");
    EXPECT_EQ(eval("pkg", "morvellan.panels.create('a.b')"), "pkg.a.b");
    EXPECT_EQ(eval("pkg", "morvellan.panels.destroy('pkg.a.b')"), "true");
    // A title of spaces alone is refused with false, not with an error.
    EXPECT_EQ(eval("pkg", "morvellan.panels.setTitle('p1', '   ')"), "false");
    // An unknown layer raises an error even though no panel 'nothing' exists.
    EXPECT_EQ(failure("pkg", "morvellan.panels.invalidate('nothing', 1)"),
              "test:1: morvellan.panels.invalidate: layer must be \"dynamic\" or \"static\" (or omitted for both)");
}

// Package 'com.example' with panel 'tools.x' gives the same full id as package 'com.example.tools'
// with panel 'x'. Ownership must therefore come from the panel's extensionId; a test on the id's
// prefix would let the shorter package change a panel that belongs to the other.
TEST_F(PanelBindingsTest, AnotherPackagesIdIsNeitherTakenNorTouched)
{
    load("com.example.tools", "morvellan.panels.create('x', { title = 'Tools' })");
    load("com.example", "");
    // Creating raises an error, whereas setTitle and destroy below just return false, as they do
    // for a panel that does not exist.
    EXPECT_EQ(failure("com.example", "morvellan.panels.create('tools.x')"),
              "test:1: morvellan.panels.create: 'com.example.tools.x' could not be created");
    EXPECT_EQ(eval("com.example", "morvellan.panels.setTitle('tools.x', 'Mine')"), "false");
    EXPECT_EQ(eval("com.example", "morvellan.panels.destroy('tools.x')"), "false");
    EXPECT_EQ(eval("com.example", "#morvellan.panels.list()"), "0");
    const Panels::Panel* p = registry.find("com.example.tools.x");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->title, "Tools");
    EXPECT_EQ(p->extensionId, "com.example.tools");
}

// The handler stores its findings in a global table, which is read once the draw is over. pcall
// catches the refusals, so the panel itself does not fail.
TEST_F(PanelBindingsTest, ChangingCallsAreRefusedInsideADrawAndQueriesAllowed)
{
    load("pkg", "results = {}\nmorvellan.panels.create('p')\n"
                "morvellan.panels.onDraw('p', function(g)\n"
                "  for _, name in ipairs({ 'create', 'destroy', 'show' }) do\n"
                "    local ok, err = pcall(morvellan.panels[name], 'q')\n"
                "    results[#results + 1] = tostring(ok) .. ' ' .. tostring(err)\n"
                "  end\n"
                "  results[#results + 1] = tostring(#morvellan.panels.list())\n"
                "  results[#results + 1] = tostring(morvellan.panels.setTitle('p', 'Drawn'))\n"
                "  results[#results + 1] = tostring(pcall(morvellan.actions.invoke, 'x'))\n"
                "end)");
    host.drawPanel("pkg.p", 100, 100, 1.0, 0.0, false);
    EXPECT_FALSE(registry.find("pkg.p")->failed);
    // No script position comes before this text, because pcall calls the function directly.
    const QString refusal = QStringLiteral("false morvellan.panels.%1 cannot be called from inside a "
                                           "panel draw handler - a draw must not change anything, only describe it");
    EXPECT_EQ(eval("pkg", "results[1]"), refusal.arg("create"));
    EXPECT_EQ(eval("pkg", "results[2]"), refusal.arg("destroy"));
    EXPECT_EQ(eval("pkg", "results[3]"), refusal.arg("show"));
    EXPECT_EQ(eval("pkg", "results[4]"), "1");
    // setTitle is let through during a draw, unlike create, destroy and show.
    EXPECT_EQ(eval("pkg", "results[5]"), "true");
    // tostring looks only at its first argument, so this is the success flag of pcall without the
    // message.
    EXPECT_EQ(eval("pkg", "results[6]"), "false");
    EXPECT_EQ(registry.panels.size(), 1u);
}

// The handler's return value becomes the result of panelInput, and only an event it takes marks
// the panel dirty. The handler returns true just for a press, so the same script covers both
// outcomes.
TEST_F(PanelBindingsTest, InputReachesTheHandlerAndATakenEventMarksThePanel)
{
    load("pkg", "last = nil\nmorvellan.panels.create('p')\n"
                "morvellan.panels.onInput('p', function(e)\n"
                "  last = e.type .. ' ' .. e.x .. ' ' .. e.button .. ' ' .. e.mods .. ' [' .. e.text .. ']'\n"
                "  return e.type == 'press'\n"
                "end)");
    Panels::Panel* p = registry.find("pkg.p");
    // Cleared first, so that a true value later can come only from the event.
    p->dirty = false;
    Panels::InputEvent press;
    press.type = 0;
    press.x = 12;
    press.button = 1;
    press.mods = 3;
    EXPECT_TRUE(host.panelInput("pkg.p", press));
    EXPECT_TRUE(p->dirty);
    // x arrives in Lua as a float and prints as 12.0, while button and mods arrive as integers.
    EXPECT_EQ(eval("pkg", "last"), "press 12.0 1 3 []");

    p->dirty = false;
    Panels::InputEvent key;
    key.type = 6;
    // Copies the letters abc, a zero, def and the closing zero, 8 bytes in total. The text ends at
    // the first zero, so the script sees only abc.
    std::memcpy(key.text, "abc\0def", 8);
    EXPECT_FALSE(host.panelInput("pkg.p", key));
    EXPECT_FALSE(p->dirty);
    EXPECT_EQ(eval("pkg", "last"), "key 0.0 0 0 [abc]");

    Panels::InputEvent odd;
    // A type number outside the known ones reaches the script as 'move'.
    odd.type = 42;
    std::memcpy(odd.text, "12345678", 8); // no zero byte: at most 8 bytes
    host.panelInput("pkg.p", odd);
    EXPECT_EQ(eval("pkg", "last"), "move 0.0 0 0 [12345678]");

    // Unlike an error in a draw, one in the input handler leaves the panel running; the event
    // counts as not taken.
    failure("pkg", "morvellan.panels.onInput('p', function(e) error('bad input') end)");
    EXPECT_FALSE(host.panelInput("pkg.p", press));
    EXPECT_TRUE(lines(2).last().startsWith("panel 'p' input handler failed: ")) << qPrintable(lines(2).last());
    EXPECT_FALSE(p->failed);
}

// Two extensions are loaded so that the test also shows that the other one's panel stays.
TEST_F(PanelBindingsTest, UnloadingAnExtensionRemovesItsPanels)
{
    load("pkg", "morvellan.panels.create('a')\nmorvellan.panels.create('b')");
    load("other", "morvellan.panels.create('c')");
    host.unloadExtension("pkg");
    ASSERT_EQ(registry.panels.size(), 1u);
    EXPECT_EQ(registry.panels[0]->id, "other.c");
}

} // namespace
