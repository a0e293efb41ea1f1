#include "ui/timeline/TimelineRuler.h"

#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiFonts.h"
#include "ui/theme/UiPrefs.h"
#include "ui/timeline/TimelineView.h"

#include <QEasingCurve>
#include <QFontMetrics>
#include <QGraphicsLineItem>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

MarkerNameEdit::MarkerNameEdit(QWidget* parent)
    : QLineEdit(parent)
{
}

void MarkerNameEdit::finish(bool commit)
{
    if (auto done = std::exchange(onFinished, nullptr))
        done(commit);
}

void MarkerNameEdit::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape: finish(false); return;
    case Qt::Key_Return:
    case Qt::Key_Enter: finish(true); return;
    default: QLineEdit::keyPressEvent(event);
    }
}

void MarkerNameEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    finish(true);
}

TimelineRuler::TimelineRuler(TimelineView* view, QWidget* parent)
    : QWidget(parent), m_view(view), m_small(makeUiFont(10, 400, false)), m_large(makeUiFont(12, 400, false))
{
    setFixedHeight(36);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    if (view) {
        connect(view, &TimelineView::songTempoViewChanged, this, [this] {
            refreshHeight();
            update();
        });
        connect(view, &TimelineView::markersChanged, this, &TimelineRuler::refreshHeight);
    }
}

void TimelineRuler::refreshHeight()
{
    const bool tall = m_view && m_view->songTempoRowShown() && m_view->countTempoChanges() > 0;
    setFixedHeight(tall ? 80 : 36);
}

int TimelineRuler::scrollValue() const { return m_view ? m_view->horizontalScrollBar()->value() : 0; }

void TimelineRuler::setTempoShape(int markerId, int shape, double bend, const QString& undoText)
{
    if (!m_view)
        return;
    TimelineMarkers next = m_view->markers();
    for (TimelineMarker& m : next)
        if (m.id == markerId) {
            m.tempoShape = std::clamp(shape, 0, 3);
            m.tempoBend = m.tempoShape == 2 ? std::clamp(std::isfinite(bend) ? bend : 0.0, -1.0, 1.0) : 0.0;
        }
    m_view->editMarkers(next, undoText);
    update();
}

void TimelineRuler::beginMarkerRename(int markerId, const TimelineMarkers& before, const QString& undoText)
{
    finishMarkerRename(true);
    if (!m_view)
        return;
    const TimelineMarker* marker = nullptr;
    for (const TimelineMarker& m : m_view->markers())
        if (m.id == markerId)
            marker = &m;
    if (!marker)
        return;
    m_renameId = markerId;
    m_renameBefore = before;
    m_renameText = undoText;

    auto* edit = new MarkerNameEdit(this);
    edit->setFont(m_small);
    edit->setText(marker->name);
    edit->setFrame(false);
    const ThemePalette& p = currentPalette();
    edit->setStyleSheet(QStringLiteral("QLineEdit{background:%1;color:%2;border:1px solid %3;border-radius:3px;padding:0 3px;}")
                            .arg(p[PaletteRole::panelBg].name(), p[PaletteRole::textBright].name(), p[PaletteRole::accent].name()));
    const double seconds = m_view->tempoMap().secondsAt(marker->beats);
    const int x = int(std::lround(seconds / std::max(m_view->secondsPerPixel(), 1e-12) - scrollValue()));
    const int w = std::max(QFontMetrics(m_small).horizontalAdvance(marker->name) + 24, 120);
    edit->setGeometry(x, 22, w, 13);
    edit->onFinished = [this](bool commit) { finishMarkerRename(commit); };
    m_edit = edit;
    edit->show();
    edit->setFocus();
    edit->selectAll();
    update();
}

void TimelineRuler::finishMarkerRename(bool commit)
{
    if (!m_edit)
        return;
    MarkerNameEdit* edit = m_edit;
    const QString text = edit->text().trimmed();
    const int id = std::exchange(m_renameId, 0);
    m_edit = nullptr;
    edit->onFinished = nullptr;
    edit->hide();
    edit->deleteLater();
    if (!m_view)
        return;
    bool isNew = true;
    for (const TimelineMarker& m : m_renameBefore)
        if (m.id == id)
            isNew = false;
    TimelineMarkers next = m_view->markers();
    bool renamed = false;
    for (TimelineMarker& m : next)
        if (m.id == id && commit && !text.isEmpty() && text != m.name) {
            m.name = text;
            renamed = true;
        }
    if (isNew) {
        // Adding and naming the marker undo together.
        m_view->setMarkers(m_renameBefore);
        m_view->editMarkers(next, m_renameText);
    } else if (renamed) {
        m_view->editMarkers(next, m_renameText);
    }
    m_renameBefore.clear();
    update();
}

int TimelineRuler::hitPunchMarker(double x) const
{
    if (!m_view || m_view->punchOutSeconds() - m_view->punchInSeconds() <= 1e-4)
        return 0;
    const double spp = std::max(m_view->secondsPerPixel(), 1e-12);
    const double dIn = std::abs(x - (m_view->punchInSeconds() / spp - scrollValue()));
    const double dOut = std::abs(x - (m_view->punchOutSeconds() / spp - scrollValue()));
    if (dIn <= 5 && dIn <= dOut)
        return 1;
    if (dOut <= 5)
        return 2;
    return 0;
}

double TimelineRuler::playheadViewX() const
{
    if (!m_view || !m_view->hasPlayheadLine())
        return 0.0;
    const double sceneX = m_view->playheadSeconds() / std::max(m_view->secondsPerPixel(), 1e-12);
    return m_view->mapFromScene(QPointF(sceneX, 0)).x();
}

void TimelineRuler::followPlayhead()
{
    const double x = playheadViewX();
    if (m_markX < 0) {
        m_markX = x;
        update();
        return;
    }
    if (std::lround(x) == std::lround(m_markX)) {
        m_markX = x;
        return;
    }
    const double w = std::max(m_markWidth, 10);
    const double a = std::min(m_markX, x) - w - 4;
    const double b = std::max(m_markX, x) + w + 5;
    update(QRect(int(std::floor(a)), 0, int(std::ceil(b - a)), height()));
    m_markX = x;
}

void TimelineRuler::flashBars(const QList<qint64>& bars)
{
    m_flashBars = bars;
    if (!m_flashAnimation) {
        m_flashAnimation = new QVariantAnimation(this);
        m_flashAnimation->setProperty("morvellanNaturalMs", 140);
        m_flashAnimation->setStartValue(1.0);
        m_flashAnimation->setEndValue(0.0);
        m_flashAnimation->setEasingCurve(QEasingCurve::OutCubic);
        connect(m_flashAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_flash = v.toDouble();
            update();
        });
        connect(m_flashAnimation, &QVariantAnimation::finished, this, [this] {
            m_flash = 0.0;
            m_flashBars.clear();
            update();
        });
    }
    m_flashAnimation->setDuration(uiprefs::current().animatePanels ? 140 : 0);
    m_flashAnimation->stop();
    m_flash = 1.0;
    m_flashAnimation->start();
}

void TimelineRuler::paintEvent(QPaintEvent*)
{
    // Bar numbers and marker flags until the ruler paints itself fully.
    QPainter p(this);
    const ThemePalette& pal = currentPalette();
    p.fillRect(rect(), pal[PaletteRole::panelBg]);
    if (!m_view)
        return;
    const double spp = std::max(m_view->secondsPerPixel(), 1e-12);
    const double bar = m_view->secondsPerBarAt(0.0) / spp;
    const int scroll = scrollValue();
    p.setFont(m_small);
    p.setPen(pal[PaletteRole::rulerTick]);
    if (bar >= 4.0) {
        const qint64 first = qint64(std::floor(scroll / bar));
        for (qint64 n = first; n * bar - scroll <= width(); ++n) {
            const double x = n * bar - scroll;
            p.drawLine(QPointF(x, height() - 10), QPointF(x, height()));
            if (bar >= 24.0)
                p.drawText(QPointF(x + 3, height() - 12), QString::number(n + 1));
        }
    }
    for (const TimelineMarker& m : m_view->markers()) {
        const double x = m_view->tempoMap().secondsAt(m.beats) / spp - scroll;
        p.fillRect(QRectF(x, 2, 2, 18), m.colour.isValid() ? m.colour : pal[PaletteRole::accent]);
        QString label = m.name;
        if (m.tempo > 0.0)
            label = label.isEmpty() ? QStringLiteral("%1 BPM").arg(m.tempo) : label;
        p.setPen(pal[PaletteRole::textStandard]);
        p.drawText(QPointF(x + 5, 14), label);
    }
    p.setPen(pal[PaletteRole::border]);
    p.drawLine(0, height() - 1, width(), height() - 1);
}
