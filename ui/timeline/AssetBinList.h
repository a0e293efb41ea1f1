#pragma once
// The sample list of the left sidebar: one row per audio file of the project.

#include <QListWidget>

class AssetBinList : public QListWidget
{
public:
    /** Item data of the rows. */
    enum Role {
        PathRole = Qt::UserRole,          // the file path
        GroupKeyRole = Qt::UserRole + 63, // the group the row belongs to
        GroupHeaderRole = Qt::UserRole + 64,
        GroupCollapsedRole = Qt::UserRole + 65,
        GroupCountRole = Qt::UserRole + 66,
    };

    explicit AssetBinList(QWidget* parent = nullptr) : QListWidget(parent) {}
};
