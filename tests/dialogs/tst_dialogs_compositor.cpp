// Whether a compositing manager runs, and what a dialog draws without one: the decision for each
// platform, the real X11 selection under a private Xvfb with and without xcompmgr, and the
// dialog's outline in place of its shadow window.
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "controls/hv_ControlKit.h"
#include "dialogs/f_ShadowFrame.h"
#include "dialogs/f_frmCustomedDlg.h"
#include "dialogs/hv_Compositor.h"
#include "tests/common/ModalDriver.h"

#if defined(HV_HAVE_XCB)
#include <xcb/xcb.h>
#endif

using hv::TSelectionOwner;
Q_DECLARE_METATYPE(TSelectionOwner)

namespace {
// Ends a started program at scope exit, whatever the test's outcome.
struct Ended {
  QProcess& p;
  ~Ended() {
    if (p.state() == QProcess::NotRunning) return;
    p.terminate();
    if (!p.waitForFinished(3000)) {
      p.kill();
      p.waitForFinished(3000);
    }
  }
};
// Starts a private Xvfb. It picks a free display itself and writes its number to the given
// descriptor (its output): no guessed number can collide with another test's server.
bool StartXvfb(QProcess& server, const QString& xvfb, QByteArray& display) {
  server.setProcessChannelMode(QProcess::SeparateChannels);
  server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                      QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("800x600x24")});
  if (!server.waitForStarted(5000)) {
    qWarning() << "Xvfb:" << server.errorString();
    return false;
  }
  QByteArray number;
  const bool reported = QTest::qWaitFor(
      [&] {
        number += server.readAllStandardOutput();
        return number.contains('\n') || server.state() == QProcess::NotRunning;
      },
      15000);
  if (!reported || !number.contains('\n')) {
    qWarning() << "Xvfb did not report its display:" << server.readAllStandardError();
    return false;
  }
  display = ':' + number.trimmed();
  return true;
}

// Runs one item of the dialog gallery on the display. For a dialog its output says whether the
// dialog drew its outline or its shadow (the live decision, through Qt's own X connection); for
// the month calendar, which window types the window system was given.
QByteArray ShowOn(const QByteArray& display, const QString& dir, const QString& item) {
  QProcess gallery;
  Ended endGallery{gallery};
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir);
  env.remove(QStringLiteral("QT_SCALE_FACTOR"));
  gallery.setProcessEnvironment(env);
  gallery.setProcessChannelMode(QProcess::MergedChannels);
  gallery.start(QStringLiteral(HV_GALLERY_PATH), {dir, QStringLiteral("--only"), item});
  if (!gallery.waitForFinished(120000)) return "gallery did not finish: " + gallery.readAll();
  return gallery.readAll();
}
}  // namespace

class TestCompositor : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { hv::EnsureKit(); }
  void cleanup() { hv::SetCompositingQuery(nullptr); }
  void decision_data();
  void decision();
  void offscreenCountsAsComposited();
  void x11SelectionUnderXvfb();
  void withoutCompositorOutlineAndNoShadow();
  void withCompositorShadowAndNoOutline();
};

void TestCompositor::decision_data() {
  QTest::addColumn<QString>("platform");
  QTest::addColumn<TSelectionOwner>("owner");
  QTest::addColumn<bool>("composited");
  QTest::addColumn<bool>("asks");
  QTest::newRow("x11, manager running") << "xcb" << TSelectionOwner::Owned << true << true;
  QTest::newRow("x11, none") << "xcb" << TSelectionOwner::Free << false << true;
  QTest::newRow("x11, query failed") << "xcb" << TSelectionOwner::Unknown << false << true;
  QTest::newRow("x11, name in capitals") << "XCB" << TSelectionOwner::Owned << true << true;
  QTest::newRow("wayland") << "wayland" << TSelectionOwner::Free << true << false;
  QTest::newRow("wayland-egl") << "wayland-egl" << TSelectionOwner::Free << true << false;
  QTest::newRow("offscreen") << "offscreen" << TSelectionOwner::Free << true << false;
  QTest::newRow("minimal") << "minimal" << TSelectionOwner::Free << true << false;
  QTest::newRow("windows") << "windows" << TSelectionOwner::Free << true << false;
  QTest::newRow("linux frame buffer") << "linuxfb" << TSelectionOwner::Owned << false << false;
  QTest::newRow("eglfs") << "eglfs" << TSelectionOwner::Owned << false << false;
  QTest::newRow("vnc") << "vnc" << TSelectionOwner::Owned << false << false;
  QTest::newRow("no name") << "" << TSelectionOwner::Owned << false << false;
}

void TestCompositor::decision() {
  QFETCH(QString, platform);
  QFETCH(TSelectionOwner, owner);
  QFETCH(bool, composited);
  QFETCH(bool, asks);
  int asked = 0;
  QCOMPARE(hv::CompositingFor(platform, [&] {
             ++asked;
             return owner;
           }),
           composited);
  QCOMPARE(asked, asks ? 1 : 0);
  QCOMPARE(hv::CompositingFor(platform, nullptr), composited && !asks);
}

void TestCompositor::offscreenCountsAsComposited() {
  // The suite runs offscreen: the live decision keeps the shadow there.
  QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen"));
  QVERIFY(hv::CompositingActive());
  hv::SetCompositingQuery([] { return false; });
  QVERIFY(!hv::CompositingActive());
  hv::SetCompositingQuery(nullptr);
  QVERIFY(hv::CompositingActive());
}

void TestCompositor::x11SelectionUnderXvfb() {
  // The selection itself, and what a dialog program on that display draws.
#if !defined(HV_HAVE_XCB)
  QSKIP("built without X support");
#else
  QCOMPARE(hv::X11CompositingSelection(nullptr, 0), TSelectionOwner::Unknown);
  const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
  const QString xcompmgr = QStandardPaths::findExecutable(QStringLiteral("xcompmgr"));
  if (xvfb.isEmpty() || xcompmgr.isEmpty()) QSKIP("Xvfb or xcompmgr is not installed");

  QProcess server;
  Ended endServer{server};
  QByteArray display;
  QVERIFY(StartXvfb(server, xvfb, display));
  int screen = -1;
  xcb_connection_t* c = xcb_connect(display.constData(), &screen);
  const auto disconnect = qScopeGuard([c] { xcb_disconnect(c); });
  QVERIFY(!xcb_connection_has_error(c));
  QCOMPARE(screen, 0);
  QCOMPARE(hv::X11CompositingSelection(c, screen), TSelectionOwner::Free);
  QCOMPARE(hv::X11CompositingSelection(c, -1), TSelectionOwner::Unknown);
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  QByteArray out = ShowOn(display, dir.path(), QStringLiteral("pay_prompt"));
  QVERIFY2(out.contains("pay_prompt.png (outlined"), out.constData());
  // The month calendar asks for the desktop's pop-up treatment (its shadow, where it draws one).
  out = ShowOn(display, dir.path(), QStringLiteral("month_calendar"));
  QVERIFY2(out.contains("month_calendar window types: _NET_WM_WINDOW_TYPE_COMBO"), out.constData());

  QProcess manager;
  Ended endManager{manager};
  manager.start(xcompmgr, {QStringLiteral("-d"), QString::fromLatin1(display)});
  QVERIFY2(manager.waitForStarted(5000), qPrintable(manager.errorString()));
  QVERIFY2(QTest::qWaitFor([&] { return hv::X11CompositingSelection(c, screen) == TSelectionOwner::Owned; }, 15000),
           manager.readAllStandardError().constData());
  // The selection is another screen's business on screen 1.
  QCOMPARE(hv::X11CompositingSelection(c, 1), TSelectionOwner::Free);
  out = ShowOn(display, dir.path(), QStringLiteral("pay_prompt"));
  QVERIFY2(out.contains("pay_prompt.png (shadow"), out.constData());

  // The manager stops: the selection is free again.
  manager.terminate();
  QVERIFY(manager.waitForFinished(5000));
  QVERIFY(QTest::qWaitFor([&] { return hv::X11CompositingSelection(c, screen) == TSelectionOwner::Free; }, 15000));
#endif
}

void TestCompositor::withoutCompositorOutlineAndNoShadow() {
  hv::SetCompositingQuery([] { return false; });
  Tfrm_CustomedDlg dlg;
  dlg.SetTitle(QStringLiteral("支付订单管理"));
  dlg.SetClientSize(517, 311);
  auto* late = new TKitPanel(&dlg, QColor(0xEE, 0xF4, 0xFF));  // a child added after creation
  late->setGeometry(0, 100, 517, 40);
  dlg.move(80, 60);
  dlg.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dlg));
  TFormShadow* shadow = dlg.Shadow();
  QVERIFY(dlg.Outlined());
  QVERIFY(!shadow->EnabledShadow());
  // The shadow would be active after 20 ms and shown with it; it never is.
  QVERIFY(!QTest::qWaitFor([&] { return shadow->isVisible() || shadow->IsActive(); }, 300));

  const QImage img = dlg.grab().toImage();
  QCOMPARE(img.size(), QSize(517, 311));
  const QColor outline = Tfrm_CustomedDlg::OutlineColour;
  for (const QPoint pt : {QPoint(0, 0), QPoint(258, 0), QPoint(516, 20), QPoint(516, 310), QPoint(0, 200),
                          QPoint(300, 310), QPoint(0, 120), QPoint(516, 120)})
    QCOMPARE(QColor(img.pixel(pt)), outline);
  // One pixel only: inside it the title bar, the client and the later panel are as they were.
  QCOMPARE(QColor(img.pixel(300, 43)), QColor(227, 228, 232));  // the title's bottom line
  QCOMPARE(QColor(img.pixel(1, 200)), QColor(Qt::white));
  QCOMPARE(QColor(img.pixel(300, 120)), QColor(0xEE, 0xF4, 0xFF));
  QCOMPARE(QColor(img.pixel(515, 120)), QColor(0xEE, 0xF4, 0xFF));
  hvtest::SaveGrab(&dlg, "dlg_customed_no_compositor");

  // The outline lets clicks through to what lies below it.
  QCOMPARE(dlg.childAt(0, 20), dlg.pnl_Titile);
  // It follows a new size.
  dlg.resize(600, 400);
  QTRY_COMPARE(QColor(dlg.grab().toImage().pixel(599, 399)), outline);
  QCOMPARE(QColor(dlg.grab().toImage().pixel(516, 310)), QColor(Qt::white));
}

void TestCompositor::withCompositorShadowAndNoOutline() {
  hv::SetCompositingQuery([] { return true; });
  Tfrm_CustomedDlg dlg;
  dlg.SetClientSize(517, 311);
  dlg.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dlg));
  QVERIFY(!dlg.Outlined());
  QVERIFY(dlg.Shadow()->EnabledShadow());
  QVERIFY(QTest::qWaitFor([&] { return dlg.Shadow()->isVisible(); }, 5000));
  QCOMPARE(QColor(dlg.grab().toImage().pixel(0, 200)), QColor(Qt::white));
  // The decision is made again on every show: the manager has stopped meanwhile.
  dlg.hide();
  QVERIFY(!dlg.Shadow()->isVisible());
  hv::SetCompositingQuery([] { return false; });
  dlg.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dlg));
  QVERIFY(dlg.Outlined());
  QVERIFY(!dlg.Shadow()->isVisible());
  QVERIFY(!dlg.Shadow()->EnabledShadow());
}

QTEST_MAIN(TestCompositor)
#include "tst_dialogs_compositor.moc"
