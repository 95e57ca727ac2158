// Accessibility of the search box and the month picker: both are announced as combo boxes
// (a field with a drop-down) with their label's name, the shown text as value, the error mark's
// message as the description (else the text shown while empty), and an action that opens the
// drop-down.
// The picker's inner field carries the picker's name.
#pragma once

namespace hv {

// Registers the factory (once; further calls do nothing). Also done when the library's object
// holding it is linked in, so an explicit call is only needed where nothing else refers to it.
void InstallInputAccessibility();

}  // namespace hv
