#pragma once

// Texts written from the slot catalogue for skin authors: the slot
// reference document and a new Look's commented skin.lua. Built on each call.

#include "ui/skin/SlotCatalogue.h"

#include <QString>

namespace skinparts {

/** How a slot's picture may be sized and fitted; empty above slot 30. */
QString slotSizeRange(int slot);

/** The Markdown reference of every slot, "## 1. `cap`" to "## 31. `playhead`". */
QString slotsMarkdown();

/** One "--   q.<name> (<type>): <values>" line per fact of the slot. */
QString slotFactComments(const SlotDoc& slot);

/** A new Look's skin/skin.lua: every slot's part, commented out. */
QString skinLuaTemplate();

} // namespace skinparts
