/*
 * Rebuilds a source model's tree with extra root rows on top by giving each shown row a heap node,
 * whose address travels in the internal pointer of the proxy index. A node ties a persistent
 * column-0 source index to its parent node and root position, so mapToSource just reads it, while
 * mapFromSource climbs the source parents to a root or the top level and makes nodes on the way
 * back. The connections made in setSourceModel forward source changes; each "about to" handler
 * leaves state that its finishing handler needs. Nodes are dropped only inside a model reset, so
 * an index stays usable until then.
 */
#include "ui/browser/RootsProxy.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>

namespace browserroots {

RootsProxy::RootsProxy(QObject* parent)
    : QAbstractProxyModel(parent)
{
}

RootsProxy::~RootsProxy() = default;

// Leaves the internal pointer of every index handed out so far dangling, so it may run only
// between beginResetModel and endResetModel. For a reset of the source, the first half comes from
// the modelAboutToBeReset handler.
void RootsProxy::dropNodes()
{
    m_nodes.clear();
}

// Forgets the roots as well, since they are persistent indexes of the old source. Roots must
// therefore be set after the source, never before.
void RootsProxy::setSourceModel(QAbstractItemModel* source)
{
    beginResetModel();
    // Without this the old source would go on calling the begin and end handlers for rows this
    // proxy no longer shows.
    for (const QMetaObject::Connection& c : m_connections)
        disconnect(c);
    m_connections.clear();
    m_roots.clear();
    dropNodes();
    QAbstractProxyModel::setSourceModel(source);
    if (source) {
        m_connections << connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this,
                                 [this](const QModelIndex& parent, int first, int last) {
                                     // The finishing signal has to know whether a begin call was
                                     // made, because endInsertRows without beginInsertRows breaks
                                     // the model. The flag carries that answer across.
                                     if (!insideRoots(parent)) {
                                         insertSkip = true;
                                         return;
                                     }
                                     insertSkip = false;
                                     // With two roots, a new source row 1 at the top level is
                                     // announced as proxy row 3. Below the top level the shift is
                                     // 0 and the row numbers agree.
                                     const auto [p, shift] = proxyParentFor(parent);
                                     beginInsertRows(p, first + shift, last + shift);
                                 });
        m_connections << connect(source, &QAbstractItemModel::rowsInserted, this, [this] {
            if (insertSkip)
                insertSkip = false;
            else
                endInsertRows();
        });
        m_connections << connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                                 [this](const QModelIndex& parent, int first, int last) {
                                     if (!insideRoots(parent)) {
                                         removeSkip = true;
                                         return;
                                     }
                                     removeSkip = false;
                                     // The parent is mapped now, while the source still holds the
                                     // rows. Their nodes are not freed afterwards; they keep a
                                     // source index that turns invalid.
                                     const auto [p, shift] = proxyParentFor(parent);
                                     beginRemoveRows(p, first + shift, last + shift);
                                 });
        m_connections << connect(source, &QAbstractItemModel::rowsRemoved, this, [this] {
            if (removeSkip)
                removeSkip = false;
            else
                endRemoveRows();
        });
        m_connections << connect(source, &QAbstractItemModel::dataChanged, this,
                                 [this](const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                        const QList<int>& roles) {
                                     if (!insideRoots(topLeft))
                                         return;
                                     const QModelIndex a = mapFromSource(topLeft);
                                     const QModelIndex b = mapFromSource(bottomRight);
                                     if (!a.isValid() || !b.isValid())
                                         return;
                                     // A pinned corner row maps to the top level while an unpinned
                                     // one maps under its own folder. The two corners then have
                                     // different parents and can't span one range.
                                     if (a.parent() == b.parent()) {
                                         emit dataChanged(a, b, roles);
                                         return;
                                     }
                                     // A pinned folder among the rows has its own place: row by row.
                                     for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
                                         const QModelIndex from = mapFromSource(topLeft.sibling(row, topLeft.column()));
                                         const QModelIndex to =
                                             mapFromSource(bottomRight.sibling(row, bottomRight.column()));
                                         if (from.isValid() && to.isValid())
                                             emit dataChanged(from, to, roles);
                                     }
                                 });
        m_connections << connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
            beginResetModel();
        });
        m_connections << connect(source, &QAbstractItemModel::modelReset, this, [this] {
            // Nodes go before endResetModel, because views read the model again on that call and
            // must get fresh nodes.
            dropNodes();
            endResetModel();
        });
        m_connections << connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this,
                                 [this](const QList<QPersistentModelIndex>& parents,
                                        QAbstractItemModel::LayoutChangeHint hint) {
                                     // The signal goes out before the persistent indexes are
                                     // collected, so those that listeners create in response to it
                                     // are captured too.
                                     emit layoutAboutToBeChanged(mappedParents(parents), hint);
                                     // Nodes keep their source index, so each shown index finds its row again.
                                     m_layoutProxy = persistentIndexList();
                                     m_layoutNodes.clear();
                                     for (const QModelIndex& shown : std::as_const(m_layoutProxy))
                                         m_layoutNodes << nodeOf(shown);
                                 });
        m_connections << connect(source, &QAbstractItemModel::layoutChanged, this,
                                 [this](const QList<QPersistentModelIndex>& parents,
                                        QAbstractItemModel::LayoutChangeHint hint) {
                                     // The node stays the same and only its row is worked out
                                     // anew. If its source moved from row 4 to row 1 inside a
                                     // folder, the persistent index becomes row 1 with the same
                                     // pointer and column; a node whose source is gone gets an
                                     // invalid index.
                                     for (qsizetype i = 0; i < m_layoutProxy.size(); ++i) {
                                         Node* node = m_layoutNodes[i];
                                         const QModelIndex moved = node && node->source.isValid()
                                             ? createIndex(proxyRow(node), m_layoutProxy[i].column(), node)
                                             : QModelIndex();
                                         changePersistentIndex(m_layoutProxy[i], moved);
                                     }
                                     // The saved nodes are raw pointers, which the next reset
                                     // would leave dangling.
                                     m_layoutProxy.clear();
                                     m_layoutNodes.clear();
                                     emit layoutChanged(mappedParents(parents), hint);
                                 });
    }
    endResetModel();
}

void RootsProxy::setRoots(QFileSystemModel* model, const QStringList& folders)
{
    // Switching the source empties the roots and does a reset of its own, so listeners then see
    // two resets. With an unchanged source there is one.
    if (model != sourceModel())
        setSourceModel(model);
    QStringList taken;
    QList<QModelIndex> roots;
    for (const QString& folder : folders) {
        const QString clean = QDir::cleanPath(folder);
        // "C:/Music/" is cleaned to "C:/Music", and a later "c:/music" is skipped as a repeat. The
        // first spelling sets the position among the roots.
        if (clean.isEmpty() || taken.contains(clean, Qt::CaseInsensitive) || !QFileInfo(clean).isDir() || !model)
            continue;
        const QModelIndex index = model->index(clean, 0);
        // An index without a parent is a top-level row of the source, which the proxy already
        // lists after the roots.
        if (!index.isValid() || !index.parent().isValid())
            continue;
        taken << clean;
        roots << index;
    }
    setRoots(roots);
}

void RootsProxy::setRoots(const QList<QModelIndex>& roots)
{
    beginResetModel();
    m_roots.clear();
    for (const QModelIndex& r : roots) {
        // Roots are kept as column 0 because insideRoots and mapFromSource compare them with
        // column-0 indexes. An index of another column would never match.
        const QPersistentModelIndex first(r.sibling(r.row(), 0));
        if (r.isValid() && r.model() == sourceModel() && !m_roots.contains(first))
            m_roots.append(first);
    }
    // Old nodes hold root positions of the previous list, so none can be used again.
    dropNodes();
    endResetModel();
}

bool RootsProxy::insideRoots(const QModelIndex& sourceIndex) const
{
    if (!sourceModel())
        return false;
    if (!sourceIndex.isValid())
        return true;
    if (sourceIndex.model() != sourceModel())
        return false;
    // Up to the source's top level or a root, within 64 steps.
    QModelIndex at = sourceIndex;
    // The test comes before the climb, so the last pass looks at the ancestor 63 levels up. The
    // limit also ends the walk if a model's parents never reach the top.
    for (int step = 0; step < 64; ++step) {
        if (!at.isValid())
            return false;
        const QModelIndex up = at.parent();
        if (!up.isValid() || m_roots.contains(QPersistentModelIndex(at.siblingAtColumn(0))))
            return true;
        at = up;
    }
    return false;
}

// A root's own node has a rootRow of 0 or more, while the same folder reached through its drive
// has -1. Only index() makes such a copy, since mapFromSource finds the root first.
bool RootsProxy::pinnedCopy(const Node* node) const
{
    return node && node->rootRow < 0 && m_roots.contains(node->source);
}

bool RootsProxy::isPinnedCopy(const QModelIndex& proxyIndex) const
{
    return pinnedCopy(nodeOf(proxyIndex));
}

QList<QPersistentModelIndex> RootsProxy::mappedParents(const QList<QPersistentModelIndex>& sourceParents) const
{
    QList<QPersistentModelIndex> out;
    // The top level maps to an invalid index and is left out. If it was the sole parent, the list
    // ends up empty, which Qt reads as a change of the whole layout.
    for (const QPersistentModelIndex& p : sourceParents) {
        const QModelIndex mapped = mapFromSource(p);
        if (mapped.isValid())
            out << QPersistentModelIndex(mapped);
    }
    return out;
}

std::pair<QModelIndex, int> RootsProxy::proxyParentFor(const QModelIndex& sourceParent) const
{
    if (!sourceParent.isValid())
        return { QModelIndex(), int(m_roots.size()) };
    // A pinned folder maps to its root row, so changes in it are announced there and not at its
    // childless copy.
    return { mapFromSource(sourceParent), 0 };
}

RootsProxy::Node* RootsProxy::nodeFor(Node* parent, const QModelIndex& source, int rootRow) const
{
    // Models may share an internal pointer among siblings, so the source index
    // itself tells nodes apart; nodes live until the next reset, so no index
    // handed out ever points at a freed one.
    const QModelIndex first = source.sibling(source.row(), 0);
    // The pair only narrows the search; the loop below makes the decision. A top-level source row
    // that is also a root gives two nodes with a null parent and the same source, told apart by
    // rootRow.
    const auto key = std::make_pair(parent, first.internalPointer());
    const auto range = m_nodes.equal_range(key);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second->source == first && it->second->rootRow == rootRow)
            return it->second.get();
    auto node = std::make_unique<Node>();
    node->source = QPersistentModelIndex(first);
    node->parent = parent;
    node->rootRow = rootRow;
    Node* raw = node.get();
    m_nodes.emplace(key, std::move(node));
    return raw;
}

// Null means the top level or an index of another model. Callers such as rowCount and columnCount
// treat both as the top level.
RootsProxy::Node* RootsProxy::nodeOf(const QModelIndex& proxyIndex) const
{
    return proxyIndex.isValid() && proxyIndex.model() == this ? static_cast<Node*>(proxyIndex.internalPointer())
                                                              : nullptr;
}

// The row is read from the persistent source index each time, so it follows inserts and moves
// without any node being updated. With two roots, the drive at source row 1 is proxy row 3.
int RootsProxy::proxyRow(const Node* node) const
{
    if (node->rootRow >= 0)
        return node->rootRow;
    if (!node->parent)
        return int(m_roots.size()) + node->source.row();
    return node->source.row();
}

QModelIndex RootsProxy::index(int row, int column, const QModelIndex& parent) const
{
    QAbstractItemModel* source = sourceModel();
    // The rowCount test also turns away pinned copies and parents outside column 0, since both
    // count no rows.
    if (!source || row < 0 || column < 0 || row >= rowCount(parent) || column >= columnCount(parent))
        return {};
    Node* parentNode = nodeOf(parent);
    if (!parentNode) {
        const int roots = int(m_roots.size());
        if (row < roots)
            return createIndex(row, column, nodeFor(nullptr, m_roots[row], row));
        return createIndex(row, column, nodeFor(nullptr, source->index(row - roots, 0), -1));
    }
    const QModelIndex child = source->index(row, 0, parentNode->source);
    if (!child.isValid())
        return {};
    // All columns of a row share one node; the column lives only in the index.
    return createIndex(row, column, nodeFor(parentNode, child, -1));
}

// A root's node has no parent node, so a pinned folder sits at the top level even though its
// source folder has a parent.
QModelIndex RootsProxy::parent(const QModelIndex& child) const
{
    const Node* node = nodeOf(child);
    if (!node || !node->parent)
        return {};
    return createIndex(proxyRow(node->parent), 0, node->parent);
}

int RootsProxy::rowCount(const QModelIndex& parent) const
{
    QAbstractItemModel* source = sourceModel();
    if (!source || parent.column() > 0)
        return 0;
    if (const Node* node = nodeOf(parent))
        return node->source.isValid() && !pinnedCopy(node) ? source->rowCount(node->source) : 0;
    return int(m_roots.size()) + source->rowCount();
}

int RootsProxy::columnCount(const QModelIndex& parent) const
{
    QAbstractItemModel* source = sourceModel();
    if (!source)
        return 0;
    const Node* node = nodeOf(parent);
    return source->columnCount(node ? QModelIndex(node->source) : QModelIndex());
}

bool RootsProxy::hasChildren(const QModelIndex& parent) const
{
    QAbstractItemModel* source = sourceModel();
    if (!source)
        return false;
    if (const Node* node = nodeOf(parent))
        return parent.column() == 0 && node->source.isValid() && !pinnedCopy(node) && source->hasChildren(node->source);
    return rowCount() > 0;
}

bool RootsProxy::canFetchMore(const QModelIndex& parent) const
{
    QAbstractItemModel* source = sourceModel();
    const Node* node = nodeOf(parent);
    if (!source)
        return false;
    // This must agree with fetchMore. Rows fetched for a pinned copy would appear under its root,
    // and the copy would stay empty.
    return node ? node->source.isValid() && !pinnedCopy(node) && source->canFetchMore(node->source)
                : source->canFetchMore(QModelIndex());
}

void RootsProxy::fetchMore(const QModelIndex& parent)
{
    QAbstractItemModel* source = sourceModel();
    const Node* node = nodeOf(parent);
    if (!source)
        return;
    if (node) {
        if (node->source.isValid() && !pinnedCopy(node))
            source->fetchMore(node->source);
    } else {
        source->fetchMore(QModelIndex());
    }
}

// A pinned copy and its root give the same source index. Mapping that back leads to the root, so
// the round trip from a copy does not return to it.
QModelIndex RootsProxy::mapToSource(const QModelIndex& proxyIndex) const
{
    const Node* node = nodeOf(proxyIndex);
    if (!node || !node->source.isValid())
        return {};
    return node->source.sibling(node->source.row(), proxyIndex.column());
}

QModelIndex RootsProxy::mapFromSource(const QModelIndex& sourceIndex) const
{
    if (!sourceModel() || !sourceIndex.isValid() || sourceIndex.model() != sourceModel())
        return {};
    const QModelIndex first = sourceIndex.sibling(sourceIndex.row(), 0);
    // Roots are tried before the parents, which ends the recursion early. With C:/Music pinned,
    // C:/Music/Jazz lands under the pin and C: is never visited.
    for (int i = 0; i < m_roots.size(); ++i)
        if (m_roots[i] == first)
            return createIndex(i, sourceIndex.column(), nodeFor(nullptr, first, i));
    const QModelIndex sourceParent = first.parent();
    if (!sourceParent.isValid())
        return createIndex(int(m_roots.size()) + first.row(), sourceIndex.column(), nodeFor(nullptr, first, -1));
    const QModelIndex proxyParent = mapFromSource(sourceParent);
    Node* parentNode = nodeOf(proxyParent);
    if (!parentNode)
        return {};
    return createIndex(first.row(), sourceIndex.column(), nodeFor(parentNode, first, -1));
}

} // namespace browserroots
