// The direct base of every dialog of the module: Tfrm_DlgBase, 798 wide and centred on the screen,
// with border lines under the title and over the bottom bar, and a soft drop shadow drawn by a
// separate window (TFormShadow), enabled on show and freed with the dialog.
#pragma once

#include <memory>

#include "dialogs/f_frmDlgBase.h"

class TFormShadow;

class Tfrm_CustomedDlg : public Tfrm_DlgBase {
  Q_OBJECT
 public:
  explicit Tfrm_CustomedDlg(QWidget* owner = nullptr);
  ~Tfrm_CustomedDlg() override;

  int ShowModal() override;
  TFormShadow* Shadow() const { return shadow_.get(); }
  bool ModalFlag() const { return modal_; }
  // Centres the dialog on its screen's available area.
  void CentreOnScreen();

 protected:
  void FormCreate() override;
  void FormShow() override;
  virtual void FormDestroy();

 private:
  std::unique_ptr<TFormShadow> shadow_;
  bool modal_ = false;
};
