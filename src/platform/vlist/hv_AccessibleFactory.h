// Helpers for the accessibility factories of the module's own widgets: an interface made for an
// exact class name, and a registration that lives as long as the library that holds it.
#pragma once

#include <QAccessible>
#include <QString>

namespace hvvl {

// A new Iface for object when className is Widget's own class name (the factory is asked once
// per class of the object's class chain) and object is a Widget; otherwise null.
template <class Widget, class Iface>
QAccessibleInterface* AccessibleFor(const QString& className, QObject* object) {
  if (className != QLatin1String(Widget::staticMetaObject.className())) return nullptr;
  auto* w = qobject_cast<Widget*>(object);
  return w ? new Iface(w) : nullptr;
}

// Installs the factory when the library loads and removes it when the library unloads, so a host
// that unloads the library is left with no factory pointing into it. One static object per
// factory.
class TAccessibleFactoryRegistration {
 public:
  explicit TAccessibleFactoryRegistration(QAccessible::InterfaceFactory factory) : factory_(factory) {
    QAccessible::installFactory(factory_);
  }
  ~TAccessibleFactoryRegistration() { QAccessible::removeFactory(factory_); }
  TAccessibleFactoryRegistration(const TAccessibleFactoryRegistration&) = delete;
  TAccessibleFactoryRegistration& operator=(const TAccessibleFactoryRegistration&) = delete;

 private:
  QAccessible::InterfaceFactory factory_;
};

}  // namespace hvvl
