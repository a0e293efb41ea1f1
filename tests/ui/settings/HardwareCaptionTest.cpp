// The line under the device view's name: the stream in use, the last touch
// and the hint of each kind.
#include "MidiFixtures.h"

#include "ui/settings/HardwarePage.h"

#include <QTest>

using namespace settingstest;
using namespace hwpage;

namespace {

class HardwareCaption : public MidiSettingsTest
{
};

} // namespace

// Walks one view through the sources of its caption: the stream line, the override, the hint of
// the kind, the last touch and the photo. The steps share that view, so a value left set by one
// step would show in the next.
TEST_F(HardwareCaption, FollowsTheStreamTheTouchAndTheKind)
{
    // Set before the view is built: the factory gives back an empty pointer, so the test needs no
    // real renderer.
    rendererFactory() = [] { return std::unique_ptr<Renderer>(); };
    // The rate is shown in kHz with a decimal only where it has one (44100 gives 44.1, 48000 gives
    // 48), while the delay keeps one decimal: 11.63 becomes 11.6 and 3.0 stays 3.0.
    EXPECT_EQ(inUseCaption(QStringLiteral("Acme USB"), 44100, 256, 11.63),
              QStringLiteral("Acme USB · 44.1 kHz · 256 samples · 11.6 ms from mic to headphones"));
    EXPECT_EQ(inUseCaption(QStringLiteral("Acme USB"), 48000, 64, 3.0),
              QStringLiteral("Acme USB · 48 kHz · 64 samples · 3.0 ms from mic to headphones"));

    Device box;
    box.name = QStringLiteral("Acme USB");
    box.kind = AudioInterface;
    ModelView view;
    view.resize(600, 400);
    view.setDevice(&box);
    EXPECT_EQ(view.caption(), QStringLiteral("Acme USB · not in use"));
    box.inUse = true;
    // No stream is set up here, so the check looks for the rate's unit and separator instead of
    // exact numbers.
    EXPECT_TRUE(view.caption().contains(QStringLiteral(" kHz · "))) << view.caption().toStdString();
    view.captionOverride = QStringLiteral("Told");
    EXPECT_EQ(view.caption(), QStringLiteral("Told"));
    // The override beats the device's own caption, so left set it would answer "Told" for all the
    // kinds below.
    view.captionOverride.clear();

    struct Case
    {
        int kind;
        const char* hint;
    };
    // Speakers and microphones have no controls to touch, so they show the device's name instead
    // of a hint.
    const Case cases[] = {
        {FaderController, "Press a button or move the fader: its part lights here"},
        {Keyboard, "Play a key, hit a pad or turn a knob: it lights here"},
        {PadController, "Hit a pad, turn a knob or move a fader: it lights here"},
        {Speakers, "Desk Speakers"},
        {Microphone, "Desk Speakers"},
        {MidiController, "Every control you touch on it appears here"},
    };
    Device other;
    other.name = QStringLiteral("Desk Speakers");
    for (const Case& c : cases) {
        other.kind = c.kind;
        view.setDevice(&other);
        EXPECT_EQ(view.caption(), QString::fromUtf8(c.hint)) << c.kind;
    }

    // A touch shows for 4 s, then the kind's hint again (the view's clock moved back).
    other.kind = Keyboard;
    view.setDevice(&other);
    view.touchedIndex = 0;
    view.touchReadout = QStringLiteral("Key C4 · velocity 90");
    // The limit is exclusive: at 3900 ms the readout still shows, with 100 ms to spare for a slow
    // run, and at exactly 4000 ms it is gone.
    view.touchedAt = view.clock.elapsed() - 3900;
    EXPECT_EQ(view.caption(), QStringLiteral("Key C4 · velocity 90"));
    view.touchedAt = view.clock.elapsed() - 4000;
    EXPECT_EQ(view.caption(), QStringLiteral("Play a key, hit a pad or turn a knob: it lights here"));

    // The keyboard is still set and its touch has run out, so the photo's caption is seen here to
    // replace the kind's hint.
    view.photo = QPixmap(4, 4);
    EXPECT_EQ(view.caption(), QStringLiteral("Your own photo"));
}
