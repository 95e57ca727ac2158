#include "grid/f_VstEditorCombo.h"

#include <QAbstractItemView>
#include <QStyledItemDelegate>

#include "controls/hv_ControlKit.h"
#include "entry/hv_ServiceAccess.h"

namespace {

// Items 22 pixels high, drawn by the owner's hook when it has one.
class ComboDelegate : public QStyledItemDelegate {
 public:
  explicit ComboDelegate(TVSTComboEditor* combo) : QStyledItemDelegate(combo), combo_(combo) {}
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    return QSize(s.width(), 22);
  }
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    bool selected = option.state & QStyle::State_Selected;
    p->save();
    p->fillRect(option.rect, selected ? QColor(0xD2, 0xE7, 0xFB) : QColor(0xFF, 0xFF, 0xFF));
    p->setClipRect(option.rect);
    if (combo_ && combo_->OnDrawItem) {
      LogFailures(QStringLiteral("[TVSTComboEditor.DrawItem]"), [&] { combo_->OnDrawItem(combo_, *p, index.row(), option.rect, selected); });
    } else {
      p->setFont(combo_->font());
      p->setPen(QColor(0x33, 0x33, 0x33));
      p->drawText(option.rect.adjusted(6, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, index.data().toString());
    }
    p->restore();
  }

 private:
  TVSTComboEditor* combo_;
};

}  // namespace

TVSTComboEditor::TVSTComboEditor(QWidget* parent) : QComboBox(parent) {
  hv::EnsureFonts();
  setFont(hv::YaHei(14));
  setItemDelegate(new ComboDelegate(this));
  setStyleSheet(QStringLiteral(
      "QComboBox { background: #FFFFFF; color: #333333; border: 1px solid #ECEDF1; padding: 0 6px; }"
      "QComboBox::drop-down { background: #FFFFFF; border-left: 1px solid #ECEDF1; width: 18px; }"
      "QComboBox QAbstractItemView { background: #ECEDF1; border: 1px solid #ECEDF1; outline: 0; }"));
  setAccessibleName(QStringLiteral("combo editor"));
}

void TVSTComboEditor::showPopup() {
  // The drop-down is as wide as the widest item, never narrower than the box.
  int w = width();
  QFontMetrics fm(font());
  for (int i = 0; i < count(); ++i) w = std::max(w, fm.horizontalAdvance(itemText(i)) + 40);
  view()->setMinimumWidth(w);
  QComboBox::showPopup();
}

void TVSTComboEditor::paintEvent(QPaintEvent* e) {
  QComboBox::paintEvent(e);
  // The arrow of the white button.
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  QPen pen(QColor(0x88, 0x8C, 0x94), 1.5);
  p.setPen(pen);
  QPointF c(width() - 10.5, height() / 2.0);
  QPolygonF chevron;
  chevron << QPointF(c.x() - 4, c.y() - 2) << QPointF(c.x(), c.y() + 2) << QPointF(c.x() + 4, c.y() - 2);
  p.drawPolyline(chevron);
}
