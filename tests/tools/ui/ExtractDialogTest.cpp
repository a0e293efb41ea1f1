/*
 * Drives the extract dialog without running its event loop: the tests build it, set its controls,
 * click a card or Cancel, then read its public fields and the stored settings. The settings
 * outlive each dialog and feed the next one, so the tests need a store that is clean at their
 * start; a sensitivity left from elsewhere would break the expected 50 and the checks for absent
 * keys.
 */
#include "Artefacts.h"

#include "tools/ui/ExtractDialog.h"
#include "ui/theme/BuiltInThemes.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

using a2mui::ExtractDialog;

TEST(ExtractDialog, nameGuessesFollowTheGroupOrder)
{
    // Some names fit two parts, and the order of the groups decides: "Bass Guitar" is 1 and "Synth
    // Bass" is 0, though both contain "Bass". A name that says nothing, or an empty one, gives 5.
    const std::pair<const char*, int> cases[] = {
        { "Bass Guitar", 1 }, { "Synth Bass", 0 }, { "Kick 808", 3 }, { "subway ambience", 2 },
        { "Lead VOX", 4 },    { "Take 3", 5 },     { "E-Piano", 0 },  { "", 5 },
    };
    for (const auto& [name, mode] : cases)
        EXPECT_EQ(a2mui::guessPartFromName(QString::fromUtf8(name)), mode) << name;
}

TEST(ExtractDialog, rememberedCardOnlyWhenTheNameSaysNothing)
{
    // The stored card is matched by exact case, so "Vocals" counts as unknown and falls back to 5.
    // "Kick" shows that a telling name beats the stored card.
    const std::tuple<const char*, const char*, int> cases[] = {
        { "Take 3", "vocals", 4 }, { "Take 3", "Vocals", 5 }, { "Take 3", "nonsense", 5 }, { "Kick", "vocals", 3 },
    };
    for (const auto& [name, remembered, expected] : cases) {
        QSettings().setValue(QStringLiteral("audioToMidi/card"), QString::fromUtf8(remembered));
        ExtractDialog d(nullptr, QString::fromUtf8(name), QString());
        // Going through all six cards also proves that no second one is selected.
        for (int m = 0; m < 6; ++m)
            EXPECT_EQ(d.card(m)->selected, m == expected) << name << " " << remembered << " " << m;
    }
}

TEST(ExtractDialog, cardClickChoosesAndWritesTheSettings)
{
    ExtractDialog d(nullptr, QStringLiteral("Take 3"), QStringLiteral("C major"));
    ASSERT_NE(d.snapBox, nullptr);
    EXPECT_EQ(d.snapBox->text(), QStringLiteral("Snap to the song key (C major)"));
    EXPECT_EQ(d.slider->value(), 50);
    d.slider->setValue(100);
    d.snapBox->setChecked(true);
    QTest::mouseClick(d.card(2), Qt::LeftButton);
    EXPECT_TRUE(d.chosen);
    EXPECT_EQ(d.mode, 2);
    // The slider runs in percent and the field in fractions: 100 becomes 1.0.
    EXPECT_FLOAT_EQ(d.sensitivity, 1.0f);
    EXPECT_TRUE(d.snapToKey);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    QSettings s;
    EXPECT_EQ(s.value(QStringLiteral("audioToMidi/card")).toString(), QStringLiteral("bass"));
    EXPECT_EQ(s.value(QStringLiteral("audioToMidi/sensitivity")).toInt(), 100);
    EXPECT_TRUE(s.value(QStringLiteral("audioToMidi/snapToKey")).toBool());

    // A later dialog opens where this one was left.
    ExtractDialog again(nullptr, QStringLiteral("Take 4"), QStringLiteral("C major"));
    EXPECT_EQ(again.slider->value(), 100);
    EXPECT_TRUE(again.snapBox->isChecked());
    EXPECT_TRUE(again.card(2)->selected);
}

TEST(ExtractDialog, cancelAndNoKeyWriteNothing)
{
    QSettings().setValue(QStringLiteral("audioToMidi/snapToKey"), true);
    {
        // The first dialog lives in its own scope, so it is destroyed before the settings are
        // examined.
        ExtractDialog d(nullptr, QStringLiteral("Take"), QStringLiteral("A minor"));
        d.slider->setValue(0);
        QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("A2mCancel")), Qt::LeftButton);
        EXPECT_FALSE(d.chosen);
    }
    QSettings s;
    EXPECT_FALSE(s.contains(QStringLiteral("audioToMidi/sensitivity")));
    EXPECT_FALSE(s.contains(QStringLiteral("audioToMidi/card")));

    ExtractDialog d(nullptr, QStringLiteral("Take"), QString());
    // Without a song key there is no box to tick. The result is then no snapping, while the stored
    // preference stays true for a later song that has a key.
    EXPECT_EQ(d.snapBox, nullptr);
    d.slider->setValue(0);
    QTest::mouseClick(d.card(3), Qt::LeftButton);
    EXPECT_FLOAT_EQ(d.sensitivity, 0.0f);
    EXPECT_FALSE(d.snapToKey);
    // QSettings objects on the same store share their data within a process, so this one sees what
    // the dialog wrote after it was created.
    EXPECT_EQ(s.value(QStringLiteral("audioToMidi/card")).toString(), QStringLiteral("drums"));
    EXPECT_TRUE(s.value(QStringLiteral("audioToMidi/snapToKey")).toBool()); // kept
}

TEST(ExtractDialog, picturesInEveryLookAndTheme)
{
    QSettings().setValue(QStringLiteral("audioToMidi/card"), QStringLiteral("guitar"));
    for (const auto& [look, lookName] : { std::pair{ "plain", "plain" }, { "", "default" }, { "console", "console" } })
        for (const auto& [kind, themeName] : { std::pair{ 1, "dark" }, { 2, "light" } }) {
            // Look and theme are set before the dialog is built. Three looks in two themes leave
            // six pictures, such as extract-midi-plain-dark.png.
            qputenv("A2M_DIALOG_LOOK", look);
            theme::applyBuiltInTheme(kind);
            ExtractDialog d(nullptr, QStringLiteral("Morning Take"), QStringLiteral("D minor"));
            EXPECT_EQ(d.card(0)->size(), QSize(178, 286));
            const QImage shot = d.grab().toImage();
            EXPECT_FALSE(shot.isNull());
            saveArtefact(shot, QStringLiteral("extract-midi-%1-%2.png")
                                   .arg(QLatin1String(lookName), QLatin1String(themeName)));
        }
    qunsetenv("A2M_DIALOG_LOOK");
}
