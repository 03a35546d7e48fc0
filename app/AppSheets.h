#pragma once
// The desktop program's own sprite sheets, stored as the toolkit's are.
#include "resources/StoredSheets.h"

namespace Art {

// The tool bar (256 x 512, run-length encoded, 12 sprites) and the application sheet
// (256 x 256, 23 sprites).
const StoredSheet& ToolbarSheet();
const StoredSheet& ApplicationSheet();

}  // namespace Art
