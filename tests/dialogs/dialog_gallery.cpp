// Shows each dialog of the module against a small substitute host and saves what it draws, for a
// person to look at: at any QT_SCALE_FACTOR offscreen, or on a real X display (with and without a
// compositing manager) where `--shot CMD` runs CMD with the picture's path while the dialog is up.
//   dialog_gallery DIR [--shot "xwd -root -silent -out %1"] [--only NAME]
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QProcess>
#include <QTextStream>
#include <memory>

#include "controls/hv_ControlKit.h"
#include "dialogs/f_FrmAdvancePayConfirm.h"
#include "dialogs/f_FrmDelayPayConfirm.h"
#include "dialogs/f_FrmPayDialog.h"
#include "entry/hv_ServiceAccess.h"
#include "hostsim/HostSim.h"
#include "hostsim/hs_EventPump.h"
#include "views/f_FrmPayTaxOrderView.h"
#include "views/f_FrmQRCodePreView.h"

namespace {

}  // namespace

// Publishes a simulated host with one person, one tax item and three pay orders, then builds the
// dialogs one after another, each in its own block, and hands them to take, which shows, saves and
// closes them. The host has to be published and filled first because the dialogs and the payment
// manager draw on it. The exit code is 2 for a missing folder argument, 1 if the folder cannot be
// made or any picture or shot failed, and 0 otherwise.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QTextStream out(stdout);
  const QStringList args = app.arguments();
  if (args.size() < 2) {
    out << "usage: dialog_gallery DIR [--shot CMD] [--only NAME]" << Qt::endl;
    return 2;
  }
  const QString dir = args.at(1);
  // The folder is always the first argument, so options come after it. An option given last,
  // without its value, is ignored.
  const int shotAt = args.indexOf(QStringLiteral("--shot"));
  const QString shot = shotAt > 0 && shotAt + 1 < args.size() ? args.at(shotAt + 1) : QString();
  const int onlyAt = args.indexOf(QStringLiteral("--only"));
  const QString only = onlyAt > 0 && onlyAt + 1 < args.size() ? args.at(onlyAt + 1) : QString();
  if (!QDir().mkpath(dir)) return 1;
  hv::EnsureKit();

  auto sim = hostsim::HostSim::Create();
  sim->Publish();
  sim->SetDefaultPeriod(QStringLiteral("2024-01"), QStringLiteral("2024-06"));
  sim->AddPerson(hostsim::PersonSpec{.key = QStringLiteral("P1"), .name = QStringLiteral("张三"),
                                     .certNo = QStringLiteral("110101199001011234")});
  sim->AddTaxItem(hostsim::TaxItemSpec{
      .personKey = QStringLiteral("P1"),
      .reportType = 1,
      .periodFrom = QStringLiteral("2024-01-01"),
      .periodTo = QStringLiteral("2024-03-31"),
      .arrears = {hostsim::ArrearsSpec{.deadline = QStringLiteral("2024-04-15"), .tax = 120, .lateFee = 1}}});
  const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
  // Gives report types 1, 2, 1 and totals 1234.5, 1334.5 and 1434.5, so the rows can be told apart
  // in the picture.
  for (int i = 0; i < 3; ++i)
    sim->AddPayOrder(hostsim::PayOrderSpec{.personKey = QStringLiteral("P1"),
                                           .reportType = 1 + i % 2,
                                           .deadline = QStringLiteral("2024-04-15"),
                                           .total = 1234.5 + i * 100,
                                           .invoiceDate = today});

  int failures = 0;
  // With --only, other dialogs are still built by their blocks but are neither pictured nor
  // counted as failures.
  const auto take = [&](Tfrm_CustomedDlg* dlg, const QString& name) {
    if (!only.isEmpty() && name != only) return;
    dlg->show();
    hostsim::PumpEvents(700);  // the shadow's 20 + 200 ms, the order dialog's first query
    const QString png = QDir(dir).filePath(name + QStringLiteral(".png"));
    // grab() renders the dialog widget alone. What lies around it on the screen, such as a shadow
    // in a window of its own, shows only in the --shot picture.
    const bool saved = dlg->grab().save(png, "PNG");
    out << (saved ? "wrote " : "could not write ") << png << " (" << (dlg->Outlined() ? "outlined" : "shadow")
        << ", dpr " << dlg->devicePixelRatioF() << ")" << Qt::endl;
    failures += saved ? 0 : 1;
    if (!shot.isEmpty()) {
      const QString file = QDir(dir).filePath(name + QStringLiteral("_screen.xwd"));
      QStringList cmd = QProcess::splitCommand(shot.arg(file));
      // Waits for the command to end, so the dialog is still up while the screen is taken.
      // takeFirst removes the program name, leaving cmd with its arguments; a command that cannot
      // start returns a negative code and counts as a failure.
      const int rc = QProcess::execute(cmd.takeFirst(), cmd);
      out << "shot " << file << " rc " << rc << Qt::endl;
      failures += rc == 0 ? 0 : 1;
    }
    dlg->close();
    hostsim::PumpEvents(100);
  };

  {
    TfrmPayTaxOrderView dlg;
    dlg.CentreOnScreen();
    take(&dlg, QStringLiteral("payorders"));
  }
  {
    TfrmDialog dlg;
    dlg.SetTitle(QStringLiteral("提示"));
    dlg.lblMsg->SetCaption(QStringLiteral("请根据您银联支付的情况点击下面按钮"));
    dlg.CentreOnScreen();
    take(&dlg, QStringLiteral("pay_prompt"));
  }
  {
    TfrmQRCodePreView dlg;
    HvPtr<ISCJYTaxPayManager> mgr = GetTaxPayManager();
    HvPtr<ISCJYTaxPayCondition> cond = mgr->CreateCondition();
    HvPtr<ISCJYTaxPayItems> items;
    mgr->QueryTaxPayItems(items, cond.get(), nullptr);
    // The items are queried, given their codes and queried again, so the preview is built from an
    // answer fetched after the codes were made. With no items the dialog is pictured without a
    // code.
    mgr->CreateQRCodes(items.get(), nullptr);
    mgr->QueryTaxPayItems(items, cond.get(), nullptr);
    if (items && items->GetCount() > 0) dlg.BulidQRCode(items->GetTaxPayItem(0).get(), QString());
    dlg.CentreOnScreen();
    take(&dlg, QStringLiteral("qr_preview"));
  }
  {
    Tfrm_AdvancePayConfirm dlg;
    dlg.CentreOnScreen();
    dlg.show();
    // Chooses the yes button first, so the picture shows the dialog in its answered state.
    dlg.rbYes->click();
    take(&dlg, QStringLiteral("advance_confirm"));
  }
  {
    Tfrm_DelayPayConfirm dlg;
    dlg.SetEnterpriseType(QStringLiteral("000000000052"));
    dlg.SetTaxPeriod(QStringLiteral("202111"));
    dlg.CentreOnScreen();
    take(&dlg, QStringLiteral("delay_confirm"));
  }
  // By now the blocks have ended, so the dialogs and the interface pointers held in them are gone
  // before the host's services are released.
  sim->ReleaseServices();
  sim->Unpublish();
  return failures == 0 ? 0 : 1;
}
