/*
 * Animates a widget from its old look to its new one with a temporary child that covers it.
 * start() grabs the old picture and creates the overlay before the caller rebuilds the content;
 * begin() runs from the event loop afterwards, grabs the new picture and registers for ticks. Each
 * tick repaints until the time is up, and finish() then hides and deletes the overlay.
 */
#include "ui/mixer/InspectorSwitch.h"

#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiPrefs.h"

#include <QApplication>
#include <QLayout>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace inspectorswitch {

namespace {

const QString kName = QStringLiteral("MorvellanInspectorSwitch");

void settleLayouts(QWidget* target)
{
    // One pass can change sizes that other layouts depend on, so the tree is settled three times.
    for (int pass = 0; pass < 3; ++pass) {
        const QList<QWidget*> all = target->findChildren<QWidget*>();
        // findChildren lists parents before their children, so walking backwards settles the inner
        // layouts first.
        for (int i = int(all.size()) - 1; i >= 0; --i) {
            if (all[i]->layout())
                all[i]->layout()->activate();
            if (qobject_cast<QScrollArea*>(all[i])) {
                QEvent request(QEvent::LayoutRequest);
                QApplication::sendEvent(all[i], &request);
            }
        }
        if (target->layout())
            target->layout()->activate();
    }
}

} // namespace

Overlay::Overlay(QWidget* target, const QPixmap& picture, int dir)
    : QWidget(target)
    , oldPicture(picture)
    , direction(dir)
    , m_target(target)
{
    setObjectName(kName);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setGeometry(target->rect());
    show();
    raise();
    // The target owns the overlay and may delete it before the timer fires; the guarded pointer
    // then reads null.
    QPointer<Overlay> self(this);
    QTimer::singleShot(0, [self] {
        if (self)
            self->begin();
    });
}

Overlay::~Overlay()
{
    if (listenerId)
        unregisterChangeListener(listenerId);
}

void Overlay::begin()
{
    if (m_finished)
        return;
    if (!m_target || !m_target->isVisible()) {
        finish();
        return;
    }
    setGeometry(m_target->rect());
    if (!uiprefs::current().animatePanels) {
        finish();
        return;
    }
    settleLayouts(m_target);
    // The overlay is a child of the target, so it must be hidden or grab() would capture the old
    // picture again.
    hide();
    newPicture = m_target->grab();
    show();
    raise();
    if (oldPicture.isNull() || newPicture.isNull()) {
        finish();
        return;
    }
    clock.start();
    listenerId = registerChangeListener(this, [this] {
        if (clock.elapsed() < kDurationMs && uiprefs::current().animatePanels)
            update();
        else
            finish();
    });
    update();
}

void Overlay::finish()
{
    // Set first so that a begin() still waiting in the event loop does nothing.
    m_finished = true;
    if (listenerId)
        unregisterChangeListener(listenerId);
    // Cleared so that the destructor does not unregister the same listener a second time.
    listenerId = 0;
    hide();
    // Deletion is deferred because finish() can run inside this object's own listener callback.
    deleteLater();
}

void Overlay::paintFrame(QPainter& p, double ms) const
{
    // WA_OpaquePaintEvent promises that every pixel is painted, so the background is filled before
    // the translucent pictures.
    p.fillRect(rect(), currentPalette()[PaletteRole::panelBg]);
    if (newPicture.isNull()) {
        p.drawPixmap(0, 0, oldPicture);
        return;
    }
    // At 120 ms, t is 0.5 and e is 0.875; f is capped at 1, so the old picture is gone while the
    // new one is 7 pixels from its place.
    const double t = std::clamp(ms / kDurationMs, 0.0, 1.0);
    const double e = 1.0 - std::pow(1.0 - t, 3.0);
    const double f = std::min(e * 1.6, 1.0);
    p.setOpacity(1.0 - f);
    p.drawPixmap(QPointF(-direction * kTravel * f, 0), oldPicture);
    p.setOpacity(e);
    p.drawPixmap(QPointF(direction * kTravel * (1.0 - e), 0), newPicture);
    p.setOpacity(1.0);
}

void Overlay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintFrame(p, clock.isValid() ? double(clock.elapsed()) : 0.0);
}

QList<Overlay*> overlaysOn(QWidget* target)
{
    QList<Overlay*> out;
    if (!target)
        return out;
    // Overlay has no Q_OBJECT macro, so dynamic_cast is used to recognise it.
    for (QObject* child : target->children())
        if (auto* o = dynamic_cast<Overlay*>(child); o && o->objectName() == kName && o->isVisible())
            out.append(o);
    return out;
}

void start(QWidget* target, int direction)
{
    if (!target || !target->isVisible() || direction == 0 || !uiprefs::current().animatePanels)
        return;
    // finish() hides the old overlays at once, which keeps them out of the grab below.
    for (Overlay* old : overlaysOn(target))
        old->finish();
    const QPixmap picture = target->grab();
    if (picture.isNull())
        return;
    new Overlay(target, picture, direction);
}

} // namespace inspectorswitch
