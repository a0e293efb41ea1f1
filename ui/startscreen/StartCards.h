#pragma once
// The start screen's cards: what a new-project card offers (StartEntry), the
// request the main window receives for it (TemplateRequest), the card widget
// itself, the flow that lays cards out in rows, and the "Drop to open"
// overlay. [[ gui_thread ]]

#include "ui/startscreen/TemplateSketch.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QImage>
#include <QPixmap>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QFontMetrics;
class QPainter;

/** What proceeding with an empty selection hands to the main window. */
struct TemplateRequest
{
    QString id;            // empty: the default empty project
    QString templatePath;  // a user template's file
    double tempo = 120.0;
    int numerator = 4;
    int denominator = 4;
    bool clickOn = false;
    QString name;

    /** Whether this asks for more than the default empty project. */
    bool differsFromDefault() const;
};

namespace startpage {

/** "builtin:blank" */
extern const QString blankEntryId;

/** An offer of a new project. */
struct StartEntry
{
    QString id;           // "builtin:blank", "builtin:recording" or "file:" + template path
    QString title;
    QString description;
    QString templatePath;
    QString actionText;
    double tempo = 120.0;
    int numerator = 4;
    int denominator = 4;
    bool clickOn = false;
};

/** Blank Project, then Recording. */
QList<StartEntry> builtInEntries();

/** One card of a card row: a template offer, a recent project or the import card. */
class StartCard : public QAbstractButton
{
public:
    enum Kind { Template = 0, Recent = 1, Import = 2 };

    StartCard(Kind kind, QWidget* parent = nullptr);

    Kind kind() const { return m_kind; }
    const StartEntry& entry() const { return m_entry; }
    const QString& projectFile() const { return m_projectFile; }
    const QString& actionText() const { return m_actionText; }
    /** Whether both cards stand for the same project or offer. */
    bool sameThingAs(const StartCard& other) const;

    /** The offer and the state it would create (its sketch shows six rows);
        every call takes a fresh picture key. */
    void setEntry(const StartEntry& entry, const morvellan::ProjectState& state);
    /** With the built-in state of the entry's id, tempo and metre. */
    void setEntry(const StartEntry& entry);
    void setRecentProject(const QString& path, const QString& name, const QDateTime& opened, bool exists);
    void setImport(const QString& title, const QString& line, const QString& hint);
    void setCompact(bool compact);

    const PreviewSketch& sketch() const { return m_sketch; }
    /** A recent card's decoded project picture; its scaled copy is made anew. */
    void setImage(const QImage& image);
    const QImage& image() const { return m_image; }
    const QString& pictureKey() const { return m_pictureKey; }
    /** The full card's picture: the sketch turned away in perspective. */
    QPixmap tiltedPicture(const QSize& size, double ratio) const;
    /** The compact card's flat picture. */
    QPixmap rowPicture(const QSize& size, double ratio) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void paintFull(QPainter& painter);

    Kind m_kind;
    StartEntry m_entry;
    QString m_projectFile;
    QString m_actionText;
    QString m_title;
    QString m_line;
    QString m_hint;
    bool m_compact = false;
    bool m_hovered = false;
    PreviewSketch m_sketch;
    QString m_pictureKey;
    QImage m_image;
    QPixmap m_scaledImage;
};

/** Cards in columns of equal width, 13 px apart: a fixed number of columns
    showing the rows that fit (at most `maxRows`, at least one), or (0) as
    many columns of at least 230 px as fit, in as many rows as needed. */
class CardFlow : public QWidget
{
public:
    explicit CardFlow(int columns, int maxRows = 0, QWidget* parent = nullptr);

    /** Takes the list, parents and shows every card, deletes later the old
        cards that are not in it, and lays them out. */
    void setCards(const QList<StartCard*>& cards);
    const QList<StartCard*>& cards() const { return m_cards; }
    std::function<int(int width)> cardHeight;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    void relayout();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int columnsFor(int width) const;
    int cardWidthFor(int width) const;

    int m_columns;
    int m_maxRows;
    QList<StartCard*> m_cards;
};

/** The overlay shown while a project file is dragged over the start screen. */
class DropOverlay : public QWidget
{
public:
    explicit DropOverlay(QWidget* parent);
    QString fileName;

protected:
    void paintEvent(QPaintEvent* event) override;
};

/** "%1 BPM  ·  %2 tracks", with "  ·  %1/%2" when the metre is not 4/4. */
QString projectStateSummary(const morvellan::ProjectState& state);
/** Drops the caption's last "·" segments while it is wider than `width`. */
QString fitCaption(QString text, const QFontMetrics& metrics, int width);

/** A round badge with a plus or the import glyph, accented by `progress`. */
void paintActionBadge(class QPainter& painter, const QRectF& rect, bool plus, double progress, double sizeFactor);

/** The import glyph: a tray with an arrow into it, in the colour. */
void paintImportGlyph(class QPainter& painter, const QRectF& box, const QColor& colour);

} // namespace startpage
