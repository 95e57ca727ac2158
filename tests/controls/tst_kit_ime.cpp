// The kit's text fields take part in a window's input-method switch.
#include <QFile>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include "controls/hv_ControlKit.h"
#include "input/f_IMEAutoSet.h"
#include "platform/ime/hv_Ime.h"

// The saved configuration files a window's settings under its class name, so the test expects the
// section [TfrmKitImeProbe]. Q_OBJECT gives the class that name in its meta-object; without it the
// meta-object would report QWidget. Renaming the class means changing the expected text too.
class TfrmKitImeProbe : public QWidget {
  Q_OBJECT
};

class TestKitIme : public QObject {
  Q_OBJECT
 private slots:
  void editAndMemoRememberTheirInputMethod() {
    QTemporaryDir dir;
    const QString cfg = dir.filePath("InputIME.cfg");
    // Declared ahead of the window and so destroyed after it: the switch, a child of the window,
    // is handed a pointer to this service.
    hvime::MemoryInputMethodService ime;
    constexpr hvime::HKL kIme = 0xE0200804u;
    ime.AddLayout(kIme, true);

    TfrmKitImeProbe window;
    auto* layout = new QVBoxLayout(&window);
    auto* edit = new TKitEdit(&window);
    edit->setObjectName("edtEdtXM");
    auto* memo = new TKitMemo(&window);
    memo->setObjectName("mmoReason");
    auto* other = new QLineEdit(&window);
    layout->addWidget(edit);
    layout->addWidget(memo);
    layout->addWidget(other);
    auto* sw = new TIMEAutoSet(&window);
    sw->SetInputMethodService(&ime);
    sw->SetConfigPath(cfg);

    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    other->setFocus();
    sw->Start();
    // The hooks are waited for, since they need not be in place when Start returns; giving a field
    // focus earlier could miss them.
    QTRY_VERIFY_WITH_TIMEOUT(sw->IsHooked(edit) && sw->IsHooked(memo), 5000);
    QVERIFY(!sw->IsHooked(other));  // plain Qt edits carry no input-method property

    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    // The layout changes while the edit has the focus, and the file is read only after the focus
    // has moved on.
    ime.ActivateKeyboardLayout(kIme);
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());

    QFile f(cfg);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    QVERIFY2(text.contains("[TfrmKitImeProbe]"), text.constData());
    // The key is object name, underscore, class name; the value is the layout in decimal:
    // 0xE0200804 = 3760195588.
    QVERIFY2(text.contains("edtEdtXM_TKitEdit=3760195588"), text.constData());
  }
};

QTEST_MAIN(TestKitIme)
#include "tst_kit_ime.moc"
