/*
 * Shows a still picture of a pane over its host while the real pane's updates are held. begin()
 * takes the picture, alignTo() moves it and end() removes it and releases the pane.
 */
#include "ui/kit/PaneCover.h"

#include <QLabel>
#include <QLayout>
#include <QTimer>

void PaneCover::alignTo(int y)
{
    if (!m_host || !m_cover)
        return;
    if (m_cover->width() != m_host->width())
        m_cover->resize(m_host->width(), m_height);
    m_cover->move(0, y - m_height);
}

PaneCover::~PaneCover()
{
    delete m_timerContext;
}

bool PaneCover::begin(QWidget* host, QWidget* pane, int height)
{
    end();
    if (!host || !pane || height <= 0 || host->width() <= 0)
        return false;
    if (pane->size() != QSize(host->width(), height))
        pane->resize(host->width(), height);
    // The layout must settle at the new size first, or the picture would show the old arrangement.
    if (QLayout* layout = pane->layout())
        layout->activate();
    const QPixmap picture = pane->grab();
    if (picture.isNull())
        return false;
    m_host = host;
    m_pane = pane;
    m_height = height;
    auto* label = new QLabel(host);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setContentsMargins(0, 0, 0, 0);
    label->setScaledContents(false);
    label->setPixmap(picture);
    label->resize(host->width(), height);
    label->show();
    label->raise();
    m_cover = label;
    pane->setUpdatesEnabled(false);
    alignTo(0);
    // The timer carries its own number, so a timeout from an earlier begin() cannot end a later
    // cover.
    const int generation = ++m_generation;
    delete m_timerContext;
    m_timerContext = new QObject;
    QTimer::singleShot(1500, m_timerContext, [this, generation] {
        if (generation == m_generation)
            end();
    });
    return true;
}

void PaneCover::end()
{
    if (m_cover) {
        // Hidden at once, because deleteLater() waits for the event loop.
        m_cover->hide();
        m_cover->deleteLater();
        m_cover = nullptr;
    }
    if (m_pane) {
        m_pane->setUpdatesEnabled(true);
        m_pane->update();
        m_pane = nullptr;
    }
    m_host = nullptr;
    m_height = 0;
}
