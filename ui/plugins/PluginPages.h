#pragma once
// The pages an editor tab shows instead of an editor: loading, no window of its
// own, crashed while loading; the cover that hides a native editor until it has
// painted, and the fade-in over in-house editors. [[ gui_thread ]]

#include <QElapsedTimer>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>

class QPushButton;

namespace pluginui {
/** x x (3 - 2x). */
double smoothstep(double x);
/** The loading page's message for a name, an expected wait and the time left (ms). */
QString loadingMessage(const QString& name, std::int64_t expectedWait, std::int64_t remaining);
/** Whether a picture of a w x h 32-bit image (row stride in bytes) shows paint:
    one of 12 x 12 samples has a colour byte above 10. */
bool picturePainted(const std::uint8_t* pixels, int width, int height, int stride);
/** Whether the X server composites (asked once); the paint probe reads redirected surfaces. */
bool compositeAvailable();
/** Keeps a native window's contents off screen too, so that a covered editor's paint is seen. */
void redirectNativeWindow(std::uint32_t window);
} // namespace pluginui

class PluginLoadingPage : public QWidget
{
public:
    PluginLoadingPage(QWidget* parent, const QString& name);
    ~PluginLoadingPage() override;
    QSize sizeHint() const override { return {560, 360}; }
    QString message() const;
    /** Tests: milliseconds on the page's clock; negative = the real clock. */
    std::int64_t clockOverride = -1;

    QString name;
    std::int64_t expectedWait = 0;
    std::int64_t waitStart = 0;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::int64_t elapsed() const;
    QElapsedTimer m_clock;
    int m_listener = 0;
};

class PluginNoEditorPage : public QWidget
{
public:
    enum Reason : int { NoWindow = 0, NotStarted = 1 };
    using AutomateCallback = std::function<void(QWidget*, const QPoint&)>;
    PluginNoEditorPage(QWidget* parent, const QString& name, Reason reason, AutomateCallback automate);
    QSize sizeHint() const override { return {560, 360}; }
    QString titleText() const;
    QString bodyText() const;
    QPushButton* automateButton() const { return m_button; }

    QString name;
    Reason reason;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void layoutButton();
    AutomateCallback m_automate;
    QPushButton* m_button = nullptr;
};

class PluginCrashedPage : public QWidget
{
public:
    PluginCrashedPage(QWidget* parent, const QString& name, const QString& detail, bool offerSeparateProcess,
                      std::function<void()> separateProcess, std::function<void()> close);
    QSize sizeHint() const override { return {560, 360}; }
    QString titleText() const;
    QString bodyText() const;
    QPushButton* separateButton() const { return m_separate; }
    QPushButton* closeButton() const { return m_close; }

    QString name;
    QString detail;
    bool offer = false;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Boxes
    {
        QRectF icon;
        QRect title, body, detail;
        int buttonsTop = 0;
        int rowHeight = 0;
        int x = 0;
    };
    Boxes layout() const;
    void placeButtons();
    QPushButton* m_separate = nullptr;
    QPushButton* m_close = nullptr;
};

/** A top-level cover over the page stack until the native editor beneath has painted. */
class PluginRevealCover : public QWidget
{
public:
    PluginRevealCover(QWidget* window, QWidget* target, QWidget* surface, const QPixmap& picture,
                      std::function<bool()> stillWanted);
    bool eventFilter(QObject* watched, QEvent* event) override;
    /** One step; runs every 15 ms. */
    void tick();
    bool finished() const { return m_finished; }
    std::int64_t revealStart() const { return m_revealStart; }
    /** Tests and checks: whether the surface's picture shows paint (at most every 90 ms). */
    bool probePainted(std::int64_t now);
    /** Replaces the probe (tests of the timing rules). */
    std::function<bool()> paintProbe;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool visibleChildShown() const;
    void finish();
    QPointer<QWidget> m_target;
    QPointer<QWidget> m_surface;
    QPixmap m_picture;
    std::function<bool()> m_stillWanted;
    QTimer m_timer;
    QElapsedTimer m_clock;
    QRect m_lastGeometry;
    std::int64_t m_firstChildSeen = -1;
    std::int64_t m_revealStart = -1;
    std::int64_t m_lastProbe = -1000;
    bool m_finished = false;
};

/** Fades an in-house editor in: full cover for 40 ms, then 240 ms out. */
class PluginFadeInOverlay : public QWidget
{
public:
    PluginFadeInOverlay(QWidget* stack, QWidget* editor);
    double opacity() const { return m_opacity; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void tick();
    QPointer<QWidget> m_editor;
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_opacity = 1.0;
};
