// Every signed list names itself in front of the envelope's reason, and each
// check trusts the extra key the environment holds at that moment.
#include "extensions/store/ExtensionStore.h"
#include "extensions/store/SoundPacks.h"
#include "extensions/updates/ContentStore.h"
#include "extensions/updates/UpdateFeed.h"

#include "UpdateTestSupport.h"

#include <gtest/gtest.h>

// Hands the same bytes to four readers, for extensions, sound packs, downloads and the update
// feed, and compares their four error texts as one ordered list. The bytes go from plain garbage,
// through an envelope signed with an unknown key, to that same envelope once its key is in the
// environment. The last round has to fail on the contents instead, which shows that the signature
// was accepted. The variable belongs to the whole process, so it is cleared before the first check
// and again after the last one.
TEST(SignedLists, EachReaderPutsItsPrefixAndReadsTheKeyOfTheMoment)
{
    ASSERT_TRUE(extstore::listKeys().isEmpty());
    const updtest::TestKey key;
    const QUrl from(QStringLiteral("https://lists.example/x.json"));
    // The order extension, pack, content, update must match prefixed() and the final expectation,
    // since the lists are compared element by element.
    const auto reasons = [&](const QByteArray& bytes) {
        QString extension, pack, content;
        extstore::readExtensionList(bytes, from, &extension);
        soundpacks::readPackList(bytes, from, &pack);
        icontent::Store::parseDownloadList(bytes, from, QStringLiteral("ivoryhall"), &content);
        const QString update = upd::readUpdateFeed(bytes, from, upd::builtInTrustedKeys(), 22, QStringLiteral("beta"),
                                                   QStringLiteral("linux-x64"))
                                   .error;
        return QStringList{extension, pack, content, update};
    };
    const auto prefixed = [](const QString& reason) {
        return QStringList{QStringLiteral("the extension list could not be trusted: ") + reason,
                           QStringLiteral("the pack list could not be trusted: ") + reason,
                           QStringLiteral("the download list could not be trusted: ") + reason,
                           QStringLiteral("the update feed could not be trusted: ") + reason};
    };
    // The empty object is correctly signed but describes nothing, so a reader that accepts the key
    // still stops at its check of the contents.
    const QByteArray list = key.envelope("{}");
    qunsetenv("MORVELLAN_UPDATE_EXTRA_KEY");
    EXPECT_EQ(reasons("nope"), prefixed(QStringLiteral("it is not valid JSON")));
    EXPECT_EQ(reasons(list), prefixed(QStringLiteral("it is signed with a key this build does not trust (test-1)")));
    // Set after the first checks: the next check trusts it.
    qputenv("MORVELLAN_UPDATE_EXTRA_KEY", key.extraKeyValue());
    const QStringList trusted = reasons(list);
    qunsetenv("MORVELLAN_UPDATE_EXTRA_KEY");
    EXPECT_EQ(trusted, (QStringList{QStringLiteral("the extension list is not an extension list"), QStringLiteral("the pack list is not a pack list"),
                                    QStringLiteral("the download list is for something else"),
                                    QStringLiteral("the update description is a newer format than this build understands")}));
}
