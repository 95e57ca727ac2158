// Host helpers of the payment views: required services, call context, the manager's last error
// text and the standard message box.
#pragma once

#include <QString>

#include "core/hv_Errors.h"
#include "host/hv_HostContracts.h"

namespace hv {

// The service, or EHvError naming what is missing (logged accessors yield nothing on failure).
template <class T>
HvPtr<T> Need(HvPtr<T> p, const char* what) {
  if (!p) throw EHvError(QString::fromUtf8(what) + QStringLiteral("不可用"));
  return p;
}

// A fresh UI context for one server call (nothing when the host has none).
HvPtr<ICallContext> CallContext();
// The manager's last error text, empty when it has none.
QString LastErrorText(ISCJYTaxPayManager* manager);
// MessageBox with "保存;确定" and the title "提示信息"; returns the button chosen.
int ShowHostMessageBox(const QString& text);
// ShowMessage of the host UI service.
void ShowHostMessage(const QString& text);
// "Class.operation", the name of a trace, and "[Class.operation]", the tag of an error log.
QString TraceNameOf(const QString& className, const QString& operation);
QString LogTagOf(const QString& className, const QString& operation);

}  // namespace hv
