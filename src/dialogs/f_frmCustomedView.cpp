#include "dialogs/f_frmCustomedView.h"

Tfrm_CustomedViewer::Tfrm_CustomedViewer(QWidget* owner) : Tfrm_ViewBase(owner) {}
Tfrm_CustomedViewer::~Tfrm_CustomedViewer() = default;
