#pragma once

class QAbstractScrollArea;

namespace vistrel {

// Draws the scroll bars of area with a handle darker than its track. The platform's light
// handle on a darker track reads as a bar scrolled to the far end while the content shows its
// top-left corner.
void ShowScrollHandles(QAbstractScrollArea* area);

}  // namespace vistrel
