// The store's texts and readers: an entry's description, versions, tier
// words, the strict extension list, the catalogue summary of the self-check,
// and release lookups against GitHub answers served from 127.0.0.1.
#include "StoreTestSupport.h"

#include "extensions/packages/PackageState.h"

using namespace storetest;

namespace {

// Checks the store from its plain text helpers up to whole downloads. Hand-built entries go
// through the description, version and label functions; signed lists go through the strict reader,
// which hands back either all entries or none with one error sentence; and a summary compares
// entries with packages in a temporary home. The release lookups point the GitHub address at a
// local server and collect each result through the store's finished callback, which must be set
// before a lookup starts.
extcat::Entry sized(qint64 size)
{
    extcat::Entry e;
    e.version = "1.0";
    e.size = size;
    return e;
}

TEST(StoreTexts, DescriptionSizesVersionsAndTiers)
{
    // Kilobytes are cut and never fall below 1, so 999999 gives 999 KB and 0 gives 1 KB. Megabytes
    // are rounded to one decimal: 1250000 is exactly 1.25 and goes up to 1.3.
    for (const auto& [size, text] : QList<std::pair<qint64, QString>> {
             { 999999, "999 KB" }, { 500, "1 KB" }, { 0, "1 KB" }, { 1000000, "1.0 MB" }, { 1250000, "1.3 MB" } })
        EXPECT_EQ(extstore::describeEntry(sized(size)), QStringLiteral("Version 1.0, %1 download\nData only, no code").arg(text))
            << size;
    extcat::Entry e = sized(2500);
    e.blurb = "Chords as you play";
    e.author = "Studio";
    e.community = true;
    e.source = "studio/tools@release-2";
    e.code = true;
    e.permissions = QStringList { "files", "midi" };
    // Pins the order of the lines as well as their words. The source loses its tag, so
    // studio/tools@release-2 is shown as the repository alone, and 2500 bytes are cut to 2 KB.
    EXPECT_EQ(extstore::describeEntry(e), "Chords as you play\nVersion 1.0, 2 KB download\nBy Studio\n"
                                          "From github.com/studio/tools\nContains code (a script)\nAsks for: files, midi");
    // The source is still set here; clearing the community flag alone removes the line.
    e.community = false;
    EXPECT_FALSE(extstore::describeEntry(e).contains("From ")) << "only community entries name their repository";

    struct Versions
    {
        const char* a;
        const char* b;
        int order;
    };
    for (const Versions& v : { Versions { "1.10", "1.9", 1 }, Versions { "1.2", "1.2.0", 0 }, Versions { "1.2.0.7", "1.2", 0 },
                               Versions { "0.9", "1.0", -1 }, Versions { "2.beta", "2.0", 0 } }) {
        EXPECT_EQ(Packages::compareVersions(v.a, v.b), v.order) << v.a << " " << v.b;
        // Swapping the arguments must flip the sign, or an update could be offered in both
        // directions.
        EXPECT_EQ(Packages::compareVersions(v.b, v.a), -v.order) << v.b << " " << v.a;
    }
    EXPECT_EQ(extstore::tierWord(true), "community");
    EXPECT_EQ(extstore::tierWord(false), "reviewed");

    extcat::Entry kind;
    // With a capital T this matches no known category, so the label comes from what the entry
    // provides. The lower-case panels below matches and wins although provides is unchanged.
    kind.category = "Themes";
    kind.provides = QStringList { "layout" };
    EXPECT_EQ(extstore::kindLabel(kind), "layouts") << "categories are compared with case";
    kind.category = "panels";
    EXPECT_EQ(extstore::kindLabel(kind), "panels");
}

class ListReader : public StoreFixture
{
protected:
    // The smallest entry the reader accepts as data. Each test changes one thing in it, so a
    // refusal can be traced to that change.
    QJsonObject good(const QString& id) const
    {
        return QJsonObject { { "id", id },
                             { "name", "Name " + id },
                             { "version", "1.0" },
                             { "kind", "data" },
                             { "size", 1000 },
                             { "sha256", QString(64, QLatin1Char('a')) },
                             { "url", "https://example.org/" + id + ".mvpkg" },
                             { "tier", "reviewed" } };
    }
    QList<extcat::Entry> read(const QJsonArray& entries, QString* error, const QJsonObject& top = {})
    {
        QJsonObject payload { { "kind", "extensions" }, { "format", 1 }, { "extensions", entries } };
        // Inserting an existing key replaces its value, so a test can swap the kind or format of
        // the payload before it is signed.
        for (auto it = top.begin(); it != top.end(); ++it)
            payload.insert(it.key(), it.value());
        // The envelope is signed after the changes, so refusals come from the content and not from
        // the signature. The second argument is the base for relative download addresses.
        return extstore::readExtensionList(key.envelope(QJsonDocument(payload).toJson()), QUrl("https://lists.example.org/x/list.json"),
                                           error);
    }
};

TEST_F(ListReader, OneBadEntryRefusesTheWholeList)
{
    // Builds a good entry and applies the changes. An undefined value takes the key out, which is
    // how a case leaves out a field.
    auto with = [this](const QString& id, std::initializer_list<std::pair<QString, QJsonValue>> changes) {
        QJsonObject o = good(id);
        for (const auto& [k, v] : changes)
            if (v.isUndefined())
                o.remove(k);
            else
                o.insert(k, v);
        return o;
    };
    // Keeps the example.org address from good(), a different host from lists.example.org, and so
    // passes as hosted by its author. The refused case below uses c.mvpkg, which resolves to the
    // list's own server.
    const QJsonObject community = with("c", { { "tier", "community" }, { "source", "studio/tools@v2" },
                                              { "permissions", QJsonArray { "files", "midi" } } });
    struct Case
    {
        const char* what;
        QJsonObject second;
        QString error;
    };
    // Each bad entry stands second, and positions count from 1, hence "entry 2". A version of
    // blanks counts as missing. The size limit is inclusive: 64 * 1024 * 1024 = 67108864 passes
    // and one byte more fails. 1e300 does not fit a 64-bit integer, so the range has to be checked
    // while the value is still a double.
    const QList<Case> cases {
        { "accented id", with("ünï.côde", {}), "" },
        { "leading point", with(".x", {}), "entry 2 (.x) has an unusable id" },
        { "two points", with("a..b", {}), "entry 2 (a..b) has an unusable id" },
        { "slash", with("a/b", {}), "entry 2 (a/b) has an unusable id" },
        { "129 characters", with(QString(129, 'a'), {}), QStringLiteral("entry 2 (%1) has an unusable id").arg(QString(129, 'a')) },
        { "no id", with("", {}), "entry 2 (no id) has an unusable id" },
        { "twice", good("first"), "entry 2 (first) is listed twice" },
        { "no version", with("v", { { "version", "  " } }), "entry 2 (v) has no name or version" },
        { "other kind", with("k", { { "kind", "skin" } }), "entry 2 (k) is neither code nor data" },
        { "code without level", with("k", { { "kind", "code" } }), "entry 2 (k) carries code but names no API level" },
        { "data without level", with("k", { { "apiLevel", 0 } }), "" },
        { "64 MiB", with("s", { { "size", 67108864 } }), "" },
        { "past 64 MiB", with("s", { { "size", 67108865 } }), "entry 2 (s) has an impossible size" },
        { "far past any size", with("s", { { "size", 1e300 } }), "entry 2 (s) has an impossible size" },
        { "short digest", with("h", { { "sha256", "abcd" } }), "entry 2 (h) has no SHA-256" },
        { "negative build", with("b", { { "minBuild", -1 } }), "entry 2 (b) has a negative minBuild" },
        { "plain http", with("u", { { "url", "http://example.org/u.mvpkg" } }), "entry 2 (u) has a download address that is not https" },
        { "reviewed without source", with("r", {}), "" },
        { "reviewed bad source", with("r", { { "source", "studio/tools" } }), "entry 2 (r) names a malformed source" },
        { "community", community, "" },
        { "community on the list's server", with("c", { { "tier", "community" }, { "source", "studio/tools@v2" }, { "url", "c.mvpkg" } }),
          "entry 2 (c) is community but not hosted by its author" },
        { "community without tag", with("c", { { "tier", "community" }, { "source", "studio/tools" } }),
          "entry 2 (c) is community but names no owner/repo@tag" },
        { "community with network", with("c", { { "tier", "community" }, { "source", "studio/tools@v2" },
                                                { "permissions", QJsonArray { "files", "network" } } }),
          "entry 2 (c) is community and asks for network access" },
        { "no tier", with("t", { { "tier", QJsonValue(QJsonValue::Undefined) } }), "entry 2 (t) has an unknown tier" },
    };
    for (const Case& c : cases) {
        // Starts with old text so that an accepted list is shown to clear the error, not just to
        // leave it alone.
        QString error = "stale";
        const QList<extcat::Entry> entries = read({ good("first"), c.second }, &error);
        EXPECT_EQ(error, c.error) << c.what;
        // A refusal also drops the good first entry; callers never get a partial list.
        EXPECT_EQ(entries.size(), c.error.isEmpty() ? 2 : 0) << c.what;
    }
    QString error;
    const QJsonObject noIdThird = with("", {});
    read({ good("a"), good("b"), noIdThird }, &error);
    EXPECT_EQ(error, "entry 3 (no id) has an unusable id");
    // No entries are needed here: the kind and format of the payload are enough to refuse it.
    read({}, &error, { { "kind", "packs" } });
    EXPECT_EQ(error, "the extension list is not an extension list");
    read({}, &error, { { "format", 2 } });
    EXPECT_EQ(error, "the extension list is a newer format than this build understands");
    // Correctly signed and well-formed, but an array: the payload has to be an object, and
    // anything else is reported as invalid JSON.
    extstore::readExtensionList(key.envelope("[1,2]"), QUrl(), &error);
    EXPECT_EQ(error, "the extension list is not valid JSON");
}

TEST_F(ListReader, FieldsFeaturedRanksAndLenientPictures)
{
    QJsonArray list;
    for (const auto& [id, featured] : QList<std::pair<QString, QJsonValue>> {
             { "three", 3 }, { "half", 2.5 }, { "small", 0.5 }, { "yes", true }, { "no", false }, { "text", "1" } }) {
        QJsonObject o = good(id);
        o.insert("featured", featured);
        list.append(o);
    }
    QJsonObject full = good("full");
    // Resolved against the list's address: from /x/list.json, one folder up leads to
    // /files/full.mvpkg.
    full.insert("url", "../files/full.mvpkg");
    full.insert("tier", "reviewed");
    full.insert("kind", "code");
    full.insert("apiLevel", 3);
    // The blank and the line break are skipped when the Base64 is decoded, so a picture wrapped
    // over several lines still loads.
    full.insert("thumb", "iVBO Rw0K\n");
    // A permission that is not text stays in the list as an empty string, so the number of
    // permissions does not shrink unnoticed.
    full.insert("permissions", QJsonArray { "files", 7 });
    // Fractions of a byte are cut, giving 1234.
    full.insert("size", 1234.9);
    list.append(full);
    QString error;
    const QList<extcat::Entry> entries = read(list, &error);
    ASSERT_EQ(entries.size(), 7) << error.toStdString();
    // In the order of the values above: 3 keeps its rank, 2.5 is featured but has no whole rank
    // and gets 0, 0.5 is too small to feature, and a plain true ranks 1000. False and the text "1"
    // do not feature; text is not turned into a number.
    const QList<std::pair<bool, int>> ranks { { true, 3 }, { true, 0 }, { false, 0 }, { true, 1000 }, { false, 0 }, { false, 0 } };
    for (int i = 0; i < ranks.size(); ++i) {
        EXPECT_EQ(entries[i].featured, ranks[i].first) << i;
        EXPECT_EQ(entries[i].featuredRank, ranks[i].second) << i;
    }
    const extcat::Entry& f = entries[6];
    EXPECT_EQ(f.url, QUrl("https://lists.example.org/files/full.mvpkg"));
    EXPECT_TRUE(f.code);
    EXPECT_EQ(f.apiLevel, 3);
    EXPECT_EQ(f.size, 1234);
    EXPECT_EQ(f.thumb, QByteArray::fromBase64("iVBORw0K"));
    EXPECT_EQ(f.permissions, (QStringList { "files", "" }));
    EXPECT_FALSE(f.community);
}

TEST_F(ListReader, TheSummaryTellsEachEntrysStateAgainstTheInstalledPackages)
{
    pkgtest::makePackage(home.path(), "current", pkgtest::manifest("com.test.current", R"("theme")", {}), { "theme.json" });
    QByteArray older = pkgtest::manifest("com.test.older", R"("theme")", {});
    // Works only while the manifest spells the version exactly like this, without spaces. If
    // nothing were replaced, the package would count as current and the expected Update would
    // fail.
    older.replace("\"version\":\"1.0\"", "\"version\":\"0.9\"");
    pkgtest::makePackage(home.path(), "older", older, { "theme.json" });
    pkgtest::makePackage(home.path(), "off", pkgtest::manifest("com.test.off", R"("theme")", {}), { "theme.json" });
    Packages::setBundledEnabled("com.test.off", true); // switched off: counts as not there
    auto entry = [](const QString& id, const QString& version, int minBuild) {
        extcat::Entry e;
        e.id = id;
        e.name = id;
        e.version = version;
        e.minBuild = minBuild;
        return e;
    };
    extcat::Entry community = entry("com.test.new", "1.0", 0);
    community.community = true;
    community.code = true;
    // The level alone decides this entry's state: it asks for no minimum build, yet NeedsNewer is
    // expected.
    community.apiLevel = 15;
    community.source = "maker/new@v1";
    // The same package appears twice, with minimum builds 0 and 23, and only the second needs a
    // newer program. The first entry asks for build 30 and still reads Installed, so an up-to-date
    // package is recognised before the build is considered.
    const QJsonArray summary = extstore::catalogueSummary(
        { entry("com.test.current", "1.0", 30), entry("com.test.older", "1.0", 0), entry("com.test.older", "1.0", 23),
          entry("com.test.absent", "1.0", 0), community, entry("com.test.off", "1.0", 0) });
    ASSERT_EQ(summary.size(), 6);
    const QStringList states { "Installed", "Update", "NeedsNewer", "Get", "NeedsNewer", "Get" };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(summary[i].toObject().value("state").toString(), states[i]) << i;
    // The community entry, fifth of the six; the switched-off package comes after it.
    const QJsonObject last = summary[4].toObject();
    EXPECT_EQ(last.value("tier").toString(), "community");
    EXPECT_EQ(last.value("source").toString(), "maker/new@v1");
    EXPECT_TRUE(last.value("code").toBool());
    EXPECT_EQ(last.value("version").toString(), "1.0");
}

/** A store whose GitHub is the served folder (or a status path of the server). */
class GithubLookups : public StoreFixture, protected ServedPackages
{
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        // A fatal assertion in a helper only leaves that helper. This wrapper stops the set-up
        // too, so no test runs without a server.
        ASSERT_NO_FATAL_FAILURE(servePackages(work));
    }
    void TearDown() override
    {
        // The variable belongs to the whole process and would send later lookups to a server that
        // is gone.
        qunsetenv("MORVELLAN_GITHUB_API");
        server.reset();
        StoreFixture::TearDown();
    }
    // Writes the answer to the path a lookup will request, with just the tag and the assets.
    void release(const QString& path, const QJsonArray& assets, const QString& tag = "v2")
    {
        pkgtest::writeFile(served + path, QJsonDocument(QJsonObject { { "tag_name", tag }, { "assets", assets } }).toJson());
    }
    // The size is what the answer claims, independent of the file behind it, so a test can make
    // the two disagree.
    QJsonObject asset(const QString& name, const QString& file, qint64 size)
    {
        return QJsonObject { { "name", name }, { "size", double(size) }, { "browser_download_url", server->url(file) } };
    }
    // Runs one lookup to its end and returns the id and outcome given to finished. The address is
    // set before the store is made, and the store lives only for this call, so no state carries
    // over to the next lookup.
    std::pair<QString, extstore::Outcome> lookUp(const QString& api, const QString& text)
    {
        qputenv("MORVELLAN_GITHUB_API", api.toUtf8());
        QObject owner;
        extstore::Store store(&owner);
        std::pair<QString, extstore::Outcome> end;
        bool done = false;
        store.finished = [&](const QString& id, const extstore::Outcome& o) {
            end = { id, o };
            done = true;
        };
        extstore::fetchGithubRelease(store, text);
        // The fatal ASSERT macros need a void function, so a time-out is noted here and a default
        // outcome is returned.
        EXPECT_TRUE(waitFor([&] { return done; })) << text.toStdString();
        return end;
    }
};

TEST_F(GithubLookups, RefusalsAndMissingReleasesAreSentences)
{
    struct Case
    {
        QString api;
        QString text;
        QString error;
    };
    // No release files are written in this test, so requests below gh find nothing. The status
    // paths answer with that code, and 403 and 429 share one sentence.
    const QList<Case> cases {
        { server->url("status/403"), "maker/tool", "GitHub refused the request for now (too many requests). Try again in a while." },
        { server->url("status/429"), "maker/tool", "GitHub refused the request for now (too many requests). Try again in a while." },
        { server->url("gh//"), "maker/tool", "GitHub has no release for maker/tool." },
        { server->url("gh"), "maker/tool@v9", "GitHub has no release for maker/tool called v9." },
        { server->url("gh"), "gitlab.com/maker/tool", "Only GitHub links can be installed this way." },
    };
    for (const Case& c : cases) {
        const auto [id, outcome] = lookUp(c.api, c.text);
        EXPECT_EQ(id, "link");
        EXPECT_FALSE(outcome.installed);
        EXPECT_EQ(outcome.error, c.error) << c.text.toStdString();
    }
    // Only the case with the address gh// asks for the latest release, so this hit shows that
    // trailing slashes are removed before the path is added.
    EXPECT_TRUE(server->hits().contains("/gh/repos/maker/tool/releases/latest")) << server->hits().join(",").toStdString();
    EXPECT_TRUE(downloadsLeft().isEmpty());
}

TEST_F(GithubLookups, AReleaseIsDownloadedWithTheSizeGithubGaveAndRecordedAsALink)
{
    // The archive is passed over for its ending, which leaves one package, and Tool.MVPKG is
    // recognised in spite of its capitals.
    release("/gh/repos/maker/tool/releases/latest",
            { asset("Source.tar.gz", "theme.mvpkg", 10), asset("Tool.MVPKG", "theme.mvpkg", theme.bytes.size()) });
    release("/gh/repos/maker/wrong/releases/latest", { asset("tool.mvpkg", "theme.mvpkg", theme.bytes.size() + 1) });
    // The file carries the encoded name: the percent sign in the tag v%2 is sent as %25, which
    // gives v%252. The sizes of 1 never matter, since two packages are refused before any
    // download.
    release("/gh/repos/maker/two/releases/tags/v%252", { asset("a.mvpkg", "theme.mvpkg", 1), asset("b.mvpkg", "theme.mvpkg", 1) });

    const auto [id, outcome] = lookUp(server->url("gh"), "https://www.github.com/maker/tool.git");
    EXPECT_EQ(id, "link");
    EXPECT_TRUE(outcome.installed) << outcome.error.toStdString();
    // The package's own id, read from what was installed; the id passed to finished stays "link".
    EXPECT_EQ(outcome.id, "com.test.theme");
    const Packages::Origin origin = Packages::originOf("com.test.theme");
    EXPECT_EQ(origin.kind, "link");
    EXPECT_EQ(origin.source, "maker/tool@v2");
    // The release answer gives a size but no digest, so there is none to record.
    EXPECT_TRUE(origin.sha256.isEmpty());
    EXPECT_TRUE(downloadsLeft().isEmpty());

    const auto [id2, wrong] = lookUp(server->url("gh"), "maker/wrong");
    // The answer promised one byte more than the server sends.
    EXPECT_EQ(wrong.error, "the downloaded package does not match the size GitHub gave, so it was deleted") << wrong.error.toStdString();
    EXPECT_TRUE(downloadsLeft().isEmpty());
    const auto [id3, two] = lookUp(server->url("gh"), "maker/two@v%2");
    EXPECT_EQ(two.error, "That release has several packages (a.mvpkg, b.mvpkg). Paste the link of the one you want.");
}

TEST_F(GithubLookups, ASecondRequestWhileOneRunsIsRefusedForItAlone)
{
    release("/gh/repos/maker/tool/releases/latest", { asset("tool.mvpkg", "theme.mvpkg", theme.bytes.size()) });
    qputenv("MORVELLAN_GITHUB_API", server->url("gh").toUtf8());
    QObject owner;
    extstore::Store store(&owner);
    QList<std::pair<QString, extstore::Outcome>> ends;
    store.finished = [&](const QString& id, const extstore::Outcome& o) { ends.append({ id, o }); };
    extstore::fetchGithubRelease(store, "maker/tool");
    // An id is enough, because the busy store refuses the entry before its other fields matter.
    extcat::Entry e;
    e.id = "com.test.script";
    extstore::downloadEntry(store, e);
    extstore::fetchGithubRelease(store, "maker/tool");
    // Both refusals arrive inside the calls themselves, before the event loop has run, while the
    // first lookup is still open.
    ASSERT_EQ(ends.size(), 2);
    EXPECT_EQ(ends[0].first, "com.test.script");
    EXPECT_EQ(ends[0].second.error, "another extension is still downloading");
    EXPECT_EQ(ends[1].first, "link");
    EXPECT_EQ(ends[1].second.error, "another extension is still downloading");
    // Refusing the others must not clear the id of the one that runs, or its result could not be
    // matched.
    EXPECT_EQ(store.currentId, "link");
    // The third result belongs to the first request, which finishes as if nothing had come
    // between.
    ASSERT_TRUE(waitFor([&] { return ends.size() == 3; }));
    EXPECT_TRUE(ends[2].second.installed) << ends[2].second.error.toStdString();
}

} // namespace
