#pragma once
// The file tree's roots: a proxy over a file-system model whose top level
// lists the pinned folders first and then the source's own top level (the
// drives); below them the source's folders as they are. A pinned folder met
// again inside a drive's tree shows no children there (they are under its
// pin), so every source folder has one place in the proxy. Source changes are
// passed on in proxy terms at any depth. [[ gui_thread ]]

#include <QAbstractProxyModel>
#include <QList>
#include <QPersistentModelIndex>
#include <QStringList>

#include <map>
#include <memory>
#include <utility>

class QFileSystemModel;

namespace browserroots {

class RootsProxy : public QAbstractProxyModel
{
    Q_OBJECT
public:
    explicit RootsProxy(QObject* parent = nullptr);
    ~RootsProxy() override;

    void setSourceModel(QAbstractItemModel* source) override;
    /** Over the model (made the source when it differs), the folders pinned on
        top: cleaned, each once (case aside), existing folders only, never a
        drive root. Resets the model. */
    void setRoots(QFileSystemModel* model, const QStringList& folders);
    /** The same with source indexes (invalid ones and repeats left out). */
    void setRoots(const QList<QModelIndex>& roots);
    QList<QPersistentModelIndex> roots() const { return m_roots; }
    /** Whether a source change under the index is passed on: the source's top
        level, or an index of the source that reaches the top level or a root
        within 64 steps up. */
    bool insideRoots(const QModelIndex& sourceIndex) const;
    /** True for a pinned folder's row inside a drive's tree (it has no children there). */
    bool isPinnedCopy(const QModelIndex& proxyIndex) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;

    bool insertSkip = false;
    bool removeSkip = false;

private:
    struct Node {
        QPersistentModelIndex source; // column 0
        Node* parent = nullptr;       // null at the top level
        int rootRow = -1;             // the root's position, or -1
    };
    Node* nodeFor(Node* parent, const QModelIndex& source, int rootRow) const;
    Node* nodeOf(const QModelIndex& proxyIndex) const;
    int proxyRow(const Node* node) const;
    /** The proxy parent for rows of a source parent, and the row shift. */
    std::pair<QModelIndex, int> proxyParentFor(const QModelIndex& sourceParent) const;
    void dropNodes();
    bool pinnedCopy(const Node* node) const;
    QList<QPersistentModelIndex> mappedParents(const QList<QPersistentModelIndex>& sourceParents) const;

    QList<QPersistentModelIndex> m_roots;
    mutable std::multimap<std::pair<Node*, const void*>, std::unique_ptr<Node>> m_nodes;
    QList<QMetaObject::Connection> m_connections;
    QModelIndexList m_layoutProxy;
    QList<Node*> m_layoutNodes;
};

} // namespace browserroots
