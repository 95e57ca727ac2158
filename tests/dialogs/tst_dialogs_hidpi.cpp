// The dialogs on a screen scaled to 200 %: layout numbers in logical pixels, pictures from their
// @2x drawings, and the QR card drawn again at the finer resolution with sharp modules.
#include <QDirIterator>
#include <QTemporaryDir>
#include <QtTest>

#include "controls/hv_ControlKit.h"
#include "dialogs/f_ShadowFrame.h"
#include "dialogs/f_frmCustomedDlg.h"
#include "dialogs/hv_Pictures.h"
#include "entry/hv_ServiceAccess.h"
#include "hostsim/HostSim.h"
#include "views/f_FrmPayTaxOrderView.h"
#include "views/f_FrmQRCodePreView.h"

class TestDialogsHiDpi : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    hv::EnsureKit();
    QCOMPARE(qApp->devicePixelRatio(), 2.0);
  }
  void everyDrawingIsTwiceItsPicture();
  void pictureForRatio_data();
  void pictureForRatio();
  void titleBarAndHintPicturesAreSharp();
  void qrCardDrawnAtTwiceTheSize();
  void shadowSnapshotCoversTheWholeDialog();
};

void TestDialogsHiDpi::everyDrawingIsTwiceItsPicture() {
  // Each @2x file beside its 1x picture, exactly twice as wide and high.
  const QString root = qEnvironmentVariable("HV_SOURCE_DIR") + QStringLiteral("/resources");
  int pairs = 0;
  QDirIterator it(root, {QStringLiteral("*@2x.png")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString hi = it.next();
    QString lo = hi;
    lo.replace(QStringLiteral("@2x.png"), QStringLiteral(".png"));
    const QImage a(lo), b(hi);
    QVERIFY2(!a.isNull() && !b.isNull(), qPrintable(hi));
    QCOMPARE(b.size(), a.size() * 2);
    ++pairs;
  }
  QVERIFY(pairs >= 21);
}

void TestDialogsHiDpi::pictureForRatio_data() {
  QTest::addColumn<QString>("group");
  QTest::addColumn<QString>("name");
  QTest::addColumn<double>("dpr");
  QTest::addColumn<double>("loaded");
  QTest::addColumn<QSize>("logical");
  QTest::newRow("close at 100 %") << "kit" << "close" << 1.0 << 1.0 << QSize(17, 17);
  QTest::newRow("close at 150 %") << "kit" << "close" << 1.5 << 2.0 << QSize(17, 17);
  QTest::newRow("close at 200 %") << "kit" << "close" << 2.0 << 2.0 << QSize(17, 17);
  QTest::newRow("info") << "kit" << "info" << 2.0 << 2.0 << QSize(16, 16);
  QTest::newRow("QR card") << "pay" << "qr_background" << 2.0 << 2.0 << QSize(256, 320);
  QTest::newRow("app icon") << "pay" << "app_wx" << 2.0 << 2.0 << QSize(32, 32);
  QTest::newRow("no drawing: the 1x picture") << "kit" << "title_bg" << 2.0 << 1.0 << QSize(8, 44);
}

void TestDialogsHiDpi::pictureForRatio() {
  QFETCH(QString, group);
  QFETCH(QString, name);
  QFETCH(double, dpr);
  QFETCH(double, loaded);
  QFETCH(QSize, logical);
  const QPixmap p = hv::PictureFor(group, name, dpr);
  QVERIFY(!p.isNull());
  QCOMPARE(p.devicePixelRatio(), loaded);
  QCOMPARE(p.deviceIndependentSize().toSize(), logical);
  QVERIFY(hv::PictureFor(group, QStringLiteral("no_such_picture"), dpr).isNull());
}

void TestDialogsHiDpi::titleBarAndHintPicturesAreSharp() {
  TfrmPayTaxOrderView dlg;
  dlg.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dlg));
  // Layout numbers hold in logical pixels.
  QCOMPARE(dlg.size(), QSize(952, 505));
  QCOMPARE(dlg.btn_Close->geometry(), QRect(74, 12, 17, 17));
  QCOMPARE(dlg.pnlHint->geometry(), QRect(30, 12, 892, 36));
  QCOMPARE(dlg.btnZF->geometry(), QRect(30, 60, 76, 32));
  const QImage shot = dlg.grab().toImage();
  QCOMPARE(shot.size(), QSize(1904, 1010));
  QCOMPARE(shot.devicePixelRatio(), 2.0);
  auto* hint = dlg.pnlHint->findChild<TKitImage*>(QStringLiteral("imgHint"));
  QVERIFY(hint);
  QCOMPARE(hint->Picture().devicePixelRatio(), 2.0);
  QCOMPARE(hint->geometry(), QRect(12, 10, 16, 16));
  // The close cross at device resolution: its two strokes meet in a dark centre with bright
  // background one logical pixel beside each stroke; a 1x picture enlarged would smear it.
  const QPoint closeAt = dlg.btn_Close->mapTo(&dlg, QPoint(0, 0)) * 2;
  const QImage cross = shot.copy(QRect(closeAt, QSize(34, 34)));
  QVERIFY(qGray(cross.pixel(17, 17)) < 190);
  int sharpEdges = 0;
  for (int y = 6; y < 28; ++y) sharpEdges += qAbs(qGray(cross.pixel(y, y)) - qGray(cross.pixel(y + 3, y))) > 60;
  QVERIFY2(sharpEdges >= 16, qPrintable(QString::number(sharpEdges)));
}

void TestDialogsHiDpi::qrCardDrawnAtTwiceTheSize() {
  QTemporaryDir temp;  // the host's temporary folder, where the card's QR picture is written
  QVERIFY(temp.isValid());
  auto sim = hostsim::HostSim::Create();
  sim->Publish();
  sim->SetTempDir(temp.path());
  const auto unpublish = qScopeGuard([&] {
    sim->ReleaseServices();
    sim->Unpublish();
  });
  sim->AddPerson(hostsim::PersonSpec{.key = QStringLiteral("P1"), .name = QStringLiteral("张三"),
                                     .certNo = QStringLiteral("110101199001011234")});
  sim->AddTaxItem(hostsim::TaxItemSpec{.personKey = QStringLiteral("P1"),
                                       .reportType = 1,
                                       .periodFrom = QStringLiteral("2024-01-01"),
                                       .periodTo = QStringLiteral("2024-03-31"),
                                       .arrears = {hostsim::ArrearsSpec{.deadline = QStringLiteral("2024-04-15"), .tax = 120}}});
  HvPtr<ISCJYTaxPayManager> mgr = GetTaxPayManager();
  HvPtr<ISCJYTaxPayCondition> cond = mgr->CreateCondition();
  HvPtr<ISCJYTaxPayItems> items;
  QCOMPARE(mgr->QueryTaxPayItems(items, cond.get(), nullptr), 0);
  mgr->CreateQRCodes(items.get(), nullptr);
  QCOMPARE(mgr->QueryTaxPayItems(items, cond.get(), nullptr), 0);
  QCOMPARE(items->GetCount(), 1);

  TfrmQRCodePreView dlg;
  dlg.BulidQRCode(items->GetTaxPayItem(0).get(), QString());
  // The exported composition keeps its 256 x 320; the card on the screen has four times the pixels.
  QCOMPARE(dlg.Composed().size(), QSize(256, 320));
  const QPixmap shown = dlg.imgQRCode->Picture();
  QCOMPARE(shown.size(), QSize(512, 640));
  QCOMPARE(shown.devicePixelRatio(), 2.0);
  QCOMPARE(dlg.imgQRCode->geometry(), QRect(24, 0, 256, 320));
  // Every module of the code is an exact 2 x 2 block of the 1x composition's colour: enlarged
  // without smoothing, so the code stays as sharp as the screen allows.
  const QImage hi = shown.toImage().convertToFormat(QImage::Format_RGB32);
  const QImage lo = dlg.Composed().convertToFormat(QImage::Format_RGB32);
  int dark = 0;
  for (int y = 60; y < 250; y += 3)
    for (int x = 30; x < 226; x += 3) {
      const QRgb c = lo.pixel(x, y);
      if (qGray(c) > 60) continue;
      ++dark;
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) QCOMPARE(hi.pixel(2 * x + dx, 2 * y + dy), c);
    }
  QVERIFY2(dark > 200, qPrintable(QString::number(dark)));
  // The texts are drawn anew (not enlarged): the period line holds dark text pixels.
  int textPixels = 0;
  for (int y = 20; y < 60; ++y)
    for (int x = 80; x < 500; ++x) textPixels += qGray(hi.pixel(x, y)) < 100;
  QVERIFY(textPixels > 100);
}

void TestDialogsHiDpi::shadowSnapshotCoversTheWholeDialog() {
  // The snapshot under the dialog is its whole picture in logical pixels, not a corner of the
  // device-pixel grab.
  Tfrm_CustomedDlg dlg;
  dlg.SetClientSize(600, 400);
  dlg.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dlg));
  QVERIFY(QTest::qWaitFor([&] { return dlg.Shadow()->HasSnapshot(); }, 5000));
  const QImage& img = dlg.Shadow()->ShadowImage();
  QCOMPARE(img.size(), QSize(632, 432));
  QCOMPARE(QColor(img.pixel(16 + 300, 16 + 43)), QColor(227, 228, 232));   // under the title
  QCOMPARE(QColor(img.pixel(16 + 300, 16 + 344)), QColor(209, 211, 216));  // over the bottom bar
  QCOMPARE(QColor(img.pixel(16 + 300, 16 + 200)), QColor(Qt::white));
}

int main(int argc, char** argv) {
  // The whole program runs on a screen scaled to 200 %.
  qputenv("QT_SCALE_FACTOR", "2");
  QApplication app(argc, argv);
  TestDialogsHiDpi t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_dialogs_hidpi.moc"
