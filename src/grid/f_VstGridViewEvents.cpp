/*
 * Puts the owner's editor callback in place before the grid attaches its handler.
 */
#include "grid/f_VstGridViewEvents.h"

#include "grid/f_VstGridView.h"

void TVSTEvents::SetOnCreateEditor(TCreateEditorEvent ev) {
  OnCreateEditor = std::move(ev);
  grid_->AttachCreateEditor();
}
