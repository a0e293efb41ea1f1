// The style-sheet side of a worn skin: declarations for a skinpart spec, the
// picture files named by their content, the memoised hook answers and their
// fingerprint, the requests of a kit slot and the pruning of old pictures.
#include "ui/skin/SkinRuntime.h"
#include "ui/skin/SkinScriptSide.h"
#include "ui/skin/SkinStyleParts.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/control_kit.h"

#include "support/TestSandbox.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>

#include <cmath>

namespace {

using namespace skinparts;

Packages::Package plateLook()
{
    Packages::Package p;
    p.id = "com.example.plate-look";
    p.name = "Plate Look";
    p.folder = QString::fromStdString(testsupport::dataDir()) + "/ui/looks/plate-look";
    p.valid = p.compatible = p.enabled = true;
    p.provides = { "theme", "skin" };
    return p;
}

// The plate Look worn: data parts for the cap and control.action.
struct StyleFixture : ::testing::Test
{
    void SetUp() override
    {
        runtime() = Runtime();
        console().entries.clear();
        wear(plateLook());
        // Slot 2 is control.action. A Look whose skin.json cannot be read is still worn, so the
        // part is checked before a test builds on it.
        ASSERT_TRUE(runtime().dataParts[2].present);
        skinRatioOverride = 0.0;
    }
    void TearDown() override
    {
        skinRatioOverride = 0.0;
        takeOffSkin();
    }
    // Puts a plate on control.toggle, slot 5. It writes to the runtime without a new parts
    // generation, so call it before asking for an answer that is kept per generation.
    static void giveToggleAPart()
    {
        const QJsonObject part = QJsonDocument::fromJson(R"({"rules":[{"set":{"fill":"#ff00ff00"}}]})").object();
        QString error;
        ASSERT_TRUE(parseDataPart(5, part, runtime().dataParts[5], error, nullptr)) << error.toStdString();
    }
};

// The first 16 hex digits, so 8 bytes, of the SHA-1 of the file's whole content, as used in the
// picture's file name.
QString sha16(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1).toHex().left(16));
}

// The fingerprint worked out step by step, apart from the code under test.
std::uint64_t handFingerprint(std::uint64_t parts, double ratio)
{
    const std::uint64_t P = 1099511628211ull;
    // The ratio goes in as whole hundredths, 1.25 as 125. Rounding matters: 1.15 * 100 comes out
    // just below 115 as a double, and a plain cast would give 114. The products wrap around at 64
    // bits, which is defined for unsigned types.
    std::uint64_t h = (themeHash() ^ parts) * P;
    return (h ^ std::uint64_t(std::int64_t(std::llround(ratio * 100.0)))) * P;
}

TEST_F(StyleFixture, DeclarationsOfASpecAsTheStyleSheetGetsThem)
{
    giveToggleAPart();
    skinRatioOverride = 1.5;
    const QString folder = style::pictureFolder();
    // Padding is pad plus edge minus border width, with each edge of w counting as 1px: 5 + 1 - 8
    // = -2 and 12 + 1 - 8 = 5. With no pad, or one of two numbers instead of four, it is 0 - 8 =
    // -8. Slices count picture pixels, so the 8px border is 8 x 1.5 = 12 at this ratio.
    const struct {
        const char* spec;
        const char* widths;  // border-width, or empty for no declarations
        const char* slices;
        const char* padding;
    } cases[] = {
        { "control.action state=hover pad=5,12,5,12 edge=w,w,w,w", "8px 8px 8px 8px", "12 12 12 12", "-2px 5px -2px 5px" },
        { "control.action", "8px 8px 8px 8px", "12 12 12 12", "-8px -8px -8px -8px" },
        { "control.action state=rest pad=5,12", "8px 8px 8px 8px", "12 12 12 12", "-8px -8px -8px -8px" },
        { "control.toggle  state=on size=chip  pad=2,8,2,8 edge=w,w,w,w", "4px 4px 4px 4px", "6 6 6 6", "-1px 5px -1px 5px" },
        { "control.action state=glowing", "", "", "" },
        { "control.action =x state=Hover", "", "", "" },
        { "cap state=rest", "", "", "" },
        { "no.such.slot", "", "", "" },
        { "   ", "", "", "" },
    };
    for (const auto& c : cases) {
        const QString got = style::declarationsUncached(c.spec);
        if (!*c.widths) {
            EXPECT_EQ(got, "") << c.spec;
            continue;
        }
        const int at = int(got.indexOf("url(\"")) + 5;
        const QString file = got.mid(at, got.indexOf("\")", at) - at);
        const QString expected = QString("background-color: transparent; border-style: solid; border-color: transparent; "
                                         "border-width: %1; border-radius: 0px; border-image: url(\"%2\") %3 stretch "
                                         "stretch; padding: %4;")
                                     .arg(c.widths, file, c.slices, c.padding);
        EXPECT_EQ(got, expected) << c.spec;
        EXPECT_TRUE(file.startsWith(folder + "/skin-")) << file.toStdString();
        EXPECT_EQ(QFileInfo(file).fileName(), QString("skin-%1-%2.png").arg(QString(c.spec).section(' ', 0, 0), sha16(file)));
    }
    // The state that no picture is made for wrote no file: one file per drawn picture.
    const QStringList files = QDir(folder).entryList({ "skin-*.png" }, QDir::Files);
    // Three specs with an answer give two files: a spec without a state asks for rest, which makes
    // the same picture as state=rest and so the same name.
    EXPECT_EQ(files.filter("control.action").size(), 2) << files.join(' ').toStdString(); // hover and rest
    EXPECT_EQ(files.filter("control.toggle").size(), 1);
}

TEST_F(StyleFixture, APictureFileIsReusedAndATruncatedOrMissingOneIsWrittenAgain)
{
    Request request;
    ASSERT_TRUE(style::requestFor(2, { { "state", "pressed" } }, 1.0, request));
    const QString path = style::pictureFile(request);
    ASSERT_FALSE(path.isEmpty());
    QFile original(path);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray bytes = original.readAll();
    original.close();
    EXPECT_EQ(style::pictureFile(request), path);

    const struct {
        const char* what;
        // The foreign bytes have the right length, so a check of the size alone would not notice
        // them; the content has to be compared.
        std::function<void()> damage;
    } cases[] = {
        { "deleted", [&] { QFile::remove(path); } },
        { "truncated", [&] {
              QFile f(path);
              ASSERT_TRUE(f.open(QIODevice::WriteOnly));
              f.write(bytes.left(bytes.size() / 2));
          } },
        { "foreign bytes", [&] {
              QFile f(path);
              ASSERT_TRUE(f.open(QIODevice::WriteOnly));
              f.write(QByteArray(bytes.size(), 'x'));
          } },
    };
    for (const auto& c : cases) {
        c.damage();
        // The store of known paths could otherwise answer without a look at the damaged file.
        runtime().stylePictures.clear(); // a later run, which finds the file by its name
        EXPECT_EQ(style::pictureFile(request), path) << c.what;
        QFile again(path);
        ASSERT_TRUE(again.open(QIODevice::ReadOnly));
        EXPECT_EQ(again.readAll(), bytes) << c.what;
    }
    // No temporary left behind.
    EXPECT_EQ(QDir(style::pictureFolder()).entryList(QDir::Files).size(), 1);
}

TEST_F(StyleFixture, TheFingerprintMixesThemePartsAndRatio)
{
    Runtime& r = runtime();
    r.partsGeneration = 7;
    r.styleRatio = 1.25;
    style::syncCaches();
    EXPECT_EQ(r.styleFingerprint, handFingerprint(7, 1.25));
    // An override of 0.0 means none, which is why the fixture resets it to that; 2.0 goes in as
    // 200 in place of styleRatio's 125.
    skinRatioOverride = 2.0; // the skin sheet's ratio wins while set
    style::syncCaches();
    EXPECT_EQ(r.styleFingerprint, handFingerprint(7, 2.0));

    const ThemePalette saved = currentPalette();
    // The arguments below stay the same, yet handFingerprint() calls themeHash() again, so a
    // fingerprint left over from the old palette would not match.
    currentPalette().colors[0] = QColor(1, 2, 3); // a theme switch
    style::syncCaches();
    EXPECT_EQ(r.styleFingerprint, handFingerprint(7, 2.0));
    currentPalette() = saved;
}

TEST_F(StyleFixture, DeclarationsAreKeptPerFingerprintAndEmptyAnswersNever)
{
    Runtime& r = runtime();
    const QString spec = "control.action state=hover";
    const QString first = style::declarations(spec);
    ASSERT_FALSE(first.isEmpty());
    // A false answer planted in the store: getting it back proves that the second call did not
    // work the declarations out again.
    r.styleDeclarations[spec] = "kept"; // a second call is answered from the store
    EXPECT_EQ(style::declarations(spec), "kept");
    EXPECT_EQ(style::declarations("cap kind=mute"), "");
    EXPECT_FALSE(r.styleDeclarations.contains("cap kind=mute"));

    // The parts generation goes into the fingerprint, so this makes the planted entry stale and
    // the true answer returns.
    r.bump(r.partsGeneration); // new parts: everything is asked again
    EXPECT_EQ(style::declarations(spec), first);
}

TEST_F(StyleFixture, VerdictsArePerSlotAndAFailedSlotReadsFalse)
{
    Runtime& r = runtime();
    EXPECT_TRUE(style::slotUsable("control.action"));
    const int drawn = r.stats.dataRenders;
    // A slot is usable when each picture it can be asked for can be drawn, so the first question
    // draws all four states of control.action.
    EXPECT_EQ(drawn, 4); // rest, hover, pressed, disabled
    EXPECT_TRUE(style::slotUsable("control.action"));
    EXPECT_EQ(r.stats.dataRenders, drawn); // the verdict is kept

    // The failed flag wins over the stored verdict, so a slot that breaks later is no longer used
    // although true was on record.
    r.failed[2] = true; // failed after a stored true: false, nothing drawn
    EXPECT_FALSE(style::slotUsable("control.action"));
    EXPECT_EQ(r.stats.dataRenders, drawn);

    // A script part still being built: false, kept, and its requests queued.
    r.hasScriptPart[29] = true;
    EXPECT_FALSE(style::slotUsable("panel.frame"));
    EXPECT_EQ(r.queue.size(), 1);
    // A missing entry would read as the default true, so false here means that a verdict of false
    // was stored.
    EXPECT_FALSE(r.slotVerdicts.value(29, true));
}

TEST_F(StyleFixture, ASlotThatFailsWhileAskedStoresNoVerdict)
{
    // 24 x 200 = 4800 pixels a side, over the limit of 4096, so the first picture that is tried
    // marks the slot as failed.
    skinRatioOverride = 200.0; // every picture is over the size cap
    EXPECT_FALSE(style::slotUsable("control.action"));
    EXPECT_TRUE(runtime().failed[2]);
    EXPECT_FALSE(runtime().slotVerdicts.contains(2));
    ASSERT_FALSE(console().entries.isEmpty());
    EXPECT_EQ(console().entries.constLast().message,
              "skin part 'control.action' failed: a 4800 x 4800 px picture is over the size cap (4096 px a side, "
              "1048576 pixels). The host draws its own control.action until the skin is reloaded.");
}

TEST_F(StyleFixture, OnlyKitSlotsOfTheWornSkinAreUsable)
{
    // Names are matched exactly, including case and trailing blanks. The cap does have a data part
    // in this Look but is no slot of the style sheets, so it is not usable either.
    const struct {
        const char* name;
        bool usable;
    } cases[] = {
        { "control.action", true }, { "control.primary", false }, { "panel.frame", false }, { "cap", false },
        { "meter.column", false },  { "Control.Action", false },  { "control.action ", false }, { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(style::slotUsable(c.name), c.usable) << c.name;

    takeOffSkin(); // no skin: nothing is usable and no spec declares anything
    EXPECT_FALSE(style::slotUsable("control.action"));
    EXPECT_EQ(style::declarations("control.action"), "");
    EXPECT_TRUE(runtime().slotVerdicts.isEmpty());
}

TEST(StyleRequests, EveryCombinationOfAKitSlotsWordsFirstFactFastest)
{
    // A key reads slot, width x height @ ratio in hundredths, then the facts. The first fact
    // changes fastest: the toggle's second request has the next state at the same size, and five
    // states by two sizes make its 10. Slots 0, 14 and 30 have no requests at all.
    const struct {
        int slot;
        int count;
        const char* first;
        const char* second;
    } cases[] = {
        { 2, 4, "2|24x24@100|state=rest;insetLeft=8;insetTop=8;insetRight=8;insetBottom=8;",
          "2|24x24@100|state=hover;" },
        { 5, 10, "5|24x24@100|state=rest;size=control;", "5|24x24@100|state=hover;size=control;" },
        { 12, 4, "12|6x12@100|orientation=vertical;state=rest;insetLeft=3;insetTop=4;insetRight=3;insetBottom=4;",
          "12|12x6@100|orientation=horizontal;state=rest;insetLeft=4;insetTop=3;" },
        { 13, 2, "13|10x24@100|orientation=vertical;state=rest;insetLeft=0;insetTop=8;", "13|24x10@100|" },
        { 9, 2, "9|36x36@100|state=rest;style=capsule;insetLeft=12;", "9|36x36@100|state=rest;style=recessed;" },
        { 29, 1, "29|24x24@100|kind=toolWindow;state=rest;", "" },
        { 0, 0, "", "" },
        { 14, 0, "", "" },
        { 30, 0, "", "" },
    };
    for (const auto& c : cases) {
        // Sizes are the insets plus a small middle: 8 + 8 + 8 = 24 for control.action, and 3 + 0 +
        // 3 = 6 by 4 + 4 + 4 = 12 for slot 12, which swaps width and height when horizontal.
        const QList<Request> requests = style::allRequests(c.slot, 1.0);
        ASSERT_EQ(requests.size(), c.count) << c.slot;
        if (c.count > 0) {
            EXPECT_TRUE(requests[0].cacheKey().startsWith(c.first)) << requests[0].cacheKey().toStdString();
        }
        if (c.count > 1) {
            EXPECT_TRUE(requests[1].cacheKey().startsWith(c.second)) << requests[1].cacheKey().toStdString();
        }
    }
    // The toggle's chip is 12 x 12 with insets of 4.
    EXPECT_TRUE(style::allRequests(5, 1.5).last().cacheKey().startsWith(
        "5|12x12@150|state=disabled;size=chip;insetLeft=4;insetTop=4;insetRight=4;insetBottom=4;"));
    // Facts the slot does not declare are dropped.
    Request r;
    ASSERT_TRUE(style::requestFor(2, { { "state", "hover" }, { "colour", "red" } }, 1.0, r));
    EXPECT_EQ(r.fact("colour"), nullptr);
    EXPECT_EQ(r.facts.size(), 5);
}

TEST(StylePictures, OldPicturesArePrunedOncePerProcess)
{
    const QString folder = style::pictureFolder();
    ASSERT_FALSE(folder.isEmpty());
    ASSERT_TRUE(QDir().mkpath(folder));
    auto make = [&](const QString& name, int daysOld) {
        QFile f(folder + "/" + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.flush(); // before the time is set, or closing would set it again
        EXPECT_TRUE(f.setFileTime(QDateTime::currentDateTime().addDays(-daysOld), QFileDevice::FileModificationTime));
    };
    // The age limit lies between 29 and 31 days, and other-old.png stays at 40 days because its
    // name lacks the skin- prefix.
    make("skin-cap-old.png", 31);
    make("skin-cap-new.png", 29);
    make("other-old.png", 40);
    // This has to be the first prune of the process, since a later one does nothing, as the second
    // call below shows.
    style::prunePictures();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), (QStringList { "other-old.png", "skin-cap-new.png" }));
    make("skin-tray-old.png", 31);
    style::prunePictures();
    EXPECT_TRUE(QFile::exists(folder + "/skin-tray-old.png"));
}

} // namespace

namespace {

// Draws three kit buttons, the last one disabled, into an image with ratio device pixels per
// logical pixel: 320 x 60 at 1.5 is 480 x 90. The worn flag just names the saved file; putting a
// skin on or taking it off is up to the caller.
QImage buttonRow(double ratio, bool worn)
{
    QWidget row;
    row.resize(320, 60);
    row.setStyleSheet("background-color: #1c1f26;");
    const char* labels[] = { "Export", "Cancel", "Disabled" };
    for (int i = 0; i < 3; ++i) {
        auto* button = new QPushButton(labels[i], &row);
        button->setGeometry(10 + i * 100, 14, 90, 32);
        button->setEnabled(i < 2);
        applyThemeTemplate(button, kit::action("QPushButton", "padding: 5px 12px;", QString()));
    }
    QImage image(QSize(320, 60) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::black);
    row.render(&image);
    image.save(QString(MORVELLAN_ARTEFACTS_DIR "/kit-buttons-%1-%2x.png").arg(worn ? "plate" : "kit").arg(ratio));
    return image;
}

} // namespace

// Through the kit's own templates: with the plate Look worn a button's plate
// is the Look's picture, laid by its style sheet; without it the kit's own.
TEST_F(StyleFixture, TheKitButtonsWearThePlatesOfTheLook)
{
    QDir().mkpath(MORVELLAN_ARTEFACTS_DIR);
    installHostHooks();
    for (const double ratio : { 1.0, 1.5 }) {
        // The plates are made for this ratio, so it has to match the image that buttonRow() draws.
        runtime().styleRatio = ratio;
        const QImage plated = buttonRow(ratio, true);
        // pixelColor() takes device pixels, so the logical point is scaled: (20, 30) at 1.5 is
        // (30, 45). It lies near the left edge of the first button, which spans x 10 to 100 and y
        // 14 to 46.
        const QColor plate = plated.pixelColor(QPoint(20, 30) * ratio);
        EXPECT_EQ(plate, QColor(0x3a, 0x46, 0x60)) << ratio; // the rest rule's fill
        const QColor disabled = plated.pixelColor(QPoint(220, 30) * ratio);
        EXPECT_NE(disabled, plate) << ratio; // its own translucent plate
        EXPECT_EQ(plated.pixelColor(QPoint(10, 14) * ratio), QColor(0x1c, 0x1f, 0x26)) << ratio; // the round corner

        takeOffSkin();
        const QImage plain = buttonRow(ratio, false);
        EXPECT_NE(plain.pixelColor(QPoint(20, 30) * ratio), plate) << ratio;
        // Worn again so that the next ratio starts with the Look on.
        wear(plateLook());
    }
    // The hooks are global and would otherwise stay in force for later tests.
    glyphHook = nullptr;
    skinBlockHook = nullptr;
    skinPartHook = nullptr;
}

namespace {

// Global because a Qt message handler is a plain function and cannot capture a local list.
QStringList g_parseWarnings;
void collectParseWarnings(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (message.contains(QLatin1String("Could not parse")))
        g_parseWarnings.append(message);
}

} // namespace

// Every kit builder with a plate worn on every style-sheet slot: each sheet
// takes its pictures and Qt parses every one of them.
TEST_F(StyleFixture, EveryKitSheetWithEverySlotPlatedParses)
{
    const QJsonObject plate = QJsonDocument::fromJson(
        R"({"radius":4,"rules":[{"set":{"fill":"#ff2a3850","edge":"#ff7080a0"}},{"when":{"state":["hover","focus","on","selected"]},"set":{"lighter":130}}]})")
                                  .object();
    // Runs over slots 2 to 13 and then jumps to 29, after which 30 ends the loop. The parts must
    // be in place before the sheets are applied below, since that is when the templates take their
    // pictures.
    for (int slot = 2; slot <= 29; slot = slot == 13 ? 29 : slot + 1) {
        QString error;
        ASSERT_TRUE(parseDataPart(slot, plate, runtime().dataParts[std::size_t(slot)], error, nullptr)) << slot;
    }
    installHostHooks();
    g_parseWarnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(&collectParseWarnings);
    QWidget root;
    root.resize(400, 200);
    root.setStyleSheet("background-color: #1c1f26;");
    auto* action = new QPushButton("Action", &root);
    action->setGeometry(10, 10, 90, 30);
    auto* toggle = new QPushButton("Toggle", &root);
    toggle->setCheckable(true);
    toggle->setChecked(true);
    toggle->setGeometry(110, 10, 90, 30);
    auto* menuButton = new QPushButton("Menu", &root);
    menuButton->setGeometry(210, 10, 90, 30);
    auto* combo = new QComboBox(&root);
    combo->addItems({ "One", "Two" });
    combo->setGeometry(10, 60, 120, 30);
    auto* toast = new QLabel("Saved", &root);
    toast->setGeometry(150, 60, 100, 30);
    auto* area = new QScrollArea(&root);
    auto* inner = new QWidget;
    // Larger than its 120 x 120 area in both directions, so both scroll bars are needed.
    inner->resize(600, 600);
    area->setWidget(inner);
    area->setGeometry(270, 60, 120, 120);
    QMenu menu;
    menu.addAction("Open");
    QWidget tips; // the tooltip sheet, on a widget of its own
    const struct {
        QWidget* widget;
        QString sheet;
    } sheets[] = {
        { action, kit::action("QPushButton", "padding: 5px 12px;", QString()) },
        { toggle, kit::toggle("QPushButton", "padding: 5px 12px;", "${radius.control|5px}") },
        { menuButton, kit::menuButton("QPushButton", "padding: 5px 12px;") },
        { combo, kit::combo("padding: 4px 8px;") + kit::comboList() },
        { toast, kit::toast("QLabel", "padding: 4px 8px;") },
        { area, kit::scrollBars() },
        { &menu, kit::menu() },
        { &tips, kit::toolTip() },
    };
    for (const auto& s : sheets)
        applyThemeTemplate(s.widget, s.sheet);
    root.show();
    // The menu has no parent, so the loop over root's children does not reach it. Polishing makes
    // the style look up a widget's rules, for which its sheet has to be parsed.
    menu.ensurePolished();
    for (QWidget* w : root.findChildren<QWidget*>())
        w->ensurePolished();
    QImage image(QSize(400, 200) * 1.5, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(1.5);
    root.render(&image);
    image.save(MORVELLAN_ARTEFACTS_DIR "/kit-plated-gallery.png");
    // Put back before the checks, so that later messages go to the usual handler again.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(g_parseWarnings.isEmpty()) << g_parseWarnings.join('\n').toStdString();
    // A parse without warnings would also pass if no sheet had taken a picture, so each widget's
    // sheet must name one.
    for (const auto& s : sheets)
        EXPECT_TRUE(s.widget->styleSheet().contains("border-image: url(\"")) << s.sheet.left(60).toStdString();
    glyphHook = nullptr;
    skinBlockHook = nullptr;
    skinPartHook = nullptr;
}
