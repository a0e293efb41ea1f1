// The sounds bin's row edits on a real list widget, each through undo and redo.
#include "AudioClipsFixtures.h"

#include <gtest/gtest.h>

#include <QListWidget>

using audioclips::AssetBinOrder;

namespace {

// Exercises adding, removing, renaming, moving, filtering and folding rows of the sounds bin, with
// undo and redo where a step is recorded. The bin is one flat list: a folder is a header row, and
// its members are rows that carry the same group key. Most tests fill a rig with the same six
// rows, call one operation with its host and compare the whole list as text. The host also holds
// state per file, such as the armed sample and the edit memory, which has to follow the rows.
constexpr int kGroup = AssetBinList::GroupKeyRole;

// A row with a group key is written as text@key, a row without one as its plain text. Header rows
// carry the key too, so a folder reads "Loops@assetgrp_1". One comparison thus checks order, names
// and membership.
QStringList texts(const QListWidget& bin)
{
    QStringList out;
    for (int r = 0; r < bin.count(); ++r)
        out.append(bin.item(r)->text() + (bin.item(r)->data(kGroup).toString().isEmpty()
                                              ? QString()
                                              : QLatin1Char('@') + bin.item(r)->data(kGroup).toString()));
    return out;
}

// The header is built by hand with its flag, its key and its committed name. The committed name is
// what a later rename is compared with, so it starts equal to the text.
void addFolder(QListWidget& bin, const QString& name, const QString& id)
{
    auto* f = new QListWidgetItem(name);
    f->setData(AssetBinList::GroupHeaderRole, true);
    f->setData(kGroup, id);
    f->setData(audioclips::kCommittedNameRole, name);
    f->setFlags(f->flags() | Qt::ItemIsEditable);
    bin.addItem(f);
}

// Kick, Snare, Hat ungrouped; a folder "Loops" holding Loop A and Loop B.
void fill(AudioClipsRig& rig)
{
    for (const char* name : { "Kick", "Snare", "Hat" })
        audioclips::addAssetBinItem(rig.host, QStringLiteral("/s/%1.wav").arg(QLatin1String(name)), QLatin1String(name));
    addFolder(rig.bin, QStringLiteral("Loops"), QStringLiteral("assetgrp_1"));
    for (const char* name : { "Loop A", "Loop B" }) {
        QListWidgetItem* item = audioclips::addAssetBinItem(rig.host, QStringLiteral("/s/%1.wav").arg(QLatin1String(name)),
                                                            QLatin1String(name));
        // The sound is added like any other and becomes a member through the key alone. The rows
        // are then Kick 0, Snare 1, Hat 2, Loops 3, Loop A 4 and Loop B 5, and the tests below use
        // these numbers.
        item->setData(kGroup, QStringLiteral("assetgrp_1"));
    }
    for (const QString& p : { QStringLiteral("/s/Kick.wav"), QStringLiteral("/s/Snare.wav"), QStringLiteral("/s/Hat.wav") })
        rig.host.assetFiles.insert(p);
}

} // namespace

TEST(AudioClipsBin, RemoveAssetRoundTripsAndReinsertsUnderAFreeName)
{
    AudioClipsRig rig;
    fill(rig);
    rig.host.armedSamplePath = QStringLiteral("/s/Snare.wav");
    morvellan::AudioEditNote note;
    note.props.gainDb = 4.0;
    rig.host.editMemory.insert(QStringLiteral("/s/Snare.wav"), note);
    const QStringList before = texts(rig.bin);

    audioclips::removeAssetItem(rig.host, 1);
    EXPECT_EQ(rig.undo.undoText(), QStringLiteral("Remove Asset"));
    EXPECT_EQ(audioclips::assetRowForText(&rig.bin, QStringLiteral("Snare")), -1);
    EXPECT_TRUE(rig.host.armedSamplePath.isEmpty()) << "the last row of the armed file disarms it";
    // Snare was the one row of its file, so the file's edit memory and its place among the known
    // files go with it.
    EXPECT_FALSE(rig.host.editMemory.contains(QStringLiteral("/s/Snare.wav")));
    EXPECT_FALSE(rig.host.assetFiles.contains(QStringLiteral("/s/Snare.wav")));

    // Undo puts the row back at its old position and also restores the remembered gain of 4.0.
    rig.undo.undo();
    EXPECT_EQ(texts(rig.bin), before);
    EXPECT_EQ(rig.host.editMemory.value(QStringLiteral("/s/Snare.wav")).props.gainDb, 4.0);
    rig.undo.redo();
    EXPECT_EQ(audioclips::assetRowForText(&rig.bin, QStringLiteral("Snare")), -1);

    // Another row takes the name meanwhile: undo brings the asset back as "Snare (1)",
    // and redo removes that row, not the other.
    audioclips::addAssetBinItem(rig.host, QStringLiteral("/s/Other.wav"), QStringLiteral("Snare"));
    rig.undo.undo();
    const int back = audioclips::assetRowForText(&rig.bin, QStringLiteral("Snare (1)"));
    ASSERT_GE(back, 0);
    // The text has changed, so the path is what shows that this row is the removed asset.
    EXPECT_EQ(rig.bin.item(back)->data(AssetBinList::PathRole).toString(), QStringLiteral("/s/Snare.wav"));
    rig.undo.redo();
    EXPECT_EQ(audioclips::assetRowForText(&rig.bin, QStringLiteral("Snare (1)")), -1);
    EXPECT_GE(audioclips::assetRowForText(&rig.bin, QStringLiteral("Snare")), 0) << "the other file's row stays";
}

TEST(AudioClipsBin, RemovingOneOfTwoRowsOfAFileKeepsItLoadedAndArmed)
{
    AudioClipsRig rig;
    fill(rig);
    // Same file and same name again: the new row lands at index 6 and is numbered, since row texts
    // have to differ.
    audioclips::addAssetBinItem(rig.host, QStringLiteral("/s/Kick.wav"), QStringLiteral("Kick"));
    ASSERT_EQ(rig.bin.item(6)->text(), QStringLiteral("Kick (1)"));
    rig.host.armedSamplePath = QStringLiteral("/s/Kick.wav");
    rig.host.decodedAudio.insert(QStringLiteral("/s/Kick.wav"), AudioFile {});
    audioclips::removeAssetItem(rig.host, 6);
    EXPECT_EQ(rig.host.armedSamplePath, QStringLiteral("/s/Kick.wav"));
    EXPECT_TRUE(rig.host.decodedAudio.contains(QStringLiteral("/s/Kick.wav")));
    EXPECT_EQ(rig.bin.item(0)->text(), QStringLiteral("Kick")) << "the other row stays";
    // This was the last row that used the file, so now the armed path and the decoded audio are
    // dropped as well.
    audioclips::removeAssetItem(rig.host, 0);
    EXPECT_TRUE(rig.host.armedSamplePath.isEmpty());
    EXPECT_FALSE(rig.host.decodedAudio.contains(QStringLiteral("/s/Kick.wav")));
}

TEST(AudioClipsBin, RemoveGroupIsOneStepAndTheAssetsComeBackUngrouped)
{
    AudioClipsRig rig;
    fill(rig);
    audioclips::removeAssetItem(rig.host, 3); // the folder row
    EXPECT_EQ(texts(rig.bin), (QStringList { "Kick", "Snare", "Hat" }));
    // The header and its two members go in a single command, so one undo is enough.
    EXPECT_EQ(rig.undo.count(), 1);
    EXPECT_EQ(rig.undo.undoText(), QStringLiteral("Remove Group"));
    rig.undo.undo();
    EXPECT_EQ(texts(rig.bin), (QStringList { "Kick", "Snare", "Hat", "Loop A", "Loop B" }));
    // The two sounds no longer belong to a folder at this point, so redo cannot find them by their
    // group key and still has to remove both.
    rig.undo.redo();
    EXPECT_EQ(texts(rig.bin), (QStringList { "Kick", "Snare", "Hat" }));
}

TEST(AudioClipsBin, RenamesAreUniqueTrimmedAndRecordedOnlyForAssets)
{
    AudioClipsRig rig;
    fill(rig);
    morvellan::ClipData c;
    c.filePath = QStringLiteral("/s/Kick.wav");
    c.name = QStringLiteral("Kick");
    // One clip bears the asset's name and the other a name of its own, though both use the same
    // file. A rename may touch the first and has to leave the second alone.
    morvellan::ClipData* named = rig.place(c);
    c.name = QStringLiteral("My kick");
    morvellan::ClipData* own = rig.place(c);

    struct Case {
        const char* typed;
        const char* committed;
    };
    // Each rename of row 0 starts from the previous result.
    const Case cases[] = { { "Snare", "Snare (1)" }, { "  Hat ", "Hat (1)" }, { "", "Hat (1)" }, { "Hat (1)", "Hat (1)" } };
    int steps = 0;
    for (const Case& k : cases) {
        QListWidgetItem* row = rig.bin.item(0);
        const QString previous = row->data(audioclips::kCommittedNameRole).toString();
        // Setting the text stands for the user's typing; the handler then gets the earlier name
        // and decides what is kept.
        row->setText(QString::fromUtf8(k.typed));
        audioclips::onAssetRenamed(rig.host, 0, previous);
        EXPECT_EQ(row->text(), QString::fromUtf8(k.committed)) << k.typed;
        steps += previous != row->text() ? 1 : 0;
        EXPECT_EQ(rig.undo.count(), steps) << k.typed;
    }
    EXPECT_EQ(named->name, QStringLiteral("Hat (1)")) << "a clip with the asset's name follows it";
    EXPECT_EQ(own->name, QStringLiteral("My kick"));
    EXPECT_EQ(rig.undo.undoText(), QStringLiteral("Rename Asset"));
    // The two recorded renames are taken back, and the clip that followed the asset returns to
    // "Kick" with it.
    rig.undo.undo();
    rig.undo.undo();
    EXPECT_EQ(rig.bin.item(0)->text(), QStringLiteral("Kick"));
    EXPECT_EQ(named->name, QStringLiteral("Kick"));
    rig.undo.redo();
    EXPECT_EQ(rig.bin.item(0)->text(), QStringLiteral("Snare (1)"));

    // A folder's rename only marks the project changed.
    const int stack = rig.undo.count();
    const int marks = rig.dirtyMarks;
    rig.bin.item(3)->setText(QStringLiteral("Beats"));
    audioclips::onAssetRenamed(rig.host, 3, QStringLiteral("Loops"));
    EXPECT_EQ(rig.undo.count(), stack);
    EXPECT_EQ(rig.dirtyMarks, marks + 1);
}

TEST(AudioClipsBin, MovesRoundTripAndADropInPlaceRecordsNothing)
{
    AudioClipsRig rig;
    fill(rig);
    const QStringList start = texts(rig.bin);

    // The target counts the gaps of the list before the move. Kick is row 0, so gap 1 is the one
    // right below it and nothing changes.
    audioclips::moveAssetBinItem(rig.host, QStringLiteral("Kick"), 1, QString());
    EXPECT_EQ(rig.undo.count(), 0) << "dropped where it was";
    EXPECT_EQ(rig.dirtyMarks, 0);

    // Gap 5 lies before Loop B in the old numbering. Once Kick has left row 0 it ends up at row 4,
    // and the key passed in makes it a member.
    audioclips::moveAssetBinItem(rig.host, QStringLiteral("Kick"), 5, QStringLiteral("assetgrp_1"));
    EXPECT_EQ(texts(rig.bin),
              (QStringList { "Snare", "Hat", "Loops@assetgrp_1", "Loop A@assetgrp_1", "Kick@assetgrp_1",
                             "Loop B@assetgrp_1" }));
    EXPECT_EQ(rig.undo.undoText(), QStringLiteral("Move \"Kick\""));

    // Moving the header takes all rows of its group along as a block, here four rows with Kick
    // among them.
    audioclips::moveAssetBinItem(rig.host, QStringLiteral("Loops"), 0, QString());
    EXPECT_EQ(texts(rig.bin),
              (QStringList { "Loops@assetgrp_1", "Loop A@assetgrp_1", "Kick@assetgrp_1", "Loop B@assetgrp_1", "Snare",
                             "Hat" }));
    EXPECT_EQ(rig.undo.undoText(), QStringLiteral("Move Folder \"Loops\""));

    // Two undos have to restore the group keys as well as the order, since Kick had no key at
    // first.
    rig.undo.undo();
    rig.undo.undo();
    EXPECT_EQ(texts(rig.bin), start);
    rig.undo.redo();
    rig.undo.redo();
    EXPECT_EQ(texts(rig.bin).first(), QStringLiteral("Loops@assetgrp_1"));
}

TEST(AudioClipsBin, SelectedVisibleRowsMoveTogetherAndTheLastMemberLeavingTakesItsFolder)
{
    AudioClipsRig rig;
    fill(rig);
    // The default mode allows one selected row, so several can be selected at once only after
    // this.
    rig.bin.setSelectionMode(QAbstractItemView::ExtendedSelection);
    rig.bin.item(0)->setSelected(true);  // Kick
    rig.bin.item(2)->setSelected(true);  // Hat
    rig.bin.item(4)->setSelected(true);  // Loop A, hidden by its folder
    rig.bin.item(4)->setHidden(true);
    // Gap 6 is the end of the list. Kick and Hat move together and keep their order, while the
    // selected but hidden Loop A stays in its folder.
    audioclips::moveAssetBinItem(rig.host, QStringLiteral("Kick"), 6, QString());
    EXPECT_EQ(texts(rig.bin),
              (QStringList { "Snare", "Loops@assetgrp_1", "Loop A@assetgrp_1", "Loop B@assetgrp_1", "Kick", "Hat" }));

    // With a selection left over, the move could take other rows along; cleared, it moves the
    // named row alone.
    rig.bin.clearSelection();
    audioclips::moveAssetBinItem(rig.host, QStringLiteral("Loop A"), 0, QString());
    rig.bin.clearSelection();
    audioclips::moveAssetBinItem(rig.host, QStringLiteral("Loop B"), 0, QString());
    EXPECT_EQ(audioclips::assetBinFolderRow(&rig.bin, QStringLiteral("assetgrp_1")), -1) << "no member left";
    // The undo restores the list as it was before the move, including the header row that went
    // with the last member.
    rig.undo.undo();
    EXPECT_GE(audioclips::assetBinFolderRow(&rig.bin, QStringLiteral("assetgrp_1")), 0) << "the order brings it back";
}

TEST(AudioClipsBin, FilterIgnoresCaseAndHidesFolders)
{
    AudioClipsRig rig;
    fill(rig);
    // The text is trimmed and compared without case. The header "Loops" would match too, but
    // folder rows are hidden while a filter is set.
    audioclips::applyAssetBinFilter(&rig.bin, QStringLiteral("  LOOP "));
    QStringList shown;
    for (int r = 0; r < rig.bin.count(); ++r)
        if (!rig.bin.item(r)->isHidden())
            shown.append(rig.bin.item(r)->text());
    EXPECT_EQ(shown, (QStringList { "Loop A", "Loop B" }));
    audioclips::applyAssetBinFilter(&rig.bin, QString());
    for (int r = 0; r < rig.bin.count(); ++r)
        EXPECT_FALSE(rig.bin.item(r)->isHidden()) << r;
}

TEST(AudioClipsBin, FolderToggleHidesAndShowsItsMembersOnly)
{
    AudioClipsRig rig;
    fill(rig);
    auto hidden = [&] {
        QStringList out;
        for (int r = 0; r < rig.bin.count(); ++r)
            if (rig.bin.item(r)->isHidden())
                out.append(rig.bin.item(r)->text());
        return out;
    };
    // A folder can be named by its text or by its key, as the next call does. An unknown name
    // changes nothing.
    audioclips::toggleAssetBinFolder(rig.host, QStringLiteral("Loops"));
    EXPECT_EQ(hidden(), (QStringList { "Loop A", "Loop B" }));
    EXPECT_TRUE(rig.bin.item(3)->data(AssetBinList::GroupCollapsedRole).toBool());
    audioclips::toggleAssetBinFolder(rig.host, QStringLiteral("assetgrp_1"));
    EXPECT_TRUE(hidden().isEmpty());
    audioclips::toggleAssetBinFolder(rig.host, QStringLiteral("Nothing"));
    EXPECT_TRUE(hidden().isEmpty());
    // Two toggles took effect and each marked the project changed; the unknown folder did not.
    // Folding is no undo step.
    EXPECT_EQ(rig.dirtyMarks, 2);
    EXPECT_EQ(rig.undo.count(), 0);
}

TEST(AudioClipsBin, UniqueNamesCountUpAndGiveUpAfter9999)
{
    AudioClipsRig rig;
    for (const char* n : { "Pad", "Pad (1)" })
        audioclips::addAssetBinItem(rig.host, QStringLiteral("/s/p.wav"), QLatin1String(n));
    EXPECT_EQ(audioclips::uniqueNewAssetName(&rig.bin, QStringLiteral("Pad")), QStringLiteral("Pad (2)"));
    EXPECT_EQ(audioclips::uniqueNewAssetName(&rig.bin, QStringLiteral("Bass")), QStringLiteral("Bass"));
    // Row 0 is left out of the search, so an asset may keep its own name. For a new asset the same
    // name would count as taken.
    EXPECT_EQ(audioclips::uniqueAssetName(&rig.bin, QStringLiteral("Pad"), 0), QStringLiteral("Pad"));
    // The rows go straight into the list, since adding them as assets would run the naming under
    // test for each one.
    for (int n = 2; n <= 9999; ++n)
        rig.bin.addItem(QStringLiteral("Pad (%1)").arg(n));
    // With "Pad" and the numbers 1 to 9999 all in use, the search ends and returns the wanted name
    // although it is taken.
    EXPECT_EQ(audioclips::uniqueNewAssetName(&rig.bin, QStringLiteral("Pad")), QStringLiteral("Pad"));
}
