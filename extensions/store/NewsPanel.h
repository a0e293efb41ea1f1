/*
 * Declares the panel that shows a Feed and the small widgets it is built from: a painted band,
 * self-drawn headings, clickable rows, 16:9 pictures and a layout of its own. Headings, pictures
 * and that layout report a height that depends on the width they get, so their final size is known
 * only once the parent has settled a width. The panel itself holds the shared state: its widgets,
 * the section list, the picture cache and the fetch flags.
 */
#pragma once

// The news panel of the right sidebar: the last good feed from the settings
// at once, then the feed from the news address, refreshed at most hourly on
// show. GUI thread only.

#include "extensions/store/NewsFeed.h"

#include <QFrame>
#include <QHash>
#include <QImage>
#include <QLayout>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <utility>

// Only pointers to these are declared here, so a source file that calls into them must include
// their full headers.
class QLabel;
class QNetworkAccessManager;
class QScrollArea;
class QVBoxLayout;

namespace newsfeed {

/** The display face of headings; Qt 6.4 has no variable-axis API, so the axes
    become the stretch and the weight. */
QFont displayFont(int pixelSize, float widthAxis, float weightAxis);

namespace detail {

class HeaderBand : public QFrame
{
    Q_OBJECT

public:
    explicit HeaderBand(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Paints its text itself, so it must answer height-for-width and both size hints on its own
// instead of inheriting them from a label.
class Heading : public QWidget
{
    Q_OBJECT

public:
    Heading(const QString& text, const QFont& font, QWidget* parent);
    void setText(const QString& text);
    QString text() const { return m_text; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QFont m_font;
};

/** Opens the widget's link on a left release inside it, when allowed. */
void openLinkOnRelease(QWidget* widget, const QString& link, QMouseEvent* event);

class Row : public QFrame
{
    Q_OBJECT

public:
    Row(const QString& title, const QString& meta, const QString& link, QWidget* parent);
    QString link;

protected:
    // Qt sends the release to the widget that took the press even if the pointer has left it, so a
    // release alone does not prove a click inside.
    void mouseReleaseEvent(QMouseEvent* event) override;
};

class Picture : public QWidget
{
    Q_OBJECT

public:
    Picture(const QString& link, const QString& badge, const QColor& tint, QWidget* parent);
    void setImage(const QImage& image);
    bool hasHeightForWidth() const override { return true; }
    // Whole-pixel division rounds down: a width of 280 gives 2520 / 16 = 157, the same height as
    // sizeHint().
    int heightForWidth(int width) const override { return width * 9 / 16; }
    QSize sizeHint() const override { return { 280, 280 * 9 / 16 }; }

    QString link;
    QString badge;
    QColor tint;
    QImage image;
    QPixmap scaled;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

class FlowLayout : public QLayout
{
public:
    FlowLayout(QWidget* parent, int hSpacing, int vSpacing);
    ~FlowLayout() override;
    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override { return int(m_items.size()); }
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    // Passes apply = false because a height query must not move items; the rectangle's height of 0
    // is a placeholder.
    int heightForWidth(int width) const override { return doLayout(QRect(0, 0, width, 0), false); }
    void setGeometry(const QRect& rect) override;
    int doLayout(const QRect& rect, bool apply) const;

private:
    // QLayout leaves storage to its subclass: items given to addItem() belong to the layout, and
    // takeAt() hands one back to the caller.
    QList<QLayoutItem*> m_items;
    int m_hSpacing;
    int m_vSpacing;
};

} // namespace detail

class NewsPanel : public QWidget
{
    Q_OBJECT

public:
    explicit NewsPanel(QWidget* parent);

    void fetch();
    void populate(const Feed& feed);
    void addSection(const Section& section);
    void clear();
    void applyTopicFilter();
    void fetchPicture(const QUrl& address, detail::Picture* picture);

    QScrollArea* scroll = nullptr;
    QWidget* content = nullptr;
    QVBoxLayout* contentLayout = nullptr;
    detail::Heading* title = nullptr;
    QLabel* intro = nullptr;
    QWidget* body = nullptr;
    QVBoxLayout* bodyLayout = nullptr;
    QLabel* status = nullptr;
    QNetworkAccessManager* network = nullptr;
    // A QPointer turns null when its widget is deleted, so check each one before use.
    QList<std::pair<QString, QPointer<QWidget>>> sectionList;
    QHash<QString, QImage> pictureCache;
    QString currentTopic = QStringLiteral("All");
    qint64 lastFetch = 0;
    bool inFlight = false;
    bool populated = false;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QNetworkAccessManager* manager();
};

} // namespace newsfeed
