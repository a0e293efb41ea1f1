/*
 * Resizes the cover only when widths differ, then moves it.
 */
#include "ui/mainwindow/PaneCover.h"

void PaneCover::alignTo(int y)
{
    if (!m_host || !m_cover)
        return;
    if (m_cover->width() != m_host->width())
        m_cover->resize(m_host->width(), m_height);
    m_cover->move(0, y - m_height);
}
