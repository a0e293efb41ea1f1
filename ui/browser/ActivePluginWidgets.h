#pragma once
// The widgets of the active plug-ins list: one row per live instance, one
// heading per group of instances of the same plug-in, the two section
// headers and the flow layout that pairs tiles two to a line. The widgets
// hold no link to their owner: it installs callbacks and writes their fields
// through setters that repaint only on change. [[ gui_thread ]]

#include <QColor>
#include <QImage>
#include <QLayout>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>

/** a + (b - a)·t per channel, t clamped to 0..1, truncated. */
QColor lerpColour(const QColor& a, const QColor& b, double t);
/** v·v·(3 − 2v) of v clamped to 0..1. */
double smoothstep(double v);
/** Tests: how many times a setter of the list's widgets wrote a changed value. */
int& activeWidgetWrites();

class ActivePluginRow : public QWidget
{
public:
    ActivePluginRow(std::int32_t pluginId, const QString& name, const QString& formatLabel, QWidget* parent);
    ~ActivePluginRow() override;

    std::function<void()> clickAction;
    std::function<void()> removeAction;
    std::function<void()> infoAction;
    std::function<void(const QPoint&)> contextMenuAction;

    std::int32_t pluginId = 0;
    int state = 0;  // 0 starting up, 1 running, 2 not responding
    bool statusShown = false;
    QString name;
    QString formatLabel;
    QString placement;
    QColor trackColour;
    bool tile = false;
    QImage picture;
    QPixmap pictureCache;
    QSize pictureCacheSize;
    QString trackLabel;
    QPixmap tileCache;
    QString tileCacheKey;
    int indent = 0;
    bool editorVisible = false;
    bool pressed = false;
    int hoverButton = -1;
    int pressButton = -1;
    double hover = 0.0;
    double hoverTarget = 0.0;
    double appear = 1.0;
    double statusProgress = 1.0;
    double spinnerAngle = 0.0;
    QColor statusFrom;
    int tickListener = 0;
    qint64 lastTickMs = 0;

    void setState(int s);
    void setEditorVisible(bool on);
    void setIndent(int pixels);
    void setTrackLabel(const QString& text);
    void setPlacement(const QString& text, const QColor& colour);
    void setName(const QString& text);
    void setPicture(const QImage& image);
    void setTile(bool on);
    void wake();
    /** The action button under the point: 0 information, 1 editor, 2 remove, -1 none. */
    int buttonAt(const QPointF& point) const;
    /** The square of button i in widget coordinates. */
    QRectF buttonRect(int i) const;
    QColor statusColour() const;
    /** The key of the cached tile background of this size. */
    QString tileKey(const QSizeF& size) const;
    bool settled() const;
    void tick();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void rebuildToolTip();
    void paintRows(class QPainter& p, double e, double h);
    void paintTile(class QPainter& p, double e, double h);
    void paintActionButtons(class QPainter& p, double a, double h, bool tileLook);
    void paintStatusDot(class QPainter& p, const QPointF& centre, double radius);
    void paintThumbnail(class QPainter& p, const QRectF& rect, double radius);
    QPixmap tileBackground(const QSizeF& size);
};

class ActivePluginGroupRow : public QWidget
{
public:
    ActivePluginGroupRow(const QString& key, QWidget* parent);
    ~ActivePluginGroupRow() override;

    std::function<void()> clickAction;
    std::function<void(const QPoint&)> contextMenuAction;

    QString key;
    QString name;
    QString subtitle;
    int count = 0;
    int status = 0;  // 0 all running, 1 some starting up, 2 some not responding
    bool expanded = false;
    bool pressed = false;
    double hover = 0.0;
    double hoverTarget = 0.0;
    double expandProgress = 0.0;
    int tickListener = 0;
    qint64 lastTickMs = 0;
    bool tile = false;
    QImage picture;
    QPixmap thumbA;
    QPixmap thumbB;
    QPixmap tileCache;
    QString tileCacheKey;
    QString formatLabel;
    QSize thumbSizeA;
    QSize thumbSizeB;
    QString trackLabel;
    QList<QColor> trackColours;

    void setExpanded(bool on);
    void setPicture(const QImage& image);
    void setTile(bool on);
    void wake();
    bool settled() const;
    void tick();
    QString tileKey(const QSizeF& size) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void paintThumbnail(class QPainter& p, const QRectF& rect, double radius, bool slotB);
    QPixmap tileBackground(const QSizeF& size);
};

class ActivePluginSection : public QWidget
{
public:
    ActivePluginSection(const QString& title, QWidget* parent);
    ~ActivePluginSection() override;

    QString title;
    int count = 0;
    bool tile = false;

    void setCount(int n);
    void setTile(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;
};

/** One column; widgets whose "apTile" property is true sit two to a line. */
class ActivePluginsFlow : public QLayout
{
public:
    explicit ActivePluginsFlow(QWidget* parent = nullptr);
    ~ActivePluginsFlow() override;

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override;
    void setGeometry(const QRect& rect) override;

    /** Inserts at index; below 0 or past the end appends. */
    void insertWidget(int index, QWidget* widget);
    /** The height the items take in the rectangle; places them when apply. */
    int doLayout(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> items;
};
