#include "views/hv_ViewHost.h"

#include "entry/hv_ServiceAccess.h"

namespace hv {

HvPtr<ICallContext> CallContext() { return Need(GetUIService(), "界面服务")->GetCallContext(); }

QString LastErrorText(ISCJYTaxPayManager* manager) {
  if (!manager) return QString();
  HvPtr<IOperationResult> r = manager->GetLastError();
  return r ? HvQ(r->GetErrorText()) : QString();
}

int ShowHostMessageBox(const QString& text) {
  return Need(GetUIService(), "界面服务")
      ->MessageBox(HvW(text), HvW(QStringLiteral("保存;确定")), HvW(QStringLiteral("提示信息")));
}

void ShowHostMessage(const QString& text) { Need(GetUIService(), "界面服务")->ShowMessage(HvW(text)); }

QString TraceNameOf(const QString& className, const QString& operation) {
  return className + QLatin1Char('.') + operation;
}

QString LogTagOf(const QString& className, const QString& operation) {
  return QLatin1Char('[') + TraceNameOf(className, operation) + QLatin1Char(']');
}

}  // namespace hv
