// The bases' use of the host: the views' trace lines, RefreshModalState around modal runs and the
// records of failing handlers.
#include <QtTest>
#include <stdexcept>

#include "dialogs/f_FrmPayDialog.h"
#include "dialogs/f_frmCustomedDlg.h"
#include "dialogs/f_frmCustomedView.h"
#include "hostsim/HostSim.h"
#include "platform/win/hv_Win.h"
#include "tests/common/ModalDriver.h"

namespace {
class TfrmSampleView : public Tfrm_CustomedViewer {
  Q_OBJECT
 public:
  using Tfrm_CustomedViewer::Tfrm_CustomedViewer;
  QStringList between;  // what the host had recorded when the hooks ran

 protected:
  void FormResize() override { between << QStringLiteral("resize"); }
  void FormActivate() override { between << QStringLiteral("activate"); }
};

// A probe message that only the failing view's window procedure knows.
constexpr uint32_t kProbeMessage = 0x8400;

// Fails in the one hook named by `failing`, with a standard exception or with something else.
void FailIn(const QString& failing, const QString& hook, bool standard) {
  if (failing != hook) return;
  if (standard) throw std::runtime_error((hook + QStringLiteral(" failed")).toStdString());
  throw 7;
}

class TfrmFailingView : public Tfrm_CustomedViewer {
  Q_OBJECT
 public:
  QString failing;
  bool standard = false;

 protected:
  void FormShow() override { FailIn(failing, QStringLiteral("FormShow"), standard); }
  void FormClose(TCloseAction& action) override {
    Tfrm_CustomedViewer::FormClose(action);
    FailIn(failing, QStringLiteral("FormClose"), standard);
  }
  void FormResize() override { FailIn(failing, QStringLiteral("FormResize"), standard); }
  void FormActivate() override { FailIn(failing, QStringLiteral("FormActivate"), standard); }
  bool WndProc(hvwin::WindowMessageEvent* msg) override {
    if (msg->message == kProbeMessage) FailIn(failing, QStringLiteral("WndProc"), standard);
    return Tfrm_CustomedViewer::WndProc(msg);
  }
};

class TfrmFailingDlg : public Tfrm_CustomedDlg {
  Q_OBJECT
 public:
  QString failing;
  bool standard = false;

 protected:
  void FormShow() override {
    Tfrm_CustomedDlg::FormShow();
    FailIn(failing, QStringLiteral("FormShow"), standard);
  }
  void FormClose() override { FailIn(failing, QStringLiteral("FormClose"), standard); }
};

// A dialog whose modal run fails.
class FailingDlg : public Tfrm_CustomedDlg {
  Q_OBJECT
 protected:
  int RunModal() override { throw std::runtime_error("run failed"); }
};
}  // namespace

class TestDialogsHost : public QObject {
  Q_OBJECT
  std::unique_ptr<hostsim::HostSim> sim;

 private slots:
  void initTestCase() {
    sim = hostsim::HostSim::Create();
    sim->Publish();
  }
  void cleanupTestCase() {
    sim->Unpublish();
    sim.reset();
  }
  void viewTraceLines();
  void closeTraceLinesWithContainer();
  void hostFreesViewOnViewClosing();
  void modalRefreshAroundRun();
  void modalRefreshWhenRunFails();
  void failingViewHandlerIsRecorded_data();
  void failingViewHandlerIsRecorded();
  void failingDialogHandlerIsRecorded_data();
  void failingDialogHandlerIsRecorded();
};

namespace {
QStringList ErrorRecords(const hostsim::HostSim& sim) {
  QStringList r;
  for (const auto& d : sim.DebugRecords())
    if (d.kind == hostsim::DebugRecord::LogW || d.kind == hostsim::DebugRecord::LogA) r << d.text;
  return r;
}

// One row per handler and failure kind: the record is the handler's tag and the failure's
// message, or "未知错误" for a failure that carries none.
void AddHandlerRows(const QStringList& hooks, const QString& className) {
  QTest::addColumn<QString>("hook");
  QTest::addColumn<bool>("standard");
  QTest::addColumn<QString>("record");
  for (const QString& hook : hooks) {
    const QString tag = QLatin1Char('[') + className + QLatin1Char('.') + hook + QLatin1Char(']');
    QTest::addRow("%s, std::exception", qPrintable(hook)) << hook << true << tag + hook + QStringLiteral(" failed");
    QTest::addRow("%s, other", qPrintable(hook)) << hook << false << tag + QStringLiteral("未知错误");
  }
}
}  // namespace

void TestDialogsHost::failingViewHandlerIsRecorded_data() {
  AddHandlerRows({QStringLiteral("FormShow"), QStringLiteral("FormClose"), QStringLiteral("FormResize"),
                  QStringLiteral("FormActivate"), QStringLiteral("WndProc")},
                 QStringLiteral("TfrmFailingView"));
}

void TestDialogsHost::failingViewHandlerIsRecorded() {
  QFETCH(QString, hook);
  QFETCH(bool, standard);
  QFETCH(QString, record);
  QWidget container;  // outlives the view it takes in
  container.resize(640, 480);
  TfrmFailingView view;
  view.standard = standard;
  if (hook != QLatin1String("FormShow")) {
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
  }
  sim->ClearDebugRecords();
  view.failing = hook;
  if (hook == QLatin1String("FormShow")) {
    view.show();
  } else if (hook == QLatin1String("FormClose")) {
    view.close();
  } else if (hook == QLatin1String("FormResize")) {
    view.resize(700, 560);
  } else if (hook == QLatin1String("FormActivate")) {
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&view, &activate);
  } else {
    hvwin::SendMessage(hvwin::HandleOf(&view), kProbeMessage, 0, 0);
  }
  QCOMPARE(ErrorRecords(*sim), QStringList{record});
  // The view goes on: it still takes the embedding message.
  view.failing.clear();
  hvwin::SendMessage(hvwin::HandleOf(&view), hvwin::EmbedView, 0, hvwin::HandleOf(&container));
  QCOMPARE(view.Container(), hvwin::HandleOf(&container));
}

void TestDialogsHost::failingDialogHandlerIsRecorded_data() {
  AddHandlerRows({QStringLiteral("FormShow"), QStringLiteral("FormClose")}, QStringLiteral("TfrmFailingDlg"));
}

void TestDialogsHost::failingDialogHandlerIsRecorded() {
  QFETCH(QString, hook);
  QFETCH(bool, standard);
  QFETCH(QString, record);
  TfrmFailingDlg dlg;
  dlg.standard = standard;
  dlg.failing = hook;
  sim->ClearDebugRecords();
  dlg.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dlg));
  dlg.SetModalResult(mrCancel);
  QCOMPARE(ErrorRecords(*sim), QStringList{record});
  QVERIFY(!dlg.isVisible());  // the close went on
}

void TestDialogsHost::viewTraceLines() {
  TfrmSampleView view;
  view.show();
  QVERIFY(QTest::qWaitForWindowExposed(&view));
  const int before = sim->ShareTraceLines().size();
  view.resize(700, 560);
  QStringList lines = sim->ShareTraceLines().mid(before);
  QCOMPARE(lines, (QStringList{QStringLiteral("TfrmSampleView[]  FormResize in"),
                               QStringLiteral("TfrmSampleView[]  FormResize Out")}));
  QVERIFY(view.between.contains(QStringLiteral("resize")));

  QWidget other;
  other.show();
  other.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&other));
  const int beforeActivate = sim->ShareTraceLines().size();
  view.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&view));
  lines = sim->ShareTraceLines().mid(beforeActivate);
  QVERIFY(lines.size() >= 2);
  QCOMPARE(lines.mid(0, 2), (QStringList{QStringLiteral("TfrmSampleView[] FormActivate in"),
                                         QStringLiteral("TfrmSampleView[]  FormActivate Out")}));
  QVERIFY(view.between.contains(QStringLiteral("activate")));

  const int beforeClose = sim->ShareTraceLines().size();
  view.close();
  lines = sim->ShareTraceLines().mid(beforeClose);
  QCOMPARE(lines, (QStringList{QStringLiteral("TfrmSampleView[] FormClose In"),
                               QStringLiteral("TfrmSampleView[] FormClose Out")}));
}

void TestDialogsHost::closeTraceLinesWithContainer() {
  // Closing an embedded view: ViewClosing reaches the container before the trace lines.
  struct Host : QWidget {
    QStringList* trace = nullptr;
    hostsim::HostSim* s = nullptr;
    int tracesAtClosing = -1;
    bool event(QEvent* e) override {
      if (e->type() == hvwin::WindowMessageEvent::EventType() &&
          static_cast<hvwin::WindowMessageEvent*>(e)->message == hvwin::ViewClosing) {
        tracesAtClosing = s->ShareTraceLines().size();
        return true;
      }
      return QWidget::event(e);
    }
  } host;
  host.s = sim.get();
  host.resize(800, 600);
  auto* view = new TfrmSampleView;
  hvwin::SendMessage(hvwin::HandleOf(view), hvwin::EmbedView, 0, hvwin::HandleOf(&host));
  const int before = sim->ShareTraceLines().size();
  view->close();
  QCOMPARE(host.tracesAtClosing, before);
  QCOMPARE(sim->ShareTraceLines().mid(before).size(), 2);
}

void TestDialogsHost::hostFreesViewOnViewClosing() {
  // A host that frees the closing view at once, inside its ViewClosing handling.
  struct Host : QWidget {
    QPointer<QWidget> view;
    bool event(QEvent* e) override {
      if (e->type() == hvwin::WindowMessageEvent::EventType() &&
          static_cast<hvwin::WindowMessageEvent*>(e)->message == hvwin::ViewClosing) {
        delete view.data();
        return true;
      }
      return QWidget::event(e);
    }
  } host;
  host.resize(800, 600);
  auto* view = new TfrmSampleView;
  host.view = view;
  hvwin::SendMessage(hvwin::HandleOf(view), hvwin::EmbedView, 0, hvwin::HandleOf(&host));
  const int before = sim->ShareTraceLines().size();
  view->close();
  QVERIFY(host.view.isNull());
  // Both close lines are still written, naming the view that is gone.
  QCOMPARE(sim->ShareTraceLines().mid(before), (QStringList{QStringLiteral("TfrmSampleView[] FormClose In"),
                                                            QStringLiteral("TfrmSampleView[] FormClose Out")}));
}

void TestDialogsHost::modalRefreshAroundRun() {
  int duringRun = -1;
  const int before = sim->ModalRefreshCount();
  hvtest::WhenModal([&](QWidget* w) {
    duringRun = sim->ModalRefreshCount();
    hvtest::ClickButton(w, QStringLiteral("支付完成"));
  });
  QCOMPARE(ShowPayDialog(QStringLiteral("提示"), QStringLiteral("请根据您银联支付的情况点击下面按钮")), 1);
  QCOMPARE(duringRun, before + 1);                 // once before the run
  QCOMPARE(sim->ModalRefreshCount(), before + 2);  // and once after it

  Tfrm_CustomedDlg dlg;
  QVERIFY(!dlg.ModalFlag());
  hvtest::WhenModal([](QWidget* w) { static_cast<QDialog*>(w)->done(mrOk); });
  QCOMPARE(dlg.ShowModal(), int(mrOk));
  QVERIFY(dlg.ModalFlag());
  QCOMPARE(sim->ModalRefreshCount(), before + 4);
}

void TestDialogsHost::modalRefreshWhenRunFails() {
  const int before = sim->ModalRefreshCount();
  FailingDlg dlg;
  bool raised = false;
  try {
    dlg.ShowModal();
  } catch (const std::runtime_error& e) {
    raised = QString::fromUtf8(e.what()) == QStringLiteral("run failed");
  }
  QVERIFY(raised);  // the failure goes on to the caller
  QCOMPARE(sim->ModalRefreshCount(), before + 2);
}

QTEST_MAIN(TestDialogsHost)
#include "tst_dialogs_host.moc"
