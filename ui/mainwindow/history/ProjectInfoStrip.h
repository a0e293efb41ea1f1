#pragma once
// The project info strip at the top of the left sidebar: the cover (else a
// miniature of the arrangement, else a drawn placeholder), the name, tempo and
// key, a key suggestion and the save status line. Each painted part is a
// control, hit-tested against where it was painted last. [[ gui_thread ]]

#include <QColor>
#include <QPixmap>
#include <QRectF>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

namespace projectinfo {

struct MiniBlock
{
    int row = 0;
    int start = 0; // first column
    int end = 0;   // column after the last
    QRgb rgb = 0;
};

/** One clip as the miniature takes it. */
struct ClipBlock
{
    int row = 0;
    double start = 0.0;
    double length = 0.0;
    QColor colour;
};

/** "%1 BPM" with a whole number within 0.05 of one, else with one decimal. */
QString tempoText(double bpm);
/** "1 track" or "%1 tracks". */
QString trackCountText(int count);

class Strip : public QWidget
{
public:
    explicit Strip(QWidget* parent = nullptr);

    std::function<void()> onPickArtwork;
    std::function<void()> onRemoveArtwork;
    std::function<void(const QPoint&)> onKeyClicked;
    std::function<void()> onUseSuggestion;
    std::function<void(const QRect&)> onHistoryClicked;

    QString title;
    double bpm = 120.0;
    int trackCount = 0;
    QByteArray coverData;
    QPixmap cover;
    std::vector<MiniBlock> blocks;
    int miniRows = 0;
    bool artHover = false;
    int hoverPart = 0; // 0 nothing, 1 key, 2 suggestion, 3 status line
    QString keyText;
    QString suggestion;
    QRectF keyRect;
    QRectF suggestionRect;
    QRectF statusRect;
    QString statusText;
    bool statusAttention = false;
    std::uint64_t miniFingerprint = 0;

    static QRect artRect() { return QRect(10, 10, 96, 96); }
    void setArtworkHover(bool on);
    void setMiniature(const std::vector<ClipBlock>& clips, int rows, double totalSeconds);
    /** Decodes Base64 PNG text into the cover; true when the text changed. */
    bool setCoverData(const QByteArray& base64Png);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // The insides of the art card; paintEvent clips to its rounded shape and outlines it.
    void paintMiniature(QPainter& p, const QRectF& r);
    void paintPlaceholderArt(QPainter& p, const QRectF& r);
    void paintArtworkHint(QPainter& p, const QRectF& r);
    void paintStatusLine(QPainter& p, const QFont& font, double x, double top, double w);
};

} // namespace projectinfo
