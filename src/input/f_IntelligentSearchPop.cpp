#include "input/f_IntelligentSearchPop.h"

#include <QAccessible>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <algorithm>

#include "controls/hv_ControlKit.h"
#include "controls/hv_HintBubble.h"
#include "core/hv_Text.h"
#include "input/f_IntelligentSearch.h"

namespace {
const QColor kSelectedRow(0xCC, 0xE8, 0xFF);
const QColor kRowText(0x33, 0x33, 0x33);
constexpr int kRowHeight = 17;
constexpr int kPopWidth = 228;
constexpr int kPopHeight = 226;

// Rows 17 pixels high: white or #CCE8FF when selected, #333333 text 2 pixels from the edge.
class TSearchRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override {
    p->save();
    const bool selected = opt.state & QStyle::State_Selected;
    p->fillRect(opt.rect, selected ? kSelectedRow : QColor(Qt::white));
    p->setPen(kRowText);
    p->setFont(opt.font);
    const QRect r = opt.rect.adjusted(2, 0, -2, 0);
    const Qt::Alignment align =
        (opt.direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    const QString text = index.data(Qt::DisplayRole).toString();
    p->drawText(r, int(align) | Qt::TextSingleLine, text);
    p->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem& opt, const QModelIndex&) const override {
    return QSize(opt.rect.width(), kRowHeight);
  }
};
}  // namespace

Tfrm_IntelligentSearchPop::Tfrm_IntelligentSearchPop(TIntelligentSearch* owner)
    : QWidget(owner, Qt::Popup | Qt::FramelessWindowHint), owner_(owner) {
  hv::EnsureFonts();
  setAttribute(Qt::WA_DeleteOnClose, false);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  resize(kPopWidth, kPopHeight);

  edit = new QLineEdit(this);
  edit->setObjectName(QStringLiteral("edit"));
  edit->setFrame(false);
  edit->setGeometry(10, 10, 121, 26);
  // A heap copy of the family: Qt keeps font names process-wide, beyond an unload of the module.
  edit->setFont(QFont(QString::fromLatin1("Microsoft YaHei")));
  QPalette ep = edit->palette();
  ep.setColor(QPalette::Base, Qt::white);
  edit->setPalette(ep);
  edit->installEventFilter(this);

  model_ = new hv::SearchMatchModel(&index_, this);
  lstListView = new QListView(this);
  lstListView->setObjectName(QStringLiteral("lstListView"));
  lstListView->setFrameShape(QFrame::NoFrame);
  lstListView->setGeometry(10, 51, 207, 177);
  lstListView->setUniformItemSizes(true);
  lstListView->setModel(model_);
  lstListView->setItemDelegate(new TSearchRowDelegate(lstListView));
  lstListView->setSelectionMode(QAbstractItemView::SingleSelection);
  lstListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lstListView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  lstListView->setMouseTracking(true);
  lstListView->viewport()->setMouseTracking(true);
  QPalette lp = lstListView->palette();
  lp.setColor(QPalette::Base, Qt::white);
  lstListView->setPalette(lp);
  lstListView->installEventFilter(this);
  lstListView->viewport()->installEventFilter(this);

  connect(edit, &QLineEdit::textChanged, this, [this](const QString&) {
    if (settingText_ || keyNav_) return;
    FilterAndFill();
  });
}

Tfrm_IntelligentSearchPop::~Tfrm_IntelligentSearchPop() { FreeHint(); }

QString Tfrm_IntelligentSearchPop::RowText(int row) const {
  if (row < 0 || row >= model_->rowCount()) return {};
  return index_.Text(model_->EntryAt(row));
}

void* Tfrm_IntelligentSearchPop::RowEntry(int row) const {
  if (row < 0 || row >= model_->rowCount()) return nullptr;
  return index_.Entry(model_->EntryAt(row));
}

int Tfrm_IntelligentSearchPop::SelectedRow() const {
  const QModelIndexList sel = lstListView->selectionModel()->selectedIndexes();
  return sel.isEmpty() ? -1 : sel.first().row();
}

void Tfrm_IntelligentSearchPop::SelectRow(int row) {
  if (row < 0 || row >= model_->rowCount()) return;
  const QModelIndex idx = model_->index(row);
  lstListView->selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect);
  lstListView->scrollTo(idx);
}

void Tfrm_IntelligentSearchPop::SetHintType(THintType type) {
  if (hintType_ == type) return;
  hintType_ = type;
  HintChanged();
}

void Tfrm_IntelligentSearchPop::SetHintText(const QString& text) {
  if (hintText_ == text) return;
  hintText_ = text;
  HintChanged();
}

// The mark is drawn on the pop-up and on the box; an open pop-up shows the new bubble at once.
void Tfrm_IntelligentSearchPop::HintChanged() {
  hintChanged_ = true;
  update();
  if (owner_) owner_->update();
  if (isVisible()) ShowHint();
}

void Tfrm_IntelligentSearchPop::SetFixHint(TFixHint fix) {
  if (fixHint_ == fix) return;
  fixHint_ = fix;
  hintChanged_ = true;
}

QRect Tfrm_IntelligentSearchPop::Place(const QRect& box, const QSize& size, const QRect& work) {
  QRect r(box.topLeft(), size);
  if (work.width() < r.width()) r.setWidth(work.width());
  if (r.right() > work.right()) r.moveRight(work.right());
  if (r.left() < work.left()) r.moveLeft(work.left());
  const int roomBelow = work.bottom() - box.bottom();
  const int roomAbove = box.top() - work.top();
  if (r.bottom() > work.bottom() && roomBelow < roomAbove) {
    r.moveBottom(box.top() - 1);
    if (r.top() < work.top()) r.setTop(work.top());
  }
  if (r.bottom() > work.bottom()) r.setBottom(work.bottom());
  r.setWidth(box.width());
  return r;
}

void Tfrm_IntelligentSearchPop::Open(TIntelligentSearch* box) {
  if (!box) return;
  // A click on a box without the focus opens it twice (focus, then press). The second call
  // must not leave the show-all flag set, or the first typed key would list every entry.
  if (isVisible() && box_ == box) return;
  box_ = box;
  showAll_ = true;
  QRect work;
  if (QScreen* s = box->screen()) work = s->availableGeometry();
  const QRect boxRect(box->mapToGlobal(QPoint(0, 0)), box->size());
  if (work.isEmpty()) work = boxRect.united(QRect(boxRect.topLeft(), QSize(kPopWidth, kPopHeight)));
  setGeometry(Place(boxRect, QSize(kPopWidth, kPopHeight), work));
  show();
}

void Tfrm_IntelligentSearchPop::CloseUp() { hide(); }

void Tfrm_IntelligentSearchPop::TabOut(bool backwards) {
  QPointer<TIntelligentSearch> box = box_;
  CloseUp();
  if (!box) return;
  // A box opened by its owner may not have had the focus; the walk starts from it all the same
  // (this reason does not reopen the drop-down).
  box->setFocus(Qt::PopupFocusReason);
  QWidget* window = box->window();
  // The window's tab order starts at its focus widget, the box: Qt's own walk (focus proxies,
  // disabled and hidden fields, wrapping) picks the neighbour.
  QKeyEvent tab(QEvent::KeyPress, backwards ? Qt::Key_Backtab : Qt::Key_Tab,
                backwards ? Qt::ShiftModifier : Qt::NoModifier);
  QApplication::sendEvent(window, &tab);
}

void Tfrm_IntelligentSearchPop::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (box_) {
    edit->setFont(box_->font());
    lstListView->setFont(box_->font());
    settingText_ = true;
    edit->setText(box_->Text());
    settingText_ = false;
    // The field stands in for the box while the drop-down is open: a screen reader names it so.
    if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(box_)) edit->setAccessibleName(a->text(QAccessible::Name));
  }
  LayoutChildren();
  edit->setFocus(Qt::PopupFocusReason);
  FilterAndFill();
  ShowHint();
}

void Tfrm_IntelligentSearchPop::hideEvent(QHideEvent* e) {
  FreeHint();
  keyNav_ = false;
  QWidget::hideEvent(e);
  if (owner_) owner_->update();
}

void Tfrm_IntelligentSearchPop::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  LayoutChildren();
}

void Tfrm_IntelligentSearchPop::FilterAndFill() {
  QString q = hv::TrimSpaces(edit->text());
  if (showAll_) {
    q.clear();
    showAll_ = false;
  }
  const int limit = Box() ? Box()->ShowMaxCount() : 1000;
  index_.Match(q, matches_, limit);
  model_->SetRows(matches_, limit);
  // Lay the rows out now rather than on the next paint, so that row geometry (mouse-over,
  // copy-data by row) is right at once.
  if (isVisible()) lstListView->doItemsLayout();
  FitWidth();
}

int Tfrm_IntelligentSearchPop::TextWidth(int entry) {
  if (widthFont_ != lstListView->font() || widthGeneration_ != index_.Generation()) {
    // Measured lazily: a width is needed only once an entry is listed.
    widthFont_ = lstListView->font();
    widthGeneration_ = index_.Generation();
    widths_.clear();
  }
  if (widths_.size() < size_t(index_.Count())) widths_.resize(size_t(index_.Count()), -1);
  int& w = widths_[size_t(entry)];
  if (w < 0) w = lstListView->fontMetrics().horizontalAdvance(index_.Text(entry));
  return w;
}

// Every listed row is measured (at most ShowMaxCount, each entry once per font and list), so the
// drop-down's width is settled when it is filled and does not change while the user scrolls.
void Tfrm_IntelligentSearchPop::FitWidth() {
  const QWidget* box = Box();
  if (!box) return;
  int widest = 0;
  for (int entry : model_->Rows()) widest = std::max(widest, TextWidth(entry));
  if (widest > box->width()) resize(widest + 20, height());
}

bool Tfrm_IntelligentSearchPop::ChooseSelected() {
  const int row = SelectedRow();
  if (row < 0 || row >= model_->rowCount()) return false;
  const QString text = RowText(row);
  void* entry = RowEntry(row);
  QPointer<Tfrm_IntelligentSearchPop> self(this);
  TIntelligentSearch* box = Box();
  if (box) box->Chosen(text, entry);  // the owner's callback may do anything, even free us
  if (self) CloseUp();
  return true;
}

bool Tfrm_IntelligentSearchPop::ChooseByCopyData(uintptr_t dataNumber, const QByteArray& data) {
  int row = -1;
  if (dataNumber == 0) {
    // The text is exactly the given bytes: a NUL among them is part of it.
    const QString wanted = hv::FromGbk(data);
    for (int i = 0; i < model_->rowCount(); ++i) {
      if (RowText(i).compare(wanted, Qt::CaseInsensitive) == 0) {
        row = i;
        break;
      }
    }
  } else if (dataNumber - 1 < uintptr_t(model_->rowCount())) {
    row = int(dataNumber - 1);
  }
  if (row < 0) return false;
  SelectRow(row);
  return ChooseSelected();
}

void Tfrm_IntelligentSearchPop::ShowHint() {
  if (!isVisible() || hintType_ == htNull || hintText_.isEmpty()) {
    FreeHint();
    return;
  }
  if (bubble_ && (hintChanged_ || bubble_->Text() != hintText_)) FreeHint();
  hintChanged_ = false;
  if (!bubble_) bubble_ = new THintBubble(this);
  // The kit's bubble picks its arrow by the room on screen (below first); FixHint is kept for
  // owners that read it back.
  bubble_->ShowFor(this, hintText_, THintBubble::Look::Error);
}

void Tfrm_IntelligentSearchPop::FreeHint() { THintBubble::Release(bubble_); }

void Tfrm_IntelligentSearchPop::LayoutChildren() {
  const TIntelligentSearch* box = Box();
  if (!box) return;
  const int bh = box->height();
  int left = box->MarginLeft();
  if (!box->PrePicture().isNull()) left += box->PrePicture().width() + 4;
  const int iconW = box->BitMap().isNull() ? 0 : box->BitMap().width();
  edit->setGeometry(left, 4, std::max(10, width() - left - iconW - box->MarginRight() - 2),
                    std::max(10, bh - 6));
  lstListView->setGeometry(1, bh, std::max(0, width() - 2), std::max(0, height() - bh - 2));
}

void Tfrm_IntelligentSearchPop::paintEvent(QPaintEvent*) {
  const TIntelligentSearch* box = Box();
  if (!box) return;
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  const QColor line = HasErrorMark() ? hv::ErrorColor() : box->BorderColor();
  const int bh = box->height();
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(line);
  p.drawRoundedRect(QRectF(0.5, 0.5, width() - 1, bh - 1), hv::CornerRadius(5), hv::CornerRadius(5));
  p.setRenderHint(QPainter::Antialiasing, false);
  if (!box->PrePicture().isNull()) {
    const QPixmap& pm = box->PrePicture();
    p.drawPixmap(box->MarginLeft(), (bh - pm.height()) / 2, pm);
  }
  if (!box->BitMap().isNull()) {
    const QPixmap& pm = box->BitMap();
    p.drawPixmap(width() - box->MarginRight() - pm.width(), (bh - pm.height()) / 2, pm);
  }
  // Lines under the box area and around the list.
  p.drawLine(0, bh - 1, width() - 1, bh - 1);
  p.drawLine(0, bh - 1, 0, height() - 1);
  p.drawLine(width() - 1, bh - 1, width() - 1, height() - 1);
  p.drawLine(0, height() - 1, width() - 1, height() - 1);
}

bool Tfrm_IntelligentSearchPop::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::KeyPress) {
    auto* ke = static_cast<QKeyEvent*>(e);
    keyNav_ = false;
    const int key = ke->key();
    if (watched == edit || watched == lstListView) {
      // Escape and Enter act alike in the field and in the list.
      if (key == Qt::Key_Escape) {
        CloseUp();
        return true;
      }
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        ChooseSelected();
        return true;
      }
      // Tab leaves the drop-down without choosing: it closes, and the box's window moves its
      // focus on from the box as if the box itself had taken the key.
      if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) &&
          !(ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        TabOut(key == Qt::Key_Backtab || (ke->modifiers() & Qt::ShiftModifier));
        return true;
      }
    }
    if (watched == edit) {
      if (key == Qt::Key_Down || key == Qt::Key_Up) {
        keyNav_ = true;
        lstListView->setFocus(Qt::TabFocusReason);
        return true;
      }
    } else if (watched == lstListView) {
      if (key == Qt::Key_Down || key == Qt::Key_Up) {
        keyNav_ = true;
        const int row = SelectedRow();
        const int next = key == Qt::Key_Down ? row + 1 : row - 1;
        if (next >= 0 && next < model_->rowCount()) {
          SelectRow(next);
          edit->setText(RowText(next));  // the flag keeps this from filtering again
        }
        return true;
      }
      // Typing goes on in the field.
      edit->setFocus(Qt::OtherFocusReason);
      QKeyEvent copy(ke->type(), ke->key(), ke->modifiers(), ke->text(), ke->isAutoRepeat(),
                     ushort(ke->count()));
      QApplication::sendEvent(edit, &copy);
      return true;
    }
  } else if (watched == lstListView->viewport()) {
    if (e->type() == QEvent::MouseMove) {
      auto* me = static_cast<QMouseEvent*>(e);
      const QModelIndex idx = lstListView->indexAt(me->position().toPoint());
      if (idx.isValid() && idx.row() != SelectedRow()) SelectRow(idx.row());
    } else if (e->type() == QEvent::MouseButtonRelease || e->type() == QEvent::MouseButtonDblClick) {
      auto* me = static_cast<QMouseEvent*>(e);
      if (me->button() == Qt::LeftButton) {
        const QModelIndex idx = lstListView->indexAt(me->position().toPoint());
        if (idx.isValid()) {
          SelectRow(idx.row());
          ChooseSelected();
          return true;
        }
      }
    }
  }
  return QWidget::eventFilter(watched, e);
}
