// Prompt cards: placement, answers, the time-out and their pictures.
#include "ui/theme/Prompts.h"
#include "ui/mainwindow/audio/AudioPrompts.h"

#include "KitTestSupport.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using namespace morvellan::ui;

// Builds prompt cards over a real host window and works them as a user would, through buttons
// found by their exact label. Cards are held in QPointers, because a dismissed card hides at once
// but is deleted later by the event loop, and the tests check both stages. Time-outs are triggered
// by hand instead of waited for. The last test renders the tempo line alone into an image and
// inspects its pixels.
QPushButton* button(QWidget* card, const QString& text)
{
    for (QPushButton* b : card->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// Relies on the title being the first label found in the card, and on there being at least one.
QString titleOf(QWidget* card)
{
    return card->findChildren<QLabel*>().first()->text();
}

// The lowest and highest values, 89.5 and 120.4, match the range given to the first card. The
// curve also dips and ends below its peak.
std::vector<double> songTempo()
{
    return { 89.5, 92, 96, 101, 99, 104, 110, 118, 120.4, 116, 112 };
}

// Pending events are handled first so that layout is finished. Grabbing the host includes the
// card, which is its child.
bool savePicture(QWidget& host, const char* name)
{
    QApplication::processEvents();
    return host.grab().save(kittest::artefact(name));
}

TEST(Prompts, TempoFollowTitlePlacementAndPicture)
{
    kittest::Host host({ 1280, 800 });
    QPointer<TempoFollowPrompt> card = new TempoFollowPrompt(&host.window, 89.5, 120.4, songTempo(), nullptr);
    EXPECT_EQ(card->objectName(), "TempoFollowPrompt");
    // The range is rounded to whole numbers: 89.5 becomes 90 and 120.4 becomes 120.
    EXPECT_EQ(titleOf(card), "This song's tempo moves: 90 to 120 BPM");
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(card->pos(), QPoint((1280 - card->width()) / 2, 74));
    EXPECT_TRUE(savePicture(host.window, "prompt-tempo.png"));

    // The card has to follow its host: still centred at the new width, with the same distance from
    // the top.
    host.window.resize(900, 700);
    QApplication::processEvents();
    EXPECT_EQ(card->pos(), QPoint((900 - card->width()) / 2, 74));
    host.window.resize(card->width() + 10, 400); // narrower than the card plus 16 px
    QApplication::processEvents();
    // Centring 10 spare pixels would give 5, so the minimum margin of 8 takes over.
    EXPECT_EQ(card->x(), 8);
    delete card;
}

TEST(Prompts, AcceptRunsTheCallbackOnceAfterTheCardIsGone)
{
    kittest::Host host;
    int runs = 0;
    bool visibleWhenRun = true;
    QPointer<TempoFollowPrompt> card;
    card = new TempoFollowPrompt(&host.window, 100, 100, { 100, 100 }, [&] {
        ++runs;
        // Reads the pointer at the time of the click, to show that the card is already hidden when
        // the callback runs.
        visibleWhenRun = card && card->isVisible();
    });
    button(card, "Follow the song's tempo")->click();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(visibleWhenRun);
    // Deletion is deferred, so the card can still be asked for its state, and a time-out can still
    // arrive. It must not run the callback again.
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->isDismissed());
    QMetaObject::invokeMethod(card->findChild<QTimer*>("promptTimeout"), "timeout"); // a late time-out
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return card.isNull(); }, 5000));
}

TEST(Prompts, KeepAndTheTimeOutDismissWithoutTheCallback)
{
    kittest::Host host;
    int runs = 0;
    QPointer<TempoFollowPrompt> kept = new TempoFollowPrompt(&host.window, 90, 120, songTempo(), [&] { ++runs; });
    button(kept, "Keep one tempo")->click();
    EXPECT_FALSE(kept->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return kept.isNull(); }, 5000));

    QPointer<AudioDevicePrompt> device = new AudioDevicePrompt(&host.window, "Headphones", "", [&] { ++runs; });
    QTimer* timeout = device->findChild<QTimer*>("promptTimeout");
    ASSERT_NE(timeout, nullptr);
    // The card would wait 20 seconds, so the signal is invoked directly below.
    EXPECT_EQ(timeout->interval(), 20000);
    EXPECT_TRUE(timeout->isSingleShot() && timeout->isActive());
    QMetaObject::invokeMethod(timeout, "timeout");
    EXPECT_TRUE(device->isDismissed());
    EXPECT_TRUE(QTest::qWaitFor([&] { return device.isNull(); }, 5000));
    // Both cards share this counter, so zero covers the declined card and the timed-out one.
    EXPECT_EQ(runs, 0);
}

TEST(Prompts, AudioDeviceCardAndFailureBanner)
{
    kittest::Host host({ 1280, 800 });
    int switched = 0;
    QPointer<AudioDevicePrompt> device
        = new AudioDevicePrompt(&host.window, "USB Audio Interface", "Built-in Audio", [&] { ++switched; });
    EXPECT_EQ(titleOf(device), QString::fromUtf8("The system switched sound output to \u201CUSB Audio Interface\u201D"));
    EXPECT_NE(device->findChild<QLabel*>("Sub"), nullptr);
    EXPECT_EQ(device->findChild<QLabel*>("Sub")->text(),
              QString::fromUtf8("Morvellan is still playing through \u201CBuilt-in Audio\u201D."));
    EXPECT_TRUE(savePicture(host.window, "prompt-audio-device.png"));
    // The label is built from the new device's name, so the two must agree.
    button(device, "Switch to USB Audio Interface")->click();
    EXPECT_EQ(switched, 1);
    // Lets the first card go before the banner opens over the same host. Both carry the same
    // object name.
    QTest::qWaitFor([&] { return device.isNull(); }, 5000);

    int settings = 0, retries = 0;
    QPointer<AudioFailureBanner> banner
        = new AudioFailureBanner(&host.window, "The audio engine failed to start (no device)", [&] { ++settings; }, [&] { ++retries; });
    EXPECT_EQ(banner->objectName(), "AudioDevicePrompt");
    EXPECT_EQ(titleOf(banner), "Morvellan has no audio output");
    // The reason is closed with a full stop and followed by a fixed sentence. An empty reason,
    // tested below, selects a different text.
    EXPECT_EQ(banner->findChild<QLabel*>("Sub")->text(),
              "The audio engine failed to start (no device). Playback and recording will not work until a device opens.");
    EXPECT_EQ(banner->findChild<QTimer*>("promptTimeout"), nullptr); // no time-out
    EXPECT_EQ(button(banner, "Audio Settings")->objectName(), "Primary");
    EXPECT_TRUE(savePicture(host.window, "banner-audio-failure.png"));
    // Separate counters show that each button runs its own callback and not the other's.
    button(banner, "Try Again")->click();
    EXPECT_EQ(retries, 1);
    EXPECT_EQ(settings, 0);
    QTest::qWaitFor([&] { return banner.isNull(); }, 5000);

    // Lives on the stack although it has a parent. It is declared after the host, so it is
    // destroyed first and the host does not delete it again.
    AudioFailureBanner plain(&host.window, "", nullptr, nullptr);
    EXPECT_EQ(plain.findChild<QLabel*>("Sub")->text(),
              "No audio device could be opened, so playback and recording will not work.");
}

TEST(Prompts, SparklineSpansTheWidthAndFlatTempoLiesAtTheBottom)
{
    const struct {
        std::vector<double> bpm;
        int row;  // the row that holds the line's middle
    } cases[] = {
        { { 120, 120 }, 26 },   // flat: at the bottom (height - 3 - 1)
        { { 100, 140 }, -1 },   // a rising line
    };
    for (const auto& c : cases) {
        TempoSparkline line(c.bpm);
        line.setFixedSize(150, 30);
        QImage image(150, 30, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // Draws without the window background, so any opaque pixel in the transparent image
        // belongs to the line.
        line.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // Both start outside the image, so if nothing is drawn the two checks below fail.
        int firstX = 150, lastX = -1;
        for (int x = 0; x < 150; ++x)
            for (int y = 0; y < 30; ++y)
                if (qAlpha(image.pixel(x, y)) > 100) {
                    firstX = std::min(firstX, x);
                    lastX = std::max(lastX, x);
                }
        EXPECT_LE(firstX, 1);
        EXPECT_GE(lastX, 148);
        // Smoothing may spread the line over two rows, so their opacity is added up. The rising
        // line has no fixed row and skips this.
        if (c.row >= 0)
            EXPECT_GT(qAlpha(image.pixel(75, c.row)) + qAlpha(image.pixel(75, c.row + 1)), 150);
    }
    // One value gives no line to draw, so the image must stay fully transparent.
    TempoSparkline single(std::vector<double> { 120 });
    single.setFixedSize(150, 30);
    QImage image(150, 30, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    single.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(image, [] { QImage e(150, 30, QImage::Format_ARGB32_Premultiplied); e.fill(Qt::transparent); return e; }());
}

} // namespace
