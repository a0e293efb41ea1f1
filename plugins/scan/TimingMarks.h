#pragma once
// Scoped timing marks of the catalogue and the scan: each adds the line
// "<name>=<ms>ms@<start>" to the start-up timing marks when it ends. The marks
// list and the start-up clock live above this layer; start-up hands them in.
// [[ gui_thread ]]

#include <QElapsedTimer>
#include <QString>

#include <cstdint>
#include <functional>

namespace pluginscan {

/** Where marks go: the start-up clock (ms) and the append of one line. Either may be empty. */
void setTimingHooks(std::function<std::int64_t()> elapsedMs, std::function<void(const QString&)> addMark);

/** The start-up clock through the hook; 0 without one. */
std::int64_t appElapsedMs();

/** Appends one line to the start-up timing marks through the hook. */
void addStartupTimingMark(const QString& line);

/** A scoped mark: made, it begins; at the end of its scope it records its line. */
class perfLogMark
{
public:
    explicit perfLogMark(QString name);
    ~perfLogMark();
    perfLogMark(const perfLogMark&) = delete;
    perfLogMark& operator=(const perfLogMark&) = delete;

private:
    QString m_name;
    QElapsedTimer m_timer;
    std::int64_t m_start;
};

} // namespace pluginscan
