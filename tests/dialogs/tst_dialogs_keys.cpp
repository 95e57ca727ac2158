// The keyboard in every dialog: Tab visits the controls in the order they are seen, Esc closes as
// Cancel (never as OK), Enter in the order dialog's query fields queries, and the title bar's
// buttons stay out of the Tab order (they would take the first focus).
#include <QAbstractButton>
#include <QtTest>

#include "controls/hv_ControlKit.h"
#include "dialogs/f_FrmAdvancePayConfirm.h"
#include "dialogs/f_FrmDelayPayConfirm.h"
#include "dialogs/f_FrmPayDialog.h"
#include "dialogs/f_ShadowFrame.h"
#include "grid/f_VstGridView.h"
#include "hostsim/HostSim.h"
#include "input/hv_MonthPicker.h"
#include "tests/common/ModalDriver.h"
#include "views/f_FrmPayTaxOrderView.h"
#include "views/f_FrmQRCodePreView.h"

namespace {

// The control among `controls` that holds w (a picker's inner field counts as the picker).
QWidget* ControlOf(QWidget* w, const QList<QWidget*>& controls) {
  for (QWidget* c : controls)
    if (w && (w == c || c->isAncestorOf(w))) return c;
  return w;
}

// The controls the focus visits from the first one, by Tab (or Shift+Tab), until it comes back.
QList<QWidget*> TabWalk(QWidget* dlg, const QList<QWidget*>& controls, bool back = false) {
  QList<QWidget*> seen;
  QWidget* start = QApplication::focusWidget();
  if (!start) return seen;
  seen << ControlOf(start, controls);
  for (int i = 0; i < 20; ++i) {
    QTest::keyClick(QApplication::focusWidget(), back ? Qt::Key_Backtab : Qt::Key_Tab,
                    back ? Qt::ShiftModifier : Qt::NoModifier);
    QWidget* now = QApplication::focusWidget();
    if (!now || now == start || !dlg->isAncestorOf(now)) break;
    seen << ControlOf(now, controls);
  }
  return seen;
}

QStringList Names(const QList<QWidget*>& ws) {
  QStringList r;
  for (QWidget* w : ws) r << (w ? w->objectName() : QStringLiteral("(none)"));
  return r;
}

// Generous: activation is quick, but a loaded machine running many suites at once is slow.
constexpr int kActivationMs = 30000;

// Makes a shown dialog the active window. The offscreen platform activates every window it
// shows, the shadow window too (20 ms after the dialog), so the dialog is activated after that.
bool Activate(Tfrm_CustomedDlg* dlg) {
  if (!QTest::qWaitForWindowExposed(dlg, kActivationMs)) return false;
  if (!QTest::qWaitFor([dlg] { return dlg->Shadow()->isVisible(); }, kActivationMs)) return false;
  dlg->activateWindow();
  return QTest::qWaitForWindowActive(dlg, kActivationMs);
}

// Shows the dialog as the active window; the first control gets the focus the dialog gives.
bool ShowActive(Tfrm_CustomedDlg* dlg) {
  dlg->show();
  return Activate(dlg);
}

}  // namespace

class TestDialogKeys : public QObject {
  Q_OBJECT
  std::unique_ptr<hostsim::HostSim> sim;

 private slots:
  void initTestCase() { hv::EnsureKit(); }
  void init() {
    sim = hostsim::HostSim::Create();
    sim->Publish();
  }
  void cleanup() {
    QCoreApplication::processEvents();
    sim->ReleaseServices();
    sim->Unpublish();
    sim.reset();
  }
  void advanceConfirmTabOrder();
  void delayConfirmTabOrder();
  void promptAndPreviewTabOrder();
  void orderDialogTabOrder();
  void orderDialogEnterQueries();
  void escapeClosesAsCancel_data();
  void escapeClosesAsCancel();
  void focusedControlIsMarked();
};

void TestDialogKeys::advanceConfirmTabOrder() {
  Tfrm_AdvancePayConfirm dlg;
  QVERIFY(ShowActive(&dlg));
  const QList<QWidget*> controls{dlg.rbYes, dlg.edtBZ, dlg.rbNo, dlg.btnSave, dlg.btnCancel};
  // The first control has the focus when the dialog opens, not the title's close button.
  QCOMPARE(QApplication::focusWidget(), dlg.rbYes);
  QCOMPARE(Names(TabWalk(&dlg, controls)), Names({dlg.rbYes, dlg.rbNo, dlg.btnSave, dlg.btnCancel}));
  // With the reason open, the memo sits between the choices; Tab leaves it (no tab character).
  dlg.rbYes->setFocus(Qt::OtherFocusReason);
  QTest::keyClick(dlg.rbYes, Qt::Key_Space);
  QVERIFY(dlg.rbYes->isChecked());
  QVERIFY(dlg.edtBZ->isVisible());
  dlg.rbYes->setFocus(Qt::OtherFocusReason);
  QCOMPARE(Names(TabWalk(&dlg, controls)), Names({dlg.rbYes, dlg.edtBZ, dlg.rbNo, dlg.btnSave, dlg.btnCancel}));
  QVERIFY(!dlg.edtBZ->toPlainText().contains(QLatin1Char('\t')));
  dlg.btnCancel->setFocus(Qt::OtherFocusReason);
  QCOMPARE(Names(TabWalk(&dlg, controls, true)), Names({dlg.btnCancel, dlg.btnSave, dlg.rbNo, dlg.edtBZ, dlg.rbYes}));
  QVERIFY(!dlg.btn_Close->focusPolicy());
}

void TestDialogKeys::delayConfirmTabOrder() {
  Tfrm_DelayPayConfirm dlg;
  QVERIFY(ShowActive(&dlg));
  const QList<QWidget*> controls{dlg.rbYes, dlg.rbNo, dlg.cbxReason, dlg.edtBZ, dlg.btnSave, dlg.btnCancel};
  QCOMPARE(QApplication::focusWidget(), dlg.rbYes);
  // The two choices share a panel and are one stop (the arrows move between them); the reason
  // fields are disabled until "确认不享受该政策".
  QCOMPARE(Names(TabWalk(&dlg, controls)), Names({dlg.rbYes, dlg.btnSave, dlg.btnCancel}));
  dlg.rbYes->setFocus(Qt::OtherFocusReason);
  QTest::keyClick(dlg.rbYes, Qt::Key_Down);
  QCOMPARE(QApplication::focusWidget(), dlg.rbNo);
  dlg.rbNo->click();
  QVERIFY(dlg.cbxReason->isEnabled());
  dlg.rbNo->setFocus(Qt::OtherFocusReason);
  QCOMPARE(Names(TabWalk(&dlg, controls)), Names({dlg.rbNo, dlg.cbxReason, dlg.btnSave, dlg.btnCancel}));
  // The remark opens with the list's last reason.
  dlg.cbxReason->setCurrentIndex(dlg.cbxReason->count() - 1);
  QVERIFY(dlg.edtBZ->isEnabled());
  dlg.rbNo->setFocus(Qt::OtherFocusReason);
  QCOMPARE(Names(TabWalk(&dlg, controls)), Names({dlg.rbNo, dlg.cbxReason, dlg.edtBZ, dlg.btnSave, dlg.btnCancel}));
  QVERIFY(!dlg.edtBZ->toPlainText().contains(QLatin1Char('\t')));
}

void TestDialogKeys::promptAndPreviewTabOrder() {
  TfrmDialog prompt;
  QVERIFY(ShowActive(&prompt));
  QCOMPARE(QApplication::focusWidget(), prompt.btnLeft);
  QCOMPARE(Names(TabWalk(&prompt, {prompt.btnLeft, prompt.btnCenter})), Names({prompt.btnLeft, prompt.btnCenter}));
  prompt.close();

  TfrmQRCodePreView preview;
  QVERIFY(ShowActive(&preview));
  QCOMPARE(QApplication::focusWidget(), preview.btnZFWC);
  QCOMPARE(Names(TabWalk(&preview, {preview.btnZFWC, preview.btnWZF})), Names({preview.btnZFWC, preview.btnWZF}));
}

void TestDialogKeys::orderDialogTabOrder() {
  TfrmPayTaxOrderView dlg;
  QVERIFY(ShowActive(&dlg));
  QWidget* list = dlg.Grid()->MainList();
  const QList<QWidget*> controls{dlg.btnZF, dlg.edtEdtXM, dlg.dtKJRQQ, dlg.dtKJRQZ, dlg.btnQuery, dlg.btnClear, list};
  // Left to right along the query row, then the list.
  dlg.btnZF->setFocus(Qt::OtherFocusReason);
  QCOMPARE(Names(TabWalk(&dlg, controls)), Names(controls));
  dlg.close();
  // The name field has the focus when the dialog opens: the query is what the user does first.
  TfrmPayTaxOrderView fresh;
  QVERIFY(ShowActive(&fresh));
  QCOMPARE(QApplication::focusWidget(), fresh.edtEdtXM);
}

void TestDialogKeys::orderDialogEnterQueries() {
  TfrmPayTaxOrderView dlg;
  QVERIFY(ShowActive(&dlg));
  QVERIFY(QTest::qWaitFor([&] { return sim->CountCalls(QStringLiteral("QueryPayOrders")) == 1; }, 5000));
  dlg.edtEdtXM->setFocus(Qt::OtherFocusReason);
  dlg.edtEdtXM->setText(QStringLiteral("张三"));
  QTest::keyClick(dlg.edtEdtXM, Qt::Key_Return);
  QCOMPARE(sim->CountCalls(QStringLiteral("QueryPayOrders")), 2);
  QStringList args;
  for (const auto& c : sim->Calls())
    if (c.op == QLatin1String("QueryPayOrders")) args = c.args;
  QVERIFY2(args.join(u' ').contains(QStringLiteral("张三")), qPrintable(args.join(u' ')));
  // Enter on a date field completes the typed date (the picker's own meaning): neither a query
  // nor 作废, which would ask to void.
  QLineEdit* dateField = dlg.dtKJRQQ->findChild<QLineEdit*>();
  QVERIFY(dateField);
  dateField->setFocus(Qt::OtherFocusReason);
  QTest::keyClick(dateField, Qt::Key_Enter);
  QCOMPARE(sim->CountCalls(QStringLiteral("QueryPayOrders")), 2);
  QCOMPARE(sim->CountCalls(QStringLiteral("VoidPayOrders")), 0);
  QVERIFY(sim->UiRecords().empty());  // no message, no question
}

void TestDialogKeys::escapeClosesAsCancel_data() {
  QTest::addColumn<QString>("dialog");
  QTest::newRow("advance confirmation") << "advance";
  QTest::newRow("advance confirmation, from the reason") << "advance-memo";
  QTest::newRow("deferral confirmation") << "delay";
  QTest::newRow("deferral confirmation, from the reason list") << "delay-combo";
  QTest::newRow("prompt") << "prompt";
  QTest::newRow("QR preview") << "preview";
  QTest::newRow("payment orders, from the name") << "orders";
  QTest::newRow("payment orders, from the list") << "orders-list";
}

void TestDialogKeys::escapeClosesAsCancel() {
  QFETCH(QString, dialog);
  std::unique_ptr<Tfrm_CustomedDlg> dlg;
  QWidget* from = nullptr;
  if (dialog.startsWith(u"advance")) {
    auto* d = new Tfrm_AdvancePayConfirm;
    dlg.reset(d);
    from = d->btnSave;
    if (dialog == u"advance-memo") {
      d->rbYes->click();
      d->edtBZ->setPlainText(QStringLiteral("因资金已到位，申请提前缴纳已缓缴税款"));
      from = d->edtBZ;
    }
  } else if (dialog.startsWith(u"delay")) {
    auto* d = new Tfrm_DelayPayConfirm;
    dlg.reset(d);
    d->rbYes->click();  // a complete answer: OK would accept it
    from = d->rbYes;
    if (dialog == u"delay-combo") {
      d->rbNo->click();
      from = d->cbxReason;
    }
  } else if (dialog == u"prompt") {
    auto* d = new TfrmDialog;
    dlg.reset(d);
    from = d->btnLeft;
  } else if (dialog == u"preview") {
    auto* d = new TfrmQRCodePreView;
    dlg.reset(d);
    from = d->btnZFWC;
  } else {
    auto* d = new TfrmPayTaxOrderView;
    dlg.reset(d);
    from = dialog == u"orders" ? static_cast<QWidget*>(d->edtEdtXM) : d->Grid()->MainList();
  }
  QPointer<QWidget> focus = from;
  bool pressed = false;
  hvtest::WhenModal([&](QWidget* w) {
    if (w != dlg.get() || !focus) return;
    if (!Activate(dlg.get())) {
      w->close();  // fails below instead of leaving the modal run waiting
      return;
    }
    focus->setFocus(Qt::OtherFocusReason);
    pressed = focus->hasFocus();
    QTest::keyClick(focus, Qt::Key_Escape);
  }, kActivationMs);
  const int r = dlg->ShowModal();
  QVERIFY(pressed);
  QVERIFY(!dlg->isVisible());
  QCOMPARE(r, int(mrNone));
  if (auto* prompt = qobject_cast<TfrmDialog*>(dlg.get())) QCOMPARE(prompt->Answer(), 0);
}

void TestDialogKeys::focusedControlIsMarked() {
  // Every stop of a confirmation looks different while it holds the focus reached by Tab.
  Tfrm_AdvancePayConfirm dlg;
  QVERIFY(ShowActive(&dlg));
  dlg.rbYes->click();
  const QList<QWidget*> stops{dlg.rbYes, dlg.edtBZ, dlg.rbNo, dlg.btnSave, dlg.btnCancel};
  QHash<QWidget*, QImage> plain;
  dlg.pnlHint->setFocusPolicy(Qt::ClickFocus);
  dlg.pnlHint->setFocus(Qt::OtherFocusReason);  // none of the stops has it
  for (QWidget* w : stops) plain[w] = w->grab().toImage();
  dlg.btnCancel->setFocus(Qt::OtherFocusReason);
  for (QWidget* w : stops) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w);
    QVERIFY2(w->grab().toImage() != plain[w], qPrintable(w->objectName()));
  }
}

QTEST_MAIN(TestDialogKeys)
#include "tst_dialogs_keys.moc"
