#include "ui/mixer/MixerStrip.h"

#include "ui/kit/HoverTips.h"
#include "ui/mixer/MixerHelpers.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QEvent>
#include <QFileInfo>
#include <QUrl>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <QHBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

std::int64_t& gestureCounter()
{
    static std::int64_t counter = 0;
    return counter;
}

QString gainText(float gain)
{
    return formatGainDb(gain);
}

} // namespace

// ---------------------------------------------------------------- fader

MixerFader::MixerFader(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("VolumeFader"));
    setFixedWidth(30);
    setMinimumHeight(130);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Volume (double-click for 0 dB)"));
}

QSize MixerFader::sizeHint() const
{
    return { 30, 200 };
}

QRect MixerFader::travel() const
{
    const int half = capHeight / 2;
    return QRect(0, half, width(), std::max(0, height() - 2 * half));
}

void MixerFader::setGain(float gain)
{
    gain = std::clamp(gain, 0.0f, 4.0f);
    if (gain == m_gain)
        return;
    m_gain = gain;
    update();
}

float MixerFader::gainAt(int y) const
{
    const QRect t = travel();
    if (t.height() <= 0)
        return m_gain;
    const double f = std::clamp(1.0 - double(y - t.top()) / t.height(), 0.0, 1.0);
    return float(4.0 * f * f); // unity sits at half the travel
}

void MixerFader::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    emit pressed();
    m_dragging = true;
    const float g = gainAt(int(event->position().y()));
    if (g != m_gain) {
        m_gain = g;
        update();
        emit gainChanged(g);
    }
}

void MixerFader::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return;
    const float g = gainAt(int(event->position().y()));
    if (g != m_gain) {
        m_gain = g;
        update();
        emit gainChanged(g);
    }
}

void MixerFader::mouseReleaseEvent(QMouseEvent*)
{
    m_dragging = false;
}

void MixerFader::mouseDoubleClickEvent(QMouseEvent*)
{
    emit pressed();
    if (m_gain != 1.0f) {
        m_gain = 1.0f;
        update();
        emit gainChanged(1.0f);
    }
}

void MixerFader::wheelEvent(QWheelEvent* event)
{
    const int notches = event->angleDelta().y() / 120;
    if (notches == 0)
        return;
    const double db = m_gain > 0 ? 20.0 * std::log10(m_gain) : -60.0;
    const float g = std::clamp(float(std::pow(10.0, (db + notches * 0.5) / 20.0)), 0.0f, 4.0f);
    if (g != m_gain) {
        m_gain = g;
        update();
        emit gainChanged(g);
    }
    event->accept();
}

void MixerFader::paintEvent(QPaintEvent*)
{
    const ThemePalette& pal = currentPalette();
    QPainter p(this);
    const QRect t = travel();
    p.fillRect(QRect(width() / 2 - 2, t.top(), 4, t.height()), pal[PaletteRole::sliderGroove]);
    const double f = std::sqrt(std::clamp(m_gain / 4.0, 0.0, 1.0));
    const int y = t.bottom() - int(f * t.height());
    p.fillRect(QRect((width() - capWidth) / 2, y - 4, capWidth, 8), pal[PaletteRole::sliderHandle]);
}

// ---------------------------------------------------------------- knobs

StripKnob::StripKnob(float minimum, float maximum, float reset, QWidget* parent)
    : QWidget(parent), m_min(minimum), m_max(maximum), m_reset(reset), m_value(reset)
{
    setCursor(Qt::SizeVerCursor);
    hovertip::markLive(this);
}

QSize StripKnob::sizeHint() const
{
    return size();
}

void StripKnob::setValue(float v)
{
    v = std::clamp(v, m_min, m_max);
    if (v == m_value)
        return;
    m_value = v;
    update();
}

void StripKnob::mousePressEvent(QMouseEvent* event)
{
    m_pressY = int(event->position().y());
    m_pressValue = m_value;
}

void StripKnob::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const float span = m_max - m_min;
    const float v = std::clamp(m_pressValue + (m_pressY - float(event->position().y())) * span / 200.0f, m_min, m_max);
    if (v != m_value) {
        m_value = v;
        update();
        emit valueChanged(v);
    }
}

void StripKnob::mouseDoubleClickEvent(QMouseEvent*)
{
    if (m_value != m_reset) {
        m_value = m_reset;
        update();
        emit valueChanged(m_reset);
    }
}

void StripKnob::paintEvent(QPaintEvent*)
{
    const ThemePalette& pal = currentPalette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
    p.setPen(QPen(pal[PaletteRole::border], 1));
    p.setBrush(pal[PaletteRole::surfaceRaised]);
    p.drawEllipse(r);
    const double f = (m_value - m_min) / std::max(1e-6f, m_max - m_min);
    const double angle = (-135.0 + 270.0 * f) * M_PI / 180.0;
    const QPointF c = r.center();
    const double len = r.width() / 2 - 2;
    p.setPen(QPen(pal[PaletteRole::accent], 2));
    p.drawLine(c, c + QPointF(std::sin(angle) * len, -std::cos(angle) * len));
}

PanKnobWidget::PanKnobWidget(QWidget* parent)
    : StripKnob(-1.0f, 1.0f, 0.0f, parent)
{
    setFixedSize(34, 34);
    setToolTip(QStringLiteral("Pan: %1").arg(panText(0.0)));
}

WidthKnobWidget::WidthKnobWidget(QWidget* parent)
    : StripKnob(0.0f, 2.0f, 1.0f, parent)
{
    setFixedSize(26, 26);
    setToolTip(QStringLiteral("Stereo width: 100%"));
}

// ---------------------------------------------------------------- dB ruler

DbScaleRulerWidget::DbScaleRulerWidget(QWidget* parent)
    : QWidget(parent)
{
    setFixedWidth(40);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize DbScaleRulerWidget::sizeHint() const
{
    return { 40, 200 };
}

void DbScaleRulerWidget::setTravel(int top, int bottom)
{
    if (top == travelTop && bottom == travelBottom)
        return;
    travelTop = top;
    travelBottom = bottom;
    update();
}

void DbScaleRulerWidget::paintEvent(QPaintEvent*)
{
    if (travelTop < 0 || travelBottom <= travelTop)
        return;
    const ThemePalette& pal = currentPalette();
    QPainter p(this);
    QFont f = font();
    f.setPixelSize(9);
    p.setFont(f);
    p.setPen(pal[PaletteRole::textMuted]);
    const int h = travelBottom - travelTop;
    for (const int db : { 12, 6, 0, -6, -12, -24, -48 }) {
        const double g = std::pow(10.0, db / 20.0);
        const int y = travelBottom - int(std::sqrt(g / 4.0) * h);
        p.drawLine(width() - 6, y, width() - 2, y);
        p.drawText(QRect(0, y - 6, width() - 8, 12), Qt::AlignRight | Qt::AlignVCenter,
                   db > 0 ? QStringLiteral("+%1").arg(db) : QString::number(db));
    }
}

// ---------------------------------------------------------------- strip

MixerStrip::MixerStrip(QWidget* parent)
    : QWidget(parent)
{
    clock.start();
}

MixerStrip::MixerStrip(MixerStripState* rec, QWidget* parent)
    : QWidget(parent), state(rec)
{
    clock.start();
    setObjectName(QStringLiteral("MixerStrip"));
    setFixedWidth(76);
    setMinimumHeight(340);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    setAcceptDrops(rec && !rec->isMaster);
    setCursor(Qt::PointingHandCursor);
    buildUi();
}

void MixerStrip::buildUi()
{
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(4, 6, 4, 6);
    box->setSpacing(4);
    nameLabel = new QLabel(this);
    nameLabel->setAlignment(Qt::AlignCenter);
    applyThemeTemplate(nameLabel, QStringLiteral("color: ${textBright}; background: transparent; font-size: 11px; font-weight: 600;"));
    sourceLabel = new QLabel(this);
    sourceLabel->setAlignment(Qt::AlignCenter);
    applyThemeTemplate(sourceLabel, QStringLiteral("color: ${textMuted}; background: transparent; font-size: 9px;"));
    insertsLabel = new QLabel(this);
    insertsLabel->setAlignment(Qt::AlignCenter);
    applyThemeTemplate(insertsLabel, QStringLiteral("color: ${textSecondary}; background: transparent; font-size: 9px;"));
    box->addWidget(nameLabel);
    box->addWidget(sourceLabel);
    box->addWidget(insertsLabel);

    auto* knobs = new QHBoxLayout;
    knobs->setSpacing(2);
    panWidget = new PanKnobWidget(this);
    widthWidget = new WidthKnobWidget(this);
    knobs->addWidget(panWidget);
    knobs->addWidget(widthWidget);
    box->addLayout(knobs);

    faderWidget = new MixerFader(this);
    box->addWidget(faderWidget, 1, Qt::AlignHCenter);
    valueLabel = new QLabel(this);
    valueLabel->setAlignment(Qt::AlignCenter);
    applyThemeTemplate(valueLabel, QStringLiteral("color: ${textSecondary}; background: transparent; font-size: 10px;"));
    box->addWidget(valueLabel);
    vcaLabel = new QLabel(this);
    vcaLabel->setAlignment(Qt::AlignCenter);
    vcaLabel->hide();
    box->addWidget(vcaLabel);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(2);
    auto makeButton = [this, buttons](const QString& text, const QString& tip) {
        auto* b = new QToolButton(this);
        b->setText(text);
        b->setToolTip(tip);
        b->setCheckable(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedSize(20, 18);
        applyThemeTemplate(b, QStringLiteral("QToolButton { background: ${buttonBg}; color: ${textSecondary}; border: 1px solid ${border}; border-radius: 3px; font-size: 9px; font-weight: 700; }QToolButton:checked { color: ${accent}; border-color: ${accent}; }"));
        buttons->addWidget(b);
        return b;
    };
    muteButton = makeButton(QStringLiteral("M"), QStringLiteral("Mute"));
    soloButton = makeButton(QStringLiteral("S"), QStringLiteral("Solo"));
    armButton = makeButton(QStringLiteral("R"), QStringLiteral("Arm for recording"));
    box->addLayout(buttons);
    if (state && state->isMaster) {
        soloButton->hide();
        armButton->hide();
        widthWidget->hide();
    }

    watchControl(faderWidget, 0);
    watchControl(panWidget, 1);
    watchControl(widthWidget, 2);
    connect(faderWidget, &MixerFader::gainChanged, this, [this](float g) {
        if (!state || refreshingFromModel)
            return;
        const float before = state->gain;
        state->gain = g;
        valueLabel->setText(gainText(g));
        parameterChanged(0, before, g);
        emit volumeChanged(trackId(), g);
    });
    connect(panWidget, &StripKnob::valueChanged, this, [this](float v) { onPanKnobMoved(v); });
    connect(widthWidget, &StripKnob::valueChanged, this, [this](float v) {
        if (!state || refreshingFromModel)
            return;
        const float before = state->width;
        state->width = v;
        parameterChanged(2, before, v);
        emit widthChanged(trackId(), v);
    });
    connect(muteButton, &QToolButton::toggled, this, [this](bool on) {
        if (!state)
            return;
        state->muted = on;
        emit muteSoloEdited(trackId(), false, on);
        emit muteToggled(trackId(), on);
    });
    connect(soloButton, &QToolButton::toggled, this, [this](bool on) {
        if (!state)
            return;
        state->soloed = on;
        emit muteSoloEdited(trackId(), true, on);
        emit soloToggled(trackId(), on);
    });
    connect(armButton, &QToolButton::clicked, this, [this](bool on) { emit armToggleRequested(trackId(), on); });
    syncFromState();
}

void MixerStrip::beginEditGesture()
{
    gestureId = ++gestureCounter();
    if (state) {
        startVolume = state->gain;
        startPan = state->pan;
        startWidth = state->width;
    } else if (record) {
        startVolume = record->volume;
        startPan = record->pan;
        startWidth = record->width;
    }
}

void MixerStrip::watchControl(QWidget* control, int kind)
{
    if (!control)
        return;
    (kind == 0 ? fader : kind == 1 ? panKnob : widthKnob) = control;
    control->installEventFilter(this);
}

bool MixerStrip::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == fader.data() || watched == panKnob.data() || watched == widthKnob.data()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            beginEditGesture();
            if (state)
                emit selectRequested(trackId());
            break;
        case QEvent::Wheel: {
            const qint64 now = clock.elapsed();
            if (lastWheelMs < 0 || now - lastWheelMs > 700)
                beginEditGesture();
            lastWheelMs = now;
            break;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MixerStrip::parameterChanged(int kind, float before, float after)
{
    if (refreshingFromModel)
        return;
    if (gestureId == 0) {
        beginEditGesture();
        (kind == 0 ? startVolume : kind == 1 ? startPan : startWidth) = before;
    }
    const float start = kind == 0 ? startVolume : kind == 1 ? startPan : startWidth;
    emit paramEdited(state ? trackId() : channel, kind, start, after, qulonglong(gestureId));
}

void MixerStrip::onPanKnobMoved(float pan)
{
    if (!state)
        return;
    const float old = state->pan;
    state->pan = pan;
    if (!refreshingFromModel)
        parameterChanged(1, old, pan);
    panWidget->setToolTip(QStringLiteral("Pan: %1").arg(panText(pan)));
    emit selectRequested(trackId());
    emit panChanged(trackId(), pan);
}

void MixerStrip::syncFromState()
{
    if (!state || !nameLabel)
        return;
    refreshingFromModel = true;
    nameLabel->setText(state->name);
    sourceLabel->setText(state->kind != 0 ? state->sourceName : QString());
    if (!volumeAutomated)
        faderWidget->setGain(state->gain);
    if (!panAutomated)
        panWidget->setValue(state->pan);
    widthWidget->setValue(state->width);
    panWidget->setToolTip(QStringLiteral("Pan: %1").arg(panText(state->pan)));
    widthWidget->setToolTip(QStringLiteral("Stereo width: %1%").arg(std::lround(state->width * 100.0)));
    if (!volumeAutomated)
        valueLabel->setText(gainText(state->gain));
    showMuteSolo(state->muted, state->soloed);
    refreshingFromModel = false;
    syncInserts();
    update();
}

void MixerStrip::syncInserts()
{
    if (!state || !insertsLabel)
        return;
    const int n = usedSlotCount(state->inserts);
    insertsLabel->setText(n == 0 ? QString() : n == 1 ? QStringLiteral("1 effect") : QStringLiteral("%1 effects").arg(n));
}

void MixerStrip::setMuteSolo(bool muted, bool soloed)
{
    if (state) {
        state->muted = muted;
        state->soloed = soloed;
    }
    showMuteSolo(muted, soloed);
}

void MixerStrip::showMuteSolo(bool muted, bool soloed)
{
    if (!muteButton)
        return;
    if (muteButton->isChecked() != muted) {
        const QSignalBlocker block(muteButton);
        muteButton->setChecked(muted);
    }
    if (soloButton->isChecked() != soloed) {
        const QSignalBlocker block(soloButton);
        soloButton->setChecked(soloed);
    }
}

void MixerStrip::setArmed(bool on)
{
    armed = on;
    if (armButton) {
        const QSignalBlocker block(armButton);
        armButton->setChecked(on);
    }
    update();
}

void MixerStrip::setSelected(bool on)
{
    if (selected == on)
        return;
    selected = on;
    update();
}

void MixerStrip::setLaneKind(int kind)
{
    laneKind = kind;
    setAcceptDrops(kind != 2 && state && !state->isMaster);
    if (vcaLabel)
        vcaLabel->setVisible(kind != 2 && std::abs(vcaOffsetDb) >= 0.05);
    update();
}

void MixerStrip::setVcaOffset(double db)
{
    const double rounded = std::round(db * 10.0) / 10.0;
    if (rounded == vcaOffsetDb)
        return;
    vcaOffsetDb = rounded;
    if (vcaLabel) {
        vcaLabel->setText(QStringLiteral("VCA %1").arg(QString::number(rounded, 'f', 1)));
        vcaLabel->setVisible(std::abs(rounded) >= 0.05);
    }
    update();
}

void MixerStrip::setBadge(const QString& text, int kind, const QString& hint)
{
    badgeText = text;
    badgeKind = kind;
    routeHint = hint;
    update();
}

void MixerStrip::setColorProvider(std::function<QColor(int)> provider)
{
    colorProvider = std::move(provider);
    update();
}

void MixerStrip::showAutomatedVolume(float linear)
{
    volumeAutomated = true;
    if (!faderWidget)
        return;
    refreshingFromModel = true;
    faderWidget->setGain(linear);
    refreshingFromModel = false;
    valueLabel->setText(gainText(linear));
}

void MixerStrip::showAutomatedPan(float pan)
{
    panAutomated = true;
    if (!panWidget)
        return;
    const QSignalBlocker block(panWidget);
    panWidget->setValue(pan);
}

void MixerStrip::clearAutomatedDisplay()
{
    if (!volumeAutomated && !panAutomated)
        return;
    volumeAutomated = false;
    panAutomated = false;
    syncFromState();
}

void MixerStrip::setMeterLevels(float peakL, float peakR, float holdL, float holdR, bool clip)
{
    meter[0] = peakL;
    meter[1] = peakR;
    meter[2] = holdL;
    meter[3] = holdR;
    meterClip = clip;
    update();
}

void MixerStrip::alignMeterToFader()
{
    update();
}

QRect MixerStrip::faderTravelRect() const
{
    if (!faderWidget || !faderWidget->isVisible() || faderWidget->height() <= faderWidget->capHeight)
        return QRect();
    const QRect t = faderWidget->travel();
    return QRect(faderWidget->mapToGlobal(t.topLeft()), t.size());
}

void MixerStrip::restyle()
{
    update();
}

void MixerStrip::mousePressEvent(QMouseEvent* event)
{
    if (state)
        emit selectRequested(trackId());
    QWidget::mousePressEvent(event);
}

void MixerStrip::paintEvent(QPaintEvent*)
{
    if (!state)
        return;
    const ThemePalette& pal = currentPalette();
    QPainter p(this);
    const QRect r = rect().adjusted(0, 0, -1, -1);
    p.fillRect(r, state->isMaster ? pal[PaletteRole::panelBgAlt] : pal[PaletteRole::panelBg]);
    QColor bar = colorProvider && !state->isMaster ? colorProvider(state->trackId) : QColor();
    if (!bar.isValid())
        bar = pal[PaletteRole::accentDim];
    p.fillRect(QRect(0, 0, width(), 3), bar);
    p.setPen(selected ? pal[PaletteRole::accent] : pal[PaletteRole::border]);
    p.drawRect(r);
    // The meter beside the fader.
    if (faderWidget) {
        const QRect t = faderWidget->geometry();
        const int x = t.right() + 4;
        for (int c = 0; c < 2; ++c) {
            const QRect m(x + c * 4, t.top(), 3, t.height());
            p.fillRect(m, pal[PaletteRole::sliderGroove]);
            const double level = std::sqrt(std::clamp(double(meter[c]) / 4.0, 0.0, 1.0));
            const int h = int(level * m.height());
            p.fillRect(QRect(m.left(), m.bottom() - h + 1, m.width(), h), pal[PaletteRole::accent]);
        }
    }
    if (!routeHint.isEmpty()) {
        QFont f = font();
        f.setPixelSize(9);
        p.setFont(f);
        p.setPen(pal[PaletteRole::textMuted]);
        p.drawText(QRect(2, height() - 14, width() - 4, 12), Qt::AlignCenter, routeHint);
    }
}

void MixerStrip::contextMenuEvent(QContextMenuEvent* event)
{
    if (!menuHook || !state)
        return;
    QMenu menu(this);
    menuHook(&menu, trackId());
    if (!menu.isEmpty())
        menu.exec(event->globalPos());
}

void MixerStrip::dragEnterEvent(QDragEnterEvent* event)
{
    if (acceptDrops() && event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void MixerStrip::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile() || !state)
        return;
    const QString path = urls.first().toLocalFile();
    emit inputClipRequested(trackId(), path, QFileInfo(path).completeBaseName());
    event->acceptProposedAction();
}
