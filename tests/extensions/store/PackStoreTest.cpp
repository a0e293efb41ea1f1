// The sound-pack store on its own: the signed pack list read leniently, one
// download at a time, the unpack into a staging folder with its refusals, the
// pack.json test and the folder the pack lands in.
#include "StoreTestSupport.h"

#include "extensions/store/ExtensionShelf.h"
#include "extensions/store/SoundPacks.h"

using namespace storetest;

namespace {

// Runs the pack store against a small local server. A test zips bytes into the served folder with
// makeZip, describes them with packJson, publishes the signed list with serveList, reads it with
// load, then starts downloads and waits for the installed or failed callback. The order matters:
// packJson takes size and hash from the finished zip, and load fetches whatever list was served
// last.
class PackStore : public PacksFixture
{
protected:
    /** A zip of name -> bytes made by python's zipfile (names written as given). */
    QByteArray makeZip(const QString& file, const QList<std::pair<QString, QByteArray>>& entries)
    {
        // Bytes travel to python as base64 because JSON strings cannot carry arbitrary binary. A
        // list of pairs, unlike an object, also keeps the order of the entries.
        QJsonArray list;
        for (const auto& [name, bytes] : entries)
            list.append(QJsonArray { name, QString::fromLatin1(bytes.toBase64()) });
        pkgtest::writeFile(work.filePath("entries.json"), QJsonDocument(list).toJson());
        // writestr stores the name it is handed, so names that climb out with ".." or start at the
        // root reach the archive, which ordinary zip tools would tend to clean up. With -c the
        // first extra argument is sys.argv[1], the entries file, and the second is the zip to
        // write.
        const QString script = "import zipfile,json,base64,sys\n"
                               "z=zipfile.ZipFile(sys.argv[2],'w')\n"
                               "for n,b in json.load(open(sys.argv[1])): z.writestr(n, base64.b64decode(b))\n"
                               "z.close()\n";
        // EXPECT rather than ASSERT, because ASSERT needs a function that returns void. If no zip
        // was made, the open below fails and the caller gets empty bytes.
        EXPECT_TRUE(run("python3", { "-c", script, work.filePath("entries.json"), served + "/" + file }));
        QFile f(served + "/" + file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The size and hash come from the bytes passed in, so they must be the same bytes that are
    // served under the file name. The count is fixed at 2, whatever the zip holds.
    QJsonObject packJson(const QString& id, const QString& name, const QString& file, const QByteArray& zip)
    {
        return QJsonObject { { "id", id },
                             { "name", name },
                             { "count", 2 },
                             { "size", double(zip.size()) },
                             { "sha256", QString::fromLatin1(QCryptographicHash::hash(zip, QCryptographicHash::Sha256).toHex()) },
                             { "file", file } };
    }
    // A later call overwrites the list but keeps the running server, so addresses handed out
    // earlier stay valid.
    void serveList(const QJsonArray& packs)
    {
        const QJsonObject payload { { "kind", "sound-packs" }, { "packs", packs } };
        pkgtest::writeFile(served + "/packs.json", key.envelope(QJsonDocument(payload).toJson(QJsonDocument::Compact)));
        if (!server)
            server = std::make_unique<Server>(served);
        qputenv("MORVELLAN_PACKS_URL", server->url("packs.json").toUtf8());
    }
    /** A store with the served list loaded. */
    void load(packstore::Store& store)
    {
        // The callback holds a reference to this local counter, which is why listChanged is
        // cleared again once the list has arrived. The ASSERT below only leaves this helper, so
        // callers wrap it in ASSERT_NO_FATAL_FAILURE.
        int changed = 0;
        store.listChanged = [&] { ++changed; };
        store.fetchList();
        ASSERT_TRUE(waitFor([&] { return changed > 0; }));
        store.listChanged = {};
    }
    QStringList staging() const
    {
        // The staging names begin with a dot, and on Unix such folders are listed only with
        // QDir::Hidden. Without it this would come back empty even with a folder left over.
        return QDir(packsHome).entryList({ ".installing-*" }, QDir::Dirs | QDir::Hidden);
    }
};

TEST_F(PackStore, TheListKeepsUsablePacksWithTheirColoursAndIdsThatAreFolderSafe)
{
    const QByteArray zip = makeZip("a.zip", { { "pack.json", "{}" } });
    QJsonObject coloured = packJson("coloured", "Coloured", "a.zip", zip);
    coloured.insert("colors", QJsonArray { "#102030", "#405060" });
    coloured.insert("thumb", "iVBO\nRw0K");
    coloured.insert("description", "Warm keys");
    coloured.insert("licence", "CC0");
    QJsonObject oneColour = packJson("one-colour", "One Colour", "a.zip", zip);
    oneColour.insert("colors", QJsonArray { "#102030" });
    QJsonObject empty = packJson("empty", "Empty", "a.zip", zip);
    // insert replaces the size that packJson filled in, so size is the only thing wrong with this
    // entry.
    empty.insert("size", 0);
    // Six entries go in and two come out: "empty" falls to its size, and "../escape", ".hidden"
    // and "a/b" to their ids.
    serveList({ coloured, oneColour, empty, packJson("../escape", "Escape", "a.zip", zip),
                packJson(".hidden", "Hidden", "a.zip", zip), packJson("a/b", "Slash", "a.zip", zip) });
    QObject owner;
    packstore::Store store(&owner);
    ASSERT_NO_FATAL_FAILURE(load(store));
    ASSERT_EQ(store.entries.size(), 2) << "size 0 and ids outside the package id rule are left out";
    const soundpacks::ListEntry& c = store.entries[0];
    EXPECT_EQ(c.id, "coloured");
    EXPECT_EQ(c.files, 2);
    EXPECT_EQ(c.description, "Warm keys");
    EXPECT_EQ(c.licence, "CC0");
    EXPECT_EQ(c.color1, QColor("#102030"));
    EXPECT_EQ(c.color2, QColor("#405060"));
    EXPECT_EQ(c.thumb, QByteArray::fromBase64("iVBORw0K")) << "the line break is skipped";
    EXPECT_EQ(c.url, QUrl(server->url("a.zip")));
    QColor a, b;
    // The placeholder pair is worked out from the pack's name, so asking for the same name here
    // gives the colours the entry must have kept.
    soundpacks::placeholderColors("One Colour", a, b);
    EXPECT_EQ(store.entries[1].color1, a) << "one colour keeps the placeholder colours";
    EXPECT_EQ(store.entries[1].color2, b);
}

TEST_F(PackStore, OnePackAtATimeLandsInItsNamedFolder)
{
    const QByteArray zip = makeZip("drums.zip", { { "pack.json", R"({"name":"Drums"})" }, { "kick.wav", QByteArray(4000, 'k') } });
    // The shown name holds characters unfit for a folder. "*..Drums?*" has to end up as the folder
    // "Drums", while the id stays "drums".
    serveList({ packJson("drums", "*..Drums?*", "drums.zip", zip), packJson("keys", "Keys", "drums.zip", zip) });
    // The staging folder is named after the id, here ".installing-drums". If the unpack reused it
    // as it stands, stale.wav would move into the finished pack.
    pkgtest::writeFile(packsHome + "/.installing-drums/stale.wav", "left from an interrupted install");
    QObject owner;
    packstore::Store store(&owner);
    ASSERT_NO_FATAL_FAILURE(load(store));
    QStringList installed;
    QList<std::pair<QString, QString>> failed;
    store.installed = [&](const QString& id) { installed << id; };
    store.failed = [&](const QString& id, const QString& m) { failed.append({ id, m }); };
    // The three calls run with no event loop between them, so the first download is still open
    // when the other two arrive. Both refusals must therefore be reported inside the call itself,
    // before any waiting.
    packstore::downloadPack(store, "drums");
    packstore::downloadPack(store, "keys");
    packstore::downloadPack(store, "drums");
    ASSERT_EQ(failed.size(), 2);
    EXPECT_EQ(failed[0], std::make_pair(QString("keys"), QString("another pack is still downloading")));
    EXPECT_EQ(failed[1], std::make_pair(QString("drums"), QString("another pack is still downloading")));
    EXPECT_EQ(store.currentId, "drums") << "a refused repeat keeps the running download's id";
    ASSERT_TRUE(waitFor([&] { return !installed.isEmpty(); }));
    EXPECT_EQ(installed, QStringList { "drums" });
    EXPECT_EQ(failed.size(), 2);
    EXPECT_TRUE(QFileInfo(packsHome + "/Drums/kick.wav").isFile());
    EXPECT_FALSE(QFileInfo::exists(packsHome + "/Drums/stale.wav")) << "the left-over staging folder was removed first";
    EXPECT_TRUE(staging().isEmpty());
    EXPECT_TRUE(downloadsLeft().isEmpty());
    EXPECT_TRUE(store.currentId.isEmpty());
}

TEST_F(PackStore, RefusedArchivesLeaveNothingBehind)
{
    struct Case
    {
        QString id;
        QList<std::pair<QString, QByteArray>> entries;
        QString error;
    };
    // The first two cases carry a pack.json so that only the bad path can cause the refusal.
    // "sounds/../../evil.wav" goes down one folder and up two, so from a staging folder it would
    // land beside it, in packsHome.
    const QList<Case> cases {
        { "evil", { { "pack.json", "{}" }, { "sounds/../../evil.wav", "x" } }, "the pack holds a file outside its own folder" },
        { "rooted", { { "pack.json", "{}" }, { "/etc/evil.wav", "x" } }, "the pack holds a file outside its own folder" },
        { "bare", { { "sounds/kick.wav", "k" } }, "the pack has no pack.json" },
    };
    QJsonArray list;
    for (const Case& c : cases)
        list.append(packJson(c.id, c.id, c.id + ".zip", makeZip(c.id + ".zip", c.entries)));
    pkgtest::writeFile(served + "/broken.zip", "not a zip at all");
    // The same text is served and hashed, so size and checksum match and the failure comes from
    // opening the archive, not from the download checks.
    QJsonObject broken = packJson("broken", "broken", "broken.zip", "not a zip at all");
    list.append(broken);
    serveList(list);
    QObject owner;
    packstore::Store store(&owner);
    ASSERT_NO_FATAL_FAILURE(load(store));
    QList<std::pair<QString, QString>> failed;
    store.failed = [&](const QString& id, const QString& m) { failed.append({ id, m }); };
    // An unexpected install goes into the same list, so it ends the wait at once and shows up as a
    // wrong message instead of a timeout.
    store.installed = [&](const QString& id) { failed.append({ id, "installed" }); };
    QList<std::pair<QString, QString>> expected;
    for (const Case& c : cases)
        expected.append({ c.id, c.error });
    expected.append({ QStringLiteral("broken"), QStringLiteral("the pack could not be opened") });
    for (const auto& [id, error] : expected) {
        // Counting before the call lets the wait work whether the failure is reported inside
        // downloadPack or later. Waiting for each result also matters because a second download is
        // refused while one is running.
        const qsizetype before = failed.size();
        packstore::downloadPack(store, id);
        ASSERT_TRUE(waitFor([&] { return failed.size() > before; })) << id.toStdString();
        EXPECT_EQ(failed.last(), std::make_pair(id, error));
        EXPECT_TRUE(staging().isEmpty()) << id.toStdString();
        EXPECT_TRUE(downloadsLeft().isEmpty()) << id.toStdString();
        EXPECT_TRUE(store.currentId.isEmpty());
    }
    EXPECT_FALSE(QFileInfo::exists(work.filePath("evil.wav")));
    EXPECT_FALSE(QFileInfo::exists(packsHome + "/evil.wav"));
    EXPECT_EQ(QDir(packsHome).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

} // namespace
