/*
 * Moves a hover amount towards 0 or 1 in timed steps and supplies a fallback clock for those
 * steps. HoverFade registers its tick as a change listener through startAnimation, which also
 * hands the id to one StoreClock shared by the program. The clock's timer calls the listeners
 * itself when the program's notifier has not run lately, and stops once its ids are gone. Ending
 * an animation is just unregistering its id; the clock notices at its next pulse.
 */
#include "extensions/store/HoverFade.h"

#include "ui/theme/UiPrefs.h"

#include <QCoreApplication>
#include <QSet>
#include <QTimer>

#include <algorithm>

namespace soundpacks {

namespace {

constexpr int kClockMs = 16;
constexpr qint64 kProgramQuietMs = 100;

/** Calls the store's listeners while the program's notifier is quiet. A
    listener of its own tells when the notifier last ran. */
class StoreClock : public QObject
{
public:
    explicit StoreClock(QObject* parent)
        : QObject(parent)
    {
        m_timer.setInterval(kClockMs);
        connect(&m_timer, &QTimer::timeout, this, [this] { pulse(); });
    }

    void add(int id)
    {
        // The witness's own id is never put in m_ids, so pulse() does not call it and
        // m_programTick restarts only when the notifier itself runs.
        m_ids.insert(id);
        if (!m_witness)
            m_witness = registerChangeListener(this, [this] { m_programTick.restart(); });
        if (!m_timer.isActive())
            m_timer.start();
    }

    bool running() const { return m_timer.isActive(); }

private:
    void pulse()
    {
        // Entries are copied first, because a callback may register or unregister listeners and so
        // change the list being walked.
        std::vector<ChangeListener> live;
        QSet<int> still;
        for (const ChangeListener& entry : changeListenerList())
            if (m_ids.contains(entry.id) && !entry.guard.isNull()) {
                still.insert(entry.id);
                live.push_back(entry);
            }
        m_ids = still;
        if (m_ids.isEmpty()) {
            m_timer.stop();
            unregisterChangeListener(m_witness);
            m_witness = 0;
            // Without this, a later start would judge the notifier by a time from the previous
            // run.
            m_programTick.invalidate();
            return;
        }
        if (m_programTick.isValid() && m_programTick.elapsed() < kProgramQuietMs)
            return;
        // Each is looked up again: an earlier callback may have ended a later one.
        for (const ChangeListener& entry : live)
            if (m_ids.contains(entry.id) && !entry.guard.isNull() && entry.callback && registered(entry.id))
                entry.callback();
    }

    static bool registered(int id)
    {
        const auto& list = changeListenerList();
        return std::any_of(list.begin(), list.end(), [id](const ChangeListener& e) { return e.id == id; });
    }

    QTimer m_timer;
    QSet<int> m_ids;
    int m_witness = 0;
    QElapsedTimer m_programTick;
};

StoreClock* storeClock(bool create)
{
    static QPointer<StoreClock> clock;
    // The application owns the clock, and the QPointer turns null when it is destroyed, so no
    // dangling pointer is returned.
    if (!clock && create && QCoreApplication::instance())
        clock = new StoreClock(QCoreApplication::instance());
    return clock.data();
}

} // namespace

int startAnimation(QObject* owner, std::function<void()> tick)
{
    const int id = registerChangeListener(owner, std::move(tick));
    if (StoreClock* clock = storeClock(true))
        clock->add(id);
    return id;
}

void stopAnimation(int& id)
{
    if (id)
        unregisterChangeListener(id);
    id = 0;
}

bool storeClockRunning()
{
    StoreClock* clock = storeClock(false);
    return clock && clock->running();
}

HoverFade::HoverFade(QWidget* owner, double* value)
    : m_owner(owner)
    , m_value(value)
{
}

HoverFade::~HoverFade()
{
    stopAnimation(m_listener);
}

void HoverFade::setTarget(bool on)
{
    m_target = on ? 1.0 : 0.0;
    if (!m_owner || !m_value)
        return;
    if (!uiprefs::current().animatePanels) {
        *m_value = m_target;
        stopAnimation(m_listener);
        m_owner->update();
        return;
    }
    // A running listener reads m_target at each tick, so a change of direction midway continues
    // from the current value.
    if (m_listener || *m_value == m_target)
        return;
    m_clock.start();
    m_listener = startAnimation(m_owner, [this] { tick(); });
}

void HoverFade::tick()
{
    if (!m_owner || !m_value)
        return;
    // The 60 ms cap keeps a late tick from jumping: a step up is at most about 0.55, while a 16 ms
    // step adds about 0.145. The clamps below land exactly on the target, which the equality test
    // needs.
    const double dt = double(std::min<qint64>(m_clock.restart(), 60));
    double& value = *m_value;
    if (value < m_target)
        value = std::min(m_target, value + dt / 1000.0 * 9.090909090909092);
    else
        value = std::max(m_target, value - dt / 1000.0 * 5.88235294117647);
    m_owner->update();
    if (value == m_target)
        stopAnimation(m_listener);
}

} // namespace soundpacks
