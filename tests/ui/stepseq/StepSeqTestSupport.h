#pragma once
// Helpers shared by the step sequencer's tests.
#include "tests/support/MenuTexts.h"

#include "interchange/media/WavIo.h"

#include <QAction>
#include <QElapsedTimer>
#include <QMenu>
#include <QString>
#include <QTest>

#include <cmath>
#include <random>
#include <vector>

namespace stepseqtest {

// Runs the event loop until the condition holds; false after `ms`.
template <class Condition>
bool waitFor(Condition condition, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > ms)
            return false;
        QTest::qWait(10);
    }
    return true;
}

// The action with this text in the menu or any of its submenus, or null.
inline QAction* actionNamed(QMenu* menu, const QString& text) { return nestedMenuAction(menu, text); }

// Writes dir/loop.wav: two bars of kick, hat, kick, hat at 120 BPM (48 kHz mono),
// decaying 55 Hz sines and noise bursts; its path, empty on failure.
inline QString writeDrumLoop(const QString& dir)
{
    constexpr int rate = 48000;
    std::vector<float> s(std::size_t(2 * rate), 0.0f);
    std::mt19937 noise(7);
    std::uniform_real_distribution<float> white(-1.0f, 1.0f);
    for (int hit = 0; hit < 4; ++hit) {
        const std::size_t at = std::size_t(hit) * rate / 2;
        for (std::size_t i = 0; i < std::size_t(rate / 2) && at + i < s.size(); ++i) {
            const double t = double(i) / rate;
            s[at + i] = hit % 2 == 0 ? float(0.9 * std::exp(-t / 0.08) * std::sin(2 * M_PI * 55.0 * t))
                                     : float(0.5 * std::exp(-t / 0.015)) * white(noise);
        }
    }
    const QString path = dir + QStringLiteral("/loop.wav");
    return wavio::writeWav(path, s, std::int64_t(s.size()), 1, rate) ? path : QString();
}

} // namespace stepseqtest
