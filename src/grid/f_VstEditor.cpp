#include "grid/f_VstEditor.h"

#include <QCalendarWidget>
#include <QCoreApplication>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QTimer>

#include "controls/hv_ControlKit.h"
#include "entry/hv_ServiceAccess.h"
#include "grid/hv_VstCellAlignment.h"
#include "input/f_IntelligentSearch.h"
#include "input/hv_MonthPicker.h"

using hvvl::TVirtualList;

namespace {

// "yyyy-mm" read as year (characters 1-4) and month (characters 6-7); invalid gives a null date.
QDate MonthOf(const QString& text) {
  if (text.size() != 7) return {};
  bool okY = false, okM = false;
  int y = text.left(4).toInt(&okY);
  int m = text.mid(5, 2).toInt(&okM);
  if (!okY || !okM) return {};
  QDate d(y, m, 1);
  return d.isValid() ? d : QDate();
}

}  // namespace

class TPropertyEditLink::KeyFilter : public QObject {
 public:
  KeyFilter(TPropertyEditLink* link, QObject* parent) : QObject(parent), link_(link) {}
  TPropertyEditLink* link_;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (!link_ || e->type() != QEvent::KeyPress) return false;
    // The key is consumed also when its handling fails (ending the edit runs owner code).
    LogFailures(QStringLiteral("[TPropertyEditLink.EditKeyDown]"), [&] {
      if (link_->EditKeyDown(static_cast<QKeyEvent*>(e))) return;
      // Every other key belongs to the editor alone: what it ignores must not reach the list
      // behind it (which would move on and end the edit).
      o->event(e);
      e->accept();
    });
    return true;
  }
};

TPropertyEditLink::TPropertyEditLink(uint8_t editKind) : EditKind(editKind) {}

TPropertyEditLink::~TPropertyEditLink() { FreeEditor(); }

void TPropertyEditLink::FreeEditor() {
  if (filter_) filter_->link_ = nullptr;
  filter_ = nullptr;
  if (editor_) {
    editor_->hide();
    // Possibly inside one of the editor's own event handlers: delete later.
    editor_->deleteLater();
  }
  editor_ = nullptr;
}

bool TPropertyEditLink::EditKeyDown(QKeyEvent* e) {
  TVirtualList* tree = tree_;
  if (!tree) return false;
  switch (e->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      tree->EndEditNode();
      return true;
    case Qt::Key_Escape:
      tree->CancelEditNode();
      return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
      if (e->modifiers() == Qt::NoModifier) {
        QCoreApplication::postEvent(tree, new QKeyEvent(QEvent::KeyPress, e->key(), Qt::NoModifier));
        return true;
      }
      return false;
    default:
      return false;
  }
}

bool TPropertyEditLink::PrepareEdit(TVirtualList* tree, int row, int column) {
  tree_ = tree;
  row_ = row;
  column_ = column;
  FreeEditor();
  if (!tree) return false;
  QString cell = tree->GetText(row, column);
  QWidget* created = nullptr;
  switch (EditKind) {
    case ekText:
    case ekRestricted2:
    case ekRestricted6:
    case ekWideText: {
      auto* e = new TKitEdit(tree);
      e->hide();
      e->setFont(tree->font());
      e->setAlignment(hv::CellAlignment(tree, column));
      e->setText(cell);
      if (EditKind == ekWideText) e->setFrame(false);
      if (EditKind == ekRestricted2 || EditKind == ekRestricted6) {
        // Restricted input: a signed decimal number with at most 2 (or 6) decimals.
        int decimals = EditKind == ekRestricted2 ? 2 : 6;
        e->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("-?\\d*(\\.\\d{0,%1})?").arg(decimals)), e));
      }
      filter_ = new KeyFilter(this, e);
      e->installEventFilter(filter_);
      created = e;
      break;
    }
    case ekDate: {
      auto* e = new QDateEdit(tree);
      e->hide();
      e->setCalendarPopup(true);
      e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
      e->setMinimumDate(QDate(100, 1, 1));
      e->setSpecialValueText(QStringLiteral(" "));
      e->setFont(tree->font());
      auto apply = [e, cell] {
        QDate d = QDate::fromString(cell, QStringLiteral("yyyy-MM-dd"));
        e->setDate(cell.isEmpty() || !d.isValid() ? e->minimumDate() : d);
      };
      apply();
      // Each opening of the calendar starts again from the cell text.
      if (QCalendarWidget* cal = e->calendarWidget()) {
        struct ShowFilter : QObject {
          std::function<void()> fn;
          bool eventFilter(QObject*, QEvent* ev) override {
            if (ev->type() == QEvent::Show && fn) fn();
            return false;
          }
        };
        auto* f = new ShowFilter;
        f->setParent(e);
        f->fn = apply;
        cal->installEventFilter(f);
      }
      created = e;
      break;
    }
    case ekCombo: {
      auto* c = new TVSTComboEditor(tree);
      c->show();
      QPointer<TVirtualList> t(tree);
      QObject::connect(c, QOverload<int>::of(&QComboBox::activated), c, [t](int) {
        // Choosing an item ends the edit once the drop-down has closed.
        QTimer::singleShot(0, t, [t] {
          LogFailures(QStringLiteral("[TPropertyEditLink.EndEdit]"), [&t] {
            if (t && t->IsEditing()) t->EndEditNode();
          });
        });
      });
      created = c;
      break;
    }
    case ekSearch: {
      auto* s = new TIntelligentSearch(tree);
      s->setFont(tree->font());
      s->SetText(cell);
      s->show();
      created = s;
      break;
    }
    case ekDay:
    case ekMonthStart:
    case ekMonthEnd: {
      QDate date;
      if (EditKind != ekDay && cell.size() == 7) {
        QDate first = MonthOf(cell);
        if (!first.isValid()) return false;  // a 7-character text that is not "yyyy-mm"
        date = EditKind == ekMonthStart ? first : first.addMonths(1).addDays(-1);
      }
      auto* m = new TCustomMonthPicker(tree);
      m->hide();
      m->setFont(tree->font());
      if (EditKind == ekDay) {
        m->SetCalendarMode(cmDays);
      } else {
        m->SetCalendarMode(cmMonths);
        m->SetDateFmt(QStringLiteral("yyyy-mm"));
      }
      if (cell.isEmpty()) {
        m->SetDate(QDate());
        m->SetText(QString());
      } else {
        m->SetText(cell);
        if (date.isValid()) m->SetDate(date);
      }
      created = m;
      break;
    }
    default:
      return false;
  }
  editor_ = created;
  if (OnPrepareEdit) OnPrepareEdit(editor_, tree, column, row);
  return true;
}

bool TPropertyEditLink::BeginEdit() {
  if (!editor_) return true;
  if (EditKind == ekCombo) {
    if (OnInitCombo) OnInitCombo(editor_, tree_, column_, row_);
    editor_->setFocus();
  } else if (EditKind == ekSearch) {
    if (OnInitSearch) OnInitSearch(editor_, tree_, column_, row_);
    editor_->setFocus();
  } else {
    if (auto* m = qobject_cast<TCustomMonthPicker*>(editor_.data()); m && OnSelectDate) m->OnSelectDate = OnSelectDate;
    editor_->show();
    editor_->setFocus();
  }
  return true;
}

QString TPropertyEditLink::EditorText() const {
  QWidget* w = editor_;
  if (!w) return {};
  QString text;
  switch (EditKind) {
    case ekDate: {
      auto* d = static_cast<QDateEdit*>(w);
      text = d->date() == d->minimumDate() ? QString() : d->text();
      break;
    }
    case ekDay:
      text = static_cast<TCustomMonthPicker*>(w)->Text();
      break;
    case ekMonthStart:
    case ekMonthEnd: {
      text = static_cast<TCustomMonthPicker*>(w)->Text();
      if (text.size() == 7) {
        QDate first = MonthOf(text);
        if (first.isValid()) {
          QDate d = EditKind == ekMonthStart ? first : first.addMonths(1).addDays(-1);
          text = d.toString(QStringLiteral("yyyy-MM-dd"));
        }
      }
      break;
    }
    default:
      if (auto* e = qobject_cast<QLineEdit*>(w)) text = e->text();
      else if (auto* c = qobject_cast<QComboBox*>(w)) text = c->currentText();
      else if (auto* s = qobject_cast<TIntelligentSearch*>(w)) text = s->Text();
      text = text.left(1023);
      break;
  }
  return text;
}

bool TPropertyEditLink::EndEdit() {
  if (row_ < 0 || !tree_) return false;
  QPointer<TVirtualList> tree = tree_;
  tree->SetText(row_, column_, EditorText());
  if (OnEndEdit) OnEndEdit(editor_, tree, column_, row_);
  if (editor_) editor_->hide();
  if (tree) tree->setFocus();
  if (OnAfterEndEdit) OnAfterEndEdit(editor_, tree, column_, row_);
  return true;
}

bool TPropertyEditLink::CancelEdit() {
  if (editor_) editor_->hide();
  return true;
}

QRect TPropertyEditLink::GetBounds() { return editor_ ? editor_->geometry() : QRect(); }

void TPropertyEditLink::SetBounds(QRect r) {
  if (!editor_ || !tree_) return;
  int left = tree_->ColumnLeft(column_);
  if (left >= 0) {
    r.setLeft(left);
    // One pixel narrower than the column on the right side.
    r.setRight(left + tree_->Column(column_).width - 1 - 1);
  }
  editor_->setGeometry(r);
}

void TPropertyEditLink::ProcessMessage(QEvent* message) {
  if (editor_ && message) QCoreApplication::sendEvent(editor_, message);
}
