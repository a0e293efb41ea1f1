/*
 * Runs a rounded card on top of its host widget, with a headline, scrolling notes, a line of text
 * and up to two buttons whose actions the caller supplies. showOffer(), showMessage() and
 * showProgress() go through setContent(), which ends in layoutChildren(); paintEvent() draws the
 * rest by hand around the same offsets, so the two must change together. m_progress is shared
 * state: -1 means no download, while 0 or more shows the bar, lowers the button row and changes
 * what dismissing does. m_busy marks a fade-out or a style change under way, so that neither
 * starts again from inside itself.
 */
#include "extensions/updates/UpdateWindow.h"

#include "extensions/updates/OpacityFade.h"
#include "extensions/updates/ReleaseNotes.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiFonts.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

// Stays outside the namespace because Q_INIT_RESOURCE declares a global function and cannot be
// used inside one. The constructor calls it before loading the images from ":/branding".
static void initUpdateResources()
{
    Q_INIT_RESOURCE(updates);
}

namespace upd {
namespace {

// HexRgb gives "#rrggbb" and drops any alpha, so a translucent palette colour turns opaque in the
// style sheet.
QString colourName(PaletteRole role)
{
    return currentPalette()[role].name(QColor::HexRgb);
}

// The colours are fixed into the text at the time of the call, so a new palette shows only after
// restyle() builds the sheet again. The primary button's radius of 19 is half its minimum height
// of 38, which makes it a pill.
QString sheet()
{
    return QStringLiteral(
               "#UpdateWindow { background: transparent; }"
               "#UpdateLog, #UpdateLog > QWidget > QWidget, #UpdateLogText { background: transparent; border: none; }"
               "#UpdateLog QScrollBar:vertical { background: transparent; width: 8px; margin: 0; }"
               "#UpdateLog QScrollBar::handle:vertical { background: %1; border-radius: 4px; min-height: 30px; }"
               "#UpdateLog QScrollBar::add-line, #UpdateLog QScrollBar::sub-line { height: 0; }"
               "#UpdateLog QScrollBar::add-page, #UpdateLog QScrollBar::sub-page { background: none; }"
               "#UpdateNote { background: transparent; color: %2; }"
               "#UpdateClose { background: transparent; border: none; color: %3; font-size: 16px; padding: 4px 8px; }"
               "#UpdateClose:hover { color: %4; }"
               "#UpdateSecondary { background: transparent; border: none; color: %3; padding: 8px 12px; }"
               "#UpdateSecondary:hover { color: %4; }"
               "#UpdatePrimary { background: %5; color: %6; border: none; border-radius: 19px; padding: 0 24px;"
               " min-height: 38px; }"
               "#UpdatePrimary:hover { background: %7; }")
        .arg(colourName(PaletteRole::scrollHandle), colourName(PaletteRole::textMuted),
             colourName(PaletteRole::textSecondary), colourName(PaletteRole::textBright),
             colourName(PaletteRole::accent), colourName(PaletteRole::textOnAccent),
             colourName(PaletteRole::accentBright));
}

} // namespace

UpdateWindow::UpdateWindow(QWidget* parent) : QWidget(parent), m_host(parent)
{
    initUpdateResources();
    setObjectName(QStringLiteral("UpdateWindow"));
    setFocusPolicy(Qt::StrongFocus);

    // The buttons take no focus, so it stays on the window and keyPressEvent() goes on receiving
    // Escape and Return after a click.
    m_close = new QPushButton(QStringLiteral("\u00d7"), this);
    m_close->setObjectName(QStringLiteral("UpdateClose"));
    m_close->setToolTip(QStringLiteral("Close"));
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setFocusPolicy(Qt::NoFocus);

    m_notesArea = new QScrollArea(this);
    m_notesArea->setObjectName(QStringLiteral("UpdateLog"));
    m_notesArea->setFrameShape(QFrame::NoFrame);
    // Lets the label follow the viewport's width and wrap its text again; with the horizontal bar
    // off, the notes only scroll vertically.
    m_notesArea->setWidgetResizable(true);
    m_notesArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made without a parent because setWidget() below hands it to the scroll area, which then owns
    // it.
    m_notesText = new QLabel;
    m_notesText->setObjectName(QStringLiteral("UpdateLogText"));
    m_notesText->setWordWrap(true);
    m_notesText->setTextFormat(Qt::RichText);
    m_notesText->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_notesText->setFont(makeUiFont(14, 400, true));
    m_notesArea->setWidget(m_notesText);

    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("UpdateNote"));
    m_note->setWordWrap(true);
    m_note->setFont(makeUiFont(12, 400, true));

    m_secondary = new QPushButton(this);
    m_secondary->setObjectName(QStringLiteral("UpdateSecondary"));
    m_secondary->setFont(makeUiFont(13, 500, true));
    m_secondary->setCursor(Qt::PointingHandCursor);
    m_secondary->setFocusPolicy(Qt::NoFocus);
    m_primary = new QPushButton(this);
    m_primary->setObjectName(QStringLiteral("UpdatePrimary"));
    m_primary->setFont(makeUiFont(13, 600, true));
    m_primary->setCursor(Qt::PointingHandCursor);
    m_primary->setFocusPolicy(Qt::NoFocus);

    // The action is copied first: running it may replace the window's content.
    connect(m_primary, &QPushButton::clicked, this, [this] {
        if (Action action = m_primaryAction)
            action();
    });
    connect(m_secondary, &QPushButton::clicked, this, [this] {
        if (Action action = m_secondaryAction)
            action();
    });
    connect(m_close, &QPushButton::clicked, this, [this] { dismiss(); });

    m_mark = QImage(QStringLiteral(":/branding/update/rising-mark.png"));
    m_wordmark = QImage(QStringLiteral(":/branding/update/wordmark.png"));
    // The filter lets eventFilter() place the card again when the host is resized.
    if (parent)
        parent->installEventFilter(this);
    restyle();
    // An explicit hide keeps Qt from showing this child along with its parent, and makes
    // isHidden() true for the first present().
    hide();
}

void UpdateWindow::showOffer(const Manifest& release, const QString& note, const QString& primaryLabel,
                             Action primary, const QString& secondaryLabel, Action secondary)
{
    m_display = release.display;
    m_build = release.build;
    m_size = release.size;
    m_hasSecondary = !secondaryLabel.isEmpty();
    setReleaseNotes(release);
    setContent(note, primaryLabel, std::move(primary), secondaryLabel, std::move(secondary));
    m_progress = -1;
    present();
}

// Leaves the release fields alone, so the headline still names the last offer. A card already on
// screen keeps its place and size and takes no focus; only a hidden one goes through present().
void UpdateWindow::showMessage(const QString& message, const QString& primaryLabel, Action primary,
                               const QString& secondaryLabel, Action secondary)
{
    m_progress = -1;
    m_hasSecondary = !secondaryLabel.isEmpty();
    setContent(message, primaryLabel, std::move(primary), secondaryLabel, std::move(secondary));
    if (isHidden())
        present();
    update();
}

void UpdateWindow::showProgress(Action cancel)
{
    m_progress = 0;
    // Read before the call below, because cancel is moved into an argument there and could already
    // be empty when the label is chosen.
    const bool cancellable = bool(cancel);
    m_hasSecondary = cancellable;
    setContent(QStringLiteral("Downloading..."), QString(), {}, cancellable ? QStringLiteral("Cancel") : QString(),
               std::move(cancel));
    update();
}

// A total below 1 gives a fraction of 0 instead of a division by zero. With 5242880 of 20971520
// bytes the fraction is 0.25 and the text reads "Downloading 5.0 of 20.0 MB".
void UpdateWindow::setProgress(std::int64_t received, std::int64_t total)
{
    m_progress = total < 1 ? 0.0 : double(received) / double(total);
    m_note->setText(QStringLiteral("Downloading %1 of %2 MB")
                        .arg(double(received) / 1048576.0, 0, 'f', 1)
                        .arg(double(total) / 1048576.0, 0, 'f', 1));
    layoutChildren();
    update(actionBand());
}

// An empty label hides its button. Visibility is set before layoutChildren() runs, since that
// skips hidden buttons and gives their room to the note.
void UpdateWindow::setContent(const QString& note, const QString& primaryLabel, Action primary,
                              const QString& secondaryLabel, Action secondary)
{
    m_note->setText(note);
    m_primary->setText(primaryLabel);
    m_primary->setVisible(!primaryLabel.isEmpty());
    m_primaryAction = std::move(primary);
    m_secondary->setText(secondaryLabel);
    m_secondary->setVisible(!secondaryLabel.isEmpty());
    m_secondaryAction = std::move(secondary);
    layoutChildren();
}

void UpdateWindow::present()
{
    // Placed before it is shown, so the fade starts at the right size; resizes of the host are not
    // followed while the card is hidden.
    place();
    raise();
    if (isHidden()) {
        show();
        fadeWidgetOpacity(this, 0.0, 1.0, 160);
    }
    setFocus(Qt::OtherFocusReason);
}

void UpdateWindow::close()
{
    if (isHidden() || m_busy)
        return;
    // Set for the whole fade, so a second close() returns early and starts no second animation.
    m_busy = true;
    // The window may be destroyed before the fade ends; the guarded pointer then makes the
    // callback do nothing.
    QPointer<UpdateWindow> self(this);
    fadeWidgetOpacity(this, 1.0, 0.0, 120, [self] {
        if (!self)
            return;
        self->m_busy = false;
        self->hide();
        self->setGraphicsEffect(nullptr);
    });
}

// All sizes are the card's plus 56, which is the 28 px margin on each side that holds the shadow.
void UpdateWindow::place()
{
    if (m_host) {
        const int w = m_host->width();
        const int h = m_host->height();
        const int innerWidth = std::min(680, w - 32);
        int notesHeight = 200;
        // Measured 10 px narrower than the area layoutChildren() gives the notes (594 px at full
        // width), so the height still holds with the 8 px scroll bar showing.
        if (m_notesText)
            notesHeight = m_notesText->heightForWidth(std::min(584, w - 128));
        // The fixed parts take 358 px of the card, so 366 leaves the notes 8 px to spare; notes
        // under 61 px share the height of 426. In a 1000 x 700 host with 300 px of notes, 666 is
        // wanted but 620 is the limit, so the notes get 262 px and scroll.
        const int wanted = notesHeight < 61 ? 426 : notesHeight + 366;
        const int innerHeight = std::max(360, std::min(std::max(h - 80, 360), wanted));
        const QSize size(innerWidth + 56, innerHeight + 56);
        setGeometry((w - size.width()) / 2, (h - size.height()) / 2, size.width(), size.height());
    }
    layoutChildren();
}

void UpdateWindow::restyle()
{
    // setStyleSheet() sends a StyleChange event at once; the flag makes changeEvent() ignore it,
    // where it would otherwise call restyle() again without end.
    m_busy = true;
    setStyleSheet(sheet());
    m_busy = false;
    if (m_hasRelease)
        setReleaseNotes(m_release);
}

void UpdateWindow::setReleaseNotes(const Manifest& release)
{
    // restyle() passes m_release itself, so this can be a self-assignment and must leave the value
    // intact.
    m_release = release;
    m_hasRelease = true;
    m_notesText->setText(releaseNotesHtml(release.notes, release.build));
    m_notesArea->verticalScrollBar()->setValue(0);
}

QRect UpdateWindow::actionBand() const
{
    const QRect r = rect().adjusted(28, 28, -28, -28);
    // QRect::bottom() is the last row inside the rectangle, so 81 above it with a height of 82
    // ends exactly on the card's last row: for rows 28 to 471 the band starts at 390.
    return QRect(r.left(), r.bottom() - 81, r.width(), 82);
}

void UpdateWindow::layoutChildren()
{
    if (!m_notesArea)
        return;
    const QRect r = rect().adjusted(28, 28, -28, -28);
    m_close->adjustSize();
    m_close->move(r.right() - m_close->width() - 16, r.top() + 14);
    const QRect band = actionBand();
    // The notes start 262 px below the card's top and stop 14 px above the band. Their right edge
    // runs 10 px past the 48 px margin to make room for the scroll bar.
    m_notesArea->setGeometry(r.left() + 48, r.top() + 262, r.width() - 86, std::max(0, band.top() - r.top() - 276));
    m_primary->adjustSize();
    m_secondary->adjustSize();
    // While a download shows, the row moves down 8 px to clear the bar painted at the top of the
    // band.
    const int centre = band.top() + band.height() / 2 + (m_progress >= 0 ? 8 : 0);
    int x = r.right() - 47;
    // Goes from right to left, so the primary button is outermost and the secondary takes its
    // place when it is hidden. isVisibleTo() is used because isVisible() is false for both while
    // the window itself is hidden.
    for (QPushButton* button : {m_primary, m_secondary}) {
        if (!button->isVisibleTo(this))
            continue;
        button->move(x - button->width(), centre - button->height() / 2);
        x -= button->width() + 8;
    }
    // x is now the left limit of the buttons, and 60 covers the note's 48 px inset plus a 12 px
    // gap. The width is fixed before adjustSize() so that the height suits the wrapped text.
    m_note->setFixedWidth(std::max(80, x - r.left() - 60));
    m_note->adjustSize();
    m_note->move(r.left() + 48, centre - m_note->height() / 2);
    update();
}

QImage UpdateWindow::tintedMark(const QSize& size)
{
    const double ratio = devicePixelRatioF();
    const ThemePalette& palette = currentPalette();
    // The key holds all that the result depends on besides the mark itself: size, pixel ratio and
    // both accents. Moving to a screen with another ratio therefore draws a new image, while plain
    // repaints reuse the cached one.
    const QString key = QStringLiteral("%1x%2@%3/%4/%5")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(QString::number(ratio))
                            .arg(palette[PaletteRole::accent].name(), palette[PaletteRole::accentBright].name());
    if (key == m_tintedKey)
        return m_tinted;
    QImage image(QSize(int(std::ceil(size.width() * ratio)), int(std::ceil(size.height() * ratio))),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(image.rect(), m_mark);
        // SourceIn keeps the alpha of the mark and replaces its colours, so the mark acts as a
        // stencil for the gradient.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        QLinearGradient gradient(0, 0, 0, image.height());
        QColor clear = palette[PaletteRole::accent];
        clear.setAlpha(0);
        gradient.setColorAt(0, palette[PaletteRole::accentBright]);
        gradient.setColorAt(0.45, palette[PaletteRole::accent]);
        gradient.setColorAt(0.92, clear);
        p.fillRect(image.rect(), gradient);
    }
    // Set after painting, so that image.rect() above is in device pixels; 300 x 181 at a ratio of
    // 1.25 is 375 x 227.
    image.setDevicePixelRatio(ratio);
    m_tinted = image;
    m_tintedKey = key;
    return image;
}

void UpdateWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemePalette& palette = currentPalette();
    const QRectF card = QRectF(rect()).adjusted(28, 28, -28, -28);
    p.setPen(Qt::NoPen);
    // Six faint layers add up to a shadow that is darkest near the card. Each is shifted 6 px
    // down: the widest reaches 12 px above and 24 px below, inside the 28 px margin.
    for (const int a : {18, 15, 12, 9, 6, 3}) {
        p.setBrush(QColor(0, 0, 0, 14));
        p.drawRoundedRect(card.adjusted(-a, -(a - 6), a, a + 6), a + 14, a + 14);
    }
    QPainterPath outline;
    outline.addRoundedRect(card, 14, 14);
    p.save();
    // The mark starts 30 px left of the card and 50 px above it; the clip cuts it off at the
    // rounded edge until p.restore().
    p.setClipPath(outline);
    const QColor panel = palette[PaletteRole::panelBg];
    p.fillRect(card, isLightTheme() ? panel.lighter(103) : panel.darker(118));
    p.drawImage(QRectF(card.left() - 30, card.top() - 50, 300, 181), tintedMark(QSize(300, 181)));

    const QRectF wordBox(card.left() + 48, card.top() + 150, 129, 28);
    if (!m_wordmark.isNull()) {
        const double ratio = devicePixelRatioF();
        QImage word(QSize(int(129 * ratio), int(28 * ratio)), QImage::Format_ARGB32_Premultiplied);
        word.fill(Qt::transparent);
        {
            QPainter wp(&word);
            wp.setRenderHint(QPainter::SmoothPixmapTransform);
            const QImage scaled = m_wordmark.scaled(word.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
            wp.drawImage(QPointF(0, (word.height() - scaled.height()) / 2.0), scaled);
            wp.setCompositionMode(QPainter::CompositionMode_SourceIn);
            wp.fillRect(word.rect(), palette[PaletteRole::textMuted]);
        }
        word.setDevicePixelRatio(ratio);
        p.drawImage(wordBox.topLeft(), word);
    }

    // "2.0 Beta 3" gives the headline "2.0" and puts "Beta 3" in the small text beside it. An
    // empty name, or one that starts with a space, falls back to "Build" and the number.
    const qsizetype space = m_display.indexOf(QLatin1Char(' '));
    const QString firstWord = space < 0 ? m_display : m_display.left(space);
    const QString rest = space < 0 ? QString() : m_display.mid(space + 1).trimmed();
    const QString headline = firstWord.isEmpty() ? QStringLiteral("Build %1").arg(m_build) : firstWord;
    QFont big = makeUiFont(46, 300, true);
    big.setLetterSpacing(QFont::PercentageSpacing, 97);
    const double baseline = wordBox.bottom() + 58;
    p.setFont(big);
    p.setPen(palette[PaletteRole::textBright]);
    p.drawText(QPointF(card.left() + 48, baseline), headline);
    const double headlineEnd = card.left() + 48 + QFontMetricsF(big).horizontalAdvance(headline);
    QStringList parts;
    if (!rest.isEmpty())
        parts << rest;
    parts << QStringLiteral("build %1").arg(m_build);
    if (m_size > 0)
        parts << QStringLiteral("%1 MB").arg(std::llround(double(m_size) / 1048576.0));
    p.setFont(makeUiFont(14, 400, true));
    p.setPen(palette[PaletteRole::textMuted]);
    p.drawText(QPointF(headlineEnd + 14, baseline - 8), parts.join(QStringLiteral(" \u00b7 ")));
    p.restore();

    const QRectF band = actionBand();
    p.setPen(QPen(palette[PaletteRole::borderSubtle], 1));
    // The half pixel puts the 1 px line on the centre of a pixel row, so antialiasing does not
    // smear it over two.
    p.drawLine(QPointF(card.left() + 48, band.top() + 0.5), QPointF(card.right() - 48, band.top() + 0.5));
    if (m_progress >= 0) {
        const QRectF track(band.left() + 48, band.top() + 18, band.width() - 96, 3);
        p.setPen(Qt::NoPen);
        p.setBrush(palette[PaletteRole::borderSubtle]);
        p.drawRoundedRect(track, 1.5, 1.5);
        QRectF filled = track;
        // Clamped here because setProgress() stores the plain quotient, which passes 1 when more
        // bytes arrive than the total.
        filled.setWidth(track.width() * std::clamp(m_progress, 0.0, 1.0));
        p.setBrush(palette[PaletteRole::accent]);
        p.drawRoundedRect(filled, 1.5, 1.5);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(palette[PaletteRole::border], 1));
    p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

void UpdateWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

void UpdateWindow::dismiss()
{
    // Outside a download, closing counts as choosing the secondary button, and that action must
    // close the window itself. During a download this only hides the card and does not run
    // "Cancel". The action is copied because it may replace the content.
    if (m_hasSecondary && m_secondaryAction && m_progress < 0) {
        Action action = m_secondaryAction;
        action();
        return;
    }
    close();
}

void UpdateWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        return;
    }
    // With the primary button hidden, as during a download, the key goes on to QWidget instead.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_primary->isVisibleTo(this)) {
        m_primary->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void UpdateWindow::mousePressEvent(QMouseEvent* event)
{
    // Accepted so that a press on the card does not pass on to the host beneath it.
    event->accept();
}

void UpdateWindow::wheelEvent(QWheelEvent* event)
{
    // Keeps the host from scrolling when the notes leave the wheel event unused.
    event->accept();
}

void UpdateWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) && !m_busy) {
        restyle();
        m_tintedKey.clear();
    }
}

bool UpdateWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Qt sends the resize event after the geometry has changed, so place() already reads the new
    // size. The event is passed on, and the host still handles it.
    if (watched == m_host.data() && event->type() == QEvent::Resize && isVisible())
        place();
    return QWidget::eventFilter(watched, event);
}

} // namespace upd
