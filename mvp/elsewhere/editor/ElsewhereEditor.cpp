/*
 * Paints the device being heard as a full-window picture with figures and curves over it, and
 * turns mouse actions into parameter changes. A repeating timer drives tick(), which picks the
 * device to show, advances the cross-fade, refreshes the analysis and asks for a repaint when
 * something visible has changed; paintEvent() then draws from that stored state. Clicks go to the
 * plugin through setParameter(), and a device click reaches the picture on a later tick. The same
 * rectangle functions serve drawing and hit-testing, so a moved control stays clickable. Pictures
 * and logo are built on first use and kept until the pixel ratio changes.
 */
#include "mvp/elsewhere/editor/ElsewhereEditor.h"

#include "mvp/elsewhere/DeviceSimulator.h"
#include "mvp/elsewhere/ElsewherePlugin.h"
#include "mvp/kit/EditorKit.h"

#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

// Kept outside any namespace because Q_INIT_RESOURCE cannot be used inside one. It runs ahead of
// each use of an ":/elsewhere" path and does nothing when MVEW_HAVE_RESOURCES is not defined.
static void initElsewhereResources()
{
#ifdef MVEW_HAVE_RESOURCES
    Q_INIT_RESOURCE(elsewhere_assets);
#endif
}

namespace mvew {

namespace {

const QColor kInk(29, 24, 48);
const QColor kMuted(74, 68, 102);
const QColor kFaint(92, 86, 120);
const QColor kBody(60, 54, 86);
const QColor kAccent(63, 47, 192);
const QColor kAccentDark(42, 31, 143);

QColor alpha(QColor c, int a)
{
    c.setAlpha(a);
    return c;
}

double textWidth(const QFont& f, const QString& s)
{
    return QFontMetricsF(f).horizontalAdvance(s);
}

} // namespace

QString uiFontFamily()
{
    // The lambda runs once, on the first call, and the answer holds for the life of the process,
    // fallback included. An installed Inter wins, then the bundled font, then Segoe UI.
    static const QString family = [] {
        if (QFontDatabase::families().contains(QStringLiteral("Inter")))
            return QStringLiteral("Inter");
        initElsewhereResources();
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/elsewhere/fonts/InterVariable.ttf"));
        const QStringList f = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        return f.isEmpty() ? QStringLiteral("Segoe UI") : f.first();
    }();
    return family;
}

QFont uiFont(double pixelSize, int weight)
{
    QFont f(uiFontFamily());
    // QFont takes whole pixels above 0, so sizes are rounded: 12.5 becomes 13 and 10.5 becomes 11.
    f.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    f.setWeight(QFont::Weight(std::clamp(weight, 1, 1000)));
    f.setHintingPreference(QFont::PreferVerticalHinting);
    return f;
}

QPixmap renderTintedSvg(const QString& resource, double height, const QColor& colour, double ratio)
{
    QSvgRenderer svg(resource);
    // Writing the test as !(height > 0.0) turns away NaN as well. The caller then gets a null
    // pixmap, which paintEvent() checks for before drawing.
    if (!svg.isValid() || !(height > 0.0))
        return {};
    const QSize def = svg.defaultSize();
    // The width follows the drawing's own proportions: a 120 x 40 drawing at height 26 is 78 wide,
    // and at ratio 2 its pixmap holds 156 x 52 pixels. The floor of 1 avoids a division by zero.
    const double width = def.width() * height / std::max(def.height(), 1);
    const double r = std::max(ratio, 1.0);
    QPixmap pm(int(std::ceil(r * width)), int(std::ceil(r * height)));
    pm.setDevicePixelRatio(r);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    svg.render(&p, QRectF(0, 0, width, height));
    if (colour.isValid()) {
        // SourceIn keeps the alpha already drawn and replaces the colour, so antialiased edges
        // survive the tint. An invalid colour skips this and leaves the drawing's own colours.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(QRectF(0, 0, width, height), colour);
    }
    return pm;
}

QPixmap loadDevicePicture(const QString& path, QSize size, double ratio)
{
    QImage img(path);
    if (img.isNull()) {
        img = QImage(4, 4, QImage::Format_RGB32);
        img.fill(QColor(185, 179, 217));
    }
    const QSize want(int(std::lround(size.width() * ratio)), int(std::lround(size.height() * ratio)));
    // Expanding keeps the proportions and may overshoot on one axis: a 1600 x 1200 picture wanted
    // at 760 x 760 becomes about 1013 x 760. Drawn from the top left corner, the surplus falls off
    // the right or bottom edge of the editor.
    QPixmap pm = QPixmap::fromImage(img.scaled(want, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    pm.setDevicePixelRatio(ratio);
    return pm;
}

QString tourLabel(int tour)
{
    static const char* const labels[] = { "off", "every bar", "every 2 bars", "every 4 bars", "every 8 bars" };
    return QString::fromLatin1(labels[std::clamp(tour, 0, 4)]);
}

// Rows are 25 high on a pitch of 27, which leaves a gap of 2: row 0 spans y 472 to 497 and row 1
// starts at 499.
QRectF ElsewhereEditor::deviceRowRect(int k)
{
    const QRectF panel = devicePanel();
    return { panel.left() + 6, panel.top() + 32 + 27 * k, panel.width() - 12, 25 };
}

QRectF ElsewhereEditor::tourButtonRect()
{
    const QRectF panel = devicePanel();
    return { panel.left() + 50, panel.bottom() - 36, 104, 24 };
}

QRectF ElsewhereEditor::outputReadoutRect()
{
    const QRectF panel = curvePanel();
    return { panel.right() - 112, panel.top() + 8, 100, 18 };
}

// Returns -1 when no row is hit, which includes the gaps between rows; y = 498, for example,
// belongs to neither row 0 nor row 1.
int ElsewhereEditor::deviceRowAt(QPointF p)
{
    for (int k = 0; k < kDeviceCount; ++k)
        if (deviceRowRect(k).contains(p))
            return k;
    return -1;
}

ElsewhereEditor::ElsewhereEditor(ElsewherePlugin* plugin, QWidget* parent)
    : QWidget(parent)
    , plugin_(plugin)
{
    // Tells Qt not to clear the background first, so paintEvent() has to cover the whole widget.
    // The device picture, scaled to at least the widget's size, does that.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, move events arrive only while a button is held, and neither the hover row
    // nor the cursor shape would follow the mouse.
    setMouseTracking(true);
    setFixedSize(760, 760);
    analysis_.songCurve.fill(-100.0);
    for (int i = 0; i < kGridPoints; ++i)
        displayedCurve_[std::size_t(i)] = typicalSongCurve(i);
    // A value of -1 stands for "nothing painted yet", so the first real percentages compare as
    // changed in tick() and cause a repaint.
    shownPercent_.fill(-1);
    timer_.setInterval(16);
    connect(&timer_, &QTimer::timeout, this, &ElsewhereEditor::tick);
    // Replaces the 16 ms set above with an interval taken from the host pulse or the screen, and
    // starts the timer.
    mvpui::linkRepaintToHostPulse(&timer_, this);
    if (!timer_.isActive())
        timer_.start();
    transitionClock_.start();
    if (plugin_)
        lastBlockCounter_ = plugin_->simulator().blockCounter.load(std::memory_order_relaxed);
    shownDevice_ = plugin_ ? std::clamp(int(std::lround(parameterValue(ParamDevice))), 0, kDeviceCount - 1) : 0;
    // Comes last because it needs shownDevice_. It fills the figures before the first paint, which
    // may happen ahead of the first refresh in tick().
    analysis_.refresh(plugin_ ? &plugin_->simulator() : nullptr, shownDevice_);
}

ElsewhereEditor::~ElsewhereEditor()
{
    // After detach() the pointer is null and the plugin is not called from here.
    if (plugin_)
        plugin_->forgetEditor(this);
}

// Cuts the link to the plugin while the widget may live on. From then on tick() returns at once,
// setParameter() does nothing and parameterValue() answers with defaults, so a late paint or click
// does not touch the old pointer.
void ElsewhereEditor::detach()
{
    plugin_ = nullptr;
    timer_.stop();
}

float ElsewhereEditor::parameterValue(int index) const
{
    // With no plugin the table default is used, and an index outside the table gives 0.
    if (!plugin_)
        return index >= 0 && index < kParamCount ? kParamRows[std::size_t(index)].defaultValue : 0.f;
    return plugin_->simulator().parameter(index);
}

void ElsewhereEditor::setParameter(int index, float value)
{
    if (!plugin_)
        return;
    plugin_->setParameterFromEditor(index, value);
    update();
}

void ElsewhereEditor::tick()
{
    // A hidden editor does no analysis and lets the cross-fade rest. The transition clock keeps
    // running, so a fade that was under way finishes on the first tick after the editor is shown
    // again.
    if (!plugin_ || !isVisible())
        return;
    const DeviceSimulator& sim = plugin_->simulator();
    const std::int64_t blocks = sim.blockCounter.load(std::memory_order_relaxed);
    // A changed block count is the sign that audio is being processed; the audio clock measures
    // the time since the last change was seen.
    if (blocks != lastBlockCounter_) {
        lastBlockCounter_ = blocks;
        audioClock_.restart();
    }
    // While blocks have arrived within the last 300 ms the display follows the device the
    // simulator reports. Once they stop, that report may no longer move, so the rounded and
    // clamped parameter is used and a click on a row still changes the picture.
    const int target = audioClock_.isValid() && audioClock_.elapsed() < 300
        ? sim.currentDevice.load(std::memory_order_relaxed)
        : std::clamp(int(std::lround(parameterValue(ParamDevice))), 0, kDeviceCount - 1);
    bool due = false;
    if (target != shownDevice_) {
        // The old device has to be saved before it is overwritten, since paintEvent() draws it
        // beneath the new one during the fade.
        previousDevice_ = shownDevice_;
        shownDevice_ = target;
        transitionClock_.restart();
        transition_ = previousDevice_ < 0 ? 1.0 : 0.0;
        due = true;
    }
    if (transition_ < 1.0) {
        const double t = std::min(double(transitionClock_.elapsed()) / 260.0, 1.0);
        // Smoothstep eases the 260 ms fade at both ends: after 65 ms t is 0.25 and the opacity
        // about 0.16, after 130 ms both are 0.5.
        transition_ = t * t * (3.0 - 2.0 * t);
        if (t >= 1.0) {
            // Clearing previousDevice_ stops paintEvent() from drawing two pictures. The flag
            // below is still set for this last step, so the finished state gets painted.
            previousDevice_ = -1;
            transition_ = 1.0;
        }
        due = true;
    }
    // The analysis runs on every fourth tick, while the device check and the fade above run on
    // each one.
    if (++tickCount_ > 3) {
        tickCount_ = 0;
        analysis_.refresh(&sim, shownDevice_);
        for (int d = 0; d < kDeviceCount; ++d) {
            const int percent = int(std::lround(analysis_.survival[std::size_t(d)]));
            // Compares whole percentages, as they are printed: a move from 41.6 to 42.3 reads 42
            // both times and causes no repaint.
            if (percent != shownPercent_[std::size_t(d)]) {
                shownPercent_[std::size_t(d)] = percent;
                due = true;
            }
        }
        Curve current;
        for (int i = 0; i < kGridPoints; ++i)
            current[std::size_t(i)] = analysis_.hasSong ? analysis_.songCurve[std::size_t(i)] : typicalSongCurve(i);
        // The curve is compared with the one last handed to the painter, not with the last
        // refresh, so slow drift adds up. Steps of 0.1 trigger a repaint at the third, when the
        // difference reaches 0.3.
        for (int i = 0; i < kGridPoints; ++i)
            if (std::abs(current[std::size_t(i)] - displayedCurve_[std::size_t(i)]) > 0.25) {
                due = true;
                break;
            }
        // Copied only when a repaint is coming, whatever its cause, which keeps displayedCurve_
        // equal to what is on screen.
        if (due)
            displayedCurve_ = current;
    }
    if (due)
        update();
}

// Drops both picture caches when the zoom or screen ratio changes, because their pixmaps are sized
// in device pixels. pixelRatio_ starts at 0, so the first call stores the real ratio before any
// picture is built.
void ElsewhereEditor::checkRatio()
{
    const double r = mvpui::readEditorZoom(this);
    if (r != pixelRatio_) {
        pixelRatio_ = r;
        for (auto& p : pictures_)
            p = QPixmap();
        for (auto& p : blurred_)
            p = QPixmap();
    }
}

// Returns a reference into the cache, loading the picture on first use. The index must be within 0
// .. kDeviceCount - 1. A later ratio change empties the slot behind the reference, so fetch it
// again for each paint.
const QPixmap& ElsewhereEditor::devicePicture(int k)
{
    checkRatio();
    QPixmap& pm = pictures_[std::size_t(k)];
    if (pm.isNull()) {
        initElsewhereResources();
        pm = loadDevicePicture(
            QStringLiteral(":/elsewhere/devices/%1.jpg").arg(QLatin1String(kDeviceModels[std::size_t(k)].pictureKey)), size(),
            pixelRatio_);
    }
    return pm;
}

const QPixmap& ElsewhereEditor::blurredPicture(int k)
{
    // Must come before blurred_ is looked at: this call checks the ratio and may empty the blurred
    // cache too.
    const QPixmap& source = devicePicture(k);
    QPixmap& pm = blurred_[std::size_t(k)];
    if (pm.isNull()) {
        const int w = source.width(), h = source.height();
        QImage img = source.toImage();
        // Shrinking to a twentieth and growing back in two smooth steps gives a cheap blur. At
        // ratio 1 a 760 pixel side goes to 38, then 152, then 760; the middle step softens the
        // blocks a single enlargement would show.
        img = img.scaled(std::max(1, w / 20), std::max(1, h / 20), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        img = img.scaled(std::max(1, w / 5), std::max(1, h / 5), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        img = img.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        pm = QPixmap::fromImage(img);
        pm.setDevicePixelRatio(source.devicePixelRatio());
    }
    return pm;
}

void ElsewhereEditor::paintGlassPanel(QPainter& p, const QRectF& rect, int device)
{
    p.save();
    QPainterPath clip;
    clip.addRoundedRect(rect, 10, 10);
    p.setClipPath(clip);
    // The blurred picture is drawn from the widget's origin, not the panel's, and clipped, so it
    // lines up with the sharp picture around the panel.
    p.drawPixmap(QPointF(0, 0), blurredPicture(device));
    p.fillRect(rect, QColor(245, 243, 252, 118));
    p.restore();
    p.setPen(QPen(QColor(255, 255, 255, 150), 1));
    p.drawLine(QPointF(rect.left() + 10, rect.top() + 0.5), QPointF(rect.right() - 10, rect.top() + 0.5));
}

void ElsewhereEditor::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The old picture goes down opaque and the new one over it at rising opacity, so the
    // background never shows through. Only the picture fades; text, panels and curves switch to
    // the new device at once.
    if (previousDevice_ >= 0 && transition_ < 1.0) {
        p.drawPixmap(QPointF(0, 0), devicePicture(previousDevice_));
        p.setOpacity(transition_);
    }
    p.drawPixmap(QPointF(0, 0), devicePicture(shownDevice_));
    p.setOpacity(1.0);

    // A light wash, strongest at the left and gone at 56 % of the width (x = 425.6), keeps the
    // text readable over any picture.
    QLinearGradient veil(0, 0, width() * 0.56, 0);
    veil.setColorAt(0.0, QColor(236, 232, 250, 140));
    veil.setColorAt(0.6, QColor(236, 232, 250, 64));
    veil.setColorAt(1.0, QColor(236, 232, 250, 0));
    p.fillRect(rect(), veil);
    p.setRenderHint(QPainter::TextAntialiasing);

    const double ratio = mvpui::readEditorZoom(this);
    if (!qFuzzyCompare(logoRatio_, ratio)) {
        logoRatio_ = ratio;
        initElsewhereResources();
        logo_ = renderTintedSvg(QStringLiteral(":/elsewhere/logo.svg"), 26, kInk, ratio);
        logoWidth_ = 0.0;
        if (!logo_.isNull()) {
            const QImage img = logo_.toImage();
            int right = -1;
            // Finds the rightmost column with visible ink, so the pill sits next to the logo and
            // not next to its empty margin. Each row is searched from the right and only beyond
            // the best column so far; alpha below 9 counts as empty.
            for (int y = 0; y < img.height(); ++y)
                for (int x = img.width() - 1; x > right; --x)
                    if (qAlpha(img.pixel(x, y)) >= 9) {
                        right = x;
                        break;
                    }
            // Turns the column back into logical units: column 155 at ratio 2 gives a width of 78.
            // A fully transparent logo leaves right at -1 and the width at 0.
            logoWidth_ = (right + 1) / logo_.devicePixelRatio();
        }
    }
    if (!logo_.isNull())
        p.drawPixmap(QPointF(26, 19), logo_);

    const QFont pillFont = uiFont(10.5, 500);
    // The logo is drawn at x = 26, so an offset of 36 leaves 10 between its ink and the pill.
    const QRectF pill(logoWidth_ + 36, 22.5, textWidth(pillFont, QStringLiteral("Beta")) + 14, 19);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawRoundedRect(pill, 9.5, 9.5);
    p.setFont(pillFont);
    p.setPen(Qt::white);
    p.drawText(pill, Qt::AlignCenter, QStringLiteral("Beta"));

    const QFont small = uiFont(12, 350);
    const QString exports = QStringLiteral("Not in exports");
    const double ew = textWidth(small, exports);
    p.setFont(small);
    p.setPen(kMuted);
    p.drawText(QPointF(width() - 26 - ew, 36), exports);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(47, 158, 90));
    p.drawEllipse(QPointF(width() - 26 - ew - 10, 32), 3, 3);

    const DeviceModel& model = kDeviceModels[std::size_t(shownDevice_)];
    p.setFont(uiFont(32, 300));
    p.setPen(kInk);
    p.drawText(QPointF(26, 116), QString::fromUtf8(model.name));
    p.setFont(uiFont(12.5, 350));
    p.setPen(kMuted);
    p.drawText(QPointF(26, 138), QString::fromUtf8(model.blurb));

    const QString number = QString::number(std::lround(analysis_.survival[std::size_t(shownDevice_)]));
    const QFont big = uiFont(64, 300);
    p.setFont(big);
    p.setPen(kAccent);
    p.drawText(QPointF(24, 222), number);
    p.setFont(uiFont(30, 300));
    p.drawText(QPointF(26 + textWidth(big, number), 222), QStringLiteral("%"));
    p.setFont(uiFont(12.5, 350));
    p.setPen(kMuted);
    p.drawText(QPointF(26, 246), analysis_.hasSong ? QStringLiteral("of your song gets through")
                                                   : QStringLiteral("of a typical song gets through. Play yours."));

    double y = 284;
    for (const FindingText& f : analysis_.findings) {
        p.setFont(uiFont(14, 500));
        p.setPen(kInk);
        p.drawText(QPointF(40, y), f.title);
        p.setFont(small);
        p.setPen(kBody);
        QRectF bound;
        p.drawText(QRectF(40, y + 5, 232, 40), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, f.sentence, &bound);
        // The next finding starts below the height the wrapped sentence really took. A sentence 15
        // high, starting at 289, ends at 304 and puts the next title at 328.
        y = bound.bottom() + 24;
    }
    p.setPen(QPen(kAccent, 1));
    // Drawn after the loop because its length depends on where the last finding ended; y - 18 is 6
    // below that sentence.
    p.drawLine(QPointF(26, 270), QPointF(26, y - 18));

    const QRectF panel = devicePanel();
    paintGlassPanel(p, panel, shownDevice_);
    p.setFont(uiFont(11, 400));
    p.setPen(kFaint);
    p.drawText(QPointF(panel.left() + 14, panel.top() + 22), QStringLiteral("Listen on"));
    for (int k = 0; k < kDeviceCount; ++k) {
        const QRectF row = deviceRowRect(k);
        const bool shown = k == shownDevice_;
        if (shown || k == hoverRow_) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, shown ? 195 : 80));
            p.drawRoundedRect(row, 4, 4);
        }
        p.setFont(uiFont(13, shown ? 450 : 350));
        p.setPen(shown ? kInk : kBody);
        p.drawText(row.translated(8, 0), Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(kDeviceModels[std::size_t(k)].name));
        const double percent = analysis_.survival[std::size_t(k)];
        p.setFont(small);
        p.setPen(shown ? kAccent : kFaint);
        p.drawText(QRectF(row.right() - 90, row.top(), 46, row.height()), Qt::AlignRight | Qt::AlignVCenter,
                   QStringLiteral("%1%").arg(std::lround(percent)));
        p.fillRect(QRectF(row.right() - 38, row.center().y(), 30, 2), alpha(kInk, 30));
        // The bar is 30 wide at 100 %, so a share of 50 fills 15 of the grey track beneath it.
        p.fillRect(QRectF(row.right() - 38, row.center().y(), 30 * percent / 100.0, 2), shown ? kAccent : QColor(122, 116, 148));
    }
    const QRectF tour = tourButtonRect();
    const int tourValue = std::clamp(int(std::lround(parameterValue(ParamTour))), 0, 4);
    p.setFont(small);
    p.setPen(kMuted);
    p.drawText(QPointF(panel.left() + 14, tour.center().y() + 4), QStringLiteral("Tour"));
    p.setPen(QPen(alpha(kInk, 50), 1));
    p.setBrush(QColor(255, 255, 255, tourValue > 0 ? 170 : 100));
    p.drawRoundedRect(tour.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    p.setPen(tourValue > 0 ? kAccent : kMuted);
    p.drawText(tour, Qt::AlignCenter, tourLabel(tourValue));

    paintGlassPanel(p, curvePanel(), shownDevice_);
    paintCurves(p, curvePanel(), shownDevice_);
}

void ElsewhereEditor::paintCurves(QPainter& p, const QRectF& panel, int device)
{
    const QRectF plot(panel.left() + 10, panel.top() + 34, panel.width() - 20, panel.height() - 64);
    // Three decades from 20 Hz to 20 kHz span the plot: 200 Hz lies a third of the way along, 1
    // kHz at about 0.57.
    auto xOfFrequency = [&](double f) { return plot.left() + plot.width() * std::log10(f / 20.0) / 3.0; };
    auto xOf = [&](int i) { return plot.left() + plot.width() * i / 159.0; };
    // The scale runs from 2 at the top to -44 at the bottom, so -21 falls halfway. Lower values
    // are held at -44 to keep the fill from dropping under the baseline.
    auto yOf = [&](double v) { return plot.top() + plot.height() * (2.0 - std::max(v, -44.0)) / 46.0; };
    const Curve& response = analysis_.deviceResponse[std::size_t(device)];
    Curve smooth;
    for (int i = 0; i < kGridPoints; ++i) {
        double sum = 0.0;
        int n = 0;
        // A five-point mean calms the song curve. The window shrinks at the ends, three points at
        // index 0, and n counts those really summed.
        for (int j = std::max(0, i - 2); j <= std::min(kGridPoints - 1, i + 2); ++j, ++n)
            sum += displayedCurve_[std::size_t(j)];
        smooth[std::size_t(i)] = sum / n;
    }
    for (double f : { 100.0, 1000.0, 10000.0 })
        p.fillRect(QRectF(xOfFrequency(f), plot.top(), 1, plot.height()), alpha(kInk, 20));

    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath song(QPointF(plot.left(), plot.bottom()));
    QPainterPath heard(QPointF(plot.left(), plot.bottom()));
    QPainterPath line;
    for (int i = 0; i < kGridPoints; ++i) {
        song.lineTo(xOf(i), yOf(smooth[std::size_t(i)]));
        // The response is added to the song because levels in dB add where gains multiply.
        const QPointF h(xOf(i), yOf(smooth[std::size_t(i)] + response[std::size_t(i)]));
        heard.lineTo(h);
        if (i == 0)
            line.moveTo(h);
        else
            line.lineTo(h);
    }
    // Both outlines go back down to the baseline so that they fill as closed areas. The separate
    // line path has no such sides, so only the top edge is stroked.
    song.lineTo(plot.right(), plot.bottom());
    heard.lineTo(plot.right(), plot.bottom());
    p.fillPath(song, QColor(255, 255, 255, 180));
    // Painted over the song, so the white still showing above it is the part the device loses.
    p.fillPath(heard, alpha(kAccent, 225));
    p.setPen(QPen(kAccentDark, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(line);
    p.fillRect(QRectF(plot.left(), plot.bottom(), plot.width(), 1), alpha(kInk, 64));

    const double bottom = plot.bottom();
    const QFont label = uiFont(10.5, 400);
    p.setFont(label);
    const double cut = lowestAudibleFrequency(response);
    // The bracket appears only for a cut above 50 Hz. It runs from the plot's left edge to the
    // cut, which for 200 Hz is about x = 438.7.
    if (cut > 50.0) {
        p.setPen(QPen(kAccent, 1));
        const double xc = xOfFrequency(cut);
        p.drawLine(QPointF(plot.left() + 0.5, bottom + 5), QPointF(plot.left() + 0.5, bottom + 9));
        p.drawLine(QPointF(plot.left(), bottom + 9.5), QPointF(xc, bottom + 9.5));
        p.drawLine(QPointF(xc - 0.5, bottom + 5), QPointF(xc - 0.5, bottom + 9));
        p.drawText(QPointF(plot.left(), bottom + 22), QStringLiteral("Lost: everything under %1").arg(frequencyLabel(cut)));
    }
    p.setPen(kFaint);
    p.drawText(QPointF(xOfFrequency(1000) + 3, bottom + 22), QStringLiteral("1k"));
    p.drawText(QPointF(xOfFrequency(10000) + 3, bottom + 22), QStringLiteral("10k"));

    const double ly = panel.top() + 14;
    p.fillRect(QRectF(plot.left(), ly - 8, 9, 9), QColor(255, 255, 255, 210));
    const QString songText = analysis_.hasSong ? QStringLiteral("Your song") : QStringLiteral("A typical song");
    p.setPen(kBody);
    p.drawText(QPointF(plot.left() + 14, ly), songText);
    const double sx = plot.left() + 14 + textWidth(label, songText) + 18;
    p.fillRect(QRectF(sx, ly - 8, 9, 9), kAccent);
    p.drawText(QPointF(sx + 14, ly), QStringLiteral("On the ") + QString::fromUtf8(kDeviceModels[std::size_t(device)].noun));

    const float output = parameterValue(ParamOutput);
    p.setPen(kFaint);
    p.drawText(outputReadoutRect(), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("Output %1%2 dB").arg(output > 0.05f ? QStringLiteral("+") : QString()).arg(double(output), 0, 'f', 1));
}

void ElsewhereEditor::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF pos = event->position();
    const int row = deviceRowAt(pos);
    if (row >= 0) {
        setParameter(ParamDevice, float(row));
    } else if (tourButtonRect().contains(pos)) {
        const int tour = std::clamp(int(std::lround(parameterValue(ParamTour))), 0, 4);
        // Steps through the five settings and wraps: 3 goes to 4, and 4 back to 0, which is "off".
        setParameter(ParamTour, float((tour + 1) % 5));
    } else if (outputReadoutRect().contains(pos)) {
        dragging_ = true;
        // The start position and value are kept for the whole drag, because mouseMoveEvent() works
        // from them and not from the previous move.
        dragStartY_ = pos.y();
        dragStartValue_ = parameterValue(ParamOutput);
    }
}

void ElsewhereEditor::mouseReleaseEvent(QMouseEvent*)
{
    dragging_ = false;
}

// Qt delivers the second press of a quick pair as a double click. Off the readout it is handed on
// as a normal press, so fast clicks on the Tour button each count; on the readout it resets the
// output to 0 without starting a drag.
void ElsewhereEditor::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && outputReadoutRect().contains(event->position())) {
        setParameter(ParamOutput, 0.f);
        return;
    }
    mousePressEvent(event);
}

void ElsewhereEditor::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF pos = event->position();
    if (dragging_) {
        const double step = (event->modifiers() & Qt::ShiftModifier) ? 0.025 : 0.1;
        // Moving up raises the value, 0.1 per pixel or 0.025 with Shift, rounded to tenths: from
        // 0, ten pixels up give 1.0, or 0.3 with Shift. Working from the start value keeps
        // rounding errors from piling up.
        const double value = std::round((dragStartValue_ + (dragStartY_ - pos.y()) * step) * 10.0) / 10.0;
        setParameter(ParamOutput, float(value));
        // Leaves before the hover code, so the cursor and the lit row stay as they are while a
        // drag crosses other controls.
        return;
    }
    const int row = deviceRowAt(pos);
    if (outputReadoutRect().contains(pos))
        setCursor(Qt::SizeVerCursor);
    else if (row >= 0 || tourButtonRect().contains(pos))
        setCursor(Qt::PointingHandCursor);
    else
        setCursor(Qt::ArrowCursor);
    if (row != hoverRow_) {
        hoverRow_ = row;
        // Hover changes nothing outside this panel, so only its area is repainted.
        update(devicePanel().toAlignedRect());
    }
}

// No move events arrive once the mouse is outside, so without this the last hovered row would stay
// lit.
void ElsewhereEditor::leaveEvent(QEvent*)
{
    if (hoverRow_ != -1) {
        hoverRow_ = -1;
        update(devicePanel().toAlignedRect());
    }
}

} // namespace mvew
