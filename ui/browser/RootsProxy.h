#pragma once
// The file tree's roots: a proxy over a file-system model whose top level
// lists the root folders first and then the source's own top level; below
// them the source's folders as they are. Source changes are passed on in
// proxy terms. [[ gui_thread ]]

#include <QAbstractProxyModel>
#include <QList>
#include <QPersistentModelIndex>

#include <map>
#include <memory>
#include <utility>

namespace browserroots {

class RootsProxy : public QAbstractProxyModel
{
    Q_OBJECT
public:
    explicit RootsProxy(QObject* parent = nullptr);
    ~RootsProxy() override;

    void setSourceModel(QAbstractItemModel* source) override;
    /** The root folders shown first at the top level. */
    void setRoots(const QList<QModelIndex>& roots);
    QList<QPersistentModelIndex> roots() const { return m_roots; }
    /** True for the source's top level, a root or anything below one (at most 64 levels up). */
    bool insideRoots(const QModelIndex& sourceIndex) const;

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

    QList<QPersistentModelIndex> m_roots;
    mutable std::multimap<std::pair<Node*, const void*>, std::unique_ptr<Node>> m_nodes;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace browserroots
