// The mixer view's placement in the window: the state and close buttons of
// its toolbar zone, the side panel's edge, the page-only inspector, and the
// strips drawn as plain columns.
#include "ui/mixer/MixerView.h"

#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kToolbarHeight = 34;
constexpr int kSidePanelWidth = 170;
constexpr int kInspectorWidth = 280;
constexpr int kStripWidth = 84;
}

MixerView::MixerView(QWidget* parent, int trackStrips)
    : QWidget(parent)
{
    inspector.widget = buildInspector();
    toolbarZone = new QWidget(this);
    toolbarZone->setObjectName(QStringLiteral("MixerToolbarZone"));
    toolbarZone->setStyleSheet(QStringLiteral("#MixerToolbarZone { background: transparent; }"));
    auto* row = new QHBoxLayout(toolbarZone);
    row->setContentsMargins(8, 4, 8, 4);
    row->addStretch(1);
    viewStateButton = new QPushButton(QStringLiteral("Fullscreen"), toolbarZone);
    viewStateButton->setObjectName(QStringLiteral("MixerViewStateButton"));
    closeButton = new QPushButton(QStringLiteral("Close"), toolbarZone);
    closeButton->setObjectName(QStringLiteral("MixerCloseButton"));
    row->addWidget(viewStateButton);
    row->addWidget(closeButton);
    connect(viewStateButton, &QPushButton::clicked, this, &MixerView::viewStateToggleRequested);
    connect(closeButton, &QPushButton::clicked, this, &MixerView::minimizeRequested);
    leftPanel = new QWidget(this);
    leftPanel->setObjectName(QStringLiteral("MixerLeftPanel"));
    leftPanel->setAttribute(Qt::WA_StyledBackground);
    setSidePanelOnRight(false);
    if (trackStrips > 0)
        setTrackStripCount(trackStrips);
    setViewState(0);
}

void MixerView::setTrackStripCount(int count)
{
    QList<Strip> next;
    for (int i = 0; i < std::clamp(count, 0, 128); ++i) {
        Strip s = i < strips.size() && !strips[i].master ? strips[i] : Strip {};
        if (s.name.isEmpty())
            s.name = QStringLiteral("Track %1").arg(i + 1);
        next.append(s);
    }
    Strip master;
    master.name = QStringLiteral("Master");
    master.master = true;
    for (const Strip& s : strips)
        if (s.master)
            master = s;
    next.append(master);
    strips = next;
    ++changeStamp;
    update();
}

void MixerView::setViewState(int state)
{
    m_viewState = state == 1 ? 1 : 0;
    viewStateButton->setText(m_viewState == 1 ? QStringLiteral("Dock") : QStringLiteral("Fullscreen"));
    if (inspector.widget)
        inspector.widget->setVisible(m_viewState == 1);
    QTimer::singleShot(0, this, [this] {
        placeParts();
        update();
    });
    placeParts();
}

void MixerView::setSidePanelOnRight(bool right)
{
    if (m_sidePanelRight == right && leftPanel->property("morvellanEdgeSet").toBool())
        return;
    m_sidePanelRight = right;
    leftPanel->setProperty("morvellanEdgeSet", true);
    applyThemeTemplate(leftPanel, right
        ? QStringLiteral("#MixerLeftPanel { background: ${panelBg}; border-left: 1px solid ${popupEdge}; }")
        : QStringLiteral("#MixerLeftPanel { background: ${panelBg}; border-right: 1px solid ${border}; }"));
    placeParts();
}

void MixerView::setInputSources(const QList<QPair<QString, QString>>& sources)
{
    inputSources = sources;
}

double MixerView::stripGain(int track) const
{
    if (track < 0 || track >= strips.size() || strips[track].master)
        return 1.0;
    return strips[track].gain;
}

void MixerView::setStripMuteSolo(int track, bool mute, bool solo)
{
    if (track < 0 || track >= strips.size() || strips[track].master)
        return;
    strips[track].muted = mute;
    strips[track].soloed = solo;
    ++changeStamp;
    update();
    emit channelFaderStateChanged(track);
}

void MixerView::setStripVolume(int track, double gain)
{
    if (track < 0 || track >= strips.size())
        return;
    strips[track].gain = std::clamp(gain, 0.0, 4.0);
    ++changeStamp;
    update();
}

void MixerView::setStripBadge(int track, const QString& text, bool shown)
{
    if (track < 0 || track >= strips.size())
        return;
    strips[track].badge = text;
    strips[track].badgeShown = shown;
    update();
}

void MixerView::placeParts()
{
    toolbarZone->setGeometry(0, 0, width(), kToolbarHeight);
    const int body = std::max(0, height() - kToolbarHeight);
    leftPanel->setGeometry(m_sidePanelRight ? width() - kSidePanelWidth : 0, kToolbarHeight, kSidePanelWidth, body);
    if (inspector.widget && m_viewState == 1) {
        const int right = m_sidePanelRight ? width() - kSidePanelWidth : width();
        inspector.widget->setGeometry(right - kInspectorWidth, kToolbarHeight, kInspectorWidth, body);
        inspector.widget->raise();
    }
}

void MixerView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeParts();
}

void MixerView::paintEvent(QPaintEvent*)
{
    const ThemePalette& pal = currentPalette();
    QPainter p(this);
    p.fillRect(rect(), pal[PaletteRole::workspaceBg]);
    p.fillRect(0, 0, width(), kToolbarHeight, pal[PaletteRole::panelBgAlt]);
    p.setPen(pal[PaletteRole::textBright]);
    QFont f = font();
    f.setPixelSize(12);
    p.setFont(f);
    p.drawText(QRect(12, 0, 200, kToolbarHeight), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Mixer"));
    int x = m_sidePanelRight ? 4 : kSidePanelWidth + 4;
    const int top = kToolbarHeight + 4;
    const int h = height() - top - 4;
    for (const Strip& s : strips) {
        if (h < 40 || x + kStripWidth > width())
            break;
        const QRect r(x, top, kStripWidth - 4, h);
        p.fillRect(r, s.master ? pal[PaletteRole::panelBgAlt] : pal[PaletteRole::panelBg]);
        p.setPen(pal[PaletteRole::textStandard]);
        p.drawText(r.adjusted(4, 4, -4, 0), Qt::AlignHCenter | Qt::AlignTop, s.name);
        // The fader's groove and the level the gain gives.
        const QRect groove(r.center().x() - 2, r.top() + 28, 4, std::max(0, r.height() - 60));
        p.fillRect(groove, pal[PaletteRole::sliderGroove]);
        const double fraction = std::clamp(std::sqrt(s.gain / 4.0), 0.0, 1.0);
        const int knobY = groove.bottom() - int(fraction * groove.height());
        p.fillRect(QRect(r.center().x() - 12, knobY - 4, 24, 8), pal[PaletteRole::sliderHandle]);
        p.setPen(pal[PaletteRole::textMuted]);
        const QString ms = QStringLiteral("%1 %2").arg(QLatin1String(s.muted ? "M" : "-"), QLatin1String(s.soloed ? "S" : "-"));
        p.drawText(r.adjusted(4, 0, -4, -4), Qt::AlignHCenter | Qt::AlignBottom, s.badgeShown ? s.badge : ms);
        x += kStripWidth;
    }
}
