#pragma once
// How the Recover Unsaved Work dialog shows a session: a large card for one,
// rows with tick boxes for several; and the texts they carry (when it was
// autosaved, how it compares with the saved project, tempo, tracks and
// recordings). Texts are fixed English. [[ gui_thread ]]

#include "model/SessionFolder.h"
#include "ui/startscreen/StartControls.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>

class QPainter;

namespace recovery::prompt {

struct CardInfo
{
    QString sketch;
    QImage preview;
    double tempo = 0.0;
    int tracks = 0;
    QString stamp;
    QString delta;  // how much newer than the project file; empty when not newer
    QString status; // used when delta is empty
};

/** The song sketch text of a project's arrangement. */
QString songSketchOf(const QByteArray& projectBytes, double* tempo, int* tracks);

CardInfo describeCandidate(const Candidate& candidate, bool shortWording, bool readSnapshot);
QString durationText(qint64 seconds, bool shortForm);
QString detailsLine(const Candidate& candidate, const CardInfo& info);
QString recordedFilesText(const Candidate& candidate);

void drawPreview(QPainter& painter, const QRectF& rect, const CardInfo& info);
void drawStatusLine(QPainter& painter, const QRectF& rect, const QString& first, const CardInfo& info);
void drawTickBox(QPainter& painter, const QRectF& rect, bool ticked, double hover);

class SessionCard : public QWidget
{
public:
    SessionCard(const Candidate& candidate, QWidget* parent);

    Candidate candidate;
    CardInfo info;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class SessionRow : public QWidget
{
public:
    SessionRow(const Candidate& candidate, QWidget* parent);

    QRect tickHitRect() const;

    std::function<void()> onSelect;
    std::function<void()> onTickChanged;
    Candidate candidate;
    CardInfo info;
    bool infoReady = false;
    startpage::HoverFade hoverFade;
    bool selected = false;
    bool ticked = false;
    bool tickHover = false;
    bool last = false;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

} // namespace recovery::prompt
