// Base of the embedded views: a borderless form that the host embeds into one of its container
// windows through three window messages (hv_Win.h: EmbedView, ViewHandleChanged, ViewClosing).
//
// Hooks for the concrete views (all virtual, all default to the base handling):
//  - FormCreate / FormDestroy: the concrete class calls its own FormCreate at the end of its
//    constructor and FormDestroy at the start of its destructor (a virtual call from the base's
//    constructor or destructor could not reach the override).
//  - FormShow: run on every show; an override calls the base FormShow first (it starts the
//    input-method switch).
//  - FormClose(action): the close handling; the base sends ViewClosing to a live container and
//    writes the two trace lines. An override may change the action (caNone keeps the view open).
//  - FormActivate / FormResize: run between the "in" and "Out" trace lines.
// Trace lines name the concrete class through its meta-object, so every view declares Q_OBJECT.
#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>

#include "platform/win/hv_Win.h"

class TIMEAutoSet;

// Close actions a close handler receives (the first parameter of ViewClosing).
enum TCloseAction : int { caNone = 0, caHide = 1, caFree = 2, caMinimize = 3 };

// The size pair that the first parameter of EmbedView points to: two 32-bit integers.
struct TEmbedSize {
  int32_t Width;
  int32_t Height;
};

class Tfrm_ViewBase : public QWidget {
  Q_OBJECT
 public:
  // The owner is the application object: views are top-level and hidden until embedded.
  explicit Tfrm_ViewBase(QWidget* owner = nullptr);
  ~Tfrm_ViewBase() override;

  // The container handle set by EmbedView; NoContainer before.
  hvwin::HWND32 Container() const { return container_; }
  static constexpr hvwin::HWND32 NoContainer = hvwin::HWND32(-1);
  TIMEAutoSet* IMEAutoSet() const { return ime_; }
  // The class name used in trace lines: the concrete class's meta-object name.
  QString ViewClassName() const;

  virtual void FormCreate() {}
  virtual void FormDestroy() {}

 protected:
  virtual void FormShow();
  virtual void FormClose(TCloseAction& action);
  virtual void FormActivate() {}
  virtual void FormResize() {}
  // Window-message handling; returns true when the message was handled.
  virtual bool WndProc(hvwin::WindowMessageEvent* msg);

  bool event(QEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

  // Writes one line through the host's shared-data trace; never raises.
  void WriteTraceLine(const QString& suffix);
  // Writes a whole trace line; needs no view, so it also serves after the host freed this one.
  static void WriteTraceText(const QString& line);

 private:
  void HandleEmbedView(intptr_t wParam, intptr_t lParam);
  hvwin::HWND32 container_ = NoContainer;
  TIMEAutoSet* ime_ = nullptr;
};
