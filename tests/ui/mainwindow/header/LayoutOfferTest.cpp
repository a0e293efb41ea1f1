// The layout offer after an import: when it may come, the card, its
// countdown, and accepting then undoing.
#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"
#include "ui/mainwindow/actions/EditingConventions.h"
#include "ui/mainwindow/layout/LayoutOffer.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/layout/WindowLayouts.h"
#include "ui/theme/LayoutPictures.h"
#include "ui/theme/UiPrefs.h"

#include "HeaderTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// Follows the offer from the decision to make it through to its undo. layoutOfferAllowed judges
// the settings and the workflow, offerLayoutAfterImport marks the offer as pending and sets up a
// timer, and layoutOfferTick puts up the card once the window is idle. The card's main button runs
// acceptLayoutOffer, which leaves its undo in the window's toastAction. The tests call the tick
// and the countdown by hand, so they do not wait for real time.
const LayoutOffer kLive { QStringLiteral("Ableton Live"), QStringLiteral("Ableton Live style"),
                          QStringLiteral("The browser on the left and the editor at the bottom.") };

morvellan::ui::LayoutOfferPrompt* promptOf(MainWindow& w)
{
    // Looks at direct children only, and finds the card by dynamic_cast, which needs no Qt
    // meta-object for the type. Null means that no card is up.
    for (QObject* child : w.children())
        if (auto* prompt = dynamic_cast<morvellan::ui::LayoutOfferPrompt*>(child))
            return prompt;
    return nullptr;
}

} // namespace

TEST(LayoutOffer, AllowedOnlyWithoutAnyChoiceMade)
{
    struct Case {
        const char* key;
        QVariant value;
        int workflow;
        bool allowed;
    };
    // Each row sets at most one key, so a refusal has a single cause. With empty settings,
    // workflows 0 and 1 allow the offer and workflow 2 refuses it.
    const Case cases[] = {
        { nullptr, {}, 0, true },
        { nullptr, {}, 2, false },
        { nullptr, {}, 1, true },
        { "layout/importOfferShown", true, 0, false },
        { "layout/firstRunShown", true, 0, false },
        { "layout/builtIn", QStringLiteral("REAPER style"), 0, false },
        { "packages/activeLayout", QStringLiteral("com.x.desk"), 0, false },
    };
    for (const Case& c : cases) {
        auto settings = app::openSettings();
        // Without this, a key from the previous row would still be stored and could refuse the
        // offer in place of the one under test.
        settings->clear();
        if (c.key)
            settings->setValue(QLatin1String(c.key), c.value);
        EXPECT_EQ(layoutOfferAllowed(c.workflow), c.allowed) << (c.key ? c.key : "none") << " " << c.workflow;
    }
}

TEST(LayoutOffer, WaitsForIdleShowsOnceAndCountsOnlyWhileSeen)
{
    MainWindow w;
    w.resize(1200, 800);
    w.show();
    // Set before the offer, so the window already counts as busy when the first tick comes.
    w.recordingAudio = true;
    w.offerLayoutAfterImport(kLive.program, kLive.layout, kLive.pitch);
    EXPECT_TRUE(w.layoutOfferPending);
    // The timer is found by its object name, and it is passed to layoutOfferTick as the real
    // timeout would have it.
    auto* wait = w.findChild<QTimer*>(QStringLiteral("layoutOfferWait"));
    ASSERT_NE(wait, nullptr);
    EXPECT_EQ(wait->interval(), 400);
    layoutOfferTick(&w, wait, kLive);
    EXPECT_EQ(promptOf(w), nullptr); // recording: keep waiting
    w.recordingAudio = false;
    layoutOfferTick(&w, wait, kLive);
    EXPECT_FALSE(w.layoutOfferPending);
    auto* prompt = promptOf(w);
    ASSERT_NE(prompt, nullptr);
    // Showing the card is enough to store the flag, whatever the user then does with it; the last
    // check of this test rests on that.
    EXPECT_TRUE(app::openSettings()->value(settingskey::layoutImportOfferShown).toBool());

    // The card's contents and place.
    EXPECT_EQ(prompt->objectName(), QStringLiteral("LayoutOfferPrompt"));
    auto* picture = dynamic_cast<morvellan::ui::LayoutOfferPicture*>(prompt->findChild<QWidget*>(QStringLiteral("Picture")));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->size(), QSize(168, 96));
    QStringList texts;
    for (QLabel* label : prompt->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Coming from Ableton Live? Morvellan can be arranged like it.")));
    EXPECT_TRUE(texts.contains(kLive.pitch + QStringLiteral("\nYou can change it any time in Settings.")));
    auto* primary = prompt->findChild<QPushButton*>(QStringLiteral("Primary"));
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(primary->text(), QStringLiteral("Arrange it like Ableton Live"));
    EXPECT_EQ(prompt->y(), 74);
    // Centred, but never closer than 8 px to the left edge, even if the card is wider than the
    // window.
    EXPECT_EQ(prompt->x(), std::max(8, (w.width() - prompt->width()) / 2));
    // The card has to follow a resize: for a width c it moves from (1200 - c) / 2 to (1000 - c) /
    // 2.
    w.resize(1000, 800);
    QApplication::processEvents();
    EXPECT_EQ(prompt->x(), std::max(8, (w.width() - prompt->width()) / 2));
    EXPECT_TRUE(prompt->grab().save(artefact(QStringLiteral("layout-offer.png"))));

    // 30 seen seconds: the pointer over it or another active window stop the count.
    bool active = false, over = false;
    // Both hooks are replaced so that the real pointer and the real focus cannot change the count.
    prompt->windowActive = [&active] { return active; };
    prompt->pointerOver = [&over] { return over; };
    // 40 calls are more than the 30 the card has, so it would be gone by now if an inactive window
    // counted.
    for (int i = 0; i < 40; ++i)
        prompt->countDown();
    EXPECT_EQ(prompt->countdown, 30);
    active = over = true;
    prompt->countDown();
    EXPECT_EQ(prompt->countdown, 30);
    over = false;
    // 29 counted calls take 30 down to 1 and the card stays; the next one reaches 0 and dismisses
    // it.
    for (int i = 0; i < 29; ++i)
        prompt->countDown();
    EXPECT_FALSE(prompt->isDismissed());
    prompt->countDown();
    EXPECT_TRUE(prompt->isDismissed());

    // Later imports offer nothing.
    QApplication::processEvents();
    w.offerLayoutAfterImport(kLive.program, kLive.layout, kLive.pitch);
    EXPECT_FALSE(w.layoutOfferPending);
}

TEST(LayoutOffer, AcceptThenUndoPutsEverythingBack)
{
    // A preset of the user's own is stored first, so that the undo has something other than the
    // default to bring back.
    app::openSettings()->setValue(settingskey::conventionsPreset, QStringLiteral("Mine"));
    app::openSettings()->setValue(settingskey::activeLayout, QStringLiteral("com.x.gone"));
    uiprefs::current().animatePanels = false; // the bottom pane opens and closes at once, without its slide
    MainWindow w;
    w.resize(1700, 920);
    w.show();
    QApplication::processEvents();
    // Both snapshots are taken before the click, since accepting changes the layout and the
    // conventions.
    const LayoutIO::State before = w.captureLayout();
    const EditingConventions conventionsBefore = EditingConventionsHost::loadEditingConventions();
    // Removed before the offer is accepted, so after the undo neither a built-in nor a package
    // layout may be active.
    app::openSettings()->remove(settingskey::activeLayout);

    // A QPointer turns null when its window is destroyed, so the callback cannot carry a dangling
    // pointer.
    QPointer<MainWindow> guard(&w);
    // Made directly, without the timer and the settings check; the window is its parent and owns
    // it.
    auto* prompt = new morvellan::ui::LayoutOfferPrompt(&w, kLive, [guard] { acceptLayoutOffer(guard, kLive); });
    QTest::mouseClick(prompt->findChild<QPushButton*>(QStringLiteral("Primary")), Qt::LeftButton);
    EXPECT_EQ(activeBuiltInLayout(), kLive.layout);
    EXPECT_EQ(w.engineStatusLabel->text(), QStringLiteral("Workspace: Ableton Live style"));
    EXPECT_TRUE(w.captureLayout().pianoRollDockOpen);
    EXPECT_EQ(app::openSettings()->value(settingskey::conventionsPreset).toString(), kLive.layout);
    // The undo is called next, so the test stops here if accepting left none.
    ASSERT_TRUE(w.toastAction);

    w.toastAction();
    const LayoutIO::State after = w.captureLayout();
    EXPECT_EQ(after.mainSplitterOrder, before.mainSplitterOrder);
    EXPECT_EQ(after.pianoRollDockOpen, before.pianoRollDockOpen);
    EXPECT_EQ(after.headerCenter, before.headerCenter);
    EXPECT_TRUE(activeBuiltInLayout().isEmpty());
    EXPECT_TRUE(activePackageLayoutId().isEmpty());
    EXPECT_EQ(app::openSettings()->value(settingskey::conventionsPreset).toString(), QStringLiteral("Mine"));
    EXPECT_EQ(EditingConventionsHost::loadEditingConventions(), conventionsBefore);
}
