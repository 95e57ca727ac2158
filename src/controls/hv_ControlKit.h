// Control kit set-up shared by every screen, and the controls drawn in the module's style.
//
// Every control sets an accessible name from its caption (or from SetAccessibleCaption), takes the
// keyboard focus by Tab where a user acts on it, and is drawn with sharp corners in the module's
// colours. Positions and sizes are the caller's: screens place controls absolutely.
//
// The whole kit in one include: the shared style and every control, each in its own file pair.
#pragma once

#include "controls/hv_KitButton.h"
#include "controls/hv_KitCheckBox.h"
#include "controls/hv_KitComboBox.h"
#include "controls/hv_KitEdit.h"
#include "controls/hv_KitImage.h"
#include "controls/hv_KitImageButton.h"
#include "controls/hv_KitLabel.h"
#include "controls/hv_KitMemo.h"
#include "controls/hv_KitPanel.h"
#include "controls/hv_KitRadioButton.h"
#include "controls/hv_KitStyle.h"
