#include "controls/hv_KitComboBox.h"

#include <QAbstractItemView>
#include <QEnterEvent>
#include <QListView>
#include <QPainter>
#include <QStyledItemDelegate>

#include "controls/hv_KitStyle.h"
#include "core/hv_Guard.h"

class TKitComboDelegate : public QStyledItemDelegate {
 public:
  explicit TKitComboDelegate(TKitComboBox* box) : QStyledItemDelegate(box), box_(box) {}
  void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override {
    p->save();
    const bool hot = opt.state & (QStyle::State_Selected | QStyle::State_MouseOver);
    p->fillRect(opt.rect, hot ? QColor(0xE8, 0xF1, 0xFE) : QColor(Qt::white));
    if (box_->onDrawItem_) {
      // A faulty draw handler must not break the list's painting.
      hv::GuardCall([&] { box_->onDrawItem_(box_, p, index.row(), opt.rect, opt.state); }, hv::IgnoreFailure);
    } else {
      p->setPen(hot ? hv::color::Primary : hv::color::Text);
      p->setFont(box_->font());
      p->drawText(opt.rect.adjusted(8, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, index.data().toString());
    }
    p->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem& opt, const QModelIndex& index) const override {
    QSize s = QStyledItemDelegate::sizeHint(opt, index);
    int h = box_->itemHeight_;
    if (box_->onMeasureItem_) {
      // A faulty measure handler leaves the common height.
      hv::GuardCall(
          [&] {
            const int m = box_->onMeasureItem_(box_, index.row());
            if (m > 0) h = m;
          },
          hv::IgnoreFailure);
    }
    s.setHeight(h);
    return s;
  }

 private:
  TKitComboBox* box_;
};

TKitComboBox::TKitComboBox(QWidget* parent)
    : QComboBox(parent), normal_(hv::color::Border), focused_(hv::color::Primary) {
  hv::UseKitFont(this);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_Hover);
  auto* v = new QListView(this);
  v->setUniformItemSizes(false);
  setView(v);
  setItemDelegate(new TKitComboDelegate(this));
  view()->setMouseTracking(true);
  view()->setStyleSheet(QStringLiteral("QListView{border:1px solid #D9DCE3; background:white; outline:0;}"));
}

void TKitComboBox::AddItem(const QString& text, const QString& relatedValue) { addItem(text, relatedValue); }

QString TKitComboBox::RelatedValue(int index) const {
  if (index < 0 || index >= count()) return QString();
  return itemData(index).toString();
}

int TKitComboBox::RelatedValueInt() const {
  bool ok = false;
  const int v = RelatedValue(currentIndex()).trimmed().toInt(&ok);
  return ok ? v : 0;
}

void TKitComboBox::SetOnDrawItem(DrawItemHandler handler) {
  onDrawItem_ = std::move(handler);
  view()->viewport()->update();
}

void TKitComboBox::SetOnMeasureItem(std::function<int(TKitComboBox*, int)> handler) {
  onMeasureItem_ = std::move(handler);
  view()->doItemsLayout();
}

void TKitComboBox::SetItemHeight(int pixels) {
  itemHeight_ = pixels > 0 ? pixels : 30;
  view()->doItemsLayout();
}

void TKitComboBox::SetBorderColors(const QColor& normal, const QColor& focused) {
  normal_ = normal;
  focused_ = focused;
  update();
}

QSize TKitComboBox::sizeHint() const { return QSize(QComboBox::sizeHint().width(), 32); }

void TKitComboBox::enterEvent(QEnterEvent* e) {
  hover_ = true;
  update();
  QComboBox::enterEvent(e);
}

void TKitComboBox::leaveEvent(QEvent* e) {
  hover_ = false;
  update();
  QComboBox::leaveEvent(e);
}

void TKitComboBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = rect();
  p.fillRect(r, isEnabled() ? QColor(Qt::white) : hv::color::Disabled);
  hv::FillOutline(p, r, (hasFocus() || hover_) && isEnabled() ? focused_ : normal_);
  if (hasFocus() && isEnabled()) {
    // Hover colours the border too: the focus alone gets a dotted inner line, as on the buttons.
    QPen pen(hv::color::Primary);
    pen.setStyle(Qt::DotLine);
    p.setPen(pen);
    p.drawRect(r.adjusted(2, 2, -3, -3));
  }
  p.setFont(font());
  p.setPen(isEnabled() ? hv::color::Text : QColor(0xA0, 0xA3, 0xA8));
  p.drawText(r.adjusted(8, 0, -26, 0), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetrics(font()).elidedText(currentText(), Qt::ElideRight, r.width() - 34));
  // The arrow: a small chevron at the right.
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(QColor(0x99, 0x99, 0x99), 1.5);
  p.setPen(pen);
  const QPointF c(r.right() - 14, r.center().y() + 1);
  const QPointF pts[3] = {{c.x() - 4, c.y() - 2}, {c.x(), c.y() + 2}, {c.x() + 4, c.y() - 2}};
  p.drawPolyline(pts, 3);
}
