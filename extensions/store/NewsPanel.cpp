/*
 * Shows the news feed as a scrolling column: a header band, an optional row of topic buttons, the
 * sections with their pictures and link rows, and a footer. The constructor fills the column from
 * the feed saved in the settings, and showing the panel fetches a fresh one when the last is over
 * an hour old. A fetched feed goes through readFeed, is saved, and then populate rebuilds
 * everything below the band. Pictures arrive later, one request each, and are kept in a cache that
 * outlives the rebuilds. Replies can finish after a rebuild has removed their widgets, so the
 * handlers hold QPointers.
 */
#include "extensions/store/NewsPanel.h"

#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/UiFonts.h"

#include <QBuffer>
#include <QButtonGroup>
#include <QDateTime>
#include <QDesktopServices>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace newsfeed {

namespace {

// Limits that fetchPicture puts on a picture: the bytes read from the reply, and the pixels of
// either side.
constexpr qint64 kPictureBytes = 8 * 1024 * 1024;
constexpr int kPictureSide = 4096;

// Feed strings pass through here, so the format is fixed to plain text and any markup in them
// shows literally. Labels let mouse events through, which is what makes a click on a Row's text
// reach the Row.
QLabel* makeLabel(const QString& text, const QString& style, QWidget* parent, bool wordWrap)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(wordWrap);
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    applyThemeTemplate(label, style);
    return label;
}

detail::Heading* makeHeading(const QString& text, const QFont& font, QWidget* parent)
{
    return new detail::Heading(text, font, parent);
}

// %1 takes a palette role and %2 a weight: with textMuted and 500 the text reads "color:
// ${textMuted}; ... font-weight: 500", and applyThemeTemplate gets it in that form.
const QString kLabelStyle = QStringLiteral("color: ${%1}; font-size: 12px; font-weight: %2; background: transparent; border: none;");

} // namespace

// The family is looked up once and kept for later calls. Without it the default font is used at
// weight 600 and both axis values are ignored; with it they become stretch and weight, clamped to
// the ranges QFont accepts.
QFont displayFont(int pixelSize, float widthAxis, float weightAxis)
{
    static const QString family = findAnybodyFontFamily();
    QFont font = family.isEmpty() ? QFont() : QFont(family);
    font.setPixelSize(pixelSize);
    font.setHintingPreference(QFont::PreferVerticalHinting);
    if (family.isEmpty()) {
        font.setWeight(QFont::Weight(600));
        return font;
    }
    font.setStretch(std::clamp(int(widthAxis), 1, 4000));
    font.setWeight(QFont::Weight(std::clamp(int(weightAxis), 1, 1000)));
    return font;
}

namespace detail {

HeaderBand::HeaderBand(QWidget* parent)
    : QFrame(parent)
{
    // Qt does not clear the background of an opaque widget, so paintEvent has to fill the whole
    // rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void HeaderBand::paintEvent(QPaintEvent*)
{
    const QColor bg = currentPalette()[PaletteRole::panelBg];
    QPainter p(this);
    // darker(112) divides the colour's value by 1.12 and darker(150) by 1.5: a light 224 becomes
    // 200, a dark 30 becomes 20.
    p.fillRect(rect(), bg.lightnessF() > 0.5 ? bg.darker(112) : bg.darker(150));
}

Heading::Heading(const QString& text, const QFont& font, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_font(font)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setStyleSheet(QStringLiteral("background: transparent;"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Layouts ask for heightForWidth only when the size policy says so; without this a wrapped
    // heading would get the height of one line.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void Heading::setText(const QString& text)
{
    m_text = text;
    // The new text may wrap to another number of lines, so the layout has to ask for the height
    // again.
    updateGeometry();
    update();
}

int Heading::heightForWidth(int width) const
{
    // The flags must match those in paintEvent, or the measured height would not fit the drawn
    // text. The 100000 leaves the height practically unbounded, and a width of 0 or less is
    // measured as 1.
    return QFontMetrics(m_font)
        .boundingRect(QRect(0, 0, std::max(width, 1), 100000), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_text)
        .height();
}

QSize Heading::sizeHint() const
{
    // The preferred width is the text on a single line; wrapping starts when the layout gives
    // less.
    const QFontMetrics fm(m_font);
    return { fm.horizontalAdvance(m_text), fm.height() };
}

QSize Heading::minimumSizeHint() const
{
    // A small fixed width lets the panel become narrower than a long title.
    return { 40, QFontMetrics(m_font).height() };
}

void Heading::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(m_font);
    // The colour is read at each paint, so a repaint after a theme change picks up the new one.
    p.setPen(currentPalette()[PaletteRole::textBright]);
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_text);
}

// Shared by Row and Picture. A press that is dragged off the widget before the release opens
// nothing, and the link rule is tested here again, independently of the cursor and tooltip set
// earlier.
void openLinkOnRelease(QWidget* widget, const QString& link, QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && widget->rect().contains(event->position().toPoint())
        && linkAllowed(QUrl(link)))
        QDesktopServices::openUrl(QUrl(link));
}

Row::Row(const QString& title, const QString& meta, const QString& link, QWidget* parent)
    : QFrame(parent)
    , link(link)
{
    setObjectName(QStringLiteral("NewsRow"));
    applyThemeTemplate(this, QStringLiteral("#NewsRow { background-color: ${panelBgAlt}; border: none; border-top: 1px solid "
                                            "${borderSubtle}; }#NewsRow:hover { background-color: ${hoverBg}; }"));
    // Makes Qt repaint the row when the pointer enters or leaves, which the :hover rule relies on.
    setAttribute(Qt::WA_Hover);
    // A row whose link is refused is still shown, but without the hand cursor and tooltip.
    if (linkAllowed(QUrl(link))) {
        setCursor(Qt::PointingHandCursor);
        setToolTip(link);
    }
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 7, 8, 7);
    layout->setSpacing(8);
    layout->addWidget(makeLabel(title, kLabelStyle.arg(QStringLiteral("textBright"), QStringLiteral("500")), this, true), 1);
    if (!meta.isEmpty())
        layout->addWidget(makeLabel(meta, kLabelStyle.arg(QStringLiteral("textMuted"), QStringLiteral("500")), this, false), 0,
                          Qt::AlignTop);
    layout->addWidget(makeLabel(QString(QChar(0x203A)),
                                QStringLiteral("color: ${textMuted}; font-size: 14px; background: transparent; border: none;"),
                                this, false),
                      0, Qt::AlignTop);
}

void Row::mouseReleaseEvent(QMouseEvent* event)
{
    openLinkOnRelease(this, link, event);
    QFrame::mouseReleaseEvent(event);
}

Picture::Picture(const QString& link, const QString& badge, const QColor& tint, QWidget* parent)
    : QWidget(parent)
    , link(link)
    , badge(badge)
    , tint(tint)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void Picture::setImage(const QImage& picture)
{
    image = picture;
    // The scaled copy is only checked for size in paintEvent, so it must be dropped here or the
    // previous picture would stay on screen.
    scaled = QPixmap();
    update();
}

void Picture::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Stands in until a picture arrives, and stays if none does: a plain fill with the badge in
    // the middle.
    if (image.isNull()) {
        const QColor fill = tint.isValid() ? tint : palette().color(QPalette::Highlight);
        p.fillRect(rect(), fill);
        if (badge.isEmpty())
            return;
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setRenderHint(QPainter::Antialiasing);
        // The badge is 40 percent of the height but at least 12 pixels: a height of 150 gives 60,
        // a height of 20 gives 12 instead of 8.
        p.setFont(displayFont(std::max(12, int(height() * 0.4)), 118, 360));
        // Weighted brightness picks the text colour: pure yellow gives 0.886 and dark text, pure
        // blue 0.114 and white text.
        const double luma = 0.299 * fill.redF() + 0.587 * fill.greenF() + 0.114 * fill.blueF();
        p.setPen(luma > 0.6 ? QColor(24, 24, 24) : QColor(Qt::white));
        p.drawText(rect(), Qt::AlignCenter, badge);
        return;
    }
    const qreal ratio = devicePixelRatioF();
    // The target is in device pixels, as is QPixmap::size: a 300 by 160 widget at ratio 2 needs
    // 600 by 320. The copy is therefore rebuilt only after a resize, a ratio change or a new
    // image.
    const QSize target = (QSizeF(size()) * ratio).toSize();
    if (scaled.isNull() || scaled.size() != target) {
        // Scales until both sides cover the target, then cuts the overhang evenly. An 800 by 400
        // image for a 300 by 300 target becomes 600 by 300, and 150 columns go from each side.
        const QImage cover = image.scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        const QRect crop((cover.width() - target.width()) / 2, (cover.height() - target.height()) / 2, target.width(),
                         target.height());
        scaled = QPixmap::fromImage(cover.copy(crop));
        // With the ratio set, the pixmap draws at the widget's logical size rather than at its
        // pixel count.
        scaled.setDevicePixelRatio(ratio);
    }
    p.drawPixmap(0, 0, scaled);
}

void Picture::mouseReleaseEvent(QMouseEvent* event)
{
    openLinkOnRelease(this, link, event);
    QWidget::mouseReleaseEvent(event);
}

FlowLayout::FlowLayout(QWidget* parent, int hSpacing, int vSpacing)
    : QLayout(parent)
    , m_hSpacing(hSpacing)
    , m_vSpacing(vSpacing)
{
}

FlowLayout::~FlowLayout()
{
    // The layout owns its items but not the widgets in them; those belong to their parent widget.
    qDeleteAll(m_items);
}

void FlowLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
}

QLayoutItem* FlowLayout::itemAt(int index) const
{
    // Qt walks a layout by raising the index until it gets null, so an index past the end must
    // return null.
    return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    // The caller owns the item that is taken out.
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

// Room for the largest single item is enough, since the others can wrap below it.
QSize FlowLayout::minimumSize() const
{
    QSize size;
    for (QLayoutItem* item : m_items)
        size = size.expandedTo(item->minimumSize());
    return size;
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    doLayout(rect, true);
}

// Places the items left to right and returns the height used; with apply false it only measures.
// Three items of 40 by 20 in a width of 100 with spacing 4 start at x 0 and 44; the third would
// end at 128, so it wraps to y 24 and the result is 44. Without items the result is 0.
int FlowLayout::doLayout(const QRect& rect, bool apply) const
{
    int x = rect.x();
    int y = rect.y();
    int lineHeight = 0;
    bool rowHoldsItem = false;
    for (QLayoutItem* item : m_items) {
        const QSize hint = item->sizeHint();
        // QRect::right is x plus width minus 1, hence the + 1, which lets an item end exactly at
        // the edge. The flag keeps the first item from wrapping, so one wider than the rectangle
        // leaves no blank row above it.
        if (x + hint.width() > rect.right() + 1 && rowHoldsItem) {
            x = rect.x();
            y += lineHeight + m_vSpacing;
            lineHeight = 0;
        }
        rowHoldsItem = true;
        if (apply)
            item->setGeometry(QRect(QPoint(x, y), hint));
        lineHeight = std::max(lineHeight, hint.height());
        x += hint.width() + m_hSpacing;
    }
    return lineHeight + y - rect.y();
}

} // namespace detail

NewsPanel::NewsPanel(QWidget* parent)
    : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("NewsContent"));
    applyThemeTemplate(content, QStringLiteral("#NewsContent { background: ${panelBg}; }"));
    contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    scroll->setWidget(content);

    auto* band = new detail::HeaderBand(content);
    auto* bandLayout = new QVBoxLayout(band);
    bandLayout->setContentsMargins(14, 44, 14, 16);
    bandLayout->setSpacing(8);
    title = makeHeading(QStringLiteral("Morvellan News"), displayFont(21, 128, 430), band);
    intro = makeLabel(QStringLiteral("Videos, articles and what changed in each update."),
                      kLabelStyle.arg(QStringLiteral("textStandard"), QStringLiteral("500")), band, true);
    bandLayout->addWidget(title);
    bandLayout->addWidget(intro);

    body = new QWidget(content);
    body->setObjectName(QStringLiteral("NewsBody"));
    applyThemeTemplate(body, QStringLiteral("#NewsBody { background: transparent; }"));
    bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(14, 14, 14, 18);
    bodyLayout->setSpacing(0);
    // The status label must stay the first item of bodyLayout: clear keeps index 0 and removes
    // what follows.
    status = makeLabel(QString(), QStringLiteral("color: ${textMuted}; font-size: 12px; background: transparent; border: none;"),
                       body, true);
    bodyLayout->addWidget(status);

    contentLayout->addWidget(band);
    contentLayout->addWidget(body);
    // Takes up spare height, so a short feed stays at the top.
    contentLayout->addStretch();

    // The saved feed goes through the same reader as a fetched one, so an absent or unreadable
    // entry just leaves the panel unpopulated until a fetch succeeds.
    const Feed cached = readFeed(app::openSettings()->value(settingskey::newsCacheJson).toByteArray());
    if (cached.ok)
        populate(cached);
}

QNetworkAccessManager* NewsPanel::manager()
{
    // Created on first use and owned by the panel.
    if (!network)
        network = new QNetworkAccessManager(this);
    return network;
}

void NewsPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // A show 600 seconds after the last fetch does nothing, one after 3601 seconds fetches again.
    // A lastFetch of 0 means fetch at once, and inFlight prevents a second request while one is
    // running.
    if (!inFlight && (lastFetch == 0 || now - lastFetch > 3600))
        fetch();
}

void NewsPanel::fetch()
{
    // Called for its side effect: network is used directly below and must exist by then.
    manager();
    inFlight = true;
    // Stamped at the start, not on success, so a failed refresh behind a visible feed also waits
    // out the hour.
    lastFetch = QDateTime::currentSecsSinceEpoch();
    if (!populated)
        status->setText(QStringLiteral("Loading..."));
    QNetworkRequest request(newsUrl());
    // Redirects are followed, but not from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(15000);
    QNetworkReply* reply = network->get(request);
    QPointer<NewsPanel> self(this);
    connect(reply, &QNetworkReply::finished, reply, [self, reply] {
        reply->deleteLater();
        if (!self)
            return;
        self->inFlight = false;
        // A network error becomes an empty document, which readFeed refuses, so both kinds of
        // failure take the same path below.
        const QByteArray bytes = reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
        const Feed feed = readFeed(bytes);
        if (feed.ok) {
            // Saved only after the feed was accepted, so a bad reply cannot replace the last good
            // copy.
            app::openSettings()->setValue(settingskey::newsCacheJson, bytes);
            self->populate(feed);
            return;
        }
        // A panel left empty tries again on its next show; one that shows a feed keeps it for the hour.
        if (self->populated)
            return;
        self->status->setText(QStringLiteral("Could not reach %1. Videos and articles will appear here when Morvellan is "
                                             "online.")
                                  .arg(siteName()));
        self->lastFetch = 0;
    });
}

// Rebuilds the body from a feed, for the saved copy and for each successful fetch alike. The
// chosen topic survives the rebuild if the new feed still lists it.
void NewsPanel::populate(const Feed& feed)
{
    populated = true;
    clear();
    status->hide();
    if (title->text() != feed.title)
        title->setText(feed.title);
    intro->setText(feed.intro);
    intro->setVisible(!feed.intro.isEmpty());

    if (feed.topics.size() >= 2) {
        bodyLayout->addWidget(makeLabel(QStringLiteral("Filter by topics:"),
                                        kLabelStyle.arg(QStringLiteral("textStandard"), QStringLiteral("600")), body, true));
        bodyLayout->addSpacing(6);
        auto* holder = new QWidget(body);
        holder->setObjectName(QStringLiteral("NewsTopics"));
        auto* flow = new detail::FlowLayout(holder, 4, 4);
        flow->setContentsMargins(0, 0, 0, 0);
        auto* group = new QButtonGroup(holder);
        group->setExclusive(true);
        const QStringList names = QStringList{ QStringLiteral("All") } + feed.topics;
        // If "Tips" was chosen and the new feed lists only "Videos" and "Articles", the topic is
        // unknown and the choice falls back to "All".
        const bool known = names.contains(currentTopic);
        for (const QString& name : names) {
            auto* button = new QPushButton(name, holder);
            button->setCheckable(true);
            button->setCursor(Qt::PointingHandCursor);
            button->setFocusPolicy(Qt::NoFocus);
            applyThemeTemplate(button,
                               QStringLiteral("QPushButton { color: ${textStandard}; background: transparent; border: 1px solid "
                                              "${textMuted}; border-radius: 2px; padding: 2px 7px; font-size: 11px; font-weight: "
                                              "500; }QPushButton:hover { border-color: ${textBright}; color: ${textBright}; "
                                              "}QPushButton:checked { background: ${textBright}; border-color: ${textBright}; "
                                              "color: ${workspaceBg}; }"));
            // Checked before the signal is connected, so building the row does not run the filter
            // while sections are still to come.
            button->setChecked(name == currentTopic || (!known && name == QLatin1String("All")));
            group->addButton(button);
            flow->addWidget(button);
            connect(button, &QPushButton::toggled, this, [this, name](bool on) {
                // Choosing a button also toggles the previous one off; only the one switched on
                // sets the topic.
                if (!on)
                    return;
                currentTopic = name;
                applyTopicFilter();
            });
        }
        if (!known)
            currentTopic = QStringLiteral("All");
        bodyLayout->addWidget(holder);
    } else {
        // Without a filter row no topic can be chosen again: show every section.
        currentTopic = QStringLiteral("All");
    }

    for (const Section& section : feed.sections)
        addSection(section);

    auto* footer = new QWidget(body);
    footer->setObjectName(QStringLiteral("NewsFooter"));
    auto* footerLayout = new QVBoxLayout(footer);
    footerLayout->setContentsMargins(0, 22, 0, 0);
    footerLayout->setSpacing(0);
    if (!feed.channel.isEmpty())
        footerLayout->addWidget(new detail::Row(QStringLiteral("Every video on YouTube"), QString(), feed.channel, footer));
    // Only the path of the news address is replaced, so scheme and host carry over and the link
    // passes onFeedSite. A feed read from a file has no such page and gets no row.
    QUrl blog = newsUrl();
    if (blog.scheme() != QLatin1String("file") && !blog.host().isEmpty()) {
        blog.setPath(QStringLiteral("/blog/"));
        footerLayout->addWidget(
            new detail::Row(QStringLiteral("Every article on %1").arg(siteName()), QString(), blog.toString(), footer));
    }
    bodyLayout->addWidget(footer);
    // Must follow the addSection calls, because the filter works on the sectionList they fill.
    applyTopicFilter();
}

void NewsPanel::addSection(const Section& section)
{
    auto* widget = new QWidget(body);
    widget->setObjectName(QStringLiteral("NewsSection"));
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 22, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeHeading(section.title, displayFont(16, 118, 480), widget));
    if (!section.summary.isEmpty()) {
        layout->addSpacing(4);
        layout->addWidget(makeLabel(section.summary,
                                    QStringLiteral("color: ${textMuted}; font-size: 12px; background: transparent; border: none;"),
                                    widget, true));
    }
    layout->addSpacing(10);
    auto* picture = new detail::Picture(section.url, section.badge, section.tint, widget);
    if (linkAllowed(QUrl(section.url))) {
        picture->setCursor(Qt::PointingHandCursor);
        picture->setToolTip(section.url);
    }
    layout->addWidget(picture);
    // Pictures use the narrower onFeedSite rule, not linkAllowed: an image on a video host is not
    // requested, and the tint and badge remain.
    if (!section.image.isEmpty() && onFeedSite(QUrl(section.image)))
        fetchPicture(QUrl(section.image), picture);
    for (const Item& item : section.items)
        layout->addWidget(new detail::Row(item.title, item.meta, item.url, widget));
    bodyLayout->addWidget(widget);
    // Remembers the topic beside the widget, so filtering only toggles visibility and rebuilds
    // nothing.
    sectionList.append({ section.topic, QPointer<QWidget>(widget) });
}

void NewsPanel::clear()
{
    // Index 0 is the status label, which fetch and populate go on using. Taking index 1 each time
    // works because the later items move up.
    while (bodyLayout->count() > 1) {
        QLayoutItem* item = bodyLayout->takeAt(1);
        if (QWidget* w = item->widget()) {
            // Deletion waits for the event loop, and taking the item out of the layout does not
            // hide its widget; without hide the old content could show over the new.
            w->hide();
            w->deleteLater();
        }
        // takeAt handed over the item itself, which is separate from its widget; spacings have no
        // widget and end here.
        delete item;
    }
    sectionList.clear();
}

void NewsPanel::applyTopicFilter()
{
    // The match is exact, so a section without a topic shows only under "All".
    for (const auto& [topic, widget] : sectionList)
        if (widget)
            widget->setVisible(currentTopic == QLatin1String("All") || currentTopic == topic);
}

// Gives the picture its image at once from the cache, or later from the network. Any failure
// returns silently and is not cached, so the next rebuild of the panel tries the address again.
void NewsPanel::fetchPicture(const QUrl& address, detail::Picture* picture)
{
    const QString key = address.toString();
    const auto cached = pictureCache.constFind(key);
    if (cached != pictureCache.constEnd()) {
        picture->setImage(*cached);
        return;
    }
    QNetworkRequest request(address);
    request.setTransferTimeout(20000);
    QNetworkReply* reply = manager()->get(request);
    QPointer<NewsPanel> self(this);
    // A rebuild may delete the picture while its request runs. The image is then still cached for
    // the widget that replaces it.
    QPointer<detail::Picture> target(picture);
    connect(reply, &QNetworkReply::finished, reply, [self, target, reply, key] {
        reply->deleteLater();
        if (!self || reply->error() != QNetworkReply::NoError)
            return;
        // The reply is finished here, so bytes left over after this read mean the file exceeds the
        // cap; one of exactly 8 MiB still passes.
        QByteArray bytes = reply->read(kPictureBytes);
        if (reply->bytesAvailable() > 0)
            return; // more than the cap: not a picture of the feed
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // The size first, so a huge picture is never decoded.
        const QSize size = reader.size();
        // A format that cannot tell its size before decoding reports an invalid size and is
        // refused too.
        if (!size.isValid() || size.width() > kPictureSide || size.height() > kPictureSide)
            return;
        const QImage image = reader.read();
        // The decoded image is measured again, since the size reported beforehand need not match
        // it.
        if (image.isNull() || image.width() > kPictureSide || image.height() > kPictureSide)
            return;
        self->pictureCache.insert(key, image);
        if (target)
            target->setImage(image);
    });
}

} // namespace newsfeed
