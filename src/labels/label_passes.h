// The label passes: pass 1 adds each line's label to the LabelTable, pass 2
// gives it its address, and pass 3 finds it again to check where it stands.
#pragma once

#include <string_view>

#include "core/label_table.h"

namespace kestral {

/// Pass 1: adds the line's label, or stops with "Duplicate label".
void DefineLabel();
/// Pass 2: gives the line's label the current LocationCounter, unless it is an equate.
void PlaceLabel();
/// The first entry named `name`, or nullptr.
LabelEntry* FindLabel(std::string_view name);
/// The entry of the current line's label, or nullptr. It is looked for first
/// after the entry found last: the lines' labels come in every pass in the
/// order pass 1 added them.
LabelEntry* FindLineLabel();

}  // namespace kestral
