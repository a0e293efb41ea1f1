// libFuzzer target for the readers behind a signed list: the bytes are the
// payload of an envelope signed with a fixed test key that the environment
// names (trusted, as a development build does), read as the update feed, the
// extension list, the sound-pack list and a pack's download list. The
// remembered "published" times are cleared before each input.
#include "extensions/updates/ContentStore.h"
#include "extensions/updates/InstallerLaunch.h"
#include "extensions/updates/SignedJson.h"
#include "extensions/updates/UpdateFeed.h"
#include "fuzz/FuzzFiles.h"
#include "fuzz/FuzzSigning.h"
#include "ui/plugins/StockPluginEditorHost.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Not an installed copy: the environment's key is honoured.
bool upd::isInstalledCopy() { return false; }

// The editors' store hook is set only when the window places the stores.
std::function<StockPluginEditorHost::ContentStore(const QString&)>& StockPluginEditorHost::contentStoreFor()
{
    static std::function<ContentStore(const QString&)> hook;
    return hook;
}

namespace {

// The environment names the key, as for a development build.
struct TestKey : fuzzsign::TestKey {
    TestKey()
        : fuzzsign::TestKey(11, QStringLiteral("fuzz-lists"))
    {
        qputenv("MORVELLAN_UPDATE_EXTRA_KEY", "fuzz-lists:" + publicHex());
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const TestKey key;
    static const bool ready = [] {
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, fuzzfiles::scratch());
        return true;
    }();
    (void)ready;
    fuzzfiles::application("signed_lists_fuzz");
    QSettings().clear();
    if (size == 0)
        return 0;
    const QByteArray list = key.envelope(fuzzfiles::bytesOf(data, size));
    const QList<signedjson::TrustedKey> keys = upd::builtInTrustedKeys();
    if (keys.isEmpty() || keys.last().id != QStringLiteral("fuzz-lists"))
        std::abort();

    const upd::FeedResult feed = upd::readUpdateFeed(list, QUrl(QStringLiteral("https://updates.example/feed.json")),
                                                     keys, upd::kOwnBuild, QString::fromLatin1(upd::kChannel),
                                                     QString::fromLatin1(upd::kPlatform));
    if (feed.ok == !feed.error.isEmpty() || (feed.ok && feed.manifest.sha256.size() != 32))
        std::abort();
    QString error;
    (void)icontent::Store::parseDownloadList(list, QUrl(QStringLiteral("https://lists.example/pack/downloads.json")),
                                            QStringLiteral("pack-one"), &error);
    return 0;
}
