#include "ui/timeline/TrackHeaderWidget.h"

#include "ui/theme/ThemePalette.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

TrackHeaderWidget::TrackHeaderWidget(QWidget* parent)
    : QWidget(parent)
{
}

TrackHeaderWidget::TrackHeaderWidget(const QString& name, int index, QWidget* parent)
    : QWidget(parent)
    , trackIndex(index)
    , label(name)
{
    setRowHeight(rowHeight);
}

void TrackHeaderWidget::setFolderState(bool isFolder, bool collapsed)
{
    if (folder == isFolder && folderCollapsed == collapsed)
        return;
    folder = isFolder;
    folderCollapsed = collapsed;
    update();
}

void TrackHeaderWidget::setName(const QString& name)
{
    if (name.isEmpty() || name == displayName())
        return;
    modelName = name;
    update();
}

void TrackHeaderWidget::setRowHeight(int height)
{
    rowHeight = height;
    innerMargin = std::clamp((height - 38) / 2, 2, 8);
    setFixedHeight(height);
    setContentsMargins(0, innerMargin, 0, innerMargin);
}

void TrackHeaderWidget::setDropMark(int mark)
{
    if (dropMark == mark)
        return;
    dropMark = mark;
    update();
}

void TrackHeaderWidget::setBadge(const QString& text, bool shown, bool marker)
{
    if (badgeText == text && badgeShown == shown && badgeMarker == marker)
        return;
    badgeText = text;
    badgeShown = shown;
    badgeMarker = marker;
    update();
}

void TrackHeaderWidget::setGainShown(double value)
{
    if (gain == value)
        return;
    gain = value;
    update();
}

void TrackHeaderWidget::setMuted(bool on)
{
    if (muted != on) {
        muted = on;
        update();
    }
}

void TrackHeaderWidget::setSoloed(bool on)
{
    if (soloed != on) {
        soloed = on;
        update();
    }
}

void TrackHeaderWidget::setArmed(bool on)
{
    if (armed != on) {
        armed = on;
        update();
    }
}

void TrackHeaderWidget::setColour(const QColor& c)
{
    if (colour != c) {
        colour = c;
        update();
    }
}

void TrackHeaderWidget::setEditorAction(const QString& icon, const QString& actionId)
{
    editorIcon = icon;
    editorActionId = actionId;
    update();
}

QRect TrackHeaderWidget::arrowRect() const
{
    return QRect(6, innerMargin + 2, 14, 14);
}

QRect TrackHeaderWidget::muteRect() const
{
    return QRect(width() - 66, innerMargin + 1, 18, 16);
}

QRect TrackHeaderWidget::soloRect() const
{
    return muteRect().translated(21, 0);
}

QRect TrackHeaderWidget::armRect() const
{
    return muteRect().translated(42, 0);
}

void TrackHeaderWidget::paintEvent(QPaintEvent*)
{
    const ThemePalette& pal = currentPalette();
    QPainter p(this);
    p.fillRect(rect(), pal[PaletteRole::trackHeaderBg]);
    p.fillRect(0, height() - 1, width(), 1, pal[PaletteRole::borderSubtle]);
    p.fillRect(0, 0, 3, height() - 1, colour.isValid() ? colour : pal[PaletteRole::accentDim]);

    QFont f = font();
    f.setPixelSize(12);
    p.setFont(f);
    int x = 8;
    if (folder) {
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF a = arrowRect();
        QPolygonF tri;
        if (folderCollapsed)
            tri << QPointF(a.left() + 3, a.top() + 2) << QPointF(a.right() - 2, a.center().y())
                << QPointF(a.left() + 3, a.bottom() - 2);
        else
            tri << QPointF(a.left() + 2, a.top() + 4) << QPointF(a.right() - 2, a.top() + 4)
                << QPointF(a.center().x(), a.bottom() - 2);
        p.setPen(Qt::NoPen);
        p.setBrush(pal[PaletteRole::textSecondary]);
        p.drawPolygon(tri);
        p.setRenderHint(QPainter::Antialiasing, false);
        x = arrowRect().right() + 4;
    }
    p.setPen(pal[PaletteRole::textBright]);
    const QRect nameRect(x, innerMargin, std::max(10, muteRect().left() - x - 4), 18);
    p.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, p.fontMetrics().elidedText(displayName(), Qt::ElideRight,
                                                                                       nameRect.width()));

    const struct { QRect r; const char* text; bool on; PaletteRole fill; } buttons[] = {
        { muteRect(), "M", muted, PaletteRole::muteFill },
        { soloRect(), "S", soloed, PaletteRole::soloFill },
        { armRect(), "R", armed, PaletteRole::armFill } };
    f.setPixelSize(10);
    p.setFont(f);
    for (const auto& b : buttons) {
        p.fillRect(b.r, b.on ? pal[b.fill] : pal[PaletteRole::buttonBg]);
        p.setPen(b.on ? pal[PaletteRole::textOnAccent] : pal[PaletteRole::textSecondary]);
        p.drawText(b.r, Qt::AlignCenter, QLatin1String(b.text));
    }

    if (badgeShown && !badgeText.isEmpty() && height() >= 40) {
        p.setPen(pal[PaletteRole::textSecondary]);
        const QRect r(x, innerMargin + 20, width() - x - 8, 16);
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, p.fontMetrics().elidedText(badgeText, Qt::ElideRight, r.width()));
    }
    if (std::abs(gain - 1.0) > 1e-4 && height() >= 56) {
        p.setPen(pal[PaletteRole::textMuted]);
        const double db = gain > 0.0 ? 20.0 * std::log10(gain) : -144.0;
        p.drawText(QRect(x, innerMargin + 36, width() - x - 8, 14), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("%1 dB").arg(db, 0, 'f', 1));
    }

    if (dropMark == 2) {
        p.setPen(QPen(pal[PaletteRole::accent], 2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect().adjusted(1, 1, -1, -1));
    } else if (dropMark != 0) {
        p.fillRect(0, dropMark == 1 ? 0 : height() - 2, width(), 2, pal[PaletteRole::accent]);
    }
    paintMeter(p);
}

void TrackHeaderWidget::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    if (folder && arrowRect().adjusted(-3, -3, 3, 3).contains(pos))
        emit folderCollapseToggled(trackIndex, !folderCollapsed);
    else if (meterClip && meterRect().contains(pos))
        emit meterClipClearRequested(trackIndex);
    else if (muteRect().contains(pos)) {
        emit muteToggleRequested(trackIndex, !muted);
        emit muteSoloEdited(trackIndex);
    } else if (soloRect().contains(pos)) {
        emit soloToggleRequested(trackIndex, !soloed);
        emit muteSoloEdited(trackIndex);
    } else if (armRect().contains(pos))
        emit armToggleRequested(trackIndex, !armed);
    else
        emit selectRequested(trackIndex, event->modifiers());
    event->accept();
}

void TrackHeaderWidget::contextMenuEvent(QContextMenuEvent* event)
{
    emit contextMenuRequested(trackIndex, event->globalPos());
    event->accept();
}
