/*
 * Drives the stem dialog and the progress banner through real mouse clicks and direct calls, then
 * reads their widgets back. The dialog tests follow a choice from the cards to the button text,
 * the chosen kinds and the stored settings. The banner tests cover its place in the parent, its
 * limits on progress values and what changes once cancel is pressed. Some tests also save pictures
 * for looking at by eye.
 */
#include "Artefacts.h"

#include "tools/ui/StemDialog.h"
#include "ui/theme/BuiltInThemes.h"

#include <QCheckBox>
#include <QLabel>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

using stemsep::ProgressBanner;
using stemsep::StemDialog;

TEST(StemDialog, goButtonCountsTheCheckedCards)
{
    StemDialog d(nullptr, QStringLiteral("Song"));
    EXPECT_TRUE(d.muteBox->isChecked());
    // The steps add up on one dialog: -1 clicks nothing, and each later row switches one more card
    // off. Only the last row, with no card left, disables the button.
    const std::pair<int, const char*> steps[] = {
        { -1, "Separate All 4" }, { 0, "Separate 3 Stems" }, { 1, "Separate 2 Stems" },
        { 2, "Separate 1 Stem" }, { 3, "Separate 0 Stems" },
    };
    for (const auto& [card, text] : steps) {
        if (card >= 0)
            QTest::mouseClick(d.cards[std::size_t(card)], Qt::LeftButton);
        EXPECT_EQ(d.goButton->text(), QString::fromLatin1(text));
        EXPECT_EQ(d.goButton->isEnabled(), card < 3);
    }
}

TEST(StemDialog, chosenKindsInKindOrderAndSettingsOnlyOnGo)
{
    {
        StemDialog d(nullptr, QStringLiteral("Song"));
        QTest::mouseClick(d.cards[1], Qt::LeftButton);
        d.reject();
        EXPECT_FALSE(d.accepted);
    }
    // This has to be checked before Go is pressed below, since that writes the key.
    EXPECT_FALSE(QSettings().contains(QStringLiteral("stems/drums")));

    StemDialog d(nullptr, QStringLiteral("Song"));
    for (int card : { 3, 1, 0, 2, 2, 1 }) // all off, then Bass and Drums on
        QTest::mouseClick(d.cards[std::size_t(card)], Qt::LeftButton);
    d.muteBox->setChecked(false);
    QTest::mouseClick(d.goButton, Qt::LeftButton);
    EXPECT_TRUE(d.accepted);
    // Bass was clicked before Drums, yet the kinds come out in card order, not in click order.
    EXPECT_EQ(d.chosenKinds, (std::vector<int> { 1, 2 }));
    EXPECT_FALSE(d.muteOriginal);
    QSettings s;
    EXPECT_FALSE(s.value(QStringLiteral("stems/vocals")).toBool());
    EXPECT_TRUE(s.value(QStringLiteral("stems/drums")).toBool());
    EXPECT_TRUE(s.value(QStringLiteral("stems/bass")).toBool());
    EXPECT_FALSE(s.value(QStringLiteral("stems/instruments")).toBool());
    EXPECT_FALSE(s.value(QStringLiteral("stems/muteOriginal")).toBool());
}

TEST(StemDialog, picturesInEveryLook)
{
    theme::applyBuiltInTheme(1);
    for (const auto& [look, name] : { std::pair{ "plain", "plain" }, { "", "default" }, { "console", "console" } }) {
        qputenv("A2M_DIALOG_LOOK", look);
        StemDialog d(nullptr, QStringLiteral("Night Drive"));
        d.cards[3]->setChecked(false);
        EXPECT_EQ(d.cards[0]->size(), QSize(178, 270));
        saveArtefact(d.grab().toImage(), QStringLiteral("stem-dialog-%1.png").arg(QLatin1String(name)));
    }
    // The variable belongs to the whole process, so later dialogs would otherwise keep the last
    // look.
    qunsetenv("A2M_DIALOG_LOOK");
}

TEST(ProgressBanner, sitsCentredAtLeastEightInAndFollowsResizes)
{
    theme::applyBuiltInTheme(1);
    // x is (width - 540) / 2 in whole pixels but at least 8: 557 gives 17 / 2 = 8, 558 gives 9,
    // and 500 would give -20 and is held at 8.
    for (const auto& [width, x] : { std::pair{ 557, 8 }, { 558, 9 }, { 600, 30 }, { 500, 8 } }) {
        QWidget parent;
        parent.resize(width, 300);
        parent.show();
        // The parent owns the banner and deletes it at the end of each round.
        auto* banner = new ProgressBanner(&parent, QStringLiteral("Night Drive"), {});
        EXPECT_EQ(banner->width(), 540);
        EXPECT_EQ(banner->geometry().topLeft(), QPoint(x, 74)) << width;
        parent.resize(width + 100, 300);
        EXPECT_EQ(banner->x(), std::max((width + 100 - 540) / 2, 8));
        // Back to the listed width, so that the saved picture matches the number in its file name.
        parent.resize(width, 300);
        if (width == 600 || width == 500) {
            banner->setProgress(0.42, QStringLiteral("42% - about 14 s left"));
            saveArtefact(parent.grab().toImage(), QStringLiteral("stem-banner-%1.png").arg(width));
        }
    }
}

TEST(ProgressBanner, cancelStopsTheDetailButNotTheBar)
{
    QWidget parent;
    parent.resize(700, 300);
    int cancels = 0;
    const QString longName(200, QLatin1Char('x'));
    parent.show();
    // Declared after the parent, so it is destroyed first; the other way round the parent would
    // delete an object on the stack.
    ProgressBanner banner(&parent, longName, [&] { ++cancels; });
    EXPECT_EQ(banner.detailLabel->text(), QStringLiteral("Getting ready..."));
    EXPECT_EQ(banner.titleLabel->toolTip(), longName);
    EXPECT_TRUE(banner.titleLabel->text().contains(QChar(0x2026)));
    banner.setProgress(1.3, QStringLiteral("a"));
    EXPECT_EQ(banner.bar->fraction, 1.0);
    banner.setProgress(-0.2, QStringLiteral("b"));
    EXPECT_EQ(banner.bar->fraction, 0.0);
    // So small a step leaves the bar at 0, but the text that comes with it is still shown.
    banner.setProgress(0.0005, QStringLiteral("c"));
    EXPECT_EQ(banner.bar->fraction, 0.0);
    EXPECT_EQ(banner.detailLabel->text(), QStringLiteral("c"));
    QTest::mouseClick(banner.cancelButton, Qt::LeftButton);
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(banner.cancelButton->isEnabled());
    // A separator may still report progress until it notices the cancel, so the bar moves on while
    // the text stays put.
    banner.setProgress(0.5, QStringLiteral("50%"));
    EXPECT_EQ(banner.bar->fraction, 0.5);
    EXPECT_EQ(banner.detailLabel->text(), QStringLiteral("Stopping..."));
}
