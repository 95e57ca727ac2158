// The kit on a scaled screen. The same cases run at 100 %, 150 % and 200 % (one program per scale,
// set at build time): every border keeps its four sides, pictures come from their @2x drawings and
// are drawn pixel for pixel, the month picker's button is drawn at the screen's own ratio.
#include <QPainter>
#include <QtTest>

#include "tests/common/ModalDriver.h"
#include "controls/hv_ControlKit.h"
#include "grid/f_frmVST.h"
#include "input/hv_MonthPicker.h"

#ifndef HV_TEST_SCALE
#define HV_TEST_SCALE "2"
#endif

namespace {
const qreal kScale = QByteArray(HV_TEST_SCALE).toDouble();
bool IntegerScale() { return qFuzzyCompare(kScale, qRound(kScale) * 1.0); }

// A white sheet for the controls under test, shown so that they paint as on a screen.
struct Sheet {
  QWidget w;
  Sheet() {
    w.resize(320, 200);
    QPalette pal = w.palette();
    pal.setColor(QPalette::Window, Qt::white);
    w.setPalette(pal);
    w.setAutoFillBackground(true);
  }
  bool Show() {
    w.show();
    w.activateWindow();
    return QTest::qWaitForWindowActive(&w);
  }
};

bool Near(QRgb a, const QColor& b, int tolerance = 6) {
  return qAbs(qRed(a) - b.red()) <= tolerance && qAbs(qGreen(a) - b.green()) <= tolerance &&
         qAbs(qBlue(a) - b.blue()) <= tolerance;
}

// A picture composed over white at its own pixels, as it should appear in a grab.
QImage OverWhite(const QImage& pic) {
  QImage out(pic.size(), QImage::Format_RGB32);
  out.fill(Qt::white);
  QImage src = pic;
  src.setDevicePixelRatio(1.0);
  QPainter p(&out);
  p.drawImage(0, 0, src);
  return out;
}

// Pixels of two images that differ by more than a rounding step.
int Differences(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return a.width() * a.height() + 1;
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += !Near(a.pixel(x, y), QColor(b.pixel(x, y)), 2);
  return n;
}
}  // namespace

class TestControlsHiDpi : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    hv::EnsureKit();
    QCOMPARE(qApp->devicePixelRatio(), kScale);
  }
  void bordersKeepAllSides_data();
  void bordersKeepAllSides();
  void comboFocusMarkedApartFromHover();
  void kitPicturesAtRatio_data();
  void kitPicturesAtRatio();
  void checkBoxDrawsItsPicturePixelForPixel();
  void monthPickerButtonAtRatio();
  void selectAllPicturesAtRatio();
};

void TestControlsHiDpi::bordersKeepAllSides_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QRect>("geometry");
  // Odd and even positions and sizes: at 150 % the edges fall on both halves of a device pixel.
  const QRect places[] = {{20, 20, 153, 32}, {21, 21, 154, 33}, {33, 47, 101, 31}, {34, 48, 100, 30}};
  for (const char* kind : {"edit", "memo", "plain button", "combo box"})
    for (const QRect& g : places)
      // A memo tall enough for its text without a scroll bar.
      QTest::addRow("%s at %d,%d", kind, g.x(), g.y())
          << QString::fromLatin1(kind) << (kind[0] == 'm' ? g.adjusted(0, 0, 0, 40) : g);
}

void TestControlsHiDpi::bordersKeepAllSides() {
  QFETCH(QString, kind);
  QFETCH(QRect, geometry);
  Sheet sheet;
  auto* sink = new TKitButton(QStringLiteral("焦点"), &sheet.w);  // holds the focus away from the control
  sink->setGeometry(250, 160, 60, 32);
  QWidget* control = nullptr;
  std::function<QColor()> border;
  if (kind == QLatin1String("edit")) {
    auto* e = new TKitEdit(&sheet.w);
    e->setText(QStringLiteral("张三"));
    border = [e] { return e->CurrentBorderColor(); };
    control = e;
  } else if (kind == QLatin1String("memo")) {
    auto* m = new TKitMemo(&sheet.w);
    m->SetText(QStringLiteral("作废原因"));
    border = [m] { return m->CurrentBorderColor(); };
    control = m;
  } else if (kind == QLatin1String("combo box")) {
    auto* c = new TKitComboBox(&sheet.w);
    c->AddItem(QStringLiteral("-请选择-"));
    border = [] { return hv::color::Border; };
    control = c;
  } else {
    control = new TKitButton(QStringLiteral("重置"), &sheet.w, TKitButton::Look::Plain);
    border = [] { return hv::color::Border; };
  }
  control->setGeometry(geometry);
  QVERIFY(sheet.Show());
  sink->setFocus();
  const QImage shot = sheet.w.grab().toImage();
  QCOMPARE(shot.devicePixelRatio(), kScale);
  hvtest::SaveGrab(&sheet.w, QStringLiteral("kit_border_%1_%2_%3x%4").arg(qRound(kScale * 100)).arg(kind.left(4))
                                 .arg(geometry.x()).arg(geometry.y()));
  const QColor want = border();
  QCOMPARE(want, hv::color::Border);
  // Each side is one logical pixel: its device band, one device pixel either side for rounding.
  const auto Band = [&](qreal from) { return std::pair<int, int>(qFloor(from * kScale) - 1, qCeil((from + 1) * kScale)); };
  const QRect g = geometry;
  const int midY = qRound((g.top() + g.height() / 2.0) * kScale), midX = qRound((g.left() + g.width() / 4.0) * kScale);
  struct Side {
    const char* name;
    bool vertical;
    qreal at;
  };
  for (const Side& side : {Side{"left", true, qreal(g.left())}, Side{"right", true, qreal(g.right())},
                           Side{"top", false, qreal(g.top())}, Side{"bottom", false, qreal(g.bottom())}}) {
    const auto [lo, hi] = Band(side.at);
    bool found = false;
    for (int i = lo; i <= hi && !found; ++i)
      found = Near(side.vertical ? shot.pixel(i, midY) : shot.pixel(midX, i), want);
    QVERIFY2(found, qPrintable(QStringLiteral("%1 side missing").arg(QLatin1String(side.name))));
  }
}

void TestControlsHiDpi::comboFocusMarkedApartFromHover() {
  Sheet sheet;
  auto* first = new TKitEdit(&sheet.w);
  first->setGeometry(10, 10, 100, 30);
  auto* combo = new TKitComboBox(&sheet.w);
  combo->AddItem(QStringLiteral("预缴纳税申报"));
  combo->setGeometry(21, 61, 151, 32);
  QVERIFY(sheet.Show());
  first->setFocus();
  // The dotted focus line sits two logical pixels inside the left border.
  const auto FocusLine = [&] {
    const QImage shot = sheet.w.grab().toImage();
    const int x0 = qFloor((combo->x() + 2) * kScale) - 1, x1 = qCeil((combo->x() + 3) * kScale);
    const int y0 = qRound((combo->y() + 10) * kScale), y1 = qRound((combo->y() + 22) * kScale);
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x)
        if (Near(shot.pixel(x, y), hv::color::Primary, 24)) return true;
    return false;
  };
  QVERIFY(!FocusLine());
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QCoreApplication::sendEvent(combo, &enter);
  QVERIFY2(!FocusLine(), "hover alone");
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(combo, &leave);
  QTest::keyClick(first, Qt::Key_Tab);
  QVERIFY(combo->hasFocus());
  QVERIFY2(FocusLine(), "focus by Tab");
}

void TestControlsHiDpi::kitPicturesAtRatio_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<bool>("hasDrawing");
  QTest::newRow("check box") << "check_on" << true;
  QTest::newRow("radio button") << "radio_off" << true;
  QTest::newRow("prompt's confirm icon") << "confirm" << true;
  QTest::newRow("warning icon") << "warning" << true;
  QTest::newRow("title bar: no drawing, the 1x picture") << "title_bg" << false;
}

void TestControlsHiDpi::kitPicturesAtRatio() {
  QFETCH(QString, name);
  QFETCH(bool, hasDrawing);
  const QImage lo(QStringLiteral(":/kit/%1.png").arg(name));
  QVERIFY(!lo.isNull());
  const qreal want = hasDrawing && kScale > 1.0 ? 2.0 : 1.0;
  QWidget target;
  for (const QPixmap& p : {hv::Picture(name), hv::Picture(name, &target), hv::Picture(name, kScale)}) {
    QCOMPARE(p.devicePixelRatio(), want);
    QCOMPARE(p.deviceIndependentSize().toSize(), lo.size());
  }
  // An explicit 100 % always gives the 1x picture; an unknown name nothing.
  QCOMPARE(hv::Picture(name, 1.0).devicePixelRatio(), 1.0);
  QVERIFY(hv::Picture(QStringLiteral("no_such_picture"), kScale).isNull());
}

void TestControlsHiDpi::checkBoxDrawsItsPicturePixelForPixel() {
  Sheet sheet;
  auto* cb = new TKitCheckBox(QStringLiteral("全选"), &sheet.w);
  cb->setChecked(true);
  cb->setGeometry(10, 10, 80, 20);
  auto* rb = new TKitRadioButton(QStringLiteral("银联"), &sheet.w);
  rb->setGeometry(10, 40, 80, 20);
  QVERIFY(sheet.Show());
  QCOMPARE(cb->sizeHint().height(), qMax(16, cb->fontMetrics().height()) + 4);  // logical, any scale
  if (!IntegerScale()) return;  // at 150 % the picture is scaled down: no pixel-exact picture to compare
  const int s = qRound(kScale);
  const QString suffix = s > 1 ? QStringLiteral("@2x") : QString();
  const QImage shot = sheet.w.grab().toImage();
  struct Case {
    QAbstractButton* button;
    const char* picture;
  };
  for (const Case& c : {Case{cb, "check_on"}, Case{rb, "radio_off"}}) {
    const QImage pic(QStringLiteral(":/kit/%1%2.png").arg(QLatin1String(c.picture), suffix));
    QVERIFY(!pic.isNull());
    const QPoint at = QPoint(c.button->x(), c.button->y() + (c.button->height() - 16) / 2) * s;
    const QImage drawn = shot.copy(QRect(at, pic.size()));
    QVERIFY2(Differences(drawn, OverWhite(pic)) == 0, c.picture);
  }
}

void TestControlsHiDpi::monthPickerButtonAtRatio() {
  Sheet sheet;
  auto* picker = new TCustomMonthPicker(&sheet.w);
  picker->setGeometry(20, 20, 130, 30);
  auto* sink = new TKitButton(QStringLiteral("焦点"), &sheet.w);
  sink->setGeometry(250, 160, 60, 32);
  QVERIFY(sheet.Show());
  const QPixmap pic = picker->ButtonImage();
  QCOMPARE(pic.devicePixelRatio(), kScale);
  QCOMPARE(pic.deviceIndependentSize().toSize(), QSize(24, 12));
  QCOMPARE(pic.size(), QSize(qRound(24 * kScale), qRound(12 * kScale)));
  if (!IntegerScale()) return;  // the button's corner falls inside a device pixel at 150 %
  // Each half, copied from the picture's own pixels into the widget: the calendar without the
  // focus, the clear cross while the field has the focus and a text.
  const int s = qRound(kScale);
  const QRect button = picker->ButtonRect().translated(picker->pos());
  auto* field = picker->findChild<QLineEdit*>();
  QVERIFY(field && !field->text().isEmpty());
  for (const bool focused : {false, true}) {
    if (focused) field->setFocus();
    else sink->setFocus();
    QCOMPARE(field->hasFocus(), focused);
    const QImage drawn = sheet.w.grab().toImage().copy(QRect(button.topLeft() * s, button.size() * s));
    const QImage half = OverWhite(pic.toImage().copy(QRect(focused ? 0 : 12 * s, 0, 12 * s, 12 * s)));
    QVERIFY2(Differences(drawn, half) == 0, focused ? "clear half" : "calendar half");
  }
}

void TestControlsHiDpi::selectAllPicturesAtRatio() {
  Sheet sheet;
  auto* frame = new TVSTFrame(&sheet.w);
  frame->setGeometry(0, 0, 320, 200);
  frame->LoadSelectAllPictures(qEnvironmentVariable("HV_SOURCE_DIR") + QStringLiteral("/resources/grid"));
  QVERIFY(frame->chkSelectAll->HasPictures());
  QVERIFY(sheet.Show());
  QCOMPARE(frame->chkSelectAll->size(), QSize(14, 14));
  if (!IntegerScale()) return;
  const int s = qRound(kScale);
  const QString file = qEnvironmentVariable("HV_SOURCE_DIR") +
                       QStringLiteral("/resources/grid/MulSelect1%1.png").arg(s > 1 ? QStringLiteral("@2x") : QString());
  const QImage pic(file);
  QVERIFY(!pic.isNull());
  frame->chkSelectAll->SetBoxColor(Qt::white);
  const QImage drawn = frame->chkSelectAll->grab().toImage();
  QCOMPARE(drawn.size(), pic.size());
  QCOMPARE(Differences(drawn, OverWhite(pic)), 0);
}

int main(int argc, char** argv) {
  // The whole program runs on a screen scaled by the build's factor.
  qputenv("QT_SCALE_FACTOR", HV_TEST_SCALE);
  QApplication app(argc, argv);
  TestControlsHiDpi t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_controls_hidpi.moc"
