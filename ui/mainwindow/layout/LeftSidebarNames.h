#pragma once
// What the left sidebar's rows show: sample names shortened by what a pack's
// names share, duration labels, miniature waveform peaks, and the tab titles
// with counts merged per event-loop turn. [[ gui_thread ]]

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <optional>

namespace leftsidebar {

/** The shortening rule over all sample names, rebuilt when the names change. */
class DisplayNames
{
public:
    void rebuild(const QStringList& names);
    /** The shortened text of one of the names (the text unchanged when nothing is left). */
    QString displayName(const QString& text) const;

    QString commonSuffix;
    QSet<QString> dashTags;
    bool numberPrefix = false;
};

/** "" for no length, "3.5s" under 10 s, else "m:ss" (half up). */
QString durationText(double seconds);

/** The largest absolute value of the first channel in each of 220 equal spans, at most 1. */
QVector<float> waveformPeaks(const float* samples, qint64 count);

/** Peaks cached per cleaned path; a path with no audio yet (empty peaks) is asked again next time. */
class PeakCache
{
public:
    /** The first channel's samples of the loaded file, or nothing while it is not loaded. */
    using Loader = std::function<std::optional<QVector<float>>(const QString& path)>;
    QVector<float> peaks(const QString& path, const Loader& load);
    int size() const { return int(m_cache.size()); }

private:
    QHash<QString, QVector<float>> m_cache;
};

/** Merges requests within one event-loop turn into one update. */
class TabCountScheduler : public QObject
{
public:
    explicit TabCountScheduler(std::function<void()> update, QObject* parent = nullptr);
    void schedule();
    bool pending() const { return m_pending; }

private:
    std::function<void()> m_update;
    bool m_pending = false;
};

/** "Patterns %1" and "Samples %1". */
QString patternsTabTitle(int count);
QString samplesTabTitle(int count);

} // namespace leftsidebar
