// libFuzzer target for skin scripts: the bytes as a Look's skin/skin.lua, run
// in its own state under the budgets; each part it registers is built for a
// small button and its recorded commands are checked and replayed into a
// picture. Whatever the script does, every call returns.
#include "extensions/scripting/SkinScriptHost.h"
#include "fuzz/FuzzFiles.h"
#include "ui/skin/SkinScriptParts.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return true;
    }();
    (void)ready;
    fuzzfiles::application<QApplication>("skin_scripts_fuzz");
    const QString folder = fuzzfiles::scratch() + QStringLiteral("/look");
    fuzzfiles::write(folder + QStringLiteral("/skin/skin.lua"), fuzzfiles::bytesOf(data, size));
    Packages::Package look;
    look.id = look.name = QStringLiteral("org.example.fuzzlook");
    look.folder = folder;
    look.valid = look.compatible = look.enabled = true;
    look.provides = {QStringLiteral("theme"), QStringLiteral("skin")};
    look.skinScript = true;

    Scripts::Host& host = Scripts::Host::instance();
    host.partMs = 20;
    if (host.loadSkinScript(look).ok) {
        QImage picture(48, 28, QImage::Format_ARGB32_Premultiplied);
        for (const QString& slot : host.registeredSlots(look.id)) {
            const skinparts::PartCall call{slot.toUtf8(), 48, 28, 1.0, {}};
            Scripts::Panels::DrawList list;
            if (host.buildSkinPart(look.id, call, list).ok) {
                picture.fill(Qt::transparent);
                QPainter painter(&picture);
                skinparts::paintCommands(painter, list, QRectF(0, 0, 48, 28));
            }
        }
    }
    host.stopSkinScript(look.id);
    return 0;
}
