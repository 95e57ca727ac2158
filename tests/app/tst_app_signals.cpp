// Quit signals inside the main loop: a real SIGTERM to this process while a modal dialog runs
// its own loop ends the dialog and the main loop, and a box opened afterwards does not wait.
#include <signal.h>
#include <unistd.h>

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QtTest>

#include "app/hv_QuitSignals.h"

class TestAppSignals : public QObject {
  Q_OBJECT
 private slots:
  void signalEndsModalDialogAndMainLoop() {
    hvhost::QuitOnSignals();
    QVERIFY(!hvhost::QuitRequested());
    QPointer<QDialog> dialog;
    int dialogResult = -2, laterBox = -2;
    bool returned = false;
    QTimer::singleShot(0, qApp, [&] {
      QDialog dlg;
      dlg.setWindowTitle(QStringLiteral("模态对话框"));
      dialog = &dlg;
      // The signal comes while the dialog's own loop runs.
      QTimer::singleShot(50, &dlg, [] { ::kill(::getpid(), SIGTERM); });
      dialogResult = dlg.exec();
      // What the code after a dialog does next must not wait for a person.
      QMessageBox box(QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("之后的提示"));
      laterBox = box.exec();
      returned = true;
    });
    // A guard: the test fails instead of hanging when the signal is not heard.
    QTimer guard;
    guard.setSingleShot(true);
    bool guardFired = false;
    QObject::connect(&guard, &QTimer::timeout, [&] {
      guardFired = true;
      QCoreApplication::exit(3);
    });
    guard.start(30000);
    const int rc = QApplication::exec();
    QVERIFY(!guardFired);
    QCOMPARE(rc, 0);
    QVERIFY(returned);
    QCOMPARE(dialogResult, int(QDialog::Rejected));
    QVERIFY(laterBox != -2);
    QVERIFY(dialog.isNull());
    QVERIFY(hvhost::QuitRequested());
  }
};

QTEST_MAIN(TestAppSignals)
#include "tst_app_signals.moc"
