/*
 * Sets up a VersionsOverlay over a painted host widget, with made-up versions and a clock that
 * moves only when told to. Stage ties these together: open fills entries and opens the overlay,
 * and run advances now and calls tick. The overlay gets time and versions through two callbacks
 * that read the Stage's own fields, so a test can change either between steps.
 */
#pragma once
// A host widget with something to look at, kept versions with pictures, and an
// overlay stepped by a fake clock.

#include "ui/mainwindow/versions/VersionsOverlay.h"

#include <QDateTime>
#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QPaintEvent>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>

namespace versionstest {

class Host : public QWidget
{
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(28, 31, 36));
        for (int row = 0; row < 8; ++row) {
            p.fillRect(QRect(0, 60 + row * 48, 180, 46), QColor(40, 44, 52));
            for (int clip = 0; clip < 5; ++clip)
                p.fillRect(QRect(200 + clip * 190 + row * 17, 64 + row * 48, 150, 38),
                           QColor::fromHsv((row * 40 + clip * 9) % 360, 150, 200));
        }
        p.fillRect(QRect(0, 0, width(), 48), QColor(20, 22, 26));
    }
};

/** A picture of a "version": a gradient with its number. */
inline QString writePicture(const QString& folder, int n)
{
    QImage image(740, 418, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    QLinearGradient g(0, 0, 740, 418);
    g.setColorAt(0, QColor::fromHsv((n * 47) % 360, 140, 190));
    g.setColorAt(1, QColor::fromHsv((n * 47 + 60) % 360, 160, 90));
    p.fillRect(image.rect(), g);
    for (int i = 0; i < 6; ++i)
        p.fillRect(QRect(40 + i * 100, 80 + (i * 37 + n * 13) % 220, 90, 40), QColor(255, 255, 255, 90));
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPixelSize(64);
    p.setFont(f);
    p.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("v%1").arg(n));
    p.end();
    const QString path = folder + QStringLiteral("/v%1.png").arg(n);
    image.save(path);
    return path;
}

/** `count` own versions, newest first, an hour apart, every third one named. */
inline QList<projectversions::Entry> makeEntries(const QString& folder, int count, bool pictures = true)
{
    QList<projectversions::Entry> list;
    // The newest entry is ten minutes old and entry i is 5 * i hours older. Ids count down, so
    // with a count of 6 the list runs from v6 to v1 and the named ones are "Mix 4" and "Mix 1".
    // The .mvv paths are only set here; no such file is written.
    const QDateTime newest = QDateTime::currentDateTime().addSecs(-600);
    for (int i = 0; i < count; ++i) {
        projectversions::Entry e;
        e.id = QStringLiteral("v%1").arg(count - i);
        e.time = newest.addSecs(-3600 * 5 * i);
        e.path = folder + QStringLiteral("/%1.mvv").arg(e.id);
        if (pictures)
            e.picture = writePicture(folder, count - i);
        if (i % 3 == 2)
            e.name = QStringLiteral("Mix %1").arg(count - i);
        list << e;
    }
    return list;
}

struct Stage
{
    QTemporaryDir folder;
    std::unique_ptr<Host> host = std::make_unique<Host>();
    projectversions::VersionsOverlay* overlay = nullptr;
    qint64 now = 1000;
    QList<projectversions::Entry> entries;

    explicit Stage(QSize size = QSize(1280, 800))
    {
        host->resize(size);
        host->show();
        overlay = new projectversions::VersionsOverlay(host.get());
        // Both callbacks hold this, so the Stage must stay where it was built for as long as the
        // overlay may call them.
        overlay->clockMs = [this] { return now; };
        overlay->listVersions = [this] { return entries; };
    }

    void open(int versions, const QString& project = QStringLiteral("/songs/Song.morvellan"), bool pictures = true)
    {
        // Filled before open, so that listVersions already has the new entries to return.
        entries = makeEntries(folder.path(), versions, pictures);
        overlay->open(project, QStringLiteral("Song"), {});
    }

    /** Steps the animation `ms` milliseconds in steps of `stepMs`. */
    void run(int ms, int stepMs = 10)
    {
        // The clock moves before each tick, and whole steps are taken: 25 ms in steps of 10 makes
        // three ticks and 30 ms. stepMs must be above zero or the loop does not end.
        for (int t = 0; t < ms; t += stepMs) {
            now += stepMs;
            overlay->tick();
        }
    }
};

} // namespace versionstest
