/*
 * Draws and drives a table of equal-height rows whose text, node data and sort order come from the
 * owner's callbacks. Row state such as selection, checks and focus sits in rows_, while the widget
 * keeps the columns, the scroll offsets and the current editor. Qt events enter through event(),
 * which guards them, and turn into calls such as SelectRange, SetCheckState or EditNode; these
 * change the state, request a repaint and notify the owner. Scroll offsets are zero or negative
 * and are added to content positions in painting and in hit testing alike, so the two must keep
 * the same geometry. One edit link is active at a time, and inEditTransition_ refuses nested
 * starts and ends.
 */
#include "platform/vlist/hv_VirtualList.h"

#include <QAccessible>
#include <QApplication>
#include <QDateTime>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QHelpEvent>
#include <QWheelEvent>
#include <algorithm>
#include <numeric>

#include "core/hv_Guard.h"
#include "platform/vlist/hv_VirtualListAccessible.h"

namespace hvvl {

IVTEditLink::~IVTEditLink() = default;

namespace {
// Distance in pixels on either side of a column's right edge within which the mouse grabs the
// edge. With an edge at x = 100, positions 97 to 103 count.
constexpr int kResizeZone = 3;
// Side of the check box in pixels. Painting and hit testing both build the box from it, so they
// stay in step.
constexpr int kCheckSize = 13;

// The platform library has no path to the host's log: failures caught at the list's event
// boundaries are warnings of this category, wherever the process's Qt message handler puts them.
Q_LOGGING_CATEGORY(lcVirtualList, "hv.vlist", QtWarningMsg)

void ReportFailure(const QString& where, const QString& what) {
  // noquote keeps Qt from wrapping the finished message in quotation marks, which it does by
  // default when a QString is streamed.
  qCWarning(lcVirtualList).noquote() << QStringLiteral("TVirtualList %1: %2").arg(where, what);
}

// Rows or columns were replaced wholesale; costs nothing while no reader listens.
void NotifyModelReset(TVirtualList* list) {
  if (!QAccessible::isActive()) return;
  QAccessibleTableModelChangeEvent ev(list, QAccessibleTableModelChangeEvent::ModelReset);
  QAccessible::updateAccessibility(&ev);
}
}  // namespace

// QRect::bottom() is top + height - 1, so the line lies inside the rectangle: top 10 and height 20
// put it at y = 29. A fill does not depend on the painter's current pen.
void FillBottomEdge(QPainter& p, const QRect& r, const QColor& c) { p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), c); }

// The line takes the last pixel column inside the rectangle, since QRect::right() is left + width
// - 1.
void FillRightEdge(QPainter& p, const QRect& r, const QColor& c) { p.fillRect(QRect(r.right(), r.top(), 1, r.height()), c); }

// Draws a frame one pixel thick that lies wholly inside r, as four fills; the corner pixels are
// filled twice.
void FillOutline(QPainter& p, const QRect& r, const QColor& c) {
  p.fillRect(QRect(r.left(), r.top(), r.width(), 1), c);
  p.fillRect(QRect(r.left(), r.top(), 1, r.height()), c);
  FillBottomEdge(p, r, c);
  FillRightEdge(p, r, c);
}

// Sets up two single-shot timers: editTimer_ delays the edit that a click on the current cell asks
// for, and afterPaintLimit_ bounds the wait of the after-paint callbacks.
TVirtualList::TVirtualList(QWidget* parent) : QWidget(parent) {
  // Without tracking, move events arrive only while a button is down, and neither the resize
  // cursor nor OnMouseMove would follow a hovering mouse.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  // Qt no longer erases the widget before a paint, so paintEvent itself has to cover the area;
  // PaintHeader and PaintRows fill their backgrounds for this reason.
  setAttribute(Qt::WA_OpaquePaintEvent);
  editTimer_.setSingleShot(true);
  connect(&editTimer_, &QTimer::timeout, this, [this] {
    // This slot is run by the timer and not by the list's event(), so it needs a guard of its own.
    // EditNode checks the stored row and column again, because either may have gone during the
    // delay.
    hv::GuardCall([this] { EditNode(pendingEditRow_, pendingEditColumn_); },
                  [](const QString& what) { ReportFailure(QStringLiteral("edit delay"), what); });
  });
  afterPaintLimit_.setSingleShot(true);
  // A list that is hidden or fully covered may not be painted at all; after one second the
  // callbacks run anyway.
  afterPaintLimit_.setInterval(1000);
  connect(&afterPaintLimit_, &QTimer::timeout, this, &TVirtualList::RunAfterPaint);
}

TVirtualList::~TVirtualList() {
  // The link may still hold an editor on us: drop it without calling back into the owner.
  editing_ = false;
  // Clearing editing_ first means that an editor calling EndEditNode or CancelEditNode while it is
  // being destroyed gets false back and starts nothing.
  editLink_.reset();
  // Callbacks still waiting are run here and not dropped, so whoever queued one gets the call even
  // when no further paint comes.
  RunAfterPaint();
}

// Queues f until the next paint has finished. The limit timer starts with the first waiting
// callback and is not restarted by later ones, so a steady stream of additions can't push the
// oldest back for ever. An empty function is ignored.
void TVirtualList::AfterNextPaint(std::function<void()> f) {
  if (!f) return;
  afterPaint_.push_back(std::move(f));
  if (!afterPaintLimit_.isActive()) afterPaintLimit_.start();
}

// Reached from the limit timer, from the zero timer set in paintEvent and from the destructor.
// Whichever comes first takes the whole queue, and a later call finds it empty.
void TVirtualList::RunAfterPaint() {
  afterPaintLimit_.stop();
  std::vector<std::function<void()>> run;
  // Swapping the queue out first lets a callback call AfterNextPaint: the new entry lands in the
  // emptied member and waits for its own turn, and the loop below isn't disturbed.
  run.swap(afterPaint_);
  // Each callback has its own guard, so a failure in one is reported and the rest still run.
  for (auto& f : run)
    hv::GuardCall([&] { f(); }, [](const QString& what) { ReportFailure(QStringLiteral("after paint"), what); });
}

// The entry point for the widget's events. When a handler fails, the failure is reported, handled
// keeps its initial true, and Qt sees the event as dealt with.
bool TVirtualList::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    // Header hints: the column's hint text, shown at once.
    auto* he = static_cast<QHelpEvent*>(e);
    // A position right of the last column is still on the header but has column -1, so the column
    // is tested before it is used as an index.
    THitInfo hi = GetHitTestInfoAt(he->pos());
    if ((hi.positions & hiOnHeader) && hi.column >= 0 && !columns_[static_cast<size_t>(hi.column)].hint.isEmpty())
      QToolTip::showText(he->globalPos(), columns_[static_cast<size_t>(hi.column)].hint, this);
    else
      QToolTip::hideText();
    return true;
  }
  // Painting, mouse, key and resize handling run the owner's callbacks and editor, which may fail.
  bool handled = true;
  hv::GuardCall([&] { handled = QWidget::event(e); }, [e](const QString& what) {
    ReportFailure(QStringLiteral("event %1").arg(static_cast<int>(e->type())), what);
  });
  return handled;
}

// ----------------------------------------------------------------------------- rows

void TVirtualList::SetRootNodeCount(int n) {
  n = std::max(0, n);
  if (n == rows_.Count()) return;
  // The edit has to be cancelled before the resize, while the row it belongs to still exists. An
  // edit on a row that remains goes on.
  if (editing_ && editRow_ >= n) CancelEditNode();
  rows_.Resize(n);
  // Passing the current offset back in clamps it again, since fewer rows may leave the view
  // scrolled past the new end.
  SetOffsetY(offsetY_);
  Invalidate();
  NotifyModelReset(this);
}

// Removes all rows. The owner hears of a selection change, as the bulk value -1, only when
// something had been selected.
void TVirtualList::Clear() {
  if (editing_) CancelEditNode();
  const bool hadSelection = rows_.Clear();
  offsetY_ = 0;
  if (hadSelection) NotifyChange(-1);
  Invalidate();
  NotifyModelReset(this);
}

size_t TVirtualList::RowMemoryBytes() const { return rows_.MemoryBytes(); }

bool TVirtualList::IsInitialized(int row) const { return rows_.Initialized(row); }

// Gives the owner one chance to set up a row the first time it is needed. The mark is set before
// the callback runs, so a callback that reads the same row's data does not start a second
// initialisation.
void TVirtualList::InitNode(int row) {
  if (rows_.MarkInitialized(row) && OnInitNode) OnInitNode(this, row);
}

// Returns the row's data after making sure the row is initialised, so a read can run OnInitNode. A
// row out of range gives null.
void* TVirtualList::GetNodeDataSlow(int row) {
  if (row < 0 || row >= rows_.Count()) return nullptr;
  InitNode(row);
  return rows_.Data(row);
}

void TVirtualList::SetNodeData(int row, void* data) { rows_.SetData(row, data); }

// ----------------------------------------------------------------------------- check boxes

TVLCheckType TVirtualList::CheckType(int row) const {
  return rows_.HasCheckBox(row) ? TVLCheckType::CheckBox : TVLCheckType::None;
}

void TVirtualList::SetCheckType(int row, TVLCheckType t) { rows_.SetCheckBox(row, t == TVLCheckType::CheckBox); }

TVLCheckState TVirtualList::CheckState(int row) const {
  return rows_.Checked(row) ? TVLCheckState::Checked : TVLCheckState::Unchecked;
}

// Changes the box and repaints the row without calling OnChecked; SetCheckState adds that call.
void TVirtualList::SetCheckStateSilently(int row, TVLCheckState s) {
  if (rows_.SetChecked(row, s == TVLCheckState::Checked)) InvalidateNode(row);
}

// Stops when the state is already s, so OnChecked reports real changes only and a handler that
// sets the same state again does not loop.
void TVirtualList::SetCheckState(int row, TVLCheckState s) {
  if (row < 0 || row >= rows_.Count()) return;
  if (CheckState(row) == s) return;
  SetCheckStateSilently(row, s);
  if (OnChecked) OnChecked(this, row);
}

// With OnCheckedAll set, all rows change in one step and the owner gets a single call. Without it
// each row goes through SetCheckState, which calls OnChecked for the rows that really change.
void TVirtualList::SetCheckStateAll(TVLCheckState s) {
  const int n = rows_.Count();
  if (n == 0) return;
  if (OnCheckedAll) {
    rows_.SetAllChecked(s == TVLCheckState::Checked);
    Invalidate();
    OnCheckedAll(this, s);
    return;
  }
  // n was read before the loop; should a callback remove rows on the way, SetCheckState rejects
  // the numbers now out of range.
  for (int r = 0; r < n; ++r) SetCheckState(r, s);
}

// Works on the row store directly and calls neither OnChecked nor OnCheckedAll.
void TVirtualList::CheckSelectedOnly() {
  if (rows_.CheckSelectedOnly()) Invalidate();
}

// ----------------------------------------------------------------------------- selection

bool TVirtualList::Selected(int row) const { return rows_.Selected(row); }

// Reports a selection change to the owner, with the row or with -1 for a bulk change. While the
// row store holds changes back, nothing is sent; EndSelectionBatch then reports with a single -1.
void TVirtualList::NotifyChange(int row) {
  if (rows_.HoldChange()) return;
  if (OnChange) OnChange(this, row);
}

void TVirtualList::BeginSelectionBatch() { rows_.BeginSelectionBatch(); }

void TVirtualList::EndSelectionBatch() {
  if (rows_.EndSelectionBatch() && OnChange) OnChange(this, -1);
}

// Repaint and notification happen only when the row store accepts a change, so setting the same
// state twice is silent.
void TVirtualList::SetSelected(int row, bool on) {
  if (!rows_.SetSelected(row, on)) return;
  InvalidateNode(row);
  NotifyChange(row);
}

int TVirtualList::GetFirstSelected() const { return rows_.NextSelected(-1); }

int TVirtualList::GetNextSelected(int row) const { return rows_.NextSelected(row); }

void TVirtualList::SelectAll() {
  if (!rows_.SelectAll()) return;
  Invalidate();
  NotifyChange(-1);
}

void TVirtualList::ClearSelection() {
  if (!rows_.ClearSelection()) return;
  Invalidate();
  NotifyChange(-1);
}

// Selects the rows between the two ends, given in either order. The ends are sorted and clamped
// afterwards only to choose what OnChange is told: 9 to 3 gives -1, 7 to 7 gives 7, and in a list
// of five rows 4 to 9 shrinks to 4 to 4 and gives 4.
void TVirtualList::SelectRange(int from, int to, bool clearOthers) {
  if (!rows_.SelectRange(from, to, clearOthers)) return;
  Invalidate();
  // A single-row selection names its row; a wider change is reported as a bulk change.
  if (from > to) std::swap(from, to);
  from = std::max(from, 0);
  to = std::min(to, rows_.Count() - 1);
  NotifyChange(from == to ? from : -1);
}

// Both rows are repainted because the focus frame leaves one and appears on the other. A value of
// -1 on either side is harmless, as InvalidateNode ignores rows out of range.
void TVirtualList::SetFocusedNode(int row) {
  const int old = rows_.Focused();
  if (!rows_.SetFocused(row)) return;
  InvalidateNode(old);
  InvalidateNode(row);
  NotifyAccessibleFocus(this, row, focusedColumn_);
}

// ----------------------------------------------------------------------------- columns

int TVirtualList::AddColumn(const TVLColumn& c) {
  columns_.push_back(c);
  Invalidate();
  NotifyModelReset(this);
  return ColumnCount() - 1;
}

void TVirtualList::ClearColumns() {
  // The columns go even when the editor fails to cancel; its failure still reaches the caller.
  struct Reset {
    TVirtualList* list;
    // The destructor runs after the cancel below, on the normal path and while an exception passes
    // through. The editor thus still finds its column during the cancel.
    ~Reset() {
      list->columns_.clear();
      list->sortColumn_ = -1;
      list->focusedColumn_ = -1;
      list->offsetX_ = 0;
      list->Invalidate();
      NotifyModelReset(list);
    }
  } reset{this};
  if (editing_) CancelEditNode();
}

// The width is raised to the column's minimum, and OnColumnResize is called only when the result
// differs from the present width. A drag, a double click on the edge and a call from outside all
// pass through here.
void TVirtualList::SetColumnWidth(int index, int width) {
  if (index < 0 || index >= ColumnCount()) return;
  auto& c = columns_[static_cast<size_t>(index)];
  width = std::max(width, c.minWidth);
  if (c.width == width) return;
  c.width = width;
  // A narrower column can shorten the content, so the horizontal offset is clamped again.
  SetOffsetX(offsetX_);
  Invalidate();
  if (OnColumnResize) OnColumnResize(this, index);
}

// Counts the unbroken run of fixed columns at the left. For fixed, fixed, normal, fixed the answer
// is 2, and the last column scrolls like a normal one. Hidden fixed columns count as well, so the
// result is an index limit and not a number of columns on screen.
int TVirtualList::FixedColumnCount() const {
  int n = 0;
  for (const auto& c : columns_) {
    if (!c.fixed) break;
    ++n;
  }
  return n;
}

int TVirtualList::ContentWidth() const {
  int w = 0;
  for (const auto& c : columns_)
    if (c.visible) w += c.width;
  return w;
}

// Sums the visible widths before the column and adds the scroll offset for columns outside the
// fixed run. With widths 50 (fixed), 100 and 80 and an offset of -30, column 2 starts at 150 - 30
// = 120 and column 0 stays at 0. Hidden or unknown columns give -1.
int TVirtualList::ColumnLeft(int index) const {
  if (index < 0 || index >= ColumnCount() || !columns_[static_cast<size_t>(index)].visible) return -1;
  int fixed = FixedColumnCount();
  int x = 0;
  for (int i = 0; i < index; ++i)
    if (columns_[static_cast<size_t>(i)].visible) x += columns_[static_cast<size_t>(i)].width;
  return index < fixed ? x : x + offsetX_;
}

// Tests the fixed run first because it covers whatever has scrolled beneath it: a position over a
// fixed column must not find the hidden part of a scrolled one. Returns -1 where there is no
// column.
int TVirtualList::ColumnAtX(int x) const {
  int fixed = FixedColumnCount();
  int fixedRight = 0;
  // Fixed columns lie above the scrolled ones.
  int pos = 0;
  for (int i = 0; i < fixed; ++i) {
    const auto& c = columns_[static_cast<size_t>(i)];
    if (!c.visible) continue;
    if (x >= pos && x < pos + c.width) return i;
    pos += c.width;
  }
  fixedRight = pos;
  if (x < fixedRight) return -1;
  for (int i = fixed; i < ColumnCount(); ++i) {
    int left = ColumnLeft(i);
    if (left < 0) continue;
    if (x >= left && x < left + columns_[static_cast<size_t>(i)].width) return i;
  }
  return -1;
}

// Goes from right to left, so where two edges lie within reach of the mouse the column further
// right wins. A column shrunk to almost nothing can thus be pulled open again.
int TVirtualList::ResizeColumnAt(QPoint p) const {
  if (!headerVisible_ || p.y() >= headerHeight_) return -1;
  for (int i = ColumnCount() - 1; i >= 0; --i) {
    int left = ColumnLeft(i);
    if (left < 0) continue;
    int right = left + columns_[static_cast<size_t>(i)].width;
    if (std::abs(p.x() - right) <= kResizeZone) return i;
  }
  return -1;
}

// ----------------------------------------------------------------------------- geometry

void TVirtualList::SetHeaderHeight(int h) {
  headerHeight_ = std::max(0, h);
  Invalidate();
}

void TVirtualList::SetHeaderVisible(bool v) {
  headerVisible_ = v;
  Invalidate();
}

void TVirtualList::SetDefaultNodeHeight(int h) {
  // At least one pixel: the row height is a divisor in hit testing, painting, paging and the
  // visible-row calculations.
  rowHeight_ = std::max(1, h);
  SetOffsetY(offsetY_);
  Invalidate();
}

void TVirtualList::SetSortColumn(int c) {
  sortColumn_ = c;
  Invalidate();
}

void TVirtualList::SetSortDirection(TVLSortDirection d) {
  sortDirection_ = d;
  Invalidate();
}

int TVirtualList::RowsAreaHeight() const { return std::max(0, height() - HeaderHeight()); }
int TVirtualList::MaxOffsetX() const { return std::max(0, ContentWidth() - width()); }
int TVirtualList::MaxOffsetY() const { return std::max(0, ContentHeight() - RowsAreaHeight()); }

// Keeps the offset between -MaxOffsetX() and 0, where 0 shows the left end. Content that fits the
// widget has a maximum of 0 and can't scroll. OnScroll is not called here; callers that report
// scrolling compare the offsets themselves.
void TVirtualList::SetOffsetX(int x) {
  x = std::clamp(x, -MaxOffsetX(), 0);
  if (x == offsetX_) return;
  offsetX_ = x;
  Invalidate();
}

// Same rule for the vertical offset: 1000 pixels of rows in a 300-pixel area allow -700 to 0, so
// -900 becomes -700 and 50 becomes 0.
void TVirtualList::SetOffsetY(int y) {
  y = std::clamp(y, -MaxOffsetY(), 0);
  if (y == offsetY_) return;
  offsetY_ = y;
  Invalidate();
}

// Scrolls by the least amount that shows the whole row. With rows of 20 pixels, an area of 300 and
// offset 0, row 30 spans 600 to 620, so the offset becomes -320 and the row sits at the bottom.
// OnScroll gets the distance really moved, and no call is made for a row already in view.
void TVirtualList::ScrollIntoView(int row) {
  if (row < 0 || row >= rows_.Count()) return;
  int top = row * rowHeight_;
  int oldY = offsetY_;
  if (top + offsetY_ < 0) SetOffsetY(-top);
  else if (top + rowHeight_ + offsetY_ > RowsAreaHeight()) SetOffsetY(-(top + rowHeight_ - RowsAreaHeight()));
  if (oldY != offsetY_ && OnScroll) OnScroll(this, 0, offsetY_ - oldY);
}

int TVirtualList::TopRowOfView() const {
  if (rows_.Count() == 0) return -1;
  int r = (-offsetY_) / rowHeight_;
  return r < rows_.Count() ? r : -1;
}

// Counts rows that are partly in view too. Rows of 20 pixels, an offset of -30 and an area of 100
// give top row 1 and last row (30 + 99) / 20 = 6, thus 6 rows. The last row is limited to the rows
// that exist.
int TVirtualList::VisibleRowCount() const {
  int top = TopRowOfView();
  if (top < 0) return 0;
  int last = (-offsetY_ + RowsAreaHeight() - 1) / rowHeight_;
  return std::min(last, rows_.Count() - 1) - top + 1;
}

// Translates a widget position into row, column and position flags. Outside the widget the result
// stays at its defaults; on the header or below the last row only the column is filled in.
THitInfo TVirtualList::GetHitTestInfoAt(QPoint p) const {
  THitInfo hi;
  if (!rect().contains(p)) return hi;
  hi.column = ColumnAtX(p.x());
  if (p.y() < HeaderHeight()) {
    hi.positions = hiOnHeader;
    return hi;
  }
  // Subtracting the offset, which is zero or negative, turns the widget position into a content
  // position. It can't be negative here, since header positions have already returned.
  int y = p.y() - HeaderHeight() - offsetY_;
  int row = y / rowHeight_;
  if (row >= rows_.Count()) {
    hi.positions = hiBelowLastRow;
    return hi;
  }
  hi.row = row;
  hi.positions = hi.column >= 0 ? hiOnItem : hiNowhere;
  if (hi.column == 0 && checkSupport_ && rows_.HasCheckBox(row)) {
    QRect cell = GetDisplayRect(row, 0);
    const auto& c = columns_[0];
    // The box is placed exactly as PaintCell draws it: centred in a centred column, otherwise at
    // the left margin. A change to one place needs the same change in the other.
    int bx = c.alignment == TVLAlignment::Center ? cell.left() + (cell.width() - kCheckSize) / 2 : cell.left() + margin_;
    QRect box(bx, cell.top() + (cell.height() - kCheckSize) / 2, kCheckSize, kCheckSize);
    // Two extra pixels on each side make the 13-pixel box a 17-pixel target.
    if (box.adjusted(-2, -2, 2, 2).contains(p)) hi.positions |= hiOnCheckBox;
  }
  return hi;
}

// Rectangle of a cell in widget coordinates, or of the whole row when column is negative; a whole
// row is at least as wide as the widget. The rectangle can lie outside the view unless
// clipToVisible is set. An unknown row or a hidden column gives an empty rectangle.
QRect TVirtualList::GetDisplayRect(int row, int column, bool clipToVisible) const {
  if (row < 0 || row >= rows_.Count()) return {};
  int top = HeaderHeight() + row * rowHeight_ + offsetY_;
  QRect r;
  if (column < 0) {
    r = QRect(offsetX_, top, std::max(ContentWidth(), width()), rowHeight_);
  } else {
    int left = ColumnLeft(column);
    // A negative left edge alone proves nothing: a visible column scrolled to the left has one
    // too. Only a missing or hidden column is turned away.
    if (left < 0 && !(column >= 0 && column < ColumnCount() && columns_[static_cast<size_t>(column)].visible)) return {};
    r = QRect(left, top, columns_[static_cast<size_t>(column)].width, rowHeight_);
  }
  if (clipToVisible) r = r.intersected(QRect(0, HeaderHeight(), width(), RowsAreaHeight()));
  return r;
}

// ----------------------------------------------------------------------------- painting

void TVirtualList::BeginUpdate() { ++updateCount_; }

// Calls nest, and the repaint asked for in the meantime is issued once, when the outermost pair
// closes. An EndUpdate without a matching BeginUpdate is ignored, so the count never drops below
// zero.
void TVirtualList::EndUpdate() {
  if (updateCount_ <= 0) return;
  if (--updateCount_ == 0 && pendingRepaint_) {
    pendingRepaint_ = false;
    update();
  }
}

void TVirtualList::Invalidate() {
  if (updateCount_ > 0) pendingRepaint_ = true;
  else update();
}

// Repaints the row's strip over the full widget width and skips rows outside the view. Inside an
// update block only the need is noted, and EndUpdate then repaints the whole widget.
void TVirtualList::InvalidateNode(int row) {
  if (row < 0 || row >= rows_.Count()) return;
  if (updateCount_ > 0) { pendingRepaint_ = true; return; }
  QRect r(0, HeaderHeight() + row * rowHeight_ + offsetY_, width(), rowHeight_);
  if (r.intersects(rect())) update(r);
}

void TVirtualList::SetGridLines(bool horizontal, bool vertical) {
  horzGridLines_ = horizontal;
  vertGridLines_ = vertical;
  Invalidate();
}

void TVirtualList::SetBorderEdges(bool left, bool top, bool right, bool bottom) {
  // One bit for each side: left 1, top 2, right 4, bottom 8. Left and bottom together give 9;
  // paintEvent tests the same bits.
  borderEdges_ = static_cast<uint8_t>((left ? 1 : 0) | (top ? 2 : 0) | (right ? 4 : 0) | (bottom ? 8 : 0));
  update();
}

// Asks the owner for the text on each call and keeps no copy. The row is initialised first, so
// OnGetText can rely on its node data. textRequests_ counts the requests for valid rows.
QString TVirtualList::GetText(int row, int column) {
  QString text;
  if (row < 0 || row >= rows_.Count()) return text;
  InitNode(row);
  ++textRequests_;
  if (OnGetText) OnGetText(this, row, column, TVSTTextType::ttNormal, text);
  return text;
}

// The list stores no text: the new value goes to OnNewText, and the repaint then fetches whatever
// the owner answers through GetText.
void TVirtualList::SetText(int row, int column, const QString& text) {
  if (row < 0 || row >= rows_.Count()) return;
  if (OnNewText) OnNewText(this, row, column, text);
  InvalidateNode(row);
}

void TVirtualList::DrawCheckBox(QPainter& p, const QRect& box, bool checked) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  if (checked) {
    p.setPen(QColor(0x33, 0x99, 0xFF));
    p.setBrush(QColor(0x33, 0x99, 0xFF));
    // The half-pixel inset puts the one-pixel outline on pixel centres, which keeps it sharp under
    // antialiasing.
    p.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    QPen pen(Qt::white, 1.8);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    QPainterPath tick;
    // The tick is given in fractions of the box, so it scales with it. In a 13-pixel box it runs
    // from about (2.9, 6.8) through (5.6, 9.4) to (10.1, 3.9).
    tick.moveTo(box.left() + box.width() * 0.22, box.top() + box.height() * 0.52);
    tick.lineTo(box.left() + box.width() * 0.43, box.top() + box.height() * 0.72);
    tick.lineTo(box.left() + box.width() * 0.78, box.top() + box.height() * 0.30);
    p.setBrush(Qt::NoBrush);
    p.drawPath(tick);
  } else {
    p.setPen(QColor(0xB8, 0xBC, 0xC4));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
  }
  p.restore();
}

static Qt::Alignment QtAlign(TVLAlignment a) {
  switch (a) {
    case TVLAlignment::Right: return Qt::AlignRight | Qt::AlignVCenter;
    case TVLAlignment::Center: return Qt::AlignHCenter | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

// Builds the cell in layers: background, the owner's OnBeforeCellPaint, selection, check box, text
// and finally the grid lines. The selection fill comes after the callback, so an opaque selection
// colour covers what the callback drew.
void TVirtualList::PaintCell(QPainter& p, int row, int column, const QRect& cell, bool selected) {
  const auto& c = columns_[static_cast<size_t>(column)];
  p.save();
  // Intersecting keeps the caller's clip in force, so a scrolled cell still can't draw over the
  // fixed columns.
  p.setClipRect(cell, Qt::IntersectClip);
  p.fillRect(cell, colors_.background);
  if (OnBeforeCellPaint) OnBeforeCellPaint(this, p, row, column, cell);
  if (selected) {
    bool focused = hasFocus();
    QColor fill = focused ? colors_.focusedSelection : colors_.unfocusedSelection;
    p.fillRect(cell, fill);
    QColor border = focused ? colors_.focusedSelectionBorder : colors_.unfocusedSelectionBorder;
    if (border != fill) {
      p.fillRect(QRect(cell.left(), cell.top(), cell.width(), 1), border);
      FillBottomEdge(p, cell, border);
    }
  }
  QRect textRect = cell.adjusted(margin_ + textMargin_, 0, -(margin_ + textMargin_), 0);
  if (column == 0 && checkSupport_ && rows_.HasCheckBox(row)) {
    int bx = c.alignment == TVLAlignment::Center ? cell.left() + (cell.width() - kCheckSize) / 2 : cell.left() + margin_;
    QRect box(bx, cell.top() + (cell.height() - kCheckSize) / 2, kCheckSize, kCheckSize);
    DrawCheckBox(p, box, rows_.Checked(row));
    // The text starts after the box: right() is the last pixel of the box, hence the + 1. A box
    // from 4 to 16 with a text margin of 2 puts the text at 19.
    textRect.setLeft(box.right() + 1 + textMargin_);
  }
  if (textRect.width() > 0) {
    QString text = GetText(row, column);
    if (!text.isEmpty()) {
      p.setFont(font());
      p.setPen(colors_.text);
      p.setBrush(Qt::NoBrush);
      // The callback may change font and pen. It runs before the text is shortened, because the
      // ellipsis is worked out with the painter's metrics at that moment.
      if (OnPaintText) OnPaintText(this, p, row, column, TVSTTextType::ttNormal);
      QString shown = p.fontMetrics().elidedText(text, Qt::ElideRight, textRect.width());
      p.drawText(textRect, QtAlign(c.alignment) | Qt::TextSingleLine, shown);
    }
  }
  // Drops whatever the callbacks changed on the painter, so neither the grid lines nor the next
  // cell inherit it.
  p.restore();
  if (gridLinesDotted_ && (vertGridLines_ || horzGridLines_)) {
    QPen pen(colors_.gridLine);
    pen.setStyle(Qt::DotLine);
    p.setPen(pen);
    if (horzGridLines_) p.drawLine(cell.left(), cell.bottom(), cell.right(), cell.bottom());
    if (vertGridLines_) p.drawLine(cell.right(), cell.top(), cell.right(), cell.bottom());
  } else {
    if (horzGridLines_) FillBottomEdge(p, cell, colors_.gridLine);
    if (vertGridLines_) FillRightEdge(p, cell, colors_.gridLine);
  }
}

// Paints only the rows that touch the requested area, and so asks the owner for text only for
// cells being drawn.
void TVirtualList::PaintRows(QPainter& p, const QRect& area) {
  int rowsTop = HeaderHeight();
  QRect rowsRect(0, rowsTop, width(), RowsAreaHeight());
  QRect paintRect = area.intersected(rowsRect);
  if (paintRect.isEmpty()) return;
  p.fillRect(paintRect, colors_.background);
  if (rows_.Count() == 0 || columns_.empty()) return;
  // Turns the painted strip into row numbers. With a header of 24, rows of 20, an offset of -30
  // and a strip from y = 24 to 83, the first row is 30 / 20 = 1 and the last is (59 + 30) / 20 =
  // 4.
  int first = std::max(0, (paintRect.top() - rowsTop - offsetY_) / rowHeight_);
  int last = std::min(rows_.Count() - 1, (paintRect.bottom() - rowsTop - offsetY_) / rowHeight_);
  int fixed = FixedColumnCount();
  int fixedRight = 0;
  for (int i = 0; i < fixed; ++i)
    if (columns_[static_cast<size_t>(i)].visible) fixedRight += columns_[static_cast<size_t>(i)].width;
  for (int row = first; row <= last; ++row) {
    bool selected = rows_.Selected(row);
    // Scrolled columns first, clipped right of the fixed run; fixed ones on top.
    for (int pass = 0; pass < 2; ++pass) {
      int from = pass == 0 ? fixed : 0;
      int to = pass == 0 ? ColumnCount() : fixed;
      for (int col = from; col < to; ++col) {
        const auto& c = columns_[static_cast<size_t>(col)];
        if (!c.visible) continue;
        QRect cell = GetDisplayRect(row, col);
        if (cell.right() < paintRect.left() || cell.left() > paintRect.right()) continue;
        // A cell that ends left of the fixed run's edge is completely covered, so its text need
        // not be fetched.
        if (pass == 0 && cell.right() < fixedRight) continue;
        p.save();
        if (pass == 0) p.setClipRect(QRect(fixedRight, rowsTop, width() - fixedRight, RowsAreaHeight()));
        else p.setClipRect(rowsRect);
        PaintCell(p, row, col, cell, selected);
        p.restore();
      }
    }
    // A selected row already shows where the focus is; the dotted frame is for a focused row
    // without selection, as Ctrl with an arrow key leaves it.
    if (row == rows_.Focused() && hasFocus() && selected == false) {
      p.save();
      QPen pen(colors_.focusedSelectionBorder);
      pen.setStyle(Qt::DotLine);
      p.setPen(pen);
      QRect r = GetDisplayRect(row, -1).adjusted(0, 0, -1, -1);
      p.drawRect(r.intersected(rowsRect));
      p.restore();
    }
  }
}

// Draws the header in the same two passes as the rows, scrolled columns before fixed ones. The
// owner may take over a section's background through OnAdvancedHeaderDraw; caption and sort arrow
// are still drawn here on top.
void TVirtualList::PaintHeader(QPainter& p) {
  if (!headerVisible_ || headerHeight_ <= 0) return;
  QRect headerRect(0, 0, width(), headerHeight_);
  p.save();
  p.setClipRect(headerRect);
  p.fillRect(headerRect, colors_.headerBackground);
  int fixed = FixedColumnCount();
  int fixedRight = 0;
  for (int i = 0; i < fixed; ++i)
    if (columns_[static_cast<size_t>(i)].visible) fixedRight += columns_[static_cast<size_t>(i)].width;
  int lastVisible = -1;
  for (int i = 0; i < ColumnCount(); ++i)
    if (columns_[static_cast<size_t>(i)].visible) lastVisible = i;
  // The area right of the last column.
  int contentRight = ContentWidth() + offsetX_;
  if (contentRight < width()) {
    // Column -1 tells the owner that this is the empty stretch after the last column and not a
    // real section.
    THeaderPaintInfo info{-1, QRect(contentRight, 0, width() - contentRight, headerHeight_), false};
    if (OnAdvancedHeaderDraw) OnAdvancedHeaderDraw(this, p, info);
  }
  for (int pass = 0; pass < 2; ++pass) {
    int from = pass == 0 ? fixed : 0;
    int to = pass == 0 ? ColumnCount() : fixed;
    for (int col = from; col < to; ++col) {
      const auto& c = columns_[static_cast<size_t>(col)];
      if (!c.visible) continue;
      int left = ColumnLeft(col);
      QRect r(left, 0, c.width, headerHeight_);
      if (r.right() < 0 || r.left() > width()) continue;
      p.save();
      if (pass == 0) p.setClipRect(QRect(fixedRight, 0, width() - fixedRight, headerHeight_));
      THeaderPaintInfo info{col, r, col == lastVisible};
      if (OnAdvancedHeaderDraw) {
        OnAdvancedHeaderDraw(this, p, info);
      } else {
        p.fillRect(r, colors_.headerBackground);
        FillBottomEdge(p, r, colors_.gridLine);
        FillRightEdge(p, r, colors_.gridLine);
      }
      QRect textRect = r.adjusted(margin_ + textMargin_, 0, -(margin_ + textMargin_), 0);
      bool sorted = col == sortColumn_;
      QRect glyph;
      if (sorted) {
        // The arrow takes its space from the caption: below it the text loses height, beside it
        // the text gives up 10 pixels, 8 for the arrow and 2 as a gap.
        if (c.glyphBelowCaption) {
          glyph = QRect(r.center().x() - 4, r.bottom() - 8, 8, 5);
          textRect.setBottom(r.bottom() - 6);
        } else {
          glyph = QRect(textRect.right() - 8, r.center().y() - 2, 8, 5);
          textRect.setRight(textRect.right() - 10);
        }
      }
      // Font and pen are set after the owner's drawing, so what the callback left on the painter
      // does not change the caption.
      p.setFont(headerFont_);
      p.setPen(colors_.headerText);
      if (!c.caption.isEmpty() && textRect.width() > 0)
        p.drawText(textRect, QtAlign(c.alignment) | Qt::TextSingleLine,
                   p.fontMetrics().elidedText(c.caption, Qt::ElideRight, textRect.width()));
      if (sorted) {
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x88, 0x8C, 0x94));
        QPolygon tri;
        if (sortDirection_ == TVLSortDirection::Ascending)
          tri << QPoint(glyph.left(), glyph.bottom()) << QPoint(glyph.right(), glyph.bottom()) << QPoint(glyph.center().x(), glyph.top());
        else
          tri << QPoint(glyph.left(), glyph.top()) << QPoint(glyph.right(), glyph.top()) << QPoint(glyph.center().x(), glyph.bottom());
        // Ascending order has the tip at the top, descending order at the bottom.
        p.drawPolygon(tri);
      }
      p.restore();
    }
  }
  p.restore();
}

void TVirtualList::paintEvent(QPaintEvent* e) {
  // What waits for this paint runs once the paint (and the window's whole repaint) is done.
  if (!afterPaint_.empty()) QTimer::singleShot(0, this, &TVirtualList::RunAfterPaint);
  QPainter p(this);
  PaintHeader(p);
  PaintRows(p, e->rect());
  if (borderVisible_ && borderEdges_) {
    // The right and bottom sides lie one pixel inside the widget, as they always have.
    const QRect r = rect().adjusted(0, 0, -1, -1);
    if (borderEdges_ & 1) p.fillRect(QRect(r.left(), r.top(), 1, r.height()), colors_.border);
    if (borderEdges_ & 2) p.fillRect(QRect(r.left(), r.top(), r.width(), 1), colors_.border);
    if (borderEdges_ & 4) FillRightEdge(p, r, colors_.border);
    if (borderEdges_ & 8) FillBottomEdge(p, r, colors_.border);
  }
}

// ----------------------------------------------------------------------------- sorting

void TVirtualList::SortTree(int column, TVLSortDirection direction) {
  if (!OnCompareNodes) return;
  // A copy: the callback may replace OnCompareNodes while the rows are compared.
  auto cmp = OnCompareNodes;
  // Adapts the owner's callback, which also wants the list and the column, to the plain two-row
  // comparison that SortTreeWith takes.
  SortTreeWith(direction, [&](int a, int b, int& result) { cmp(this, a, b, column, result); });
}

// Prepares the rows for a sort and fills snapshot; false means there is nothing to sort. An open
// edit is ended first, since its row number would not follow the row to its new place.
bool TVirtualList::BeginRowSort(std::vector<void*>& snapshot) {
  if (!rows_.CanSort()) return false;
  if (editing_) EndEditNode();
  const int n = rows_.Count();
  // Every row is initialised before comparing, because a comparison may read node data and
  // OnInitNode must not change the rows in the middle of a sort.
  for (int r = 0; r < n; ++r) InitNode(r);
  if (rows_.Count() < 2) return false;  // a row-init callback may have changed the rows
  return rows_.BeginSort(snapshot);
}

// ----------------------------------------------------------------------------- editing

bool TVirtualList::EditNode(int row, int column) {
  if (row < 0 || row >= rows_.Count() || column < 0 || column >= ColumnCount()) return false;
  if (inEditTransition_) return false;
  if (editing_) EndEditNode();
  if (!OnCreateEditor) return false;
  IVTEditLinkPtr link;
  OnCreateEditor(this, row, column, link);
  if (!link) return false;
  // While this is set, calls to EditNode, EndEditNode and CancelEditNode made from inside
  // PrepareEdit return false and can't pull the link away halfway through.
  inEditTransition_ = true;
  editLink_ = link;
  editRow_ = row;
  editColumn_ = column;
  bool ok = false;
  try {
    ok = link->PrepareEdit(this, row, column);
  } catch (...) {
    inEditTransition_ = false;
    editLink_.reset();
    editRow_ = editColumn_ = -1;
    throw;
  }
  if (!ok) {
    editLink_.reset();
    editRow_ = editColumn_ = -1;
    inEditTransition_ = false;
    return false;
  }
  SetFocusedNode(row);
  focusedColumn_ = column;
  ScrollIntoView(row);
  // The cell's rectangle is taken after ScrollIntoView, as scrolling moves the cell.
  link->SetBounds(GetDisplayRect(row, column));
  editing_ = true;
  // Cleared before BeginEdit, so an editor that finishes at once can already end the edit. The
  // local link keeps the object alive should that happen.
  inEditTransition_ = false;
  link->BeginEdit();
  return true;
}

void TVirtualList::ReleaseEditLink() {
  editing_ = false;
  editRow_ = editColumn_ = -1;
  editLink_.reset();
}

// Ends or cancels the edit through the link, which stays alive until the list is done with it;
// the link is released however the editor's answer comes back.
bool TVirtualList::FinishEdit(bool cancel) {
  // The extra reference keeps the link alive while its own method runs, even if the member is
  // released meanwhile.
  IVTEditLinkPtr keep = editLink_;
  inEditTransition_ = true;
  bool ok = false;
  try {
    ok = cancel ? keep->CancelEdit() : keep->EndEdit();
  } catch (...) {
    inEditTransition_ = false;
    ReleaseEditLink();
    throw;
  }
  inEditTransition_ = false;
  ReleaseEditLink();
  return ok;
}

// Asks the editor to accept its value. A false answer still closes the edit, as FinishEdit
// releases the link in either case; false also comes back when no edit is open or one is just
// changing over.
bool TVirtualList::EndEditNode() {
  if (!editing_ || inEditTransition_) return false;
  return FinishEdit(false);
}

bool TVirtualList::CancelEditNode() {
  if (!editing_ || inEditTransition_) return false;
  const bool ok = FinishEdit(true);
  // After a cancel the keyboard goes back to the list. EndEditNode leaves the focus where it is.
  setFocus();
  return ok;
}

// Jumps to the next row whose text starts with what was typed, ignoring case. Keys less than a
// second apart build one word: "a" followed by "b" looks for "ab". A longer pause starts afresh,
// and without a match the selection stays.
void TVirtualList::IncrementalSearch(const QString& typed) {
  if (rows_.Count() == 0 || typed.isEmpty()) return;
  qint64 now = QDateTime::currentMSecsSinceEpoch();
  if (now - lastSearchMs_ > 1000) searchText_.clear();
  lastSearchMs_ = now;
  searchText_ += typed;
  // With no current column the second one is searched, or the only one if there is just one.
  int column = focusedColumn_ >= 0 ? focusedColumn_ : (ColumnCount() > 1 ? 1 : 0);
  int start = rows_.Focused() >= 0 ? rows_.Focused() : 0;
  for (int i = 0; i < rows_.Count(); ++i) {
    // The search begins at the focused row itself, so a longer word can stay on the row already
    // found, and then wraps: focus on 3 of 5 rows gives 3, 4, 0, 1, 2.
    int r = (start + i) % rows_.Count();
    if (GetText(r, column).startsWith(searchText_, Qt::CaseInsensitive)) {
      SetFocusedNode(r);
      SelectRange(r, r, true);
      rows_.SetAnchor(r);
      ScrollIntoView(r);
      return;
    }
  }
}

// ----------------------------------------------------------------------------- input

int TVirtualList::AutoFitWidth(int column) {
  const auto& c = columns_[static_cast<size_t>(column)];
  QFontMetrics fm(font());
  int w = QFontMetrics(headerFont_).horizontalAdvance(c.caption);
  int top = TopRowOfView();
  int n = VisibleRowCount();
  for (int r = top; r >= 0 && r < top + n; ++r) w = std::max(w, fm.horizontalAdvance(GetText(r, column)));
  return std::max(c.minWidth, w + 2 * (margin_ + textMargin_) + 1);
}

void TVirtualList::mousePressEvent(QMouseEvent* e) {
  QPoint pos = e->position().toPoint();
  pressRow_ = pressColumn_ = -1;
  pressOnHeader_ = false;
  // The resize zone is tested before the header, since it lies within it and would otherwise count
  // as a header click.
  int rc = ResizeColumnAt(pos);
  if (rc >= 0 && e->button() == Qt::LeftButton) {
    resizingColumn_ = rc;
    resizeStartX_ = pos.x();
    resizeStartWidth_ = columns_[static_cast<size_t>(rc)].width;
    return;
  }
  THitInfo hi = GetHitTestInfoAt(pos);
  if (hi.positions & hiOnHeader) {
    pressOnHeader_ = true;
    pressColumn_ = hi.column;
    return;
  }
  if (editing_) EndEditNode();
  setFocus(Qt::MouseFocusReason);
  if (hi.row < 0) return;
  pressRow_ = hi.row;
  pressColumn_ = hi.column;
  // Has to be read before the code below moves focus and selection. It separates a click on the
  // cell that was already current, which may open the editor on release, from the click that makes
  // it current.
  pressWasFocused_ = hi.row == rows_.Focused() && hi.column == focusedColumn_ && Selected(hi.row);
  if (hi.positions & hiOnCheckBox) {
    SetFocusedNode(hi.row);
    focusedColumn_ = hi.column;
    SetCheckState(hi.row, CheckState(hi.row) == TVLCheckState::Checked ? TVLCheckState::Unchecked : TVLCheckState::Checked);
    // A click on the box must not also start the delayed edit.
    pressWasFocused_ = false;
    return;
  }
  Qt::KeyboardModifiers mods = e->modifiers();
  if (mods & Qt::ControlModifier) {
    SetSelected(hi.row, !Selected(hi.row));
    rows_.SetAnchor(hi.row);
  } else if ((mods & Qt::ShiftModifier) && rows_.Anchor() >= 0) {
    // The anchor stays put, so repeated Shift clicks measure from the same row: with anchor 4, a
    // click on 8 selects 4 to 8, and a following click on 2 selects 2 to 4.
    SelectRange(rows_.Anchor(), hi.row, true);
  } else if (e->button() == Qt::RightButton && Selected(hi.row)) {
    // right-click keeps a multiple selection
  } else {
    SelectRange(hi.row, hi.row, true);
    rows_.SetAnchor(hi.row);
  }
  SetFocusedNode(hi.row);
  focusedColumn_ = hi.column;
}

void TVirtualList::mouseReleaseEvent(QMouseEvent* e) {
  QPoint pos = e->position().toPoint();
  if (resizingColumn_ >= 0) {
    resizingColumn_ = -1;
    return;
  }
  THitInfo hi = GetHitTestInfoAt(pos);
  if (pressOnHeader_) {
    pressOnHeader_ = false;
    // A header click counts only if the button comes up over the column where it went down;
    // dragging away cancels it.
    if ((hi.positions & hiOnHeader) && hi.column == pressColumn_ && hi.column >= 0) {
      const auto& c = columns_[static_cast<size_t>(hi.column)];
      if (c.clickable && c.enabled && OnHeaderClick) {
        TVLHeaderClickInfo info{hi.column, e->button(), e->modifiers(), pos};
        OnHeaderClick(this, info);
      }
    }
    return;
  }
  if (e->button() == Qt::LeftButton && OnClick) OnClick(this);
  if (OnMouseUp) OnMouseUp(this, e->button(), e->modifiers(), pos);
  // The edit waits for editDelay_ and needs an unmodified left click, pressed and released on the
  // same cell, that was current before the press.
  if (editable_ && e->button() == Qt::LeftButton && pressWasFocused_ && hi.row == pressRow_ &&
      hi.column == pressColumn_ && hi.row >= 0 && hi.column >= 0 && !editing_ && e->modifiers() == Qt::NoModifier) {
    pendingEditRow_ = hi.row;
    pendingEditColumn_ = hi.column;
    editTimer_.start(editDelay_);
  }
  pressWasFocused_ = false;
}

void TVirtualList::mouseMoveEvent(QMouseEvent* e) {
  QPoint pos = e->position().toPoint();
  if (resizingColumn_ >= 0) {
    // The width is worked out from the values at the press and not from the last move, so stopping
    // at the minimum causes no drift. Start width 100 pressed at x = 250: x = 230 asks for 80, and
    // x = 260 gives 110 again.
    SetColumnWidth(resizingColumn_, resizeStartWidth_ + pos.x() - resizeStartX_);
    return;
  }
  if (OnMouseMove) OnMouseMove(this, e->modifiers(), pos);
  if (ResizeColumnAt(pos) >= 0) setCursor(Qt::SplitHCursor);
  else if (cursor().shape() == Qt::SplitHCursor) unsetCursor();
}

void TVirtualList::mouseDoubleClickEvent(QMouseEvent* e) {
  QPoint pos = e->position().toPoint();
  int rc = ResizeColumnAt(pos);
  if (rc >= 0) {
    SetColumnWidth(rc, AutoFitWidth(rc));
    return;
  }
  THitInfo hi = GetHitTestInfoAt(pos);
  if (hi.positions & hiOnHeader) {
    if (OnHeaderDblClick) OnHeaderDblClick(this, hi.column);
    return;
  }
  // A double click toggles the row's box (and counts as a second press).
  if (hi.row >= 0 && checkSupport_ && rows_.HasCheckBox(hi.row) && !(hi.positions & hiOnCheckBox) && e->button() == Qt::LeftButton) {
    SetCheckState(hi.row, CheckState(hi.row) == TVLCheckState::Checked ? TVLCheckState::Unchecked : TVLCheckState::Checked);
    return;
  }
  // A double click on the check box itself also ends up here, and the press handling toggles the
  // box.
  mousePressEvent(e);
}

// The owner sees the key first and can claim it. Navigation keys then set target, which the common
// part below turns into selection, focus and scrolling; printable text that is left over feeds the
// incremental search.
void TVirtualList::keyPressEvent(QKeyEvent* e) {
  bool handled = false;
  if (OnKeyDown) OnKeyDown(this, e, handled);
  if (handled) return;
  int key = e->key();
  Qt::KeyboardModifiers mods = e->modifiers();
  // At least one row, so that paging still moves when the area is lower than a row.
  int page = std::max(1, RowsAreaHeight() / rowHeight_);
  int target = -1;
  switch (key) {
    case Qt::Key_Up: target = rows_.Focused() < 0 ? 0 : std::max(0, rows_.Focused() - 1); break;
    case Qt::Key_Down: target = rows_.Focused() < 0 ? 0 : std::min(rows_.Count() - 1, rows_.Focused() + 1); break;
    case Qt::Key_PageUp: target = std::max(0, rows_.Focused() - page); break;
    // Without a focused row, counting starts at row 0: with a page of 10 the focus lands on row
    // 10, or on the last row of a shorter list.
    case Qt::Key_PageDown: target = std::min(rows_.Count() - 1, std::max(rows_.Focused(), 0) + page); break;
    case Qt::Key_Home: target = 0; break;
    case Qt::Key_End: target = rows_.Count() - 1; break;
    case Qt::Key_Left:
      if (focusedColumn_ > 0) focusedColumn_--;
      return;
    case Qt::Key_Right:
      if (focusedColumn_ + 1 < ColumnCount()) focusedColumn_++;
      return;
    case Qt::Key_Space:
      if (rows_.Focused() >= 0 && checkSupport_ && rows_.HasCheckBox(rows_.Focused()))
        SetCheckState(rows_.Focused(), CheckState(rows_.Focused()) == TVLCheckState::Checked ? TVLCheckState::Unchecked : TVLCheckState::Checked);
      // Space ends here even when the row has no box, so it does not reach the incremental search.
      return;
    case Qt::Key_F2:
      if (editable_ && rows_.Focused() >= 0 && focusedColumn_ >= 0) EditNode(rows_.Focused(), focusedColumn_);
      return;
    case Qt::Key_A:
      if (mods == Qt::ControlModifier) {
        SelectAll();
        return;
      }
      // A without Ctrl, or with further modifiers, goes on to the text handling below, where a
      // plain letter is searched for.
      break;
    default: break;
  }
  // The count is tested too, because in an empty list Home still sets a target of 0.
  if (target >= 0 && rows_.Count() > 0) {
    if (editing_) EndEditNode();
    if (mods & Qt::ShiftModifier) {
      // The first Shift move has no anchor yet; the row being left becomes the fixed end of the
      // selection. With Ctrl alone, neither branch runs and only the focus moves.
      if (rows_.Anchor() < 0) rows_.SetAnchor(std::max(rows_.Focused(), 0));
      SelectRange(rows_.Anchor(), target, true);
    } else if (!(mods & Qt::ControlModifier)) {
      SelectRange(target, target, true);
      rows_.SetAnchor(target);
    }
    SetFocusedNode(target);
    ScrollIntoView(target);
    return;
  }
  QString text = e->text();
  if (!text.isEmpty() && text.at(0).isPrint() && !(mods & (Qt::ControlModifier | Qt::AltModifier))) {
    IncrementalSearch(text);
    return;
  }
  QWidget::keyPressEvent(e);
}

void TVirtualList::wheelEvent(QWheelEvent* e) {
  bool handled = false;
  if (OnMouseWheel) OnMouseWheel(this, e, handled);
  if (handled) {
    e->accept();
    return;
  }
  // Qt reports a usual wheel notch as 120, so dividing by 40 gives three steps. Turning the wheel
  // away from the user is positive and moves the offset towards 0, the top.
  int steps = e->angleDelta().y() / 40;  // three steps per notch
  int hsteps = e->angleDelta().x() / 40;
  int oldX = offsetX_, oldY = offsetY_;
  if (steps) SetOffsetY(offsetY_ + steps * verticalStep_);
  if (hsteps) SetOffsetX(offsetX_ + hsteps * horizontalStep_);
  // The owner gets the distance after clamping: at offset -10, three steps of 20 ask for 50, but
  // the view stops at 0 and 10 is reported.
  if ((oldX != offsetX_ || oldY != offsetY_) && OnScroll) OnScroll(this, offsetX_ - oldX, offsetY_ - oldY);
  e->accept();
}

void TVirtualList::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // A larger widget allows less scrolling, so both offsets are clamped again before the editor is
  // placed over its cell.
  SetOffsetX(offsetX_);
  SetOffsetY(offsetY_);
  if (editing_ && editLink_) editLink_->SetBounds(GetDisplayRect(editRow_, editColumn_));
}

}  // namespace hvvl
