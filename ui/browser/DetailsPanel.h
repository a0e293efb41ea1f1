#pragma once
// The strip above the audition bar that describes the browser's selection: a
// title, a subtitle and chips of facts (format, rate, depth, channels, length
// or size; a plug-in's role and format), and for sounds a heart that saves
// the file to the user library or removes it. Its height follows its
// content. [[ gui_thread ]]

#include "ui/browser/PluginListPanel.h"
#include "ui/browser/library/FileFacts.h"

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace audiofileinfo {

/** The facts from the process-wide cache; on a miss read now and kept, keyed by the path as given. */
Info cachedInfo(const QString& path);

} // namespace audiofileinfo

namespace browsernav {

/** Kind 5 for an audio file, else 6; the file name and the path. */
Selection detailsForFile(const QString& path);

/** The library's `durationText`: "3.50 s" below 10 s, "12.5 s" below a minute, else "2:05"; empty below 0. */
QString formatDuration(double seconds);

/** "1023 bytes", "1 KB", "4.8 MB". */
QString detailsByteSize(qint64 bytes);

class DetailsPanel : public QWidget
{
    Q_OBJECT
public:
    explicit DetailsPanel(QWidget* parent = nullptr);

    std::function<void(const QString& path)> onSave;
    std::function<void(const QString& path)> onRemove;
    std::function<bool(const QString& path)> isInLibrary;

    void setSelection(const Selection& selection);
    void refreshDetails();
    /** Rows of chips in the 11-pixel font, from (14, 0), wrapping at width - 14. */
    QList<QRect> layoutChips(int width) const;
    void fitHeight();

    const Selection& shownSelection() const { return selection; }
    QString titleText() const { return title; }
    QString subtitleText() const { return subtitle; }
    QStringList chipTexts() const { return chips; }
    bool heartFilled() const { return inLibrary; }
    bool heartShown() const;
    QRect heartRect() const { return QRect(width() - 35, 8, 26, 26); }
    double popPhase() const { return pop; }

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;
    void hideEvent(QHideEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void popStep();

    Selection selection;
    QString title, subtitle;
    QStringList chips;
    bool inLibrary = false;
    bool heartHover = false;
    double pop = 0.0;
};

} // namespace browsernav
