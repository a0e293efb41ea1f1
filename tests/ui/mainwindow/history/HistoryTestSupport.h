#pragma once
// Shared bits of the history view tests: a fixed zone and clock, stacks of
// named steps, and images of widgets written to the artefacts folder.

#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QString>
#include <QTimeZone>
#include <QUndoCommand>
#include <QUndoStack>
#include <QWidget>

#include <cstdlib>
#include <ctime>

namespace historytest {

/** Every test of the binary runs in one fixed zone. */
inline void fixZone()
{
    static const bool done = [] {
        qputenv("TZ", "Europe/Berlin");
        ::tzset();
        return true;
    }();
    (void)done;
}

/** The injected "now": 28 Dec 2026, 15:30 local time. */
inline QDateTime fixedNow()
{
    fixZone();
    return QDateTime(QDate(2026, 12, 28), QTime(15, 30));
}

/** A step whose redo and undo count into `value`, so undo and redo can be checked. */
class CountStep : public QUndoCommand
{
public:
    CountStep(const QString& text, int* value) : QUndoCommand(text), m_value(value) {}
    void redo() override { if (m_value) ++*m_value; }
    void undo() override { if (m_value) --*m_value; }
private:
    int* m_value;
};

inline void pushSteps(QUndoStack& stack, int count, int* value = nullptr)
{
    for (int i = 1; i <= count; ++i)
        stack.push(new CountStep(QStringLiteral("Step %1").arg(i), value));
}

inline QString artefactPath(const QString& name)
{
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    return QStringLiteral(UI_ARTEFACT_DIR "/") + name;
}

/** The widget rendered into an image on a dark backdrop (popups are translucent). */
inline QImage renderWidget(QWidget& w, const QString& file = {})
{
    w.ensurePolished();
    QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(24, 24, 28));
    w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    if (!file.isEmpty())
        image.save(artefactPath(file));
    return image;
}

} // namespace historytest
