/*
 * Measures processor use, memory and frame rate and shows them as separate badges, as cells of one
 * well, or in a compact row. A timer calls tick(), which attaches the event filters to the current
 * window and passes the elapsed time to sample(). Between ticks, eventFilter() pairs update
 * requests with the first paint that follows, and noteFrame() gathers the intervals that sample()
 * reads and clears. applyThemeToBadges() derives the mode from the look, the simple face and the
 * compact flag; visibility, sizes and painting depend on it.
 */
#include "ui/mainwindow/header/HeaderStatusCluster.h"

#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"
#include "engine/devices/EngineMeasurements.h"
#include "ui/mainwindow/header/HeaderLook.h"
#include "ui/mainwindow/header/StatusOutputCell.h"
#include "ui/theme/LookOptions.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/UiFonts.h"

#include <QCoreApplication>

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

QFont badgeFont()
{
    QFont font = makeUiFont(11, lookWord("status.style") == QLatin1String("badges") ? 600 : 400, false);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

/** Caption over value (and a second line) in one cell of the well. */
void paintWellCell(QPainter& p, const QRectF& r, const QString& caption, const QString& value, const QString& second)
{
    const ThemePalette& pal = currentPalette();
    p.setFont(makeUiFont(11, 400, false));
    p.setPen(pal[PaletteRole::textMuted]);
    p.drawText(QRectF(r.left() + 10, r.top() + 8, r.width() - 20, 16), Qt::AlignLeft | Qt::AlignVCenter, caption);
    p.setFont(makeUiFont(15, 500, false));
    p.setPen(pal[PaletteRole::textStandard]);
    p.drawText(QRectF(r.left() + 10, r.top() + 30, r.width() - 20, 22), Qt::AlignLeft | Qt::AlignVCenter, value);
    if (!second.isEmpty()) {
        p.setFont(makeUiFont(11, 400, false));
        p.setPen(pal[PaletteRole::textMuted]);
        p.drawText(QRectF(r.left() + 10, r.top() + 52, r.width() - 20, 16), Qt::AlignLeft | Qt::AlignVCenter,
                   second);
    }
}

} // namespace

namespace statusbadge {

// A megabyte is 1 << 20 bytes here, so 1536 MB reads as 1.5GB. The unit is chosen before rounding:
// 1023.6 MB is still below the limit and reads as 1024MB.
QString formatMemory(std::uint64_t bytes)
{
    const double mb = double(bytes) / double(1 << 20);
    if (mb < 1024.0)
        return QStringLiteral("%1MB").arg(std::uint64_t(mb + 0.5));
    return QStringLiteral("%1GB").arg(mb / 1024.0, 0, 'f', 1);
}

double framesPerSecond(int frames, double elapsedMs, double sumMs, double sumSquaresMs)
{
    // Squares over sum weights each interval by its own length. Frames 10, 10 and 40 ms apart give
    // 1800 / 60 = 30 ms, about 33 FPS, where their plain average of 20 ms would give 50. Without
    // intervals, or with a weighted one of 0.05 ms or less, the frame count over the elapsed time
    // is used.
    if (sumMs > 0.0 && sumSquaresMs > 0.0 && sumSquaresMs / sumMs > 0.05)
        return 1000.0 / (sumSquaresMs / sumMs);
    return elapsedMs > 0.0 ? frames * 1000.0 / elapsedMs : 0.0;
}

} // namespace statusbadge

QString displayVersionText()
{
    return QStringLiteral("%1 %2").arg(2027).arg(QStringLiteral("Beta"));
}

// --- StatusPill -------------------------------------------------------------

StatusPill::StatusPill(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(24);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFont(badgeFont());
}

void StatusPill::setText(const QString& t)
{
    if (t == text)
        return;
    // The comparison goes through sizeHint(), so texts no wider than sizingText, and all texts in
    // a well cell, change without moving the neighbours.
    const int before = sizeHint().width();
    text = t;
    if (sizeHint().width() != before)
        updateGeometry();
    update();
}

QSize StatusPill::sizeHint() const
{
    if (wellCell)
        return QSize(cellWidth, 80);
    // The wider of the two texts decides, with 10 px on either side. sizingText thus reserves room
    // for values that are still to come.
    const QFontMetrics fm(font());
    return QSize(std::max(fm.horizontalAdvance(text), fm.horizontalAdvance(sizingText)) + 20, 24);
}

namespace {

// The badge text is light in every theme; on a light theme it would vanish
// into the header, so the badge gets its own plate there.
void paintBadgePlate(QPainter& p, const QRect& r)
{
    if (!isLightTheme())
        return;
    p.setPen(Qt::NoPen);
    p.setBrush(currentPalette()[PaletteRole::statusPillBg]);
    p.drawRoundedRect(QRectF(r), 4, 4);
}

} // namespace

void StatusPill::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (wellCell) {
        QString value = text, second;
        // Only the first space splits: "2027 Beta" becomes 2027 with Beta on the line below. A
        // text without a space, or starting with one, stays whole.
        const int space = text.indexOf(QLatin1Char(' '));
        if (splitUnit && space > 0) {
            value = text.left(space);
            second = text.mid(space + 1);
        }
        paintWellCell(p, rect(), caption, value, second);
        return;
    }
    paintBadgePlate(p, rect());
    p.setFont(font());
    p.setPen(currentPalette()[PaletteRole::statusPillText]);
    p.drawText(rect(), Qt::AlignCenter, text);
}

// --- CpuMeterPill -----------------------------------------------------------

CpuMeterPill::CpuMeterPill(QWidget* parent) : QWidget(parent)
{
    setFixedSize(72, 24);
    setFont(badgeFont());
}

void CpuMeterPill::paintEvent(QPaintEvent*)
{
    const ThemePalette& pal = currentPalette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QString value = QStringLiteral("%1%").arg(int(std::lround(percent)));
    if (wellCell) {
        paintWellCell(p, rect(), QStringLiteral("CPU"), value, QString());
        const QRectF bar(10, 58, width() - 20, 4);
        p.setPen(Qt::NoPen);
        p.setBrush(pal[PaletteRole::meterGhost]);
        p.drawRoundedRect(bar, 2, 2);
        p.setBrush(pal[percent > 80 ? PaletteRole::meterHigh : PaletteRole::meterLow]);
        // The filled part lies over the ghost bar. A 64 px cell leaves a bar of 44 px, so 50
        // percent fills 22 px.
        p.drawRoundedRect(QRectF(bar.left(), bar.top(), bar.width() * percent / 100.0, bar.height()), 2, 2);
        return;
    }
    paintBadgePlate(p, rect());
    p.setFont(font());
    p.setPen(pal[PaletteRole::statusPillText]);
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("CPU ") + value);
}

// --- HeaderStatusCluster ----------------------------------------------------

HeaderStatusCluster::HeaderStatusCluster(QWidget* parent) : QWidget(parent)
{
    // The source is a replaceable member, but the first reading further down in this constructor
    // uses this default.
    usageSource = [](double* cpu, std::uint64_t* bytes) { return engine::processCpuUsage(cpu, bytes); };
    setObjectName(QStringLiteral("HeaderStatusCluster"));
    setAttribute(Qt::WA_StyledBackground, false);
    setFixedHeight(24);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    cpuBadge = new CpuMeterPill(this);
    cpuBadge->setToolTip(QStringLiteral("Processor use: Morvellan and its plugin host processes"));
    memoryBadge = new StatusPill(this);
    memoryBadge->setToolTip(QStringLiteral("Memory in use: Morvellan and its plugin host processes"));
    memoryBadge->sizingText = QStringLiteral("8888MB");
    memoryBadge->setText(QStringLiteral("--"));
    fpsBadge = new StatusPill(this);
    fpsBadge->setToolTip(QStringLiteral(
        "Frames per second presented by the Morvellan window, weighted by how long each frame was on screen - so a "
        "stream that arrives in clumps reads as the rate it feels like, not the rate it averages."));
    fpsBadge->sizingText = QStringLiteral("888FPS");
    fpsBadge->setText(QStringLiteral("--"));
    versionBadge = new StatusPill(this);
    versionBadge->sizingText = displayVersionText();
    versionBadge->setText(displayVersionText());
    versionBadge->setToolTip(QStringLiteral("Morvellan ") + displayVersionText());
    outputCell = new StatusOutputCell(this);
    outputCell->setToolTip(QStringLiteral("Output: the master level, its peak and the clip latch"));
    outputCell->mode = 1;
    outputCell->setFixedSize(200, 80);
    outputCell->hide();
    // The hook is looked up at each click, so it can be set after construction or left empty.
    outputCell->onClick = [this] {
        if (resetHook)
            resetHook();
    };
    applyThemeTemplate(this, QStringLiteral("${if status.style=well}QWidget { background: transparent; }${end}"));

    for (QWidget* child : std::initializer_list<QWidget*> { outputCell, cpuBadge, memoryBadge, fpsBadge, versionBadge })
        layout->addWidget(child, 0, Qt::AlignVCenter);

    // Visibility is set here for mode 0. The next call finds lookApplied unset, so it goes on even
    // if the mode stays 0.
    applyStatusBadges();
    applyThemeToBadges();

    // One reading right away replaces the dashes in the memory badge instead of leaving them until
    // the first tick. A failed or zero reading keeps them.
    double cpu = 0.0;
    std::uint64_t bytes = 0;
    if (usageSource(&cpu, &bytes) && bytes != 0)
        memoryBadge->setText(statusbadge::formatMemory(bytes));

    sampleClock.start();
    tickTimer = new QTimer(this);
    tickTimer->setTimerType(Qt::CoarseTimer);
    tickTimer->setInterval(500);
    connect(tickTimer, &QTimer::timeout, this, [this] { tick(); });
    tickTimer->start();
}

void HeaderStatusCluster::applyStatusBadges()
{
    auto settings = app::openSettings();
    // A badge whose setting was never stored counts as switched on.
    auto on = [&](const QString& key) { return settings->value(key, true).toBool(); };
    cpuBadge->setVisible(!simpleFace && on(settingskey::statusBadgeCpu));
    memoryBadge->setVisible(!simpleFace && mode != 2 && on(settingskey::statusBadgeRam));
    fpsBadge->setVisible(mode == 0 && !simpleFace && on(settingskey::statusBadgeFps));
    versionBadge->setVisible(!simpleFace && mode != 2 && on(settingskey::statusBadgeVersion));
    // The output cell follows the mode alone, so it is the one child that remains when the simple
    // face hides the badges.
    outputCell->setVisible(mode != 0);
}

void HeaderStatusCluster::renewFonts()
{
    const QFont font = badgeFont();
    for (QWidget* badge : std::initializer_list<QWidget*> { cpuBadge, memoryBadge, fpsBadge, versionBadge })
        if (badge->font() != font)
            badge->setFont(font);
}

void HeaderStatusCluster::applyThemeToBadges()
{
    std::uint8_t next = 0;
    // The simple face uses the well or the compact form whatever the status style is. The compact
    // flag has no effect by itself: with another style and no simple face the mode stays 0.
    if (lookWord("status.style") == QLatin1String("well") || simpleFace)
        next = compact ? 2 : 1;
    if (next == mode && lookApplied)
        return;
    const std::uint8_t old = mode;
    mode = next;
    lookApplied = true;
    // Reached while lookApplied was still unset. The sizes from the constructor already fit mode
    // 0, so only the visibility is applied.
    if (old == 0 && next == 0) {
        applyStatusBadges();
        return;
    }
    // Only mode 1 draws captioned cells; in compact mode the badges return to their plain 24 px
    // form.
    const bool well = mode == 1;
    cpuBadge->wellCell = well;
    cpuBadge->setFixedSize(well ? QSize(64, 80) : QSize(72, 24));
    cpuBadge->update();
    memoryBadge->wellCell = well;
    memoryBadge->caption = QStringLiteral("Memory");
    memoryBadge->cellWidth = 68;
    memoryBadge->splitUnit = false;
    memoryBadge->setFixedHeight(well ? 80 : 24);
    versionBadge->wellCell = well;
    versionBadge->caption = QStringLiteral("Build");
    versionBadge->cellWidth = 76;
    versionBadge->splitUnit = true;
    versionBadge->setFixedHeight(well ? 80 : 24);
    // In mode 0 the output cell is hidden, so it keeps its last mode and size.
    if (mode != 0) {
        outputCell->mode = mode;
        outputCell->setFixedSize(mode == 2 ? QSize(112, 26) : QSize(200, 80));
    }
    if (well) {
        setFixedHeight(80);
        layout->setContentsMargins(6, 0, 6, 0);
    } else if (mode == 2) {
        setFixedHeight(26);
        layout->setContentsMargins(2, 0, 8, 0);
    } else {
        setFixedHeight(24);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    layout->setSpacing(mode == 0 ? 6 : 0);
    applyStatusBadges();
    // The cell flag and width feed sizeHint(), so the layout must be told to ask for it again.
    memoryBadge->updateGeometry();
    versionBadge->updateGeometry();
    updateGeometry();
    update();
}

void HeaderStatusCluster::setInHeaderRow(bool inRow)
{
    if (inRow == inHeaderRow)
        return;
    inHeaderRow = inRow;
    if (inRow)
        setMinimumWidth(0);
    updateGeometry();
}

bool HeaderStatusCluster::setCompact(bool on)
{
    if (on == compact)
        return false;
    // The flag must be stored first, because applyThemeToBadges() reads it. The result is true
    // even when the mode stays the same.
    compact = on;
    applyThemeToBadges();
    return true;
}

int HeaderStatusCluster::fullWidth() const
{
    if (lookWord("status.style") != QLatin1String("well"))
        return sizeHint().width();
    auto settings = app::openSettings();
    // The start value equals the output cell (200), memory (68), version (76) and the two 6 px
    // margins. With the processor cell the well needs 420; switching memory off as well brings
    // that to 352. The settings are read directly, so the width does not depend on the mode now in
    // force.
    int w = 356;
    if (settings->value(settingskey::statusBadgeCpu, true).toBool())
        w += 64;
    if (!settings->value(settingskey::statusBadgeRam, true).toBool())
        w -= 68;
    if (!settings->value(settingskey::statusBadgeVersion, true).toBool())
        w -= 76;
    return w;
}

void HeaderStatusCluster::tick()
{
    // Runs on each tick so that a move to another top-level window is noticed even without a show
    // event.
    trackWindow();
    sample(sampleClock.restart());
}

void HeaderStatusCluster::sample(qint64 elapsed)
{
    // The counters are copied and cleared before any return below, so a tick never counts frames
    // of an earlier one.
    const int frames = frameCount;
    const double sum = frameSum, squares = frameSumSquares;
    frameCount = 0;
    frameSum = frameSumSquares = 0.0;
    if (elapsed > 0) {
        if (frames == 0) {
            idleMs += elapsed;
            // Until this limit the last rate stays on display. Six empty ticks of exactly 500 ms
            // reach 3000 and still keep it; the next one shows 0FPS.
            if (idleMs >= 3001) {
                fps = 0.0;
                fpsBadge->setText(QStringLiteral("0FPS"));
            }
        } else {
            fps = statusbadge::framesPerSecond(frames, double(elapsed), sum, squares);
            idleMs = 0;
            fpsBadge->setText(QStringLiteral("%1FPS").arg(qint64(std::floor(fps + 0.5))));
        }
    }
    // The flag flips on each call, so usage is read on every second sample, starting with the
    // first: about once a second.
    const bool wasSet = cpuTick;
    cpuTick = !cpuTick;
    if (wasSet)
        return;
    double cpu = 0.0;
    std::uint64_t bytes = 0;
    // On a failed reading both badges keep their last values.
    if (!usageSource || !usageSource(&cpu, &bytes))
        return;
    cpu = std::clamp(cpu, 0.0, 100.0);
    // A smaller change leaves the stored value alone, so slow drift still adds up: from 10.0, a
    // reading of 10.3 is ignored and 10.5 is taken.
    if (std::abs(cpu - cpuBadge->percent) >= 0.5) {
        cpuBadge->percent = cpu;
        cpuBadge->update();
    }
    memoryBadge->setText(statusbadge::formatMemory(bytes));
}

void HeaderStatusCluster::trackWindow()
{
    QWidget* top = window();
    if (top != trackedWindow) {
        // The guarded pointer is null if the old window was destroyed, and then there is no filter
        // to remove.
        if (trackedWindow)
            trackedWindow->removeEventFilter(this);
        trackedWindow = top;
        if (top)
            top->installEventFilter(this);
    }
    // Paints reach the window's widgets, not the window; they are seen at the application.
    if (!watchingPaints && qApp) {
        qApp->installEventFilter(this);
        watchingPaints = true;
    }
    if (!frameClock.isValid())
        frameClock.start();
    // Forgets the last frame, so no interval reaches across this call, and a pause before it does
    // not count as a long frame.
    lastFrameNs = 0;
}

void HeaderStatusCluster::notePaint(QWidget* painted)
{
    // The application filter sees paints from all windows, so a widget of another window must not
    // complete the frame. Once the flag is set, further paints of the same cycle are ignored.
    if (framePainted || !trackedWindow || !painted || painted->window() != trackedWindow)
        return;
    framePainted = true;
    noteFrame(frameClock.isValid() ? frameClock.nsecsElapsed() : 0);
}

void HeaderStatusCluster::noteFrame(qint64 now)
{
    ++frameCount;
    // The first frame after trackWindow() is counted but has no interval: four frames give three
    // intervals.
    if (lastFrameNs > 0 && now - lastFrameNs > 0) {
        const double ms = double(now - lastFrameNs) / 1e6;
        frameSum += ms;
        frameSumSquares += ms * ms;
    }
    lastFrameNs = now;
}

// The window's update request arrives twice, through the application filter and the window's own.
// Both come before the paints it causes, so clearing the flag again changes nothing.
bool HeaderStatusCluster::eventFilter(QObject* watched, QEvent* event)
{
    // An update request opens a cycle; it counts as a frame once something of
    // the window is painted in it, so requests that find nothing to paint
    // (queued behind a paint, or sent again by a flush) are not frames.
    if (event->type() == QEvent::UpdateRequest && watched == trackedWindow)
        framePainted = false;
    else if (event->type() == QEvent::Paint && !framePainted && watched->isWidgetType())
        notePaint(static_cast<QWidget*>(watched));
    // Events are only observed; the base class lets them continue to their receivers.
    return QWidget::eventFilter(watched, event);
}

void HeaderStatusCluster::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Showing may follow a move to another window, so tracking is renewed without waiting for the
    // next tick.
    trackWindow();
}

void HeaderStatusCluster::paintEvent(QPaintEvent*)
{
    // In badge mode the cluster draws no background; the badges paint themselves.
    if (mode == 0)
        return;
    const ThemePalette& pal = currentPalette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    double radius = 5.0;
    if (mode == 1) {
        const int token = shapeTokenIndex(u"radius.panel");
        // An unknown token or a negative shape value falls back to 8 px.
        radius = token >= 0 && pal.shape[token] >= 0 ? pal.shape[token] : 8.0;
    }
    p.setPen(QPen(pal[PaletteRole::trayEdge], 1));
    p.setBrush(pal[PaletteRole::fieldBg]);
    // The half-pixel inset centres the 1 px outline on whole pixels and keeps it inside the
    // widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    if (mode != 1)
        return;
    bool first = true;
    // The order matches the layout, so each visible cell but the first gets a divider at its left
    // edge and hidden cells leave none. The frame rate badge is left out because mode 1 hides it.
    for (QWidget* child : std::initializer_list<QWidget*> { outputCell, cpuBadge, memoryBadge, versionBadge }) {
        if (!child->isVisibleTo(this))
            continue;
        if (!first)
            p.fillRect(QRectF(child->x(), 12, 1, height() - 24), pal[PaletteRole::borderSubtle]);
        first = false;
    }
}
