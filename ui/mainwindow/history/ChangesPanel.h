#pragma once
// The changes panel: what differs between two states of the project, one row
// per change under a header per track, ranked by weight, fading in one row
// after another on the interface tick. [[ gui_thread ]]

#include "ui/mainwindow/versions/ProjectDiff.h"

#include <QWidget>

#include <functional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace projectdiff {

/** "moved %1 bar(s) later/earlier", "... beat(s) ...", "moved %1 s ...", or
    "%1 s" (signed) without a tempo or a metre. */
QString describeMove(double delta, double bpm, int beatsPerBar);
/** "+%1 dB" from 0 up, else "%1 dB", one decimal. */
QString gainChangeText(double db);
/** "%1 major", "%1 notable", "%1 minor" for the counts above 0, joined by "  ·  ". */
QString summaryText(const Result& result);

/** The groups in display order: by highest weight, then by first appearance. */
struct Group
{
    QString title;
    int highest = 0;
    QList<Change> changes;
};
QList<Group> groupChanges(const Result& result);

class ChangeRow : public QWidget
{
public:
    ChangeRow(const Change& change, QWidget* parent = nullptr);

    Change change;
    std::function<void(const Change&)> onActivated;
    double reveal = 0.0;
    bool hovered = false;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

class GroupHeader : public QWidget
{
public:
    GroupHeader(const QString& title, bool major, QWidget* parent = nullptr);

    QString title;
    bool major = false;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class ProjectDiffPanel : public QWidget
{
public:
    explicit ProjectDiffPanel(QWidget* parent = nullptr);
    ~ProjectDiffPanel() override;

    /** Replaces the rows and the heading; the reveal starts again from 0. */
    void setResult(const Result& result, const QString& title);
    /** One reveal step of the interface tick. */
    void revealStep();

    std::function<void(const Change&)> onChangeActivated;
    QLabel* titleLabel = nullptr;
    QLabel* summaryLabel = nullptr;
    QScrollArea* scroll = nullptr;
    QWidget* content = nullptr;
    QVBoxLayout* rowsLayout = nullptr;
    QList<ChangeRow*> rows;
    QList<GroupHeader*> headers;
    QLabel* emptyLabel = nullptr;
    double revealCount = 0.0;
    int listenerId = 0;
};

} // namespace projectdiff
