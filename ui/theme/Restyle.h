#pragma once

// Restyling widget trees after an appearance change. Visible templated
// widgets get their template expanded again at once; hidden ones are marked
// "morvellanThemeStale" and caught up just before they are shown, by one
// application-wide event filter. A statistics record counts what each
// appearance change cost. GUI thread only.

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>

class QWidget;

namespace Theme {

/** Restyles `root` and all its descendants that carry a template; hidden
    ones are deferred unless MORVELLAN_THEME_DEFER_HIDDEN is "0". [[ gui_thread ]] */
void restyleTree(QWidget* root);

namespace detail {

struct SlowRestyle
{
    double ms = 0.0;        // time of the setStyleSheet call
    std::int32_t under = 0; // QWidget descendants at the time of the call
    QString what;           // class name, a space, the object name
};

struct RestyleStats
{
    std::int32_t styled = 0;    // templated widgets visited by restyle passes
    std::int32_t unchanged = 0; // restyles skipped: the sheet was already current
    std::int32_t applied = 0;   // restyles that called setStyleSheet
    std::int32_t deferred = 0;  // hidden widgets marked stale
    std::int32_t caughtUp = 0;  // stale widgets restyled before they were shown
    double expandMs = 0.0;
    double applyMs = 0.0;
    double catchUpMs = 0.0;
    QList<SlowRestyle> slowest; // at most 12, slowest first
};

/** The process-wide statistics; the appearance change zeroes them. */
RestyleStats& registry();

/** Brings one widget's sheet up to date with `templ` (expanded through
    `cache` when given); true when setStyleSheet was called. */
bool restyleOne(QWidget* widget, const QString& templ, QHash<QString, QString>* cache);

/** Restyles a stale widget and its stale ancestors (outermost first) when it
    is shown; never consumes an event. */
class CatchUp : public QObject
{
public:
    explicit CatchUp(QObject* parent = nullptr);
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace detail
} // namespace Theme
