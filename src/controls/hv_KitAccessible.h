// Accessibility of the kit's own-drawn widgets that have no Qt counterpart: pictures are
// graphics named by their accessible name or tool tip, the hint bubble is a tool tip that reads
// its text. The kit's buttons, edits, labels, drop-downs and check boxes derive from Qt's own
// and speak through Qt's interfaces (names from captions and buddy labels).
#pragma once

namespace hv {

// Registers the factory (once; further calls do nothing).
void InstallKitAccessibility();

}  // namespace hv
