// The self-check's steps on a served list: one record per request with its keys
// in order and the recorded origin, the consent prompts it photographs, a
// request that never ends, pictures and waits.
#include "StoreTestSupport.h"

#include "extensions/store/ShelfCheck.h"

#include <QElapsedTimer>
#include <QImage>

using namespace storetest;

namespace {

class ShelfSteps : public StoreFixture, protected ServedPackages
{
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(servePackages(work));
        other = zipPackage(work.path(), served + "/other.mvpkg", "com.test.other", R"("scripts")",
                           R"("apiLevel":1,"entry":"scripts/main.lua")", { "scripts/main.lua" });
        pkgtest::writeFile(served + "/gh/repos/maker/other/releases/latest",
                           QJsonDocument(QJsonObject { { "tag_name", "v3" },
                                                       { "assets", QJsonArray { QJsonObject {
                                                                       { "name", "other.mvpkg" },
                                                                       { "size", double(other.bytes.size()) },
                                                                       { "browser_download_url", server->url("other.mvpkg") } } } } })
                               .toJson());
        qputenv("MORVELLAN_GITHUB_API", server->url("gh").toUtf8());
        window.resize(480, 320);
        window.show();
        check.outputFolder = work.filePath("out");
        QDir().mkpath(check.outputFolder);
        check.window = &window;
    }
    void TearDown() override
    {
        qunsetenv("MORVELLAN_GITHUB_API");
        server.reset();
        StoreFixture::TearDown();
    }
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
    store.finished = [&](const QString& id, const extstore::Outcome&) { passedOn << id; };
    store.confirm = [this](const Packages::Package& p, const QString& note) { return extshelf::recordConsent(check, p, note); };

    const extcat::Entry theme = entryFor("com.test.theme", this->theme, false);
    const extcat::Entry script = entryFor("com.test.script", this->script, true);
    extshelf::checkRequest(check, "com.test.theme", [&] { extstore::downloadEntry(store, theme); }, theme.id);
    extshelf::checkRequest(check, "com.test.script", [&] { extstore::downloadEntry(store, script); }, script.id);
    extshelf::checkRequest(check, "maker/other", [&] { extstore::fetchGithubRelease(store, "maker/other"); }, "link");
    EXPECT_EQ(passedOn, (QStringList { "com.test.theme", "com.test.script", "link" })) << "the replaced callback still hears";
    EXPECT_TRUE(static_cast<bool>(store.finished));

    ASSERT_EQ(check.installs.size(), 3);
    const QStringList order { "request", "ms", "ok", "declined", "updated", "askedUser", "error", "scriptError", "id",
                              "originKind", "originSource", "originSha256", "originVersion" };
    for (const extshelf::Record& r : check.installs)
        EXPECT_EQ(keys(r), order) << extshelf::recordJson(r).toStdString();
    const extshelf::Record& first = check.installs[0];
    EXPECT_TRUE(extshelf::recordJson(first).startsWith("{\"request\":\"com.test.theme\",\"ms\":"));
    EXPECT_EQ(extshelf::recordValue(first, "originKind").toString(), "reviewed");
    EXPECT_EQ(extshelf::recordValue(first, "askedUser").toBool(), false);
    EXPECT_EQ(extshelf::recordValue(first, "originSha256").toString(), QString::fromLatin1(this->theme.sha256().toHex()));
    EXPECT_EQ(extshelf::recordValue(check.installs[1], "askedUser").toBool(), true);
    const extshelf::Record& link = check.installs[2];
    EXPECT_EQ(extshelf::recordValue(link, "ok").toBool(), true) << extshelf::recordJson(link).toStdString();
    EXPECT_EQ(extshelf::recordValue(link, "id").toString(), "com.test.other");
    EXPECT_EQ(extshelf::recordValue(link, "originKind").toString(), "link");
    EXPECT_EQ(extshelf::recordValue(link, "originSource").toString(), "maker/other@v3");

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
    qint64 fake = 0;
    check.now = [&fake] { return fake += 1000; }; // each look at the clock is a second later
    extshelf::checkRequest(check, "never", [] {}, "never");
    ASSERT_EQ(check.installs.size(), 1);
    const extshelf::Record& r = check.installs[0];
    const double ms = extshelf::recordValue(r, "ms").toDouble();
    EXPECT_GE(ms, 120000);
    EXPECT_LE(ms, 121000);
    EXPECT_FALSE(extshelf::recordValue(r, "ok").toBool());
    EXPECT_EQ(extshelf::recordValue(r, "error").toString(), "");
    EXPECT_EQ(keys(r).size(), 9) << "no origin without an install";

    QElapsedTimer clock;
    clock.start();
    extshelf::waitWithEvents(60);
    EXPECT_GE(clock.elapsed(), 60);
    extshelf::saveShot(check, "store_all.png");
    EXPECT_EQ(QImage(check.outputFolder + "/store_all.png").size(), window.size() * window.devicePixelRatio());
}

} // namespace
