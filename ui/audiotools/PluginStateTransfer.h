#pragma once
// Applying a saved plug-in state with the user's feedback and the bookkeeping
// that keeps the settings watch from taking the restore for an edit. The
// window's side comes in as a host of calls. [[ gui_thread ]]

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>

namespace pluginstate {

struct ApplyHost {
    std::function<QString(std::int32_t id)> displayName;
    /** The busy text in the status label before the work; may be empty. */
    std::function<void(const QString& text)> showBusy;
    /** Lets the label and the wait cursor show (events other than input, up to 30 ms). */
    std::function<void()> letPaint;
    /** Writes the state into the instance; false when the back end refused it. */
    std::function<bool(std::int32_t id, const QByteArray& state)> write;
    /** Copies the state to the instance's twins. */
    std::function<void(std::int32_t id, const QByteArray& state)> syncTwins;
    /** The outcome as the last status text, shown for the milliseconds. */
    std::function<void(const QString& text, int ms)> toast;
    /** The settings watch's baseline of the instance becomes the state (no pending touch). */
    std::function<void(std::int32_t id, const QByteArray& state)> rebaseline;
    /** Takes the engine's touch counter as seen, so the restore's own touches are not edits. */
    std::function<void()> resampleTouches;
    std::function<void(bool on)> setRestoring;
    std::function<void(bool on)> waitCursor;
};

/** Applies the state: "%1 settings restored" and a new baseline when the back end
    took it, "%1 settings could not be restored" (the baseline kept) when not.
    Nothing for an id below 1. True when applied. */
bool applySettings(const ApplyHost& host, std::int32_t id, const QByteArray& state);

/** Writes the state to every twin of the source (twin ids above 0); how many took it. */
int copyToTwins(std::int32_t id, const QByteArray& state, const QList<std::pair<std::int32_t, std::int32_t>>& links,
                const std::function<bool(std::int32_t, const QByteArray&)>& write);

} // namespace pluginstate
