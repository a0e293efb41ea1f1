#pragma once
// A cover laid over the bottom edge of a host pane, for example while a pane slides.

#include <QPointer>
#include <QWidget>

class PaneCover
{
public:
    PaneCover() = default;
    PaneCover(QWidget* host, QWidget* cover, int height) : m_host(host), m_cover(cover), m_height(height) {}
    ~PaneCover();
    PaneCover(const PaneCover&) = delete;
    PaneCover& operator=(const PaneCover&) = delete;

    /** Gives the cover the host's width and puts its bottom edge at y. Nothing
        happens when the host or the cover is gone. */
    void alignTo(int y);

    /** Lays a picture of `pane` (sized to the host's width and `height`) over the
        host, its bottom edge at the host's top, and holds the pane's updates;
        ended by end() or 1500 ms later. False (and no cover) without a host or
        pane, with a height or host width of 0 or less, or without a picture. */
    bool begin(QWidget* host, QWidget* pane, int height);
    /** Takes the picture away and lets the pane paint again. */
    void end();

    QWidget* cover() const { return m_cover; }
    int height() const { return m_height; }

private:
    QPointer<QWidget> m_host;
    QPointer<QWidget> m_cover;
    QPointer<QWidget> m_pane;
    int m_height = 0;
    int m_generation = 0;
    QObject* m_timerContext = nullptr;  // owns the pending end; dropped with the cover
};
