/*
 * Paints the Extensions and Library pages as a title, a note and a dashed drop box, and remembers
 * the paths dropped on them. A drop is stored first and a repaint requested; the paint handlers
 * then pick the box text from that stored state and pass it to paintPageFrame. Store notifications
 * run through the virtual refreshInstalled and rebuildGrid, so a derived Extensions page answers
 * them by overriding those two.
 */
#include "ui/startscreen/StartPages.h"

#include "ui/startscreen/StartScreenText.h"
#include "ui/theme/KitUtilities.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiFonts.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

using startscreen::role;

// Unlike startscreen::ts this takes a count, which replaces %n and selects the plural form; the
// default of -1 means no count.
QString ts(const char* text, int n = -1)
{
    return QCoreApplication::translate("StartScreen", text, nullptr, n);
}


void paintPageFrame(QWidget* page, const QString& title, const QString& note, const QString& box, bool lit,
                    int boxHeight = 180)
{
    QPainter p(page);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(scaledUiFont(21, 300));
    p.setPen(role(PaletteRole::textBright));
    p.drawText(QRect(0, 8, page->width(), 34), Qt::AlignLeft | Qt::AlignVCenter, title);
    p.setFont(makeUiFont(12, 400, false));
    p.setPen(role(PaletteRole::textMuted));
    p.drawText(QRect(0, 46, page->width(), 20), Qt::AlignLeft | Qt::AlignVCenter, note);
    // The half-pixel offsets keep the one-pixel outline crisp. The box shrinks on a short page: at
    // height 200 the default 180 becomes min(180, 110) - 1 = 109, so it ends at 193.5.
    const QRectF drop(0.5, 84.5, page->width() - 1.0, std::min(boxHeight, page->height() - 90) - 1.0);
    QColor edge = role(lit ? PaletteRole::accent : PaletteRole::border);
    p.setPen(QPen(edge, lit ? 2.0 : 1.0, Qt::DashLine));
    QColor fill = role(PaletteRole::accent);
    fill.setAlpha(lit ? 30 : 8);
    p.setBrush(fill);
    p.drawRoundedRect(drop, 10, 10);
    p.setPen(role(PaletteRole::textSecondary));
    p.drawText(drop, Qt::AlignCenter, box);
}

} // namespace

namespace extpage {

Page::Page(QWidget* parent)
    : QWidget(parent)
{
}

void Page::installDropped(const QString& path)
{
    droppedPackage = path;
    update();
}

void Page::setHighlighted(bool on)
{
    if (on == m_highlighted)
        return;
    m_highlighted = on;
    update();
}

void Page::setNote(const QString& text, bool problem)
{
    noteText = text.isEmpty() ? ts("Everything that runs code asks before it is installed.") : text;
    noteProblem = problem;
    update();
}

void Page::listChanged()
{
    refreshInstalled();
    rebuildGrid();
}

void Page::downloadProgress(const QString&, double)
{
}

void Page::installFinished(const QString&, const extstore::Outcome&)
{
    refreshInstalled();
    rebuildGrid();
}

void Page::paintEvent(QPaintEvent*)
{
    const QString box = droppedPackage.isEmpty()
        ? ts("Drop an extension package (.mvpkg) here to install it.")
        : ts("%1 waits to be installed.").arg(QFileInfo(droppedPackage).fileName());
    paintPageFrame(this, ts("Extensions"), ts("Themes, layouts, panels and tools for Morvellan."), box,
                   m_highlighted);
}

} // namespace extpage

namespace startstore {

Hooks& hooks()
{
    // Built on the first call, so it can be filled even during static initialisation. Calling an
    // empty std::function throws, so test a hook before using it.
    static Hooks h;
    return h;
}

} // namespace startstore

namespace libpage {

Page::Page(QWidget* parent)
    : QWidget(parent)
{
    buildLayout();
}

void Page::refresh()
{
    ++refreshes;
    if (grid)
        grid->setItems(items);
    update();
}

void Page::addPaths(const QStringList& paths)
{
    addedPaths += paths;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        // A file loses only its last suffix: Kit.v2.zip becomes Kit.v2, and a folder Kit.v2 keeps
        // its whole name. Progress starts at 0.0, not the struct's default 1.0, and a path given
        // twice is queued twice.
        items.append(Item{info.isDir() ? info.fileName() : info.completeBaseName(), path, 0.0});
    }
    refresh();
}

void Page::addDownloadedPack(const QString& path)
{
    addedPaths.append(path);
    items.append(Item{QFileInfo(path).completeBaseName(), path, 0.0});
    refresh();
}

void Page::setHighlighted(bool on)
{
    if (on == m_highlighted)
        return;
    m_highlighted = on;
    update();
}

void Page::paintEvent(QPaintEvent*)
{
    const QString box = addedPaths.isEmpty() ? ts("Drop sample folders or .zip packs here to add them.")
                                             : ts("%n item(s) wait to be added.", static_cast<int>(addedPaths.size()));
    paintPageFrame(this, ts("Library"), ts("Your sound packs and samples."), box, m_highlighted, 64);
}

} // namespace libpage
