// The update window's fade routine: the effect follows the animation, a fade
// to full opacity takes its effect away, a fade out keeps it, and the done
// callback runs once at the end.
#include "extensions/updates/OpacityFade.h"

#include "ui/theme/UiPrefs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGraphicsOpacityEffect>
#include <QVariantAnimation>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

bool waitFor(const std::function<bool()>& ready, int ms = 5000)
{
    QElapsedTimer clock;
    clock.start();
    while (!ready() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return ready();
}

} // namespace

TEST(OpacityFade, AFadeInRemovesItsEffectAndAFadeOutKeepsIt)
{
    const bool was = uiprefs::current().animatePanels;
    uiprefs::current().animatePanels = true;
    struct Case {
        const char* what;
        double from, to;
        bool effectKept;
    };
    const Case cases[] = {
        { "fade in", 0.0, 1.0, false },
        { "fade out", 1.0, 0.0, true },
        { "half way", 1.0, 0.5, true },
    };
    for (const Case& c : cases) {
        QWidget widget;
        widget.resize(40, 40);
        int done = 0;
        fadeWidgetOpacity(&widget, c.from, c.to, 60, [&done] { ++done; });
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget.graphicsEffect());
        ASSERT_NE(effect, nullptr) << c.what;
        QVariantAnimation* animation = widget.findChild<QVariantAnimation*>();
        ASSERT_NE(animation, nullptr) << c.what;
        // Each value reaches the effect.
        animation->setCurrentTime(30);
        EXPECT_NEAR(effect->opacity(), animation->currentValue().toDouble(), 1e-9) << c.what;
        ASSERT_TRUE(waitFor([&] { return done > 0; })) << c.what;
        EXPECT_EQ(done, 1) << c.what;
        EXPECT_EQ(widget.graphicsEffect() != nullptr, c.effectKept) << c.what;
        if (c.effectKept)
            EXPECT_NEAR(qobject_cast<QGraphicsOpacityEffect*>(widget.graphicsEffect())->opacity(), std::max(c.to, 0.01),
                        1e-9)
                << c.what;
    }

    // An effect replaced during the fade is neither touched nor removed.
    QWidget widget;
    fadeWidgetOpacity(&widget, 0.0, 1.0, 60);
    auto* other = new QGraphicsOpacityEffect(&widget);
    other->setOpacity(0.7);
    widget.setGraphicsEffect(other); // deletes the fade's effect
    QVariantAnimation* animation = widget.findChild<QVariantAnimation*>();
    ASSERT_NE(animation, nullptr);
    ASSERT_TRUE(waitFor([&] { return widget.findChild<QVariantAnimation*>() == nullptr; }));
    EXPECT_EQ(widget.graphicsEffect(), other);
    EXPECT_DOUBLE_EQ(other->opacity(), 0.7);
    uiprefs::current().animatePanels = was;
}
