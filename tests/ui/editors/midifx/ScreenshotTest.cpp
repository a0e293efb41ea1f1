// Pictures of the panel and of one open card per kind, written to the
// artefacts folder, with the layout rules they must keep.
#include "PanelFixture.h"

#include <gtest/gtest.h>

#include <QImage>

using namespace fxtest;

namespace {

QImage shot(QWidget* w, const QString& name)
{
    const QImage image = w->grab().toImage();
    EXPECT_TRUE(image.save(artefact(name))) << name.toStdString();
    return image;
}

} // namespace

TEST(MidiFxScreens, PanelWithArpeggiatorChordAndScale)
{
    Shown s({ 7, 4, 2 }, 320);
    s.instrument.chain[2].settings[0] = 2;
    s.instrument.chain[2].settings[1] = 1709; // D Dorian
    s.panel->refresh();
    for (int i = 0; i < 3; ++i) {
        QTest::mouseClick(s.card(i), Qt::LeftButton, {}, QPoint(60, 16));
        s.settle();
    }
    s.host->resize(320, s.panel->sizeHint().height());
    s.settle();
    const QImage image = shot(s.panel, "midifx-panel-arp-chord-scale.png");
    EXPECT_GT(image.height(), 24 + 74 + 3 * 32);

    // Heading, preview and cards stack in that order, 7 px apart, within the panel.
    QList<QWidget*> column { s.panel->heading(), s.panel->preview() };
    for (midifxui::Card* c : s.panel->cards())
        column.append(c);
    for (int i = 1; i < column.size(); ++i)
        EXPECT_EQ(column[i]->geometry().top(), column[i - 1]->geometry().bottom() + 1 + 7) << i;
    for (QWidget* w : column)
        EXPECT_TRUE(s.panel->rect().contains(w->geometry())) << w->metaObject()->className();
}

TEST(MidiFxScreens, OneOpenCardPerKind)
{
    for (int kind = 1; kind <= 8; ++kind) {
        Shown s({ kind }, 300);
        QTest::mouseClick(s.card(0), Qt::LeftButton, {}, QPoint(60, 16));
        s.settle();
        midifxui::Card* card = s.card(0);
        ASSERT_TRUE(card->isOpen());
        shot(card, QStringLiteral("midifx-card-%1.png").arg(midifx::kindId(kind)));
        // Every row sits inside the body margins, label column first, without overlap.
        int lastBottom = 31;
        for (const midifxui::Card::Row& row : card->rows()) {
            const QRect r(row.control->mapTo(card, QPoint(0, 0)), row.control->size());
            EXPECT_GE(r.left(), 10 + 58) << kind;
            EXPECT_LE(r.right(), card->width() - 10) << kind;
            EXPECT_GT(r.top(), lastBottom) << kind;
            EXPECT_EQ(r.height(), 22);
            lastBottom = r.bottom();
        }
        EXPECT_LE(lastBottom, card->height() - 12) << kind;
        // The header's parts keep their order and stay clear of each other.
        EXPECT_LT(card->glyphRect().right(), card->gripRect().left());
        EXPECT_LE(card->gripRect().right(), card->closeRect().left());
        if (!card->summaryRect().isEmpty())
            EXPECT_LE(card->summaryRect().right(), card->glyphRect().left());
    }
}
