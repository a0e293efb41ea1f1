// The library panel's faces: home tiles and pack cards, the category and
// pack lists with their roles, chips and row cap, search over everything,
// double-clicks, adding a folder, removing saved sounds and the pack store's
// late start; pictures at the sidebar's size.
#include "StoreTestSupport.h"

#include "app/core/SettingsKeys.h"
#include "extensions/store/LibraryPanel.h"
#include "ui/browser/BrowserPanel.h"
#include "ui/browser/LibraryItemDialogs.h"
#include "ui/browser/library/FileFacts.h"
#include "ui/browser/library/LibraryTab.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/timeline/TimelineView.h"

#include <QBuffer>
#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

using namespace storetest;

// Drives userlib::LibraryPanel through its fields and callbacks, first alone and then inside a
// MainWindow. The fixture gives it a temporary packs folder, emptied library folders and a trash
// that is a plain folder, so a test writes files, builds a panel and reads rows back by item role.
// Dialogs and the file manager are reached through function slots shared by the process; tests
// answer through these and put the old functions back. Files and settings must be in place before
// the panel loads them. The printer here lets a failed check show a QString as text.
static void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

class Panel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The environment is set before a test builds its panel, which then finds its packs in the
        // temporary folder.
        packsHome = work.filePath("packs");
        QDir().mkpath(packsHome);
        qputenv("MORVELLAN_SOUND_PACKS_HOME", packsHome.toUtf8());
        // A loopback address, so a pack store started by a test asks no outside server.
        qputenv("MORVELLAN_PACKS_URL", "http://127.0.0.2:9/packs.json");
        // Folders left in the settings would show up as extra packs and upset the counts of packs.
        app::openNativeSettings()->remove(settingskey::libraryFolders);
        library = userLibraryFolder();
        // The library folder itself is not temporary, so leftovers of an earlier test are removed
        // here. The tests compare complete lists and would fail on one extra file.
        for (const char* kind : { "Audio", "Patterns", "MIDI", "Automation" })
            QDir(library + QLatin1Char('/') + QLatin1String(kind)).removeRecursively();
        library = userLibraryFolder();
        // Kept before being replaced, since both functions belong to the class and not to one
        // panel.
        savedTrash = userlib::LibraryPanel::trashFile();
        savedAsker = userlib::LibraryPanel::folderAsker();
        trash = work.filePath("trash");
        QDir().mkpath(trash);
        // Moves the file into the test's own folder, where it can be looked for. QFile::rename()
        // does not overwrite, so trashing a second file of the same name reports failure.
        userlib::LibraryPanel::trashFile() = [this](const QString& path) {
            return QFile::rename(path, trash + QLatin1Char('/') + QFileInfo(path).fileName());
        };
    }
    void TearDown() override
    {
        // The replacement refers to this fixture. Left in place, it would be called after the
        // fixture is gone.
        userlib::LibraryPanel::trashFile() = savedTrash;
        userlib::LibraryPanel::folderAsker() = savedAsker;
        app::openNativeSettings()->remove(settingskey::libraryFolders);
        qunsetenv("MORVELLAN_SOUND_PACKS_HOME");
        qunsetenv("MORVELLAN_PACKS_URL");
    }
    // Puts a file into the library by its relative path. The default content is no real sound or
    // pattern, so what a row then shows has to come from the file's name and folder.
    void saved(const QString& rel, const QByteArray& bytes = "x")
    {
        pkgtest::writeFile(library + QLatin1Char('/') + rel, bytes);
    }
    /** A manifest pack with files at the given paths below it. */
    QString pack(const QString& folder, const QString& json, const QStringList& files)
    {
        const QString root = packsHome + QLatin1Char('/') + folder;
        pkgtest::writeFile(root + "/pack.json", json.toUtf8());
        for (const QString& f : files)
            pkgtest::writeFile(root + QLatin1Char('/') + f, "w");
        return root;
    }
    // Reads one role from the top row to the bottom one, so a comparison checks order and count
    // together.
    static QStringList column(const userlib::LibraryList& list, int role)
    {
        QStringList out;
        for (int i = 0; i < list.count(); ++i)
            out << list.item(i)->data(role).toString();
        return out;
    }
    static QImage shot(QWidget& w)
    {
        // Facts and counts arrive from the background first.
        waitFor([] { return audioFactsCache().pending.isEmpty(); }, 10000);
        // Two rounds, so that layout and painting set off by handling the first events are done
        // before the picture is taken.
        QApplication::processEvents();
        QApplication::processEvents();
        return w.grab().toImage();
    }
    QTemporaryDir work;
    QString packsHome, library, trash;
    std::function<bool(const QString&)> savedTrash;
    std::function<QString(QWidget*)> savedAsker;
};

} // namespace

TEST_F(Panel, FacesSearchRolesAndPictures)
{
    saved("Audio/Kick.wav");
    saved("Audio/Pad_Am_90bpm.wav");
    saved("Patterns/Beat.mvpat");
    saved("MIDI/Chords.mvmid");
    saved("Automation/Sweep.mvauto");
    saved("Automation/Fade.mvauto");
    // Three sounds and one MIDI file in three sub-folders. The description contains markup that is
    // meant to be shown as text.
    pack("drums", R"({"name":"Drum Box","tags":["drums"],"description":"Dry kit <b>not bold</b>"})",
         { "Kicks/Kick Hard.wav", "Loops/Kick Loop 120.wav", "Snares/Snare.wav", "Kicks/Groove.mid" });
    userlib::LibraryPanel panel;
    panel.resize(320, 800);
    panel.show();
    // The pack's files are counted in the background, and the card's text below needs that count.
    ASSERT_TRUE(waitFor([&] { return userlib::packInfoCache().size() == 1; })) << "the background walk ends";
    EXPECT_EQ(panel.packs.size(), 1);

    // Home: four kind tiles with counts, one pack card.
    QStringList texts;
    for (QWidget* w : panel.homeArea->widget()->findChildren<QWidget*>()) // tiles have no meta-object of their own
        if (auto* t = dynamic_cast<soundpacks::Tile*>(w))
            texts << t->name + " / " + t->status;
    // The numbers follow from the files above: two sounds, one pattern, one MIDI file and two
    // curves. The pack's 4 includes its MIDI file. The tile for adding a folder comes last.
    EXPECT_EQ(texts, QStringList({ "Sounds / 2 saved", "Patterns / 1 with instruments", "MIDI / 1 notes only",
                                   "Automation / 2 curves", "Drum Box / 4 " + describeLibraryCounts(panel.packs[0]), "Add a Folder / Show any folder of "
                                                                                   "sounds here as a pack" }));
    EXPECT_TRUE(panel.homeArea->isVisible());
    EXPECT_FALSE(panel.list->isVisible());
    EXPECT_TRUE(shot(panel).save(artefact("library_home_320x800.png")));

    // Search on the home page: saved items of every kind, then the pack's files with the pack's name first.
    panel.search->setText("kick");
    EXPECT_FALSE(panel.homeArea->isVisible());
    // Groove lies in the sub-folder "Kicks" and is still not found, so the search looks at an
    // item's name and not at its folder.
    EXPECT_EQ(column(*panel.list, userlib::NameRole), QStringList({ "Kick", "Kick Hard", "Kick Loop 120" }));
    // Both pointers belong to the list and hold only until its rows change, so everything read
    // from them comes before the next search.
    const QListWidgetItem* own = panel.list->item(0);
    const QListWidgetItem* fromPack = panel.list->item(2);
    EXPECT_EQ(own->data(userlib::KindRole).toInt(), 0);
    EXPECT_EQ(own->data(userlib::PathRole).toString(), library + "/Audio/Kick.wav");
    EXPECT_EQ(own->toolTip(), library + "/Audio/Kick.wav");
    EXPECT_FALSE(own->data(userlib::FromPackRole).toBool());
    EXPECT_EQ(own->data(userlib::TagsRole).toString(), "audio");
    // Own items take the colours of their kind, while rows from a pack take the pack's colours, as
    // checked further down.
    EXPECT_EQ(own->data(userlib::Colour1Role).value<QColor>(), QColor("#3F6FB5"));
    EXPECT_EQ(own->data(userlib::Colour2Role).value<QColor>(), QColor("#16233A"));
    EXPECT_TRUE(own->data(userlib::CoverRole).toString().isEmpty());
    EXPECT_TRUE(fromPack->data(userlib::FromPackRole).toBool());
    // Tags are joined by tabs: the pack's name, the sub-folder in lower case, the pack's own tag
    // and the tempo. The file holds no audio, so 120 can only come from "Kick Loop 120".
    EXPECT_EQ(fromPack->data(userlib::TagsRole).toString(), "Drum Box\tloops\tdrums\t120 bpm");
    EXPECT_TRUE(fromPack->data(userlib::LoopRole).toBool()) << "the sub-folder says loop";
    EXPECT_EQ(fromPack->data(userlib::Colour1Role).value<QColor>(), panel.packs[0].colors[0]);
    EXPECT_TRUE(shot(panel).save(artefact("library_search_320x800.png")));
    panel.search->setText("nothing like it");
    EXPECT_TRUE(panel.emptyLabel->isVisible());
    EXPECT_EQ(panel.emptyLabel->text(), "Nothing matches that search.");
    // An empty search on the home page brings the tiles back instead of listing everything.
    panel.search->clear();
    EXPECT_TRUE(panel.homeArea->isVisible());

    // Category faces, with their kind colours and tag texts.
    struct Kind
    {
        int kind;
        QString title, placeholder;
        QStringList names;
        QColor first;
        QString tags;
    };
    const QList<Kind> kinds {
        { 0, "Sounds", "Search sounds", { "Kick", "Pad_Am_90bpm" }, QColor("#3F6FB5"), "audio" },
        { 1, "Patterns", "Search patterns", { "Beat" }, QColor("#8A5BC7"), "pattern" },
        { 2, "MIDI", "Search midi", { "Chords" }, QColor("#3E9C86"), "midi" },
        { 3, "Automation", "Search automation", { "Fade", "Sweep" }, QColor("#C08A3A"), "automation" },
    };
    for (const Kind& k : kinds) {
        panel.showLibraryCategory(k.kind);
        // Mode 1 is a category list; 0 is the home page and 2 an open pack.
        EXPECT_EQ(panel.mode, 1);
        EXPECT_TRUE(panel.topBar->isVisible());
        EXPECT_FALSE(panel.hero->isVisible());
        EXPECT_EQ(panel.title->text(), k.title);
        EXPECT_EQ(panel.search->placeholderText(), k.placeholder);
        // Sorted by name: Fade comes before Sweep although Sweep was written first.
        EXPECT_EQ(column(*panel.list, userlib::NameRole), k.names) << k.kind;
        EXPECT_EQ(panel.list->item(0)->data(userlib::Colour1Role).value<QColor>(), k.first);
        // Compares the first tag alone, because more can follow it, such as a tempo and a key.
        EXPECT_EQ(panel.list->item(0)->data(userlib::TagsRole).toString().section('\t', 0, 0), k.tags);
    }
    panel.showLibraryCategory(0);
    // Both facts are read from the name Pad_Am_90bpm: "90bpm" gives the tempo and "Am" the key.
    // The name in the row stays as it is.
    EXPECT_EQ(panel.list->item(1)->data(userlib::TagsRole).toString(), "audio\t90 bpm\tA minor");
    EXPECT_TRUE(shot(panel).save(artefact("library_sounds_320x800.png")));

    // Double-clicks: a sound does nothing, an automation curve is applied.
    QStringList applied;
    panel.applyAutomationItem = [&](const userlib::Item& item) { applied << item.name; };
    // Lays the list out before asking for the row's rectangle. After a change of category the old
    // geometry could still be there, and the click would land on a different row or on none.
    auto doubleClick = [&](int row) {
        QApplication::processEvents();
        panel.list->doItemsLayout();
        const QRect r = panel.list->visualItemRect(panel.list->item(row));
        QTest::mouseClick(panel.list->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(panel.list->viewport(), Qt::LeftButton, {}, r.center());
    };
    doubleClick(0);
    panel.showLibraryCategory(3);
    // Row 1 is Sweep, because Fade sorts before it. The earlier double-click on a sound must have
    // added nothing.
    doubleClick(1);
    EXPECT_EQ(applied, QStringList { "Sweep" });

    // The pack face: hero, chips in order of first appearance, a chip filters.
    panel.openLibraryPack(5);
    // There is one pack, so index 5 is out of range and the category opened before stays on
    // screen.
    EXPECT_EQ(panel.mode, 1) << "an index outside the packs does nothing";
    panel.openLibraryPack(0);
    EXPECT_EQ(panel.mode, 2);
    EXPECT_TRUE(panel.hero->isVisible());
    EXPECT_FALSE(panel.topBar->isVisible());
    EXPECT_EQ(panel.chips->labels, QStringList({ "All", "Kicks", "Loops", "Snares" }));
    EXPECT_TRUE(panel.chips->isVisible());
    EXPECT_EQ(panel.search->placeholderText(), "Search Drum Box");
    EXPECT_EQ(panel.list->count(), 4);
    EXPECT_EQ(column(*panel.list, userlib::NameRole), QStringList({ "Groove", "Kick Hard", "Kick Loop 120", "Snare" }))
        << "by sub-folder, then name";
    EXPECT_EQ(panel.list->item(0)->data(userlib::KindRole).toInt(), 2) << "a MIDI file of the pack";
    // On the pack's own page the name would be the same in each row. The search over everything
    // puts it first, since rows from several places mix there.
    EXPECT_EQ(panel.list->item(1)->data(userlib::TagsRole).toString(), "kicks\tdrums") << "no pack name on the pack face";
    EXPECT_TRUE(shot(panel).save(artefact("library_pack_320x800.png")));
    EXPECT_GT(panel.chips->height(), 0) << "the chips take their height";
    // Both steps of a click on a chip are done by hand: the selected index, where 0 is "All" and 3
    // is "Snares", and then the callback with the label.
    panel.chips->selected = 3;
    panel.chips->onPick("Snares");
    EXPECT_EQ(column(*panel.list, userlib::NameRole), QStringList { "Snare" });
    panel.search->setText("zzz");
    // The pack page has its own text for an empty result, different from that of the home search.
    EXPECT_EQ(panel.emptyLabel->text(), "No sounds match.");

    // Back home; a reload keeps the face.
    panel.goHome();
    EXPECT_EQ(panel.mode, 0);
    // Going home also drops the search; a text left there would show results instead of the tiles.
    EXPECT_TRUE(panel.search->text().isEmpty());
    panel.openLibraryPack(0);
    // Reloading reads the packs again but must not throw the user out of the open pack.
    panel.redrawLibrary();
    EXPECT_EQ(panel.mode, 2);
}

TEST_F(Panel, ChipLimitAndRowCap)
{
    QStringList thirty, thirtyOne, many;
    // Fills Sub00 to Sub29 into the first list and Sub30 into the second, which then gets the
    // first thirty in front. The two packs therefore lie exactly on and just above the chip limit.
    for (int i = 0; i < 31; ++i)
        (i < 30 ? thirty : thirtyOne) << QStringLiteral("Sub%1/s.wav").arg(i, 2, 10, QLatin1Char('0'));
    thirtyOne = thirty + thirtyOne;
    // 3100 files, a hundred more than the list will show.
    for (int i = 0; i < 3100; ++i)
        many << QStringLiteral("hit%1.wav").arg(i, 4, 10, QLatin1Char('0'));
    pack("a", R"({"name":"Thirty"})", thirty);
    pack("b", R"({"name":"Thirty One"})", thirtyOne);
    pack("c", R"({"name":"Big"})", many);
    saved("Audio/hit saved.wav");
    userlib::LibraryPanel panel;
    panel.resize(320, 800);
    panel.show();
    // Stops the test here if a pack is absent, because the positions looked up below are used as
    // indexes.
    ASSERT_EQ(panel.packs.size(), 3);
    QStringList names;
    for (const soundpacks::Pack& p : panel.packs)
        names << p.name;
    // Looked up by name, so the test does not rely on how the panel orders its packs.
    const int thirtyAt = int(names.indexOf("Thirty")), oneAt = int(names.indexOf("Thirty One")), bigAt = int(names.indexOf("Big"));

    panel.openLibraryPack(thirtyAt);
    // Counts sub-folders without the "All" chip, so 30 sub-folders make 31 labels.
    EXPECT_EQ(panel.chipCount, 30);
    EXPECT_EQ(panel.chips->labels.size(), 31);
    EXPECT_TRUE(panel.chips->isVisible());
    panel.openLibraryPack(oneAt);
    // At 31 sub-folders the chips are given up altogether instead of being cut off at 30. The list
    // below still shows the 31 files.
    EXPECT_EQ(panel.chipCount, 0);
    EXPECT_EQ(panel.chips->labels, QStringList { "All" });
    EXPECT_FALSE(panel.chips->isVisible());
    EXPECT_EQ(panel.list->count(), 31);

    panel.openLibraryPack(bigAt);
    EXPECT_EQ(panel.list->count(), userlib::LibraryPanel::rowCap);
    panel.goHome();
    panel.search->setText("hit");
    // The search matches the saved item and 3100 pack files. The saved one is listed first and
    // takes a place, which leaves 2999 for the pack.
    EXPECT_EQ(panel.list->count(), 3000) << "saved items count toward the cap";
    EXPECT_EQ(panel.list->item(0)->data(userlib::NameRole).toString(), "hit saved");
}

TEST_F(Panel, RemovingSavedSoundsAndAddingFolders)
{
    const QString project = work.filePath("project/Kick.wav");
    const QByteArray bytes(70000, 'k'); // more than one compare chunk
    QByteArray other = bytes;
    // Changes only the last byte, so the size and the beginning stay equal. Comparing sizes or
    // just the first chunk would take this file for a copy and remove it.
    other[69999] = 'x';
    pkgtest::writeFile(project, bytes);
    saved("Audio/Kick.wav", bytes);
    saved("Audio/Kick (2).wav", bytes);
    saved("Audio/Kick (3).wav", other);
    userlib::LibraryPanel panel;
    QStringList messages;
    panel.notify = [&](const QString& m) { messages << m; };
    // The path is outside the library, so its copies there are found by content. Both equal files
    // go, including the numbered one, and the source stays.
    EXPECT_TRUE(panel.removeFromLibrary(project));
    // Sorted by name, "Kick (2).wav" comes first because a space sorts before a dot.
    EXPECT_EQ(QDir(trash).entryList(QDir::Files, QDir::Name), QStringList({ "Kick (2).wav", "Kick.wav" }));
    EXPECT_TRUE(QFileInfo::exists(library + "/Audio/Kick (3).wav")) << "a different file of the same size stays";
    EXPECT_TRUE(QFileInfo::exists(project));
    EXPECT_EQ(messages.last(), "Removed Kick from your library");
    // Adds 1 for an item of kind 0, a sound, and 0 for the others. The one left is Kick (3).
    int sounds = 0;
    for (const userlib::Item& item : std::as_const(panel.items))
        sounds += item.kind == 0;
    EXPECT_EQ(sounds, 1) << "the library was reloaded";

    // A file inside the Audio folder goes alone; a refused move says so.
    userlib::LibraryPanel::trashFile() = [](const QString&) { return false; };
    // The path is already in the library, so that file itself is meant. When the trash refuses it,
    // the call returns false and the message says so.
    EXPECT_FALSE(panel.removeFromLibrary(library + "/Audio/Kick (3).wav"));
    EXPECT_EQ(messages.last(), "Could not remove Kick (3) from your library");
    EXPECT_FALSE(panel.removeFromLibrary(work.filePath("none.wav")));
    EXPECT_EQ(messages.last(), "Could not remove none from your library");

    // Adding a folder opens its pack; adding it again adds no second entry.
    const QString folder = work.filePath("My Sounds");
    pkgtest::writeFile(folder + "/Bass/bass.wav", "b");
    int asked = 0;
    userlib::LibraryPanel::folderAsker() = [&](QWidget*) {
        ++asked;
        // Answers the folder first, then the same folder with a trailing slash, then an empty
        // path, which stands for a cancelled dialog.
        return asked == 3 ? QString() : (asked == 2 ? folder + "/" : folder);
    };
    for (int i = 0; i < 3; ++i) {
        // Each round starts from home, so the mode after the loop tells what the last, cancelled
        // call did.
        panel.goHome();
        panel.addLibraryFolder();
    }
    // The slash is dropped before comparing, so the second answer counts as the same folder.
    EXPECT_EQ(app::openNativeSettings()->value(settingskey::libraryFolders).toStringList(), QStringList { folder });
    EXPECT_EQ(panel.mode, 0) << "cancelling does nothing";
    panel.goHome();
    userlib::LibraryPanel::folderAsker() = [&](QWidget*) { return folder; };
    // The folder is already known, and its pack is opened all the same.
    panel.addLibraryFolder();
    ASSERT_EQ(panel.mode, 2);
    EXPECT_EQ(panel.packs[panel.openPack].name, "My Sounds");
    // The three messages are those of the removals above: one that worked and two that failed.
    EXPECT_EQ(messages.size(), 3) << "no message while the pack opens";
}

TEST_F(Panel, TheStoreStartsAfterTheFirstShow)
{
    userlib::LibraryPanel panel;
    // Building the panel starts no store, so a panel that is not shown costs no request.
    EXPECT_EQ(panel.packStore, nullptr);
    QElapsedTimer clock;
    clock.start();
    panel.show();
    QApplication::processEvents();
    if (clock.elapsed() < 1000) { // a stalled machine may already have reached the delay
        EXPECT_EQ(panel.packStore, nullptr) << "not on the first turn of the event loop";
    }
    ASSERT_TRUE(waitFor([&] { return panel.packStore != nullptr; }));
    // Pins the delay, because the wait below is chosen to be 200 ms longer.
    EXPECT_EQ(userlib::LibraryPanel::storeDelayMs, 1500);

    // A hidden panel does not start it.
    userlib::LibraryPanel hidden;
    hidden.show();
    // Hidden again before the delay is over, so the start that show() had prepared must come to
    // nothing.
    hidden.hide();
    QTest::qWait(1700);
    EXPECT_EQ(hidden.packStore, nullptr);
}

TEST_F(Panel, OfferedPacksShowTheListsColoursPictureAndDetails)
{
    QImage thumb(160, 90, QImage::Format_RGB32);
    thumb.fill(QColor(220, 30, 30));
    QByteArray png;
    // Encodes the picture into png in memory, the form in which a list entry carries it.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(thumb.save(&buffer, "PNG"));

    userlib::LibraryPanel panel;
    panel.resize(320, 800);
    // Asking for the store creates it at once, without the delay after the first show.
    packstore::Store* store = panel.store();
    soundpacks::ListEntry coast;
    coast.id = QStringLiteral("coast");
    coast.name = QStringLiteral("Coast Strings");
    coast.description = QStringLiteral("Bowed strings recorded by the sea.");
    coast.licence = QStringLiteral("CC BY 4.0");
    coast.files = 24;
    coast.size = 5 << 20;
    coast.color1 = QColor(20, 90, 200);
    coast.color2 = QColor(20, 200, 190);
    // Copies the blue and green colours too. If the picture were ignored, the card would show
    // generated art in those colours, which the check for red at the end would catch.
    soundpacks::ListEntry pictured = coast;
    pictured.id = QStringLiteral("red");
    pictured.name = QStringLiteral("Red Room");
    pictured.description = QStringLiteral("Drums in a small red room.");
    pictured.licence = QStringLiteral("CC0");
    pictured.files = 8;
    pictured.thumb = png;
    store->entries = {coast, pictured};
    // The entries were written straight into the store, which tells nobody, so the home page has
    // to be rebuilt by hand.
    panel.rebuildHome();
    panel.show();
    soundpacks::Tile* plain = panel.cardsById.value(QStringLiteral("coast"));
    soundpacks::Tile* red = panel.cardsById.value(QStringLiteral("red"));
    ASSERT_TRUE(plain && red);
    // The description, then the item count and the licence on a second line. The size is not part
    // of it.
    EXPECT_EQ(plain->toolTip(), QStringLiteral("Bowed strings recorded by the sea.\n24 items, CC BY 4.0"));
    EXPECT_EQ(red->toolTip(), QStringLiteral("Drums in a small red room.\n8 items, CC0"));
    EXPECT_TRUE(shot(panel).save(artefact("library_more_packs_320x800.png")));

    // Without a picture the band is the generated art in the list's colours.
    const QImage plainShot = plain->grab().toImage();
    // Draws the art again with the same name, colours, size and pixel ratio as the card. A
    // difference in one of them would shift the pixels compared below.
    const QImage art = placeholderCoverPixmap(coast.name, 0, coast.color1, coast.color2, QSize(plain->width(), 78),
                                              plain->devicePixelRatioF())
                           .toImage();
    // The three points lie within the 78 pixels of the band's height.
    for (const QPoint at : {QPoint(20, 20), QPoint(plain->width() / 2, 40), QPoint(60, 70)})
        EXPECT_EQ(plainShot.pixelColor(at), art.pixelColor(at)) << at.x() << "," << at.y();
    // With one the band shows the picture, washed out and dimmed while it is not on disk.
    const QColor band = red->grab().toImage().pixelColor(red->width() / 2, 40);
    // A ratio is compared because washing out and dimming change the values. The picture's 220 to
    // 30 leaves room for that, while the list's colours have more green and blue than red.
    EXPECT_GT(band.red(), 2 * band.green()) << band.name().toStdString();
    EXPECT_GT(band.red(), 2 * band.blue()) << band.name().toStdString();
}

namespace {

// Separators become "-", so one comparison covers the texts and the grouping.
QStringList entries(QMenu* menu)
{
    QStringList out;
    for (QAction* a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

// Returns the first action with exactly this text, or null when the menu does not have it.
QAction* entry(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

} // namespace

TEST_F(Panel, RowAndPackMenus)
{
    saved("Audio/Kick.wav");
    saved("Automation/Sweep.mvauto");
    // One file for each case of the row menu: an instrument, a loop in a sub-folder, a MIDI file
    // and a sound that is not a WAV.
    pack("keys", R"({"name":"Keys","description":"Soft keys"})", { "Piano.mvinst", "Loops/Riff.wav", "Riff Notes.mid", "Top.mp3" });
    const QString folder = work.filePath("Field");
    pkgtest::writeFile(folder + "/rain.wav", "r");
    // Written before the panel is built, so that Field is loaded as a folder the user added.
    app::openNativeSettings()->setValue(settingskey::libraryFolders, QStringList { folder });
    userlib::LibraryPanel panel;
    QStringList messages, revealed;
    panel.notify = [&](const QString& m) { messages << m; };
    // The fixture puts back only the trash and the folder question, so this test keeps the others
    // itself.
    auto savedRevealer = userlib::LibraryPanel::revealer();
    auto savedAskers = userlib::LibraryPanel::askers();
    userlib::LibraryPanel::revealer() = [&](const QString& p) { revealed << p; };
    // A queue used by both questions for text. An empty queue answers like a cancelled dialog.
    QStringList answers;
    userlib::LibraryPanel::askers().text = [&](QWidget*, const QString&, const QString&, const QString&) -> std::optional<QString> {
        if (answers.isEmpty())
            return std::nullopt;
        return answers.takeFirst();
    };
    QString picture;
    // Captures the path by reference, so assigning picture later changes the next answer.
    userlib::LibraryPanel::askers().picture = [&](QWidget*, const QString&) { return picture; };
    const userlib::LibraryItemAskers savedItemAskers = userlib::libraryItemAskers();
    QStringList renames, confirms;
    userlib::libraryItemAskers().rename = [&](QWidget* parent, const QString& name) -> std::optional<QString> {
        EXPECT_EQ(parent, &panel);
        renames << name;
        if (answers.isEmpty())
            return std::nullopt;
        return answers.takeFirst();
    };
    // Starts as No, so the first deletion has to leave the file alone.
    bool yes = false;
    userlib::libraryItemAskers().confirm = [&](QWidget*, const QString& title, const QString& text) {
        confirms << title + " | " + text;
        return yes;
    };

    // Row menus per kind, own items and pack sounds.
    auto rowMenu = [&](const QString& name) -> std::unique_ptr<QMenu> {
        // Finds the row by the name shown. The caller of itemMenu() owns the menu, hence the
        // unique_ptr.
        for (int i = 0; i < panel.list->count(); ++i)
            if (panel.list->item(i)->data(userlib::NameRole).toString() == name)
                return std::unique_ptr<QMenu>(panel.itemMenu(panel.list->item(i)));
        return nullptr;
    };
    EXPECT_EQ(panel.itemMenu(nullptr), nullptr);
    panel.showLibraryCategory(3);
    EXPECT_EQ(entries(rowMenu("Sweep").get()), QStringList({ "Rename...", "Show in File Manager", "-", "Delete from Library" }));
    QStringList applied;
    // The menu above had no entry for applying, because nothing was bound to do it. Binding the
    // callback makes the entry appear.
    panel.applyAutomationItem = [&](const userlib::Item& item) { applied << item.name; };
    {
        auto menu = rowMenu("Sweep");
        EXPECT_EQ(entries(menu.get()),
                  QStringList({ "Apply to the selected track", "-", "Rename...", "Show in File Manager", "-", "Delete from Library" }));
        entry(menu.get(), "Apply to the selected track")->trigger();
        EXPECT_EQ(applied, QStringList { "Sweep" });
    }
    // There are two packs and their order is not assumed, so the other one is later found as 1 -
    // keysAt.
    const int keysAt = panel.packs[0].name == "Keys" ? 0 : 1;
    panel.openLibraryPack(keysAt);
    EXPECT_EQ(entries(rowMenu("Piano").get()), QStringList { "Show in File Manager" }) << "an instrument";
    EXPECT_EQ(entries(rowMenu("Riff Notes").get()), QStringList { "Show in File Manager" }) << "a MIDI file";
    // Sounds of a pack can be copied into the library; its instrument and MIDI file offer no such
    // entry.
    EXPECT_EQ(entries(rowMenu("Riff").get()), QStringList({ "Save to My Library", "Show in File Manager" }));
    {
        auto menu = rowMenu("Riff");
        entry(menu.get(), "Show in File Manager")->trigger();
        EXPECT_TRUE(revealed.value(0).endsWith("/keys/Loops/Riff.wav"));
        entry(menu.get(), "Save to My Library")->trigger();
        EXPECT_TRUE(QFileInfo::exists(library + "/Audio/Riff.wav"));
    }
    panel.openLibraryPack(keysAt);
    // The temporary menu lives until the end of this statement, long enough for its action to run.
    entry(rowMenu("Top").get(), "Save to My Library")->trigger();
    EXPECT_TRUE(QFileInfo::exists(library + "/Audio/Top.mp3")) << "a copy keeps its source's suffix";
    EXPECT_EQ(messages.last(), "Saved Top to your library");

    // Rename and delete an own item through the shared questions; each redraws the library.
    panel.showLibraryCategory(0);
    // Blanks around the answer are cut off, which leaves the name the item already has.
    answers = { "  Kick  " };
    entry(rowMenu("Kick").get(), "Rename...")->trigger();
    EXPECT_TRUE(QFileInfo::exists(library + "/Audio/Kick.wav")) << "the same name changes nothing";
    answers = { "Kick Deep" };
    entry(rowMenu("Kick").get(), "Rename...")->trigger();
    // Both questions started from "Kick", which shows that the first answer had changed nothing.
    EXPECT_EQ(renames, QStringList({ "Kick", "Kick" }));
    EXPECT_TRUE(QFileInfo::exists(library + "/Audio/Kick Deep.wav"));
    panel.showLibraryCategory(0);
    // Riff and Top are the copies saved from the pack above.
    EXPECT_EQ(column(*panel.list, userlib::NameRole), QStringList({ "Kick Deep", "Riff", "Top" }));
    entry(rowMenu("Kick Deep").get(), "Delete from Library")->trigger();
    EXPECT_TRUE(QFileInfo::exists(library + "/Audio/Kick Deep.wav")) << "No keeps the file";
    EXPECT_EQ(confirms, QStringList { "Delete from library? | Permanently delete \"Kick Deep\" from your library? "
                                      "Projects already using it are unaffected." });
    yes = true;
    entry(rowMenu("Kick Deep").get(), "Delete from Library")->trigger();
    EXPECT_FALSE(QFileInfo::exists(library + "/Audio/Kick Deep.wav"));
    panel.showLibraryCategory(0);
    EXPECT_EQ(column(*panel.list, userlib::NameRole), QStringList({ "Riff", "Top" }));

    // Pack menus: reset only with overrides, remove only for the user's folders.
    EXPECT_EQ(panel.packMenu(7), nullptr);
    const int fieldAt = 1 - keysAt;
    std::unique_ptr<QMenu> keysMenu(panel.packMenu(keysAt));
    // No reset, because nothing has been overridden yet, and no removal, because this pack lies in
    // the packs folder and was not added by the user.
    EXPECT_EQ(entries(keysMenu.get()), QStringList({ "Rename...", "Edit Description...", "Choose Picture...", "-", "Show in File Manager" }));
    std::unique_ptr<QMenu> fieldMenu(panel.packMenu(fieldAt));
    EXPECT_EQ(entries(fieldMenu.get()).last(), "Remove from Library");

    panel.openLibraryPack(keysAt);
    answers = { "   " };
    entry(keysMenu.get(), "Rename...")->trigger();
    EXPECT_EQ(userlib::readPackOverrides(panel.packs[keysAt].key).name, "") << "blanks keep the name";
    answers = { "Soft Keys" };
    entry(keysMenu.get(), "Rename...")->trigger();
    EXPECT_EQ(panel.mode, 2) << "the open pack is opened again";
    // From here the pack is found through openPack and not keysAt, so the checks hold even if its
    // new name gives it another place in the list.
    EXPECT_EQ(panel.packs[panel.openPack].name, "Soft Keys");
    // The suffix promises a picture but the content is text, so reading it fails and no cover may
    // be stored.
    picture = work.filePath("not-a-picture.png");
    pkgtest::writeFile(picture, "text");
    std::unique_ptr<QMenu> again(panel.packMenu(panel.openPack));
    entry(again.get(), "Choose Picture...")->trigger();
    EXPECT_EQ(messages.last(), "That picture could not be read.");
    EXPECT_TRUE(userlib::readPackOverrides(panel.packs[panel.openPack].key).cover.isEmpty());
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    picture = work.filePath("cover.png");
    ASSERT_TRUE(image.save(picture));
    entry(again.get(), "Choose Picture...")->trigger();
    const QString stored = userlib::readPackOverrides(panel.packs[panel.openPack].key).cover;
    // Stops here if no cover was stored; the path is needed after the reset to see that its file
    // is gone.
    ASSERT_FALSE(stored.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(stored));
    std::unique_ptr<QMenu> withOverrides(panel.packMenu(panel.openPack));
    QAction* reset = entry(withOverrides.get(), "Reset Name, Description and Picture");
    ASSERT_NE(reset, nullptr);
    // Read right before the reset, so the check measures that step alone and not the earlier
    // choice of a cover.
    const int generation = userlib::coverGeneration();
    reset->trigger();
    EXPECT_FALSE(QFileInfo::exists(stored)) << "the stored cover is deleted";
    EXPECT_TRUE(QFileInfo::exists(picture)) << "the user's own picture stays";
    EXPECT_EQ(userlib::coverGeneration(), generation + 1);
    EXPECT_EQ(panel.packs[panel.openPack].name, "Keys");

    // Removing the user's folder leaves the pack page.
    panel.openLibraryPack(fieldAt);
    entry(fieldMenu.get(), "Remove from Library")->trigger();
    EXPECT_EQ(panel.mode, 0);
    EXPECT_EQ(panel.packs.size(), 1);

    // The replacements refer to locals of this test, so they must be gone before it returns.
    userlib::LibraryPanel::revealer() = savedRevealer;
    userlib::LibraryPanel::askers() = savedAskers;
    userlib::libraryItemAskers() = savedItemAskers;
}

TEST_F(Panel, DropsGoThroughTheSharedLibraryDialogs)
{
    const userlib::LibraryItemAskers savedItemAskers = userlib::libraryItemAskers();
    // Each options dialog is answered with a name (empty: the default stays) and the option.
    struct Answer
    {
        QString name;
        // The state given to the dialog's check box.
        bool option = true;
        // False stands for a cancelled dialog.
        bool accept = true;
    };
    QList<Answer> answers;
    QStringList dialogs;
    userlib::LibraryPanel panel;
    // Takes the place of running the dialog. The title, default name and check box text are noted
    // before the answer is typed in, so the record shows what the user would have seen first.
    userlib::libraryItemAskers().runOptions = [&](QDialog& dialog) {
        EXPECT_EQ(dialog.parentWidget(), &panel);
        auto* edit = dialog.findChild<QLineEdit*>();
        auto* box = dialog.findChild<QCheckBox*>();
        dialogs << dialog.windowTitle() + " | " + edit->text() + " | " + box->text();
        // A dialog without a prepared answer is cancelled, so an unexpected one saves nothing but
        // still appears in the record.
        const Answer a = answers.isEmpty() ? Answer { {}, true, false } : answers.takeFirst();
        if (!a.name.isEmpty())
            edit->setText(a.name);
        box->setChecked(a.option);
        return a.accept;
    };
    QStringList calls, notes;
    panel.notify = [&](const QString& text) { notes << text; };
    // Says whether a pattern has an instrument; here that is true of p1 alone.
    panel.patternQuery = [](const QString& id) { return id == "p1"; };
    panel.savePatternToLibrary = [&](const QString& id, const QString& path, bool notesOnly) {
        // The flag is written as 0 or 1, so "p1 Patterns/Bass - Sub.mvpat 0" is a save with the
        // instrument.
        calls << QStringLiteral("%1 %2 %3").arg(id, QDir(library).relativeFilePath(path)).arg(notesOnly);
        pkgtest::writeFile(path, "pattern");
        return true;
    };
    panel.fileIsEdited = [](const QString& path) { return path.endsWith("edited.wav"); };
    // Records the call without writing a file, so a sound found on disk later was copied by the
    // panel itself.
    panel.saveAudioToLibrary = [&](const QString& source, const QString& path) {
        calls << QStringLiteral("%1 %2").arg(QFileInfo(source).fileName(), QDir(library).relativeFilePath(path));
        return true;
    };
    auto patternDrop = [](const QByteArray& id) {
        auto* mime = new QMimeData;
        mime->setData(QLatin1String(userlib::LazyPatternMime::format), id);
        return std::unique_ptr<QMimeData>(mime);
    };

    // Patterns: with the option and an instrument a preset, without it the notes; cancel saves nothing.
    answers = { { "Bass / Sub", true }, { "", false }, { "", true, false }, { "   ", true } };
    // The option is on and p1 has an instrument, so a preset goes to Patterns. The slash cannot be
    // part of a file name and becomes a dash there, while the message keeps the name as typed.
    panel.handleDrop(patternDrop("p1").get());
    EXPECT_EQ(notes.last(), "Saved preset Bass / Sub (with its instrument and FX)");
    // The option is off and the name is left alone, so the notes are saved to MIDI under the
    // default name p2.
    panel.handleDrop(patternDrop("p2").get());
    EXPECT_EQ(notes.last(), "Saved MIDI p2 (notes only)");
    // Emptied so that the next two drops, one cancelled and one accepted with a blank name, can be
    // shown to say nothing.
    notes.clear();
    panel.handleDrop(patternDrop("p3").get());
    panel.handleDrop(patternDrop("p3").get());
    EXPECT_EQ(calls, (QStringList { "p1 Patterns/Bass - Sub.mvpat 0", "p2 MIDI/p2.mvmid 1" })) << "cancel and blank save nothing";
    EXPECT_TRUE(notes.isEmpty());
    EXPECT_EQ(dialogs.first(), "Save Pattern to Library | p1 | Include associated plugins and FX chain");
    panel.showLibraryCategory(1);
    EXPECT_EQ(column(*panel.list, userlib::NameRole), QStringList { "Bass - Sub" }) << "the lists are rebuilt";

    // Sounds: a plain one copied as it is, an edited one asked and rendered, one in the library refused.
    calls.clear();
    dialogs.clear();
    const QString plain = work.filePath("in/plain.mp3"), edited = work.filePath("in/edited.wav");
    pkgtest::writeFile(plain, "mp3");
    pkgtest::writeFile(edited, "wav");
    pkgtest::writeFile(work.filePath("in/readme.txt"), "t");
    QMimeData files;
    files.setUrls({ QUrl::fromLocalFile(plain), QUrl::fromLocalFile(edited), QUrl::fromLocalFile(work.filePath("in/readme.txt")) });
    answers = { { "", true } };
    // Three files, three outcomes: the plain sound is copied without a question, the edited one
    // goes through the dialog and the render callback, and the text file is skipped.
    panel.handleDrop(&files);
    EXPECT_EQ(dialogs, QStringList { "Save Audio to Library | edited | Include associated modifications and FX chain" });
    EXPECT_EQ(calls, QStringList { "edited.wav Audio/edited.wav" });
    EXPECT_TRUE(QFileInfo::exists(library + "/Audio/plain.mp3"));
    EXPECT_FALSE(QFileInfo::exists(library + "/Audio/readme.txt"));
    // The closing message counts what was saved, so it says 2 although three files were dropped.
    EXPECT_EQ(notes, (QStringList { "Saved plain to your library", "Saved edited with its edits and FX",
                                    "Saved 2 files to your library" }));
    notes.clear();
    QMimeData again;
    again.setUrls({ QUrl::fromLocalFile(library + "/Audio/plain.mp3") });
    panel.handleDrop(&again);
    EXPECT_EQ(notes, QStringList { "plain is already in your library" });
    // Copying it again would have made a numbered duplicate.
    EXPECT_FALSE(QFileInfo::exists(library + "/Audio/plain (2).mp3"));
    userlib::libraryItemAskers() = savedItemAskers;
}

TEST_F(Panel, WindowBindingAppliesLanesAndMakesPatternsOfDraggedItems)
{
    MainWindow w;
    ASSERT_TRUE(w.timeline);
    w.timeline->setTrackCount(4);
    userlib::LibraryPanel panel;
    librarytab::bindToWindow(panel, w);
    // Checked first, because an empty std::function would throw when called below.
    ASSERT_TRUE(panel.applyAutomationItem && panel.patternIdForItem);

    morvellan::AutomationLaneState lane;
    lane.name = "Wobble";
    lane.targetKind = Automation::TrackPan;
    const QString curve = work.filePath("Wobble.mvauto");
    // A curve file is a JSON object with the lane under "lane", while a pattern file below holds
    // the record itself.
    pkgtest::writeFile(curve, QJsonDocument(QJsonObject { { "lane", lane.toJson() } }).toJson());
    // The item is given as kind, name and path; kind 3 is automation and kind 1, used below, a
    // pattern.
    panel.applyAutomationItem({ 3, "Wobble", curve });
    ASSERT_EQ(w.timeline->automationLanes.size(), 1);
    EXPECT_EQ(w.timeline->automationLanes[0].name, QStringLiteral("Wobble"));

    morvellan::PatternState record;
    record.name = "Stored";
    record.patternSteps = 16;
    record.patternBeats = 4.0;
    // One default note is enough to show that the notes reach the new pattern.
    record.midiNotes = { morvellan::Note {} };
    const QString saved = work.filePath("Stored.mvpat");
    pkgtest::writeFile(saved, QJsonDocument(record.toJson()).toJson());
    const QString id = panel.patternIdForItem({ 1, "Dragged", saved });
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(w.patterns.at(id).name, QStringLiteral("Dragged")) << "the item's name names the pattern";
    EXPECT_EQ(w.patterns.at(id).notes.size(), 1u);

    // The drop's instrument question: a plug-in on the pattern or on one of its clips.
    ASSERT_TRUE(panel.patternQuery);
    EXPECT_FALSE(panel.patternQuery("no such pattern"));
    // 0 means no plug-in. The 7 below is just a number other than 0.
    w.patterns[id].pluginId = 0;
    EXPECT_FALSE(panel.patternQuery(id));
    w.patterns[id].pluginId = 7;
    EXPECT_TRUE(panel.patternQuery(id));
    // Cleared again, so that the last answer can only come from the clip.
    w.patterns[id].pluginId = 0;
    morvellan::ClipData clip;
    clip.kind = "pattern";
    clip.patternId = id;
    clip.samplePath = work.filePath("kick.wav");
    // The timeline gets the address of a local. It has to be taken out again below, because the
    // clip is destroyed before the window is.
    w.timeline->clips.append(&clip);
    EXPECT_TRUE(panel.patternQuery(id)) << "a clip's sampler sound";
    w.timeline->clips.removeAll(&clip);
}

TEST_F(Panel, TheWindowsBrowserSavesQueriesAndRemovesThroughItsLibraryHost)
{
    // Comes before the window is built, so that the browser finds the library panel when it makes
    // its sections.
    librarytab::placeInSidebar();
    MainWindow w;
    w.resize(1600, 900);
    w.show();
    QApplication::processEvents();
    ASSERT_NE(w.browserPanel, nullptr);
    auto* host = dynamic_cast<userlib::LibraryPanel*>(w.browserPanel->hosts.library);
    ASSERT_NE(host, nullptr) << "the library panel is the browser's Library section";
    // The section must be open before its rows and the sidebar's picture are looked at.
    ASSERT_TRUE(w.browserPanel->openSection(QStringLiteral("Library"), false));
    EXPECT_EQ(w.browserPanel->openLevels(), QList<QString> { "Library" });
    EXPECT_TRUE(host->list->property("morvellanAuditionAttached").toBool()) << "its rows audition in the footer";
    QApplication::processEvents();
    EXPECT_TRUE(w.rightSidebar->grab().save(artefact("sidebar_library.png")));

    const QString sound = work.filePath("in/Kick Hard.wav");
    pkgtest::writeFile(sound, "RIFF....WAVE");
    // The same path is asked about throughout. It stays outside the library, so the answer depends
    // on whether a copy of it is inside.
    EXPECT_FALSE(w.browserPanel->isInLibrary(sound));
    w.browserPanel->saveToLibrary(sound);
    EXPECT_TRUE(QFileInfo::exists(library + "/Audio/Kick Hard.wav")) << "under its complete base name";
    EXPECT_TRUE(w.browserPanel->isInLibrary(sound));
    EXPECT_EQ(w.statusText, QStringLiteral("Saved Kick Hard to your library"));
    w.browserPanel->removeFromLibrary(sound);
    // Goes through the fixture's trash, as in the tests of the panel alone.
    EXPECT_FALSE(QFileInfo::exists(library + "/Audio/Kick Hard.wav"));
    EXPECT_FALSE(w.browserPanel->isInLibrary(sound));
    EXPECT_EQ(w.statusText, QStringLiteral("Removed Kick Hard from your library"));
    // The copy is already gone, so a second removal finds nothing and has to report that.
    w.browserPanel->removeFromLibrary(sound);
    EXPECT_EQ(w.statusText, QStringLiteral("Could not remove Kick Hard from your library"));
    // These slots are shared by the process; emptied, they leave later windows without the panel
    // placed at the start of this test.
    librarytab::factory() = {};
    librarytab::redrawer() = {};
    librarytab::calls() = {};
}
