// Pattern rows of lists and of the patterns bin's cards, painted offscreen.
#include "LibraryFixtures.h"

#include "ui/pianoroll/PatternRowDelegate.h"
#include "ui/theme/ThemePalette.h"

#include <QListWidget>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>

using patrow::PatternRowDelegate;
using patrow::RowInfo;

namespace {

// Builds a row whose notes are evenly spread, each as start, end and height between 0 and 1. With
// 8 notes, number 1 is 0.125 to 0.2 at height 5/11. Steps of 5 modulo 12 scatter the heights
// without repeating within 12 notes. With 0 notes the loop is skipped, so nothing is divided by
// zero.
RowInfo info(int steps, const QColor& colour, int notes, bool current = false)
{
    RowInfo r;
    r.steps = steps;
    r.colour = colour;
    r.current = current;
    for (int n = 0; n < notes; ++n)
        r.notes.append({ n / float(notes), (n + 0.6f) / float(notes), float((n * 5) % 12) / 11.0f });
    return r;
}

/** Rows of the list, each painted at the given size; `states` per row: 0 rest, 1 hover, 2 selected. */
QImage paintRows(PatternRowDelegate& delegate, QListWidget& list, const QList<int>& states, QSize row, int columns = 1)
{
    // Rounded up so that a half-filled last line still gets room: 6 items in 2 columns need 3
    // lines.
    const int rows = (list.count() + columns - 1) / columns;
    // A gap of 6 pixels surrounds each row. Six list rows of 300 x 38 give an image of 312 x 270.
    QImage image(columns * (row.width() + 6) + 6, rows * (row.height() + 6) + 6, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels. Without the fill, the gaps could differ between two
    // images that are compared.
    image.fill(currentPalette()[PaletteRole::panelBg]);
    QPainter p(&image);
    for (int i = 0; i < list.count(); ++i) {
        QStyleOptionViewItem option;
        option.initFrom(&list);
        option.widget = &list;
        option.rect = QRect(6 + (i % columns) * (row.width() + 6), 6 + (i / columns) * (row.height() + 6), row.width(),
                            row.height());
        // `initFrom` also copies the widget's own state, so it is replaced here and each row shows
        // just the state asked for.
        option.state = QStyle::State_Enabled;
        // Rows past the end of `states` are at rest, so an empty list paints them all at rest.
        const int state = i < states.size() ? states[i] : 0;
        if (state == 1)
            option.state |= QStyle::State_MouseOver;
        if (state == 2)
            option.state |= QStyle::State_Selected;
        // The delegate is called directly, so the list widget need not be shown.
        delegate.paint(&p, option, list.model()->index(i, 0));
    }
    return image;
}

// Ties the three parts together: an item carries its key in the user role, and the delegate asks
// `rowInfoFor` for that key's data. A test can therefore edit `infos` between two paints and see
// the change.
struct Rows
{
    Rows()
    {
        const char* names[] = { "Verse", "Chorus Lead", "Bridge", "Empty", "A very long pattern name indeed", "White" };
        for (const char* name : names) {
            auto* item = new QListWidgetItem(QString::fromLatin1(name), &list);
            item->setData(Qt::UserRole, QString::fromLatin1(name));
        }
        infos = {
            { "Verse", info(16, QColor(70, 120, 220), 8) },
            { "Chorus Lead", info(64, QColor(200, 60, 90), 14, true) },
            { "Bridge", info(12, QColor(), 5) },
            { "Empty", info(32, QColor(60, 170, 110), 0) },
            { "A very long pattern name indeed", info(48, QColor(150, 90, 200), 6) },
            { "White", info(16, QColor(Qt::white), 7) },
        };
        // Captures `this`, so the lambda reads the current `infos` at each call. An unknown key
        // gives a default RowInfo.
        delegate.rowInfoFor = [this](const QString& key) { return infos.value(key); };
    }
    QListWidget list;
    QHash<QString, RowInfo> infos;
    PatternRowDelegate delegate;
};

} // namespace

TEST(PatternRows, CardColoursFollowTheHeaderAndBody)
{
    // White and pale yellow headers take dark text; the dark blue one takes near-white.
    const struct { QColor header; QColor text; } headers[] = {
        { QColor(Qt::white), QColor(18, 20, 23) },
        { QColor(230, 220, 120), QColor(18, 20, 23) },
        { QColor(40, 30, 120), QColor(242, 244, 246) },
    };
    for (const auto& c : headers)
        EXPECT_EQ(PatternRowDelegate::headerTextColour(c.header), c.text) << c.header.name().toStdString();
    EXPECT_EQ(PatternRowDelegate::cardNoteColour(QColor(40, 30, 120)), QColor(Qt::white));
    // A white body gives dark grey notes; a pale blue one a dark blue of its hue.
    const QColor grey = PatternRowDelegate::cardNoteColour(QColor(Qt::white));
    // Zero saturation shows that darkening a colourless body adds no tint.
    EXPECT_EQ(grey.hslSaturation(), 0);
    EXPECT_NEAR(grey.lightnessF(), 0.3, 0.01);
    const QColor pale = PatternRowDelegate::cardNoteColour(QColor(225, 235, 255));
    EXPECT_NEAR(pale.lightnessF(), 0.3, 0.01);
    EXPECT_NEAR(pale.hslHue(), QColor(225, 235, 255).hslHue(), 2);
}

TEST(PatternRows, ListRowsAndCards)
{
    Rows r;
    QStyleOptionViewItem option;
    option.initFrom(&r.list);
    // 38 is also the height the list rows are painted at below.
    EXPECT_GE(r.delegate.sizeHint(option, r.list.model()->index(0, 0)).height(), 38);

    // The picture is written out for looking at; the test itself checks just that it could be
    // saved.
    const QImage list = paintRows(r.delegate, r.list, { 0, 1, 2, 0, 0, 0 }, QSize(300, 38));
    EXPECT_TRUE(list.save(libtest::artefact("pattern_rows_list.png")));

    // The same delegate and data switch to cards, now in two columns, with hover and selection on
    // different items.
    r.delegate.cardMode = true;
    const QImage cards = paintRows(r.delegate, r.list, { 0, 2, 1, 0, 0, 2 }, QSize(140, 64), 2);
    EXPECT_TRUE(cards.save(libtest::artefact("pattern_rows_card.png")));
}

TEST(PatternRows, ANarrowRowHasNoPreview)
{
    Rows r;
    // Clears the notes but keeps steps and colour, so the notes are the one difference between the
    // two narrow images.
    r.infos["Verse"].notes.clear();
    const QImage without = paintRows(r.delegate, r.list, {}, QSize(96, 38));
    // The same values as the constructor gave this row, so the later images start from the
    // original data.
    r.infos["Verse"] = info(16, QColor(70, 120, 220), 8);
    const QImage with = paintRows(r.delegate, r.list, {}, QSize(96, 38));
    EXPECT_EQ(with, without); // neither notes nor the dotted line fit
    const QImage wide = paintRows(r.delegate, r.list, {}, QSize(300, 38));
    r.infos["Verse"].notes.clear();
    // The control for the check above: at 300 pixels removing the notes does change the image, so
    // the narrow match isn't due to notes that are never drawn.
    EXPECT_NE(paintRows(r.delegate, r.list, {}, QSize(300, 38)), wide);
}
