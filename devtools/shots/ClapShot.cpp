// The program's own picture mode for CLAP plug-ins (--shot PATH OUT [MS]
// [--class ID]): the plug-in is loaded in this process, its editor opens in an
// owner window off the screen, and the settled picture is saved as PNG.
// Exit codes: 0 saved; 2 no ".clap" path, not loaded or not saved; 3 the
// editor crashed while opening; 4 no editor; 5 no picture.

#include "devtools/shots/ScreenshotTools.h"

#include "hosts/common/ShotPicture.h"
#include "hosts/common/X11Windows.h"
#include "plugins/clap/ClapHost.h"

#include <QCoreApplication>
#include <QImage>

#include <sys/resource.h>

namespace winshot {

namespace {

using morvellan::plugins::ClapHost;

/** The wait of the fourth argument: 400 to 20,000 ms, 1500 when missing or not a number. */
int waitOf(const QStringList& arguments, qsizetype at)
{
    if (at >= arguments.size())
        return 1500;
    bool ok = false;
    const int ms = arguments[at].toInt(&ok);
    return ok ? std::clamp(ms, 400, 20000) : 1500;
}

} // namespace

int run(const QStringList& arguments)
{
    const qsizetype shot = arguments.indexOf(QStringLiteral("--shot"));
    if (shot < 0 || shot + 2 >= arguments.size())
        return 2;
    const QString path = arguments[shot + 1];
    const QString out = arguments[shot + 2];
    if (!path.endsWith(QLatin1String(".clap"), Qt::CaseInsensitive))
        return 2;
    const int waitMs = waitOf(arguments, shot + 3);
    const qsizetype cls = arguments.indexOf(QStringLiteral("--class"), shot + 3);
    const QByteArray clapId = cls >= 0 && cls + 1 < arguments.size() ? arguments[cls + 1].toUtf8() : QByteArray();
    ::setpriority(PRIO_PROCESS, 0, 10);

    const QByteArray file = path.toUtf8();
    const auto id = ClapHost::createInstance(file.constData(), clapId.constData(), 0);
    if (id < 0)
        return 2;
    std::uint32_t w = 0, h = 0;
    const std::uint64_t owner = hostcommon::editorDisplay() ? hostcommon::createOwnerWindow("MorvellanClapShotOwner", 800, 600) : 0;
    if (owner == 0) {
        ClapHost::shutdown();
        return 2;
    }
    if (!ClapHost::openEditor(id, std::uintptr_t(owner))) {
        const bool crashed = !ClapHost::instanceExists(id);
        hostcommon::destroyX11Window(owner);
        ClapHost::shutdown();
        return crashed ? 3 : 4;
    }
    if (ClapHost::editorSize(id, &w, &h) && w >= 1 && h >= 1)
        hostcommon::moveResizeX11Window(owner, int(w), int(h));
    const hostcommon::ServiceFn service = [] {
        ClapHost::serviceMainThread();
        hostcommon::pumpX11Events();
        QCoreApplication::processEvents();
    };
    const hostcommon::Picture picture = hostcommon::takeSettledPicture(
        owner, owner, waitMs, service, [](const std::string& text) { ClapHost::log("shot: " + text); });
    int code = 5;
    if (picture.taken && picture.width >= 1 && picture.height >= 1) {
        const QImage image(picture.pixels.data(), picture.width, picture.height, picture.width * 4, QImage::Format_RGB32);
        code = image.copy().save(out, "PNG") ? 0 : 2;
    }
    ClapHost::closeEditor(id);
    hostcommon::destroyX11Window(owner);
    ClapHost::shutdown();
    return code;
}

} // namespace winshot
