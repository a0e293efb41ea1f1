// The instrument content store: its list, downloads, sliced unpacking and the
// move into place, against zips made by python3 and a server on 127.0.0.1.
#include "extensions/updates/ContentStore.h"

#include "UpdateTestSupport.h"
#include "ui/plugins/StockPluginEditorHost.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QMetaObject>
#include <QProcess>
#include <QTemporaryDir>

namespace {

/** The bytes of a zip written by python3's zipfile; `body` uses the open archive `z`. */
QByteArray pythonZip(const QString& body)
{
    // The folder and the archive in it are deleted on return, so the bytes have to be read out
    // before that.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.zip"));
    QProcess p;
    // `body` takes the place of %1 between opening and closing the archive, so it has to be whole
    // Python statements, unindented and separated by newlines. The path goes in as an argument,
    // which Python sees as sys.argv[1], and so needs no quoting inside the script.
    p.start(QStringLiteral("python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n%1\nz.close()")
                 .arg(body),
             path});
    // A python3 that cannot start, hangs for a minute or exits with an error gives an empty array.
    // Callers assert that the zip is not empty, so this shows up as a setup failure and not as a
    // fault of the store.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Size and digest are taken from `zip`, whatever the server later sends for `file`. A test can
// therefore describe good bytes here and serve damaged ones.
QJsonObject item(const QString& id, const QString& name, const QByteArray& zip, const QString& file)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("name"), name},
            {QStringLiteral("size"), double(zip.size())},
            {QStringLiteral("sha256"), QString::fromLatin1(QCryptographicHash::hash(zip, QCryptographicHash::Sha256).toHex())},
            {QStringLiteral("file"), file}};
}

// The default pack and kind are the ones a store for "ivoryhall" accepts; tests pass others to
// have the list refused. The signature comes from `key`, so the list is accepted only while that
// key is the one in MORVELLAN_UPDATE_EXTRA_KEY.
QByteArray list(const updtest::TestKey& key, const QJsonArray& items, const QString& pack = QStringLiteral("ivoryhall"),
                const QString& kind = QStringLiteral("instrument-content"))
{
    const QJsonObject payload{{QStringLiteral("kind"), kind}, {QStringLiteral("pack"), pack}, {QStringLiteral("items"), items}};
    return key.envelope(QJsonDocument(payload).toJson(QJsonDocument::Compact));
}

class ContentStore : public ::testing::Test
{
protected:
    // These variables must be set before a test makes its store: they put the content root inside
    // the temporary folder, let the test key sign lists, and point the pack's list at the local
    // server. They belong to the whole process, so TearDown clears them for the tests that follow.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        qputenv("MORVELLAN_CONTENT_HOME", home.path().toUtf8());
        qputenv("MORVELLAN_UPDATE_EXTRA_KEY", key.extraKeyValue());
        qputenv("MORVELLAN_CONTENT_URL_IVORYHALL", server.url(QStringLiteral("/content/ivoryhall.json")).toString().toUtf8());
    }
    void TearDown() override
    {
        qunsetenv("MORVELLAN_CONTENT_HOME");
        qunsetenv("MORVELLAN_UPDATE_EXTRA_KEY");
        qunsetenv("MORVELLAN_CONTENT_URL_IVORYHALL");
    }
    // The folder name must stay the one folderNameFor() gives for "ivoryhall".
    QString root() const { return home.filePath(QStringLiteral("VX-3 Content")); }
    /** Serves one item "piano/grand" named "Grand" whose archive is `zip`. */
    void serveGrand(const QByteArray& zip)
    {
        // The item's address is relative to the list's own: "../files/grand.zip" seen from
        // /content/ivoryhall.json is /files/grand.zip, the path answered below.
        server.answer(QStringLiteral("/content/ivoryhall.json"),
                      updtest::Answer(200, list(key, {item(QStringLiteral("piano/grand"), QStringLiteral("Grand"), zip,
                                                           QStringLiteral("../files/grand.zip"))})));
        server.answer(QStringLiteral("/files/grand.zip"), updtest::Answer(200, zip));
    }
    // True once the list has been read or has failed, so a test that needs a good list must find
    // that out from what follows, such as get() returning true.
    bool listed(icontent::Store& store)
    {
        return updtest::waitFor([&] { return store.state().value(QStringLiteral("listed")).toBool()
                                             || !store.state().value(QStringLiteral("error")).toString().isEmpty(); });
    }
    // "busy" empties after a failure as well as after an install, so callers check "error" and the
    // files on disk afterwards.
    bool idle(icontent::Store& store)
    {
        return updtest::waitFor([&] { return store.state().value(QStringLiteral("busy")).toString().isEmpty(); });
    }
    // Hidden entries are included because the store's working folders have ".installing-" in their
    // names, and a plain listing could miss a name that starts with a dot.
    QStringList leftovers() const
    {
        return QDir(root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // Members are destroyed in reverse order: `context` goes first and the temporary folder last,
    // when the server that answered for it is already gone.
    QTemporaryDir home;
    updtest::TestKey key;
    updtest::LocalServer server;
    QObject context;
};

TEST_F(ContentStore, AnItemInstallsIntoItsNestedFolderAndLeavesNothingBehind)
{
    // The entry for the folder samples/ comes after a file inside it, so unpacking has to accept a
    // folder that already exists. The wav is 4 * 300 = 1200 bytes.
    const QByteArray zip = pythonZip(QStringLiteral("z.writestr('samples/c4.wav', b'RIFF' * 300)\n"
                                                    "z.writestr('samples/', b'')\nz.writestr('info.txt', b'grand')"));
    ASSERT_FALSE(zip.isEmpty());
    serveGrand(zip);
    icontent::Store store(QStringLiteral("ivoryhall"), &context);
    // get() tells whether there is anything queued or running. Before the list has arrived there
    // is nothing to queue, so it is false.
    EXPECT_FALSE(store.get({}));
    ASSERT_TRUE(listed(store));
    EXPECT_EQ(server.lastUserAgent, "Morvellan");
    // listed() calls state() again and again while it waits, and get() was called too, yet all of
    // them must share one fetch of the list.
    EXPECT_EQ(server.hits(QStringLiteral("/content/ivoryhall.json")), 1);
    // An id that is not in the list is passed over and does not spoil the rest of the request.
    EXPECT_TRUE(store.get({QStringLiteral("piano/grand"), QStringLiteral("not/listed")}));
    EXPECT_TRUE(store.get({})); // already current
    ASSERT_TRUE(idle(store));
    const QVariantMap state = store.state();
    EXPECT_EQ(state.value(QStringLiteral("error")).toString(), QString());
    // The count of installed items, here the only one in the list.
    EXPECT_EQ(state.value(QStringLiteral("installed")).toInt(), 1);
    EXPECT_EQ(state.value(QStringLiteral("root")).toString(), root());
    QFile wav(root() + QStringLiteral("/piano/grand/samples/c4.wav"));
    ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
    EXPECT_EQ(wav.readAll(), QByteArray("RIFF").repeated(300));
    // Only the item's top folder remains in the root, so the archive and the working folder have
    // been cleared away.
    EXPECT_EQ(leftovers(), QStringList{QStringLiteral("piano")});
    EXPECT_EQ(server.hits(QStringLiteral("/files/grand.zip")), 1);
    EXPECT_FALSE(store.get({})); // installed: nothing to do
    EXPECT_EQ(server.hits(QStringLiteral("/content/ivoryhall.json")), 1);
}

TEST_F(ContentStore, AFailedItemLeavesTheInstalledFolderAsItWas)
{
    // Each case runs the same download over a folder that already holds old.txt. `error` is the
    // exact text in state(), empty when the install succeeds.
    struct Case {
        const char* name;
        const char* zip;
        bool renameFails;
        const char* error;
        bool replaced; // the new content took the folder's place
    };
    // The climbing names differ in where they leave the folder: "../x" at once, while in
    // "a/../../x" the first ".." only cancels "a" and the second one climbs out. The first of
    // these cases puts a good ok.txt ahead of the bad entry, so an archive that starts well must
    // still leave nothing of itself behind.
    const Case cases[] = {
        {"fresh content replaces the folder", "z.writestr('new.txt', b'new')", false, "", true},
        {"an entry climbing out", "z.writestr('ok.txt', b'x')\nz.writestr(zipfile.ZipInfo('../x'), b'x')", false,
         "Grand: the download holds a file outside its own folder", false},
        {"an entry climbing through a folder", "z.writestr(zipfile.ZipInfo('a/../../x'), b'x')", false,
         "Grand: the download holds a file outside its own folder", false},
        {"an absolute entry", "z.writestr(zipfile.ZipInfo('/x'), b'x')", false,
         "Grand: the download holds a file outside its own folder", false},
        {"a failed rename", "z.writestr('new.txt', b'new')", true, "Grand: the piano could not be moved into place",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before left a piano/grand folder, which would change what this one starts from.
        QDir(root()).removeRecursively();
        const QByteArray zip = pythonZip(QString::fromLatin1(c.zip));
        ASSERT_FALSE(zip.isEmpty());
        serveGrand(zip);
        icontent::Store store(QStringLiteral("ivoryhall"), &context);
        // Only moving the unpacked folder into place fails. Any other rename is really carried
        // out, so a folder that was set aside can still be put back.
        if (c.renameFails)
            store.renameFolder = [this](const QString& from, const QString& to) {
                return from.contains(QLatin1String(".installing-")) ? false : QDir().rename(from, to);
            };
        // The list is not there yet, so the result says nothing and is ignored. The call that
        // counts is the asserted one after listed().
        store.get({});
        ASSERT_TRUE(listed(store));
        ASSERT_TRUE(store.get({}));
        // The user's copy appears while the archive is on its way.
        const QString installed = root() + QStringLiteral("/piano/grand");
        // No events are processed between get() and idle(), so the download cannot finish before
        // this folder exists. The store queued the item while the folder was absent and meets it
        // only when moving the new content in.
        ASSERT_TRUE(QDir().mkpath(installed));
        QFile old(installed + QStringLiteral("/old.txt"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        ASSERT_TRUE(idle(store));
        EXPECT_EQ(store.state().value(QStringLiteral("error")).toString(), QString::fromLatin1(c.error));
        // The two files must be exact opposites: a success swaps the whole folder and does not
        // merge into it, and a failure keeps the old folder and adds nothing.
        EXPECT_EQ(QFile::exists(installed + QStringLiteral("/old.txt")), !c.replaced);
        EXPECT_EQ(QFile::exists(installed + QStringLiteral("/new.txt")), c.replaced);
        // An escaped "x" could land beside the content root, directly in it, or in piano/. The
        // first two are checked here, and the listing of piano/ below covers the third.
        EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral("x"))));
        EXPECT_FALSE(QFile::exists(root() + QStringLiteral("/x")));
        EXPECT_EQ(leftovers(), QStringList{QStringLiteral("piano")});
        // "grand" must be the only entry, so a copy of the old folder set aside next to it would
        // fail the test as well.
        EXPECT_EQ(QDir(root() + QStringLiteral("/piano")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("grand")});
    }
}

TEST_F(ContentStore, AFailedFirstItemDropsTheRestOfTheBatch)
{
    const QByteArray zip = pythonZip(QStringLiteral("z.writestr('a.txt', b'a')"));
    ASSERT_FALSE(zip.isEmpty());
    QByteArray wrong = zip;
    // A zip starts with "PK", so this changes one byte and keeps the size. The list below still
    // carries the digest of the undamaged zip, and the download is refused for its digest.
    wrong[0] = 'X';
    // Both later items share one address, so a hit count of zero for /files/grand.zip shows that
    // neither of them was asked for.
    server.answer(QStringLiteral("/content/ivoryhall.json"),
                  updtest::Answer(200, list(key, {item(QStringLiteral("piano/upright"), QStringLiteral("Upright"), zip,
                                                       QStringLiteral("/files/wrong.zip")),
                                                  item(QStringLiteral("piano/grand"), QStringLiteral("Grand"), zip,
                                                       QStringLiteral("/files/grand.zip")),
                                                  item(QStringLiteral("piano/tack"), QStringLiteral("Tack"), zip,
                                                       QStringLiteral("/files/grand.zip"))})));
    server.answer(QStringLiteral("/files/wrong.zip"), updtest::Answer(200, wrong));
    server.answer(QStringLiteral("/files/grand.zip"), updtest::Answer(200, zip));
    icontent::Store store(QStringLiteral("ivoryhall"), &context);
    ASSERT_TRUE(listed(store));
    ASSERT_TRUE(store.get({}));
    // Upright is missing from the queue because it is already the item being worked on; the others
    // wait in the order of the list.
    EXPECT_EQ(store.state().value(QStringLiteral("queued")).toStringList(),
              (QStringList{QStringLiteral("piano/grand"), QStringLiteral("piano/tack")}));
    ASSERT_TRUE(idle(store));
    const QVariantMap state = store.state();
    EXPECT_TRUE(state.value(QStringLiteral("queued")).toStringList().isEmpty());
    // The message starts with the item's display name, not its id.
    EXPECT_TRUE(state.value(QStringLiteral("error")).toString().startsWith(QLatin1String("Upright: ")));
    // The progress goes back to zero, so an editor does not keep showing a half-filled bar for a
    // batch that has ended.
    EXPECT_EQ(state.value(QStringLiteral("fraction")).toDouble(), 0.0);
    EXPECT_EQ(server.hits(QStringLiteral("/files/grand.zip")), 0);
    EXPECT_FALSE(QFileInfo(root() + QStringLiteral("/piano/upright")).exists());
}

TEST_F(ContentStore, AnEditorReachesTheProcessStoreThroughItsHostByName)
{
    const QByteArray zip = pythonZip(QStringLiteral("z.writestr('info.txt', b'grand')"));
    ASSERT_FALSE(zip.isEmpty());
    serveGrand(zip);
    // Fills the hook that hosts use to find a store, StockPluginEditorHost::contentStoreFor(). It
    // is shared by all hosts, which is why the end of this test sets it back to null.
    icontent::placeInEditorHosts();
    StockPluginEditorHost host(999999, QString(), nullptr, false);
    // The methods are called by name, as an editor does it, so a renamed method or a changed
    // argument type would still compile. invokeMethod() then returns false, which the expectation
    // inside each helper reports; the method's own result is returned separately.
    auto state = [&host](const QString& pack) {
        QVariantMap map;
        EXPECT_TRUE(QMetaObject::invokeMethod(&host, "mvpContentState", Q_RETURN_ARG(QVariantMap, map), Q_ARG(QString, pack)));
        return map;
    };
    auto get = [&host](const QString& pack, const QStringList& ids) {
        bool queued = false;
        EXPECT_TRUE(QMetaObject::invokeMethod(&host, "mvpContentGet", Q_RETURN_ARG(bool, queued), Q_ARG(QString, pack),
                                              Q_ARG(QStringList, ids)));
        return queued;
    };
    auto cancel = [&host](const QString& pack) {
        EXPECT_TRUE(QMetaObject::invokeMethod(&host, "mvpContentCancel", Q_ARG(QString, pack)));
    };
    const QString grand = QStringLiteral("piano/grand");

    // A pack without a content folder has no store.
    EXPECT_TRUE(state(QStringLiteral("other")).isEmpty());
    // With no store behind the name, get() is false and cancel() does nothing, so an editor need
    // not ask first whether its pack has content.
    EXPECT_FALSE(get(QStringLiteral("other"), {grand}));
    cancel(QStringLiteral("other"));

    // Only "listed" ends this wait, so a list that fails runs into the time limit and fails the
    // assertion.
    ASSERT_TRUE(updtest::waitFor([&] { return state(QStringLiteral("ivoryhall")).value(QStringLiteral("listed")).toBool(); }));
    EXPECT_EQ(state(QStringLiteral("ivoryhall")).value(QStringLiteral("root")).toString(), root());
    // A cancelled get leaves nothing behind.
    EXPECT_TRUE(get(QStringLiteral("ivoryhall"), {grand}));
    // The first item becomes busy inside get() itself, before any events are processed.
    EXPECT_EQ(state(QStringLiteral("ivoryhall")).value(QStringLiteral("busy")).toString(), grand);
    // cancel() must finish its work before it returns: the next checks run without processing
    // events, so the busy mark and the files on disk have to be gone already.
    cancel(QStringLiteral("ivoryhall"));
    EXPECT_TRUE(state(QStringLiteral("ivoryhall")).value(QStringLiteral("busy")).toString().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(root() + QStringLiteral("/piano/grand")));
    EXPECT_TRUE(leftovers().isEmpty());
    // Asked again, the item lands.
    EXPECT_TRUE(get(QStringLiteral("ivoryhall"), {grand}));
    ASSERT_TRUE(updtest::waitFor([&] { return state(QStringLiteral("ivoryhall")).value(QStringLiteral("busy")).toString().isEmpty(); }));
    EXPECT_EQ(state(QStringLiteral("ivoryhall")).value(QStringLiteral("error")).toString(), QString());
    EXPECT_TRUE(QFileInfo::exists(root() + QStringLiteral("/piano/grand/info.txt")));
    // Both calls must give the same object. Two stores for one pack would each have a list and a
    // queue of their own and could work on the same folder at once.
    EXPECT_EQ(icontent::storeFor(QStringLiteral("ivoryhall")), icontent::storeFor(QStringLiteral("ivoryhall")));
    StockPluginEditorHost::contentStoreFor() = nullptr;
}

TEST_F(ContentStore, ANetworkErrorIsRetriedOnlyAfterAMinute)
{
    server.answer(QStringLiteral("/content/ivoryhall.json"), updtest::Answer(500, "down"));
    std::int64_t now = 1000;
    icontent::Store store(QStringLiteral("ivoryhall"), &context);
    // Time in milliseconds, moved on by hand. The clock is set before the first wait, so the
    // failure is recorded at 1000, and `now` is declared before the store so that it outlives the
    // lambda that refers to it.
    store.clock = [&now] { return now; };
    ASSERT_TRUE(listed(store));
    EXPECT_TRUE(store.state().value(QStringLiteral("error")).toString().startsWith(QLatin1String("could not reach the download list (")));
    // 1000 + 59999 = 60999, one millisecond short of a minute after the failure.
    now += 59999;
    // Asking for the state is what starts a retry, so one started too early by this call would
    // show as "fetching" in the next.
    store.state();
    EXPECT_FALSE(store.state().value(QStringLiteral("fetching")).toBool());
    EXPECT_EQ(server.hits(QStringLiteral("/content/ivoryhall.json")), 1);
    // At 61000 the full minute has passed, and the next state() starts the second fetch within the
    // call.
    now += 1;
    EXPECT_TRUE(store.state().value(QStringLiteral("fetching")).toBool());
    // The request reaches the server only once events are processed, so the second hit has to be
    // waited for.
    ASSERT_TRUE(updtest::waitFor([&] { return server.hits(QStringLiteral("/content/ivoryhall.json")) == 2; }));
}

TEST(ContentList, RefusalsAndTheAddressRule)
{
    updtest::TestKey key;
    // This test does not use the fixture, so it sets the key itself and has to clear it at the
    // end.
    qputenv("MORVELLAN_UPDATE_EXTRA_KEY", key.extraKeyValue());
    const QByteArray zip("zipbytes");
    const QString file = QStringLiteral("grand.zip");
    const auto one = [&](const QString& id, const QString& name = QStringLiteral("Grand")) {
        return QJsonArray{item(id, name, zip, file)};
    };
    QJsonObject shortDigest = item(QStringLiteral("piano/grand"), QStringLiteral("Grand"), zip, file);
    // 62 hex digits make 31 bytes, and a SHA-256 digest has 32, written as 64 digits.
    shortDigest.insert(QStringLiteral("sha256"), QString(62, QLatin1Char('a')));
    // The good entry comes first, so the case shows that one bad entry refuses the whole list and
    // is not merely skipped.
    const QJsonArray twoWithShort{one(QStringLiteral("piano/a")).first(), shortDigest};
    const QString unusable = QStringLiteral("the download list has an entry this build cannot use");
    const QString other = QStringLiteral("the download list is for something else");
    // Its key is not put into the environment, so a list it signs is well formed but fails the
    // signature check.
    updtest::TestKey stranger;
    struct Case {
        const char* name;
        QByteArray bytes;
        QString error;
    };
    // An id has two or three segments. The pack name is compared with its case, and a wrong pack
    // and a wrong kind give the same message.
    const Case cases[] = {
        {"two segments", list(key, one(QStringLiteral("piano/grand"))), QString()},
        {"three segments", list(key, one(QStringLiteral("a/b/c"))), QString()},
        {"one segment", list(key, one(QStringLiteral("grand"))), unusable},
        {"four segments", list(key, one(QStringLiteral("a/b/c/d"))), unusable},
        {"an empty name", list(key, one(QStringLiteral("piano/grand"), QString())), unusable},
        {"62 hex digits, whole list refused", list(key, twoWithShort), unusable},
        {"the pack in other case", list(key, one(QStringLiteral("piano/grand")), QStringLiteral("IvoryHall")), other},
        {"another kind", list(key, one(QStringLiteral("piano/grand")), QStringLiteral("ivoryhall"), QStringLiteral("x")),
         other},
        {"not JSON", "nope", QStringLiteral("the download list could not be trusted: it is not valid JSON")},
        {"another key", list(stranger, one(QStringLiteral("piano/grand"))),
         QStringLiteral("the download list could not be trusted: its signature is not valid")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as a text no case expects, so a successful read must clear the error and not just
        // leave it untouched.
        QString error = QStringLiteral("unset");
        const QList<icontent::Item> items = icontent::Store::parseDownloadList(
            c.bytes, QUrl(QStringLiteral("https://cdn.example/content/ivoryhall.json")), QStringLiteral("ivoryhall"), &error);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(items.isEmpty(), !c.error.isEmpty());
        if (!items.isEmpty()) {
            // The relative "grand.zip" replaces the last part of the list's address, so
            // content/ivoryhall.json becomes content/grand.zip.
            EXPECT_EQ(items.first().file, QUrl(QStringLiteral("https://cdn.example/content/grand.zip")));
        }
    }
    QString error;
    // A list fetched over https may not send the download to a plain http address. Such an entry
    // counts as unusable, with the same message as a malformed one.
    EXPECT_TRUE(icontent::Store::parseDownloadList(
                    list(key, {item(QStringLiteral("piano/grand"), QStringLiteral("G"), zip, QStringLiteral("http://cdn.example/g.zip"))}),
                    QUrl(QStringLiteral("https://cdn.example/l.json")), QStringLiteral("ivoryhall"), &error)
                    .isEmpty());
    EXPECT_EQ(error, unusable);
    qunsetenv("MORVELLAN_UPDATE_EXTRA_KEY");
}

TEST(ContentList, ALongListReadsEntryByEntryAsAShortOne)
{
    updtest::TestKey key;
    qputenv("MORVELLAN_UPDATE_EXTRA_KEY", key.extraKeyValue());
    const QByteArray digest(64, 'b');
    const auto entry = [&](int i) {
        // Written out as text and not through QJsonObject, because the cases need repeated keys, a
        // raw tab and an odd number, which QJsonObject could not produce. Entry 0 has the id
        // piano/take-0, the size 1000 and the file files/t0.zip.
        return "{\"id\":\"piano/take-" + QByteArray::number(i) + "\",\"name\":\"Take " + QByteArray::number(i)
            + "\",\"size\":" + QByteArray::number(1000 + i) + ",\"sha256\":\"" + digest + "\",\"file\":\"files/t"
            + QByteArray::number(i) + ".zip\"}";
    };
    constexpr int kCount = 10000;
    // The list's items with entry `changed` written as `with`.
    const auto items = [&](int changed, const QByteArray& with) {
        QByteArray text = "[";
        for (int i = 0; i < kCount; ++i)
            text += (i ? "," : "") + (i == changed ? with : entry(i));
        return text + "]";
    };
    // `tail` goes after the items and before the closing brace, so a key repeated there is the
    // last one in the payload.
    const auto signedList = [&](const QByteArray& itemsText, const QByteArray& tail = {}) {
        return key.envelope("{\"kind\":\"instrument-content\",\"pack\":\"ivoryhall\",\"items\":" + itemsText + tail + "}");
    };
    const QString unusable = QStringLiteral("the download list has an entry this build cannot use");
    // Gives the entry "id":"x" followed by its real id. The last value of a repeated key counts,
    // so the entry stays good; the case after it in the table has the two the other way round and
    // is refused.
    const QByteArray repeatedId = entry(7000).replace("\"id\"", "\"id\":\"x\",\"id\"");
    struct Case {
        const char* name;
        QByteArray bytes;
        QString error;
        // -1 matches no entry, so a case that leaves these three fields out expects all 10000 to
        // read as written by entry().
        int changed = -1;     // this entry reads as
        QString changedName;  // this name, or
        qint64 changedSize = 0; // this size
    };
    // Bad entries stand first, in the middle and last, since a reader that goes entry by entry has
    // to refuse the list wherever the fault lies. Entry 9000 has the size 1000 + 9000 = 10000,
    // which is the text replaced by "5." and then read as 5.
    const Case cases[] = {
        {"every entry good", signedList(items(-1, {})), QString()},
        {"the last entry's digest short", signedList(items(kCount - 1, QByteArray(entry(kCount - 1)).replace(digest, digest.left(62)))),
         unusable},
        {"the first entry's id of one part", signedList(items(0, QByteArray(entry(0)).replace("piano/take-0", "take"))), unusable},
        {"a number among the entries", signedList(items(5000, "7")), unusable},
        {"a repeated id, the last good", signedList(items(7000, repeatedId)), QString()},
        {"a good id, then a bad one", signedList(items(7000, QByteArray(entry(7000)).replace("}", ",\"id\":\"x\"}"))), unusable},
        // Qt's reader takes a tab inside a text and a number ending in ".".
        {"a tab in a name, a size of 5.", signedList(items(9000, QByteArray(entry(9000)).replace("Take ", "Take\t").replace("10000", "5."))),
         QString(), 9000, QStringLiteral("Take\t9000"), 5},
        {"a repeated pack, the last another", signedList(items(-1, {}), ",\"pack\":\"IvoryHall\""),
         QStringLiteral("the download list is for something else")},
    };
    const QUrl from(QStringLiteral("https://cdn.example/content/ivoryhall.json"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error = QStringLiteral("unset");
        const QList<icontent::Item> read = icontent::Store::parseDownloadList(c.bytes, from, QStringLiteral("ivoryhall"), &error);
        EXPECT_EQ(error, c.error);
        if (!c.error.isEmpty()) {
            // Even when only the last entry is bad, the 9999 read before it must not be returned.
            EXPECT_TRUE(read.isEmpty());
            continue;
        }
        // The loop below indexes up to kCount, so a wrong count has to stop the test here. Inside
        // the loop ASSERT is used for a similar reason: the first mismatch ends the test and does
        // not repeat thousands of times.
        ASSERT_EQ(read.size(), kCount);
        for (int i = 0; i < kCount; ++i) {
            const icontent::Item& item = read.at(i);
            const bool changed = i == c.changed;
            ASSERT_EQ(item.id, QStringLiteral("piano/take-%1").arg(i));
            ASSERT_EQ(item.name, changed && !c.changedName.isEmpty() ? c.changedName : QStringLiteral("Take %1").arg(i));
            ASSERT_EQ(item.size, changed && c.changedSize ? c.changedSize : 1000 + i);
            ASSERT_EQ(item.sha256, QByteArray::fromHex(digest));
            ASSERT_EQ(item.file, QUrl(QStringLiteral("https://cdn.example/content/files/t%1.zip").arg(i)));
        }
    }
    qunsetenv("MORVELLAN_UPDATE_EXTRA_KEY");
}

TEST(ContentList, IdsFoldersAndAddresses)
{
    // Spaces, dots, dashes and underscores are fine inside a segment, but a segment may not be
    // empty, be "." or "..", start or end with a space, or end with a dot. The last two rows give
    // the length limit: 64 characters pass and 65 do not.
    const struct {
        const char* id;
        bool valid;
    } ids[] = {{"piano/grand", true}, {"a/b/c", true}, {"Piano 1/grand_2.v-3", true}, {"grand", false},
               {"a/b/c/d", false},    {"a//b", false}, {"a/..", false},   {"./a", false},
               {"a/ b", false},       {"a/b ", false}, {"a/b.", false},   {"a/b:c", false},
               {"a/" "0123456789012345678901234567890123456789012345678901234567890123", true},
               {"a/" "01234567890123456789012345678901234567890123456789012345678901234", false}};
    for (const auto& c : ids)
        EXPECT_EQ(icontent::isValidContentId(QString::fromLatin1(c.id)), c.valid) << c.id;
    EXPECT_EQ(icontent::folderNameFor(QStringLiteral("ivoryhall")), QStringLiteral("VX-3 Content"));
    // Pack names are matched with their case. An unknown one has an empty folder name, and
    // storeFor() returns null for it.
    EXPECT_EQ(icontent::folderNameFor(QStringLiteral("IvoryHall")), QString());
    EXPECT_EQ(icontent::storeFor(QStringLiteral("other")), nullptr);
    // The path is cleaned before the pack's folder is added: "x/.." cancels out and the trailing
    // slash goes.
    qputenv("MORVELLAN_CONTENT_HOME", "/tmp/x/../content/");
    EXPECT_EQ(icontent::contentHome(QStringLiteral("ivoryhall")), QStringLiteral("/tmp/content/VX-3 Content"));
    qunsetenv("MORVELLAN_CONTENT_HOME");
    // The pack's own variable gives the address of the list as it stands. It is cleared before the
    // next check, which needs the address to come from the update address.
    qputenv("MORVELLAN_CONTENT_URL_IVORYHALL", "https://h/list.json");
    EXPECT_EQ(icontent::downloadListUrl(QStringLiteral("ivoryhall")), QUrl(QStringLiteral("https://h/list.json")));
    qunsetenv("MORVELLAN_CONTENT_URL_IVORYHALL");
    // The list sits in content/ beside the update manifest, so latest.json is replaced by
    // content/ivoryhall.json and the beta folder is kept.
    qputenv("MORVELLAN_UPDATE_URL", "https://h/beta/latest.json");
    EXPECT_EQ(icontent::downloadListUrl(QStringLiteral("ivoryhall")), QUrl(QStringLiteral("https://h/beta/content/ivoryhall.json")));
    qunsetenv("MORVELLAN_UPDATE_URL");
}

} // namespace
