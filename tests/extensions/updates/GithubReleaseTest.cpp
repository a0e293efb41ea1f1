// GitHub release answers read down to one package, the API address they are asked
// at, and a store's link lookup against a release answer served on 127.0.0.1.

#include "extensions/store/ExtensionStore.h"
#include "extensions/updates/GithubRelease.h"
#include "tests/extensions/updates/UpdateTestSupport.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QObject>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Size is a QJsonValue, not a number, so that a case can give text or a fraction. Passing
// Undefined leaves the member out, which makes "no size" a different answer from size 0.
QJsonObject asset(const QString& name, const QJsonValue& size, const QString& url)
{
    QJsonObject a { { "name", name }, { "browser_download_url", url } };
    if (!size.isUndefined())
        a.insert(QStringLiteral("size"), size);
    return a;
}

// Builds only the two members these tests depend on, the tag and the asset list. The result is the
// raw bytes of an answer, so it can go straight to the reader or be served by the local server.
QByteArray releaseAnswer(const QString& tag, const QJsonArray& assets)
{
    return QJsonDocument(QJsonObject { { "tag_name", tag }, { "assets", assets } }).toJson(QJsonDocument::Compact);
}

/** Sets or clears one variable for a scope and puts the old value back. */
class EnvValue
{
public:
    // Without a value the variable is removed; with an empty one it stays set but blank. The name
    // is kept as a pointer and read again in the destructor, so it must outlive the object, as a
    // string literal does.
    EnvValue(const char* name, std::optional<QByteArray> value) : m_name(name)
    {
        // qgetenv gives an empty array both for an unset variable and for a blank one, so the set
        // test is needed to restore the right one of the two.
        if (qEnvironmentVariableIsSet(name))
            m_old = qgetenv(name);
        value ? qputenv(name, *value) : qunsetenv(name);
    }
    ~EnvValue() { m_old ? qputenv(m_name, *m_old) : qunsetenv(m_name); }

private:
    const char* m_name;
    // Stays empty when the variable did not exist before, and the destructor then removes it
    // again.
    std::optional<QByteArray> m_old;
};

// Ends in a slash, so a file name can be added directly. The last part of the finished address is
// then the asset's name, which the package test reads back with fileName().
const QString kUrl = QStringLiteral("https://github.com/maker/tool/releases/download/v1/");

} // namespace

// Compares each link with either its four parts or the exact text of its refusal. The parts of a
// refused link are not looked at.
TEST(GithubRelease, LinkTable)
{
    struct Case {
        QString text;
        QString error; // empty: accepted
        // An empty tag means that the link names no release. Links ending in /releases and
        // /releases/latest are expected to read that way too, so "latest" is not taken as a tag.
        // Only a download link fills the asset.
        QString owner, repo, tag, asset;
    };
    const QString notALink = "That is not an owner/repo or a GitHub release link.";
    const QString notARelease = "That GitHub link is not a release.";
    const QString otherHost = "Only GitHub links can be installed this way.";
    // The owner's length is tested on both sides of its limit: 39 letters are accepted and 40
    // refused. Spaces around the link, the letter case of scheme and host, a final slash, ".git",
    // the query and the fragment must not change the parts, so ".../releases/tag/v2?x=1#notes"
    // gives tag v2.
    const QList<Case> cases {
        { "maker/tool", "", "maker", "tool", "", "" },
        { "github.com/maker/tool", "", "maker", "tool", "", "" },
        { "  https://www.github.com/maker/tool.git ", "", "maker", "tool", "", "" },
        { "HTTP://GITHUB.COM/maker/tool/", "", "maker", "tool", "", "" },
        { "maker/tool@v1.2", "", "maker", "tool", "v1.2", "" },
        { "https://github.com/maker/tool/releases/tag/v2?x=1#notes", "", "maker", "tool", "v2", "" },
        { "https://github.com/maker/tool/releases/download/v2/tool-2.mvpkg", "", "maker", "tool", "v2", "tool-2.mvpkg" },
        { "https://github.com/maker/tool/releases", "", "maker", "tool", "", "" },
        { "https://github.com/maker/tool/releases/latest", "", "maker", "tool", "", "" },
        { "https://github.com/maker/tool/tree/main", notARelease, "", "", "", "" },
        { "https://github.com/maker/tool/releases/tag", notARelease, "", "", "", "" },
        { "https://github.com/maker/tool/releases/download/v2", notARelease, "", "", "", "" },
        { "maker/../tool", notARelease, "", "", "", "" },
        { "https://gitlab.com/maker/tool", otherHost, "", "", "", "" },
        { "../tool", otherHost, "", "", "", "" },
        { "justaname", notALink, "", "", "", "" },
        { QString(40, 'a') + "/tool", notALink, "", "", "", "" },
        { QString(39, 'a') + "/tool", "", QString(39, 'a'), "tool", "", "" },
        { "ma_ker/tool", notALink, "", "", "", "" },
        { "maker/..", notALink, "", "", "", "" },
        { "   ", "Type owner/repo or paste a GitHub release link.", "", "", "", "" },
    };
    for (const Case& c : cases) {
        // Adds the link to the message of a failed check, since all rows share the same lines
        // below.
        SCOPED_TRACE(c.text.toStdString());
        const extstore::GithubLink link = extstore::parseGithubLink(c.text);
        EXPECT_EQ(link.ok, c.error.isEmpty());
        EXPECT_EQ(link.error, c.error);
        // Comparing the parts as one list prints all four when a single one is wrong.
        if (link.ok)
            EXPECT_EQ(QStringList({ link.owner, link.repo, link.tag, link.asset }),
                      QStringList({ c.owner, c.repo, c.tag, c.asset }));
    }
}

// Feeds answers to the reader without any network. A row is accepted when its error text is empty,
// and then the tag, name, size and address are checked as well.
TEST(GithubRelease, PicksTheOnePackageOrSaysWhyNot)
{
    struct Case {
        const char* what;
        QByteArray body;
        // The exact name of the file wanted, or empty to let the reader look for the only package.
        // A wanted name is matched with its letter case and may have another ending, as the
        // tool.zip row shows.
        QString wanted;
        QString error; // empty: accepted
        QString name;
        qint64 size;
    };
    // Both endings count as packages although one is in capitals. The sizes differ, 10 and 20, so
    // a result of 20 for b.MVPKG shows that the size came from the entry that was asked for.
    const QJsonArray two { asset("a.mvpkg", 10, kUrl + "a.mvpkg"), asset("b.MVPKG", 20, kUrl + "b.MVPKG") };
    // The largest size taken is 64 * 1024 * 1024 = 67108864 bytes; 67108865 is refused. Sizes that
    // are zero, missing, text or fractional share the refusal for a package that is too large.
    // Plain http passes only in the row whose address is 127.0.0.1.
    const QList<Case> cases {
        { "not JSON", "<html>", "", "GitHub's answer could not be read.", "", 0 },
        { "an empty object", "{}", "", "GitHub's answer could not be read.", "", 0 },
        { "an array", "[{\"tag_name\":\"v1\"}]", "", "GitHub's answer could not be read.", "", 0 },
        { "capital ending beside a source archive",
          releaseAnswer("v1", { asset("source.zip", 5, kUrl + "source.zip"), asset("Tool.MVPKG", 1234, kUrl + "Tool.MVPKG") }),
          "", "", "Tool.MVPKG", 1234 },
        { "no package file", releaseAnswer("v1", { asset("source.zip", 5, kUrl + "source.zip") }), "",
          "That release has no .mvpkg file.", "", 0 },
        { "two packages, none asked for", releaseAnswer("v1", two), "",
          "That release has several packages (a.mvpkg, b.MVPKG). Paste the link of the one you want.", "", 0 },
        { "two packages, one asked for", releaseAnswer("v1", two), "b.MVPKG", "", "b.MVPKG", 20 },
        { "the asked name differs in case", releaseAnswer("v1", two), "B.MVPKG",
          "That release has no file called B.MVPKG.", "", 0 },
        { "an asked file of any ending", releaseAnswer("v1", { asset("tool.zip", 7, kUrl + "tool.zip") }), "tool.zip",
          "", "tool.zip", 7 },
        { "http to another machine", releaseAnswer("v1", { asset("t.mvpkg", 9, "http://example.com/t.mvpkg") }), "",
          "The package's download address is not https.", "", 0 },
        { "no address", releaseAnswer("v1", { asset("t.mvpkg", 9, "") }), "",
          "The package's download address is not https.", "", 0 },
        { "http to this machine", releaseAnswer("v1", { asset("t.mvpkg", 9, "http://127.0.0.1:9/t.mvpkg") }), "", "",
          "t.mvpkg", 9 },
        { "size 0", releaseAnswer("v1", { asset("t.mvpkg", 0, kUrl + "t.mvpkg") }), "",
          "The package is too large to install.", "", 0 },
        { "no size", releaseAnswer("v1", { asset("t.mvpkg", QJsonValue::Undefined, kUrl + "t.mvpkg") }), "",
          "The package is too large to install.", "", 0 },
        { "a size as text", releaseAnswer("v1", { asset("t.mvpkg", "12", kUrl + "t.mvpkg") }), "",
          "The package is too large to install.", "", 0 },
        { "a fractional size", releaseAnswer("v1", { asset("t.mvpkg", 1.5, kUrl + "t.mvpkg") }), "",
          "The package is too large to install.", "", 0 },
        { "64 MiB", releaseAnswer("v1", { asset("t.mvpkg", 67108864.0, kUrl + "t.mvpkg") }), "", "", "t.mvpkg",
          67108864 },
        { "one byte more", releaseAnswer("v1", { asset("t.mvpkg", 67108865.0, kUrl + "t.mvpkg") }), "",
          "The package is too large to install.", "", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const upd::GithubRelease r = upd::readGithubRelease(c.body, c.wanted);
        EXPECT_EQ(r.ok, c.error.isEmpty());
        EXPECT_EQ(r.error, c.error);
        // A refused answer promises nothing about its other fields, so they are not compared.
        if (!r.ok)
            continue;
        // Every accepted row was built with the tag v1, so the expected tag needs no column of its
        // own.
        EXPECT_EQ(r.tag, QStringLiteral("v1"));
        EXPECT_EQ(r.assetName, c.name);
        EXPECT_EQ(r.size, c.size);
        EXPECT_EQ(r.url.fileName(), c.name);
    }
}

// The address is built from the variable at the time of the call, so each row sets it first. Unset
// and blank both lead to the public API.
TEST(GithubRelease, TheApiRootComesFromTheEnvironmentWhenItIsSafe)
{
    struct Case {
        // Without a value the variable is unset for the row; an empty array sets it to nothing.
        // The first two rows need that difference.
        std::optional<QByteArray> api;
        QString tag;
        QString address; // empty: refused
    };
    const QList<Case> cases {
        { std::nullopt, "", "https://api.github.com/repos/maker/tool/releases/latest" },
        { QByteArray(), "v1", "https://api.github.com/repos/maker/tool/releases/tags/v1" },
        { QByteArray("http://127.0.0.1:8080//"), "", "http://127.0.0.1:8080/repos/maker/tool/releases/latest" },
        { QByteArray("https://git.example.org/api/v3/"), "v1/b c",
          "https://git.example.org/api/v3/repos/maker/tool/releases/tags/v1%2Fb%20c" },
        { QByteArray("http://localhost:9"), "", "http://localhost:9/repos/maker/tool/releases/latest" },
        { QByteArray("http://example.com"), "", "" },
        { QByteArray("ftp://127.0.0.1"), "", "" },
        { QByteArray("file:///tmp/releases"), "", "" },
        { QByteArray("127.0.0.1:8080"), "", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.api ? c.api->toStdString() : std::string("(unset)"));
        // Lives for one pass of the loop, so the old value is back before the next row sets its
        // own.
        EnvValue api("MORVELLAN_GITHUB_API", c.api);
        const QUrl url = upd::githubReleaseUrl(QStringLiteral("maker"), QStringLiteral("tool"), c.tag);
        // FullyEncoded keeps %2F and %20 visible in the text. A refused root gives an empty QUrl,
        // whose text is the empty string that those rows expect.
        EXPECT_EQ(url.toString(QUrl::FullyEncoded), c.address);
    }
}

// The reason "it broke" is passed in each time but may appear only in the rows for 500 and 0. The
// texts for 403 and 429 ignore the tag, while the one for 404 adds it when there is one.
TEST(GithubRelease, RefusalsByStatus)
{
    struct Case {
        int status;
        QString tag;
        QString text;
    };
    const QList<Case> cases {
        { 403, "", "GitHub refused the request for now (too many requests). Try again in a while." },
        { 429, "v1", "GitHub refused the request for now (too many requests). Try again in a while." },
        { 404, "", "GitHub has no release for maker/tool." },
        { 404, "v1", "GitHub has no release for maker/tool called v1." },
        { 500, "", "GitHub could not be reached (it broke)." },
        { 0, "", "GitHub could not be reached (it broke)." },
    };
    for (const Case& c : cases)
        EXPECT_EQ(upd::githubRefusal(c.status, QStringLiteral("it broke"), QStringLiteral("maker"),
                                     QStringLiteral("tool"), c.tag),
                  c.text)
            << c.status;
}

// The store asks the API root of the environment and reports what came back.
TEST(GithubRelease, AStoreLinkIsLookedUpAtTheServedApi)
{
    // Declared before the stores and the variable's guard, so it is destroyed after them and can
    // answer for as long as they exist.
    updtest::LocalServer server;
    // Answers are set by path. Nothing is set for maker/none, whose row expects the text that
    // belongs to status 404.
    server.answer("/repos/maker/busy/releases/latest", updtest::Answer(429, "slow down"));
    // Both links into this release are refused while the file is being chosen, so the github.com
    // addresses in the answer are not meant to be downloaded.
    server.answer("/repos/maker/two/releases/tags/v2",
                  updtest::Answer(200, releaseAnswer("v2", { asset("a.mvpkg", 10, kUrl + "a.mvpkg"),
                                                             asset("b.mvpkg", 10, kUrl + "b.mvpkg") })));
    // The asset's address points back at the local server, which keeps the download on this
    // machine as well.
    const QString file = server.url("/dl/tool.mvpkg").toString();
    // The size of 4 matches the four bytes of "junk" served below.
    server.answer("/repos/maker/tool/releases/latest",
                  updtest::Answer(200, releaseAnswer("v3", { asset("tool.mvpkg", 4, file) })));
    // These bytes are no package. The download can finish, but the install that follows has to
    // fail, so the test never installs anything.
    server.answer("/dl/tool.mvpkg", updtest::Answer(200, "junk"));
    // Can be set only now, because the address comes from the running server. It ends in a slash,
    // which the address builder drops before it adds "/repos/...".
    EnvValue api("MORVELLAN_GITHUB_API", server.url("/").toString().toUtf8());

    struct Case {
        QString link;
        QString error; // empty: the package was downloaded (and then refused by the install)
    };
    const QList<Case> cases {
        { "maker/busy", "GitHub refused the request for now (too many requests). Try again in a while." },
        { "maker/none", "GitHub has no release for maker/none." },
        { "maker/two@v2", "That release has several packages (a.mvpkg, b.mvpkg). Paste the link of the one you want." },
        { "https://github.com/maker/two/releases/download/v2/c.mvpkg", "That release has no file called c.mvpkg." },
        { "maker/tool", "" },
    };
    QObject owner;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        // A new store for each link, so a tag, path or source left by one row cannot satisfy the
        // checks of the next.
        extstore::Store store(&owner);
        // Having no value means "not finished yet", which an Outcome with blank fields could not
        // express.
        std::optional<extstore::Outcome> outcome;
        QString finishedId;
        QString archive; // the downloaded file's name, seen while it arrives
        // Copies the name only while the path is filled, so a path that is emptied later does not
        // wipe it. If progress is never reported with a path, the name stays empty and the check
        // below fails.
        store.progress = [&](const QString&, double) {
            if (!store.archivePath.isEmpty())
                archive = QFileInfo(store.archivePath).fileName();
        };
        // Both callbacks are in place before the fetch starts, because a refusal can arrive before
        // that call returns. The outcome is copied, so it can be read after the callback is over.
        store.finished = [&](const QString& id, const extstore::Outcome& o) {
            finishedId = id;
            outcome = o;
        };
        extstore::fetchGithubRelease(store, c.link);
        // Ends the test on a timeout, as the lines below read the outcome and need it to have a
        // value.
        ASSERT_TRUE(updtest::waitFor([&] { return outcome.has_value(); }));
        // Installs from a link report under this fixed id, whatever repository the link names.
        EXPECT_EQ(finishedId, QStringLiteral("link"));
        EXPECT_FALSE(outcome->installed);
        if (!c.error.isEmpty()) {
            EXPECT_EQ(outcome->error, c.error);
            // A lookup that was refused has no download, tag or source to check.
            continue;
        }
        EXPECT_EQ(server.hits("/dl/tool.mvpkg"), 1);
        // The file name is made from the link's owner and repository, not from the asset's name
        // "tool.mvpkg".
        EXPECT_EQ(archive, QStringLiteral("link-maker-tool.mvpkg"));
        // The link "maker/tool" names no tag, so v3 can only have come from the served answer. The
        // source below records the same tag.
        EXPECT_EQ(store.linkTag, QStringLiteral("v3"));
        EXPECT_EQ(store.expect.source, QStringLiteral("maker/tool@v3"));
        // Only the presence of a text is checked here, since the wording belongs to the install
        // step.
        EXPECT_FALSE(outcome->error.isEmpty());
    }
    EXPECT_EQ(server.lastUserAgent, QByteArray("Morvellan"));

    // An API root that is not safe is never asked.
    EnvValue unsafe("MORVELLAN_GITHUB_API", QByteArray("http://example.com"));
    extstore::Store store(&owner);
    QString error;
    store.finished = [&](const QString&, const extstore::Outcome& o) { error = o.error; };
    extstore::fetchGithubRelease(store, QStringLiteral("maker/tool"));
    // Read without waiting: the refusal must reach the callback before fetchGithubRelease returns.
    EXPECT_EQ(error, QStringLiteral("GitHub could not be reached (MORVELLAN_GITHUB_API is not https)."));
}
