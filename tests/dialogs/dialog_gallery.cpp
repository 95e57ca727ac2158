// Shows each dialog of the module against a small substitute host and saves what it draws, for a
// person to look at: at any QT_SCALE_FACTOR offscreen, or on a real X display (with and without a
// compositing manager) where `--shot CMD` runs CMD with the picture's path while the dialog is up.
// The month picker's calendar drop-down comes last; on X it also reports its window types.
//   dialog_gallery DIR [--shot "xwd -root -silent -out %1"] [--only NAME]
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QProcess>
#include <QTextStream>
#include <memory>

#if defined(HV_HAVE_XCB)
#include <QGuiApplication>
#include <xcb/xcb.h>
#endif

#include "controls/hv_ControlKit.h"
#include "dialogs/f_FrmAdvancePayConfirm.h"
#include "dialogs/f_FrmDelayPayConfirm.h"
#include "dialogs/f_FrmPayDialog.h"
#include "entry/hv_ServiceAccess.h"
#include "hostsim/HostSim.h"
#include "hostsim/hs_EventPump.h"
#include "input/hv_MonthPicker.h"
#include "tests/common/QrItems.h"
#include "views/f_FrmPayTaxOrderView.h"
#include "views/f_FrmQRCodePreView.h"

namespace {

// The names of the window's _NET_WM_WINDOW_TYPE atoms, empty off X.
QStringList X11WindowTypes(QWidget* w) {
  QStringList names;
#if defined(HV_HAVE_XCB)
  // Off the xcb platform, offscreen for example, there is no X11 interface and the pointer is
  // null, so the list comes back empty.
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* c = x11 ? x11->connection() : nullptr;
  if (!c) return names;
  const QByteArray property("_NET_WM_WINDOW_TYPE");
  // The 1 asks for the atom only if it already exists, so the query never creates it. For an
  // unknown name the reply carries atom 0, the property request then fails, and the null check
  // below ends the function with an empty list. Replies are allocated by xcb and freed here.
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(property.size()), property.constData()), nullptr);
  if (!atom) return names;
  const xcb_atom_t type = atom->atom;
  free(atom);
  // winId() creates the native window if there is none yet. The 0 after the connection keeps the
  // property in place; 32 caps the answer at 32 atoms.
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      c, xcb_get_property(c, 0, xcb_window_t(w->winId()), type, XCB_ATOM_ATOM, 0, 32), nullptr);
  if (!reply) return names;
  const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
  // The length is in bytes: 8 bytes are two 4-byte atoms. A window without the property gives 0
  // and the loop is skipped.
  const int n = xcb_get_property_value_length(reply) / int(sizeof(xcb_atom_t));
  for (int i = 0; i < n; ++i) {
    xcb_get_atom_name_reply_t* name = xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atoms[i]), nullptr);
    if (!name) continue;
    // The name in the reply has no terminating zero, so its length must be passed along.
    names << QString::fromLatin1(xcb_get_atom_name_name(name), xcb_get_atom_name_name_length(name));
    free(name);
  }
  // atoms points into this reply, so it can be freed only after the loop.
  free(reply);
#else
  (void)w;
#endif
  return names;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QTextStream out(stdout);
  const QStringList args = app.arguments();
  if (args.size() < 2) {
    out << "usage: dialog_gallery DIR [--shot CMD] [--only NAME]" << Qt::endl;
    return 2;
  }
  const QString dir = args.at(1);
  const int shotAt = args.indexOf(QStringLiteral("--shot"));
  // A flag given last, with no value after it, counts as not given.
  const QString shot = shotAt > 0 && shotAt + 1 < args.size() ? args.at(shotAt + 1) : QString();
  const int onlyAt = args.indexOf(QStringLiteral("--only"));
  const QString only = onlyAt > 0 && onlyAt + 1 < args.size() ? args.at(onlyAt + 1) : QString();
  if (!QDir().mkpath(dir)) return 1;
  hv::EnsureKit();

  // The host is published before the first dialog is built and withdrawn after the last one is
  // gone.
  auto sim = hostsim::HostSim::Create();
  sim->Publish();
  sim->SetTempDir(dir);  // the QR preview's temporary picture stays with the pictures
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
  // Gives report types 1, 2, 1 and totals 1234.5, 1334.5, 1434.5, all for the person added above
  // as P1.
  for (int i = 0; i < 3; ++i)
    sim->AddPayOrder(hostsim::PayOrderSpec{.personKey = QStringLiteral("P1"),
                                           .reportType = 1 + i % 2,
                                           .deadline = QStringLiteral("2024-04-15"),
                                           .total = 1234.5 + i * 100,
                                           .invoiceDate = today});

  // Counts pictures not saved and commands that failed; any of them makes the exit code 1.
  int failures = 0;
  // The whole screen while a window is up, through the --shot command.
  const auto shotOf = [&](const QString& name) {
    if (shot.isEmpty()) return;
    const QString file = QDir(dir).filePath(name + QStringLiteral("_screen.xwd"));
    // The path goes in before the split, so a DIR with spaces needs quotes around %1 in CMD.
    QStringList cmd = QProcess::splitCommand(shot.arg(file));
    // Blocks until the command ends, which keeps the window up meanwhile. The list is passed by
    // reference, so it no longer holds the program name when execute() reads it. A command that
    // cannot start returns a negative code and counts as a failure.
    const int rc = QProcess::execute(cmd.takeFirst(), cmd);
    out << "shot " << file << " rc " << rc << Qt::endl;
    failures += rc == 0 ? 0 : 1;
  };
  const auto take = [&](Tfrm_CustomedDlg* dlg, const QString& name) {
    // The caller has already built the dialog by now; --only just leaves out the pictures.
    if (!only.isEmpty() && name != only) return;
    dlg->show();
    hostsim::PumpEvents(700);  // the shadow's 20 + 200 ms, the order dialog's first query
    const QString png = QDir(dir).filePath(name + QStringLiteral(".png"));
    // grab() draws the dialog alone; its shadow is a separate window and shows only in the screen
    // shot.
    const bool saved = dlg->grab().save(png, "PNG");
    out << (saved ? "wrote " : "could not write ") << png << " (" << (dlg->Outlined() ? "outlined" : "shadow")
        << ", dpr " << dlg->devicePixelRatioF() << ")" << Qt::endl;
    failures += saved ? 0 : 1;
    shotOf(name);
    dlg->close();
    hostsim::PumpEvents(100);
  };

  {
    // Each dialog lives in its own block, so it is destroyed before the next one is built.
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
    HvPtr<ISCJYTaxPayItems> items = hvtest::ItemsWithQrCodes();
    // With no items the dialog is still pictured, just without a code.
    if (items && items->GetCount() > 0) dlg.BulidQRCode(items->GetTaxPayItem(0).get(), QString());
    dlg.CentreOnScreen();
    take(&dlg, QStringLiteral("qr_preview"));
  }
  {
    Tfrm_AdvancePayConfirm dlg;
    dlg.CentreOnScreen();
    // Shown here so that the click lands on a visible dialog; the show() in take() then changes
    // nothing.
    dlg.show();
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
  // The calendar is handled as a plain QWidget, which take() does not accept, so its steps are
  // repeated here.
  if (only.isEmpty() || only == QLatin1String("month_calendar")) {
    QWidget form;
    form.resize(260, 360);
    form.move(40, 40);
    auto* picker = new TMonthPicker(&form);
    picker->setGeometry(20, 20, 153, 32);
    picker->SetCalendarMode(cmMonths);
    picker->SetDateFmt(QStringLiteral("yyyy.m"));
    picker->SetDate(QDate(2024, 3, 1));
    form.show();
    hostsim::PumpEvents(200);
    picker->DropDown();
    hostsim::PumpEvents(300);
    QWidget* calendar = picker->CalendarForm();
    const QString png = QDir(dir).filePath(QStringLiteral("month_calendar.png"));
    // A hidden widget can be grabbed too, so without the visibility test a drop-down that failed
    // to open would be reported as written.
    const bool saved = calendar->isVisible() && calendar->grab().save(png, "PNG");
    out << (saved ? "wrote " : "could not write ") << png << Qt::endl;
    failures += saved ? 0 : 1;
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
      out << "month_calendar window types: " << X11WindowTypes(calendar).join(QLatin1Char(' ')) << Qt::endl;
    shotOf(QStringLiteral("month_calendar"));
    calendar->hide();
  }
  sim->ReleaseServices();
  sim->Unpublish();
  // An --only name that matches nothing takes no picture and still ends with 0; 2 is kept for a
  // missing DIR.
  return failures == 0 ? 0 : 1;
}
