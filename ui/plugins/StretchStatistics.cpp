#include "ui/plugins/StretchStatistics.h"

#include "engine/instances/PluginId.h"
#include "ui/plugins/PluginContainerWindow.h"
#include "ui/plugins/PluginStretch.h"
#include "ui/plugins/StockPluginEditorHost.h"
#include "ui/plugins/StretchPictures.h"
#include "ui/plugins/StretchPlatform.h"
#include "ui/plugins/StretchResizeGhost.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGraphicsView>
#include <QStackedWidget>
#include <QTimer>

#include <algorithm>
#include <cmath>

QRect PluginContainerWindow::editorArea() const
{
    const int top = (m_titleBar ? pluginui::chromeRowHeight(m_titleBar) : 26) + pluginui::chromeRowHeight(m_tabStrip);
    const int h = height() - chromeHeight();
    return {0, top, width(), h < 1 ? 0 : h};
}

namespace pluginui {

namespace {

QString sizeText(const QSize& s)
{
    return QStringLiteral("%1x%2").arg(s.width()).arg(s.height());
}

QString pointText(double x, double y)
{
    return QStringLiteral("%1,%2").arg(x, 0, 'f', 1).arg(y, 0, 'f', 1);
}

const PluginContainerWindow::TabEntry* tabOf(const PluginContainerWindow* w, std::int32_t id)
{
    const int i = w ? w->tabIndexOf(id) : -1;
    return i < 0 ? nullptr : &w->tabList()[i];
}

double shownScale(const PluginContainerWindow::TabEntry* t)
{
    return t && t->wasResizable && t->scale > 0 ? t->scale : 1.0;
}

/** Where a window point lands on a native editor, in the editor's own pixels. */
bool pointOnNative(PluginContainerWindow* w, const PluginContainerWindow::TabEntry& t, QPointF at, QPointF& plugin)
{
    QWidget* page = t.page;
    if (!page)
        return false;
    const double dpr = w->devicePixelRatioF() > 0 ? w->devicePixelRatioF() : 1.0;
    if (t.stage) {
        const std::optional<QRect> picture = PluginStretchStage::pictureRectOnScreen(t.stage);
        const QPointF screen = (QPointF(w->mapToGlobal(QPoint(0, 0))) + at) * dpr;
        if (!picture || !QRectF(*picture).contains(screen))
            return false;
        plugin = QPointF((screen.x() - picture->x()) * t.stage->pluginWidth / std::max(1, picture->width()),
                         (screen.y() - picture->y()) * t.stage->pluginHeight / std::max(1, picture->height())) /
                 dpr;
        return true;
    }
    const QPointF local = at - QPointF(page->mapTo(w, QPoint(0, 0)));
    const QPoint device = (local * dpr).toPoint();
    for (const QRect& r : stretchPlatform().visibleChildren(std::uint32_t(page->winId())))
        if (r.contains(device)) {
            plugin = local;
            return true;
        }
    return false;
}

} // namespace

QJsonObject windowState(const PluginContainerWindow* w, std::int32_t id)
{
    if (!w)
        return {};
    const PluginContainerWindow::TabEntry* t = tabOf(w, id);
    return {{QStringLiteral("mode"), w->stretchModeName(id)},
            {QStringLiteral("natural"), t ? sizeText(t->editorSize) : QStringLiteral("-1x-1")},
            {QStringLiteral("scale"), t && t->wasResizable ? t->scale : -1.0},
            {QStringLiteral("window"), sizeText(w->size())},
            {QStringLiteral("area"), sizeText(w->editorArea().size())},
            {QStringLiteral("stretched"), t && t->stage},
            {QStringLiteral("animating"), w->resizeAnimationBusy()}};
}

QString takeShot(const StretchCheckRun& run, PluginContainerWindow* w, const QString& name)
{
    if (!w)
        return {};
    if (run.noShots)
        return QStringLiteral("(no pictures: MORVELLAN_STRETCH_NO_SHOTS)");
    const QString base = QDir(run.folder).filePath(name);
    if (QWidget* page = w->pageStack() ? w->pageStack()->currentWidget() : nullptr)
        if (qobject_cast<StockPluginEditorHost*>(page))
            page->grab().save(base + QStringLiteral("_qt.png"));
    const QImage screen = rootWindowScreenGrab(w);
    if (screen.isNull())
        return QStringLiteral("(no picture)");
    const QString path = base + QStringLiteral(".png");
    screen.save(path);
    return path;
}

void pressAt(const StretchCheckRun& run, PluginContainerWindow* w, QPointF p)
{
    sendSyntheticMouse(w, p.x(), p.y(), 1);
    run.pause(40);
    sendSyntheticMouse(w, p.x(), p.y(), 0);
    run.pause(80);
}

QString timedDrag(StretchCheckRun& run, PluginContainerWindow* w, QPoint start, QPoint offset, int steps,
                  const QString& midName)
{
    pressAt(run, w, start);
    QElapsedTimer clock;
    clock.start();
    QList<double> stamps;
    QList<double> costs;
    QString mid;
    bool finished = false;
    int k = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++k;
        if (k <= steps) {
            stamps << double(clock.nsecsElapsed()) / 1e6;
            const QPoint to = start + QPoint(k * offset.x() / steps, k * offset.y() / steps);
            const qint64 before = clock.nsecsElapsed();
            sendSyntheticMouse(w, to.x(), to.y(), 1);
            costs << double(clock.nsecsElapsed() - before) / 1e6;
            if (k == steps / 2 && !midName.isEmpty())
                mid = takeShot(run, w, midName);
        } else if (k == steps + 3) {
            const QPoint end = start + offset;
            sendSyntheticMouse(w, end.x(), end.y(), 2);
        } else if (k > steps + 4) {
            finished = true;
            timer.stop();
        }
    });
    timer.start(25);
    QElapsedTimer limit;
    limit.start();
    while (!finished && limit.elapsed() < 20000)
        run.pause(10);
    timer.stop();
    run.pause(1200);
    double gapSum = 0;
    double gapMax = 0;
    for (int i = 1; i < stamps.size(); ++i) {
        const double g = stamps[i] - stamps[i - 1];
        gapSum += g;
        gapMax = std::max(gapMax, g);
    }
    double costSum = 0;
    double costMax = 0;
    for (double c : costs) {
        costSum += c;
        costMax = std::max(costMax, c);
    }
    run.timing = {{QStringLiteral("moves"), int(stamps.size())},
                  {QStringLiteral("moveGapMeanMs"), stamps.size() > 1 ? gapSum / (stamps.size() - 1) : 0.0},
                  {QStringLiteral("moveGapMaxMs"), stamps.size() > 1 ? gapMax : 0.0},
                  {QStringLiteral("moveCostMeanMs"), costs.isEmpty() ? 0.0 : costSum / costs.size()},
                  {QStringLiteral("moveCostMaxMs"), costs.isEmpty() ? 0.0 : costMax}};
    return mid;
}

double drawingChangedPct(const StretchCheckRun& run, PluginContainerWindow* w, std::int32_t id)
{
    QWidget* page = w && w->pageStack() ? w->pageStack()->currentWidget() : nullptr;
    if (!page)
        return -1;
    const bool inHouse = engine::isInHousePluginId(id);
    auto picture = [&] {
        return inHouse ? page->grab().toImage() : pageWindowPicture(std::uint32_t(page->winId()));
    };
    const QImage a = picture();
    engine::noteOnLive(id, 60, 110);
    run.pause(250);
    const QImage b = picture();
    run.pause(350);
    const QImage c = picture();
    engine::noteOffLive(id, 60);
    run.pause(300);
    if (a.isNull() || b.isNull() || c.isNull() || a.size() != b.size() || b.size() != c.size() || a.height() <= 0)
        return -1;
    int visited = 0;
    int changed = 0;
    for (int y = 0; y < a.height(); y += 2)
        for (int x = 0; x < a.width(); x += 2) {
            ++visited;
            if (a.pixel(x, y) != b.pixel(x, y) || b.pixel(x, y) != c.pixel(x, y))
                ++changed;
        }
    return visited ? changed * 100.0 / visited : -1;
}

QJsonObject probeHits(PluginContainerWindow* w, std::int32_t id)
{
    QWidget* page = w && w->pageStack() ? w->pageStack()->currentWidget() : nullptr;
    const PluginContainerWindow::TabEntry* t = tabOf(w, id);
    const QSize size = t ? t->editorSize : QSize(-1, -1);
    const QPointF fractions[] = {{0.1, 0.1}, {0.5, 0.5}, {0.9, 0.85}};
    QJsonArray points;
    double worst = 0;
    for (const QPointF& f : fractions) {
        const QRect area = w ? w->editorArea() : QRect();
        const QPointF at(area.left() + area.width() * f.x(), area.top() + area.height() * f.y());
        bool hits = false;
        QPointF plugin(-1, -1);
        if (page && engine::isInHousePluginId(id)) {
            QPointF local = QPointF(page->mapFrom(w, at.toPoint()));
            if (auto* view = page->findChild<QGraphicsView*>())
                local = view->mapToScene(view->viewport()->mapFrom(w, at.toPoint()));
            hits = local.x() >= 0 && local.y() >= 0 && local.x() <= size.width() && local.y() <= size.height();
            plugin = local;
        } else if (page && t) {
            QPointF on;
            hits = pointOnNative(w, *t, at, on);
            if (hits)
                plugin = on;
        }
        const QPointF expected(size.width() * f.x(), size.height() * f.y());
        worst = std::max({worst, std::abs(plugin.x() - expected.x()), std::abs(plugin.y() - expected.y())});
        points.append(QJsonObject{{QStringLiteral("at"), QStringLiteral("%1,%2").arg(f.x()).arg(f.y())},
                                  {QStringLiteral("hitsPlugin"), hits},
                                  {QStringLiteral("pluginPoint"), pointText(plugin.x(), plugin.y())},
                                  {QStringLiteral("expected"), pointText(expected.x(), expected.y())}});
    }
    return {{QStringLiteral("points"), points}, {QStringLiteral("worstErrorPoints"), worst}};
}

QJsonArray runScriptedClicks(const StretchCheckRun& run, PluginContainerWindow* w, std::int32_t id,
                             const QString& name)
{
    QJsonArray out;
    if (!qEnvironmentVariableIsSet("MORVELLAN_STRETCH_CLICKS"))
        return out;
    const QString value = qEnvironmentVariable("MORVELLAN_STRETCH_CLICKS");
    int n = 0;
    for (const QString& entry : value.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList parts = entry.split(QLatin1Char(','));
        if (parts.size() != 2)
            continue;
        ++n;
        const QPointF p(parts[0].trimmed().toDouble(), parts[1].trimmed().toDouble());
        const QRect area = w->editorArea();
        const double s = shownScale(tabOf(w, id));
        const QPoint at(int(std::lround(area.left() + p.x() * s)), int(std::lround(area.top() + p.y() * s)));
        sendSyntheticMouse(w, at.x(), at.y(), 1);
        run.pause(40);
        sendSyntheticMouse(w, at.x(), at.y(), 0);
        run.pause(80);
        sendSyntheticMouse(w, at.x(), at.y(), 2);
        run.pause(500);
        out.append(QJsonObject{{QStringLiteral("plugin"), entry},
                               {QStringLiteral("window"), QStringLiteral("%1,%2").arg(at.x()).arg(at.y())},
                               {QStringLiteral("shot"), takeShot(run, w, name + QString::number(n))}});
    }
    return out;
}

} // namespace pluginui
