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
#include "fuzz/FuzzSigning.h"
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

// The environment names the key, as for a development build.
struct TestKey : fuzzsign::TestKey {
    TestKey()
        : fuzzsign::TestKey(13, QStringLiteral("fuzz-store"))
    {
        qputenv("MORVELLAN_UPDATE_EXTRA_KEY", "fuzz-store:" + publicHex());
        qputenv("MORVELLAN_UPDATE_ALLOW_DEV", "1");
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
