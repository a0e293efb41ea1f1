#pragma once

// The header toolbar's cell ids: which ones exist, which go into capsules,
// and the hover-name mark on the widgets that show them.

#include <QString>
#include <QStringList>

class QWidget;

/** The 25 cell ids in catalogue order. */
const QStringList& headerCellCatalogue();

/** True for "page." followed by at least one character. */
bool isPageCellId(const QString& id);

/** "transport." and "view." ids, "separator" and page cells go into capsules. */
bool isCapsuleCellId(const QString& id);

/** Sets "morvellanHoverTipZone" on the widget, creating the hover-tip controller first. */
void markHoverTipZone(QWidget* widget);
