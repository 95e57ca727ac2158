#include "platform/win/hv_Win.h"
#include "views/f_FrmJKJLCXView.h"
#include "views/hv_ViewFactory.h"

// Top-level and hidden until the host embeds it; the application window owns it.
QWidget* CreateTfrmJKJLCXView() { return new TfrmJKJLCXView(hvwin::ApplicationWindow()); }
