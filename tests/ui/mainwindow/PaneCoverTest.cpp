// The picture laid over a pane while it comes in, and its end.
#include "ui/kit/PaneCover.h"

#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A pane that paints one flat colour, so a single pixel tells whether its picture is on screen.
// The white text sits in the centre, away from the pixel the test reads.
class Swatch : public QWidget
{
public:
    using QWidget::QWidget;
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(40, 120, 200));
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("piano roll"));
    }
};

} // namespace

// Follows one cover from begin() to end(). While it lies there the pane's own painting is off and
// a label shows its picture; afterwards painting is on again and the label goes away.
TEST(PaneCover, BeginShowsThePanesPictureAndEndLetsThePanePaint)
{
    QWidget host;
    host.resize(420, 200);
    host.setStyleSheet(QStringLiteral("background: #202020;"));
    Swatch pane;
    host.show();

    PaneCover cover;
    cover.begin(&host, &pane, 90);
    // A guarded pointer, because the label is deleted while the test still looks at it; it then
    // turns null.
    QPointer<QWidget> label = cover.cover();
    ASSERT_TRUE(label);
    EXPECT_EQ(label->parentWidget(), &host);
    EXPECT_EQ(label->size(), QSize(420, 90));
    // The pane was never given a size: begin() brings it to the host's width, so that the picture
    // fits.
    EXPECT_EQ(pane.width(), 420);
    EXPECT_FALSE(pane.updatesEnabled());
    EXPECT_EQ(label->pos(), QPoint(0, -90)) << "the picture starts above the host";
    EXPECT_TRUE(label->testAttribute(Qt::WA_TransparentForMouseEvents)) << "clicks reach the widgets below";
    // The label moves from -90 to 0, where its whole height of 90 lies inside the host.
    cover.alignTo(90);
    EXPECT_EQ(label->pos(), QPoint(0, 0));
    const QImage shot = host.grab().toImage();
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    shot.save(QStringLiteral(UI_ARTEFACT_DIR "/pane_cover.png"));
    // The host's own background is #202020, so the swatch's blue at this point comes from the
    // cover.
    EXPECT_EQ(shot.pixelColor(10, 10), QColor(40, 120, 200)) << "the picture lies over the host";

    cover.end();
    EXPECT_TRUE(pane.updatesEnabled());
    EXPECT_FALSE(cover.cover());
    EXPECT_EQ(cover.height(), 0);
    // cover() is empty as soon as end() returns, but the label itself may be deleted a little
    // later, so the test waits for it.
    QTRY_VERIFY_WITH_TIMEOUT(label.isNull(), 5000);
    cover.end();  // a second end does nothing
}

// A refused begin() returns false and leaves the pane painting. Turning updates off without a
// cover would leave a pane that no end() wakes again.
TEST(PaneCover, NoCoverWithoutAHostWidthOrAHeight)
{
    QWidget host;
    Swatch pane;
    PaneCover cover;
    host.resize(0, 200);
    EXPECT_FALSE(cover.begin(&host, &pane, 90)) << "a host not laid out yet";
    host.resize(300, 200);
    EXPECT_FALSE(cover.begin(&host, &pane, 0));
    EXPECT_FALSE(cover.begin(&host, nullptr, 90));
    EXPECT_FALSE(cover.cover());
    EXPECT_TRUE(pane.updatesEnabled());
    EXPECT_TRUE(cover.begin(&host, &pane, 90));
    cover.end();
}

TEST(PaneCover, TheTimerEndsOnlyTheCoverItBegan)
{
    QWidget host;
    host.resize(300, 200);
    Swatch first, second;
    // Declared after the widgets, so it is destroyed before the host and panes it works on.
    PaneCover cover;
    cover.begin(&host, &first, 60);
    EXPECT_FALSE(first.updatesEnabled());
    cover.begin(&host, &second, 80);
    EXPECT_TRUE(first.updatesEnabled()) << "a new cover ends the old one";
    EXPECT_FALSE(second.updatesEnabled());
    // Nothing here calls end() for the second pane; its updates come back through the cover's own
    // timer, and the test allows up to ten seconds for that.
    QTRY_VERIFY_WITH_TIMEOUT(second.updatesEnabled(), 10000);
    EXPECT_FALSE(cover.cover());
}
