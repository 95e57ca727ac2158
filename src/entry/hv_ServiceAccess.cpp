#include "entry/hv_ServiceAccess.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

#include "core/hv_Text.h"
#include "platform/win/hv_Win.h"

namespace {

// Entry 0 of the host's service-library table, remembered after the first successful lookup.
HvServiceLibraryEntry0 g_factoryEntry = nullptr;

// Cache slots: non-owning references (the pointer QueryInterface gave for the service's GUID).
// The factory clears a registered slot when it releases the service.
void* g_slotGlobalAccess = nullptr;
void* g_slotCodeDict = nullptr;
void* g_slotTaxPayManager = nullptr;
void* g_slotTaxNsrManager = nullptr;
void* g_slotDecFeedManager = nullptr;
void* g_slotYJSBManager = nullptr;
void* g_slotHDXXManager = nullptr;
void* g_slotDKDJCompanyManager = nullptr;
void* g_slotDKDJSystemManager = nullptr;
void* g_slotLogManager = nullptr;
void* g_slotPortalPlatform = nullptr;

// Date settings used only by StrToDateTimeLoose, built at module load.
struct ModuleDateSettings {
  QChar dateSeparator = u'-';
  QChar timeSeparator = u':';
  QString shortDateFormat = QStringLiteral("yyyy-M-d");
  QString longDateFormat = QStringLiteral("yyyy-MM-dd");
  QString shortTimeFormat = QStringLiteral("hh:mm:ss");
  QString amDesignator;
  QString pmDesignator;
  QLocale base;
};
ModuleDateSettings* g_dateSettings = nullptr;

const ModuleDateSettings& DateSettings() {
  if (!g_dateSettings) ServiceAccessModuleLoad();
  return *g_dateSettings;
}

QString FactoryMissingText() { return QStringLiteral("服务工厂不可用"); }

HvPtr<IServiceFactory> RequireFactory() {
  HvPtr<IServiceFactory> f = GetServiceFactory();
  if (!f) throw EHvError(FactoryMissingText());
  return f;
}

HvWStr RegistryClassId(const HvGuid& guid) {
  const std::string s = guid.ToRegistryString();
  return HvWStr(s.begin(), s.end());
}

QString GuidText(const HvGuid& guid) { return QString::fromStdString(guid.ToRegistryString()); }

// The non-owning pointer for the service's GUID: QueryInterface counts once, the count is given
// back at once because the factory owns the service.
void* NonOwningInterface(IInterface* service, const HvGuid& guid) {
  void* out = nullptr;
  if (!service || service->QueryInterface(guid, &out) != HV_S_OK || !out)
    throw EHvError(QStringLiteral("服务不支持接口%1").arg(GuidText(guid)));
  static_cast<IInterface*>(out)->Release();
  return out;
}

enum class SlotCheck { AfterFill, EveryCall };

// Finds the manager (or creates and registers it), caches it in the slot and registers the slot.
template <class T>
HvPtr<T> AcquireCached(void*& slot, const QString& creationFailure, SlotCheck check) {
  HvPtr<IServiceFactory> factory;
  if (!slot) {
    factory = RequireFactory();
    const HvGuid guid = T::IID;
    if (factory->FindService(guid)) {
      HvPtr<IInterface> found = factory->FindService(guid);
      slot = NonOwningInterface(found.get(), guid);
    } else {
      HvPtr<IInterface> created;
      if (!factory->CreateService(RegistryClassId(guid), guid, created) || !created) throw EHvError(creationFailure);
      factory->RegisterService(guid, created.get());
      slot = NonOwningInterface(created.get(), guid);
    }
    if (!factory->HasCacheSlot(&slot)) factory->AddCacheSlot(&slot);
  } else if (check == SlotCheck::EveryCall) {
    factory = RequireFactory();
    if (!factory->HasCacheSlot(&slot)) factory->AddCacheSlot(&slot);
  }
  if (!slot) return {};
  return HvPtr<T>(static_cast<T*>(slot));
}

template <class T>
HvPtr<T> AcquireLogged(void*& slot, const QString& creationFailure, const QString& tag,
                       SlotCheck check = SlotCheck::AfterFill) {
  HvPtr<T> acquired;
  LogFailures(tag, [&] { acquired = AcquireCached<T>(slot, creationFailure, check); });
  return acquired;
}

template <class T>
HvPtr<T> Require(HvPtr<T> p, const char* what) {
  if (!p) throw EHvError(QStringLiteral("宿主未提供%1").arg(QString::fromLatin1(what)));
  return p;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Root functions

HvPtr<IServiceFactory> GetServiceFactory() {
  if (!g_factoryEntry) {
    if (void* field = hvwin::FindWindowClass(HV_SERVICE_LIBRARY_CLASS)) {
      auto* table = static_cast<const ServiceLibraryEntry*>(field);
      g_factoryEntry = table->entry0;
    }
  }
  if (!g_factoryEntry) return {};
  IServiceFactory* out = nullptr;
  g_factoryEntry(&out);
  return HvPtr<IServiceFactory>::Adopt(out);
}

bool IsServiceFactoryAvailable() { return static_cast<bool>(GetServiceFactory()); }

HvPtr<IObjectFactory> GetObjectFactory() { return Require(RequireFactory()->GetObjectFactory(), "IObjectFactory"); }

HvPtr<IDebugger> GetDebugger() { return Require(RequireFactory()->GetDebugger(), "IDebugger"); }

// ---------------------------------------------------------------------------------------------
// Manager accessors

HvPtr<IGlobalAccess> GetGlobalAccess() {
  return AcquireCached<IGlobalAccess>(g_slotGlobalAccess, QStringLiteral("创建全局访问接口失败！"), SlotCheck::AfterFill);
}

HvPtr<ICodeDict> GetCodeDict() {
  return AcquireCached<ICodeDict>(g_slotCodeDict, QStringLiteral("创建编码字典访问接口失败！"), SlotCheck::AfterFill);
}

HvPtr<ISCJYTaxPayManager> GetTaxPayManager() {
  return AcquireLogged<ISCJYTaxPayManager>(g_slotTaxPayManager, QStringLiteral("创建生产经营网上缴款接口失败！"),
                                           QStringLiteral("[TaxNsrManager]"));
}

HvPtr<ITaxNsrManager> GetTaxNsrManager() {
  return AcquireLogged<ITaxNsrManager>(g_slotTaxNsrManager, QStringLiteral("创建纳税人管理接口失败！"),
                                       QStringLiteral("[TaxNsrManager]"));
}

HvPtr<ISCJYDecFeedManager> GetDecFeedManager() {
  return AcquireLogged<ISCJYDecFeedManager>(g_slotDecFeedManager, QStringLiteral("创建生产经营申报反馈接口失败！"),
                                            QStringLiteral("[TaxNsrManager]"));
}

HvPtr<ISCJYYJSBManager> GetYJSBManager() {
  return AcquireLogged<ISCJYYJSBManager>(g_slotYJSBManager, QStringLiteral("创建生产经营预缴申报接口失败！"),
                                         QStringLiteral("[TaxNsrManager]"));
}

HvPtr<IHDXXManager> GetHDXXManager() {
  return AcquireLogged<IHDXXManager>(g_slotHDXXManager, QStringLiteral("创建核定信息系统管理接口失败！"),
                                     QStringLiteral("[HDXXManager]"));
}

HvPtr<IDKDJCompanyManager> GetDKDJCompanyManager() {
  return AcquireLogged<IDKDJCompanyManager>(g_slotDKDJCompanyManager, QStringLiteral("创建代扣代缴系统管理接口失败！"),
                                            QStringLiteral("[DKDJCompanyManager]"));
}

HvPtr<IDKDJSystemManager> GetDKDJSystemManager() {
  return AcquireLogged<IDKDJSystemManager>(g_slotDKDJSystemManager, QStringLiteral("创建代扣代缴系统管理接口失败！"),
                                           QStringLiteral("[DKDJCompanyManager]"));
}

HvPtr<ILogManager> GetLogManager() {
  return AcquireLogged<ILogManager>(g_slotLogManager, QStringLiteral("创建热点采集管理接口失败！"),
                                    QStringLiteral("[LogManager]"), SlotCheck::EveryCall);
}

HvPtr<IPortalPlatform> GetPortalPlatform() {
  if (!g_slotPortalPlatform) {
    HvPtr<IServiceFactory> factory = RequireFactory();
    const HvGuid guid = IPortalPlatform::IID;
    const HvWStr name = u"Default";
    if (factory->FindNamedService(guid, name)) {
      HvPtr<IInterface> found = factory->FindNamedService(guid, name);
      g_slotPortalPlatform = NonOwningInterface(found.get(), guid);
    } else {
      HvPtr<IInterface> created;
      if (!factory->CreateNamedService(RegistryClassId(guid), guid, name, created) || !created)
        throw EHvError(QStringLiteral("创建门户代理平台组件接口失败！"));
      factory->RegisterNamedService(guid, name, created.get());
      g_slotPortalPlatform = NonOwningInterface(created.get(), guid);
    }
    // Registered like every other cache slot: a host that releases its services must be able to
    // clear it, or the next payment would call through a freed object.
    if (!factory->HasCacheSlot(&g_slotPortalPlatform)) factory->AddCacheSlot(&g_slotPortalPlatform);
  }
  return HvPtr<IPortalPlatform>(static_cast<IPortalPlatform*>(g_slotPortalPlatform));
}

HvPtr<IExportRequest> CreateExportRequest() {
  HvPtr<IExportRequest> request;
  hv::GuardCall(
      [&] {
        HvPtr<IServiceFactory> factory = GetServiceFactory();
        if (!factory) return;
        const HvGuid guid = IExportRequest::IID;
        HvPtr<IInterface> created;
        if (!factory->CreateService(RegistryClassId(guid), guid, created) || !created) return;
        request = HvQuery<IExportRequest>(created);
      },
      hv::IgnoreFailure);  // no request is the whole answer
  return request;
}

// ---------------------------------------------------------------------------------------------
// Pass-through accessors

HvPtr<IUIService> GetUIService() { return Require(GetGlobalAccess()->GetUIService(), "IUIService"); }

HvPtr<IBaseFuncs> GetBaseFuncs() { return Require(GetGlobalAccess()->GetBaseFuncs(), "IBaseFuncs"); }

HvPtr<INsrItem> GetCurrentNsr() {
  HvPtr<IGlobalAccess> ga = GetGlobalAccess();
  HvPtr<INsrItem> nsr;
  hv::GuardCall([&] { nsr = ga->GetCurrentNsr(); }, hv::IgnoreFailure);  // none is the answer
  return nsr;
}

HvPtr<IAppEnvironment> GetAppEnvironment() { return Require(GetGlobalAccess()->GetAppEnvironment(), "IAppEnvironment"); }

HvPtr<IUserConfig> GetUserConfig() { return Require(GetGlobalAccess()->GetUserConfig(), "IUserConfig"); }

HvPtr<ILoginInfo> GetLoginInfo() { return Require(GetGlobalAccess()->GetLoginInfo(), "ILoginInfo"); }

HvPtr<IShareDataInf> GetShareData() { return Require(GetBaseFuncs()->GetShareData(), "IShareDataInf"); }

HvPtr<ICodeDictTable> GetCodeDictTable() { return Require(GetCodeDict()->GetCodeDictTable(), "ICodeDictTable"); }

// ---------------------------------------------------------------------------------------------
// Trace and log. These run inside error handlers and destructors, so they never raise.

void TraceEnter(const QString& name, const QString& detail) {
  try {
    HvPtr<IServiceFactory> f = GetServiceFactory();
    if (!f) return;
    HvPtr<IDebugger> d = f->GetDebugger();
    if (d && d->IsTraceOn()) d->TraceBegin(HvW(name), HvW(detail));
  } catch (...) {
  }
}

void TraceLeave(const QString& name, const QString& detail) {
  try {
    HvPtr<IServiceFactory> f = GetServiceFactory();
    if (!f) return;
    HvPtr<IDebugger> d = f->GetDebugger();
    if (d && d->IsTraceOn()) d->TraceEnd(HvW(name), HvW(detail));
  } catch (...) {
  }
}

namespace {

void RouteLog(bool wide, const QString& message, const QString& detail, int code) {
  try {
    HvPtr<IServiceFactory> f = GetServiceFactory();
    if (!f) return;
    HvPtr<IDebugger> d = f->GetDebugger();
    if (!d) return;
    if (wide)
      d->WriteLogW(HvW(message), HvW(detail), code);
    else
      d->WriteLogA(hv::ToGbkString(message), hv::ToGbkString(detail), code);
  } catch (...) {
  }
}

bool StartsWithBracket(const QString& s) { return !s.isEmpty() && s.at(0) == u'['; }

// printf-like filling of "%s" and "%d"; "%%" is a percent sign, anything else stays as written.
QString FillFormat(const QString& format, const QVariantList& args) {
  QString out;
  out.reserve(format.size() + 16);
  qsizetype next = 0;
  for (qsizetype i = 0; i < format.size(); ++i) {
    const QChar c = format.at(i);
    if (c == u'%' && i + 1 < format.size()) {
      const QChar k = format.at(i + 1);
      if (k == u's' || k == u'd') {
        const QVariant v = next < args.size() ? args.at(next) : QVariant();
        ++next;
        out += (k == u'd') ? QString::number(v.toLongLong()) : v.toString();
        ++i;
        continue;
      }
      if (k == u'%') {
        out += u'%';
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

}  // namespace

void LogError(const QString& message, const QString& detail, int code) {
  RouteLog(StartsWithBracket(message), message, detail, code);
}

void LogErrorFmt(const QString& format, const QVariantList& args, int code, const QString& detail) {
  if (!IsServiceFactoryAvailable()) return;
  RouteLog(StartsWithBracket(format), FillFormat(format, args), detail, code);
}

// ---------------------------------------------------------------------------------------------
// Shared helpers

namespace {

QDateTime TryProcessSettings(const QString& text) {
  QDateTime dt = QDateTime::fromString(text, Qt::ISODate);
  if (dt.isValid()) return dt;
  const QLocale sys = QLocale::system();
  dt = sys.toDateTime(text, QLocale::ShortFormat);
  if (dt.isValid()) return dt;
  const QDate d = sys.toDate(text, QLocale::ShortFormat);
  if (d.isValid()) return QDateTime(d, QTime(0, 0));
  return {};
}

// Delphi-style trim: blanks and control characters at both ends.
QString TrimBlanksAndControls(const QString& s) {
  qsizetype b = 0, e = s.size();
  while (b < e && s.at(b).unicode() <= 0x20) ++b;
  while (e > b && s.at(e - 1).unicode() <= 0x20) --e;
  return s.mid(b, e - b);
}

QString NormaliseDateText(const QString& text) {
  QString t;
  if (text.size() == 8 && !text.contains(u'-') && !text.contains(u'/') && !text.contains(u'.')) {
    t = text.left(4) + u'-' + text.mid(4, 2) + u'-' + text.mid(6, 2);
  } else {
    t = TrimBlanksAndControls(text);
    t.replace(u'.', u'-').replace(u'/', u'-').replace(u'年', u'-').replace(u'月', u'-');
    t.remove(u'日');
  }
  QString kept;
  kept.reserve(t.size());
  int dashes = 0;
  for (const QChar c : t) {
    if (c == u' ' || (c >= u'0' && c <= u'9') || c == u':') {
      kept += c;
    } else if (c == u'-' && dashes < 2) {
      kept += c;
      ++dashes;
    }
  }
  return kept;
}

// The module settings: year-month-day with "-" (month and day with one or two digits) and an
// optional time after a blank.
QDateTime TryModuleSettings(const QString& text) {
  const ModuleDateSettings& s = DateSettings();
  const QString ds = QRegularExpression::escape(QString(s.dateSeparator));
  const QString ts = QRegularExpression::escape(QString(s.timeSeparator));
  const QRegularExpression re(QStringLiteral("^\\s*(\\d{4})%1(\\d{1,2})%1(\\d{1,2})(?:\\s+(\\d{1,2})%2(\\d{1,2})(?:%2(\\d{1,2}))?)?\\s*$")
                                  .arg(ds, ts));
  const QRegularExpressionMatch m = re.match(text);
  if (!m.hasMatch()) return {};
  const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
  if (!d.isValid()) return {};
  QTime t(0, 0);
  if (m.hasCaptured(4) && !m.captured(4).isEmpty()) {
    t = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).isEmpty() ? 0 : m.captured(6).toInt());
    if (!t.isValid()) return {};
  }
  return QDateTime(d, t);
}

}  // namespace

QDateTime StrToDateTimeLoose(const QString& text) {
  QDateTime dt = TryProcessSettings(text);
  if (dt.isValid()) return dt;
  const QString norm = NormaliseDateText(text);
  dt = TryModuleSettings(norm);
  if (dt.isValid()) return dt;
  dt = TryProcessSettings(norm);
  if (dt.isValid()) return dt;
  const QString localeFormat = QLocale::system().dateFormat(QLocale::ShortFormat);
  // The record names the text as the caller gave it: the normalised form of an unreadable text
  // is often empty ("abc" leaves nothing) and would not say what failed.
  LogErrorFmt(QStringLiteral("%s转为日期失败，当前日期格式：%s"), {text, localeFormat});
  throw EHvError(QStringLiteral("“%1”不是有效的日期").arg(text));
}

void SaveStringToFile(const QByteArray& data, const QString& fileName) {
  QFile f(fileName);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw EHvError(QStringLiteral("无法创建文件%1：%2").arg(fileName, f.errorString()));
  if (f.write(data) != data.size()) throw EHvError(QStringLiteral("写入文件%1失败：%2").arg(fileName, f.errorString()));
  if (!f.flush()) throw EHvError(QStringLiteral("写入文件%1失败：%2").arg(fileName, f.errorString()));
  f.close();
}

IInterface* InterfaceToPointer(IInterface* item) {
  if (!item) {
    LogError(QStringLiteral("[InterfaceToPointer]") + QStringLiteral("对象为空"));
    return nullptr;
  }
  return item;
}

void ShowOperationResult(const QString& title, IOperationResult* result, const QString& buttonCaption) {
  if (!result) return;
  const int32_t kind = result->GetResultKind();
  const QString text = HvQ(result->GetErrorText());
  if (kind == 2) {
    if (text.isEmpty()) return;
    HvPtr<IFileViewer> viewer = Require(GetUIService()->GetFileViewer(), "IFileViewer");
    viewer->ShowFile(HvW(text), HvW(buttonCaption), HvW(title));
    QFile::remove(text);
    return;
  }
  if (!text.isEmpty()) GetUIService()->ShowMessage(HvW(text), 0);
}

QString HvQ(const HvWStr& s) { return hv::FromWide(s); }

HvWStr HvW(const QString& s) { return hv::ToWide(s); }

QDate HvToQDate(const HvDateTime& d) {
  if (d.IsNull()) return {};
  return QDate(d.year, d.month, d.day);
}

QDateTime HvToQDateTime(const HvDateTime& d) {
  if (d.IsNull()) return {};
  return QDateTime(QDate(d.year, d.month, d.day), QTime(d.hour, d.minute, d.second, d.msec));
}

HvDateTime HvFromQDateTime(const QDateTime& d) {
  HvDateTime r;
  if (!d.isValid()) return r;
  const QDate date = d.date();
  const QTime time = d.time();
  r.year = date.year();
  r.month = date.month();
  r.day = date.day();
  r.hour = time.hour();
  r.minute = time.minute();
  r.second = time.second();
  r.msec = time.msec();
  return r;
}

// ---------------------------------------------------------------------------------------------
// Module life

void ServiceAccessModuleLoad() {
  if (g_dateSettings) return;
  g_dateSettings = new ModuleDateSettings;
  g_dateSettings->base = QLocale::system();
}

void ServiceAccessModuleUnload() {
  // The factory owns the managers: the slots are forgotten, nothing is released.
  for (void** slot : {&g_slotGlobalAccess, &g_slotCodeDict, &g_slotTaxPayManager, &g_slotTaxNsrManager,
                      &g_slotDecFeedManager, &g_slotYJSBManager, &g_slotHDXXManager, &g_slotDKDJCompanyManager,
                      &g_slotDKDJSystemManager, &g_slotLogManager, &g_slotPortalPlatform})
    *slot = nullptr;
  g_factoryEntry = nullptr;
  delete g_dateSettings;
  g_dateSettings = nullptr;
}
