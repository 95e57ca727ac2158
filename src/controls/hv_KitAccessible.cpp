#include "controls/hv_KitAccessible.h"

#include <QAccessibleWidget>

#include "controls/hv_HintBubble.h"
#include "controls/hv_KitImage.h"
#include "platform/vlist/hv_AccessibleFactory.h"

namespace hv {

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
  if (auto* i = hvvl::AccessibleFor<TKitImage, TKitImageAccessible>(className, object)) return i;
  return hvvl::AccessibleFor<THintBubble, THintBubbleAccessible>(className, object);
}

const hvvl::TAccessibleFactoryRegistration registration(Factory);

}  // namespace

void InstallKitAccessibility() { QAccessible::installFactory(Factory); }

}  // namespace hv
