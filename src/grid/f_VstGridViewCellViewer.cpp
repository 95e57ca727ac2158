/*
 * Lays a read-only box with a cell's text over the list and takes it away again. PrepareEdit
 * builds the box hidden, SetBounds places it, BeginEdit shows and focuses it, and EndEdit or
 * CancelEdit hides it without writing anything back. A key filter on the box turns Enter and
 * Escape into calls on the list. The box is a child of the list and the filter a child of the box,
 * so neither is owned by the link.
 */
#include "grid/f_VstGridViewCellViewer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>

#include "controls/hv_ControlKit.h"
#include "entry/hv_ServiceAccess.h"
#include "grid/hv_VstCellAlignment.h"

using hvvl::TVirtualList;

namespace f_VstGridView {

class TPropertyEditLink::KeyFilter : public QObject {
 public:
  KeyFilter(TPropertyEditLink* link, QObject* parent) : QObject(parent), link_(link) {}
  TPropertyEditLink* link_;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (!link_) return false;
    // Ending or cancelling the edit and the double click run owner code.
    bool consumed = false;
    // A failure in the handler counts as consumed, so the box does not get a key whose handling
    // broke off halfway.
    if (!LogFailures(QStringLiteral("[TPropertyEditLink.EditKeyDown]"), [&] { consumed = Handle(o, e); })) return true;
    return consumed;
  }

 private:
  bool Handle(QObject* o, QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(e);
      QPointer<TVirtualList> tree = link_->tree_;
      if (!tree) return false;
      if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
        tree->EndEditNode();
        return true;
      }
      if (k->key() == Qt::Key_Escape) {
        tree->CancelEditNode();
        return true;
      }
      // Posted rather than sent, so the list handles the arrow only after this filter has
      // returned. With a modifier, as in Shift+Up, the key goes to the box instead.
      if ((k->key() == Qt::Key_Up || k->key() == Qt::Key_Down) && k->modifiers() == Qt::NoModifier) {
        QCoreApplication::postEvent(tree, new QKeyEvent(QEvent::KeyPress, k->key(), Qt::NoModifier));
        return true;
      }
      // The box keeps every other key, also those it ignores.
      o->event(e);
      // The direct call has already delivered the key, so true prevents a second delivery, and
      // accepting it keeps Qt from offering an ignored key to the parent list.
      e->accept();
      return true;
    }
    if (e->type() == QEvent::MouseButtonDblClick) {
      if (link_->onEditDblClick_ && link_->tree_)
        link_->onEditDblClick_(static_cast<IInterface*>(link_->tree_->GetNodeData(link_->row_)), 0);
      return true;
    }
    return false;
  }
};

TPropertyEditLink::TPropertyEditLink(std::function<void(IInterface*, int)> onEditDblClick) : onEditDblClick_(std::move(onEditDblClick)) {}

TPropertyEditLink::~TPropertyEditLink() {
  if (filter_) filter_->link_ = nullptr;
  if (edit_) {
    // Deletion waits for the event loop, so a handler of the box that is still running can finish.
    edit_->hide();
    edit_->deleteLater();
  }
}

bool TPropertyEditLink::PrepareEdit(TVirtualList* tree, int row, int column) {
  tree_ = tree;
  row_ = row;
  column_ = column;
  if (edit_) {
    // The old box lives on until the event loop deletes it; cutting its filter from the link makes
    // late events pass through unhandled.
    if (filter_) filter_->link_ = nullptr;
    edit_->deleteLater();
    filter_ = nullptr;
  }
  auto* e = new TKitEdit(tree);
  e->hide();
  e->setReadOnly(true);
  e->setFrame(false);
  e->setFont(tree->font());
  e->setAlignment(hv::CellAlignment(tree, column));
  e->setText(tree->GetText(row, column));
  filter_ = new KeyFilter(this, e);
  e->installEventFilter(filter_);
  edit_ = e;
  return true;
}

bool TPropertyEditLink::BeginEdit() {
  if (edit_) {
    edit_->show();
    edit_->setFocus();
  }
  return true;
}

bool TPropertyEditLink::CancelEdit() {
  if (edit_) edit_->hide();
  return true;
}

bool TPropertyEditLink::EndEdit() {
  if (edit_) edit_->hide();
  if (tree_) tree_->setFocus();
  return true;
}

QRect TPropertyEditLink::GetBounds() { return edit_ ? edit_->geometry() : QRect(); }

// The column's own edges replace the horizontal span of r. QRect's right edge is inclusive, hence
// the -1: left 100 and width 80 give 100 to 179. A negative left keeps r as passed.
void TPropertyEditLink::SetBounds(QRect r) {
  if (!edit_ || !tree_) return;
  int left = tree_->ColumnLeft(column_);
  if (left >= 0) {
    r.setLeft(left);
    r.setRight(left + tree_->Column(column_).width - 1);
  }
  edit_->setGeometry(r);
}

void TPropertyEditLink::ProcessMessage(QEvent* message) {
  if (edit_ && message) QCoreApplication::sendEvent(edit_, message);
}

}  // namespace f_VstGridView
