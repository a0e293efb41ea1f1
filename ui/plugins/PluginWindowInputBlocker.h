#pragma once
// Keeps mouse and keyboard input away from plug-in windows while a project's
// plug-ins are restored over several event-loop passes: a native event filter
// that drops X11 input events (core and XInput 2) whose window belongs to a
// shown plug-in container window. [[ gui_thread ]]

#include <QAbstractNativeEventFilter>
#include <QByteArray>

#include <functional>

class PluginWindowInputBlocker : public QAbstractNativeEventFilter
{
public:
    /** restoring: whether a restore is in progress now (null: never). */
    explicit PluginWindowInputBlocker(std::function<bool()> restoring);
    ~PluginWindowInputBlocker() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    /** Whether input is kept away now. */
    bool active() const { return m_restoring && m_restoring(); }

    /** The process's blocker: made and installed on the application on the
        first call, which stays for the rest of the run; every call gives it
        the restore flag to read. */
    static PluginWindowInputBlocker* installOnce(std::function<bool()> restoring);
    /** The process's blocker, or null before the first restore. */
    static PluginWindowInputBlocker* installed();

    /** The XInput extension's major opcode: -1 until asked, 0 without it. */
    int xinputOpcode = -1;

private:
    std::function<bool()> m_restoring;
};
