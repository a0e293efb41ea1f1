// libFuzzer target for the signed-list envelope and its freshness check. The
// bytes are read once as an envelope and once as the payload of an envelope
// signed with a fixed test key, from a fixed address; an accepted payload is
// exactly the bytes that were signed.
#include "extensions/updates/InstallerLaunch.h"
#include "extensions/updates/SignedJson.h"
#include "fuzz/FuzzSigning.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>

#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// The envelope reader asks whether this is an installed copy; the fuzz target is not.
bool upd::isInstalledCopy() { return false; }

namespace {

struct TestKey : fuzzsign::TestKey {
    TestKey()
        : fuzzsign::TestKey(7, QStringLiteral("fuzz-1"))
    {
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static int argc = 1;
    static char name[] = "signed_json_fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static QTemporaryDir settings;
    static const bool ready = [] {
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
        return true;
    }();
    (void)ready;
    static const TestKey key;
    const QList<signedjson::TrustedKey> keys{
        {QStringLiteral("fuzz-1"), QByteArray(reinterpret_cast<const char*>(key.publicKey), sizeof key.publicKey)}};
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QUrl address(QStringLiteral("https://lists.example/fuzz.json"));

    const signedjson::Result raw = signedjson::parse(bytes, keys, address);
    if (raw.ok == !raw.error.isEmpty() || (!raw.ok && !raw.payload.isEmpty()))
        std::abort();
    if (size == 0)
        return 0;
    const signedjson::Result signedOne = signedjson::parse(key.envelope(bytes), keys, address);
    if (signedOne.ok ? signedOne.payload != bytes
                     : signedOne.error != QStringLiteral("This list is older than the one already read."))
        std::abort();
    return 0;
}
