#pragma once
// Facts about files that painting must never wait for: a cache answers at
// once when it knows the value, otherwise runs one job per key on a small
// shared pool and repaints the widgets that asked, in batches. Every access
// to a cache happens on the GUI thread; jobs touch only what they captured.

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

/** The pool of the fact jobs (2 threads, 10 s expiry); none without an application. */
QThreadPool* sharedImagePool();

namespace library {

/** Widgets to repaint in the next batch (one update each, 15 ms after the first request). */
void queueRepaint(const QList<QPointer<QWidget>>& widgets);

} // namespace library

template <typename V>
class BackgroundFactCache
{
public:
    explicit BackgroundFactCache(int limit = 0) : limit(limit) {}

    /** The value when known; otherwise starts its job (once per key) and remembers
        the requester, who is repainted when the value arrives. Without an
        application object the job runs at once. A copy, so it outlives changes. */
    std::optional<V> get(const QString& key, QWidget* requester, std::function<V()> job)
    {
        if (auto it = values.constFind(key); it != values.constEnd())
            return *it;
        if (requester)
            waiting[key].append(QPointer<QWidget>(requester));
        if (pending.contains(key))
            return std::nullopt;
        QThreadPool* pool = sharedImagePool();
        if (!pool) {
            store(key, job());
            waiting.remove(key);
            return values.value(key);
        }
        pending.insert(key);
        ++requestCounter;
        std::weak_ptr<bool> alive = m_alive;
        pool->start(
            [this, alive, key, job = std::move(job)] {
                V value = job();
                QCoreApplication* app = QCoreApplication::instance();
                if (!app)
                    return;
                QMetaObject::invokeMethod(
                    app,
                    [this, alive, key, value = std::move(value)]() mutable {
                        if (alive.lock())
                            complete(key, std::move(value));
                    },
                    Qt::QueuedConnection);
            },
            requestCounter);
        return std::nullopt;
    }

    /** Keeps a value; a full cache is emptied first. */
    void store(const QString& key, V value)
    {
        if (limit > 0 && values.size() >= limit)
            values.clear();
        values.insert(key, std::move(value));
    }

    QHash<QString, V> values;
    QHash<QString, QList<QPointer<QWidget>>> waiting;
    QSet<QString> pending;
    int limit = 0;
    int requestCounter = 0;

private:
    void complete(const QString& key, V value)
    {
        pending.remove(key);
        store(key, std::move(value));
        library::queueRepaint(waiting.take(key));
    }

    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
