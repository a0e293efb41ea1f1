// The extension store: the signed list over a loopback server, the single
// download slot, verified downloads, the install check against the list, and
// the queued install that a closed owner cancels.
#include "StoreTestSupport.h"

#include "extensions/packages/PackageState.h"

#include <QPointer>

using namespace storetest;

namespace {

// The base order matters for setup: servePackages is given the work folder that StoreFixture owns,
// so StoreFixture has to be set up first.
class StoreTest : public StoreFixture, protected ServedPackages
{
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        // A fatal assertion inside servePackages only leaves that function. The macro passes the
        // failure on, so SetUp stops and the test body does not run with half the packages in
        // place.
        ASSERT_NO_FATAL_FAILURE(servePackages(work));
    }
    void TearDown() override
    {
        // The server goes first, the reverse of SetUp, so it is no longer running while
        // StoreFixture takes down its part.
        server.reset();
        StoreFixture::TearDown();
    }
    // Signs the entries with the fixture's key and writes the envelope into the served folder,
    // from where a test fetches it through server->url(name). Call it before the fetch that should
    // see it.
    void serveList(const QJsonArray& entries, const QString& name = "list.json")
    {
        pkgtest::writeFile(served + "/" + name, key.envelope(listPayload(entries)));
    }
    // Builds an entry straight from an archive, without going through a list. Size and hash come
    // from the real bytes, so the download passes verification unless the test alters the entry
    // afterwards. Tier 0 gives a reviewed entry and any other number a community one.
    extcat::Entry entryFor(const QString& id, const Archive& a, int tier = 0, const QString& version = "1.0")
    {
        extcat::Entry e;
        e.id = id;
        e.name = id;
        e.version = version;
        e.size = a.bytes.size();
        e.sha256 = a.sha256();
        e.url = QUrl(server->url(QFileInfo(a.path).fileName()));
        e.community = tier != 0;
        e.source = "maker/" + id;
        return e;
    }
};

// One call of the store's finished callback. Tests append these in order, so the position in the
// list shows which download ended first.
struct Finished
{
    QString id;
    extstore::Outcome outcome;
};

TEST_F(StoreTest, ListRepliesSetEntriesErrorsAndDetail)
{
    serveList({ entryJson("com.test.theme", "Theme", "1.0", "reviewed", "theme.mvpkg", theme),
                entryJson("com.test.script", "Script", "1.0", "community", "script.mvpkg", script, true) });
    // A second TestKey signs this list. The envelope is built the same way as the good one, so the
    // signature is the thing that fails.
    pkgtest::writeFile(served + "/forged.json", updtest::TestKey().envelope(listPayload({})));
    struct Case
    {
        QString url;
        int entries;
        QString error;
        // Whether errorDetail must be filled. Only the dropped connection has one; the forged list
        // sets an error without any detail.
        bool detail;
    };
    // A missing list is not an error: it loads as an empty list with no message, unlike the
    // dropped connection and the bad signature, which both load empty with one.
    const QList<Case> cases {
        { server->url("list.json"), 2, "", false },
        { server->url("missing.json"), 0, "", false },
        { server->url("drop"), 0, "Morvellan could not reach it. Check the internet connection and try again", true },
        { server->url("forged.json"), 0, "the extension list could not be trusted: its signature is not valid", false },
    };
    QObject owner;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        // The list address comes from the environment, so it is set before the store is made and
        // asked to fetch.
        qputenv("MORVELLAN_EXTENSIONS_URL", c.url.toUtf8());
        extstore::Store store(&owner);
        int changed = 0;
        store.changed = [&] { ++changed; };
        store.fetchList(false);
        // fetchList returns before the reply has been read. The flag turns only once the event
        // loop, run by waitFor, delivers the reply.
        EXPECT_FALSE(store.loaded);
        ASSERT_TRUE(waitFor([&] { return changed > 0; }));
        // A failed fetch counts as loaded too. That is why the unforced fetch below starts no
        // request even in the error rounds; trying again after an error takes fetchList(true).
        EXPECT_TRUE(store.loaded);
        EXPECT_EQ(store.entries.size(), c.entries);
        EXPECT_EQ(store.error, c.error);
        EXPECT_EQ(!store.errorDetail.isEmpty(), c.detail);
        store.fetchList(false);
        EXPECT_TRUE(store.listReply.isNull()) << "a loaded list is not fetched again";
    }
    // The reader resolves addresses against the list and keeps the tiers.
    qputenv("MORVELLAN_EXTENSIONS_URL", server->url("list.json").toUtf8());
    extstore::Store store(&owner);
    store.fetchList(false);
    ASSERT_TRUE(waitFor([&] { return store.loaded; }));
    ASSERT_EQ(store.entries.size(), 2);
    EXPECT_EQ(store.entries[0].url, QUrl(server->url("theme.mvpkg")));
    EXPECT_FALSE(store.entries[0].community);
    EXPECT_TRUE(store.entries[1].community);
    EXPECT_EQ(store.entries[1].sha256, script.sha256());
    // A forced fetch keeps the loaded list until its reply is read.
    store.fetchList(true);
    EXPECT_TRUE(store.loaded);
    EXPECT_EQ(store.entries.size(), 2);
    // listReply becomes null once the reply has been dealt with, so it marks the end of a forced
    // fetch. The loaded flag cannot, because it stays true throughout.
    ASSERT_TRUE(waitFor([&] { return store.listReply.isNull(); }));
}

TEST_F(StoreTest, AnAddressThatIsNotHttpsIsRefusedWithoutARequest)
{
    serveList({});
    QObject owner;
    for (const QString& url : { QStringLiteral("http://127.0.0.2:%1/list.json").arg(server->port()),
                                QStringLiteral("ftp://127.0.0.1/list.json") }) {
        qputenv("MORVELLAN_EXTENSIONS_URL", url.toUtf8());
        extstore::Store store(&owner);
        int changed = 0;
        // The refusal calls changed from inside fetchList, before it returns, so the callback has
        // to be set first and no waiting is needed below.
        store.changed = [&] { ++changed; };
        store.fetchList(false);
        EXPECT_EQ(changed, 1) << "refused at once";
        EXPECT_TRUE(store.loaded);
        EXPECT_TRUE(store.listReply.isNull());
        EXPECT_EQ(store.error, "the extension list's address is not https");
    }
    // Checked after both rounds, so a request made by either of them would show up here.
    EXPECT_TRUE(server->hits().isEmpty());
}

TEST_F(StoreTest, OneDownloadSlotAndVerifiedDownloadsLeaveNoArchive)
{
    QObject owner;
    extstore::Store store(&owner);
    QList<Finished> ends;
    QList<QPair<QString, double>> steps;
    store.finished = [&](const QString& id, const extstore::Outcome& o) { ends.append({ id, o }); };
    store.progress = [&](const QString& id, double f) { steps.append({ id, f }); };

    // The slot is taken within the call itself. No event loop runs before the second call, so the
    // first download cannot have ended and the refusal does not depend on timing.
    extstore::downloadEntry(store, entryFor("com.test.theme", theme));
    EXPECT_EQ(store.currentId, "com.test.theme");
    extstore::downloadEntry(store, entryFor("com.test.script", script, 1));
    // The refusal arrives through the same finished callback, before downloadEntry returns, and
    // carries the id of the refused entry. A handler must therefore compare the id and not assume
    // that the running download has ended.
    ASSERT_EQ(ends.size(), 1);
    EXPECT_EQ(ends[0].id, "com.test.script");
    EXPECT_EQ(ends[0].outcome.error, "another extension is still downloading");
    EXPECT_EQ(store.currentId, "com.test.theme") << "the running download keeps the slot";
    ASSERT_TRUE(waitFor([&] { return ends.size() == 2; }));
    EXPECT_EQ(ends[1].id, "com.test.theme");
    EXPECT_TRUE(ends[1].outcome.installed) << ends[1].outcome.error.toStdString();
    EXPECT_FALSE(ends[1].outcome.asked) << "a theme carries no code";
    EXPECT_TRUE(store.currentId.isEmpty());
    ASSERT_FALSE(steps.isEmpty());
    // Progress starts with an explicit 0.0 for the entry that got the slot. The refused entry must
    // not be the first to report.
    EXPECT_EQ(steps.first(), qMakePair(QStringLiteral("com.test.theme"), 0.0));
    EXPECT_TRUE(downloadsLeft().isEmpty());
    // The install records where the package came from. The kind follows from the entry's community
    // flag being false, and the hash is stored as hex text while the entry holds raw bytes.
    const Packages::Origin origin = Packages::originOf("com.test.theme");
    EXPECT_EQ(origin.kind, "reviewed");
    EXPECT_EQ(origin.source, "maker/com.test.theme");
    EXPECT_EQ(origin.sha256, QString::fromLatin1(theme.sha256().toHex()));
    EXPECT_EQ(origin.version, "1.0");
    // Exactly one id: the refused script never got as far as an install.
    EXPECT_EQ(unloaded, QStringList { "com.test.theme" });

    // Promises the bytes do not keep.
    struct Case
    {
        const char* what;
        qint64 sizeDelta;
        bool badHash;
        QString error;
    };
    // The delta changes what the entry promises, not what is served. With -10 the server sends ten
    // bytes more than promised and the size limit stops it; with 10 the transfer ends ten bytes
    // short and fails the comparison afterwards, with the same message as a wrong hash.
    const QList<Case> cases {
        { "larger than listed", -10, false, "the download was larger than the signed extension list says it is" },
        { "smaller than listed", 10, false, "the downloaded extension does not match the signed extension list, so it was deleted" },
        { "other bytes", 0, true, "the downloaded extension does not match the signed extension list, so it was deleted" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh entry for each round, so a changed size or hash does not carry over into the
        // next case.
        extcat::Entry e = entryFor("com.test.script", script, 1);
        e.size += c.sizeDelta;
        // Flipping one bit guarantees a different hash whatever the first byte was, while the size
        // still matches.
        if (c.badHash)
            e.sha256[0] = char(e.sha256[0] ^ 1);
        // Without clearing, the wait below would be satisfied at once by the result of the round
        // before.
        ends.clear();
        extstore::downloadEntry(store, e);
        ASSERT_TRUE(waitFor([&] { return !ends.isEmpty(); }));
        EXPECT_FALSE(ends[0].outcome.installed);
        // This store has no confirm callback, so a package with code could also fail for want of
        // someone to ask. The exact text shows that verification stopped it first.
        EXPECT_EQ(ends[0].outcome.error, c.error);
        EXPECT_TRUE(downloadsLeft().isEmpty());
        EXPECT_FALSE(QDir(home.filePath("com.test.script")).exists());
    }
}

TEST_F(StoreTest, TheArchiveNameKeepsOnlySafeCharacters)
{
    EXPECT_EQ(extstore::archiveFileName("com.test.x", "1.2.3"), "com.test.x-1.2.3.mvpkg");
    // Dots stay and each slash becomes an underscore, so "../../evil" turns into ".._.._evil".
    // With no separator left, the name cannot lead out of the downloads folder.
    EXPECT_EQ(extstore::archiveFileName("../../evil", "1/2"), ".._.._evil-1_2.mvpkg");
    // The replacement works per character, not per UTF-8 byte: "ü" takes two bytes but gives a
    // single underscore.
    EXPECT_EQ(extstore::archiveFileName("a b", "ü"), "a_b-_.mvpkg");
    // The folder is private to the user.
    const QString folder = extstore::downloadsFolder(nullptr);
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_TRUE(folder.endsWith("/Morvellan-extensions"));
    // The mask keeps three permission bits, and the result is 0 only if none of them is set.
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);
}

TEST_F(StoreTest, AClosedOwnerCancelsTheQueuedInstall)
{
    auto* owner = new QObject;
    auto* store = new extstore::Store(owner);
    bool finished = false;
    store->finished = [&](const QString&, const extstore::Outcome&) { finished = true; };
    // Filled by hand to the state of a download that has just ended, so the test needs no request
    // and can pick the exact moment at which the owner goes.
    store->currentId = "com.test.theme";
    store->expect = { "com.test.theme", "1.0", "reviewed", "maker/x", theme.sha256() };
    store->archivePath = theme.path;
    // The download reports its end; the owner (and with it the store) goes before the install runs.
    store->download.onFinished(true, QString());
    delete store;
    delete owner;
    // Gives the queued install its chance to run. Without these passes the checks below would hold
    // merely because nothing had been processed yet.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_FALSE(finished);
    EXPECT_FALSE(QDir(home.filePath("com.test.theme")).exists());
}

TEST_F(StoreTest, AnOwnerClosedDuringTheQuestionIsNotTouchedAfterIt)
{
    auto* owner = new QObject;
    auto* store = new extstore::Store(owner);
    bool finished = false;
    store->finished = [&](const QString&, const extstore::Outcome&) { finished = true; };
    // The archive is deleted when the install ends, so the test hands over a copy and leaves the
    // served script package alone.
    const QString copy = work.filePath("copy.mvpkg");
    ASSERT_TRUE(QFile::copy(script.path, copy));
    store->currentId = "com.test.script";
    store->expect = { "com.test.script", "1.0", "community", "maker/x", script.sha256() };
    store->archivePath = copy;
    // Deletes the store and its owner while the install is waiting for the answer. Whatever the
    // install still needs afterwards, such as the archive path for the cleanup, must not be read
    // from the store.
    store->confirm = [&](const Packages::Package&, const QString&) {
        delete store;
        delete owner;
        return false;
    };
    // A QPointer turns null when its object is destroyed. It gives the wait a condition that does
    // not rely on finished, which must never be called here.
    QPointer<QObject> watch(owner);
    store->download.onFinished(true, QString());
    ASSERT_TRUE(waitFor([&] { return watch.isNull(); }));
    EXPECT_FALSE(finished);
    EXPECT_FALSE(QFileInfo::exists(copy)) << "the archive is still removed";
}

// Calls installArchive directly on packages built in the work folder, so no server or store takes
// part.
class InstallCheck : public StoreFixture
{
protected:
    // The file name and the package id are separate, so several archives can hold versions of one
    // package. Both provides and extra are raw JSON text: a provides value must bring its own
    // quotes, as in R"("theme")".
    Archive make(const QString& name, const QString& id, const QString& provides, const QString& extra = {},
                 const QStringList& files = {}, const QString& version = "1.0")
    {
        return zipPackage(work.path(), work.filePath(name + ".mvpkg"), id, provides, extra, files, version);
    }
    // Returns manifest fields without surrounding braces. Permissions are quoted JSON items;
    // "midiOut" adds ,"permissions":["midiOut"] at the end, and an empty argument leaves the field
    // out altogether.
    QString scriptsExtra(const QString& permissions = {})
    {
        return QStringLiteral(R"("apiLevel":1,"entry":"scripts/main.lua")")
            + (permissions.isEmpty() ? QString() : QStringLiteral(R"(,"permissions":[%1])").arg(permissions));
    }
};

TEST_F(InstallCheck, TheArchiveMustMatchTheListAndItsKind)
{
    const Archive plain = make("plain", "com.test.p", R"("theme")", {}, { "theme.json" });
    const Archive net = make("net", "com.test.net", R"("theme")", R"("permissions":["network"])", { "theme.json" });
    const Archive code = make("code", "com.test.code", R"("scripts")", scriptsExtra(), { "scripts/main.lua" });
    struct Case
    {
        const char* what;
        QString archive;
        // Empty fields are not checked. The link case names neither id nor version and still gets
        // as far as the network rule, and the accepted cases install with an empty hash.
        extstore::Expect expect;
        int confirmAnswer; // -1: no callback
        // A refusal by the user sets declined and leaves error empty, whereas having nobody to ask
        // is an error and not a decline. The cases stopped earlier would have been answered yes,
        // so asked being false shows that the question never came up.
        bool installed, declined, asked;
        QString error;
    };
    const QList<Case> cases {
        { "another id", plain.path, { "com.test.other", "", "reviewed", "", {} }, 1, false, false, false,
          "The package inside is \"com.test.p\", not the \"com.test.other\" the list names, so it was not installed." },
        { "another version", plain.path, { "com.test.p", "2.0", "reviewed", "", {} }, 1, false, false, false,
          "The package inside is version 1.0, not the 2.0 the list names, so it was not installed." },
        { "network, community", net.path, { "com.test.net", "1.0", "community", "", {} }, 1, false, false, false,
          "\"com.test.net\" asks for network access, which only reviewed extensions may have." },
        { "network, link", net.path, { "", "", "link", "o/r@v1", {} }, 1, false, false, false,
          "\"com.test.net\" asks for network access, which only reviewed extensions may have." },
        { "network, reviewed", net.path, { "com.test.net", "1.0", "reviewed", "", {} }, 1, true, false, false, "" },
        { "code, nobody to ask", code.path, { "com.test.code", "1.0", "community", "", {} }, -1, false, false, false,
          "\"com.test.code\" contains code and there was nobody to ask." },
        { "code, declined", code.path, { "com.test.code", "1.0", "community", "", {} }, 0, false, true, true, "" },
        { "code, accepted", code.path, { "com.test.code", "1.0", "community", "", {} }, 1, true, false, true, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString note;
        // Stays empty for -1, which is how installArchive learns that there is nobody to ask.
        extstore::Confirm confirm;
        if (c.confirmAnswer >= 0)
            confirm = [&](const Packages::Package&, const QString& n) {
                note = n;
                return c.confirmAnswer == 1;
            };
        const extstore::Outcome o = extstore::installArchive(c.archive, c.expect, confirm);
        EXPECT_EQ(o.installed, c.installed);
        EXPECT_EQ(o.declined, c.declined);
        EXPECT_EQ(o.asked, c.asked);
        EXPECT_EQ(o.error, c.error);
        if (c.asked)
            EXPECT_EQ(note, "Morvellan hasn't read this one's code yet.");
        if (!c.installed)
            EXPECT_FALSE(QDir(home.filePath(QFileInfo(c.archive).completeBaseName())).exists());
        // Clears what an accepted case installed. Otherwise a later case with the same package
        // would be an update, which can go in without a question.
        Packages::removePackage("com.test.net");
        Packages::removePackage("com.test.code");
    }
}

TEST_F(InstallCheck, UpdatesGoInSilentlyOnlyFromTheSameSource)
{
    const QString perms1 = R"("midiOut")";
    const Archive v1 = make("v1", "com.test.u", R"("scripts")", scriptsExtra(perms1), { "scripts/main.lua" }, "1.0");
    const Archive v2 = make("v2", "com.test.u", R"("scripts")", scriptsExtra(perms1), { "scripts/main.lua" }, "1.1");
    const Archive v2net = make("v2net", "com.test.u", R"("scripts")", scriptsExtra(R"("midiOut","midiIn")"),
                               { "scripts/main.lua" }, "1.1");
    struct Case
    {
        const char* what;
        extstore::Expect first, second;
        QString archive;
        bool asked;
    };
    // An update is silent when the kind is the same, no permission is new and, for links, the
    // repository matches. The tag and letter case do not count: maker/u@v1 and Maker/U@v2 are one
    // repository, other/u@v2 is another.
    const QList<Case> cases {
        { "same kind", { "", "", "community", "maker/u", {} }, { "", "", "community", "maker/u", {} }, v2.path, false },
        { "a new permission", { "", "", "community", "maker/u", {} }, { "", "", "community", "maker/u", {} }, v2net.path, true },
        { "another kind", { "", "", "community", "maker/u", {} }, { "", "", "reviewed", "maker/u", {} }, v2.path, true },
        { "link, same repository", { "", "", "link", "maker/u@v1", {} }, { "", "", "link", "Maker/U@v2", {} }, v2.path, false },
        { "link, another repository", { "", "", "link", "maker/u@v1", {} }, { "", "", "link", "other/u@v2", {} }, v2.path, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int asks = 0;
        const extstore::Confirm yes = [&](const Packages::Package&, const QString&) {
            ++asks;
            return true;
        };
        ASSERT_TRUE(extstore::installArchive(v1.path, c.first, yes).installed);
        // The first install of a package with code asks as well; only the questions of the update
        // are to be counted.
        asks = 0;
        const extstore::Outcome o = extstore::installArchive(c.archive, c.second, yes);
        EXPECT_TRUE(o.installed) << o.error.toStdString();
        EXPECT_TRUE(o.updated);
        EXPECT_EQ(o.asked, c.asked);
        EXPECT_EQ(asks, c.asked ? 1 : 0);
        // Neither Expect names a version, so the recorded 1.1 comes from the package itself.
        EXPECT_EQ(Packages::originOf("com.test.u").version, "1.1");
        Packages::removePackage("com.test.u");
        // The recorded origin is dropped along with the package, so the next round's first install
        // is not measured against this round's source.
        Packages::forgetOrigin("com.test.u");
    }
}

TEST_F(InstallCheck, AScriptThatDoesNotStartIsReportedButInstalled)
{
    const Archive code = make("code", "com.test.code", R"("scripts")", scriptsExtra(), { "scripts/main.lua" });
    // Makes the script launch fail. The message must end up in scriptError while installed stays
    // true, so a caller that looks only at installed would miss it.
    launchAnswer = { false, "'com.test.code' threw while loading" };
    const extstore::Outcome o = extstore::installArchive(
        code.path, { "com.test.code", "1.0", "reviewed", "", {} }, [](const Packages::Package&, const QString& note) {
            EXPECT_TRUE(note.isEmpty()) << "a reviewed entry has no note";
            return true;
        });
    EXPECT_TRUE(o.installed);
    EXPECT_EQ(o.scriptError, "'com.test.code' threw while loading");
    EXPECT_EQ(o.name, "com.test.code");
}

TEST(ExtensionEntry, InstallStateAgainstThePackages)
{
    Packages::Package installed;
    installed.id = "com.test.e";
    installed.version = "1.2";
    installed.valid = installed.compatible = installed.enabled = true;
    // Differs from the installed package only in valid, which is enough for it not to count as
    // installed.
    Packages::Package loser = installed;
    loser.valid = false;
    Packages::Package threeParts = installed;
    threeParts.version = "1.2.0";
    struct Case
    {
        const char* what;
        QString version;
        int minBuild;
        bool code;
        int api;
        QList<Packages::Package> packages;
        // 0 is not installed, 1 is installed at this version or a newer one, 2 is an update that
        // can go in, and 3 is an update that this program cannot take.
        int state;
    };
    // Versions compare part by part as numbers, with a missing part read as zero: 1.1.9 is older
    // than 1.2, and 1.2.0 equals 1.2. The build requirement matters only once the entry is newer,
    // so 1.2 with build 30 stays at 1. The API level holds back code but not data: at level 15 the
    // same update gives 3 with code and 2 without.
    const QList<Case> cases {
        { "not installed", "1.0", 0, false, 0, {}, 0 },
        { "current", "1.2", 0, false, 0, { installed }, 1 },
        { "newer installed", "1.1.9", 0, false, 0, { installed }, 1 },
        { "update", "1.3", 0, false, 0, { installed }, 2 },
        { "lost a conflict", "1.2", 0, false, 0, { loser }, 0 },
        { "build 23", "1.3", 23, false, 0, { installed }, 3 },
        { "code at level 15", "1.3", 0, true, 15, { installed }, 3 },
        { "data at level 15", "1.3", 0, false, 15, { installed }, 2 },
        { "1.2.0 against 1.2", "1.2", 0, false, 0, { threeParts }, 1 },
        { "1.2.0 against 1.3.0", "1.3.0", 0, false, 0, { threeParts }, 2 },
        { "1.3.0 needs build 23", "1.3.0", 23, false, 0, { threeParts }, 3 },
        { "current with build 30", "1.2", 30, false, 0, { threeParts }, 1 },
        { "data at level 20", "1.0", 0, false, 20, {}, 0 },
    };
    for (const Case& c : cases) {
        extcat::Entry e;
        e.id = "com.test.e";
        e.version = c.version;
        e.minBuild = c.minBuild;
        e.code = c.code;
        e.apiLevel = c.api;
        EXPECT_EQ(e.installState(c.packages), c.state) << c.what;
    }
}

TEST(ExtensionLink, GithubLinksParse)
{
    struct Case
    {
        QString link;
        bool ok;
        QString owner, repo, tag;
    };
    // Surrounding spaces are dropped, and a tag can come from "@v1.2" or from a releases/tag path.
    // A releases page or releases/latest leaves the tag empty, just like a plain maker/tool. Two
    // dots are refused as owner and as repository.
    const QList<Case> cases {
        { "maker/tool", true, "maker", "tool", "" },
        { "  maker/tool@v1.2 ", true, "maker", "tool", "v1.2" },
        { "https://github.com/maker/tool/releases/tag/v2", true, "maker", "tool", "v2" },
        { "https://github.com/maker/tool/releases/latest", true, "maker", "tool", "" },
        { "http://github.com/maker/tool/releases", true, "maker", "tool", "" },
        { "maker/../tool", false, "", "", "" },
        { "../tool", false, "", "", "" },
        { "justaname", false, "", "", "" },
    };
    for (const Case& c : cases) {
        QString owner, repo, tag, error;
        EXPECT_EQ(extstore::parseGithubLink(c.link, owner, repo, tag, &error), c.ok) << c.link.toStdString();
        // The parsed parts are compared only on success; nothing here fixes what the output
        // arguments hold after a refusal.
        if (c.ok)
            EXPECT_EQ(QStringList({ owner, repo, tag }), QStringList({ c.owner, c.repo, c.tag }));
    }
}

} // namespace
