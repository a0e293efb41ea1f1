// Extension pages, windows and context-menu entries as the window shows them.

#include "ui/shared/ExtensionPages.h"

#include "app/core/ActionRegistry.h"
#include "ui/kit/GlyphButtons.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/shared/ScriptBridge.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace extpages {

namespace {

// Prefixes that make an action id out of a page or window id. pageRemoved has to build the same
// string as pageAdded, or the action would outlive its page.
const QString kPageAction = QStringLiteral("page.open.");
const QString kWindowAction = QStringLiteral("window.open.");

QString titleOf(const extpanels::PagePanels::Page* page, const QString& id)
{
    return page && !page->title.isEmpty() ? page->title : id;
}

bool pageShowing(const MainWindow& w, const QString& id)
{
    const auto it = w.extensionPages.constFind(id);
    // The widget test is needed because an empty stack has a null current widget, which would
    // otherwise equal a page widget that is gone.
    return w.centreStack && it != w.extensionPages.constEnd() && it->widget
        && w.centreStack->currentWidget() == it->widget;
}

void styleButton(MainWindow& w, pagebutton::PageButton* button, const QString& title, const QString& icon)
{
    button->setToolTip(title);
    button->setAccessibleName(title);
    button->iconName = title;
    button->svgPath = icon;
    if (!icon.isEmpty())
        button->renderIcons();
    const bool recessed = w.recessedTrays;
    if (button->hoverPlate != recessed) {
        button->hoverPlate = recessed;
        button->update();
    }
}

// Pattern notes as bars: steps across, pitch from the top of the clip's range.
QList<PreviewNote> patternPreviewNotes(const morvellan::ClipData& clip)
{
    QList<PreviewNote> out;
    if (clip.midiNotes.isEmpty())
        return out;
    // A clip without a step count is treated as 16 steps long.
    const double steps = clip.patternSteps > 0 ? double(clip.patternSteps) : 16.0;
    // The range starts inverted so that the first note sets both ends.
    int lo = 127, hi = 0;
    for (const morvellan::Note& n : clip.midiNotes) {
        lo = std::min(lo, n.note);
        hi = std::max(hi, n.note);
    }
    const double span = std::max(1, hi - lo);
    for (const morvellan::Note& n : clip.midiNotes) {
        // Both ends are fractions of the clip, cut to its length: with 16 steps, a note at step 12
        // lasting 8 runs from 0.75 to 1.0. Using start as the lower bound for the end keeps the
        // width from going negative.
        const double start = std::clamp(n.startStep / steps, 0.0, 1.0);
        const double end = std::clamp((n.startStep + n.lengthSteps) / steps, start, 1.0);
        // Height 0 is the top: with pitches from 60 to 72, 72 gives 0, 66 gives 0.5 and 60 gives
        // 1. A clip with a single pitch puts its bars in the middle.
        out.append({ start, end, hi == lo ? 0.5 : double(hi - n.note) / span });
    }
    return out;
}

} // namespace

void pageAdded(MainWindow& w, const QString& id)
{
    // The record just added is the last one of that id.
    const extpanels::PagePanels::Page* page = nullptr;
    for (const extpanels::PagePanels::Page& p : w.pagePanels.pages)
        if (p.id == id)
            page = &p;
    const QString title = titleOf(page, id);
    const QString icon = page ? page->iconSource : QString();
    // The handlers can be called after the window is destroyed. The guarded pointer is null by
    // then, so the action returns false and the click does nothing.
    QPointer<MainWindow> guard(&w);
    Actions::Action a;
    a.id = kPageAction + id;
    a.label = QStringLiteral("Open Page: ") + title;
    a.scope = Actions::Global;
    // The package id is the provider; a page without an owner, or without a record, falls back on
    // its own id.
    a.provider = page && !page->owner.isEmpty() ? page->owner : id;
    a.handler = [guard, id](const QVariantMap&) { return guard && guard->openExtensionPage(id); };
    Actions::registerAction(std::move(a));

    // A page added again under the same id keeps its button, which takes the new title and icon;
    // the header layout is left alone.
    if (pagebutton::PageButton* button = w.extensionPageButtons.value(id)) {
        styleButton(w, button, title, icon);
        return;
    }
    auto* button = new pagebutton::PageButton(&w);
    button->setFixedSize(w.recessedTrays ? QSize(30, 30) : QSize(34, 30));
    button->setIconSize(QSize(20, 20));
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; padding: 0px; }"
                                         "QPushButton:hover { background: transparent; border: none; }"));
    styleButton(w, button, title, icon);
    QObject::connect(button, &QPushButton::clicked, &w, [guard, id] {
        if (guard)
            pageButtonClicked(*guard, id);
    });
    w.extensionPageButtons.insert(id, button);
    w.reapplyHeaderLayout();
}

void pageRemoved(MainWindow& w, const QString& id)
{
    const auto it = w.extensionPages.constFind(id);
    if (it != w.extensionPages.constEnd() && it->widget && w.centreStack) {
        // The workspace is shown first because removing the current widget would leave the stack
        // to pick its next one. The page widget is only taken out of the stack here, not deleted.
        if (w.centreStack->currentWidget() == it->widget)
            w.showSongWorkspace();
        w.centreStack->removeWidget(it->widget);
    }
    // `it` points into this hash and must not be used after the removal.
    w.extensionPages.remove(id);
    Actions::unregisterAction(kPageAction + id);
    // take() clears the map entry before the header is laid out again. deleteLater() lets the
    // button's own click handler finish if the removal began there.
    if (pagebutton::PageButton* button = w.extensionPageButtons.take(id)) {
        button->hide();
        button->deleteLater();
        w.reapplyHeaderLayout();
    }
}

void windowAdded(MainWindow& w, const QString& id)
{
    // Takes the first record with this id, where pageAdded takes the last. A window gets an action
    // but no header button.
    const extpanels::WindowPanels::Window* window = w.windowPanels.findWindow(id);
    QPointer<MainWindow> guard(&w);
    Actions::Action a;
    a.id = kWindowAction + id;
    a.label = QStringLiteral("Open Window: ") + (window && !window->title.isEmpty() ? window->title : id);
    a.scope = Actions::Global;
    a.provider = window && !window->owner.isEmpty() ? window->owner : id;
    a.handler = [guard, id](const QVariantMap&) { return guard && guard->openExtensionWindow(id); };
    Actions::registerAction(std::move(a));
}

void pageButtonClicked(MainWindow& w, const QString& id)
{
    // The header button works as a toggle: a click on the page already in view goes back to the
    // song workspace.
    if (pageShowing(w, id))
        w.showSongWorkspace();
    else
        w.openExtensionPage(id);
}

void fillPagesMenu(MainWindow& w, QMenu& menu)
{
    menu.clear();
    // Windows whose widget has been destroyed are dropped before the lists are read, so they get
    // no menu item, and a list left empty by this shows the placeholder.
    w.windowPanels.dropGone();
    const auto& pages = w.pagePanels.pages;
    const auto& windows = w.windowPanels.windows;
    if (pages.isEmpty() && windows.isEmpty()) {
        menu.addAction(QStringLiteral("No extension pages or windows"))->setEnabled(false);
        return;
    }
    QPointer<MainWindow> guard(&w);
    for (const extpanels::PagePanels::Page& page : pages) {
        QAction* item = menu.addAction(titleOf(&page, page.id));
        item->setCheckable(true);
        item->setChecked(pageShowing(w, page.id));
        // The id is copied because `page` refers into a list that may change before the item is
        // chosen.
        const QString id = page.id;
        QObject::connect(item, &QAction::triggered, &w, [guard, id] {
            if (guard)
                guard->openExtensionPage(id);
        });
    }
    if (!pages.isEmpty() && !windows.isEmpty())
        menu.addSeparator();
    for (const extpanels::WindowPanels::Window& window : windows) {
        QAction* item = menu.addAction((window.title.isEmpty() ? window.id : window.title) + QStringLiteral(" (window)"));
        item->setCheckable(true);
        // The check mark is set before the connection is made, because setChecked emits toggled
        // and would otherwise open the window again while the menu is being filled.
        item->setChecked(window.widget && window.widget->isVisible());
        const QString id = window.id;
        QObject::connect(item, &QAction::toggled, &w, [guard, id](bool on) {
            if (!guard)
                return;
            // toggled carries the wanted state: on opens the window, off closes it. It is looked
            // up again by id since it may have been removed after the menu was filled.
            if (on) {
                guard->openExtensionWindow(id);
            } else if (extpanels::WindowPanels::Window* found = guard->windowPanels.findWindow(id)) {
                if (found->widget)
                    found->widget->close();
            }
        });
    }
}

void drawPreviewNotes(QPainter& painter, const QRectF& rect, const QColor& colour, const QList<PreviewNote>& notes)
{
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Bars are a tenth of the height but at least 3 thick: a height of 48 gives 4, a height of 20
    // gives 3.
    const double t = std::max(3.0, std::floor(rect.height() / 10.0));
    for (const PreviewNote& n : notes) {
        const double x = std::round(rect.left() + rect.width() * n.start);
        // One unit is taken off the width to leave a gap between adjoining notes; the minimum of 1
        // keeps very short notes visible.
        const double width = std::max(1.0, std::round(rect.width() * n.end - rect.width() * n.start) - 1.0);
        // Scaling by the height less one bar keeps the lowest pitch inside the rectangle.
        const double y = std::round(rect.top() + (rect.height() - t) * n.height);
        painter.fillRect(QRectF(x, y, width, t), colour);
    }
}

// Draws the peaks as one filled outline around the centre line, with about one column per unit of
// width, scaled so that the loudest column fills the height. Fewer than two peaks draw nothing.
void drawPeakWaveform(QPainter& painter, const QRectF& rect, const QColor& colour, const QList<float>& peaks)
{
    const qsizetype count = peaks.size();
    if (count < 2)
        return;
    int n = int(std::floor(rect.width()));
    if (n < 3)
        n = 2;
    QList<double> columns(n, 0.0);
    double m = 0.0;
    for (int i = 0; i < n; ++i) {
        // Each column takes the largest absolute peak of its share: 10 peaks over 4 columns give
        // 0-1, 2-4, 5-6 and 7-9. With fewer peaks than columns a share could be empty, so it is
        // stretched to one peak and neighbouring columns repeat it.
        const qsizetype from = qsizetype(std::floor(double(count) * i / n));
        const qsizetype to = std::max(from + 1, qsizetype(std::floor(double(count) * (i + 1) / n)));
        double v = 0.0;
        for (qsizetype k = from; k < std::min(to, count); ++k)
            v = std::max(v, double(std::fabs(peaks[k])));
        columns[i] = v;
        m = std::max(m, v);
    }
    // Near silence draws nothing, which also keeps the divisions by m below away from zero.
    if (m <= 0.000001)
        return;
    const double centre = rect.center().y();
    const double half = rect.height() / 2.0;
    QPainterPath path;
    for (int i = 0; i < n; ++i) {
        const QPointF p(rect.left() + rect.width() * (i + 0.5) / n, centre - columns[i] / m * half);
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    // The lower edge runs back from right to left to close the outline. Its minimum of 0.5 keeps
    // quiet stretches visible as a thin line.
    for (int i = n - 1; i >= 0; --i)
        path.lineTo(rect.left() + rect.width() * (i + 0.5) / n, centre + std::max(columns[i] / m * half, 0.5));
    path.closeSubpath();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPath(path);
}

void drawClipPreview(const MainWindow& w, QPainter& painter, std::int64_t uid, const QRectF& rect,
                     const QColor& colour)
{
    if (!w.timeline)
        return;
    const morvellan::ClipData* clip = nullptr;
    // The clip is looked up by id on each call, and an id that is not on the timeline draws
    // nothing.
    for (ClipItem* item : w.timeline->clipItems())
        if (item && item->clip && item->clip->id == uid) {
            clip = item->clip;
            break;
        }
    if (!clip)
        return;
    // Saving and restoring keeps the replaced clip region and the changed render hint from leaking
    // into the caller's painting.
    painter.save();
    painter.setClipRect(rect, Qt::ReplaceClip);
    if (clip->kind == QLatin1String("pattern"))
        drawPreviewNotes(painter, rect, colour, patternPreviewNotes(*clip));
    // Audio clips keep no peak list yet; their preview stays empty.
    painter.restore();
}

void appendExtensionActions(QMenu& menu, const QString& menuName, const QVariantMap& args, const QString& clipKind)
{
    Scripts::Extensions* host = Scripts::extensions();
    const QList<Scripts::MenuEntry> entries = host ? host->menuEntriesFor(menuName, clipKind) : QList<Scripts::MenuEntry>();
    // Without entries the menu stays as it was, with no separator or heading.
    if (entries.isEmpty())
        return;
    menu.addSeparator();
    menu.addAction(QStringLiteral("Extensions"))->setEnabled(false);
    for (const Scripts::MenuEntry& entry : entries) {
        QAction* item = menu.addAction(entry.title);
        const QString id = entry.actionId;
        QObject::connect(item, &QAction::triggered, &menu, [id, args] {
            // The zero timer runs the action from the event loop, once the menu's own handling has
            // returned. id and args are captured by copy, so they do not depend on the menu still
            // existing.
            QTimer::singleShot(0, [id, args] { Actions::trigger(id, args); });
        });
    }
}

} // namespace extpages
