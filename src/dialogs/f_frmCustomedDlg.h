// The direct base of every dialog of the module: Tfrm_DlgBase, 798 wide and centred on the screen,
// with border lines under the title and over the bottom bar, and a soft drop shadow drawn by a
// separate window (TFormShadow), enabled on show and freed with the dialog. Where no compositing
// manager blends translucent windows, the dialog draws a 1-pixel outline instead and shows no
// shadow window (its transparent band would show black).
#pragma once

#include <memory>

#include "dialogs/f_frmDlgBase.h"

class TFormShadow;

class Tfrm_CustomedDlg : public Tfrm_DlgBase {
  Q_OBJECT
 public:
  static constexpr int OutlineWidth = 1;
  static inline const QColor OutlineColour{0xB4, 0xB8, 0xC1};

  explicit Tfrm_CustomedDlg(QWidget* owner = nullptr);
  ~Tfrm_CustomedDlg() override;

  int ShowModal() override;
  TFormShadow* Shadow() const { return shadow_.get(); }
  bool ModalFlag() const { return modal_; }
  // Centres the dialog on its screen's available area.
  void CentreOnScreen();
  // True while the dialog draws its own outline (decided on every show).
  bool Outlined() const;

  // The application's main form: its main window (a QMainWindow at the top level; the one of the
  // application window when there are several), or null when it has none.
  static QWidget* MainForm();

 protected:
  void FormCreate() override;
  void FormShow() override;
  virtual void FormDestroy();

 private:
  std::unique_ptr<TFormShadow> shadow_;
  QWidget* outline_ = nullptr;
  bool modal_ = false;
};
