#pragma once
// The spotlight's picture supply: plug-in pictures decoded and cut to the exact
// pixel size and corner radius a view asks for, on a small pool of
// low-priority threads, kept in two caches bounded in KiB and looked up by key
// while the views paint. Every member is used on the interface thread; only the
// decode and scale jobs run on the pool, on copies, and hand their results back
// through queued calls. [[ gui_thread ]]

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <functional>

class FinderWorkerPool : public QObject
{
public:
    /** A request waiting for its source to be decoded. */
    struct Waiting {
        QString finished;
        QSize pixels;
        int radius = 0;
        double ratio = 1;
    };

    /** A pool of its own with threadLimit(idealThreadCount) threads. */
    FinderWorkerPool();
    explicit FinderWorkerPool(int maxThreads);
    ~FinderWorkerPool() override;

    /** clamp(ideal / 3, 1, 3). */
    static int threadLimit(int idealThreadCount);
    int maxThreads() const { return m_threads.maxThreadCount(); }

    static QString progressKey(const QString& source);
    static QString finishedKey(const QString& source, const QSize& pixels, int radius);

    /** The picture at the logical size, ratio and radius, or null while it is not ready (a job starts). */
    QImage requestPicture(const QString& source, const QSizeF& size, double devicePixelRatio, double radius,
                          qint64* arrivedAt = nullptr);
    QImage cachedPicture(const QString& finished);
    QImage cachedSource(const QString& source);
    void startSourceLoad(const QString& source);
    void startScale(const QString& finished, const QImage& source, const QSize& pixels, int radius,
                    double devicePixelRatio);
    void sourceDecoded(const QString& source, const QString& progress, const QImage& picture);
    void pictureReady(const QString& finished, const QImage& picture);

    int addPictureListener(std::function<void()> listener);
    void removePictureListener(int id);
    void notifyPictureListeners();

    bool hasFailed(const QString& source) const { return m_failed.contains(source); }
    /** The decoded size of the source; invalid while unknown. */
    QSize naturalSize(const QString& source) const { return m_natural.value(source); }
    bool inProgress(const QString& key) const { return m_inProgress.contains(key); }

    // The jobs, on any thread.
    /** Reads the file upright, at most 1600 x 1100 px, premultiplied; null when it fails. */
    static QImage decodeSource(const QString& path);
    /** The source covering w x h (a much wider one over its darkened, blurred self), rounded by the radius. */
    static QImage scalePicture(const QImage& source, const QSize& pixels, int radius, double devicePixelRatio);

    /** Capacities in KiB (defaults 163840 and 98304). */
    void setCapacities(int finishedKiB, int sourceKiB);
    int finishedCapacity() const { return int(m_finished.maxCost()); }
    int sourceCapacity() const { return int(m_sources.maxCost()); }
    /** Runs at the start of every job on its worker thread with the job's key; set before jobs start. */
    std::function<void(const QString& key)> jobHook;
    int decodesStarted() const { return m_decodes; }
    int scalesStarted() const { return m_scales; }
    bool waitForDone(int ms) { return m_threads.waitForDone(ms); }
    /** Drops queued jobs and waits for the running ones. */
    void finishJobs()
    {
        m_threads.clear();
        m_threads.waitForDone();
    }

private:
    void run(const QString& key, std::function<void()> job);
    static int cost(const QImage& picture);

    QCache<QString, QImage> m_finished;
    QCache<QString, QImage> m_sources;
    QHash<QString, QSize> m_natural;
    QHash<QString, qint64> m_arrived;
    QHash<QString, QList<Waiting>> m_waiting;
    QSet<QString> m_inProgress;
    QSet<QString> m_failed;
    QHash<int, std::function<void()>> m_listeners;
    int m_listenerIds = 0;
    int m_jobs = 0;
    int m_decodes = 0;
    int m_scales = 0;
    QThreadPool m_threads;
};

/** The process-wide picture supply, made on first use and never destroyed. */
FinderWorkerPool& finderWorkerPool();

/** Forgets the plug-in scanner's folder listings, so that the next scan lists every folder afresh. */
void clearPluginListingCache();
