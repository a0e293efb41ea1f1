// The update feed reader, the feed address and the address rule.
#include "extensions/updates/FeedRequests.h"
#include "extensions/updates/UpdateFeed.h"

#include "UpdateTestSupport.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QSysInfo>

namespace {

// The baseline payload that the tests vary one field at a time. Unchanged it is accepted by
// read(), because its channel and platform equal the ones read() passes.
QJsonObject description()
{
    QJsonObject o;
    o.insert(QStringLiteral("format"), 1);
    o.insert(QStringLiteral("product"), QStringLiteral("morvellan"));
    o.insert(QStringLiteral("platform"), QStringLiteral("linux-x64"));
    o.insert(QStringLiteral("channel"), QStringLiteral("beta"));
    o.insert(QStringLiteral("build"), 23);
    o.insert(QStringLiteral("version"), QStringLiteral("2027.1.0"));
    o.insert(QStringLiteral("size"), 1000);
    o.insert(QStringLiteral("sha256"), QString(64, QLatin1Char('a')));
    // A bare file name, so the reader has to resolve it against the address the feed came from.
    o.insert(QStringLiteral("url"), QStringLiteral("Morvellan-build23-Setup.exe"));
    return o;
}

// Signs the payload with the given key and lists that same key as trusted. The signature check
// therefore passes, and a refusal can be put down to the description itself.
upd::FeedResult read(const updtest::TestKey& key, const QJsonObject& payload,
                     const QUrl& from = QUrl(QStringLiteral("https://updates.example/beta/latest.json")))
{
    return upd::readUpdateFeed(key.envelope(QJsonDocument(payload).toJson()), from, {{key.id, key.publicKey}}, 22,
                               QStringLiteral("beta"), QStringLiteral("linux-x64"));
}

// Takes the object by value, so the caller's description stays as it was and one base can serve
// many cases. Calls nest to change two fields at once.
QJsonObject with(QJsonObject o, const char* key, const QJsonValue& value)
{
    // Undefined stands for a missing key. That differs from an empty string, which stays in the
    // object as a present but empty value.
    if (value.isUndefined())
        o.remove(QLatin1String(key));
    else
        o.insert(QLatin1String(key), value);
    return o;
}

} // namespace

TEST(UpdateFeed, AcceptedDescriptionFillsTheRelease)
{
    const updtest::TestKey key;
    // "AB" 32 times is 64 hex digits, which decode to the 32 bytes of 0xab expected below. Upper
    // case digits are thus accepted as well.
    QJsonObject o = with(description(), "sha256", QStringLiteral("AB").repeated(32));
    o = with(o, "notes", QStringLiteral("Fixes."));
    o = with(o, "minBuild", 20);
    o = with(o, "required", true);
    // A base address other than the default shows where the relative url goes: latest.json is
    // replaced by the file name, while the host and /after/redirect/ are kept.
    const upd::FeedResult r = read(key, o, QUrl(QStringLiteral("https://cdn.example/after/redirect/latest.json")));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const upd::Manifest& m = r.manifest;
    EXPECT_EQ(m.build, 23);
    EXPECT_EQ(m.display, QStringLiteral("2027.1.0")); // no display: the version
    EXPECT_EQ(m.size, 1000);
    EXPECT_EQ(m.sha256, QByteArray(32, char(0xab)));
    EXPECT_EQ(m.url, QUrl(QStringLiteral("https://cdn.example/after/redirect/Morvellan-build23-Setup.exe")));
    EXPECT_TRUE(m.required);
    EXPECT_EQ(m.minBuild, 20);
    EXPECT_EQ(m.notes, QStringLiteral("Fixes."));
    // The key id comes from the envelope around the payload; the description has no such field.
    EXPECT_EQ(m.keyId, key.id);
}

// Runs each changed description through a valid signature and compares the exact error text, so
// rewording a message in the reader breaks this test.
TEST(UpdateFeed, EachCheckRefusesWithItsText)
{
    const updtest::TestKey key;
    const QJsonObject d = description();
    const QString size = QStringLiteral("the update description has an implausible size");
    const QString https = QStringLiteral("the update's download address is not https");
    struct Case {
        const char* name;
        QJsonObject payload;
        QString error; // empty: accepted
    };
    // Rows with two bad fields pin the order of the checks: platform is reported before channel,
    // and build before size. The size limit is inclusive: 2147483648 passes and 2147483649 is
    // refused.
    const Case cases[] = {
        {"format 2", with(d, "format", 2), QStringLiteral("the update description is a newer format than this build understands")},
        {"other product", with(d, "product", QStringLiteral("Morvellan")), QStringLiteral("the update feed describes a different product")},
        {"other platform and channel", with(with(d, "platform", QStringLiteral("windows-x64")), "channel", QStringLiteral("stable")),
         QStringLiteral("the update is for windows-x64, not linux-x64")},
        {"other channel", with(d, "channel", QStringLiteral("stable")), QStringLiteral("the update is for the stable channel, not beta")},
        {"build 0 with a bad size too", with(with(d, "build", 0), "size", 0), QStringLiteral("the update description has no build number")},
        {"build missing", with(d, "build", QJsonValue::Undefined), QStringLiteral("the update description has no build number")},
        {"size 0", with(d, "size", 0), size},
        {"size missing", with(d, "size", QJsonValue::Undefined), size},
        {"size negative", with(d, "size", -5), size},
        {"size as text", with(d, "size", QStringLiteral("1000")), size},
        {"size 2 GiB", with(d, "size", 2147483648.0), {}},
        {"size 2 GiB and one", with(d, "size", 2147483649.0), size},
        {"63 hex digits", with(d, "sha256", QString(63, QLatin1Char('a'))), QStringLiteral("the update description has no valid SHA-256")},
        {"no url", with(d, "url", QString()), https},
        {"http elsewhere", with(d, "url", QStringLiteral("http://updates.example/x.exe")), https},
        {"http to this machine", with(d, "url", QStringLiteral("http://127.0.0.1:9/x.exe")), {}},
        {"required as text", with(d, "required", QStringLiteral("true")), {}},
    };
    for (const Case& c : cases) {
        const upd::FeedResult r = read(key, c.payload);
        // An empty expected text means acceptance, so each row checks both that ok has the right
        // value and that an accepted feed carries no error.
        EXPECT_EQ(r.ok, c.error.isEmpty()) << c.name;
        EXPECT_EQ(r.error, c.error) << c.name;
    }
    // A fractional size is cut, not rounded: 1048576.9 gives 1048576.
    EXPECT_EQ(read(key, with(d, "size", 1048576.9)).manifest.size, 1048576);
    // The text "true" does not make the feed invalid, as its row above shows, but it does not
    // count as the boolean either, so the update stays optional.
    EXPECT_FALSE(read(key, with(d, "required", QStringLiteral("true"))).manifest.required);
}

TEST(UpdateFeed, UntrustedFeedsNameTheReason)
{
    const updtest::TestKey key;
    // A second key pair with the same default id as the first. The id has to be changed below, or
    // the reader would find the trusted key under it and report a bad signature instead of an
    // unknown key.
    const updtest::TestKey stranger;
    const QUrl from(QStringLiteral("https://updates.example/latest.json"));
    const QList<signedjson::TrustedKey> keys{{key.id, key.publicKey}};
    const QByteArray body = key.envelope(QJsonDocument(description()).toJson());
    QByteArray flipped = body;
    // The search text is 11 characters long, so adding 20 lands on the tenth Base64 character of
    // the payload. The match relies on the compact JSON of envelope(), which puts no space after
    // the colon.
    const qsizetype at = flipped.indexOf("\"payload\":\"") + 20;
    // Swapping in another Base64 letter keeps both the JSON and the encoding readable while the
    // decoded bytes change, so it is the signature check that fails.
    flipped[at] = flipped[at] == 'A' ? 'B' : 'A';
    const auto reason = [&](const QByteArray& bytes) {
        return upd::readUpdateFeed(bytes, from, keys, 22, QStringLiteral("beta"), QStringLiteral("linux-x64")).error;
    };
    EXPECT_EQ(reason(flipped), QStringLiteral("the update feed could not be trusted: its signature is not valid"));
    // Compact JSON ends in a quote and a brace; dropping those two bytes leaves the text
    // unterminated.
    EXPECT_EQ(reason(body.left(body.size() - 2)), QStringLiteral("the update feed could not be trusted: it is not valid JSON"));
    // An array is well-formed JSON and correctly signed, yet the description must be an object.
    // The message no longer speaks of trust because the signature has already passed.
    EXPECT_EQ(reason(key.envelope("[1]")), QStringLiteral("the signed update description is not valid JSON"));
    QJsonObject foreign = stranger.envelopeObject("{}");
    // The key id lies outside the signed bytes, so it can be replaced without signing again.
    foreign.insert(QStringLiteral("keyId"), QStringLiteral("upd-7"));
    EXPECT_EQ(reason(QJsonDocument(foreign).toJson()),
              QStringLiteral("the update feed could not be trusted: it is signed with a key this build does not trust (upd-7)"));
}

TEST(UpdateFeed, AddressTemplateAndTheDefaultHost)
{
    // The version is percent-encoded, so its space becomes %20 and its slash %2F and it stays one
    // path segment. Placeholder names are case-sensitive: {Build} is left in place.
    EXPECT_EQ(upd::expandFeedTemplate(QStringLiteral("https://h/{channel}/{platform}/{build}/{version}/{Build}"), 22,
                                      QStringLiteral("2027.0 beta/1"), QStringLiteral("beta"), QStringLiteral("linux-x64")),
              QStringLiteral("https://h/beta/linux-x64/22/2027.0%20beta%2F1/{Build}"));
    // Both variables are cleared first, since values inherited from the shell would hide the
    // defaults. The later calls see the new values, so the address and the key must be read afresh
    // and not remembered from the first call.
    qunsetenv("MORVELLAN_UPDATE_URL");
    qunsetenv("MORVELLAN_UPDATE_EXTRA_KEY");
    EXPECT_TRUE(upd::feedUrl().isEmpty()); // this build names no host
    EXPECT_FALSE(upd::updatesConfigured());
    const updtest::TestKey key;
    qputenv("MORVELLAN_UPDATE_URL", "http://127.0.0.1:1/latest.json");
    EXPECT_EQ(upd::feedUrl(), QStringLiteral("http://127.0.0.1:1/latest.json"));
    EXPECT_FALSE(upd::updatesConfigured()); // no key yet
    // An address alone is not enough: updates count as configured once there is a key to verify
    // them with too.
    qputenv("MORVELLAN_UPDATE_EXTRA_KEY", key.extraKeyValue());
    EXPECT_TRUE(upd::updatesConfigured());
}

// Plain http is accepted for the loopback names and addresses, not for another machine on the
// local network such as 192.168.1.5. Upper case passes because QUrl lowers scheme and host. An
// https address without a host is refused.
TEST(FeedAddresses, OnlyHttpsOrThisMachine)
{
    const struct {
        const char* url;
        bool ok;
    } cases[] = {
        {"https://updates.example/latest.json", true},
        {"HTTPS://updates.example/latest.json", true},
        {"http://LOCALHOST:8080/latest.json", true},
        {"http://127.0.0.1:9/x", true},
        {"http://[::1]:9/x", true},
        {"http://192.168.1.5/latest.json", false},
        {"http://updates.example/latest.json", false},
        {"ftp://updates.example/latest.json", false},
        {"https:///nohost", false},
        {"file:///tmp/latest.json", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(acceptableFeedUrl(QUrl(QString::fromLatin1(c.url))), c.ok) << c.url;
}

TEST(FeedAddresses, TheVersionedRequestNamesBuildAndPlatform)
{
    const QNetworkRequest r = net::makeUpdateRequest(QUrl(QStringLiteral("https://h/x")));
    const QString agent = r.header(QNetworkRequest::UserAgentHeader).toString();
    EXPECT_TRUE(agent.startsWith(QStringLiteral("Morvellan/"))) << agent.toStdString();
    EXPECT_TRUE(agent.startsWith(QStringLiteral("Morvellan/2027.0.0 (build 22; linux-x64; "))) << agent.toStdString();
    // The system name differs between machines, so it is computed here, while the part before it
    // is compared with fixed text above.
    EXPECT_EQ(agent, QStringLiteral("Morvellan/2027.0.0 (build 22; linux-x64; %1)").arg(QSysInfo::prettyProductName()));
    // The plain request sends the bare product name, without build, platform or system.
    EXPECT_EQ(net::makeRequest(QUrl(QStringLiteral("https://h/x"))).header(QNetworkRequest::UserAgentHeader).toString(),
              QStringLiteral("Morvellan"));
    // This policy follows redirects but refuses one that leads from https to http.
    EXPECT_EQ(r.attribute(QNetworkRequest::RedirectPolicyAttribute).toInt(), int(QNetworkRequest::NoLessSafeRedirectPolicy));
}
