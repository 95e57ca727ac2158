#include "grid/hv_VstFocusMark.h"

#include <QEvent>
#include <QFocusEvent>
#include <QPainter>

#include "controls/hv_ControlKit.h"
#include "platform/vlist/hv_VirtualList.h"

using hvvl::TVirtualList;

namespace hv {

namespace {

const char* const kMarkName = "hvFocusMark";

class FocusMark : public QWidget {
 public:
  explicit FocusMark(TVirtualList* list) : QWidget(list), list_(list) {
    setObjectName(QString::fromLatin1(kMarkName));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(list->rect());
    hide();
    list->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched != list_) return false;
    switch (e->type()) {
      case QEvent::Resize: setGeometry(list_->rect()); break;
      case QEvent::FocusIn: {
        const auto reason = static_cast<QFocusEvent*>(e)->reason();
        if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) && list_->FocusedNode() < 0 &&
            list_->RootNodeCount() > 0)
          list_->SetFocusedNode(qMax(0, list_->TopRowOfView()));
        show();
        update();
        break;
      }
      case QEvent::FocusOut: hide(); break;
      default: break;
    }
    return false;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!list_->hasFocus()) return;
    const QRect rows(0, list_->HeaderHeight(), list_->width(), list_->height() - list_->HeaderHeight());
    const int row = list_->FocusedNode();
    QRect mark = row >= 0 ? list_->GetDisplayRect(row, -1, false).intersected(rows) : rows;
    if (row >= 0 && mark.isEmpty()) return;  // the focused row is scrolled away
    // A row's mark ends with its last column.
    const int contentRight = list_->ContentWidth() + list_->OffsetX() - 1;
    if (row >= 0 && contentRight < mark.right()) mark.setRight(contentRight);
    if (mark.width() <= 1 || mark.height() <= 1) return;
    QPainter p(this);
    hvvl::FillOutline(p, mark, hv::color::Primary);
  }

 private:
  TVirtualList* list_;
};

}  // namespace

void InstallFocusMark(TVirtualList* list) {
  if (!list || list->findChild<QWidget*>(QString::fromLatin1(kMarkName), Qt::FindDirectChildrenOnly)) return;
  new FocusMark(list);
}

}  // namespace hv
