#include "app/hv_ModuleLoader.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QFileInfo>

namespace hvhost {

namespace {
QString DlError() {
  const char* e = dlerror();
  return e ? QString::fromLocal8Bit(e) : QStringLiteral("未知错误");
}
}  // namespace

QString TModuleLibrary::DefaultPath() {
  return QCoreApplication::applicationDirPath() + QStringLiteral("/libhvScjyPayTaxReceiptsView.so");
}

bool TModuleLibrary::IsMapped(const QString& path) {
  void* h = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD);
  if (!h) return false;
  dlclose(h);
  return true;
}

bool TModuleLibrary::Load(const QString& path, QString& error) {
  Unload();
  const QFileInfo fi(path);
  if (!fi.exists()) {
    error = QStringLiteral("找不到模块文件“%1”。").arg(fi.absoluteFilePath());
    return false;
  }
  dlerror();
  void* h = dlopen(QFile::encodeName(fi.absoluteFilePath()).constData(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    error = QStringLiteral("无法加载模块文件“%1”：%2").arg(fi.absoluteFilePath(), DlError());
    return false;
  }
  struct Want {
    const char* name;
    void** slot;
  };
  void* fns[6] = {};
  const Want wants[] = {{"ShowScjyPayTaxReceiptsView", &fns[5]},   {"SetAppHandle_50F165E61988", &fns[4]},
                        {"SetServiceFactory_50F165E61988", &fns[3]}, {"ServicesInit_50F165E61988", &fns[2]},
                        {"ServicesFinal_50F165E61988", &fns[1]},     {"GetServiceClass_50F165E61988", &fns[0]}};
  for (const Want& w : wants) {
    dlerror();
    *w.slot = dlsym(h, w.name);
    if (!*w.slot) {
      error = QStringLiteral("模块文件“%1”缺少导出函数“%2”。").arg(fi.absoluteFilePath(), QLatin1String(w.name));
      dlclose(h);
      return false;
    }
  }
  GetServiceClass = reinterpret_cast<HvGetServiceClassFn>(fns[0]);
  ServicesFinal = reinterpret_cast<HvServicesFinalFn>(fns[1]);
  ServicesInit = reinterpret_cast<HvServicesInitFn>(fns[2]);
  SetServiceFactory = reinterpret_cast<HvSetServiceFactoryFn>(fns[3]);
  SetAppHandle = reinterpret_cast<HvSetAppHandleFn>(fns[4]);
  ShowView = reinterpret_cast<HvShowViewFn>(fns[5]);
  Dl_info info{};
  base_ = dladdr(fns[5], &info) ? info.dli_fbase : nullptr;
  handle_ = h;
  path_ = fi.absoluteFilePath();
  return true;
}

void TModuleLibrary::Unload() {
  if (!handle_) return;
  dlclose(handle_);
  handle_ = nullptr;
  base_ = nullptr;
  GetServiceClass = nullptr;
  ServicesFinal = nullptr;
  ServicesInit = nullptr;
  SetServiceFactory = nullptr;
  SetAppHandle = nullptr;
  ShowView = nullptr;
}

}  // namespace hvhost
