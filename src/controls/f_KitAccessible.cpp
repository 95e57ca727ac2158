#include "controls/f_KitAccessible.h"

#include <QAccessibleWidget>

#include "controls/f_ControlKit.h"
#include "controls/f_HintBubble.h"

namespace hvkit {

namespace {

class TKitImageAccessible : public QAccessibleWidget {
 public:
  explicit TKitImageAccessible(TKitImage* image) : QAccessibleWidget(image, QAccessible::Graphic) {}
  QString text(QAccessible::Text t) const override {
    QString s = QAccessibleWidget::text(t);
    if (s.isEmpty() && t == QAccessible::Name) s = widget()->toolTip();
    return s;
  }
};

class THintBubbleAccessible : public QAccessibleWidget {
 public:
  explicit THintBubbleAccessible(THintBubble* bubble) : QAccessibleWidget(bubble, QAccessible::ToolTip) {}
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return static_cast<THintBubble*>(widget())->Text();
    return QAccessibleWidget::text(t);
  }
};

QAccessibleInterface* Factory(const QString& className, QObject* object) {
  if (className == QLatin1String("TKitImage")) {
    if (auto* w = qobject_cast<TKitImage*>(object)) return new TKitImageAccessible(w);
  } else if (className == QLatin1String("THintBubble")) {
    if (auto* w = qobject_cast<THintBubble*>(object)) return new THintBubbleAccessible(w);
  }
  return nullptr;
}

struct FactoryRegistration {
  FactoryRegistration() { QAccessible::installFactory(Factory); }
  ~FactoryRegistration() { QAccessible::removeFactory(Factory); }
};
const FactoryRegistration registration;

}  // namespace

void InstallAccessibility() { QAccessible::installFactory(Factory); }

}  // namespace hvkit
