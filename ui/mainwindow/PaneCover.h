#pragma once
// A cover laid over the bottom edge of a host pane, for example while a pane slides.

#include <QPointer>
#include <QWidget>

class PaneCover
{
public:
    PaneCover(QWidget* host, QWidget* cover, int height) : m_host(host), m_cover(cover), m_height(height) {}

    /** Gives the cover the host's width and puts its bottom edge at y. Nothing
        happens when the host or the cover is gone. */
    void alignTo(int y);

private:
    QPointer<QWidget> m_host;
    QPointer<QWidget> m_cover;
    int m_height = 0;
};
