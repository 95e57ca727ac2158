#include "grid/hv_VstCellTips.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QImage>
#include <QPainter>
#include <QToolTip>

#include "entry/hv_ServiceAccess.h"
#include "platform/vlist/hv_VirtualList.h"

using hvvl::TVirtualList;

namespace hv {

namespace {

const char* const kWatcherName = "hvCellTips";

// The list draws a text shortened with an ellipsis when it does not fit its rectangle; the same
// test tells whether it was cut.
bool Cut(const QString& text, const QFontMetrics& fm, int width) {
  return !text.isEmpty() && width > 0 && fm.elidedText(text, Qt::ElideRight, width) != text;
}

// The font the list's painter uses for a cell: the list's font as changed by the text callback.
QFont CellFont(TVirtualList* list, int row, int column) {
  QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&scratch);
  p.setFont(list->font());
  if (list->OnPaintText) list->OnPaintText(list, p, row, column, hvvl::TVSTTextType::ttNormal);
  return p.font();
}

QString HeaderCutText(TVirtualList* list, int column) {
  const hvvl::TVLColumn& c = list->Column(column);
  const int left = list->ColumnLeft(column);
  if (left < 0 || c.caption.isEmpty()) return QString();
  const int inset = list->Margin() + list->TextMargin();
  int width = c.width - 2 * inset;
  // A sort glyph beside the caption takes its room.
  if (list->SortColumn() == column && !c.glyphBelowCaption) width -= 10;
  if (!Cut(c.caption, QFontMetrics(list->HeaderFont(), list), width)) return QString();
  return c.hint.isEmpty() ? c.caption : c.caption + QLatin1Char('\n') + c.hint;
}

QString CellCutText(TVirtualList* list, int row, int column) {
  // A check-box cell holds no text in these grids.
  if (column == 0 && list->CheckSupport() && list->CheckType(row) == hvvl::TVLCheckType::CheckBox) return QString();
  const QRect cell = list->GetDisplayRect(row, column, false);
  const int inset = list->Margin() + list->TextMargin();
  const int width = cell.width() - 2 * inset;
  if (width <= 0) return QString();
  const QString text = list->GetText(row, column);
  if (text.isEmpty()) return QString();
  return Cut(text, QFontMetrics(CellFont(list, row, column), list), width) ? text : QString();
}

class CellTipWatcher : public QObject {
 public:
  explicit CellTipWatcher(TVirtualList* list) : QObject(list), list_(list) {
    setObjectName(QString::fromLatin1(kWatcherName));
    list->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched != list_ || e->type() != QEvent::ToolTip) return false;
    // The cell text comes from the owner's text callback.
    bool shown = false;
    LogFailures(QStringLiteral("[TVSTGridViewer.ToolTip]"), [&] {
      auto* he = static_cast<QHelpEvent*>(e);
      const QString text = CutTextAt(list_, he->pos());
      if (text.isEmpty()) return;  // the list's own handling: column hint or nothing
      const hvvl::THitInfo hi = list_->GetHitTestInfoAt(he->pos());
      const QRect area = (hi.positions & hvvl::hiOnHeader)
                             ? QRect(list_->ColumnLeft(hi.column), 0, list_->Column(hi.column).width, list_->HeaderHeight())
                             : list_->GetDisplayRect(hi.row, hi.column, true);
      QToolTip::showText(he->globalPos(), text, list_, area);
      shown = true;
    });
    return shown;
  }

 private:
  TVirtualList* list_;
};

}  // namespace

QString CutTextAt(TVirtualList* list, const QPoint& pos) {
  if (!list) return QString();
  const hvvl::THitInfo hi = list->GetHitTestInfoAt(pos);
  if (hi.column < 0 || hi.column >= list->ColumnCount()) return QString();
  if (hi.positions & hvvl::hiOnHeader) return HeaderCutText(list, hi.column);
  if ((hi.positions & hvvl::hiOnItem) && !(hi.positions & hvvl::hiOnCheckBox) && hi.row >= 0)
    return CellCutText(list, hi.row, hi.column);
  return QString();
}

void InstallCellTips(TVirtualList* list) {
  if (!list || list->findChild<QObject*>(QString::fromLatin1(kWatcherName), Qt::FindDirectChildrenOnly)) return;
  new CellTipWatcher(list);
}

}  // namespace hv
