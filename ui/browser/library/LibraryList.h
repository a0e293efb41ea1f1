#pragma once
// The library's list of rows: its item roles, the drag of a row (sounds as
// file URLs, patterns made only when a drop target reads them) and the cached
// placeholder covers of packs and sounds without a picture. [[ gui_thread ]]

#include "ui/browser/library/CoverPictures.h"
#include "ui/browser/library/LibraryFolders.h"

#include <QColor>
#include <QListWidget>
#include <QMimeData>
#include <QPixmap>
#include <QString>

#include <functional>

namespace userlib {

/** Item-data roles of a library row. */
enum LibraryRole : int {
    KindRole = Qt::UserRole,      // 0 Audio, 1 Pattern, 2 MIDI, 3 Automation
    NameRole = Qt::UserRole + 1,
    PathRole = Qt::UserRole + 2,
    FromPackRole = Qt::UserRole + 3,
    TagsRole = Qt::UserRole + 4,  // joined with tabs
    Colour1Role = Qt::UserRole + 5,
    Colour2Role = Qt::UserRole + 6,
    LoopRole = Qt::UserRole + 7,
    CoverRole = Qt::UserRole + 8,
};

/** The two colours of saved items of a kind. */
void kindColours(int kind, QColor& first, QColor& second);
/** "Audio", "Pattern", "MIDI" or "Automation". */
QString kindLabel(int kind);

/** The kind, name and path of a row. */
Item itemFromRow(const QListWidgetItem* row);

/** Pattern-id data made on its first read. */
class LazyPatternMime : public QMimeData
{
public:
    static constexpr const char* format = "application/x-morvellan-pattern-id";

    explicit LazyPatternMime(std::function<QString()> producer);
    ~LazyPatternMime() override;

    bool hasFormat(const QString& mimeType) const override;
    QStringList formats() const override;

    std::function<QString()> producer;
    mutable bool produced = false;
    mutable QByteArray bytes; // the id in UTF-8, once produced

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;
};

class LibraryList : public QListWidget
{
public:
    explicit LibraryList(QWidget* parent = nullptr);
    ~LibraryList() override;

    std::function<QString(const Item&)> patternIdForItem;
    std::function<void(const QMimeData*)> onDrop;

    /** The drag's data for a row; none for Automation rows or without a pattern maker. */
    QMimeData* dragDataFor(const QListWidgetItem* row) const;
    /** Runs a drag; tests replace it. */
    static std::function<void(QDrag&, Qt::DropActions)>& dragRunner();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
};

/** Number of cached placeholder pictures. */
int placeholderCacheSize();

} // namespace userlib

/** The placeholder cover for a name, glyph kind and colours, drawn once per key;
    the cache is emptied at 300 pictures. */
QPixmap placeholderCoverPixmap(const QString& name, int glyphKind, const QColor& colour1, const QColor& colour2,
                               const QSize& size, double pixelRatio);

