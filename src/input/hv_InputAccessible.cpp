/*
 * Describes the search box, the month picker and the picker's inner field to assistive tools. Qt
 * hands Factory an object and a class name, and the matching wrapper is created around the widget.
 * The wrappers hold no copies: texts and states are read from the widget at each call, so nothing
 * needs updating here when it changes. Both combo box wrappers open the list or calendar through
 * the widget's own DropDown, and the field's wrapper asks the picker's wrapper for a name when it
 * has none itself.
 */
#include "input/hv_InputAccessible.h"

#include <QAccessibleWidget>
#include <QLineEdit>

#include "input/f_IntelligentSearch.h"
#include "input/hv_MonthPicker.h"
#include "platform/vlist/hv_AccessibleFactory.h"

namespace hv {

namespace {

// A kind with an empty text counts as no mark, so the description then falls back to the widget's
// ordinary text.
bool Marked(THintType type, const QString& text) { return type != htNull && !text.isEmpty(); }

// The name a label gave the field, else what the field asks for.
QString FieldName(const QAccessibleWidget* iface, const QString& fallback) {
  // The qualified call bypasses the virtual text() of the wrappers, which calls FieldName for the
  // name and would otherwise recurse without end.
  const QString name = iface->QAccessibleWidget::text(QAccessible::Name);
  return name.isEmpty() ? fallback : name;
}

class TSearchBoxAccessible : public QAccessibleWidget {
 public:
  explicit TSearchBoxAccessible(TIntelligentSearch* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}
  // The cast holds because the constructor accepts only this widget type.
  TIntelligentSearch* Box() const { return static_cast<TIntelligentSearch*>(widget()); }

  QString text(QAccessible::Text t) const override {
    TIntelligentSearch* b = Box();
    switch (t) {
      case QAccessible::Name: return FieldName(this, b->DefaultText());
      case QAccessible::Value: return b->Text();
      case QAccessible::Description:
        return Marked(b->CustomedHintType(), b->CustomedHintText()) ? b->CustomedHintText() : b->DefaultText();
      default: return QAccessibleWidget::text(t);
    }
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    TIntelligentSearch* b = Box();
    s.editable = true;
    s.hasPopup = true;
    s.expandable = true;
    s.expanded = b->IsDroppedDown();
    s.collapsed = !s.expanded;
    s.searchEdit = true;
    s.supportsAutoCompletion = true;
    return s;
  }
  QStringList actionNames() const override { return {showMenuAction(), setFocusAction()}; }
  void doAction(const QString& name) override {
    // A press is accepted too, although actionNames does not list it; other names, setting the
    // focus among them, go to the base class.
    if (name == showMenuAction() || name == pressAction()) Box()->DropDown();
    else QAccessibleWidget::doAction(name);
  }
};

class TMonthPickerAccessible : public QAccessibleWidget {
 public:
  explicit TMonthPickerAccessible(TCustomMonthPicker* picker) : QAccessibleWidget(picker, QAccessible::ComboBox) {}
  TCustomMonthPicker* Picker() const { return static_cast<TCustomMonthPicker*>(widget()); }

  QString text(QAccessible::Text t) const override {
    TCustomMonthPicker* p = Picker();
    switch (t) {
      case QAccessible::Name: return FieldName(this, p->DisplayText());
      case QAccessible::Value: return p->Text();
      case QAccessible::Description: return Marked(p->HintType(), p->HintText()) ? p->HintText() : p->DisplayText();
      default: return QAccessibleWidget::text(t);
    }
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    TCustomMonthPicker* p = Picker();
    // The focus lives in the inner field.
    s.focusable = p->isEnabled();
    s.focused = p->EditControl() && p->EditControl()->hasFocus();
    s.editable = !p->ReadOnly();
    s.readOnly = p->ReadOnly();
    s.hasPopup = true;
    s.expandable = true;
    s.expanded = p->IsDroppedDown();
    s.collapsed = !s.expanded;
    return s;
  }
  QStringList actionNames() const override { return {showMenuAction(), setFocusAction()}; }
  void doAction(const QString& name) override {
    // The focus goes to the inner field, where the typing happens, and not to the picker widget
    // around it.
    if (name == showMenuAction() || name == pressAction()) Picker()->DropDown();
    else if (name == setFocusAction() && Picker()->EditControl()) Picker()->EditControl()->setFocus(Qt::OtherFocusReason);
    else QAccessibleWidget::doAction(name);
  }
};

// The picker's inner field: a line edit that speaks with its picker's name and mark.
class TMonthPickerEditAccessible : public QAccessibleWidget {
 public:
  explicit TMonthPickerEditAccessible(TMonthPickerEdit* edit) : QAccessibleWidget(edit, QAccessible::EditableText) {}
  TMonthPickerEdit* Edit() const { return static_cast<TMonthPickerEdit*>(widget()); }
  // Null when the field has no picker as its direct parent, so callers test the result.
  TCustomMonthPicker* Picker() const { return qobject_cast<TCustomMonthPicker*>(Edit()->parentWidget()); }

  QString text(QAccessible::Text t) const override {
    TMonthPickerEdit* e = Edit();
    TCustomMonthPicker* p = Picker();
    switch (t) {
      case QAccessible::Name: {
        const QString own = e->accessibleName();
        if (!own.isEmpty() || !p) return own;
        // Going through the picker's interface gives the field the same label or fallback text
        // that the picker announces.
        QAccessibleInterface* pi = QAccessible::queryAccessibleInterface(p);
        return pi ? pi->text(QAccessible::Name) : QString();
      }
      case QAccessible::Value: return e->text();
      case QAccessible::Description:
        if (e->HasErrorMark()) return e->HintText();
        return p ? p->DisplayText() : e->placeholderText();
      default: return QAccessibleWidget::text(t);
    }
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    TMonthPickerEdit* e = Edit();
    s.editable = !e->isReadOnly();
    s.readOnly = e->isReadOnly();
    s.selectableText = true;
    return s;
  }
};

QAccessibleInterface* Factory(const QString& className, QObject* object) {
  // Qt tries the object's own class name first and then those of its base classes; a null answer
  // lets it go on searching.
  if (auto* i = hvvl::AccessibleFor<TIntelligentSearch, TSearchBoxAccessible>(className, object)) return i;
  if (auto* i = hvvl::AccessibleFor<TCustomMonthPicker, TMonthPickerAccessible>(className, object)) return i;
  return hvvl::AccessibleFor<TMonthPickerEdit, TMonthPickerEditAccessible>(className, object);
}

const hvvl::TAccessibleFactoryRegistration registration(Factory);

}  // namespace

// installFactory ignores a function it already holds, so repeated calls do not add a second entry.
void InstallInputAccessibility() { QAccessible::installFactory(Factory); }

}  // namespace hv
