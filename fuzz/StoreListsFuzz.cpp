// libFuzzer target for the extension and sound-pack lists behind a signature:
// the bytes are the payload of an envelope signed with a fixed test key that
// the environment names (trusted, as a development build does). The
// remembered "published" times are cleared before each input.
#include "extensions/store/ExtensionStore.h"
#include "extensions/store/SoundPacks.h"
#include "extensions/updates/SignedJson.h"
#include "extensions/updates/UpdateFeed.h"
#include "extensions/scripting/SkinScriptHost.h"
#include "fuzz/FuzzFiles.h"
#include "ui/browser/library/CoverPictures.h"
#include "ui/browser/library/FileFacts.h"
#include "ui/browser/library/FilePeaks.h"
#include "ui/browser/library/LibraryFolders.h"
#include "ui/browser/library/LibraryList.h"
#include "ui/browser/library/PackContents.h"
#include "ui/browser/library/PackInstall.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// The store pages, the pack installer, the library's pictures and the script
// host are not part of this target: the list readers never reach them.
QString Scripts::stateFilePath(const QString&) { return {}; }
Scripts::LoadResult Scripts::activatePackageScripts(const Packages::Package&, bool) { std::abort(); }
Scripts::Host& Scripts::Host::instance() { std::abort(); }
void Scripts::Host::unloadExtension(const QString&) { std::abort(); }
packstore::Installer::Installer(QObject*) {}
packstore::Installer::~Installer() = default;
bool packstore::Installer::installPack() { std::abort(); }
QList<float> peaksForFile(const QString&, int) { std::abort(); }
QPixmap placeholderCoverPixmap(const QString&, int, const QColor&, const QColor&, const QSize&, double)
{
    std::abort();
}
QString userLibraryFolder() { std::abort(); }
QList<library::FileEntry> library::collectFiles(const QString&) { std::abort(); }
QPixmap soundpacks::coverPixmap(const QString&, const QSize&, double, QObject*) { std::abort(); }

namespace {

struct TestKey {
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    TestKey()
    {
        unsigned char seed[crypto_sign_SEEDBYTES] = {13};
        if (sodium_init() < 0 || crypto_sign_seed_keypair(publicKey, secretKey, seed) != 0)
            std::abort();
        const QByteArray hex = QByteArray(reinterpret_cast<const char*>(publicKey), sizeof publicKey).toHex();
        qputenv("MORVELLAN_UPDATE_EXTRA_KEY", "fuzz-store:" + hex);
        qputenv("MORVELLAN_UPDATE_ALLOW_DEV", "1");
    }
    QByteArray envelope(const QByteArray& payload) const
    {
        unsigned char sig[crypto_sign_BYTES];
        crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(payload.constData()),
                             static_cast<unsigned long long>(payload.size()), secretKey);
        const QJsonObject o{{QStringLiteral("format"), 1},
                            {QStringLiteral("keyId"), QStringLiteral("fuzz-store")},
                            {QStringLiteral("payload"), QString::fromLatin1(payload.toBase64())},
                            {QStringLiteral("signature"),
                             QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(sig), sizeof sig).toBase64())}};
        return QJsonDocument(o).toJson(QJsonDocument::Compact);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const TestKey key;
    static const bool ready = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, fuzzfiles::scratch());
        return true;
    }();
    (void)ready;
    fuzzfiles::application<QApplication>("store_lists_fuzz");
    QSettings().clear();
    if (size == 0)
        return 0;
    const QByteArray list = key.envelope(fuzzfiles::bytesOf(data, size));
    if (upd::builtInTrustedKeys().isEmpty() || upd::builtInTrustedKeys().last().id != QStringLiteral("fuzz-store"))
        std::abort();
    QString error;
    // A list that is refused gives no entries.
    if (!extstore::readExtensionList(list, QUrl(QStringLiteral("https://lists.example/extensions.json")), &error)
             .isEmpty()
        && !error.isEmpty())
        std::abort();
    error.clear();
    if (!soundpacks::readPackList(list, QUrl(QStringLiteral("https://lists.example/packs.json")), &error).isEmpty()
        && !error.isEmpty())
        std::abort();
    return 0;
}
