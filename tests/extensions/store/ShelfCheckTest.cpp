// The self-check's steps on a served list: one record per request with its keys
// in order and the recorded origin, the consent prompts it photographs, a
// request that never ends, pictures and waits; the whole check run over a
// browser panel and the store overlay.
#include "StoreTestSupport.h"

#include "extensions/packages/PackageState.h"
#include "extensions/store/BrowserStore.h"
#include "extensions/store/ShelfCheck.h"
#include "extensions/store/StoreOverlay.h"
#include "ui/browser/BrowserPanel.h"
#include "ui/theme/BuiltInThemes.h"
#include "ui/theme/UiPrefs.h"

#include <QElapsedTimer>
#include <QImage>

using namespace storetest;

namespace {

class ShelfSteps : public StoreFixture, protected ServedPackages
{
protected:
    void SetUp() override
    {
        // The base goes first because the packages are written into its work folder.
        StoreFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(servePackages(work));
        // This package has a script as its entry, so installing it has to ask the user. It appears
        // in no list and is reachable only through the release answer below.
        other = zipPackage(work.path(), served + "/other.mvpkg", "com.test.other", R"("scripts")",
                           R"("apiLevel":1,"entry":"scripts/main.lua")", { "scripts/main.lua" });
        // The file sits at the path GitHub's API uses for a project's latest release, so a plain
        // file server can answer the request. The tag "v3" later turns up in the recorded origin
        // as "maker/other@v3".
        pkgtest::writeFile(served + "/gh/repos/maker/other/releases/latest",
                           QJsonDocument(QJsonObject { { "tag_name", "v3" },
                                                       { "assets", QJsonArray { QJsonObject {
                                                                       { "name", "other.mvpkg" },
                                                                       { "size", double(other.bytes.size()) },
                                                                       { "browser_download_url", server->url("other.mvpkg") } } } } })
                               .toJson());
        // The address belongs to this test's server, so TearDown removes the variable before the
        // server goes.
        qputenv("MORVELLAN_GITHUB_API", server->url("gh").toUtf8());
        window.resize(480, 320);
        window.show();
        check.outputFolder = work.filePath("out");
        // These tests call the steps directly, without runCheck, which would otherwise make the
        // folder.
        QDir().mkpath(check.outputFolder);
        check.window = &window;
    }
    void TearDown() override
    {
        qunsetenv("MORVELLAN_GITHUB_API");
        server.reset();
        StoreFixture::TearDown();
    }
    // Builds a list entry by hand, so no list has to be fetched. Size, hash and address all come
    // from the archive, which keeps them in agreement with the served file.
    extcat::Entry entryFor(const QString& id, const Archive& a, bool code)
    {
        extcat::Entry e;
        e.id = id;
        e.name = id;
        e.version = "1.0";
        e.code = code;
        e.size = a.bytes.size();
        e.sha256 = a.sha256();
        e.url = QUrl(server->url(QFileInfo(a.path).fileName()));
        return e;
    }
    // A record is a sequence of pairs, not a sorted map, so the keys come back in the order they
    // were written.
    QStringList keys(const extshelf::Record& r) const
    {
        QStringList out;
        for (const auto& kv : r)
            out << kv.first;
        return out;
    }
    Archive other;
    QWidget window;
    extshelf::Check check;
};

TEST_F(ShelfSteps, RequestsAreRecordedInOrderAndEachConsentIsPictured)
{
    QObject owner;
    extstore::Store store(&owner);
    check.store = &store;
    QStringList passedOn;
    // This is set before the requests because checkRequest puts its own callback in place while it
    // waits. The earlier one must still be called for each result and be there again afterwards.
    store.finished = [&](const QString& id, const extstore::Outcome&) { passedOn << id; };
    store.confirm = [this](const Packages::Package& p, const QString& note) { return extshelf::recordConsent(check, p, note); };

    // The local variable hides the fixture's member of the same name, even inside its own
    // initialiser, hence this->theme.
    const extcat::Entry theme = entryFor("com.test.theme", this->theme, false);
    const extcat::Entry script = entryFor("com.test.script", this->script, true);
    extshelf::checkRequest(check, "com.test.theme", [&] { extstore::downloadEntry(store, theme); }, theme.id);
    extshelf::checkRequest(check, "com.test.script", [&] { extstore::downloadEntry(store, script); }, script.id);
    // The last argument is the id under which the store reports the end of the request. For a link
    // the package id is not known beforehand, so the store reports "link", while the request text
    // stays "maker/other".
    extshelf::checkRequest(check, "maker/other", [&] { extstore::fetchGithubRelease(store, "maker/other"); }, "link");
    EXPECT_EQ(passedOn, (QStringList { "com.test.theme", "com.test.script", "link" })) << "the replaced callback still hears";
    EXPECT_TRUE(static_cast<bool>(store.finished));

    ASSERT_EQ(check.installs.size(), 3);
    // Nine keys describe the request and its result, from "request" to "id", and the last four
    // describe the origin. They appear in full because all three requests installed something.
    const QStringList order { "request", "ms", "ok", "declined", "updated", "askedUser", "error", "scriptError", "id",
                              "originKind", "originSource", "originSha256", "originVersion" };
    for (const extshelf::Record& r : check.installs)
        EXPECT_EQ(keys(r), order) << extshelf::recordJson(r).toStdString();
    const extshelf::Record& first = check.installs[0];
    // Only the start is compared, since the measured time differs from run to run.
    EXPECT_TRUE(extshelf::recordJson(first).startsWith("{\"request\":\"com.test.theme\",\"ms\":"));
    EXPECT_EQ(extshelf::recordValue(first, "originKind").toString(), "reviewed");
    EXPECT_EQ(extshelf::recordValue(first, "askedUser").toBool(), false);
    EXPECT_EQ(extshelf::recordValue(first, "originSha256").toString(), QString::fromLatin1(this->theme.sha256().toHex()));
    EXPECT_EQ(extshelf::recordValue(check.installs[1], "askedUser").toBool(), true);
    const extshelf::Record& link = check.installs[2];
    EXPECT_EQ(extshelf::recordValue(link, "ok").toBool(), true) << extshelf::recordJson(link).toStdString();
    // The id is the one inside the installed package, not the "link" that the store reported.
    EXPECT_EQ(extshelf::recordValue(link, "id").toString(), "com.test.other");
    EXPECT_EQ(extshelf::recordValue(link, "originKind").toString(), "link");
    EXPECT_EQ(extshelf::recordValue(link, "originSource").toString(), "maker/other@v3");

    // Three requests but two questions: the theme has no code. The list counts from 0 and the
    // pictures from 1, so asked[1] belongs to consent_2.png.
    ASSERT_EQ(check.asked.size(), 2);
    EXPECT_EQ(extshelf::recordJson(check.asked[1]),
              QStringLiteral("{\"id\":\"com.test.other\",\"note\":\"Morvellan hasn't read this one's code yet.\",\"png\":\"%1\"}")
                  .arg(check.outputFolder + "/consent_2.png")
                  .toUtf8());
    for (int n : { 1, 2 }) {
        const QImage shot(QStringLiteral("%1/consent_%2.png").arg(check.outputFolder).arg(n));
        EXPECT_FALSE(shot.isNull()) << n;
        if (n == 2)
            shot.save(artefact("consent_2.png"));
        else
            shot.save(artefact("consent_1.png"));
    }
}

TEST_F(ShelfSteps, ARequestThatNeverEndsStopsAfterTwoMinutesEmpty)
{
    QObject owner;
    extstore::Store store(&owner);
    check.store = &store;
    // A made-up clock replaces two real minutes of waiting. It moves on by 1000 ms at each call,
    // so the limit is reached after roughly 120 looks.
    qint64 fake = 0;
    check.now = [&fake] { return fake += 1000; }; // each look at the clock is a second later
    // The action does nothing, so no result with this id ever arrives and only the time limit can
    // end the request.
    extshelf::checkRequest(check, "never", [] {}, "never");
    ASSERT_EQ(check.installs.size(), 1);
    const extshelf::Record& r = check.installs[0];
    const double ms = extshelf::recordValue(r, "ms").toDouble();
    EXPECT_GE(ms, 120000);
    // One extra second is allowed, because a single further look at the clock already adds 1000
    // ms.
    EXPECT_LE(ms, 121000);
    EXPECT_FALSE(extshelf::recordValue(r, "ok").toBool());
    EXPECT_EQ(extshelf::recordValue(r, "error").toString(), "");
    EXPECT_EQ(keys(r).size(), 9) << "no origin without an install";

    QElapsedTimer clock;
    clock.start();
    // This wait uses real time, so it is measured with a real timer and not the made-up clock.
    extshelf::waitWithEvents(60);
    EXPECT_GE(clock.elapsed(), 60);
    extshelf::saveShot(check, "store_all.png");
    // A shot is in device pixels: a 480 x 320 window at a ratio of 2 gives 960 x 640.
    EXPECT_EQ(QImage(check.outputFolder + "/store_all.png").size(), window.size() * window.devicePixelRatio());
}

// Runs the complete check over a real browser panel, with a served list of three entries: a theme,
// a script and one that asks for a newer build. The server, archives and release answer come from
// ShelfSteps; this class adds the list, the main window and the panel, whose store the check uses.
class ShelfRun : public ShelfSteps
{
protected:
    void SetUp() override
    {
        // The server and the archives made here are needed for the list entries below.
        ShelfSteps::SetUp();
        extstore::placeInBrowser();
        // Kept so TearDown can restore it; the preference is shared with the tests that run
        // afterwards.
        savedAnimate = uiprefs::current().animatePanels;
        uiprefs::current().animatePanels = true; // the store walk waits for the real fade-in
        theme::applyBuiltInTheme(1);
        QJsonObject newer = entryJson("com.test.newer", "Newer Tool", "1.0", "reviewed", "theme.mvpkg", theme);
        // A minimum build of 23 is more than the tests run as, which gives the state "NeedsNewer".
        // The entry can reuse the theme's archive because it is never downloaded.
        newer.insert("minBuild", 23);
        pkgtest::writeFile(served + "/list.json",
                           key.envelope(listPayload({ entryJson("com.test.theme", "Night Theme", "1.0", "reviewed",
                                                                "theme.mvpkg", theme),
                                                      entryJson("com.test.script", "Script Tool", "1.0", "community",
                                                                "script.mvpkg", script, true),
                                                      newer })));
        // The variable must be set before the check fetches the list, and the address is known
        // only once the server runs.
        qputenv("MORVELLAN_EXTENSIONS_URL", server->url("list.json").toUtf8());
        main.resize(1000, 700);
        // The main window owns the panel and deletes it, so the pointer is not freed here.
        panel = new BrowserPanel(&main);
        panel->setGeometry(0, 0, 320, 700);
        panel->build({});
        main.show();
    }
    void TearDown() override
    {
        uiprefs::current().animatePanels = savedAnimate;
        ShelfSteps::TearDown();
    }
    // Reads the states in list order. An entry without a state gives an empty string, so it shows
    // up in the comparison instead of being skipped.
    static QStringList states(const QJsonValue& entries)
    {
        QStringList out;
        for (const QJsonValue& e : entries.toArray())
            out << e.toObject().value("state").toString();
        return out;
    }
    QWidget main;
    BrowserPanel* panel = nullptr;
    bool savedAnimate = true;
};

TEST_F(ShelfRun, TheCheckInstallsWhatItIsAskedForAndWalksTheStore)
{
    const QString out = work.filePath("check/pictures");
    // The requests cover a name in other letter case, a text that matches nothing, an id and a
    // link. The last option has no value after it.
    const QStringList args { "morvellan", "--extensions-check", out, "--extensions-get", "night THEME",
                             "--extensions-get", "nothing like it", "--extensions-get", "com.test.script",
                             "--extensions-link", "maker/other", "--extensions-store", "--extensions-get" };
    // The check gets the overlay through this callback, so it can walk the store without knowing
    // how the window opens it.
    const QJsonObject r = extshelf::runCheck(panel, args, [this] {
        extstoreview::openStore(&main);
        return extstoreview::currentOverlay();
    });
    EXPECT_EQ(r.value("path").toString(), "Extensions/Get Extensions");
    EXPECT_EQ(r.value("catalogueUrl").toString(), server->url("list.json"));
    EXPECT_EQ(r.value("fetchError").toString(), "");
    EXPECT_EQ(states(r.value("entries")), (QStringList { "Get", "Get", "NeedsNewer" }));
    // The link's package is not among the three states, because these follow the served list, and
    // com.test.other is not on it.
    EXPECT_EQ(states(r.value("entriesAfter")), (QStringList { "Installed", "Installed", "NeedsNewer" }));

    const QJsonArray installs = r.value("installs").toArray();
    // Three gets with a value plus one link make four records, in the order of the arguments.
    ASSERT_EQ(installs.size(), 4) << "the get in the last position is ignored";
    const QJsonObject night = installs[0].toObject();
    EXPECT_EQ(night.value("request").toString(), "night THEME");
    EXPECT_TRUE(night.value("ok").toBool()) << QJsonDocument(night).toJson().toStdString();
    EXPECT_EQ(night.value("originKind").toString(), "reviewed");
    EXPECT_EQ(night.value("shelfStatus").toString(), "com.test.theme is installed. Settings > Packages has its switches.");
    // A request that matches nothing never reaches the store, so its record has these two keys and
    // no time, result or origin.
    EXPECT_EQ(installs[1].toObject(), (QJsonObject { { "request", "nothing like it" }, { "error", "not in the list" } }));
    EXPECT_TRUE(installs[2].toObject().value("askedUser").toBool());
    EXPECT_EQ(installs[2].toObject().value("originKind").toString(), "community");
    EXPECT_EQ(installs[3].toObject().value("originKind").toString(), "link");
    EXPECT_EQ(installs[3].toObject().value("id").toString(), "com.test.other");

    const QJsonArray asked = r.value("asked").toArray();
    ASSERT_EQ(asked.size(), 2) << "the theme carries no code: no question";
    EXPECT_EQ(asked[0].toObject().value("png").toString(), out + "/consent_1.png");
    EXPECT_EQ(asked[1].toObject().value("id").toString(), "com.test.other");
    // Two consent prompts, four shelf pictures and five store pictures. Loading each one proves
    // that it is a readable image, not merely that a file exists.
    for (const char* name : { "consent_1", "consent_2", "shelf_before", "shelf_before_panel", "shelf_after",
                              "shelf_after_panel", "store_all", "store_themes", "store_updates", "store_search",
                              "store_link" })
        EXPECT_FALSE(QImage(out + "/" + name + ".png").isNull()) << name;
    QImage(out + "/store_link.png").save(artefact("check-store_link.png"));
    QImage(out + "/shelf_after_panel.png").save(artefact("check-shelf_after_panel.png"));

    // The whole object is compared, so an extra or missing step fails as well. The three flags say
    // that the overlay opened, came to rest and went away on Escape.
    EXPECT_EQ(r.value("store").toObject(),
              (QJsonObject { { "opened", true }, { "settled", true }, { "closedByEscape", true } }));
    EXPECT_EQ(extstoreview::currentOverlay(), nullptr);

    // The packages home is the test's own: the check stops what it installed and forgets its origins.
    EXPECT_EQ(unloaded.mid(unloaded.size() - 3), (QStringList { "com.test.theme", "com.test.script", "com.test.other" }));
    for (const char* id : { "com.test.theme", "com.test.script", "com.test.other" })
        EXPECT_EQ(Packages::originOf(id).kind, "") << id;
    // During the run the check answers the question itself in order to photograph it. Were that
    // answer left in place, later installs in this browser would not ask the user.
    EXPECT_TRUE(static_cast<bool>(panel->store->confirm)) << "the browser's own question is back";
}

TEST_F(ShelfRun, WithoutAFolderOrABrowserNothingRunsAndWithoutTheStoreOptionNoStoreKey)
{
    // The three calls lack, in turn, the folder after the option, the panel and the option itself.
    // Each must return an empty object before anything is requested from the server.
    EXPECT_TRUE(extshelf::runCheck(panel, { "--extensions-check" }, {}).isEmpty());
    EXPECT_TRUE(extshelf::runCheck(nullptr, { "--extensions-check", work.filePath("x") }, {}).isEmpty());
    EXPECT_TRUE(extshelf::runCheck(panel, { "--extensions-get", "Night Theme" }, {}).isEmpty());
    EXPECT_TRUE(server->hits().isEmpty()) << "none of them asked for the list";

    const QString out = work.filePath("bare");
    int opened = 0;
    // The opener counts its calls, so the test can tell an overlay that was never asked for from
    // one that failed to open.
    QJsonObject r = extshelf::runCheck(panel, { "--extensions-check", out }, [&opened] {
        ++opened;
        return nullptr;
    });
    EXPECT_FALSE(r.contains("store"));
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(r.value("installs").toArray().size(), 0);
    EXPECT_TRUE(QFileInfo(out + "/shelf_before.png").isFile()) << "the folder is made with its parents";

    // The folder now exists from the run before, and a second run into it must work too.
    r = extshelf::runCheck(panel, { "--extensions-check", out, "--extensions-store" }, {});
    EXPECT_FALSE(r.contains("store")) << "no opener, no store walk";
}

} // namespace
