#include "ui/theme/Restyle.h"

#include "ui/theme/ThemeTemplate.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace Theme {
namespace {

constexpr const char* kStale = "morvellanThemeStale";
constexpr int kSlowestKept = 12;

bool deferHidden()
{
    static const bool defer = [] {
        const char* v = std::getenv("MORVELLAN_THEME_DEFER_HIDDEN");
        return !(v && std::strcmp(v, "0") == 0);
    }();
    return defer;
}

QPointer<detail::CatchUp>& catchUpFilter()
{
    static QPointer<detail::CatchUp> filter;
    return filter;
}

void ensureCatchUp()
{
    if (catchUpFilter() || !QCoreApplication::instance())
        return;
    auto* filter = new detail::CatchUp(QCoreApplication::instance());
    catchUpFilter() = filter;
    QCoreApplication::instance()->installEventFilter(filter);
}

double elapsedMs(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

void visit(QWidget* widget, QHash<QString, QString>& cache)
{
    const QVariant templ = widget->property(themeTemplateProperty());
    if (!templ.isValid())
        return;
    detail::RestyleStats& stats = detail::registry();
    ++stats.styled;
    if (!deferHidden() || widget->isVisible()) {
        if (widget->property(kStale).isValid())
            widget->setProperty(kStale, QVariant());
        detail::restyleOne(widget, templ.toString(), &cache);
        return;
    }
    if (!widget->property(kStale).toBool())
        widget->setProperty(kStale, true);
    ++stats.deferred;
    ensureCatchUp();
}

} // namespace

void restyleTree(QWidget* root)
{
    if (!root)
        return;
    deferHidden();
    QHash<QString, QString> cache;
    visit(root, cache);
    for (QWidget* child : root->findChildren<QWidget*>())
        visit(child, cache);
}

namespace detail {

RestyleStats& registry()
{
    static RestyleStats stats;
    return stats;
}

bool restyleOne(QWidget* widget, const QString& templ, QHash<QString, QString>* cache)
{
    RestyleStats& stats = registry();
    QElapsedTimer timer;
    timer.start();
    QString sheet;
    if (cache) {
        auto it = cache->constFind(templ);
        if (it == cache->constEnd())
            it = cache->insert(templ, expandThemeTemplate(templ));
        sheet = it.value();
    } else {
        sheet = expandThemeTemplate(templ);
    }
    stats.expandMs += elapsedMs(timer);
    if (widget->styleSheet() == sheet) {
        ++stats.unchanged;
        return false;
    }
    timer.restart();
    widget->setStyleSheet(sheet);
    const double ms = elapsedMs(timer);
    stats.applyMs += ms;
    ++stats.applied;

    if (stats.slowest.size() >= kSlowestKept && ms <= stats.slowest.last().ms)
        return true;
    stats.slowest.append({ ms, static_cast<std::int32_t>(widget->findChildren<QWidget*>().size()),
                           QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ')
                               + widget->objectName() });
    std::stable_sort(stats.slowest.begin(), stats.slowest.end(),
                     [](const SlowRestyle& a, const SlowRestyle& b) { return a.ms > b.ms; });
    if (stats.slowest.size() > kSlowestKept)
        stats.slowest.resize(kSlowestKept);
    return true;
}

CatchUp::CatchUp(QObject* parent)
    : QObject(parent)
{
}

bool CatchUp::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Show || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (!widget->property(kStale).toBool())
        return false;
    QList<QWidget*> chain;
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (w->property(kStale).toBool())
            chain.prepend(w);
    QElapsedTimer timer;
    timer.start();
    QHash<QString, QString> cache;
    RestyleStats& stats = registry();
    for (QWidget* w : chain) {
        w->setProperty(kStale, QVariant());
        const QVariant templ = w->property(themeTemplateProperty());
        if (templ.isValid())
            restyleOne(w, templ.toString(), &cache);
        ++stats.caughtUp;
    }
    stats.catchUpMs += elapsedMs(timer);
    return false;
}

} // namespace detail
} // namespace Theme
