/*
 * Shows how far a project's plug-in loading has come, on a fixed-size panel that sits over its
 * parent widget. begin() resets the count and text and puts the panel on screen; setProgress() and
 * setText() then store new values and ask for a repaint, and paintEvent() draws whatever is stored
 * at that moment. The constructor leaves the panel hidden, and none of the progress methods hides
 * it again.
 */
#include "ui/mainwindow/project/ProjectLoadOverlay.h"

#include "ui/theme/ThemePalette.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

void centerInParent(QWidget* widget)
{
    if (!widget || !widget->parentWidget())
        return;
    const QWidget* p = widget->parentWidget();
    widget->move((p->width() - widget->width()) / 2, (p->height() - widget->height()) / 2);
}

ProjectLoadOverlay::ProjectLoadOverlay(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ProjectLoadOverlay"));
    hide();
    setAttribute(Qt::WA_TranslucentBackground);
    // Clicks pass through to the widgets underneath, so the panel never blocks its parent.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(320, 74);
}

void ProjectLoadOverlay::begin(int total)
{
    m_done = 0;
    // A floor of 1 keeps the division in paintEvent() away from zero.
    m_total = std::max(total, 1);
    m_text.clear();
    centerInParent(this);
    raise();
    show();
}

void ProjectLoadOverlay::setProgress(int done, int total)
{
    m_done = done;
    m_total = std::max(total, 1);
    // Centring again with each step lets the panel follow a parent that was resized in the
    // meantime.
    centerInParent(this);
    update();
}

void ProjectLoadOverlay::setText(const QString& text)
{
    m_text = text;
    update();
}

QString ProjectLoadOverlay::detailLine() const
{
    if (m_text.isEmpty())
        return QStringLiteral("Initializing  (%1 / %2)").arg(m_done).arg(m_total);
    return QStringLiteral("%1  (%2 / %3)").arg(m_text).arg(m_done).arg(m_total);
}

void ProjectLoadOverlay::paintEvent(QPaintEvent*)
{
    const ThemePalette& pal = currentPalette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1-pixel border on pixel centres and keeps it inside the
    // widget.
    const QRectF r(0.5, 0.5, width() - 1, height() - 1);
    p.setPen(QPen(pal[PaletteRole::borderSubtle], 1.0, Qt::SolidLine));
    p.setBrush(pal[PaletteRole::panelBg]);
    p.drawRoundedRect(r, 10, 10);

    QFont bold = font();
    bold.setWeight(QFont::Weight(700));
    p.setFont(bold);
    p.setPen(pal[PaletteRole::textBright]);
    p.drawText(QRectF(r.left() + 16, r.top() + 10, r.width() - 32, 18), Qt::AlignLeft | Qt::AlignVCenter,
               QCoreApplication::translate("MainWindow", "Loading the project's plug-ins"));

    p.setFont(font());
    p.setPen(Qt::NoPen);
    p.setBrush(pal[PaletteRole::surfaceRaised]);
    const QRectF track(r.left() + 16, r.top() + 33, r.width() - 32, 7);
    p.drawRoundedRect(track, 3.5, 3.5);
    // 3 of 12 gives 0.25, which fills 71.75 of the 287-wide track; a count beyond the total stops
    // at a full bar.
    const double f = std::clamp(double(m_done) / double(m_total), 0.0, 1.0);
    if (f > 0.0) {
        p.setBrush(pal[PaletteRole::accent]);
        // A fill narrower than the track's height of 7 could not hold two round ends of radius
        // 3.5.
        p.drawRoundedRect(QRectF(track.left(), track.top(), std::max(track.width() * f, 7.0), track.height()), 3.5,
                          3.5);
    }

    p.setPen(pal[PaletteRole::textSecondary]);
    const QRectF line(r.left() + 16, r.top() + 44, r.width() - 32, 16);
    p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(detailLine(), Qt::ElideRight, int(line.width())));
}
