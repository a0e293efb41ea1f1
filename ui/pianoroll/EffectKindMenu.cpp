/*
 * Sorts catalogue effects into plug-in kinds and builds a menu from them. kindOrder supplies both
 * the labels and the menu order, kindLabel assigns each effect one of those labels, and fillByKind
 * makes one pass per label. The effects keep their list order within a kind.
 */
#include "ui/pianoroll/EffectKindMenu.h"

#include "plugins/scan/PluginCatalogue.h"

#include <QMenu>

namespace effectmenu {

// kindLabel picks labels by index and fillByKind treats the front one as inline, so reordering
// this list means changing both.
const QStringList& kindOrder()
{
    static const QStringList kinds {QStringLiteral("Morvellan"), QStringLiteral("VST3"), QStringLiteral("CLAP"),
                                    QStringLiteral("Audio Units"), QStringLiteral("VST2")};
    return kinds;
}

// The first match wins: in-house id, then Audio Unit id, then the path's ending. A path that
// matches none of them, even an empty one, counts as VST3.
QString kindLabel(const PluginDescriptor& effect)
{
    const QStringList& k = kindOrder();
    if (!effect.inHouseId.isEmpty())
        return k[0];
    if (!effect.auId.isEmpty())
        return k[3];
    const QString& path = effect.path;
    if (path.endsWith(QLatin1String(".clap"), Qt::CaseInsensitive))
        return k[2];
    if (path.endsWith(QLatin1String(".dll"), Qt::CaseInsensitive))
        return k[4];
    // Here VST2 modules end in ".so"; a VST3 bundle's module does too, inside its bundle.
    if (path.endsWith(QLatin1String(".so"), Qt::CaseInsensitive)
        && !path.contains(QLatin1String(".vst3/"), Qt::CaseInsensitive))
        return k[4];
    return k[1];
}

void fillByKind(QMenu* menu, const QList<PluginDescriptor>& effects,
                const std::function<void(const PluginDescriptor&)>& pick)
{
    if (!menu)
        return;
    if (effects.isEmpty()) {
        menu->addAction(QStringLiteral("(no effects found)"))->setEnabled(false);
        return;
    }
    bool first = true;
    for (const QString& kind : kindOrder()) {
        QList<const PluginDescriptor*> group;
        for (const PluginDescriptor& e : effects)
            if (kindLabel(e) == kind)
                group.append(&e);
        if (group.isEmpty())
            continue;
        QMenu* target = menu;
        if (kind != kindOrder().front()) {
            // The flag keeps a separator from opening the menu when there are no in-house effects.
            if (!first)
                menu->addSeparator();
            target = menu->addMenu(kind);
            if (!menu->styleSheet().isEmpty())
                target->setStyleSheet(menu->styleSheet());
        }
        first = false;
        for (const PluginDescriptor* e : group) {
            // The group's pointers lead into the caller's list, which may be gone when the action
            // fires, so the lambda holds its own copy.
            const PluginDescriptor copy = *e;
            QObject::connect(target->addAction(copy.name), &QAction::triggered, menu, [pick, copy] {
                if (pick)
                    pick(copy);
            });
        }
    }
}

} // namespace effectmenu
