/*
 * Draws the closed search box and passes its entries, hint settings and opening requests to a
 * pop-up that does the filtering and listing. A left click or a focus change opens the pop-up,
 * which reads text, margins, pictures and row limit back from the box. A choice returns through
 * Chosen, which stores the text and then calls the owner's handler. A copy-data message from
 * another window takes the same path by way of the pop-up's ChooseByCopyData.
 */
#include "input/f_IntelligentSearch.h"

#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include "controls/hv_ControlKit.h"
#include "core/hv_Errors.h"
#include "entry/hv_ServiceAccess.h"
#include "input/f_IntelligentSearchPop.h"
#include "platform/win/hv_Win.h"

namespace {
const QColor kDisabledBack(0xF0, 0xF2, 0xF5);
const QColor kDisabledText(0x99, 0x99, 0x99);
const QColor kPlaceholder(0xC0, 0xC0, 0xC0);
// Copy-data payloads larger than this are not texts of a list row.
constexpr uint32_t kMaxCopyData = 64 * 1024;
}  // namespace

TIntelligentSearch::TIntelligentSearch(QWidget* parent) : QWidget(parent) {
  hv::EnsureFonts();
  resize(120, 32);
  setFocusPolicy(Qt::StrongFocus);
  setBackgroundRole(QPalette::Window);
  // Without tracking, moves arrive only while a button is held, and the hand cursor over the
  // pictures would not follow the mouse.
  setMouseTracking(true);
  // The pop-up is a child of the box, so Qt deletes it and the destructor has nothing to do.
  pop_ = new Tfrm_IntelligentSearchPop(this);
  // Qt holds back the resize event of a hidden widget until it is shown, so the first mask is set
  // here.
  UpdateMask();
}

TIntelligentSearch::~TIntelligentSearch() = default;

void TIntelligentSearch::AddItem(const QString& text, const QString& searchText, void* entry) {
  // This fills the index alone; rows reach the list when the pop-up filters, on opening or on
  // typing.
  pop_->Index().Add(text, searchText, entry);
}

void TIntelligentSearch::ClearItems() {
  pop_->Index().Clear();
  // Listed rows refer to entries by index: empty the list with them.
  pop_->Model()->SetRows({}, 0);
}

int TIntelligentSearch::ItemCount() const { return pop_->Index().Count(); }

void TIntelligentSearch::DropDown() {
  if (!isEnabled()) return;
  pop_->Open(this);
}

bool TIntelligentSearch::IsDroppedDown() const { return pop_->isVisible(); }

void TIntelligentSearch::SetText(const QString& text) {
  // The owner's handler is not called, and a pop-up already open keeps its field: it copies this
  // text when shown.
  text_ = text;
  update();
}

void TIntelligentSearch::SetDefaultText(const QString& text) {
  defaultText_ = text;
  update();
}

void TIntelligentSearch::SetBorderColor(const QColor& c) {
  borderColor_ = c;
  update();
}

void TIntelligentSearch::SetBitMap(const QPixmap& pm) {
  bitmap_ = pm;
  update();
}

void TIntelligentSearch::SetPrePicture(const QPixmap& pm) {
  prePicture_ = pm;
  update();
}

// The pop-up reads the limit at each filtering, so a new value counts from the next one.
void TIntelligentSearch::SetShowMaxCount(int n) { showMaxCount_ = std::max(0, n); }

void TIntelligentSearch::SetMarginLeft(int v) {
  marginLeft_ = std::max(4, v);
  update();
}

void TIntelligentSearch::SetMarginRight(int v) {
  marginRight_ = std::max(4, v);
  update();
}

void TIntelligentSearch::SetMarginCursor(TMarginCursor set) {
  marginCursor_ = set;
  // An empty set stops mouseMoveEvent from touching the cursor, so a hand still showing must be
  // removed here.
  if (!set) unsetCursor();
}

THintType TIntelligentSearch::CustomedHintType() const { return pop_->HintType(); }
void TIntelligentSearch::SetCustomedHintType(THintType type) { pop_->SetHintType(type); }
QString TIntelligentSearch::CustomedHintText() const { return pop_->HintText(); }
void TIntelligentSearch::SetCustomedHintText(const QString& text) { pop_->SetHintText(text); }
TFixHint TIntelligentSearch::FixHint() const { return pop_->FixHint(); }
void TIntelligentSearch::SetFixHint(TFixHint fix) { pop_->SetFixHint(fix); }

QRect TIntelligentSearch::PrePictureRect() const {
  if (prePicture_.isNull()) return {};
  // Centred vertically: in a box 32 high, a picture 16 high starts at 8, and one 40 high at -4,
  // cut equally at both ends.
  return QRect(marginLeft_, (height() - prePicture_.height()) / 2, prePicture_.width(),
               prePicture_.height());
}

QRect TIntelligentSearch::BitMapRect() const {
  if (bitmap_.isNull()) return {};
  // Measured from the right edge: width 120, margin 4 and a picture 16 wide give a left edge of
  // 100.
  return QRect(width() - marginRight_ - bitmap_.width(), (height() - bitmap_.height()) / 2,
               bitmap_.width(), bitmap_.height());
}

QColor TIntelligentSearch::CurrentBorderColor() const {
  // The error colour needs all three: an enabled box, type htErr and a hint text. The pop-up
  // repaints the box when type or text changes.
  if (isEnabled() && pop_->HintType() == htErr && !pop_->HintText().isEmpty())
    return hv::ErrorColor();
  return borderColor_;
}

void TIntelligentSearch::UpdateMask() {
  setMask(hv::RoundedRegion(QRectF(0, 0, std::max(0, width() - 1), std::max(0, height() - 1)), 4));
}

void TIntelligentSearch::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  UpdateMask();
}

void TIntelligentSearch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const bool enabled = isEnabled();
  p.fillRect(rect(), enabled ? QColor(Qt::white) : kDisabledBack);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(CurrentBorderColor());
  p.setBrush(Qt::NoBrush);
  // Half-pixel coordinates centre the one-pixel pen on whole pixels: at width 120 the sides run at
  // 1.5 and 118.5, filling columns 1 and 118.
  p.drawRoundedRect(QRectF(1.5, 1.5, width() - 3, height() - 3), hv::CornerRadius(5), hv::CornerRadius(5));
  p.setRenderHint(QPainter::Antialiasing, false);

  int x = marginLeft_;
  if (!prePicture_.isNull()) {
    p.drawPixmap(PrePictureRect().topLeft(), prePicture_);
    // The pop-up's LayoutChildren adds the same 4-pixel gap, so its field starts where this text
    // does.
    x += prePicture_.width() + 4;
  }
  // Texts run to the right edge; the icon is drawn over them.
  const int right = width();
  p.setFont(font());
  // The placeholder needs an empty text and a non-empty default; with both empty this branch draws
  // nothing.
  if (!text_.isEmpty() || defaultText_.isEmpty()) {
    p.setPen(enabled ? palette().color(QPalette::WindowText) : kDisabledText);
    p.drawText(QRect(x, 0, std::max(0, right - x), height()),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text_);
  } else {
    p.setPen(kPlaceholder);
    const int h = p.fontMetrics().boundingRect(QStringLiteral("A")).height();
    p.drawText(QRect(x, (height() - h) / 2, std::max(0, right - x), h),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, defaultText_);
  }
  if (!bitmap_.isNull()) p.drawPixmap(BitMapRect().topLeft(), bitmap_);
}

void TIntelligentSearch::mousePressEvent(QMouseEvent* e) {
  QWidget::mousePressEvent(e);
  if (e->button() == Qt::LeftButton) DropDown();
}

void TIntelligentSearch::mouseDoubleClickEvent(QMouseEvent* e) {
  // Qt's base handler calls mousePressEvent, so a left double click goes through DropDown before
  // the signal is sent.
  QWidget::mouseDoubleClickEvent(e);
  emit OnDblClick();
}

void TIntelligentSearch::mouseMoveEvent(QMouseEvent* e) {
  QWidget::mouseMoveEvent(e);
  if (!isEnabled() || !marginCursor_) return;
  const QPoint pt = e->position().toPoint();
  // Any member of the set turns on the hand over both pictures.
  const bool hand = PrePictureRect().contains(pt) || BitMapRect().contains(pt);
  if (hand)
    setCursor(Qt::PointingHandCursor);
  else
    unsetCursor();
}

void TIntelligentSearch::focusInEvent(QFocusEvent* e) {
  QWidget::focusInEvent(e);
  // Sent for any focus reason, including a return from the pop-up, and before opening, so entries
  // added by a directly connected slot are in the first list.
  emit OnEnter();
  // Focus coming back from our own drop-down does not reopen it.
  if (e->reason() != Qt::PopupFocusReason && e->reason() != Qt::ActiveWindowFocusReason) DropDown();
}

void TIntelligentSearch::focusOutEvent(QFocusEvent* e) {
  QWidget::focusOutEvent(e);
  emit OnExit();
}

void TIntelligentSearch::Chosen(const QString& text, void* entry) {
  // The text is set first, so the handler already reads the new one. The pop-up is still open then
  // and closes after the handler returns.
  SetText(text);
  // A copy: the owner's handler may replace itself or free this box.
  if (const TCompleteSelectEvent handler = OnCompleteSelect) {
    // Runs inside an event handler: an error is logged and goes no further.
    LogFailures(QStringLiteral("[TIntelligentSearch.CompleteSelect]"), [&] { handler(this, entry); });
  }
}

bool TIntelligentSearch::event(QEvent* e) {
  if (e->type() == hvwin::WindowMessageEvent::EventType()) {
    auto* m = static_cast<hvwin::WindowMessageEvent*>(e);
    if (m->message == hvwin::WM_COPYDATA) {
      // Another window chooses an entry; anything unreadable is ignored.
      const auto* cds = reinterpret_cast<const hvwin::CopyDataStruct*>(m->lParam);
      // A null pointer passes only with length zero; 65536 bytes are accepted, 65537 are not.
      if (cds && cds->cbData <= kMaxCopyData && (cds->lpData || cds->cbData == 0)) {
        const QByteArray bytes =
            cds->cbData ? QByteArray(static_cast<const char*>(cds->lpData), qsizetype(cds->cbData))
                        : QByteArray();
        // With dwData 0 the bytes are a GBK text compared with the listed rows, ignoring case;
        // otherwise dwData is a row number from 1, so 3 picks row index 2. The handler may free
        // this box during the call, so no member is used afterwards.
        m->result = pop_->ChooseByCopyData(cds->dwData, bytes) ? 1 : 0;
      }
      // A rejected payload also ends here, with the result left as it came.
      return true;
    }
  }
  return QWidget::event(e);
}
