// The direct base of the payment views; adds nothing to Tfrm_ViewBase.
#pragma once

#include "dialogs/f_frmViewBase.h"

class Tfrm_CustomedViewer : public Tfrm_ViewBase {
  Q_OBJECT
 public:
  explicit Tfrm_CustomedViewer(QWidget* owner = nullptr);
  ~Tfrm_CustomedViewer() override;
};
