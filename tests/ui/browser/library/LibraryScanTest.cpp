// Name hints, pack contents and their background walk, pack kinds, the
// background fact caches and the placeholder covers.
#include "LibraryFixtures.h"

#include "ui/browser/library/Covers.h"
#include "ui/browser/library/FactCache.h"
#include "ui/browser/library/FileFacts.h"
#include "ui/browser/library/LibraryFolders.h"
#include "ui/browser/library/NameHints.h"
#include "ui/browser/library/PackContents.h"

#include <QPainter>
#include <QTest>
#include <QWidget>

using namespace libtest;

namespace {

// Checks what the library works out from names and folders, and the background work that delivers
// it. Name hints, pack kinds and file collecting are plain calls compared with tables of expected
// results. The pack scanner and the fact cache finish later through the event loop, so those tests
// start work, wait for its result and then allow a little more time to catch results or repaints
// that should not come. The pack contents cache is shared by the process, so its test clears it
// before and after use.
TEST(NameHints, TempoKeyAndLoop)
{
    // Tempos count from 60 to 200, either before "bpm" or after the word loop and a separator;
    // "loop99" has none, and "x1200bpm" is not read as 200. The first tempo wins, and a tempo
    // alone marks a loop. Keys need a capital letter, and "Cmaj7" and "C maj" give none.
    const struct { const char* name; int bpm; const char* key; bool loop; } cases[] = {
        { "90bpm_Pad_Am", 90, "A minor", true },    { "Drum Loop 128", 128, "", true },
        { "Kick_128", 0, "", false },               { "Pad 59bpm", 0, "", false },
        { "Pad 201 BPM", 0, "", false },            { "Pad 60BPM", 60, "", true },
        { "Pad_200 bpm", 200, "", true },           { "x1200bpm", 0, "", false },
        { "loop_140.wav", 140, "", true },          { "Fm_loop", 0, "F minor", true },
        { "fm_loop", 0, "", true },                 { "Bbmin-1", 0, "Bb minor", false },
        { "Cmaj7", 0, "", false },                  { "C maj", 0, "", false },
        { "Lead F#maj 100bpm 120bpm", 100, "F# major", true }, { "LOOP-99_x", 99, "", true },
        { "loop99", 0, "", true },
    };
    for (const auto& c : cases) {
        const userlib::NameHints h = userlib::readNameHints(QString::fromUtf8(c.name));
        EXPECT_EQ(h.bpm, c.bpm) << c.name;
        EXPECT_EQ(h.key, QString::fromUtf8(c.key)) << c.name;
        EXPECT_EQ(h.isLoop, c.loop) << c.name;
    }
}

TEST(PackContents, CollectedFilesAndTheirOrder)
{
    const QString kit = freshFolder("Kit");
    // Thirteen files go in and seven come out. Hidden files, other types and sounds inside a
    // Samples folder are left out, but an instrument inside Samples is kept.
    for (const char* f : { "Drums/Kick.WAV", "loop.mid", "Samples/snare.wav", "Lead.mvinst", "Bass/Samples/x.wav",
                           "Bass/Samples/Sub.MVINST", "clip.mp4", "readme", ".hidden.wav", "notes.txt", "a/b/deep.midi",
                           "Drums/clap.flac", "drums/808.wv" })
        writeFile(kit + "/" + f);
    QStringList got;
    for (const library::FileEntry& e : library::collectFiles(kit))
        got << QStringLiteral("%1|%2|%3%4").arg(e.subfolder, e.name).arg(e.isMidi ? "M" : "").arg(e.isInstrument ? "I" : "");
    // Files at the top come first, then subfolders, with case ignored in folders and names alike:
    // "drums" and "Drums" sort as one group, giving 808, clap, Kick. Only the first folder level
    // is reported, so a/b/deep.midi is listed under "a".
    EXPECT_EQ(got, (QStringList { "|Lead|I", "|loop|M", "a|deep|M", "Bass|Sub|I", "drums|808|", "Drums|clap|",
                                  "Drums|Kick|" }))
        << got.join(' ').toStdString();
    EXPECT_TRUE(library::collectFiles(kit + "/nothing").isEmpty());
}

TEST(PackContents, OnlyTheNewestScanApplies)
{
    // A pack that is already cached is not walked again, so entries left over could make a scan
    // start nothing.
    userlib::packInfoCache().clear();
    const QString a = freshFolder("scan-a"), b = freshFolder("scan-b");
    writeFile(a + "/one.wav");
    writeFile(b + "/two.wav");
    soundpacks::Pack manifest, folder;
    manifest.path = a;
    folder.path = b;
    folder.isFolder = true;
    userlib::PackScanner scanner;
    int applied = 0;
    // Runs when a result has been accepted; a dropped one leaves the count alone.
    scanner.applied = [&applied] { ++applied; };

    // Folder packs alone: nothing to walk.
    EXPECT_FALSE(scanner.scanPackContents({ folder }));
    // A call that starts no walk must not raise the generation, as that would make a running
    // walk's result stale.
    EXPECT_EQ(scanner.scanGeneration, 0);

    // A stale result is dropped; the newest goes in, without replacing what is cached.
    EXPECT_TRUE(scanner.scanPackContents({ manifest, folder }));
    // Starts before the event loop has run, so the first walk cannot have been applied yet. Its
    // generation 1 is now behind the current 2.
    EXPECT_TRUE(scanner.scanPackContents({ manifest }));
    EXPECT_EQ(scanner.scanGeneration, 2);
    ASSERT_TRUE(waitFor([&] { return applied == 1; }));
    // Gives a late result of the first walk one more chance to arrive before the count is checked
    // again.
    QCoreApplication::processEvents();
    EXPECT_EQ(applied, 1) << "the first walk ended unheard";
    ASSERT_TRUE(userlib::packInfoCache().contains(a));
    EXPECT_FALSE(userlib::packInfoCache().contains(b));
    EXPECT_EQ(userlib::packInfoCache().value(a).size(), 1);
    userlib::PackScanResult stale { { b, {} } };
    // Hands in a result of generation 1 directly, so the check does not depend on which walk ends
    // first.
    scanner.applyPackScan(stale, 1);
    EXPECT_FALSE(userlib::packInfoCache().contains(b));
    EXPECT_FALSE(scanner.scanPackContents({ manifest })) << "cached now";
    // Folder packs are passed over by the background scan, so their files are read when first
    // asked for.
    EXPECT_EQ(userlib::packFiles(folder).size(), 1) << "collected on demand";
    userlib::packInfoCache().clear();
}

TEST(PackKinds, WordsInNamesAndTags)
{
    // A tag counts only when it matches as written: "pad" gives kind 4, while "PAD " with capitals
    // and a trailing blank does not.
    const struct { const char* name; QStringList tags; int kind; } cases[] = {
        { "Analog Keys", {}, 3 },     { "Lo-Fi Drum Breaks", {}, 1 }, { "Piano Chords", {}, 2 },
        { "Vocal Textures", {}, 4 },  { "Warm", { "PAD ", "x" }, 3 }, { "Warm", { "pad" }, 4 },
        { "MPC Sessions", {}, 1 },    { "Arp Lab", {}, 2 },            { "Dusty Rhodes", {}, 3 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(packKind(QString::fromUtf8(c.name), c.tags), c.kind) << c.name;
}

/** Counts its paints. */
class Painted : public QWidget
{
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

TEST(FactCache, ThreeRowsOneJobOneRepaint)
{
    Painted view;
    view.resize(50, 50);
    view.show();
    ASSERT_TRUE(waitFor([&] { return view.paints > 0; }));
    // Showing a window can cause several paints; one arriving after the baseline would be taken
    // for the cache's repaint.
    QTest::qWait(200); // the first paints settle
    const int before = view.paints;

    BackgroundFactCache<int> counts(8000);
    const QString folder = freshFolder("counted");
    // Three entries are made, but the expected count is 2: the file and the subfolder.
    writeFile(folder + "/a");
    writeFile(folder + "/.hidden");
    QDir().mkpath(folder + "/sub");
    int jobs = 0;
    for (int row = 0; row < 3; ++row)
        EXPECT_FALSE(counts.get(folder, &view, [folder, &jobs] {
            // Counts real runs of the job. The variable is local, so the test waits for the stored
            // value before it reads the count or ends.
            ++jobs;
            return library::countEntries(folder);
        }));
    // Three requests for one key join the job already under way, so only one is counted.
    EXPECT_EQ(counts.requestCounter, 1);
    ASSERT_TRUE(waitFor([&] { return counts.values.contains(folder); }));
    ASSERT_TRUE(waitFor([&] { return view.paints > before; }));
    // Leaves time for surplus repaints to show up, without which the count below would prove
    // little.
    QTest::qWait(60);
    EXPECT_EQ(view.paints, before + 1) << "one repaint for the three rows";
    EXPECT_EQ(jobs, 1);
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(counts.get(folder, &view, [] { return -1; }).value_or(-1), 2) << "hidden entries not counted";
    EXPECT_EQ(counts.requestCounter, 1);

    // A requester gone before its job ends is skipped.
    auto* gone = new QWidget;
    EXPECT_FALSE(counts.get(folder + "/sub", gone, [] { return 0; }));
    delete gone;
    // The value is stored although its requester is gone, so a later request can use it. The short
    // wait that follows lets any pending repaint reach the deleted widget's place in the queue.
    ASSERT_TRUE(waitFor([&] { return counts.values.contains(folder + "/sub"); }));
    QTest::qWait(30);

    // The 8001st value empties the cache first.
    counts.values.clear();
    for (int i = 0; i < 8000; ++i)
        counts.store(QString::number(i), i);
    EXPECT_EQ(counts.values.size(), 8000);
    counts.store("8001st", 1);
    // Going past the limit drops the old values as a whole, not just the oldest, and the new one
    // is stored afterwards.
    EXPECT_EQ(counts.values.size(), 1);
    EXPECT_EQ(counts.values.value("8001st"), 1);
    EXPECT_EQ(library::directoryCountCache().limit, 8000);
    EXPECT_EQ(audioFactsCache().limit, 0);

    QThreadPool* pool = sharedImagePool();
    ASSERT_TRUE(pool);
    // Two threads limit how much image work runs at once, and idle threads end after 10000 ms.
    EXPECT_EQ(pool->maxThreadCount(), 2);
    EXPECT_EQ(pool->expiryTimeout(), 10000);
    EXPECT_EQ(pool, sharedImagePool());
}

TEST(PlaceholderCovers, OneCoverPerNameAndKind)
{
    const QStringList names { "Lo-Fi Drum Breaks", "Piano Chords", "Analog Keys", "Vocal Textures", "" };
    const int side = 120;
    // Five covers of 120 pixels with gaps of 8 make a sheet 632 wide and 248 high.
    QImage sheet(side * names.size() + 8 * (names.size() - 1), side * 2 + 8, QImage::Format_ARGB32);
    sheet.fill(Qt::black);
    QPainter p(&sheet);
    for (int i = 0; i < names.size(); ++i) {
        paintPlaceholderCover(p, QRectF(i * (side + 8), 0, side, side), names[i], 0, QColor(), QColor());
        // Wide, and a keyboard too narrow for 7 keys of 6 pixels.
        paintPlaceholderCover(p, QRectF(i * (side + 8), side + 8, side, side / 3), names[i], 0, QColor(), QColor());
        // Seven keys of 6 pixels need 42, but this cover is 30 wide, so the keyboard has to cope
        // with fewer.
        paintPlaceholderCover(p, QRectF(i * (side + 8), side + 8 + side / 2, 30, side / 2), names[i], 3,
                              QColor(200, 80, 40), QColor(20, 30, 60));
    }
    // Painting has to end before the sheet is saved.
    p.end();
    ASSERT_TRUE(sheet.save(artefact("placeholder_covers_120.png")));

    // The same name and colours always paint the same picture.
    auto once = [](const QString& name, int kind) {
        QImage image(96, 64, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paintPlaceholderCover(painter, QRectF(0, 0, 96, 64), name, kind, QColor(), QColor());
        return image;
    };
    for (int kind = 1; kind <= 4; ++kind) {
        EXPECT_EQ(once("Night Kit", kind), once("Night Kit", kind)) << kind;
        EXPECT_NE(once("Night Kit", kind), once("Day Kit", kind)) << kind;
    }
    EXPECT_EQ(once("Dust Kit", 0), once("Dust Kit", 1)) << "kind 0 comes from the name";
}

} // namespace
