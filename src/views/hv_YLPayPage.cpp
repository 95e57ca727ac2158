#include "views/hv_YLPayPage.h"

#include "dialogs/f_FrmPayDialog.h"
#include "entry/hv_ServiceAccess.h"
#include "platform/win/hv_Win.h"
#include "views/hv_NetConfigHost.h"
#include "views/hv_ViewHost.h"

using hv::Need;

namespace hv {

namespace {
const QString kTrace = QStringLiteral("TfrmYLJSView.OpenYLUrl");

bool UsesLocalNetConfig() { return Need(GetLoginInfo(), "登录信息")->UsesLocalNetConfig(); }

// The status message after the re-read, empty for a status that has none.
QString FeedbackFormat(int32_t status) {
  switch (status) {
    case 0: return QStringLiteral("%1[%2:%3]缴款状态为【待缴款】，请先缴款后再获取反馈。");
    case 6:
      return QStringLiteral(
          "%1[%2:%3]缴款状态为【缴款状态不明】，需等待系统后台处理，可隔天再重新获取反馈或与主管税务机关确认缴款结果，尽可能避免产生滞纳金。");
    case 1: return QStringLiteral("%1[%2:%3]缴款状态为【缴款成功】。");
    default: return QString();
  }
}
}  // namespace

QString BuildPayPageAddress(const QString& address, const QString& port, bool localConfig, const QString& content) {
  return address + QLatin1Char(':') + port + QString::fromLatin1(localConfig ? kLocalPagePath : kPortalPagePath) + content;
}

bool GetPayServerAddress(QString& address, QString& port) {
  HvPtr<IAppEnvironment> env = Need(GetAppEnvironment(), "应用环境");
  const QString region = HvQ(env->GetRegionName());
  if (UsesLocalNetConfig()) {
    QString serverAddress, action;
    int serverPort = 0, timeout = 0;
    hv::GetHttpServerInfo(serverAddress, action, serverPort, timeout, region);
    address = serverAddress;
    port = QString::number(serverPort);
  } else {
    const QString name = QString::fromLatin1(hv::kPayCommunication);
    HvPtr<IPortalCommunication> comm = Need(GetPortalPlatform(), "门户平台")->GetCommunication(HvW(name), HvW(region));
    if (!comm) throw EHvError(QStringLiteral("门户平台没有通讯【%1】的配置。").arg(name));
    HvPtr<IPortalServer> server = comm->GetServer();
    if (!server) throw EHvError(QStringLiteral("门户平台的通讯【%1】没有服务器。").arg(name));
    address = HvQ(server->GetAddress());
    port = QString::number(server->GetPort());
  }
  return true;
}

void OpenYLUrl(ISCJYTaxPayItem* item, const QString& content) {
  TraceScope trace(kTrace);
  const QString tag = QLatin1Char('[') + kTrace + QLatin1Char(']');
  LogFailures(tag, [&] {
    if (!item) throw EHvError(QStringLiteral("缴款记录为空。"));
    QString address, port;
    GetPayServerAddress(address, port);
    const QString page = BuildPayPageAddress(address, port, UsesLocalNetConfig(), content);
    // Only as a web address: a configured address with another scheme could start a program, so
    // that refusal is recorded. Any other failure to open ends here silently, as a browser that
    // does not start does (an unreadable configuration has written its own record).
    switch (hvwin::OpenWebAddressChecked(page)) {
      case hvwin::TWebOpenResult::Opened:
        break;
      case hvwin::TWebOpenResult::SchemeRefused:
        LogError(tag + QStringLiteral("缴款页面无法打开（服务器地址【%1:%2】）。").arg(address, port));
        return;
      case hvwin::TWebOpenResult::NotOpened:
        return;
    }
    if (ShowPayDialog(QStringLiteral("提示"), QStringLiteral("请根据您银联支付的情况点击下面按钮")) != 1) return;

    HvPtr<ISCJYTaxPayManager> mgr = Need(GetTaxPayManager(), "缴款接口");
    item->SetPayFeedback(5);
    if (mgr->UpdatePayFeedback(item, hv::CallContext().get()) == -1) {
      hv::ShowHostMessage(QStringLiteral("缴款状态更新失败。"));
      return;
    }
    HvPtr<INsrItem> person = Need(GetTaxNsrManager(), "纳税人管理接口")->GetNsrItem(item->GetNsrKey());
    if (!person) return;
    mgr->RefreshPayStatus(item, hv::CallContext().get());
    const QString format = FeedbackFormat(item->GetJKZT());
    if (format.isEmpty()) return;
    const QString certType = HvQ(Need(GetCodeDictTable(), "编码字典")->GetCertTypeName(person->GetZZLXDm()));
    // One pass over the three pieces: a name containing "%1" stays as it is.
    hv::ShowHostMessageBox(format.arg(HvQ(item->GetXM()), certType, HvQ(person->GetZZHM())));
  });
}

}  // namespace hv
