// Access to the host: the service factory found through its window class, cached manager
// accessors, pass-through accessors, trace and log helpers and small shared helpers.
#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include "core/hv_Guard.h"
#include "host/hv_HostContracts.h"

// Root functions.
HvPtr<IServiceFactory> GetServiceFactory();
bool IsServiceFactoryAvailable();
HvPtr<IObjectFactory> GetObjectFactory();  // raises without a factory
HvPtr<IDebugger> GetDebugger();            // raises without a factory

// Raising accessors.
HvPtr<IGlobalAccess> GetGlobalAccess();
HvPtr<ICodeDict> GetCodeDict();
HvPtr<IPortalPlatform> GetPortalPlatform();
// Logged accessors: log "[tag]" + message and yield nothing on any error.
HvPtr<ISCJYTaxPayManager> GetTaxPayManager();
HvPtr<ITaxNsrManager> GetTaxNsrManager();
HvPtr<ISCJYDecFeedManager> GetDecFeedManager();
HvPtr<ISCJYYJSBManager> GetYJSBManager();
HvPtr<IHDXXManager> GetHDXXManager();
HvPtr<IDKDJCompanyManager> GetDKDJCompanyManager();
HvPtr<IDKDJSystemManager> GetDKDJSystemManager();
HvPtr<ILogManager> GetLogManager();
// A new request on every call; nothing when the factory cannot create one.
HvPtr<IExportRequest> CreateExportRequest();

// Pass-through accessors (raise what GetGlobalAccess raises).
HvPtr<IUIService> GetUIService();
HvPtr<IBaseFuncs> GetBaseFuncs();
HvPtr<INsrItem> GetCurrentNsr();  // nothing when the host's operation raises
HvPtr<IAppEnvironment> GetAppEnvironment();
HvPtr<IUserConfig> GetUserConfig();
HvPtr<ILoginInfo> GetLoginInfo();
HvPtr<IShareDataInf> GetShareData();
HvPtr<ICodeDictTable> GetCodeDictTable();

// Trace and log. Nothing happens without a factory.
void TraceEnter(const QString& name, const QString& detail = QString());
void TraceLeave(const QString& name, const QString& detail = QString());
// Messages beginning with "[" go to the wide log operation, all others to the GBK one.
void LogError(const QString& message, const QString& detail = QString(), int code = 0);
// printf-like "%s" / "%d" filled with the arguments, routed by the format's first character.
void LogErrorFmt(const QString& format, const QVariantList& args, int code = 0, const QString& detail = QString());

// Runs fn at an operation boundary: a failure that escapes it is written as tag + its message,
// or tag + "未知错误" when it carries none. Answers whether fn ran to its end.
template <class F>
bool LogFailures(const QString& tag, F&& fn) {
  return hv::GuardCall(std::forward<F>(fn), [&](const QString& message) { LogError(tag + message); });
}

// Writes TraceEnter now and TraceLeave when it goes out of scope.
class TraceScope {
 public:
  explicit TraceScope(QString name) : name_(std::move(name)) { TraceEnter(name_); }
  ~TraceScope() { TraceLeave(name_); }
  TraceScope(const TraceScope&) = delete;
  TraceScope& operator=(const TraceScope&) = delete;

 private:
  QString name_;
};

// Lenient text-to-date conversion; raises EHvError (after one error record) when unreadable.
QDateTime StrToDateTimeLoose(const QString& text);
// Creates (replaces) the file and writes all bytes; raises on failure.
void SaveStringToFile(const QByteArray& data, const QString& fileName);
// The item's object reference without taking a count, for grid rows; null (after an error
// record) when it has none.
IInterface* InterfaceToPointer(IInterface* item);
template <class T>
IInterface* InterfaceToPointer(const HvPtr<T>& item) { return InterfaceToPointer(static_cast<IInterface*>(item.get())); }
// Shows the result object of a host export or certificate operation.
void ShowOperationResult(const QString& title, IOperationResult* result, const QString& buttonCaption);

// Wide host text helpers.
QString HvQ(const HvWStr& s);
HvWStr HvW(const QString& s);
QDate HvToQDate(const HvDateTime& d);
QDateTime HvToQDateTime(const HvDateTime& d);
HvDateTime HvFromQDateTime(const QDateTime& d);

// Module life: called by the exports' load and unload.
void ServiceAccessModuleLoad();
void ServiceAccessModuleUnload();
