// The library list's drags, the placeholder cover cache and the sound row
// and clip card delegates, painted offscreen.
#include "LibraryFixtures.h"

#include "ui/browser/library/FileFacts.h"
#include "ui/browser/library/LibraryList.h"
#include "ui/browser/library/SoundRows.h"
#include "ui/theme/ThemePalette.h"

#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QUrl>

using namespace libtest;

namespace {

// Drives the library list and its row delegates without a real drag or a visible window. Rows are
// built with the same item roles the list and delegates read, then either dragged through a
// replaced drag runner or painted straight into an image. Drag tests compare the data offered with
// the number of patterns made, while row tests check texts, sizes and a few pixels. The saved
// pictures are for looking at; the tests only require that saving them works. Audio facts and
// placeholder covers sit in process-wide caches, so tests clear them or count what is already
// there.
QListWidgetItem* addRow(QListWidget& list, int kind, const QString& name, const QString& path, const QString& tags = {},
                        bool loop = false)
{
    auto* row = new QListWidgetItem(name, &list);
    row->setData(userlib::KindRole, kind);
    row->setData(userlib::NameRole, name);
    row->setData(userlib::PathRole, path);
    row->setData(userlib::TagsRole, tags);
    row->setData(userlib::LoopRole, loop);
    QColor a, b;
    userlib::kindColours(kind, a, b);
    row->setData(userlib::Colour1Role, a);
    row->setData(userlib::Colour2Role, b);
    return row;
}

// Holds what the replaced runner saw during one startDrag() call. Each case starts from a new
// record, so a row that does not drag leaves the count at 0.
struct DragRecord
{
    int drags = 0;
    Qt::DropActions actions;
    QMimeData* mime = nullptr; // owned by the drag, read inside the runner
    QList<QUrl> urls;
    QByteArray first, second;
};

} // namespace

// Lifts startDrag() into public access, so the test can begin a drag without sending mouse events.
struct OpenList : userlib::LibraryList
{
    using userlib::LibraryList::startDrag;
};

TEST(LibraryDrags, EachKindTravelsItsOwnWay)
{
    OpenList list;
    int made = 0;
    // Counts its calls, which is how the test tells when a pattern is really made. The id carries
    // kind and name, so "pat-2-Groove" also proves that the right row was passed on.
    list.patternIdForItem = [&](const userlib::Item& item) {
        ++made;
        return QStringLiteral("pat-%1-%2").arg(item.kind).arg(item.name);
    };
    addRow(list, 0, "Kick", "/lib/Audio/Kick.wav");
    addRow(list, 2, "Groove", "/lib/MIDI/Groove.mid");
    addRow(list, 3, "Sweep", "/lib/Automation/Sweep.mvauto");
    addRow(list, 1, "Beat", "/lib/Patterns/Beat.mvpat");

    DragRecord rec;
    // The runner is one shared function, so the old one is kept to be put back at the end.
    auto saved = userlib::LibraryList::dragRunner();
    // Stands in for running the drag. It reads the mime data here because the drag owns it, and
    // nothing may be kept from it but copies.
    userlib::LibraryList::dragRunner() = [&](QDrag& drag, Qt::DropActions actions) {
        ++rec.drags;
        rec.actions = actions;
        rec.urls = drag.mimeData()->urls();
        // Asking for the format must not make the pattern, as drop targets ask this while the
        // pointer merely passes over them. The count is therefore checked before the first data()
        // call.
        if (drag.mimeData()->hasFormat(userlib::LazyPatternMime::format)) {
            EXPECT_EQ(made, 0) << "starting a drag makes no pattern";
            rec.first = drag.mimeData()->data(userlib::LazyPatternMime::format);
            rec.second = drag.mimeData()->data(userlib::LazyPatternMime::format);
        }
    };
    struct Case
    {
        int row;
        int drags;
        QList<QUrl> urls;
        QByteArray id;
        int made;
    };
    // Audio travels as a file link and makes no pattern. MIDI and pattern rows carry an id and no
    // link, and an automation row starts no drag.
    const QList<Case> cases {
        { 0, 1, { QUrl::fromLocalFile("/lib/Audio/Kick.wav") }, {}, 0 },
        { 1, 1, {}, "pat-2-Groove", 1 },
        { 2, 0, {}, {}, 0 },
        { 3, 1, {}, "pat-1-Beat", 1 },
    };
    for (const Case& c : cases) {
        // The runner expects a count of 0 when the drag starts, so both the record and the counter
        // are reset before startDrag().
        rec = DragRecord {};
        made = 0;
        list.setCurrentRow(c.row);
        list.startDrag(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
        EXPECT_EQ(rec.drags, c.drags) << c.row;
        if (c.drags) {
            EXPECT_EQ(rec.actions, Qt::CopyAction) << "copy only, whatever was offered";
            EXPECT_EQ(rec.urls, c.urls) << c.row;
            EXPECT_EQ(rec.first, c.id) << c.row;
            EXPECT_EQ(rec.second, c.id) << "a second read gives the same bytes";
        }
        EXPECT_EQ(made, c.made) << "the pattern is made once, at the first read: row " << c.row;
    }
    // The replacement refers to local variables of this test; left in place, a later drag would
    // reach into a finished function.
    userlib::LibraryList::dragRunner() = saved;

    // Without a pattern maker, pattern rows do not drag; an empty list neither.
    list.patternIdForItem = nullptr;
    // Row 1 is the MIDI row, which gave an id above and yields no drag data once the maker is
    // gone.
    EXPECT_EQ(list.dragDataFor(list.item(1)), nullptr);
    EXPECT_EQ(list.dragDataFor(nullptr), nullptr);

    // Without a maker the mime object still announces its format, but reading it gives empty
    // bytes.
    userlib::LazyPatternMime bare({});
    EXPECT_EQ(bare.formats(), QStringList { "application/x-morvellan-pattern-id" });
    EXPECT_TRUE(bare.hasFormat("application/x-morvellan-pattern-id"));
    EXPECT_FALSE(bare.hasFormat("text/plain"));
    EXPECT_TRUE(bare.data("application/x-morvellan-pattern-id").isEmpty());
    EXPECT_TRUE(bare.data("text/plain").isEmpty());
}

TEST(LibraryDrags, PlaceholderCacheEmptiesWhole)
{
    const QColor a("#3F6FB5"), b("#16233A");
    const QPixmap first = placeholderCoverPixmap("Tile", 4, a, b, QSize(30, 30), 1.0);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.size(), QSize(30, 30));
    // Equal cache keys mean that the very same pixmap came back, not merely one that looks alike.
    EXPECT_EQ(placeholderCoverPixmap("Tile", 4, a, b, QSize(30, 30), 1.0).cacheKey(), first.cacheKey()) << "drawn once";
    const QPixmap scaled = placeholderCoverPixmap("Tile", 4, a, b, QSize(30, 30), 1.25);
    EXPECT_EQ(scaled.size(), QSize(38, 38)) << "ceil of 37.5";
    EXPECT_NE(scaled.cacheKey(), first.cacheKey()) << "another ratio is another entry";
    EXPECT_TRUE(placeholderCoverPixmap("Tile", 4, a, b, QSize(), 1.0).isNull());

    // Fill the cache up to 300 entries, then one more empties it.
    for (int i = 0; userlib::placeholderCacheSize() < 300; ++i)
        placeholderCoverPixmap(QStringLiteral("n%1").arg(i), 1, a, b, QSize(8, 8), 1.0);
    // The loop runs on the cache size, not on a fixed number of names, because the covers drawn
    // earlier already count towards the 300.
    EXPECT_EQ(userlib::placeholderCacheSize(), 300);
    placeholderCoverPixmap("the 301st", 1, a, b, QSize(8, 8), 1.0);
    // The cache is emptied before the new cover goes in, so that cover is the one entry left.
    EXPECT_EQ(userlib::placeholderCacheSize(), 1);
}

namespace {

/** A list of sound rows painted into a picture with the row in the given state. */
QImage paintRows(QListWidget& list, QStyledItemDelegate& delegate, int state, int rowHeight, int width = 320)
{
    // Leaves 4 pixels above the first row and 4 below the last: five rows of 46 give a height of
    // 238.
    QImage image(width, rowHeight * list.count() + 8, QImage::Format_ARGB32_Premultiplied);
    image.fill(currentPalette()[PaletteRole::panelBg]);
    QPainter p(&image);
    for (int i = 0; i < list.count(); ++i) {
        QStyleOptionViewItem option;
        option.initFrom(&list);
        option.widget = &list;
        option.rect = QRect(0, 4 + i * rowHeight, width, rowHeight);
        // Replaces the state taken from the list widget, so focus or window activity cannot change
        // the picture. States 1 and 2 then affect the first row only, and the others stay at rest
        // for comparison.
        option.state = QStyle::State_Enabled;
        if (i == 0 && state == 1)
            option.state |= QStyle::State_MouseOver;
        if (i == 0 && state == 2)
            option.state |= QStyle::State_Selected;
        const QModelIndex index = list.model()->index(i, 0);
        option.text = index.data().toString();
        delegate.paint(&p, option, index);
    }
    return image;
}

// Makes peaks between 0.2 and 1.0 from a fixed sine, so repeated runs paint the same waveform and
// no bar vanishes.
QList<float> ramp(int n)
{
    QList<float> peaks;
    for (int i = 0; i < n; ++i)
        peaks << float(0.2 + 0.8 * std::abs(std::sin(i * 0.21)));
    return peaks;
}

} // namespace

TEST(SoundRows, SecondLinesLengthsAndPictures)
{
    const QString dir = freshFolder("rows");
    // The length of 3.4 seconds is not a whole number on purpose: the row shows it as 0:03. The
    // other arguments are what the second line must report.
    ASSERT_TRUE(run("sox", { "-n", "-r", "44100", "-c", "2", "-b", "16", dir + "/Kick.wav", "synth", "3.4", "sine", "60" }));
    writeFile(dir + "/Piano.mvinst", "{}");
    writeFile(dir + "/broken.wav", "not a wave");
    QListWidget list;
    addRow(list, 0, "Kick", dir + "/Kick.wav", "drums\tone shot");
    // Shares its file with the first row. Facts and progress go by path, so both rows show the
    // same values later.
    addRow(list, 0, "Drum Loop 120", dir + "/Kick.wav", "loops\t\t120 bpm", true);
    addRow(list, 0, "Piano", dir + "/Piano.mvinst", "keys");
    addRow(list, 0, "Broken", dir + "/broken.wav", "pack\tbroken");
    addRow(list, 1, "Beat", dir + "/Beat.mvpat", "pattern");
    soundpacks::SoundRowDelegate delegate;
    // Keeps instruments out of the waveform rows: they have kind 0 like sounds, and only the file
    // ending tells them apart.
    delegate.showsWave = [](const QModelIndex& index) {
        return index.data(userlib::KindRole).toInt() == 0
            && !index.data(userlib::PathRole).toString().endsWith(".mvinst", Qt::CaseInsensitive);
    };
    // Only the height is fixed at 46; the width of 0 leaves the row width to the view.
    EXPECT_EQ(delegate.sizeHint({}, list.model()->index(0, 0)), QSize(0, 46));

    // While facts are read the second line of a sound stays empty; then it shows them.
    const QModelIndex kick = list.model()->index(0, 0);
    // Facts left by an earlier test would fill the second line at once and hide the waiting state
    // checked next.
    audioFactsCache().values.clear();
    EXPECT_EQ(delegate.secondLine(kick, list.viewport()), QString());
    // Each poll runs the event loop, through which the finished background read arrives. Blocking
    // here instead would keep the line empty.
    ASSERT_TRUE(waitFor([&] { return !delegate.secondLine(kick, list.viewport()).isEmpty(); }));
    // An unreadable file ends its wait too: its line turns from empty to the tags, with the tab
    // shown as four spaces.
    ASSERT_TRUE(waitFor([&] { return !delegate.secondLine(list.model()->index(3, 0), nullptr).isEmpty(); }));
    struct Case
    {
        int row;
        QString second;
        QString length;
    };
    const QList<Case> cases {
        { 0, "WAV  |  44.1 kHz  |  16-bit  |  Stereo", "0:03" },
        { 2, "Instrument  |  drag onto a track", "" },
        { 3, "pack    broken", "" },   // read and unusable: the tags
        { 4, "pattern", "" },          // not a sound
    };
    for (const Case& c : cases) {
        const QModelIndex index = list.model()->index(c.row, 0);
        EXPECT_EQ(delegate.secondLine(index, nullptr), c.second) << c.row;
        EXPECT_EQ(delegate.lengthText(index, nullptr), c.length) << c.row;
    }

    // A playing row's live bars: 1000 peaks in a 60-pixel box give 20 bars.
    const QList<int> bars = soundpacks::SoundRowDelegate::liveBarIndexes(1000, 60);
    // One bar takes 3 pixels, so 60 pixels hold 20 bars, and 1000 peaks are sampled at every 50th.
    ASSERT_EQ(bars.size(), 20);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(bars[i], i * 50);
    // A box too narrow for a whole bar still gets one, but without peaks there is none.
    EXPECT_EQ(soundpacks::SoundRowDelegate::liveBarIndexes(3, 1).size(), 1);
    EXPECT_TRUE(soundpacks::SoundRowDelegate::liveBarIndexes(0, 60).isEmpty());

    // Pictures: at rest (no background), under the mouse, selected and playing.
    const QImage rest = paintRows(list, delegate, 0, 46);
    // The point lies 2 pixels inside the top of the first row, where a row background would cover
    // the panel colour.
    EXPECT_EQ(rest.pixelColor(6, 4 + 2), currentPalette()[PaletteRole::panelBg]) << "a resting row has no background";
    EXPECT_TRUE(rest.save(artefact("sound_rows_rest.png")));
    const QImage hover = paintRows(list, delegate, 1, 46);
    // Compared at half the row height, 23 pixels down, close to the left edge.
    EXPECT_NE(hover.pixelColor(6, 4 + 23), rest.pixelColor(6, 4 + 23)) << "hover draws a background";
    EXPECT_TRUE(hover.save(artefact("sound_rows_hover.png")));
    EXPECT_TRUE(paintRows(list, delegate, 2, 46).save(artefact("sound_rows_selected.png")));
    // A negative progress means the row is not playing. Matching on the file name puts the first
    // two rows at 40 percent, and the rest stay still.
    delegate.progressFor = [&](const QString& path) { return path.endsWith("Kick.wav") ? 0.4 : -1.0; };
    delegate.peaksFor = [](const QString&) { return ramp(220); };
    EXPECT_TRUE(paintRows(list, delegate, 0, 46).save(artefact("sound_rows_playing.png")));
}

TEST(SoundRows, ClipCardsGroupsAndStatusLabels)
{
    struct Case
    {
        QString label;
        bool placed;
        QString shown;
    };
    // An unplaced card keeps its own label behind the note, parted by two blanks; without a label
    // no blanks trail.
    const QList<Case> labels { { "", true, "" }, { "", false, "not placed" }, { "2 bars", false, "not placed  2 bars" },
                               { "2 bars", true, "2 bars" } };
    for (const Case& c : labels)
        EXPECT_EQ(wfrow::WaveformRowDelegate::cardLabel(c.label, c.placed), c.shown) << c.label.toStdString();
    // The header text goes against its background: near-black on the pale yellow, near-white on
    // the dark violet.
    EXPECT_EQ(wfrow::WaveformRowDelegate::headerTextColour(QColor(250, 245, 200)), QColor(18, 20, 23));
    EXPECT_EQ(wfrow::WaveformRowDelegate::headerTextColour(QColor(30, 20, 60)), QColor(242, 244, 246));

    QListWidget list;
    auto* group = new QListWidgetItem("Drums", &list);
    group->setData(Qt::UserRole + 10, true);
    // The group is open, and its count of 3 matches the three file rows added below it.
    group->setData(Qt::UserRole + 11, false);
    group->setData(Qt::UserRole + 12, 3);
    for (const char* name : { "kick.wav", "snare.wav", "hat.wav" }) {
        auto* row = new QListWidgetItem(QString::fromLatin1(name), &list);
        row->setData(Qt::UserRole, QStringLiteral("/p/") + QString::fromLatin1(name));
    }
    wfrow::WaveformRowDelegate cards(Qt::UserRole);
    // The group roles are set after construction and have to match the roles written into the
    // rows, as isGroupRow() depends on them.
    cards.groupRole = Qt::UserRole + 10;
    cards.collapsedRole = Qt::UserRole + 11;
    cards.countRole = Qt::UserRole + 12;
    EXPECT_TRUE(cards.isGroupRow(list.model()->index(0, 0)));
    EXPECT_FALSE(cards.isGroupRow(list.model()->index(1, 0)));
    EXPECT_EQ(cards.sizeHint({}, list.model()->index(0, 0)).height(), 22);
    EXPECT_EQ(cards.sizeHint({}, list.model()->index(1, 0)).height(), 34);
    cards.cardMode = true;
    // The same row grows from 34 to 36 pixels once card mode is on, so a view must lay out its
    // rows again after switching.
    EXPECT_EQ(cards.sizeHint({}, list.model()->index(1, 0)).height(), 36);
    cards.peaksFor = [](const QString&) { return ramp(120); };
    // The callbacks differ by file name so that one picture covers several looks: kick is placed
    // and light, snare is labelled and half played, hat is not placed.
    cards.colorFor = [](const QString& path) { return path.contains("kick") ? QColor("#E0C050") : QColor("#3E6FB5"); };
    cards.isPlaced = [](const QString& path) { return !path.contains("hat"); };
    cards.labelFor = [](const QString& path) { return path.contains("snare") ? QStringLiteral("1 bar") : QString(); };
    cards.progressFor = [](const QString& path) { return path.contains("snare") ? 0.5 : -1.0; };
    // State 2 selects the first row, which here is the group header, not a card.
    const QImage image = paintRows(list, cards, 2, 48, 260);
    EXPECT_TRUE(image.save(artefact("clip_cards.png")));

    QLabel label;
    wfrow::setRowStatus(&label, "bad", "/a/very/long/path/to/a/plug-in/that/could/not/be/found.vst3", 80);
    EXPECT_EQ(label.property("state").toString(), "bad");
    EXPECT_EQ(label.toolTip(), "/a/very/long/path/to/a/plug-in/that/could/not/be/found.vst3");
    // At 80 pixels the path is cut with an ellipsis, so the tooltip has to carry it in full.
    EXPECT_TRUE(label.text().contains(QChar(0x2026))) << label.text().toStdString();
    wfrow::setRowStatus(&label, "located", "/short.vst3", 0);
    // A width of 0 turns the shortening off instead of cutting the text to nothing.
    EXPECT_EQ(label.text(), "/short.vst3");
}
