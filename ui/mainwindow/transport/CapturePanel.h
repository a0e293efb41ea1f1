#pragma once
// The captured-MIDI list: one row per passage played in the last half hour,
// newest first, with its age, length, notes, guessed tempo and a small
// picture of the notes; two buttons write the chosen passage into the open
// pattern or a new one. The window gives the rows and does the writing
// through hooks. [[ gui_thread ]]

#include <QStyledItemDelegate>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

class QLabel;
class QListWidget;
class QPainter;
class QPushButton;

/** Draws preview bars (three floats each: left, right, y, all 0..1) inside `area`. */
void drawPatternPreview(QPainter& painter, const QRectF& area, const std::vector<float>& bars, const QColor& colour);

namespace capturepanel {

struct Row {
    double id = 0.0; // the passage's start on the capture clock
    QString ageText;
    QString detailText;
    QString tempoText;
    std::vector<float> preview;
    bool playingNow = false;
};

class Panel : public QWidget
{
public:
    explicit Panel(QWidget* parent = nullptr);

    std::function<std::vector<Row>()> rowProvider;
    std::function<std::uint64_t()> captureVersion;
    std::function<bool()> patternOpen;
    std::function<void(double id, bool newPattern)> writeAction;

    std::vector<Row> rows;
    QListWidget* list = nullptr;
    QLabel* emptyLabel = nullptr;
    QLabel* countLabel = nullptr;
    QPushButton* writeButton = nullptr;
    QPushButton* newButton = nullptr;
    QTimer timer;
    std::uint64_t lastVersion = ~std::uint64_t(0);
    qint64 lastStamp = -1;
    bool anyPlayingNow = false;

    void refresh(bool force);
    void useChosen(bool newPattern);
    void updateButtons();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};

class RowDelegate : public QStyledItemDelegate
{
public:
    RowDelegate(const std::vector<Row>* rows, QObject* parent) : QStyledItemDelegate(parent), m_rows(rows) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const std::vector<Row>* m_rows;
};

} // namespace capturepanel
