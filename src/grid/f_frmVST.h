// Grid frame: the visual container of a grid. It holds the main list, the one-row footer list
// under it, a select-all box over the first header cell, and two flat scroll bars of its own.
// The lists draw no bars; the frame computes the content extents, shows a bar only when the
// content does not fit, and keeps bars and list offsets in step (the footer scrolls sideways with
// the main list).
#pragma once

#include <QCheckBox>
#include <QColor>
#include <QFrame>
#include <QPixmap>
#include <QScrollBar>
#include <QWidget>
#include <functional>

#include "controls/hv_ControlKit.h"
#include "grid/f_frmVSTPanel.h"
#include "grid/f_frmVSTSelectAllBox.h"
#include "platform/vlist/hv_VirtualList.h"

// Frame messages, delivered as hvwin::WindowMessageEvent to the frame.
constexpr uint32_t VSTM_EDITCELL = 0x070A;  // wParam row, lParam column
constexpr uint32_t VSTM_RELAYOUT = 0x070C;

class TVSTFrame : public QWidget {
  Q_OBJECT
 public:
  explicit TVSTFrame(QWidget* owner = nullptr);
  ~TVSTFrame() override;

  // Layout pieces, public for the grid viewer and tests.
  TVSTPanel* VBarPanel = nullptr;
  QScrollBar* RangeBar1 = nullptr;  // vertical
  TVSTPanel* VBarTopPanel = nullptr;
  TVSTPanel* VBarBottomPanel = nullptr;
  TVSTPanel* MainAreaPanel = nullptr;
  QScrollBar* RangeBar2 = nullptr;  // horizontal
  TVSTPanel* ListPanel = nullptr;
  hvvl::TVirtualList* vstMain = nullptr;
  TVSTPanel* pnl1 = nullptr;
  hvvl::TVirtualList* vstFooter = nullptr;
  TVSTSelectAllBox* chkSelectAll = nullptr;

  void ClearAll();
  void Relayout();
  void ComputeExtents();
  void UpdateHorizontalBar();
  void UpdateVerticalBar();
  void SetSelectAllVisible(bool visible, QColor color);
  int GetHScrollPos() const;
  void SetHScrollPos(int pos);
  // Unticks the select-all box without running its click action.
  void SetSelectAllChecked(bool checked);

  int ContentWidth() const { return contentWidth_; }
  int ContentHeight() const { return contentHeight_; }
  // Visibility as the frame decided it (independent of whether the frame itself is shown).
  bool VBarVisible() const { return vbarShown_; }
  bool HBarVisible() const { return hbarShown_; }
  bool FooterShown() const { return footerShown_; }
  // The footer's visibility as the frame lays it out (views hide it).
  void SetFooterShown(bool shown);
  int RelayoutPosts() const { return relayoutPosts_; }  // VSTM_RELAYOUT posted so far

  std::function<void(QObject* sender)> OnBeforeSelectAll;
  std::function<void(QObject* sender)> OnAfterSelectAll;

  // The folder the select-all pictures are read from (beside the host executable).
  static QString PictureFolder();
  // Loads "MulSelect1.png" (unticked) and "MulSelect2.png" (ticked) from a folder, each only
  // when it exists; the box keeps its default look without both. On a scaled screen
  // "MulSelect1@2x.png" / "MulSelect2@2x.png" are taken instead where they exist.
  void LoadSelectAllPictures(const QString& folder);

 protected:
  bool event(QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void LayoutChildren();
  void OnVBarChange(int value);
  void OnHBarChange(int value);
  void OnMainWheel(QWheelEvent* e, bool& handled);
  void OnFooterWheel(QWheelEvent* e, bool& handled);
  void OnMainScroll();
  void OnFooterScroll();
  void OnMainColumnResize(int column);
  void SelectAllClick();
  void HandleRelayout();
  void EndEditing();
  void PostRelayout();

  bool scrolling_ = false;
  bool syncing_ = false;
  bool relayouting_ = false;
  int contentWidth_ = 0;
  int contentHeight_ = 0;
  bool vbarShown_ = false;
  bool hbarShown_ = false;
  bool footerShown_ = true;
  int relayoutPosts_ = 0;
  bool relayoutPending_ = false;
  int mainWidthExtra_ = 0;
};
