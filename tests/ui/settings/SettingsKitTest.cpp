// The page kit (wrapping rows, group titles, wrapping check boxes, form rows)
// and the dialog's own icons.
#include "SettingsFixtures.h"

#include "ui/settings/SettingsIcons.h"
#include "ui/settings/SettingsKit.h"

#include <QComboBox>
#include <QFormLayout>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QWidgetItem>

namespace {

/** A layout item of a fixed size, for measuring the row without widgets. */
class Box : public QSpacerItem
{
public:
    Box(int w, int h)
        : QSpacerItem(w, h, QSizePolicy::Fixed, QSizePolicy::Fixed)
    {
    }
    // QSpacerItem calls itself empty, and layouts commonly skip empty items. Answering false makes
    // the row measure and place the box.
    bool isEmpty() const override { return false; }
    // Records the rectangle the row hands out, so a test can read positions without any widget on
    // screen.
    void setGeometry(const QRect& r) override { placed = r; }
    QRect placed;
};

// A row of four boxes, 80, 90, 100 and 120 wide and 30 high, with gaps of 8 both ways. The first
// "leading" boxes form the left group and the rest the trailing one. The boxes pointers are only
// for looking: once a test deletes an item it has taken out, the matching pointer must not be
// used.
struct Row
{
    ui::FlowRow row {8, 8};
    QList<Box*> boxes;
    explicit Row(int leading)
    {
        for (int w : {80, 90, 100, 120}) {
            boxes << new Box(w, 30);
            row.addItem(boxes.last());
        }
        row.leadingCount = leading;
    }
};

} // namespace

TEST(SettingsKit, aFlowRowKeepsTheTrailingGroupRightAndWrapsItOntoItsOwnLine)
{
    // At 600 the left group starts at 0, 80 + 8 = 88 and 88 + 90 + 8 = 186, and the last box at
    // 600 - 120 = 480. The left group ends at 286, so at 300 the last box no longer fits beside it
    // (286 + 8 + 120 = 414) and drops to y = 30 + 8 = 38. At 250 the third box wraps as well. The
    // last box would fit next to it (100 + 8 + 120 = 228), but the trailing group takes a line of
    // its own at y = 76, giving 3 * 30 + 2 * 8 = 106.
    const std::tuple<int, int, QList<int>, QList<int>> cases[] = {
        // width, height, x of each item, y of each item
        {600, 30, {0, 88, 186, 480}, {0, 0, 0, 0}},
        {300, 68, {0, 88, 186, 0}, {0, 0, 0, 38}},
        {250, 106, {0, 88, 0, 0}, {0, 0, 38, 76}},
    };
    for (const auto& [width, height, xs, ys] : cases) {
        Row r(3);
        EXPECT_EQ(r.row.heightForWidth(width), height) << width;
        r.row.setGeometry(QRect(0, 0, width, height));
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(r.boxes[i]->placed.x(), xs[i]) << width << " item " << i;
            EXPECT_EQ(r.boxes[i]->placed.y(), ys[i]) << width << " item " << i;
            EXPECT_EQ(r.boxes[i]->placed.height(), 30);
        }
    }
    // With no leading items the whole row is pushed to the right edge. QRect::right() is x + width
    // - 1, hence the + 1.
    Row right(0);
    right.row.setGeometry(QRect(0, 0, 600, 30));
    EXPECT_EQ(right.boxes[3]->placed.right() + 1, 600);
    EXPECT_EQ(right.boxes[0]->placed.x(), 600 - 120 - 8 - 100 - 8 - 90 - 8 - 80);
    // The hint is everything on one line, 390 of boxes plus three gaps of 8. The minimum is the
    // widest single box, since all others can wrap.
    EXPECT_EQ(right.row.sizeHint(), QSize(414, 30));
    EXPECT_EQ(right.row.minimumSize(), QSize(120, 30));
}

TEST(SettingsKit, takingALeadingItemKeepsTheTrailingGroupStart)
{
    Row r(3);
    // takeAt() hands the item to the caller, who deletes it. Taking one from the left group must
    // lower leadingCount, or the 120 box would slip into that group.
    delete r.row.takeAt(0);
    EXPECT_EQ(r.row.leadingCount, 2);
    // Index 2 is now the 120 box, which belongs to the trailing group, so leadingCount stays as it
    // is.
    delete r.row.takeAt(2);
    EXPECT_EQ(r.row.leadingCount, 2);
    EXPECT_EQ(r.row.takeAt(5), nullptr);
}

TEST(SettingsKit, capitalGroupTitlesAreShownInSentenceCase)
{
    // Only titles written wholly in capitals are changed, and known short forms such as MIDI, CPU
    // and VST3 keep theirs. The double space has to survive, so the words may not be split and
    // joined again with single spaces.
    const std::pair<const char*, const char*> cases[] = {
        {"AUDIO DEVICE", "Audio device"}, {"MIDI INPUT", "MIDI input"}, {"PLUGIN CPU", "Plugin CPU"},
        {"Plugin folders", "Plugin folders"}, {"", ""}, {"VST3  PATHS", "VST3  paths"},
    };
    for (const auto& [title, shown] : cases)
        EXPECT_EQ(displayGroupTitle(QString::fromLatin1(title)), QString::fromLatin1(shown)) << title;
}

TEST(SettingsKit, aWrappedCheckBoxReportsItsLinesAndTogglesFromItsText)
{
    ui::WrapCheckBox box(QStringLiteral("one two three four five six seven eight nine ten eleven twelve thirteen"));
    const int one = box.heightForWidth(2000);
    const int narrow = box.heightForWidth(box.fontMetrics().horizontalAdvance(QStringLiteral("thirteen eleven")) + 40);
    // The narrow width holds about two words, so the text needs at least three lines: two line
    // spacings more than one line, less 2 pixels of tolerance.
    EXPECT_GE(narrow, one + 2 * box.fontMetrics().lineSpacing() - 2);
    box.resize(box.fontMetrics().horizontalAdvance(QStringLiteral("thirteen eleven")) + 40, narrow);
    box.show();
    // The click lands near the bottom right corner, on the lower lines of text, so the whole
    // wrapped area has to react.
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(box.width() - 10, box.height() - 4));
    EXPECT_TRUE(box.isChecked());
}

TEST(SettingsKit, formRowsGiveCombosTheirMinimumWidth)
{
    QWidget host;
    QFormLayout* form = makeFormLayout();
    host.setLayout(form);
    auto* wide = new QComboBox;
    wide->setMinimumWidth(300);
    auto* plain = new QComboBox;
    auto* edit = new QLineEdit;
    addFormRow(form, QStringLiteral("A"), wide);
    addFormRow(form, QStringLiteral("B"), plain);
    addFormRow(form, QStringLiteral("C"), edit);
    // 260 is a floor for combo boxes: 300 is kept, an unset minimum is raised, and other editors
    // are left alone.
    EXPECT_EQ(wide->minimumWidth(), 300);
    EXPECT_EQ(plain->minimumWidth(), 260);
    EXPECT_EQ(edit->minimumWidth(), 0);
}

TEST(SettingsIcons, glyphsAndSectionIconsTakeTheirColour)
{
    // The two functions treat unknown names differently. "plug" is a glyph but not a section, and
    // gives a null pixmap; an unknown glyph gives a fully transparent pixmap of the requested
    // size, so a caller can still draw it.
    EXPECT_TRUE(renderSectionIcon(QStringLiteral("plug"), Qt::white, 30).isNull());
    const QPixmap unknown = renderSettingsGlyph(QStringLiteral("nothing"), Qt::white, 16);
    ASSERT_FALSE(unknown.isNull());
    EXPECT_EQ(unknown.deviceIndependentSize().toSize(), QSize(16, 16));
    const QImage blank = unknown.toImage();
    bool transparent = true;
    for (int y = 0; y < blank.height(); ++y)
        for (int x = 0; x < blank.width(); ++x)
            transparent = transparent && qAlpha(blank.pixel(x, y)) == 0;
    EXPECT_TRUE(transparent);
    // Size 0 is raised to one pixel and does not give an empty image.
    EXPECT_EQ(renderSettingsGlyph(QStringLiteral("search"), Qt::white, 0).toImage().size(), QSize(1, 1));

    // Red outline circle, its left half filled: the left inside is red, the right inside empty.
    const QImage probe = renderSettingsGlyph(QStringLiteral("appearance"), QColor(0xff, 0, 0), 20).toImage();
    // The pixmap has two device pixels per unit, so size 20 becomes 40 by 40, with its centre at
    // 20. The probes at x = 14 and x = 27 therefore lie on either side of the middle.
    ASSERT_EQ(probe.size(), QSize(40, 40));
    EXPECT_EQ(probe.pixelColor(14, 20), QColor(0xff, 0, 0));
    EXPECT_EQ(probe.pixelColor(27, 20).alpha(), 0);
    EXPECT_GT(probe.pixelColor(33, 20).red(), 200); // the right edge of the outline

    const QStringList sections = {"general", "workflows", "audio", "hardware", "plugins", "shortcuts", "packages", "experimental"};
    const QStringList glyphs = {"appearance", "workspace", "performance", "saving", "speaker", "mic", "latency",
                                "midi",       "keyboard",  "plug",        "box",    "console", "search", "flask"};
    // Eight section icons in steps of 40 need 328 pixels with the margin. The fourteen glyphs
    // below, in steps of 22, end at 8 + 13 * 22 + 16 = 310 and fit too.
    QImage sheet(sections.size() * 40 + 8, 100, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(28, 30, 34));
    QPainter painter(&sheet);
    for (int i = 0; i < sections.size(); ++i) {
        const QPixmap icon = renderSectionIcon(sections[i], QColor(0xd8, 0xdc, 0xe4), 30);
        EXPECT_FALSE(icon.isNull()) << sections[i].toStdString();
        painter.drawPixmap(8 + i * 40, 8, icon);
    }
    for (int i = 0; i < glyphs.size(); ++i) {
        EXPECT_FALSE(settingsGlyphBody(glyphs[i]).isEmpty());
        painter.drawPixmap(8 + i * 22, 60, renderSettingsGlyph(glyphs[i], QColor(0x6c, 0xb0, 0xff), 16));
    }
    // Painting has to end before the image is saved.
    painter.end();
    sheet.save(settingstest::artefactsDir() + QStringLiteral("/settings-icons.png"));
}
