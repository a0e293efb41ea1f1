#pragma once
// The sound-pack views of the user library: the header of an open pack
// (artwork, back and menu buttons, licence badge, name and count line) and a
// wrapping row of filter chips; and the kind of a pack, which picks the
// style of its artwork. [[ gui_thread ]]

#include "extensions/store/SoundPacks.h"

#include <QList>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace soundpacks {

/** 1 drums, 2 patterns and melodic material, 3 instruments, 4 anything else. The scan's unit word
    ("patterns", "instruments"; empty before the scan saw the folder) wins over the keywords. */
int packKind(const Pack& pack, const QString& unitWord = QString());

/** The pack artwork: a gradient of the pack's colours with a pattern for its kind. */
void paintPackArtwork(QPainter& painter, const QRectF& rect, const QString& name, int kind, const QColor& a,
                      const QColor& b);

class PackHero : public QWidget
{
public:
    explicit PackHero(QWidget* parent = nullptr);

    Pack pack;
    QString unitWord = QStringLiteral("sounds");
    int count = 0;
    QRect badgeRect;
    std::function<void()> onBack, onMenu, onBadge;

    QRectF backCircle() const { return QRectF(10, 9, 24, 24); }
    QRectF menuCircle() const { return QRectF(width() - 34, 9, 24, 24); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
};

/** The chips' rectangles for a width: 22 px high, 5 px apart, rows 27 px apart from x = 10. */
QList<QRect> layoutChips(const QStringList& labels, int width);
/** The same for the labels' horizontal advances: the first chip advance + 18 wide, the others + 28. */
QList<QRect> layoutChipAdvances(const QList<int>& advances, int width);

/** The 32-bit FNV-1a hash of the case-folded label's UTF-16 code units. */
quint32 chipHash(const QString& label);

class ChipRow : public QWidget
{
public:
    explicit ChipRow(QWidget* parent = nullptr);

    QStringList labels;
    int selected = 0;
    std::function<void(const QString& label)> onPick;

    void setLabels(const QStringList& labels);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    /** 200 wide, as high as the chips need at the current width (at least 120). */
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

} // namespace soundpacks
