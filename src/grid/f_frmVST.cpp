/*
 * Arranges a main list, a footer list and two scroll bars in one widget and decides which bars are
 * shown. A resize or a footer switch lays the children out at once and posts a message; its
 * handler measures the content again and settles the bars. LayoutChildren turns the stored
 * visibility flags into geometry, so a method that changes a flag calls it afterwards. Scrolling
 * runs both ways, from bars to lists and from lists to bars, and two flags keep one direction from
 * setting off the other. List offsets are the negated bar values.
 */
#include "grid/f_frmVST.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QWheelEvent>
#include <algorithm>

#include "entry/hv_ServiceAccess.h"
#include "platform/win/hv_Win.h"

namespace {
constexpr int kBarWidth = 10;
// Two pixels wider than the bar: RangeBar1 sits at x = 1, which leaves one pixel free on each side
// and keeps the panel's right outline uncovered.
constexpr int kVBarPanelWidth = 12;
constexpr int kPnl1Height = 5;
constexpr int kListBorder = 1;  // ListPanel's own outline: the grid's outer edge
const QColor kFrameLine(0xE0, 0xE0, 0xE0);

const char* kBarStyle =
    "QScrollBar { background: #F4F6F9; border: none; margin: 0; }"
    "QScrollBar::handle { background: #C4C6CF; border-radius: 4px; min-width: 24px; min-height: 24px; }"
    "QScrollBar::handle:hover { background: #A8ABB5; }"
    "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }"
    "QScrollBar::add-page, QScrollBar::sub-page { background: none; }";

// Qt bars run from 0 to maximum - page; the frame speaks in content maximum and page size.
void ApplyBar(QScrollBar* bar, int maximum, int page) {
  page = std::max(page, 1);
  bar->setPageStep(page);
  bar->setRange(0, std::max(0, maximum - page));
}
}  // namespace

QString TVSTFrame::PictureFolder() {
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("AppModules/MRVKHD/image/Tradition"));
}

TVSTFrame::TVSTFrame(QWidget* owner) : QWidget(owner) {
  resize(980, 680);
  setAutoFillBackground(false);

  MainAreaPanel = new TVSTPanel(this);
  ListPanel = new TVSTPanel(MainAreaPanel);
  ListPanel->SetBorders(true, true, true, true, kFrameLine);
  vstMain = new hvvl::TVirtualList(ListPanel);
  vstMain->setObjectName(QStringLiteral("vstMain"));
  vstMain->setAccessibleName(QStringLiteral("vstMain"));
  pnl1 = new TVSTPanel(ListPanel);
  pnl1->SetBackground(Qt::white);
  pnl1->SetBorders(false, false, false, true, kFrameLine);
  vstFooter = new hvvl::TVirtualList(ListPanel);
  vstFooter->setObjectName(QStringLiteral("vstFooter"));
  vstFooter->setAccessibleName(QStringLiteral("vstFooter"));
  chkSelectAll = new TVSTSelectAllBox(ListPanel);
  // Centres the 14 pixel box in the 36 pixel header set below: (36 - 14) / 2 = 11. HandleRelayout
  // moves it later if it is shown.
  chkSelectAll->move(6, 11);
  chkSelectAll->hide();
  RangeBar2 = new QScrollBar(Qt::Horizontal, MainAreaPanel);
  RangeBar2->setStyleSheet(QString::fromLatin1(kBarStyle));
  RangeBar2->setFixedHeight(kBarWidth);
  RangeBar2->setPageStep(100);
  RangeBar2->hide();

  VBarPanel = new TVSTPanel(this);
  VBarPanel->SetBorders(false, true, true, true, kFrameLine);
  VBarPanel->SetBackground(QColor(0xF4, 0xF6, 0xF9));
  VBarTopPanel = new TVSTPanel(VBarPanel);
  VBarBottomPanel = new TVSTPanel(VBarPanel);
  RangeBar1 = new QScrollBar(Qt::Vertical, VBarPanel);
  RangeBar1->setStyleSheet(QString::fromLatin1(kBarStyle));
  RangeBar1->setFixedWidth(kBarWidth);
  RangeBar1->setPageStep(100);
  VBarPanel->hide();
  VBarPanel->raise();
  RangeBar2->raise();

  // Main list: flat look, 36 header, 20 rows, selection colours, edit delay.
  vstMain->SetHeaderHeight(36);
  vstMain->SetDefaultNodeHeight(20);
  vstMain->SetVerticalStep(18);
  vstMain->SetEditDelay(200);
  vstMain->SetCheckSupport(true);
  auto& mc = vstMain->Colors();
  mc.focusedSelection = mc.focusedSelectionBorder = mc.unfocusedSelection = mc.unfocusedSelectionBorder = QColor(0xE5, 0xF7, 0xDF);
  mc.gridLine = QColor(0xE0, 0xE0, 0xE0);
  vstMain->SetGridLines(true, true);

  // Footer: one root row, 36 high, no header, selection invisible.
  vstFooter->SetHeaderVisible(false);
  vstFooter->SetDefaultNodeHeight(36);
  vstFooter->setFixedHeight(36);
  vstFooter->SetRootNodeCount(1);
  vstFooter->SetMargin(0);
  vstFooter->SetHorizontalStep(1);
  auto& fc = vstFooter->Colors();
  fc.background = fc.focusedSelection = fc.focusedSelectionBorder = fc.unfocusedSelection = fc.unfocusedSelectionBorder =
      QColor(0xF0, 0xFB, 0xFF);
  fc.gridLine = QColor(0xEC, 0xE9, 0xD8);
  vstFooter->SetGridLines(false, true);

  LoadSelectAllPictures(PictureFolder());

  // Slots run inside Qt's signal delivery: nothing may leave them.
  connect(RangeBar1, &QScrollBar::valueChanged, this,
          [this](int v) { LogFailures(QStringLiteral("[TVSTFrame.RangeBar1Change]"), [&] { OnVBarChange(v); }); });
  connect(RangeBar2, &QScrollBar::valueChanged, this,
          [this](int v) { LogFailures(QStringLiteral("[TVSTFrame.RangeBar2Change]"), [&] { OnHBarChange(v); }); });
  connect(chkSelectAll, &QCheckBox::clicked, this,
          [this] { LogFailures(QStringLiteral("[TVSTFrame.chkSelectAllClick]"), [&] { SelectAllClick(); }); });
  vstMain->OnMouseWheel = [this](hvvl::TVirtualList*, QWheelEvent* e, bool& handled) { OnMainWheel(e, handled); };
  vstFooter->OnMouseWheel = [this](hvvl::TVirtualList*, QWheelEvent* e, bool& handled) { OnFooterWheel(e, handled); };
  vstMain->OnScroll = [this](hvvl::TVirtualList*, int, int) { OnMainScroll(); };
  vstFooter->OnScroll = [this](hvvl::TVirtualList*, int, int) { OnFooterScroll(); };
  vstMain->OnColumnResize = [this](hvvl::TVirtualList*, int column) { OnMainColumnResize(column); };

  // Comes last because it touches every child created above and reads the header and footer
  // heights set there.
  LayoutChildren();
}

// The child widgets are deleted by the QWidget base destructor, when this class's own members are
// already gone, so a list callback arriving that late would use a dead frame.
TVSTFrame::~TVSTFrame() {
  // Children go with the frame; stop list callbacks that point back here first.
  if (vstMain) {
    vstMain->OnMouseWheel = nullptr;
    vstMain->OnScroll = nullptr;
    vstMain->OnColumnResize = nullptr;
  }
  if (vstFooter) {
    vstFooter->OnMouseWheel = nullptr;
    vstFooter->OnScroll = nullptr;
  }
}

void TVSTFrame::LoadSelectAllPictures(const QString& folder) {
  // On a scaled screen the @2x drawing beside a picture is taken where there is one.
  const bool hi = chkSelectAll->devicePixelRatioF() > 1.0;
  // Read as images: QPixmap::load answers from the pixmap cache for a file of the same name,
  // size and modification second, so a picture replaced in place could show the old one.
  const auto Read = [](const QString& path) {
    QImage image;
    // A missing or unreadable file gives a null pixmap, which is how the box learns that it has to
    // draw its own look.
    return QFileInfo::exists(path) && image.load(path) ? QPixmap::fromImage(image) : QPixmap();
  };
  const auto Load = [&](const QString& name) {
    const QDir dir(folder);
    if (hi) {
      QPixmap p = Read(dir.filePath(name + QStringLiteral("@2x.png")));
      if (!p.isNull()) {
        // Makes the double-size picture count as normal size: 28 pixels are drawn as 14. Without
        // the ratio it would come out twice as large as the box.
        p.setDevicePixelRatio(2.0);
        return p;
      }
    }
    return Read(dir.filePath(name + QStringLiteral(".png")));
  };
  chkSelectAll->SetPictures(Load(QStringLiteral("MulSelect1")), Load(QStringLiteral("MulSelect2")));
}

// Places the children from the stored flags and decides nothing itself. With a frame of 980 x 680,
// both bars and a 36 pixel footer, the main area is 968 wide and ListPanel 670 high; inside the
// outline that leaves 966 x 668, and the main list gets 668 - 36 - 5 = 627 of the height.
void TVSTFrame::LayoutChildren() {
  int w = width(), h = height();
  int mainW = vbarShown_ ? std::max(0, w - kVBarPanelWidth) : w;
  MainAreaPanel->setGeometry(0, 0, mainW, h);
  VBarPanel->setGeometry(mainW, 0, kVBarPanelWidth, h);
  VBarPanel->setVisible(vbarShown_);
  int hbarH = hbarShown_ ? kBarWidth : 0;
  RangeBar2->setGeometry(0, h - kBarWidth, mainW, kBarWidth);
  RangeBar2->setVisible(hbarShown_);
  ListPanel->setGeometry(0, 0, mainW, h - hbarH);
  // The lists fill the panel inside its outline, as aligned children of a bordered panel do.
  const int b = kListBorder;
  int lw = std::max(0, ListPanel->width() - 2 * b), lh = std::max(0, ListPanel->height() - 2 * b);
  int footerH = footerShown_ ? vstFooter->height() : 0;
  int pnlH = footerShown_ && footerH > 0 ? kPnl1Height : 0;
  // The extra width is nonzero only during the first step of HandleRelayout.
  vstMain->setGeometry(b, b, lw + mainWidthExtra_, std::max(0, lh - footerH - pnlH));
  pnl1->setGeometry(b, b + vstMain->height(), lw, pnlH);
  pnl1->setVisible(pnlH > 0);
  vstFooter->setGeometry(b, b + lh - footerH, lw, footerH);
  vstFooter->setVisible(footerShown_);
  chkSelectAll->raise();
  // Vertical bar panel: spacer on top as high as the header, bar, spacer for the horizontal bar.
  int topH = std::max(0, vstMain->HeaderHeight() - 1);
  VBarTopPanel->setGeometry(0, 0, kBarWidth, topH);
  // isVisibleTo asks whether the spacer would show if its parent did. Plain isVisible would be
  // false whenever the bar panel or the frame is hidden, and the bar length would be wrong.
  int bottomH = VBarBottomPanel->isVisibleTo(VBarPanel) ? std::max(0, kBarWidth - 1) : 0;
  VBarBottomPanel->setGeometry(0, h - bottomH, kVBarPanelWidth, bottomH);
  // The bar spans the rows only: for a height of 680, a header of 36, both bars and a 36 pixel
  // footer it is 680 - 35 - 9 - 36 - 1 = 599 long.
  RangeBar1->setGeometry(1, topH, kBarWidth, std::max(0, h - topH - bottomH - footerH - 1));
}

void TVSTFrame::SetFooterShown(bool shown) {
  footerShown_ = shown;
  LayoutChildren();
  PostRelayout();
}

void TVSTFrame::ClearAll() {
  vstMain->Clear();
  SetSelectAllChecked(false);
}

void TVSTFrame::SetSelectAllChecked(bool checked) {
  // Keeps the box's signals from reaching any listener while the code sets the tick; the block
  // ends with the method.
  QSignalBlocker block(chkSelectAll);
  chkSelectAll->setChecked(checked);
}

// The order matters: both bar methods compare against the extents, and the vertical one takes its
// height from the horizontal bar's new state. The view returns to the top left, so a caller that
// wants to keep the sideways position has to read GetHScrollPos before and set it again after.
void TVSTFrame::Relayout() {
  ComputeExtents();
  UpdateHorizontalBar();
  UpdateVerticalBar();
}

void TVSTFrame::ComputeExtents() {
  // Flat rows: the root's children are all the rows shown.
  int shown = vstMain->RootNodeCount();
  // Each row counts two pixels more than the default height: 100 rows of 20 make 2200.
  contentHeight_ = shown * (vstMain->DefaultNodeHeight() + 2);
  contentWidth_ = vstMain->ContentWidth();
}

void TVSTFrame::UpdateHorizontalBar() {
  bool needed;
  if (vbarShown_) {
    // Relies on the vertical bar's state from the previous pass. Content 970 wide fits a 980 frame
    // without that bar, but not the 968 left beside it.
    needed = width() - kVBarPanelWidth < contentWidth_;
    if (needed) {
      hbarShown_ = true;
      ApplyBar(RangeBar2, contentWidth_, RangeBar2->pageStep());
      RangeBar2->setValue(0);
      vstFooter->SetBorderEdges(true, false, false, false);
      VBarBottomPanel->setVisible(true);
    } else {
      hbarShown_ = false;
      vstFooter->SetBorderEdges(true, false, false, true);
      VBarBottomPanel->setVisible(false);
    }
    vstMain->SetBorderEdges(true, true, false, true);
  } else {
    needed = width() < contentWidth_;
    if (needed) {
      hbarShown_ = true;
      ApplyBar(RangeBar2, contentWidth_, vstMain->width());
      RangeBar2->setValue(0);
      vstFooter->SetBorderEdges(true, false, true, false);
    } else {
      hbarShown_ = false;
      vstFooter->SetBorderEdges(true, false, true, true);
    }
    vstMain->SetBorderEdges(true, true, true, true);
  }
  LayoutChildren();
  int clientH = std::max(1, vstMain->height() - vstMain->HeaderHeight());
  ApplyBar(RangeBar1, contentHeight_, clientH);
  RangeBar1->setValue(0);
  RangeBar1->setSingleStep(vstMain->DefaultNodeHeight());
  // A page never gets shorter than one row, even when the list is nearly squeezed away: a client
  // height of 10 with rows of 20 gives a page of 20. The range is then set again, since it was
  // computed from the smaller page.
  RangeBar1->setPageStep(std::max(clientH, vstMain->DefaultNodeHeight()));
  ApplyBar(RangeBar1, contentHeight_, RangeBar1->pageStep());
}

void TVSTFrame::UpdateVerticalBar() {
  bool wasVisible = vbarShown_;
  int footerH = footerShown_ ? vstFooter->height() : 0;
  // With a frame height of 680, a header of 36 and a footer of 36 this is 608, or 598 once the
  // horizontal bar is taken off. Content exactly as high as the space counts as fitting.
  int avail = height() - vstMain->HeaderHeight() - footerH;
  if (hbarShown_) {
    avail -= kBarWidth;
    if (avail < contentHeight_) {
      vbarShown_ = true;
      VBarBottomPanel->setVisible(true);
      vstMain->SetBorderEdges(true, true, false, true);
      vstFooter->SetBorderEdges(true, false, false, false);
    } else {
      vbarShown_ = false;
      vstMain->SetBorderEdges(true, true, true, true);
      vstFooter->SetBorderEdges(true, false, true, false);
    }
  } else {
    if (avail < contentHeight_) {
      vbarShown_ = true;
      VBarBottomPanel->setVisible(false);
      vstMain->SetBorderEdges(true, true, false, true);
      vstFooter->SetBorderEdges(true, false, false, true);
    } else {
      vbarShown_ = false;
      vstMain->SetBorderEdges(true, true, true, true);
      vstFooter->SetBorderEdges(true, false, true, true);
    }
  }
  LayoutChildren();
  RangeBar2->setValue(0);
  // Read after LayoutChildren, so the width already allows for the vertical bar. Content of 1200
  // in a list 966 wide gives a range of 0 to 234.
  int page = std::max(1, vstMain->width());
  ApplyBar(RangeBar2, contentWidth_, page);
  int cols = vstMain->ColumnCount();
  // One arrow step is the average column share of the visible width, 966 / 6 = 161 for six
  // columns. The check avoids dividing by zero in a list without columns.
  if (cols > 0) RangeBar2->setSingleStep(std::max(1, vstMain->width() / cols));
  // A vertical bar that appears or goes changes the width the horizontal bar was judged by, so
  // another pass is posted. Inside HandleRelayout this is held back, or a layout that flips on
  // each pass would post messages forever.
  if (!relayouting_ && wasVisible != vbarShown_) PostRelayout();
}

void TVSTFrame::PostRelayout() {
  ++relayoutPosts_;
  hvwin::PostMessage(hvwin::HandleOf(this), VSTM_RELAYOUT, 0, 0);
}

void TVSTFrame::HandleRelayout() {
  relayouting_ = true;
  // Lays the list out two pixels wider and then lets Relayout return it to its real width, so the
  // list goes through a size change even when the frame's size is the same as before.
  mainWidthExtra_ = 2;
  LayoutChildren();
  mainWidthExtra_ = 0;
  Relayout();
  LayoutChildren();
  // Centres the box in a height of 44, which puts a 14 pixel box at y = 15; x is left alone.
  if (chkSelectAll->isVisibleTo(ListPanel)) chkSelectAll->move(chkSelectAll->x(), (44 - chkSelectAll->height()) / 2);
  relayouting_ = false;
}

void TVSTFrame::SetSelectAllVisible(bool visible, QColor color) {
  chkSelectAll->setVisible(visible);
  if (visible) {
    // The first column is centred to match the box above it. Hiding the box later does not put the
    // old alignment back.
    if (vstMain->ColumnCount() > 0) vstMain->Column(0).alignment = hvvl::TVLAlignment::Center;
    chkSelectAll->SetBoxColor(color);
    chkSelectAll->raise();
    vstMain->update();
  }
}

int TVSTFrame::GetHScrollPos() const { return RangeBar2->value(); }

void TVSTFrame::SetHScrollPos(int pos) {
  // Ignored while the bar is hidden. Otherwise the bar's change signal carries the new position to
  // the lists through OnHBarChange.
  if (hbarShown_) RangeBar2->setValue(pos);
}

void TVSTFrame::EndEditing() {
  if (vstMain->IsEditing()) {
    vstMain->EndEditNode();
    vstMain->setFocus();
  }
}

void TVSTFrame::OnVBarChange(int) {
  // syncing_ means a list has just moved the bar, and scrolling_ that a bar is already moving the
  // lists; in both cases acting here would send the change round in a circle.
  if (syncing_ || scrolling_) return;
  scrolling_ = true;
  vstMain->BeginUpdate();
  vstMain->SetOffsetY(-RangeBar1->value());
  vstMain->SetOffsetX(-RangeBar2->value());
  // Ends the edit while scrolling_ is still set, so a scroll reported by the list meanwhile is
  // ignored by OnMainScroll.
  EndEditing();
  vstMain->EndUpdate();
  vstMain->update();
  scrolling_ = false;
}

void TVSTFrame::OnHBarChange(int) {
  if (syncing_ || scrolling_) return;
  scrolling_ = true;
  vstMain->BeginUpdate();
  vstMain->SetOffsetX(-RangeBar2->value());
  EndEditing();
  vstMain->EndUpdate();
  vstMain->update();
  if (footerShown_) {
    vstFooter->BeginUpdate();
    vstFooter->SetOffsetX(-RangeBar2->value());
    vstFooter->EndUpdate();
    vstFooter->update();
  }
  scrolling_ = false;
}

void TVSTFrame::OnMainWheel(QWheelEvent*, bool& handled) {
  if (scrolling_) return;
  // An open cell viewer or editor keeps its place: the wheel is swallowed.
  if (vstMain->IsEditing()) handled = true;
}

void TVSTFrame::OnMainScroll() {
  if (scrolling_) return;
  // Set around the bar updates because setValue emits valueChanged at once, and the bar handlers
  // must not write back to the list that is the source of the move.
  syncing_ = true;
  RangeBar1->setValue(-vstMain->OffsetY());
  if (footerShown_) {
    RangeBar2->setValue(-vstMain->OffsetX());
    // Moved directly, since OnHBarChange, which normally takes the footer along, returns early
    // while syncing_ is set.
    vstFooter->SetOffsetX(vstMain->OffsetX());
    vstFooter->update();
  }
  syncing_ = false;
  vstMain->update();
}

void TVSTFrame::OnFooterWheel(QWheelEvent*, bool&) {}

void TVSTFrame::OnFooterScroll() {
  if (scrolling_) return;
  syncing_ = true;
  RangeBar2->setValue(-vstFooter->OffsetX());
  syncing_ = false;
  vstMain->BeginUpdate();
  // Uses the bar's value and not the footer's own offset, because the bar limits it to its range:
  // a footer offset of -900 with a range of 0 to 700 puts both lists at -700.
  vstMain->SetOffsetX(-RangeBar2->value());
  vstMain->EndUpdate();
  vstFooter->BeginUpdate();
  vstFooter->SetOffsetX(-RangeBar2->value());
  vstFooter->EndUpdate();
  vstMain->update();
  vstFooter->update();
}

void TVSTFrame::OnMainColumnResize(int column) {
  vstMain->BeginUpdate();
  vstFooter->BeginUpdate();
  // Footer columns match the main columns by index. The check covers a footer that has fewer
  // columns, or none yet.
  if (vstFooter->ColumnCount() > column && column >= 0) vstFooter->Column(column).width = vstMain->Column(column).width;
  ComputeExtents();
  // Only the range follows the new width here; whether a bar is shown is decided in Relayout.
  ApplyBar(RangeBar2, contentWidth_, RangeBar2->pageStep());
  vstFooter->EndUpdate();
  vstMain->EndUpdate();
  vstMain->update();
  vstFooter->update();
}

void TVSTFrame::SelectAllClick() {
  if (vstMain->RootNodeCount() == 0) {
    // Nothing to tick: the box stays as it was before the click.
    SetSelectAllChecked(false);
    return;
  }
  bool checked = chkSelectAll->isChecked();
  if (OnBeforeSelectAll) OnBeforeSelectAll(this);
  {
    // Row ticks select rows through the list's row-ticked handling (one bulk call for all rows);
    // the selection handling runs once for the whole pass. The brackets close also on failure;
    // ending the batch runs the owner's row-change handling, which may fail.
    vstMain->BeginUpdate();
    vstMain->BeginSelectionBatch();
    // Declared after both Begin calls, so it closes exactly what was opened. A failure while
    // ending the batch is logged inside the guard, which lets EndUpdate still run and keeps an
    // exception from leaving a destructor.
    const auto brackets = qScopeGuard([this] {
      LogFailures(QStringLiteral("[TVSTFrame.chkSelectAllClick]"), [this] { vstMain->EndSelectionBatch(); });
      vstMain->EndUpdate();
    });
    vstMain->SetCheckStateAll(checked ? hvvl::TVLCheckState::Checked : hvvl::TVLCheckState::Unchecked);
  }
  // Runs after the block has closed the batch and the update, so the owner is called once the
  // selection handling is done. If ticking the rows throws, this call is skipped.
  if (OnAfterSelectAll) OnAfterSelectAll(this);
}

void TVSTFrame::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // The children follow the new size at once with the bars as last decided; the posted pass then
  // checks whether those bars are still right.
  LayoutChildren();
  PostRelayout();
}

bool TVSTFrame::event(QEvent* e) {
  if (e->type() == hvwin::WindowMessageEvent::EventType()) {
    auto* m = static_cast<hvwin::WindowMessageEvent*>(e);
    if (m->message == VSTM_EDITCELL) {
      // An exception must not pass through Qt's event delivery, so failures are logged here and
      // the message still counts as handled.
      LogFailures(QStringLiteral("[TVSTFrame.WndProc]"), [&] { vstMain->EditNode(static_cast<int>(m->wParam), static_cast<int>(m->lParam)); });
      return true;
    }
    if (m->message == VSTM_RELAYOUT) {
      LogFailures(QStringLiteral("[TVSTFrame.WndProc]"), [&] { HandleRelayout(); });
      return true;
    }
  }
  return QWidget::event(e);
}
