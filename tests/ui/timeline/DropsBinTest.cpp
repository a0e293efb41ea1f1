// The sounds bin list: where internal drags land, the queued move, file drops,
// the Delete key, the empty state and the bin's menu.

#include "support/MenuTexts.h"
#include "ui/mainwindow/audio/AudioClips.h"
#include "ui/theme/ThemePalette.h"
#include "ui/timeline/AssetBinList.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace {

using R = AssetBinList::Role;

// The path is made up from the name and no file needs to exist. An empty group key means an
// ungrouped sound. The list takes ownership of the item, so the returned pointer is for further
// setup and must not be deleted.
QListWidgetItem* sound(AssetBinList& list, const QString& name, const QString& group)
{
    auto* item = new QListWidgetItem(name);
    item->setData(R::PathRole, QStringLiteral("/snd/") + name + QStringLiteral(".wav"));
    item->setData(R::CreatedNameRole, name);
    item->setData(R::GroupKeyRole, group);
    item->setData(R::GroupHeaderRole, false);
    item->setFlags(item->flags() | Qt::ItemIsEditable | Qt::ItemIsDragEnabled);
    list.addItem(item);
    return item;
}

// A header carries its group's id under the same role as its members, and the header flag tells
// them apart. The member count is stored as given and not worked out from the rows, so the caller
// must pass the number of sounds it adds.
QListWidgetItem* header(AssetBinList& list, const QString& name, const QString& id, bool collapsed, int members)
{
    auto* item = new QListWidgetItem(name);
    item->setData(R::CreatedNameRole, name);
    item->setData(R::GroupKeyRole, id);
    item->setData(R::GroupHeaderRole, true);
    item->setData(R::GroupCollapsedRole, collapsed);
    item->setData(R::GroupCountRole, members);
    item->setFlags(item->flags() | Qt::ItemIsEditable | Qt::ItemIsDragEnabled);
    list.addItem(item);
    return item;
}

/** kick | Drums: snare, hat | Pads (closed): pad1 | vox */
struct Bin
{
    std::unique_ptr<AssetBinList> list = std::make_unique<AssetBinList>();
    QList<std::tuple<QString, int, QString>> moves;
    QStringList added, removed;

    // The rows are kick 0, Drums 1, snare 2, hat 3, Pads 4, pad1 5 and vox 6. The hidden pad1
    // still takes a row number, which is why vox is 6. Tests address rows by these numbers.
    explicit Bin(bool rows = true)
    {
        list->resize(240, 360);
        if (rows) {
            sound(*list, "kick", {});
            header(*list, "Drums", "assetgrp_1", false, 2);
            sound(*list, "snare", "assetgrp_1");
            sound(*list, "hat", "assetgrp_1");
            header(*list, "Pads", "assetgrp_2", true, 1);
            sound(*list, "pad1", "assetgrp_2")->setHidden(true);
            sound(*list, "vox", {});
        }
        AssetBinList::Calls calls;
        // The calls note what the list asks for and change nothing, so rows keep their numbers
        // after a drop or a deletion.
        calls.moveItem = [this](const QString& t, int r, const QString& g) { moves.append({ t, r, g }); };
        // The result tells the list whether the file was taken. Names containing "refused" are
        // noted and then turned down.
        calls.addFileOnce = [this](const QString& path) {
            added.append(QFileInfo(path).fileName());
            return !path.contains("refused");
        };
        calls.removeItem = [this](QListWidgetItem* item) { removed.append(item->text()); };
        list->setCalls(calls);
        // The list is shown and its events handled first, so the row rectangles the tests aim at
        // come from a finished layout.
        list->show();
        QApplication::processEvents();
    }
    QRect rect(int row) const { return list->visualItemRect(list->item(row)); }
    // Two pixels inside the row's edge: clear of the neighbouring row, and plainly in the upper or
    // lower half that decides the drop slot.
    QPoint upper(int row) const { return QPoint(40, rect(row).top() + 2); }
    QPoint lower(int row) const { return QPoint(40, rect(row).bottom() - 2); }
};

// Events built by hand have no drag behind them and so no source of their own. This hook names
// one, and the list can take the drop for an internal move. The source is held as a plain pointer
// and must outlive the object.
struct InternalDrags
{
    explicit InternalDrags(const QObject* source)
    {
        AssetBinList::dragSourceOf() = [source](const QDropEvent*) { return source; };
    }
    ~InternalDrags() { AssetBinList::dragSourceOf() = nullptr; }
};

TEST(SoundsBin, DropSlotsFollowHeaderHalvesAndGroupsNeverNest)
{
    Bin b;
    // The result is the row after the group's last member: Drums has rows 2 and 3, giving 4, and
    // Pads has the hidden row 5, giving 6. An unknown or empty id gives -1.
    EXPECT_EQ(b.list->groupEndRow("assetgrp_1"), 4);
    EXPECT_EQ(b.list->groupEndRow("assetgrp_2"), 6);
    EXPECT_EQ(b.list->groupEndRow("nope"), -1);
    EXPECT_EQ(b.list->groupEndRow(""), -1);

    // The row is the index to insert at, and y is where the drop line goes. The two can part: see
    // the closed group in the table.
    struct Case { QPoint at; bool groupDrag; int row; const char* group; int y; const char* what; };
    // QRect's bottom() is the last pixel inside the row, so bottom() + 1 is the line just under
    // it. For the closed Pads group the insert row is 6, past the hidden pad1, while the line
    // stays under the header at row 4. Group drags get an empty group in each case, which keeps
    // one group out of another.
    const Case cases[] = {
        { b.upper(1), false, 1, "", b.rect(1).top(), "upper half of a header: above it, ungrouped" },
        { b.lower(1), false, 2, "assetgrp_1", b.rect(1).bottom() + 1, "lower half: first of the group" },
        { b.lower(4), false, 6, "assetgrp_2", b.rect(4).bottom() + 1, "a closed group: its last sound" },
        { b.upper(3), false, 3, "assetgrp_1", b.rect(3).top(), "between grouped sounds: joins" },
        { b.lower(6), false, 7, "", b.rect(6).bottom() + 1, "after an ungrouped sound" },
        { b.lower(2), true, 4, "", b.rect(3).bottom() + 1, "a group onto a grouped sound: after that group" },
        { b.lower(1), true, 4, "", b.rect(3).bottom() + 1, "a group onto a header's lower half" },
        { b.upper(4), true, 4, "", b.rect(4).top(), "a group onto a header's upper half: above it" },
        { b.lower(4), true, 6, "", b.rect(4).bottom() + 1, "a closed group: under its header" },
        { QPoint(40, b.rect(6).bottom() + 40), false, 7, "", b.rect(6).bottom() + 1, "below the rows" },
    };
    for (const Case& c : cases) {
        const BinDropSlot slot = b.list->dropSlotAt(c.at, c.groupDrag);
        EXPECT_EQ(slot.row, c.row) << c.what;
        EXPECT_EQ(slot.group, QString::fromLatin1(c.group)) << c.what;
        EXPECT_EQ(slot.y, c.y) << c.what;
    }
    Bin empty(false);
    // With no rows there is nothing to measure against, and the slot is the very start of the
    // list.
    EXPECT_EQ(empty.list->dropSlotAt(QPoint(10, 10), false), (BinDropSlot { 0, {}, 0 }));
}

TEST(SoundsBin, AnInternalDropPostsOneMoveAfterItReturns)
{
    Bin b;
    InternalDrags here(b.list.get());
    QMimeData mime;
    mime.setData(AssetBinList::kAssetType, QByteArray("vox"));
    // Drag events go to the viewport, where an item view receives them, and not to the list
    // itself.
    QDragEnterEvent enter(b.lower(1), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(b.list->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(b.list->dropSlot().row, 2);
    EXPECT_EQ(b.list->dropSlot().group, "assetgrp_1");
    QDragMoveEvent move(b.upper(1), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(b.list->viewport(), &move);
    EXPECT_EQ(b.list->dropSlot().row, 1);
    EXPECT_EQ(b.list->dropSlot().group, "");
    // The last drag move left the slot at row 1, but the drop is at the header's lower half. The
    // move expected below has row 2, so the drop works out its slot from its own position.
    QDropEvent drop(b.lower(1), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(b.list->viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(drop.dropAction(), Qt::MoveAction);
    // The move is carried out from the event loop, after the drop handler has returned; until
    // events are processed nothing is recorded. The slot is cleared at once, and the drop line
    // goes with it.
    EXPECT_TRUE(b.moves.isEmpty()) << "queued";
    EXPECT_EQ(b.list->dropSlot(), BinDropSlot());
    QApplication::processEvents();
    ASSERT_EQ(b.moves.size(), 1);
    EXPECT_EQ(b.moves[0], std::make_tuple(QString("vox"), 2, QString("assetgrp_1")));

    // A group drag goes after the whole target group.
    QMimeData group;
    // The payload is the group's name. The target is snare, in the middle of Drums, so the insert
    // row is pushed past hat to 4.
    group.setData(AssetBinList::kGroupType, QByteArray("Pads"));
    QDragEnterEvent groupEnter(b.lower(2), Qt::MoveAction, &group, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(b.list->viewport(), &groupEnter);
    QDropEvent groupDrop(b.lower(2), Qt::MoveAction, &group, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(b.list->viewport(), &groupDrop);
    QApplication::processEvents();
    ASSERT_EQ(b.moves.size(), 2);
    EXPECT_EQ(b.moves[1], std::make_tuple(QString("Pads"), 4, QString()));
}

TEST(SoundsBin, FilesFromOutsideAreAddedOnceAndOtherFilesRefused)
{
    Bin b;
    // Sends an enter and a drop with the same data and returns whether each was accepted. The
    // type, if given, adds the bin's own format next to the files. No source hook is set here, so
    // the list sees a drag from elsewhere.
    const auto drop = [&](const QStringList& names, const QByteArray& type = {}) {
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString& n : names)
            urls.append(QUrl::fromLocalFile("/snd/" + n));
        mime.setUrls(urls);
        if (!type.isEmpty())
            mime.setData(QString::fromLatin1(type), QByteArray("kick"));
        QDragEnterEvent enter(QPoint(40, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(b.list->viewport(), &enter);
        QDropEvent event(QPointF(40, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(b.list->viewport(), &event);
        QApplication::processEvents();
        return std::make_pair(enter.isAccepted(), event.isAccepted());
    };
    // One usable file is enough for the drag to be accepted; the text file is then passed over
    // without spoiling the rest.
    EXPECT_EQ(drop({ "a.wav", "notes.txt", "clip.mov" }), std::make_pair(true, true));
    EXPECT_EQ(b.added, QStringList({ "a.wav", "clip.mov" }));
    EXPECT_EQ(drop({ "notes.txt", "song.mid" }), std::make_pair(false, false));
    // The two answers differ because the enter is judged by the file's kind, while the drop
    // depends on whether a file was really taken.
    EXPECT_EQ(drop({ "refused.wav" }), std::make_pair(true, false)) << "the window took none";
    // The bin's own sound type from another list is no internal move: only its files count.
    b.added.clear();
    EXPECT_EQ(drop({ "b.flac" }, AssetBinList::kAssetType), std::make_pair(true, true));
    EXPECT_EQ(b.added, QStringList({ "b.flac" }));
    EXPECT_TRUE(b.moves.isEmpty());
}

TEST(SoundsBin, DeleteRemovesTheSelectionOrElseTheCurrentRow)
{
    Bin b;
    const auto press = [&](int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(b.list.get(), &event);
        return event.isAccepted();
    };
    b.list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // NoUpdate makes vox current without selecting it, and the selection is then cleared. Delete
    // has to fall back to the current row.
    b.list->setCurrentItem(b.list->item(6), QItemSelectionModel::NoUpdate);
    b.list->clearSelection();
    EXPECT_TRUE(press(Qt::Key_Delete));
    EXPECT_EQ(b.removed, QStringList({ "vox" }));
    b.removed.clear();
    // Vox is still the current row but is not removed: once something is selected, the selection
    // alone counts. Backspace does the same as Delete.
    b.list->item(0)->setSelected(true);
    b.list->item(4)->setSelected(true);
    EXPECT_TRUE(press(Qt::Key_Backspace));
    EXPECT_EQ(b.removed, QStringList({ "kick", "Pads" }));

    Bin empty(false);
    // A key event starts out accepted, so the false below shows that the list ignored it on
    // purpose.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(empty.list.get(), &key);
    EXPECT_TRUE(empty.removed.isEmpty());
    EXPECT_FALSE(key.isAccepted()) << "an empty list passes the key on";
}

/** The sidebar's look of the list, in the current theme's colours. */
void dress(AssetBinList& list)
{
    const ThemePalette& pal = currentPalette();
    list.setStyleSheet(QStringLiteral("QListWidget { background-color: %1; color: %2; border: none; }"
                                      "QListWidget::item { padding: 8px 12px; margin: 2px 4px; border-radius: 4px; }"
                                      "QListWidget::item:selected { background-color: %3; color: %4; }")
                           .arg(pal[PaletteRole::panelBg].name(), pal[PaletteRole::textStandard].name(),
                                pal[PaletteRole::selectionBg].name(), pal[PaletteRole::textActive].name()));
    // Lets the new style take effect before a test measures rows or takes a picture.
    QApplication::processEvents();
}

// Creates the picture folder if needed. The suffix comes from the environment, so runs with
// different settings can keep their pictures side by side; unset, it adds nothing.
QString shot(const QString& name)
{
    QDir().mkpath(MORVELLAN_ARTEFACTS_DIR);
    return QString(MORVELLAN_ARTEFACTS_DIR) + "/" + name + qEnvironmentVariable("MORVELLAN_SHOT_SUFFIX") + ".png";
}

TEST(SoundsBin, AnEmptyBinPaintsItsCardsAndTextsAndOneRowHidesThem)
{
    Bin empty(false);
    empty.list->resize(240, 260);
    dress(*empty.list);
    const QImage blank = empty.list->viewport()->grab().toImage();
    EXPECT_TRUE(blank.save(shot("sounds-bin-empty")));
    // The cards and texts put many tones into the top of the viewport.
    QSet<QRgb> tones;
    for (int y = 0; y < blank.height(); y += 2)
        for (int x = 0; x < blank.width(); x += 2)
            tones.insert(blank.pixel(x, y));
    EXPECT_GT(tones.size(), 20);

    sound(*empty.list, "kick", {});
    QApplication::processEvents();
    const QImage one = empty.list->viewport()->grab().toImage();
    const double ratio = one.devicePixelRatio();
    // Three times 36 plus 40 is 148 pixels from the top, well below the single row. The picture is
    // in device pixels, hence the ratio: 296 on a display with ratio 2.
    const int textY = int((3 * 36 + 40) * ratio);
    int differing = 0;
    // Each pixel of that line is compared with its first one. A count of zero means one flat
    // colour across the whole width, so no text crosses it.
    for (int x = 0; x < one.width(); ++x)
        differing += one.pixel(x, textY) != one.pixel(0, textY);
    EXPECT_EQ(differing, 0) << "no empty-state text under a row";
}

TEST(SoundsBin, GroupsAndTheDropLineArePainted)
{
    Bin b;
    dress(*b.list);
    InternalDrags here(b.list.get());
    QMimeData mime;
    mime.setData(AssetBinList::kAssetType, QByteArray("kick"));
    // An enter without a drop leaves the slot set, so the drop line is still there when the
    // picture is taken.
    QDragEnterEvent enter(b.lower(2), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(b.list->viewport(), &enter);
    QApplication::processEvents();
    const QImage img = b.list->viewport()->grab().toImage();
    EXPECT_TRUE(img.save(shot("sounds-bin-groups")));
    const double ratio = img.devicePixelRatio();
    // Takes the point half a pixel below the start of the row's last pixel, where the line between
    // snare and hat is drawn. The half keeps the sample on the line at higher pixel ratios too.
    const QColor line = img.pixelColor(int(100 * ratio), int((b.rect(2).bottom() + 0.5) * ratio));
    EXPECT_EQ(line.rgb(), b.list->palette().color(QPalette::Highlight).rgb());
}

TEST(SoundsBin, TheMenuNamesWhatItActsOn)
{
    Bin b;
    b.list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Only the list and the change mark are filled in; the menu entries used here need nothing
    // more from the host.
    audioclips::Host host;
    host.bin = b.list.get();
    int dirty = 0;
    host.markDirty = [&] { ++dirty; };
    QStringList opened;
    const auto open = [&](const QString& path) { opened.append(path); };

    // A point below the last row hits no item, and no menu is built. The caller owns a menu it
    // does get, so each is held in a unique_ptr.
    std::unique_ptr<QMenu> none(audioclips::buildAssetBinMenu(host, QPoint(40, b.rect(6).bottom() + 60), open));
    EXPECT_EQ(none, nullptr);

    // Row 4 is the closed group, so its first entry offers to expand it; the open group at row 1
    // offers the opposite. A "-" stands for a separator.
    std::unique_ptr<QMenu> head(audioclips::buildAssetBinMenu(host, b.rect(4).center(), open));
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(menuTexts(*head), QStringList({ "Expand", "Rename Group", "-", "Ungroup (keep samples)",
                                              "Remove Group and Samples" }));
    std::unique_ptr<QMenu> open1(audioclips::buildAssetBinMenu(host, b.rect(1).center(), open));
    EXPECT_EQ(menuTexts(*open1).first(), "Collapse");

    // A grouped sound alone: its own group is not offered.
    std::unique_ptr<QMenu> one(audioclips::buildAssetBinMenu(host, b.rect(2).center(), open));
    EXPECT_EQ(menuTexts(*one), QStringList({ "Open in Audio Editor", "-", "Rename", "Remove from Bin", "-",
                                             "Group Sample", "Move to Group", "Remove from Group" }));
    QAction* move = menuAction(*one, "Move to Group");
    ASSERT_TRUE(move && move->menu());
    EXPECT_EQ(menuTexts(*move->menu()), QStringList({ "Pads" }));
    // The opener receives the path stored with the row and not the name shown.
    menuAction(*one, "Open in Audio Editor")->trigger();
    EXPECT_EQ(opened, QStringList({ "/snd/snare.wav" }));

    // Two sounds and a header selected: the header is no sample.
    b.list->item(0)->setSelected(true);
    // The selection now holds kick, vox and the Pads header, and the menu is opened on vox. The
    // entry's number leaves the header out, and as neither sound is in a group, both groups are
    // offered as targets.
    b.list->item(6)->setSelected(true);
    b.list->item(4)->setSelected(true);
    std::unique_ptr<QMenu> many(audioclips::buildAssetBinMenu(host, b.rect(6).center(), open));
    EXPECT_TRUE(menuAction(*many, "Group 2 Samples"));
    EXPECT_FALSE(menuAction(*many, "Remove from Group")) << "vox has no group";
    EXPECT_EQ(menuTexts(*menuAction(*many, "Move to Group")->menu()), QStringList({ "Drums", "Pads" }));
    menuAction(*many, "Group 2 Samples")->trigger();
    // The new header is expected right above its first member. Were kick not found, the row would
    // be negative, and the assertion stops the test before item() is asked for it.
    const int made = audioclips::assetRowForText(b.list.get(), "kick") - 1;
    ASSERT_GE(made, 0);
    QListWidgetItem* newHeader = b.list->item(made);
    EXPECT_TRUE(newHeader->data(R::GroupHeaderRole).toBool());
    EXPECT_EQ(newHeader->text(), "kick (1)") << "named after the first file, under a free name";
    const QString id = newHeader->data(R::GroupKeyRole).toString();
    EXPECT_TRUE(id.startsWith("assetgrp_"));
    // Vox was the last row and now follows kick, so grouping moves the sounds together under their
    // header as well as giving them a common id.
    EXPECT_EQ(b.list->item(made + 1)->text(), "kick");
    EXPECT_EQ(b.list->item(made + 2)->text(), "vox");
    EXPECT_EQ(b.list->item(made + 2)->data(R::GroupKeyRole).toString(), id);
    EXPECT_EQ(newHeader->data(R::GroupCountRole).toInt(), 2);
    // The number of change marks is left open; what matters is that grouping reports a change at
    // all.
    EXPECT_GT(dirty, 0);

    // Ungrouping keeps the sounds.
    std::unique_ptr<QMenu> again(audioclips::buildAssetBinMenu(host, b.list->visualItemRect(newHeader).center(), open));
    menuAction(*again, "Ungroup (keep samples)")->trigger();
    // A negative row means that the group's header is gone. The sounds stay in the list, and their
    // group key is emptied so that they do not point to a missing group.
    EXPECT_LT(audioclips::assetBinFolderRow(b.list.get(), id), 0);
    EXPECT_GE(audioclips::assetRowForText(b.list.get(), "kick"), 0);
    EXPECT_TRUE(b.list->item(audioclips::assetRowForText(b.list.get(), "vox"))->data(R::GroupKeyRole).toString().isEmpty());
}

} // namespace
