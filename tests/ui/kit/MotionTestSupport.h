#pragma once
// Stepped time for the kit's widgets, a fake view under an extend bar,
// palettes by theme and the artefacts folder.

#include "ui/kit/KitClock.h"
#include "ui/kit/ScrollExtendBar.h"
#include "ui/theme/BuiltInThemes.h"
#include "ui/theme/LookOptions.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiPrefs.h"

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QString>

#include <algorithm>
#include <cstring>

namespace kittest {

/** Replaces the kit's clock with a counter that only the test moves. */
struct SteppedClock
{
    static qint64& nowNs()
    {
        static qint64 ns = 1'000'000'000;
        return ns;
    }
    SteppedClock()
    {
        kit::clockSource() = [] { return nowNs(); };
    }
    /** Moves time on by `ms` and runs one interface tick. */
    void tick(double ms)
    {
        nowNs() += qint64(ms * 1e6);
        notifyChangeListeners();
    }
    /** Runs `total` ms of ticks of `frame` ms each. */
    void run(double total, double frame = 16.0)
    {
        for (double t = 0; t < total; t += frame)
            tick(frame);
    }
    void advance(double ms) { nowNs() += qint64(ms * 1e6); }
};

/** A view of `content` units showing `span`, clamped like a real one. */
class FakeBar : public ScrollExtendBar
{
public:
    explicit FakeBar(double contentUnits = 1000, double spanUnits = 100)
        : content(contentUnits)
        , span(spanUnits)
    {
        resize(600, 18);
    }
    bool hasView() const override { return viewBound; }
    double contentLength() const override { return content; }
    double visibleSpan() const override { return span; }
    double scrollPosition() const override { return start; }
    void applyScroll(double s) override { start = std::clamp(s, 0.0, std::max(content - span, 0.0)); }
    void applyView(double newSpan, double s) override
    {
        span = std::clamp(newSpan, minVisibleSpan(), maxVisibleSpan());
        applyScroll(s);
        ++commits;
    }
    double minVisibleSpan() const override { return minSpan; }
    double maxVisibleSpan() const override { return 2000.0; }
    std::int64_t viewPaintCount() const override { return paints; }

    bool viewBound = true;
    double minSpan = 5.0;
    double content, span, start = 0.0;
    std::int64_t paints = 0;
    int commits = 0;
};

inline QString artefactsDir()
{
    const QString dir = QStringLiteral(MORVELLAN_ARTEFACTS_DIR);
    QDir().mkpath(dir);
    return dir;
}

inline void save(const QPixmap& pixmap, const QString& name)
{
    pixmap.save(artefactsDir() + QLatin1Char('/') + name);
}

/** A file-name word for the built-in theme `kind`. */
inline QString themeWord(int kind)
{
    return builtInThemeName(kind).toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
}

inline void setLook(const char* key, int choice)
{
    for (const LookOption& option : lookOptionTable())
        if (std::strcmp(option.key, key) == 0)
            option.set(currentPalette().look, choice);
}

} // namespace kittest
