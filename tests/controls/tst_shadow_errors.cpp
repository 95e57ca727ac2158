// A failure without a message inside a dialog's shadow is swallowed (the dialog goes on) and
// leaves the module's error record "未知错误", both in the shadow's timer and in its dialog handler.
#include <QtTest>

#include "dialogs/f_ShadowFrame.h"
#include "hostsim/HostSim.h"

namespace {
// A property value whose reading as a flag fails with something that is not a std::exception.
struct TUnreadableFlag {
  int code = 0;
};

QStringList Logs(const hostsim::HostSim& host) {
  QStringList logs;
  for (const auto& r : host.DebugRecords())
    if (r.kind == hostsim::DebugRecord::LogW || r.kind == hostsim::DebugRecord::LogA) logs << r.text;
  return logs;
}
}  // namespace
Q_DECLARE_METATYPE(TUnreadableFlag)

class TestShadowErrors : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    const auto unreadable = [](const TUnreadableFlag& f) -> bool { throw f.code; };
    const bool registered = QMetaType::registerConverter<TUnreadableFlag, bool>(unreadable);
    QVERIFY(registered);
  }
  void failureWithoutMessageIsRecorded();
};

void TestShadowErrors::failureWithoutMessageIsRecorded() {
  auto host = hostsim::HostSim::Create();
  host->Publish();
  const auto unpublish = qScopeGuard([&] { host->Unpublish(); });
  host->ClearDebugRecords();
  {
    QWidget dialog;
    dialog.resize(300, 200);
    // The shadow asks the dialog whether it is maximised; here that question fails.
    dialog.setProperty("hvMaximised", QVariant::fromValue(TUnreadableFlag{7}));
    TFormShadow shadow;
    shadow.Attach(&dialog);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    shadow.SetEnabledShadow(true);
    QVERIFY(QTest::qWaitFor([&] { return !Logs(*host).isEmpty(); }));
    QCOMPARE(Logs(*host), QStringList{QStringLiteral("[TFormShadow.OnTimer]未知错误")});
    QVERIFY(shadow.IsActive());
    // The dialog's own events go on; the handler's failure is recorded and reaches no one.
    host->ClearDebugRecords();
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(&dialog, &enter);
    QCOMPARE(Logs(*host), QStringList{QStringLiteral("[TFormShadow.DialogEvent]未知错误")});
    QVERIFY(dialog.isVisible());
    // A readable flag again: the shadow shows without any further record.
    host->ClearDebugRecords();
    dialog.setProperty("hvMaximised", false);
    QCoreApplication::sendEvent(&dialog, &enter);
    QVERIFY(shadow.isVisible());
    QVERIFY(Logs(*host).isEmpty());
  }
}

QTEST_MAIN(TestShadowErrors)
#include "tst_shadow_errors.moc"
