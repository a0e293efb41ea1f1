#pragma once
// The update card floating over the main window: the offered release with its
// notes, the download progress, the "Downloaded." step and update errors. A
// child of the main window, shown and hidden with a short fade. GUI thread.

#include "extensions/updates/UpdateManifest.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QScrollArea;

namespace upd {

class UpdateWindow : public QWidget
{
public:
    using Action = std::function<void()>;

    explicit UpdateWindow(QWidget* parent);

    void showOffer(const Manifest& release, const QString& note, const QString& primaryLabel, Action primary,
                   const QString& secondaryLabel, Action secondary);
    void showMessage(const QString& message, const QString& primaryLabel, Action primary,
                     const QString& secondaryLabel, Action secondary);
    /** Progress 0, "Downloading...", and "Cancel" only when cancel is set. */
    void showProgress(Action cancel);
    void setProgress(std::int64_t received, std::int64_t total);
    void setContent(const QString& note, const QString& primaryLabel, Action primary, const QString& secondaryLabel,
                    Action secondary);

    /** Places, raises, fades in when hidden, and takes the focus. */
    void present();
    /** Fades out (120 ms) and hides; nothing while hidden or busy. */
    void close();
    /** Centres the window in its host, sized from the host and the notes. */
    void place();
    void restyle();
    /** Keeps the release (a theme change renders it again), shows its notes
        in "UpdateLogText" and scrolls them to the top. */
    void setReleaseNotes(const Manifest& release);
    void layoutChildren();
    QRect actionBand() const;
    QImage tintedMark(const QSize& size);

    int build() const { return m_build; }
    double progress() const { return m_progress; }
    bool isBusy() const { return m_busy; }
    QLabel* noteLabel() const { return m_note; }
    QLabel* notesText() const { return m_notesText; }
    QPushButton* primaryButton() const { return m_primary; }
    QPushButton* secondaryButton() const { return m_secondary; }
    QPushButton* closeButton() const { return m_close; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void dismiss();

    QPointer<QWidget> m_host;
    QPushButton* m_close = nullptr;
    QScrollArea* m_notesArea = nullptr;
    QLabel* m_notesText = nullptr;
    QLabel* m_note = nullptr;
    QPushButton* m_secondary = nullptr;
    QPushButton* m_primary = nullptr;
    Action m_primaryAction, m_secondaryAction;
    QImage m_mark, m_wordmark;
    QImage m_tinted;
    QString m_tintedKey;
    QString m_display;
    int m_build = 0;
    std::int64_t m_size = 0;
    double m_progress = -1;
    bool m_hasSecondary = false;
    bool m_busy = false;
    Manifest m_release;
    bool m_hasRelease = false;
};

} // namespace upd
