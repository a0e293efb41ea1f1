#pragma once
// A background restore of the current project's plug-ins: the callbacks queued
// for its end run in order when it finishes. [[ gui_thread ]]

#include <functional>
#include <vector>

class PluginRestore
{
public:
    void addCallback(std::function<void()> callback) { m_callbacks.push_back(std::move(callback)); }
    /** Runs the callbacks in order, once. */
    void finish()
    {
        m_finished = true;
        std::vector<std::function<void()>> callbacks;
        callbacks.swap(m_callbacks);
        for (auto& c : callbacks)
            c();
    }

    bool finished() const { return m_finished; }

private:
    bool m_finished = false;
    std::vector<std::function<void()>> m_callbacks;
};
