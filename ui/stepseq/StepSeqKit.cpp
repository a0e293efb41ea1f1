/*
 * Looks up themed icons through a shared cache and reads or changes the glyph of buttons that
 * carry a painter object.
 */
#include "ui/stepseq/StepSeqKit.h"

#include "ui/kit/GlyphButtons.h"
#include "ui/theme/Icons.h"

#include <QFile>
#include <QHash>
#include <QVariant>
#include <QWidget>

QIcon loadThemedIcon(const QString& file)
{
    const QString path = themedIcon(file);
    if (path.isEmpty() || !QFile::exists(path))
        return {};
    // The key is the resolved path, so a theme with its own file gets its own entry.
    QHash<QString, QIcon>& cache = icons::cache();
    auto it = cache.constFind(path);
    if (it != cache.constEnd())
        return *it;
    QIcon icon(path);
    cache.insert(path, icon);
    return icon;
}

namespace glyphbutton {

namespace {
Painter* painterOf(const QWidget* button)
{
    if (!button)
        return nullptr;
    // The button's painter is reached through a dynamic property; a button without it yields null,
    // which both callers accept.
    auto* object = button->property("glyphButton").value<QObject*>();
    return dynamic_cast<Painter*>(object);
}
} // namespace

void setGlyph(QWidget* button, const QString& glyph)
{
    Painter* painter = painterOf(button);
    if (!painter || painter->glyph == glyph)
        return;
    painter->glyph = glyph;
    button->update();
}

QString glyphOf(const QWidget* button)
{
    const Painter* painter = painterOf(button);
    return painter ? painter->glyph : QString();
}

} // namespace glyphbutton
