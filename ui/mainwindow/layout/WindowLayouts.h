#pragma once

// Choosing a window layout: the active built-in layout and layout package
// settings, and the built-in layouts by name.

#include "ui/theme/LayoutIO.h"

#include <QString>

#include <optional>

/** "layout/builtIn", empty when absent. */
QString activeBuiltInLayout();

/** Stores the name under "layout/builtIn"; an empty name removes the key. */
void setActiveBuiltInLayout(const QString& name);

/** "packages/activeLayout", empty when absent. */
QString activePackageLayoutId();

namespace Packages {
/** Stores the id under "packages/activeLayout"; an empty id removes the key. */
void setActiveLayoutId(const QString& id);
} // namespace Packages

/** The built-in layout of exactly that name; none for an empty or unknown name. */
std::optional<LayoutIO::NamedLayout> findBuiltInLayout(const QString& name);
