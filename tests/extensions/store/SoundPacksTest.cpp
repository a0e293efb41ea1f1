// Sound packs in the library panel: the signed pack list from a loopback
// server, a tile's download, unpack and failure texts, the credits text and
// dialog, the overview cache and the byte sizes.
#include "StoreTestSupport.h"

#include "extensions/store/LibraryPanel.h"
#include "extensions/store/SoundPacks.h"

#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace storetest;

namespace {

// Publishes one real zip under two list entries, one with its true digest and one with a digest
// that cannot match, so a successful and a refused install differ in that value alone. The tests
// set the list address before they build a panel, then act on its tiles and store and wait on
// messages or cards, since the transfers run through the event loop. The credits and overview
// tests use the fixture's folders instead, and the plain tests at the end check helpers and
// headers without a server.
class Packs : public PacksFixture
{
protected:
    void SetUp() override
    {
        PacksFixture::SetUp();
        const QString src = work.filePath("src-drums");
        pkgtest::writeFile(src + "/pack.json", R"({"name":"Drum Box","licence":"CC0"})");
        pkgtest::writeFile(src + "/kick.wav", QByteArray(3000, 'k'));
        pkgtest::writeFile(src + "/snare.wav", QByteArray(2000, 's'));
        // Zipping "." from inside the source folder puts pack.json at the top of the archive, not
        // below a src-drums folder.
        ASSERT_TRUE(run("zip", { "-q", "-r", served + "/drums.zip", "." }, src));
        QFile f(served + "/drums.zip");
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray zip = f.readAll();
        // Digest and size are taken from the finished archive, because its bytes depend on the zip
        // tool and cannot be written down here.
        const QByteArray sha = QCryptographicHash::hash(zip, QCryptographicHash::Sha256);
        QJsonArray list;
        // The count of 3 includes pack.json beside the two sounds. The file name is relative, so
        // the list can be signed before the server has a port.
        list.append(QJsonObject { { "id", "drums" }, { "name", "Drum Box" }, { "count", 3 }, { "size", double(zip.size()) },
                                  { "sha256", QString::fromLatin1(sha.toHex()) }, { "file", "drums.zip" } });
        QByteArray wrong = sha;
        // Flipping one bit keeps the digest at 64 valid hex digits. The list is still accepted and
        // the size still fits, so only the comparison after the download can refuse this pack.
        wrong[0] = char(wrong[0] ^ 1);
        list.append(QJsonObject { { "id", "keys" }, { "name", "Key Lab" }, { "count", 12 }, { "size", double(zip.size()) },
                                  { "sha256", QString::fromLatin1(wrong.toHex()) }, { "file", "drums.zip" } });
        QJsonObject payload { { "kind", "sound-packs" }, { "packs", list } };
        pkgtest::writeFile(served + "/packs.json", key.envelope(QJsonDocument(payload).toJson(QJsonDocument::Compact)));
        server = std::make_unique<Server>(served);
        ASSERT_GT(server->port(), 0);
        zipSize = zip.size();
    }
    qint64 zipSize = 0;
};

TEST_F(Packs, TilesDownloadUnpackInstallAndFail)
{
    qputenv("MORVELLAN_PACKS_URL", server->url("packs.json").toUtf8());
    // A pack that is already installed and not in the list: it gets no download tile, and it makes
    // the later count of two packs prove a reload.
    pkgtest::writeFile(packsHome + "/Strings/pack.json", R"({"name":"Old Strings"})");
    userlib::LibraryPanel panel;
    QStringList messages;
    panel.notify = [&](const QString& m) { messages << m; };
    panel.resize(320, 800);
    panel.show();
    ASSERT_TRUE(waitFor([&] { return panel.cardsById.size() == 2; }));
    soundpacks::Tile* drums = panel.cardsById.value("drums");
    ASSERT_TRUE(drums);
    EXPECT_EQ(drums->status, QStringLiteral("3 files, %1 download").arg(formatByteSize(zipSize)));
    EXPECT_TRUE(panel.grab().save(artefact("library_home_packs_320x800.png")));

    QStringList seen;
    // The panel's own handler is kept and called first, so the tile already shows the new text
    // when it is recorded. The tile is looked up on each report because the cards can be rebuilt.
    auto progress = panel.packStore->progress;
    panel.packStore->progress = [&](const QString& id, double f, bool unpacking) {
        progress(id, f, unpacking);
        if (soundpacks::Tile* t = panel.cardsById.value(id))
            seen << t->status;
    };
    QTest::mouseClick(drums, Qt::LeftButton);
    // Checked before the event loop runs again: the click itself sets the text and moves progress
    // to 0.
    EXPECT_EQ(drums->status, "Starting...");
    EXPECT_DOUBLE_EQ(drums->progress, 0.0);
    QTest::mouseClick(drums, Qt::LeftButton);
    EXPECT_EQ(panel.packStore->currentId, "drums") << "a second click does not restart it";
    ASSERT_TRUE(waitFor([&] { return !messages.isEmpty(); }));
    EXPECT_EQ(messages, QStringList { "Drum Box is installed" });
    EXPECT_TRUE(seen.contains("Downloading 100%")) << seen.join(",").toStdString();
    EXPECT_TRUE(seen.contains("Unpacking 100%")) << seen.join(",").toStdString();
    EXPECT_TRUE(QFileInfo::exists(packsHome + "/Drum Box/kick.wav")) << "the folder is named after the pack";
    // Strings from before plus the new Drum Box.
    EXPECT_EQ(panel.packs.size(), 2) << "the library was reloaded";
    EXPECT_FALSE(panel.cardsById.contains("drums")) << "an installed pack has no download tile";

    // Other bytes than the list promised.
    soundpacks::Tile* keys = panel.cardsById.value("keys");
    ASSERT_TRUE(keys);
    QTest::mouseClick(keys, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return messages.size() == 2; }));
    EXPECT_EQ(messages[1], "The pack was not installed: the downloaded pack does not match the signed pack list, so it "
                           "was deleted");
    // The library may have been drawn again meanwhile (the installed pack's folder
    // appearing): read the tile that shows now.
    keys = panel.cardsById.value("keys");
    ASSERT_TRUE(keys);
    EXPECT_EQ(keys->status, QStringLiteral("12 files, %1 download").arg(formatByteSize(zipSize)));
    // A refused pack's tile is idle again: -1 stands for no transfer, unlike the 0 of one that has
    // just started.
    EXPECT_DOUBLE_EQ(keys->progress, -1.0);
    EXPECT_FALSE(QFileInfo::exists(packsHome + "/keys"));
    EXPECT_TRUE(downloadsLeft().isEmpty());

    // Fractions are cut, not rounded; reports for an unknown pack only speak.
    panel.packStore->progress("keys", 0.999, false);
    EXPECT_EQ(keys->status, "Downloading 99%");
    panel.packStore->progress("keys", 0.999, true);
    EXPECT_EQ(keys->status, "Unpacking 99%");
    // No tile has this id, so the message falls back to the id where a known pack would show its
    // name.
    panel.packStore->installed("ghost");
    EXPECT_EQ(messages.last(), "ghost is installed");
}

TEST_F(Packs, AListAddressOfAnotherMachineOverHttpAsksNothing)
{
    // The address carries the live server's port, so a request that did go out could show up in
    // the hits.
    qputenv("MORVELLAN_PACKS_URL", QStringLiteral("http://127.0.0.2:%1/packs.json").arg(server->port()).toUtf8());
    userlib::LibraryPanel panel;
    packstore::Store* store = panel.store();
    // A refused address counts as a finished, empty list. This holds as soon as store() returns,
    // so the test has nothing to wait for.
    EXPECT_TRUE(store->loaded);
    EXPECT_TRUE(store->entries.isEmpty());
    EXPECT_TRUE(store->listReply.isNull());
    EXPECT_TRUE(panel.cardsById.isEmpty());
    EXPECT_TRUE(server->hits().isEmpty());
}

TEST_F(Packs, CreditsTextAndDialog)
{
    pkgtest::writeFile(packsHome + "/a/pack.json",
                       R"({"name":"Field Notes","licence":"CC BY 4.0","credit":"R. Vale","coverCredit":"Cover by M. Ito"})");
    pkgtest::writeFile(packsHome + "/a/CREDITS.txt", "  Recorded on the coast.\n\n");
    pkgtest::writeFile(packsHome + "/a/LICENSE.txt", "Share alike.");
    // Only a name: the description must leave out each absent field instead of printing an empty
    // label.
    pkgtest::writeFile(packsHome + "/b/pack.json", R"({"name":"Bare"})");
    QList<soundpacks::Pack> packs;
    userlib::scanSoundPacks(packs);
    ASSERT_EQ(packs.size(), 2);
    EXPECT_EQ(describePackCredits(packs[1]), "Bare\n");
    QFile golden(QStringLiteral(EXT_GOLDEN_DIR "/pack_credits.txt"));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    // Without a parent widget the dialog belongs to the caller, hence the unique_ptr.
    std::unique_ptr<QDialog> dialog(makePackCreditsDialog(nullptr, packs, "Sound pack credits"));
    EXPECT_EQ(dialog->size(), QSize(620, 520));
    EXPECT_EQ(dialog->windowTitle(), "Sound pack credits");
    auto* text = dialog->findChild<QPlainTextEdit*>();
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_EQ(text->toPlainText(), QString::fromUtf8(golden.readAll()));
    dialog->show();
    QApplication::processEvents();
    EXPECT_TRUE(dialog->grab().save(artefact("pack_credits_620x520.png")));

    // The pack page's credits: the shown pack alone, nothing without one.
    userlib::LibraryPanel panel;
    QStringList titles;
    // The runner is shared by the whole program. The replacement records titles instead of showing
    // a dialog, and it refers to a local list, so the old one must be put back before the test
    // ends.
    auto saved = packCreditsRunner();
    packCreditsRunner() = [&](QDialog* d) { titles << d->windowTitle(); };
    // -1 gives mode 0 with openPack 0, a valid index but no open pack page. 2 gives the page mode
    // with an index past the two packs. Only 0 gives both a page and a pack, hence the single
    // title.
    for (int shown : { -1, 2, 0 }) {
        panel.mode = shown < 0 ? 0 : 2;
        panel.openPack = std::max(shown, 0);
        panel.showOpenPackCredits();
    }
    packCreditsRunner() = saved;
    EXPECT_EQ(titles, QStringList { "Field Notes credits" });
}

TEST_F(Packs, OverviewsAreCachedByCleanedPath)
{
    userlib::LibraryPanel panel;
    const QString path = work.filePath("sub/../tone.wav");
    // Both spellings are asked for on every poll until a result arrives. Keyed by the raw text,
    // they would leave two entries instead of one.
    EXPECT_TRUE(waitFor([&] {
        panel.libraryRowPeaks(path);
        panel.libraryRowPeaks(QDir::cleanPath(path));
        return !panel.peakCache.isEmpty();
    }));
    EXPECT_EQ(panel.peakCache.size(), 1);
    EXPECT_TRUE(audioOverviewPeaks(QString(), 220).isEmpty());
    EXPECT_TRUE(audioOverviewPeaks(path, 0).isEmpty());
}

TEST(PackSizes, FormatByteSize)
{
    // Units are decimal. Kilobytes are cut, so 1500 gives 1 KB, with 1 KB as the least. Below ten
    // units one decimal is rounded, so 9990000 is 9.99 and shows as 10.0 MB, while 12400000 shows
    // no decimal.
    const QList<QPair<qint64, QString>> cases { { 0, "1 KB" },         { 999, "1 KB" },          { 1500, "1 KB" },
                                                { 999999, "999 KB" },  { 1000000, "1.0 MB" },    { 9990000, "10.0 MB" },
                                                { 12400000, "12 MB" }, { 1000000000, "1.0 GB" }, { 2340000000, "2.3 GB" } };
    for (const auto& c : cases)
        EXPECT_EQ(formatByteSize(c.first), c.second) << c.first;
}

TEST(PackSections, RowsWithWaveforms)
{
    EXPECT_TRUE(libraryRowHasWaveform(0, "/lib/kick.wav"));
    EXPECT_FALSE(libraryRowHasWaveform(0, "/lib/Piano.MVINST"));
    // The section number outweighs the ending: a .wav that would pass in section 0 is refused in
    // section 1.
    EXPECT_FALSE(libraryRowHasWaveform(1, "/lib/beat.wav")) << "a pattern";
}

TEST(PackSections, HeaderRowsAndTheirButton)
{
    userlib::LibraryPanel panel;
    QWidget* none = panel.addLibrarySectionHeader("Title", QString(), {});
    EXPECT_TRUE(none->findChildren<QPushButton*>().isEmpty());
    // A button text without a callback still makes a button, but a disabled one; only an empty
    // text leaves it out.
    QWidget* disabled = panel.addLibrarySectionHeader("Title", "Go", {});
    ASSERT_EQ(disabled->findChildren<QPushButton*>().size(), 1);
    EXPECT_FALSE(disabled->findChildren<QPushButton*>()[0]->isEnabled());
    int clicks = 0;
    QWidget* live = panel.addLibrarySectionHeader("Title", "Go", [&] { ++clicks; });
    QPushButton* b = live->findChildren<QPushButton*>().value(0);
    ASSERT_TRUE(b);
    // Clicking the button must not take the keyboard focus from the widget that has it.
    EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}

} // namespace
