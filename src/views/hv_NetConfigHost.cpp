#include "views/hv_NetConfigHost.h"

#include "entry/hv_ServiceAccess.h"
#include "views/hv_ViewHost.h"

namespace hv {

bool GetHttpServerInfo(QString& address, QString& action, int& port, int& timeout, const QString& /*region*/) {
  HvPtr<IAppEnvironment> env = hv::Need(GetAppEnvironment(), "应用环境");
  const QString path = NetConfigPath(HvQ(env->GetAppDir()));
  TServerInfo info{address, action, port, timeout};
  const std::optional<TConfigLookup> lookup = ReadCommunication(path, QString::fromLatin1(kPayCommunication), info);
  if (!lookup) {
    LogErrorFmt(QStringLiteral("GetHttpServerInfo 文件【%s】不存在。"), {path});
    return false;
  }
  switch (*lookup) {
    case TConfigLookup::Found:
      address = info.address;
      action = info.action;
      port = info.port;
      timeout = info.timeout;
      return true;
    case TConfigLookup::RootMissing:
      LogErrorFmt(QStringLiteral("GetHttpServerInfo 网络配置文件缺少【%s】节点。"), {QStringLiteral("ROOT")});
      return false;
    case TConfigLookup::CommunicationsMissing:
    case TConfigLookup::NoMatch:
      break;
  }
  return false;
}

}  // namespace hv
