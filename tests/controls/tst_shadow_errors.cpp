// A failure inside a dialog's shadow, in its timer or in its dialog handler, goes to the debug
// output and is swallowed: the dialog goes on, and the host's log gets no record.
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
  void failureGoesToTheDebugOutputOnly();
};

void TestShadowErrors::failureGoesToTheDebugOutputOnly() {
  auto host = hostsim::HostSim::Create();
  host->Publish();
  const auto unpublish = qScopeGuard([&] { host->Unpublish(); });
  host->ClearDebugRecords();
  {
    QWidget dialog;
    dialog.resize(300, 200);
    // The shadow asks the dialog whether it is maximised; here that question fails with
    // something that is not a std::exception.
    dialog.setProperty("hvMaximised", QVariant::fromValue(TUnreadableFlag{7}));
    TFormShadow shadow;
    shadow.Attach(&dialog);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::ignoreMessage(QtDebugMsg, "shadow: 未知错误");  // the timer's failure
    shadow.SetEnabledShadow(true);
    QVERIFY(QTest::qWaitFor([&] { return shadow.IsActive(); }));
    // The dialog's own events go on; the handler's failure reaches no one.
    QTest::ignoreMessage(QtDebugMsg, "shadow: 未知错误");
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(&dialog, &enter);
    QVERIFY(dialog.isVisible());
    QVERIFY(!shadow.isVisible());
    // A readable flag again: the shadow shows.
    dialog.setProperty("hvMaximised", false);
    QCoreApplication::sendEvent(&dialog, &enter);
    QVERIFY(shadow.isVisible());
  }
  QCOMPARE(Logs(*host), QStringList());
}

QTEST_MAIN(TestShadowErrors)
#include "tst_shadow_errors.moc"
