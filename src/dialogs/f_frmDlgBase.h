// Base of the module's dialogs: borderless and modal, with its own title bar (drag, double-click
// maximise to the work area, close button) and a bottom bar.
//
// Layout: pnl_Titile (44 high) at the top, pnl_Bottom (56 high) at the bottom and pnlClient
// between them; subclasses place their controls in pnlClient and their buttons in pnl_Bottom
// (absolute positions). Hiding pnl_Titile or pnl_Bottom gives their height to pnlClient.
// SetClientSize sets the whole client (title and bottom bars included).
//
// Hooks (virtual): FormCreate is run by the base constructor for the base's own part; subclasses
// do their own creation in their constructors. FormShow runs on every show (call the base first:
// it starts the input-method switch). FormClose runs when the dialog closes.
//
// ShowModal runs the dialog modally between two RefreshModalState calls of the host's shared data
// (the second also when the run raises; the error then goes on to the caller) and returns the
// modal result: mrNone (0) when closed by other means, or what ModalResult was set to.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QRect>

class TIMEAutoSet;
class TKitPanel;
class TKitLabel;
class TKitImageButton;

enum TModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

class Tfrm_DlgBase : public QDialog {
  Q_OBJECT
 public:
  // The owner window defaults to the platform layer's application window.
  explicit Tfrm_DlgBase(QWidget* owner = nullptr);
  ~Tfrm_DlgBase() override;

  virtual int ShowModal();
  // Closes the dialog with the result (like setting a form's modal result).
  void SetModalResult(int result);
  int ModalResult() const { return result(); }

  void SetTitle(const QString& title);
  QString Title() const;
  void SetClientSize(int width, int height);

  // Title-bar handlers; BindTitleBar makes another widget (a label of a subclass) act as title.
  void pnl_TitileMouseDown(QMouseEvent* e);
  void pnl_TitileDblClick();
  void btn_CloseClick();
  void FitToWorkArea();
  void BindTitleBar(QWidget* w);
  bool IsMaximisedByTitle() const { return maximised_; }

  TKitPanel* pnl_Titile = nullptr;
  TKitImageButton* btn_SysTitile = nullptr;
  TKitLabel* lblSysTitle = nullptr;
  TKitPanel* pnlSysTools = nullptr;
  TKitImageButton* btn_Restore = nullptr;
  TKitImageButton* btn_Max = nullptr;
  TKitImageButton* btn_Close = nullptr;
  TKitPanel* pnlClient = nullptr;
  TKitPanel* pnl_Bottom = nullptr;
  TIMEAutoSet* IMEAutoSet() const { return ime_; }

 protected:
  virtual void FormCreate();
  virtual void FormShow();
  virtual void FormClose() {}
  // The modal run itself (exec); a separate hook so that a failing run can be exercised.
  virtual int RunModal();
  // Positions of the title bar's children; called on every resize.
  virtual void LayoutTitle();

  bool eventFilter(QObject* watched, QEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void done(int r) override;

 private:
  void RefreshModalStateSafe();
  // "[Class.handler]": the record of a failure in one of the dialog's handlers.
  QString HandlerTag(const char* handler) const;
  TIMEAutoSet* ime_ = nullptr;
  bool maximised_ = false;
  QRect normalGeometry_;
  bool manualDrag_ = false;
  QPoint dragOffset_;
};
