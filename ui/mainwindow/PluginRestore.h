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
        std::vector<std::function<void()>> callbacks;
        callbacks.swap(m_callbacks);
        for (auto& c : callbacks)
            c();
    }

private:
    std::vector<std::function<void()>> m_callbacks;
};
