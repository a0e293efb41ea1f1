// Signed envelopes: what is accepted, every refusal, and the trusted key list.
#include "extensions/updates/InstallerLaunch.h"
#include "extensions/updates/SignedJson.h"

#include "UpdateTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QUuid>

#include <unistd.h>

namespace {

// A list that trusts this one key, under its own id. Only the public half is passed on.
QList<signedjson::TrustedKey> keysOf(const updtest::TestKey& key)
{
    return {{key.id, key.publicKey}};
}

} // namespace

TEST(SignedEnvelope, AcceptsTheSignedPayloadAndNamesItsKey)
{
    const updtest::TestKey key;
    QJsonObject o = key.envelopeObject("{\"a\":1}");
    // The signature covers the payload alone, so an unknown member beside it neither breaks the
    // envelope nor shows up in the result.
    o.insert(QStringLiteral("extra"), QStringLiteral("not signed, not read"));
    const signedjson::Result r = signedjson::verifyEnvelope(o, keysOf(key));
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.payload, QByteArray("{\"a\":1}"));
    EXPECT_EQ(r.keyId, key.id);
    // JSON does not separate whole numbers from fractions, so 1.0 is the same format as 1.
    o.insert(QStringLiteral("format"), 1.0);
    EXPECT_TRUE(signedjson::verifyEnvelope(o, keysOf(key)).ok);
}

// Each row differs from a good envelope in one respect, so the reason names the check that caught
// it. The payload must stay empty, so that a caller cannot use bytes that failed.
TEST(SignedEnvelope, EachRefusalHasItsReasonAndNoPayload)
{
    const updtest::TestKey key;
    const updtest::TestKey other;
    const QByteArray payload = "{\"product\":\"morvellan\"}";
    const QJsonObject good = key.envelopeObject(payload);
    // Changes one member in a copy of the good envelope. An Undefined value removes the member
    // instead of setting it.
    const auto with = [&](const char* field, const QJsonValue& value) {
        QJsonObject o = good;
        if (value.isUndefined())
            o.remove(QLatin1String(field));
        else
            o.insert(QLatin1String(field), value);
        return o;
    };
    QByteArray flipped = payload;
    // Byte 3 is the "r" of "product", 0x72, and becomes 0x73, an "s". The payload is still valid
    // JSON of the same length, so only the signature can tell the difference.
    flipped[3] = char(flipped[3] ^ 0x01);
    const QByteArray sig = key.sign(payload);

    // S at or above the group order: S + L still verifies in loose libraries.
    QByteArray highS = sig;
    // The lowest byte comes first, as in S itself, which is the second half of an Ed25519
    // signature and starts at byte 32.
    static const unsigned char order[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                            0xa2, 0xde, 0xf9, 0xde, 0x14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10};
    // Adds the order to S byte by byte, carrying from each byte into the next: a sum of 0x10d
    // stores 0x0d and carries 1. S is below the order, which is a little over 2^252, so the total
    // fits in the 32 bytes and no carry is left over.
    int carry = 0;
    for (int i = 0; i < 32; ++i) {
        // The cast is needed where char is signed, since a byte such as 0xed would otherwise be
        // added as a negative number.
        const int sum = (unsigned char)highS[32 + i] + order[i] + carry;
        highS[32 + i] = char(sum & 0xff);
        carry = sum >> 8;
    }
    // The smallest S that is out of range, which a check written with "greater than" would let
    // through.
    QByteArray orderItself = sig;
    for (int i = 0; i < 32; ++i)
        orderItself[32 + i] = char(order[i]);

    struct Case {
        const char* name;
        QJsonObject envelope;
        // Empty marks the one row that the loop rewrites before it is checked.
        QString reason;
    };
    const QString newer = QStringLiteral("it is a newer format than this build understands");
    const QString incomplete = QStringLiteral("it is incomplete");
    const QString invalid = QStringLiteral("its signature is not valid");
    // The signature is tried one byte short of its 64 and one byte too long. Key ids are compared
    // with their letter case, and the refusal repeats the id that was given, or "none".
    const Case cases[] = {
        {"format 2", with("format", 2), newer},
        {"format missing", with("format", QJsonValue::Undefined), newer},
        {"format as text", with("format", QStringLiteral("1")), newer},
        {"format 1.5", with("format", 1.5), newer},
        {"empty payload", with("payload", QString()), incomplete},
        {"payload outside the alphabet", with("payload", QStringLiteral("e30*")), incomplete},
        {"signature of 63 bytes", with("signature", QString::fromLatin1(sig.left(63).toBase64())), incomplete},
        {"signature of 65 bytes", with("signature", QString::fromLatin1((sig + 'x').toBase64())), incomplete},
        {"no key id", with("keyId", QJsonValue::Undefined),
         QStringLiteral("it is signed with a key this build does not trust (none)")},
        {"unknown key id", with("keyId", QStringLiteral("upd-9")),
         QStringLiteral("it is signed with a key this build does not trust (upd-9)")},
        {"key id in other case", with("keyId", QStringLiteral("TEST-1")),
         QStringLiteral("it is signed with a key this build does not trust (TEST-1)")},
        {"a flipped payload byte", with("payload", QString::fromLatin1(flipped.toBase64())), invalid},
        {"signed by another key", other.envelopeObject(payload), QString()},
        {"S plus the group order", with("signature", QString::fromLatin1(highS.toBase64())), invalid},
        {"S equal to the group order", with("signature", QString::fromLatin1(orderItself.toBase64())), invalid},
    };
    for (const Case& c : cases) {
        QJsonObject envelope = c.envelope;
        QString reason = c.reason;
        if (reason.isEmpty()) { // another key's signature under our id
            // With the trusted id in place the envelope passes the key lookup, so the refusal has
            // to come from the signature itself.
            envelope.insert(QStringLiteral("keyId"), key.id);
            reason = invalid;
        }
        const signedjson::Result r = signedjson::verifyEnvelope(envelope, keysOf(key));
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_EQ(r.error, reason) << c.name;
        EXPECT_TRUE(r.payload.isEmpty()) << c.name;
    }
}

// Covers text that is no JSON, JSON that is an array, no bytes at all and an envelope cut off
// after 40 characters. All share one reason, and no key id is reported.
TEST(SignedEnvelope, ParseRefusesWhatIsNotAnObject)
{
    const updtest::TestKey key;
    for (const QByteArray& bytes : {QByteArray("not json"), QByteArray("[1,2]"), QByteArray(),
                                    key.envelope("{}").left(40)}) {
        const signedjson::Result r = signedjson::parse(bytes, keysOf(key));
        EXPECT_EQ(r.error, QStringLiteral("it is not valid JSON")) << bytes.constData();
        EXPECT_TRUE(r.keyId.isEmpty());
    }
    // The uncut form of the last envelope is accepted, so the cut alone caused its refusal.
    EXPECT_TRUE(signedjson::parse(key.envelope("{}"), keysOf(key)).ok);
}

TEST(SignedEnvelope, TheFirstKeyWithTheIdDecidesAndLaterOnesAreNotTried)
{
    const updtest::TestKey key;
    const updtest::TestKey other;
    // Three entries share the id: one key of 31 bytes, then a wrong key, then the right one. The
    // result is still a refusal, because the first match decides.
    const QList<signedjson::TrustedKey> otherFirst{{key.id, QByteArray(31, 'x')}, {key.id, other.publicKey},
                                                   {key.id, key.publicKey}};
    const signedjson::Result r = signedjson::verifyEnvelope(key.envelopeObject("{}"), otherFirst);
    EXPECT_EQ(r.error, QStringLiteral("its signature is not valid"));
}

TEST(TrustedKeys, TableEntriesAndTheExtraKey)
{
    const updtest::TestKey key;
    const QByteArray hex = key.publicKey.toHex();
    // Must stay alive as long as the table below, which keeps only a pointer to its characters.
    const QByteArray builtInHex = QByteArray(32, char(0x11)).toHex();
    // "abcd" decodes to 2 bytes instead of 32, so the entry "short" must be missing from every
    // list below.
    const signedjson::KeyEntry table[] = {{"upd-2", builtInHex.constData()}, {"short", "abcd"}};
    struct Case {
        const char* name;
        QByteArray value; // empty: unset
        QStringList ids;
    };
    const QStringList builtIn{QStringLiteral("upd-2")};
    // The value has the form id, colon, 64 hex digits. With 63 or 65 digits, or with 62 that give
    // only 31 bytes, the extra key is left out and the built-in key remains. A good one is added
    // after the table, even when its id is already there.
    const Case cases[] = {
        {"unset", {}, builtIn},
        {"empty id", ":" + hex, builtIn},
        {"only an id", "abc", builtIn},
        {"colon then text", ":abc", builtIn},
        {"63 hex digits", "k:" + hex.left(63), builtIn},
        {"65 hex digits", "k:" + hex + "a", builtIn},
        {"31 bytes", "k:" + hex.left(62), builtIn},
        {"64 hex digits", "k:" + hex, {QStringLiteral("upd-2"), QStringLiteral("k")}},
        {"the built-in id again", "upd-2:" + hex, {QStringLiteral("upd-2"), QStringLiteral("upd-2")}},
    };
    for (const Case& c : cases) {
        if (c.value.isEmpty())
            qunsetenv("MORVELLAN_TEST_EXTRA_KEY");
        else
            qputenv("MORVELLAN_TEST_EXTRA_KEY", c.value);
        // The 2 is the number of table entries, which the function cannot learn from the pointer.
        const QList<signedjson::TrustedKey> keys = signedjson::trustedKeys(table, 2, "MORVELLAN_TEST_EXTRA_KEY");
        QStringList ids;
        for (const auto& k : keys)
            ids << k.id;
        EXPECT_EQ(ids, c.ids) << c.name;
        // The built-in key keeps the first place in every row. value(0) gives an empty entry for
        // an empty list, so the check fails without reading past the end.
        EXPECT_EQ(keys.value(0).publicKey, QByteArray(32, char(0x11))) << c.name;
    }
    // The extra key under the built-in id is never reached: the built-in one answers first.
    qputenv("MORVELLAN_TEST_EXTRA_KEY", "upd-2:" + hex);
    // Signs with the extra key under the built-in id. The expected reason is a bad signature and
    // not an unknown key, which shows that the id was found and the built-in key was used.
    updtest::TestKey sameId;
    sameId.id = QStringLiteral("upd-2");
    sameId.publicKey = key.publicKey;
    sameId.secretKey = key.secretKey;
    EXPECT_EQ(signedjson::verifyEnvelope(sameId.envelopeObject("{}"),
                                         signedjson::trustedKeys(table, 2, "MORVELLAN_TEST_EXTRA_KEY"))
                  .error,
              QStringLiteral("its signature is not valid"));
}

// Makes the same call twice with the same variable; only the uninstaller file appears in the
// program folder in between.
TEST(TrustedKeys, AnInstalledCopyIgnoresTheExtraKey)
{
    const updtest::TestKey key;
    QTemporaryDir program;
    upd::programFolderOverride() = program.path();
    qputenv("MORVELLAN_TEST_EXTRA_KEY", key.extraKeyValue());
    // With no table at all, the extra key is the only one that can be in the list.
    EXPECT_EQ(signedjson::trustedKeys(nullptr, 0, "MORVELLAN_TEST_EXTRA_KEY").size(), 1);

    // The file is left empty, since its presence alone marks the folder as an installed copy.
    QFile uninstaller(program.filePath(QStringLiteral("unins000.exe")));
    ASSERT_TRUE(uninstaller.open(QIODevice::WriteOnly));
    uninstaller.close();
    EXPECT_TRUE(upd::isInstalledCopy());
    EXPECT_TRUE(signedjson::trustedKeys(nullptr, 0, "MORVELLAN_TEST_EXTRA_KEY").isEmpty());
    upd::programFolderOverride().clear();
}

// Fake program folders: a key from the environment is trusted by a development
// build, or by an installed copy only with MORVELLAN_UPDATE_ALLOW_DEV=1.
TEST(TrustedKeys, OnlyADevelopmentBuildTrustsAKeyFromTheEnvironment)
{
    const updtest::TestKey key;
    const QByteArray list = key.envelope("{}");
    QTemporaryDir root;
    // Creates an empty file together with its parent folders and tells whether that worked.
    const auto touch = [](const QString& path) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        return f.open(QIODevice::WriteOnly);
    };
    ASSERT_TRUE(touch(root.filePath(QStringLiteral("marked/morvellan-installed"))));
    // The build cache lies one folder above the program folder "tree/bin", which is still expected
    // to count as a development build.
    ASSERT_TRUE(touch(root.filePath(QStringLiteral("tree/CMakeCache.txt"))));
    ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("tree/bin"))));
    ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("plain"))));
    ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("locked"))));
    // The folder can be read and entered but not written, and that alone should make it count as
    // installed.
    QFile::setPermissions(root.filePath(QStringLiteral("locked")), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const struct {
        const char* folder;
        const char* allowDev;
        bool installed;
    } cases[] = {
        {"marked", nullptr, true},
        {"marked", "1", true},
        {"marked", "0", true},
        {"tree/bin", nullptr, false},
        {"plain", nullptr, false},
        {"locked", nullptr, ::geteuid() != 0}, // root may write anywhere
    };
    qputenv("MORVELLAN_TEST_EXTRA_KEY", key.extraKeyValue());
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + " " + (c.allowDev ? c.allowDev : "-"));
        upd::programFolderOverride() = root.filePath(QString::fromLatin1(c.folder));
        // Set or removed in every row, because the "1" of one row would otherwise still be there
        // for the next.
        if (c.allowDev)
            qputenv("MORVELLAN_UPDATE_ALLOW_DEV", c.allowDev);
        else
            qunsetenv("MORVELLAN_UPDATE_ALLOW_DEV");
        EXPECT_EQ(upd::isInstalledCopy(), c.installed);
        // An installed copy needs the value to be exactly "1": "marked" with "1" trusts the key,
        // while "marked" with "0" or without the variable does not.
        const bool trusted = !c.installed || (c.allowDev && QByteArray(c.allowDev) == "1");
        const signedjson::Result r =
            signedjson::parse(list, signedjson::trustedKeys(nullptr, 0, "MORVELLAN_TEST_EXTRA_KEY"));
        EXPECT_EQ(r.ok, trusted);
        if (!trusted)
            EXPECT_EQ(r.error, QStringLiteral("it is signed with a key this build does not trust (test-1)"));
    }
    QFile::setPermissions(root.filePath(QStringLiteral("locked")), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                        QFileDevice::ExeOwner);
    // Clears what later tests in the same process would otherwise find in the environment.
    qunsetenv("MORVELLAN_UPDATE_ALLOW_DEV");
    qunsetenv("MORVELLAN_TEST_EXTRA_KEY");
    upd::programFolderOverride().clear();
}

// A validly signed list replayed after a newer one from the same address is
// refused; the newest time is kept in the settings file.
TEST(SignedEnvelope, AnOlderListFromTheSameAddressIsRefused)
{
    const updtest::TestKey key;
    // The times are kept in a settings file that may outlast a run, so each run uses addresses
    // that have not been seen before.
    const QString unique = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QUrl address(QStringLiteral("https://lists.example/%1/list.json").arg(unique));
    const QUrl other(QStringLiteral("https://lists.example/%1/other.json").arg(unique));
    const auto at = [&](const char* published) {
        return key.envelope(QByteArray("{\"published\":\"") + published + "\"}");
    };
    const QString older = QStringLiteral("This list is older than the one already read.");
    // The rows build on each other and cannot be reordered. Being read at 10:00Z, the first list
    // makes 11:30+02:00 too old, as that is 09:30Z. An equal time is accepted, and a newer list
    // raises the limit for the rows after it.
    const struct {
        const char* published;
        const QUrl* from;
        // Only whether it is null matters; the word just keeps the table readable.
        const char* error;
    } steps[] = {
        {"2027-03-01T10:00:00Z", &address, nullptr},
        {"2027-02-01T10:00:00Z", &address, "older"},
        {"2027-03-01T10:00:00Z", &address, nullptr}, // the same list again
        {"2027-03-01T11:30:00+02:00", &address, "older"}, // an earlier instant written in another zone
        {"2027-02-01T10:00:00Z", &other, nullptr},      // each address for itself
        {"2027-04-01T10:00:00Z", &address, nullptr},
        {"2027-03-15T10:00:00Z", &address, "older"},
        {"not a time", &address, nullptr}, // nothing to compare
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.published) + " " + step.from->toString().toStdString());
        const signedjson::Result r = signedjson::parse(at(step.published), keysOf(key), *step.from);
        EXPECT_EQ(r.ok, step.error == nullptr);
        EXPECT_EQ(r.error, step.error ? older : QString());
    }
    // Without an address nothing is compared.
    EXPECT_TRUE(signedjson::parse(at("2000-01-01T00:00:00Z"), keysOf(key), QUrl()).ok);

    QSettings settings;
    // Writes out pending changes, so that the file read below is up to date.
    settings.sync();
    QFile file(settings.fileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The unique part has only hex digits and dashes, so it can be searched for as plain text.
    EXPECT_TRUE(file.readAll().contains(unique.toLatin1()));
}

// The newest time survives a restart: a second run of this program, reading the
// same settings folder, refuses an older list from the address and takes a newer one.
TEST(SignedEnvelope, TheNewestTimeIsRememberedAcrossARestart)
{
    const updtest::TestKey key;
    const QString address = QStringLiteral("https://lists.example/%1/list.json")
                                .arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
    const QByteArray list = key.envelope(QByteArray("{\"published\":\"2027-03-01T10:00:00Z\"}"));
    ASSERT_TRUE(signedjson::parse(list, keysOf(key), QUrl(address)).ok);
    // The time has to be on disk before the second process starts, as that process shares nothing
    // else with this one.
    QSettings().sync();

    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The settings folder travels under a name of its own, and the second run sets XDG_CONFIG_HOME
    // from it.
    env.insert(QStringLiteral("MORVELLAN_TEST_RESTART_CONFIG"), qEnvironmentVariable("XDG_CONFIG_HOME"));
    env.insert(QStringLiteral("MORVELLAN_TEST_RESTART_ADDRESS"), address);
    second.setProcessEnvironment(env);
    // Puts both output streams into one, so a failure message below shows everything the second
    // run printed.
    second.setProcessChannelMode(QProcess::MergedChannels);
    // The link is resolved here, in this process, so it names this test program. The started
    // process gets a plain path.
    second.start(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
                 {QStringLiteral("--gtest_filter=SignedEnvelope.DISABLED_SecondRunAfterRestart"),
                  QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(second.waitForFinished(60000));
    const QByteArray output = second.readAll();
    // The exit code alone is not enough, because a run whose filter matches no test can also end
    // with 0. The check below proves that one test ran and passed.
    EXPECT_EQ(second.exitCode(), 0) << output.constData();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
}

// Run only by the test above, in a process of its own on the first run's settings.
TEST(SignedEnvelope, DISABLED_SecondRunAfterRestart)
{
    const QString config = qEnvironmentVariable("MORVELLAN_TEST_RESTART_CONFIG");
    // Fails at once when the test is started by hand without the variables from the first run.
    ASSERT_FALSE(config.isEmpty());
    qputenv("XDG_CONFIG_HOME", config.toUtf8());
    // Must come before any QSettings object is created here, since a changed path does not affect
    // existing ones.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config);
    const QUrl address(qEnvironmentVariable("MORVELLAN_TEST_RESTART_ADDRESS"));
    const updtest::TestKey key;
    const auto at = [&](const char* published) {
        return key.envelope(QByteArray("{\"published\":\"") + published + "\"}");
    };
    // This process has read no list yet, so the refusal can only come from the time stored by the
    // first run, 1 March. The list of 1 April is newer and accepted.
    const signedjson::Result older = signedjson::parse(at("2027-02-01T10:00:00Z"), keysOf(key), address);
    EXPECT_FALSE(older.ok);
    EXPECT_EQ(older.error, QStringLiteral("This list is older than the one already read."));
    EXPECT_TRUE(signedjson::parse(at("2027-04-01T10:00:00Z"), keysOf(key), address).ok);
}

// Signatures that were not made by the test's own key helper, so an error shared by signing and
// verifying would be noticed.
TEST(SignedEnvelope, PublishedEd25519VectorsVerifyUnderTheBuiltInId)
{
    struct Vector {
        const char* seed;
        const char* publicKey;
        // Written in hex. The decoded messages are one and two bytes long and are not JSON, so the
        // payload has to come back as bare bytes without being parsed.
        const char* message;
        const char* signature;
    };
    const Vector vectors[] = {
        {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
         "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
         "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
         "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
        {"c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
         "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
         "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac"
         "18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a"},
    };
    for (const Vector& v : vectors) {
        SCOPED_TRACE(v.message);
        const QByteArray publicKey = QByteArray::fromHex(v.publicKey);
        const QByteArray message = QByteArray::fromHex(v.message);
        const QByteArray signature = QByteArray::fromHex(v.signature);
        // The seed gives the published key, so the vector is read right.
        QByteArray derived(32, '\0'), secret(64, '\0');
        // sodium_init returns 1 when another test has already called it, so only a negative value
        // is a failure.
        ASSERT_GE(sodium_init(), 0);
        crypto_sign_seed_keypair(reinterpret_cast<unsigned char*>(derived.data()),
                                 reinterpret_cast<unsigned char*>(secret.data()),
                                 reinterpret_cast<const unsigned char*>(QByteArray::fromHex(v.seed).constData()));
        EXPECT_EQ(derived.toHex(), publicKey.toHex());
        const QList<signedjson::TrustedKey> keys{{QStringLiteral("upd-2"), publicKey}};
        // Puts the envelope together as text, so that the format appears exactly as given: 1.0, 1,
        // 1.5 or a quoted "1". A JSON writer could change how it is spelled.
        const auto envelope = [&](const char* keyId, const char* format) {
            return QByteArray("{\"format\":") + format + ",\"keyId\":\"" + keyId + "\",\"payload\":\""
                + message.toBase64() + "\",\"signature\":\"" + signature.toBase64() + "\"}";
        };
        const signedjson::Result r = signedjson::parse(envelope("upd-2", "1.0"), keys);
        EXPECT_TRUE(r.ok) << r.error.toStdString();
        // Compares the bytes and not only the ok flag, so a payload that was changed on its way
        // out would be caught.
        EXPECT_EQ(r.payload, message);
        EXPECT_EQ(signedjson::parse(envelope("UPD-2", "1"), keys).error,
                  QStringLiteral("it is signed with a key this build does not trust (UPD-2)"));
        EXPECT_EQ(signedjson::parse(envelope("upd-2", "\"1\""), keys).error,
                  QStringLiteral("it is a newer format than this build understands"));
        EXPECT_EQ(signedjson::parse(envelope("upd-2", "1.5"), keys).error,
                  QStringLiteral("it is a newer format than this build understands"));
    }
}

TEST(SignedEnvelope, AsItsBytesReadARepeatedMemberCountsLastAndLooseJsonStillReads)
{
    const updtest::TestKey key;
    const QByteArray payload = "{\"a\":1}";
    // The three signed members without braces or format, so a row can put a repeated member in
    // front of them or after them.
    const QByteArray body = "\"keyId\":\"" + key.id.toLatin1() + "\",\"payload\":\"" + payload.toBase64()
        + "\",\"signature\":\"" + key.sign(payload).toBase64() + "\"";
    struct Case {
        const char* name;
        QByteArray bytes;
        QString error;
    };
    const QString newer = QStringLiteral("it is a newer format than this build understands");
    // The last of two equal members counts: format 2 then 1 is accepted, 1 then 2 is refused. An
    // empty payload after a good one makes the envelope incomplete for the same reason.
    const Case cases[] = {
        {"format 2 then 1", "{\"format\":2,\"format\":1," + body + "}", QString()},
        {"format 1 then 2", "{\"format\":1,\"format\":2," + body + "}", newer},
        {"format 1 then text", "{\"format\":1,\"format\":\"1\"," + body + "}", newer},
        {"an unknown key id, then the key's", "{\"format\":1,\"keyId\":\"upd-9\"," + body + "}", QString()},
        {"the payload repeated empty", "{\"format\":1," + body + ",\"payload\":\"\"}", QStringLiteral("it is incomplete")},
        // Qt's reader takes a number ending in "." and a tab inside a text.
        {"format written 1.", "{\"format\":1.," + body + ",\"note\":\"a\tb\"}", QString()},
        {"escaped slashes in the Base64", "{\"format\":1," + QByteArray(body).replace("/", "\\/") + "}", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const signedjson::Result r = signedjson::parse(c.bytes, keysOf(key));
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.ok, c.error.isEmpty());
        // The payload must equal the signed bytes, whatever was repeated or escaped around it.
        EXPECT_EQ(r.payload, c.error.isEmpty() ? payload : QByteArray());
    }
}

TEST(SignedEnvelope, ALongPayloadDecodesAsItsWholeTextDecodes)
{
    // Several MiB of Base64 with its faults placed at and around 1 MiB steps,
    // each checked against Qt's decoder run over the whole text.
    const updtest::TestKey key;
    // 3 * 1048576 + 1 leaves a remainder of 1 when divided by 3, so the Base64 ends in "==". Its
    // length is 4194308 characters, 4 more than 4 MiB, so the 1 MiB and 2 MiB marks both lie well
    // inside it.
    QByteArray bytes(3 * 1048576 + 1, Qt::Uninitialized);
    randombytes_buf(bytes.data(), size_t(bytes.size()));
    const QByteArray good = bytes.toBase64(); // ends in "=="
    const qsizetype mib = 1048576;
    // Overwrites as many characters as it is given, so the length stays the same and every later
    // character keeps its position.
    const auto at = [&](qsizetype pos, const QByteArray& with) {
        QByteArray t = good;
        t.replace(pos, with.size(), with);
        return t;
    };
    struct Case {
        const char* name;
        QByteArray text;
    };
    // 1 MiB is a multiple of 4, so that position starts a group of four characters; two before it
    // is the end of a group, and one after it is inside one. The line break is written as the two
    // characters of its JSON escape.
    const Case cases[] = {
        {"padded", good},
        {"without its padding", good.chopped(2)},
        {"a single pad", good.chopped(1)},
        {"one character past the last quad", good.chopped(3)},
        {"a bad character first", at(0, "*")},
        {"a bad character at 1 MiB", at(mib, "*")},
        {"a bad character last", at(good.size() - 3, "*")},
        {"padding just before 1 MiB", at(mib - 2, "==")},
        {"padding at 2 MiB", at(2 * mib, "==")},
        {"one pad inside a quad", at(mib + 1, "=")},
        {"a line break at 1 MiB", at(mib, "\\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Turns the escape into a real line break first, as the JSON reader does before the
        // payload is decoded.
        const auto whole = QByteArray::fromBase64Encoding(QByteArray(c.text).replace("\\n", "\n"),
                                                          QByteArray::AbortOnBase64DecodingErrors);
        // A text that Qt refuses gives empty bytes, which is how the rest of the loop knows that a
        // refusal is expected.
        const QByteArray expected = whole ? whole.decoded : QByteArray();
        // Signs the expected bytes, so a decoder that returns anything else fails at the
        // signature. For a faulty text the reason must be that the envelope is incomplete, so the
        // fault has to be found in decoding.
        const QByteArray envelope = "{\"format\":1,\"keyId\":\"" + key.id.toLatin1() + "\",\"payload\":\"" + c.text
            + "\",\"signature\":\"" + key.sign(expected).toBase64() + "\"}";
        const signedjson::Result r = signedjson::parse(envelope, keysOf(key));
        EXPECT_EQ(r.ok, !expected.isEmpty()) << r.error.toStdString();
        EXPECT_EQ(r.error, expected.isEmpty() ? QStringLiteral("it is incomplete") : QString());
        // Compared inside EXPECT_TRUE so that a failure does not print megabytes of bytes.
        EXPECT_TRUE(r.payload == expected);
    }
}
