#include "views/hv_ViewFactory.h"

#include "platform/win/hv_Win.h"
#include "views/f_FrmSFXYJSView.h"
#include "views/f_FrmSMJSView.h"
#include "views/f_FrmYHDCXJSView.h"
#include "views/f_FrmYLJSView.h"

// Views are top-level and hidden until the host embeds them; the application window owns them.
QWidget* CreateTfrmSFXYJSView() { return new TfrmSFXYJSView(hvwin::ApplicationWindow()); }
QWidget* CreateTfrmYHDCXJSView() { return new TfrmYHDCXJSView(hvwin::ApplicationWindow()); }
QWidget* CreateTfrmYLJSView() { return new TfrmYLJSView(hvwin::ApplicationWindow()); }
QWidget* CreateTfrmSMJSView() { return new TfrmSMJSView(hvwin::ApplicationWindow()); }
