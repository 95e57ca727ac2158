// The control kit: fonts, edits and memos, drop-downs, picture buttons, panels, image buttons and
// the hint bubble; plus a sheet of every control saved for a person to look at.
#include <QFontInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

#include "tests/common/ModalDriver.h"
#include "controls/hv_ControlKit.h"
#include "controls/hv_HintBubble.h"

class TestControls : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { hv::EnsureKit(); }
  void fontsResolveToCjk();
  void editMaxLengthAndBorders();
  void memoMaxLength_data();
  void memoMaxLength();
  void comboRelatedValues_data();
  void comboRelatedValues();
  void comboOwnerDraw();
  void pictureButtonsByKeyboard();
  void panelBorders();
  void imageButton();
  void hintBubblePlacement();
  void renderSheet();
};

void TestControls::fontsResolveToCjk() {
  const QFont f = hv::YaHei(14, true);
  QCOMPARE(f.pixelSize(), 14);
  QVERIFY(f.bold());
  // The design's font is absent here: it must resolve to an installed CJK family under both names.
  const QString resolved = QFontInfo(f).family();
  QVERIFY2(resolved.contains("CJK") || resolved.contains("Hei") || resolved.contains("Han"), qPrintable(resolved));
  QCOMPARE(QFontInfo(QFont(QStringLiteral("微软雅黑"))).family(), resolved);
  QVERIFY(QFontMetrics(f).inFont(QChar(0x7F34)));  // 缴
}

void TestControls::editMaxLengthAndBorders() {
  QWidget w;
  auto* e = new TKitEdit(&w);
  auto* other = new TKitEdit(&w);
  e->setGeometry(10, 10, 153, 32);
  other->setGeometry(10, 50, 153, 32);
  e->SetMaxLength(40);
  w.show();
  w.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&w));
  other->setFocus();
  QCOMPARE(e->CurrentBorderColor(), hv::color::Border);
  auto* label = new TKitLabel(QStringLiteral("姓名："), &w);
  label->SetBuddyField(e);
  QCOMPARE(e->accessibleName(), QStringLiteral("姓名"));
  QImage img = e->grab().toImage();
  QCOMPARE(QColor(img.pixel(0, 16)), hv::color::Border);
  e->setFocus();
  QTRY_VERIFY(e->hasFocus());
  QCOMPARE(e->CurrentBorderColor(), hv::color::Primary);
  img = e->grab().toImage();
  QCOMPARE(QColor(img.pixel(0, 16)), hv::color::Primary);
  QTest::keyClicks(e, QString(45, 'x'));
  QCOMPARE(e->text(), QString(40, 'x'));
  e->clear();
  e->insert(QString(45, QChar(0x5F20)));  // a paste of 45 x 张
  QCOMPARE(e->text(), QString(40, QChar(0x5F20)));
  e->SetErrorMark(true);
  QCOMPARE(QColor(e->grab().toImage().pixel(0, 16)), hv::color::Error);
  e->SetErrorMark(false);
  // Tab moves on to the next field.
  QTest::keyClick(e, Qt::Key_Tab);
  QTRY_VERIFY(other->hasFocus());
  QCOMPARE(QColor(e->grab().toImage().pixel(0, 16)), hv::color::Border);
}

void TestControls::memoMaxLength_data() {
  QTest::addColumn<int>("limit");
  QTest::addColumn<QString>("input");
  QTest::addColumn<QString>("expected");
  QTest::newRow("under") << 10 << "abc" << "abc";
  QTest::newRow("cut") << 5 << "abcdefgh" << "abcde";
  QTest::newRow("chinese") << 3 << "请说明提前" << "请说明";
  QTest::newRow("no limit") << 0 << QString(300, 'x') << QString(300, 'x');
  // A surrogate pair is never split in half.
  QTest::newRow("surrogate") << 2 << QString::fromUtf8("a\xF0\x9F\x98\x80z") << "a";
}

void TestControls::memoMaxLength() {
  QFETCH(int, limit);
  QFETCH(QString, input);
  QFETCH(QString, expected);
  TKitMemo m;
  m.SetMaxLength(limit);
  m.insertPlainText(input);  // like a paste
  QCOMPARE(m.Text(), expected);
}

void TestControls::comboRelatedValues_data() {
  QTest::addColumn<QString>("value");
  QTest::addColumn<int>("expected");
  QTest::newRow("zero") << "0" << 0;
  QTest::newRow("one") << "1" << 1;
  QTest::newRow("two") << "2" << 2;
  QTest::newRow("not a number") << "abc" << 0;
  QTest::newRow("empty") << "" << 0;
}

void TestControls::comboRelatedValues() {
  QFETCH(QString, value);
  QFETCH(int, expected);
  TKitComboBox c;
  c.AddItem(QStringLiteral("-请选择-"), QStringLiteral("x"));
  c.AddItem(QStringLiteral("预缴纳税申报"), value);
  c.setCurrentIndex(1);
  QCOMPARE(c.RelatedValue(1), value);
  QCOMPARE(c.RelatedValueInt(), expected);
  QCOMPARE(c.RelatedValue(5), QString());
  c.setCurrentIndex(-1);
  QCOMPARE(c.RelatedValueInt(), 0);
}

void TestControls::comboOwnerDraw() {
  QWidget w;
  auto* c = new TKitComboBox(&w);
  c->setGeometry(10, 10, 150, 32);
  c->AddItem(QStringLiteral("工商银行 6222****0001"), "a");
  c->AddItem(QStringLiteral("建设银行 6217****0002"), "b");
  QStringList drawn;
  c->SetItemHeight(36);
  c->SetOnDrawItem([&](TKitComboBox* box, QPainter* p, int index, const QRect& r, QStyle::State) {
    p->drawText(r.topLeft() + QPoint(4, 20), box->itemText(index));
    drawn << box->itemText(index);
    if (index == 1) throw std::runtime_error("faulty handler");  // must not escape the paint
  });
  w.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  c->showPopup();
  QTRY_VERIFY(c->view()->isVisible());
  QTRY_VERIFY(drawn.contains(QStringLiteral("建设银行 6217****0002")));
  QCOMPARE(c->view()->visualRect(c->model()->index(0, 0)).height(), 36);
  // Entries of individual height.
  c->hidePopup();
  c->SetOnMeasureItem([](TKitComboBox*, int index) { return index == 0 ? 24 : 0; });
  c->showPopup();
  QTRY_VERIFY(c->view()->isVisible());
  QCOMPARE(c->view()->visualRect(c->model()->index(0, 0)).height(), 24);
  QCOMPARE(c->view()->visualRect(c->model()->index(1, 0)).height(), 36);
  // Keyboard choice.
  QTest::keyClick(c->view(), Qt::Key_Down);
  QTest::keyClick(c->view(), Qt::Key_Return);
  QTRY_COMPARE(c->currentIndex(), 1);
  QCOMPARE(c->RelatedValue(c->currentIndex()), QStringLiteral("b"));
}

void TestControls::pictureButtonsByKeyboard() {
  QWidget w;
  auto* cb = new TKitCheckBox(QStringLiteral("全选"), &w);
  auto* rb1 = new TKitRadioButton(QStringLiteral("是"), &w);
  auto* rb2 = new TKitRadioButton(QStringLiteral("否"), &w);
  cb->move(10, 10);
  rb1->move(10, 40);
  rb2->move(10, 70);
  w.show();
  w.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&w));
  QCOMPARE(cb->accessibleName(), QStringLiteral("全选"));
  QCOMPARE(rb2->accessibleName(), QStringLiteral("否"));
  const int picTop = (cb->height() - 16) / 2;
  const QRgb offPixel = cb->grab().toImage().pixel(8, picTop + 2);
  cb->setFocus();
  QTest::keyClick(cb, Qt::Key_Space);
  QVERIFY(cb->isChecked());
  // The picture changes with the state (white box to blue box).
  const QRgb onPixel = cb->grab().toImage().pixel(8, picTop + 2);
  QVERIFY(offPixel != onPixel);
  QCOMPARE(QColor(onPixel).blue() > 200 && QColor(onPixel).red() < 100, true);
  rb1->setFocus();
  QTest::keyClick(rb1, Qt::Key_Space);
  QVERIFY(rb1->isChecked());
  QTest::mouseClick(rb2, Qt::LeftButton, {}, QPoint(rb2->width() - 3, rb2->height() / 2));  // on the caption
  QVERIFY(rb2->isChecked());
  QVERIFY(!rb1->isChecked());
  // Pictures given by the caller replace the kit's.
  QPixmap red(16, 16);
  red.fill(Qt::red);
  cb->SetPictures(red, red);
  QCOMPARE(QColor(cb->grab().toImage().pixel(8, cb->height() / 2)), QColor(Qt::red));
}

void TestControls::panelBorders() {
  TKitPanel p(nullptr, QColor(234, 244, 255));
  p.resize(100, 36);
  p.SetBorder(TKitPanel::AllSides, QColor(210, 231, 251));
  p.SetBorder(TKitPanel::Left | TKitPanel::Right, QColor(210, 231, 251), 0);
  p.SetBorder(TKitPanel::Bottom, QColor(1, 2, 3), 2);
  QImage img = p.grab().toImage();
  QCOMPARE(QColor(img.pixel(50, 0)), QColor(210, 231, 251));
  QCOMPARE(QColor(img.pixel(50, 35)), QColor(1, 2, 3));
  QCOMPARE(QColor(img.pixel(50, 34)), QColor(1, 2, 3));
  QCOMPARE(QColor(img.pixel(50, 33)), QColor(234, 244, 255));
  QCOMPARE(QColor(img.pixel(0, 18)), QColor(234, 244, 255));   // no left border
  QCOMPARE(QColor(img.pixel(99, 18)), QColor(234, 244, 255));  // no right border
  QCOMPARE(p.BorderWidth(TKitPanel::Bottom), 2);
  QSignalSpy press(&p, &TKitPanel::mousePressed);
  QSignalSpy dbl(&p, &TKitPanel::doubleClicked);
  QTest::mousePress(&p, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseDClick(&p, Qt::LeftButton, {}, QPoint(5, 5));
  QVERIFY(press.count() >= 1);
  QCOMPARE(dbl.count(), 1);
}

void TestControls::imageButton() {
  QWidget w;
  auto* b = new TKitImageButton(&w);
  QPixmap normal(17, 17), hover(17, 17);
  normal.fill(Qt::gray);
  hover.fill(Qt::red);
  b->SetPictures(normal, hover);
  b->SetAccessibleCaption(QStringLiteral("关闭"));
  b->setGeometry(10, 10, 17, 17);
  w.show();
  w.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&w));
  QCOMPARE(b->accessibleName(), QStringLiteral("关闭"));
  QCOMPARE(b->cursor().shape(), Qt::PointingHandCursor);
  QCOMPARE(QColor(b->grab().toImage().pixel(8, 8)), QColor(Qt::gray));
  QSignalSpy clicked(b, &QAbstractButton::clicked);
  b->setFocus();
  QTest::keyClick(b, Qt::Key_Space);
  QCOMPARE(clicked.count(), 1);
  QTest::mouseClick(b, Qt::LeftButton);
  QCOMPARE(clicked.count(), 2);
  // Enter presses it as Space does; with a modifier it is left to others.
  QTest::keyClick(b, Qt::Key_Return);
  QTest::keyClick(b, Qt::Key_Enter, Qt::KeypadModifier);
  QCOMPARE(clicked.count(), 4);
  QTest::keyClick(b, Qt::Key_Return, Qt::ControlModifier);
  QCOMPARE(clicked.count(), 4);
  QVERIFY(!hv::Picture("close").isNull());
  QVERIFY(hv::Picture("no-such-picture").isNull());
}

void TestControls::hintBubblePlacement() {
  QWidget owner;
  owner.show();
  QVERIFY(QTest::qWaitForWindowExposed(&owner));
  THintBubble bubble(&owner);
  const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
  const QRect cell(avail.left() + 100, avail.top() + 100, 180, 40);
  bubble.ShowAt(cell, QStringLiteral("证件号码不在人员名单中"));
  QVERIFY(bubble.isVisible());
  QCOMPARE(bubble.Text(), QStringLiteral("证件号码不在人员名单中"));
  QCOMPARE(bubble.geometry().top(), cell.bottom() + 1);
  QCOMPARE(bubble.geometry().left(), cell.left());
  QVERIFY(!bubble.hasFocus());
  hvtest::SaveGrab(&bubble, "kit_hint_below");
  // No room below: it opens above the rectangle.
  const QRect low(avail.left() + 100, avail.bottom() - 20, 180, 20);
  bubble.ShowAt(low, QStringLiteral("起始月份不能大于终止月份"), THintBubble::Look::Error);
  QCOMPARE(bubble.geometry().bottom(), low.top() - 1);
  hvtest::SaveGrab(&bubble, "kit_hint_above_error");
  bubble.HideBubble();
  QVERIFY(!bubble.isVisible());
  // Pointing at a widget; pointing at none opens nothing.
  bubble.ShowFor(&owner, QStringLiteral("请选择"));
  QVERIFY(bubble.isVisible());
  QCOMPARE(bubble.geometry().left(), owner.mapToGlobal(QPoint(0, 0)).x());
  bubble.ShowFor(nullptr, QStringLiteral("请选择"));
  QVERIFY(!bubble.isVisible());
}

void TestControls::renderSheet() {
  QWidget sheet;
  sheet.setAutoFillBackground(true);
  QPalette pal = sheet.palette();
  pal.setColor(QPalette::Window, Qt::white);
  sheet.setPalette(pal);
  sheet.resize(640, 330);
  auto* pnl = new TKitPanel(&sheet, hv::color::SearchPanel);
  pnl->setGeometry(0, 0, 640, 60);
  pnl->SetBorder(TKitPanel::Bottom, QColor(227, 228, 232));
  auto* b1 = new TKitButton(QStringLiteral("立即缴税"), pnl);
  b1->setGeometry(10, 14, 88, 32);
  auto* b2 = new TKitButton(QStringLiteral("支付订单管理"), pnl, TKitButton::Look::Plain);
  b2->setGeometry(108, 14, 110, 32);
  auto* b3 = new TKitButton(QStringLiteral("导出"), pnl);
  b3->setGeometry(228, 14, 60, 32);
  b3->setEnabled(false);
  auto* b4 = new TKitButton(QStringLiteral("收折查询条件"), pnl, TKitButton::Look::Plain);
  b4->setCheckable(true);
  b4->setChecked(true);
  b4->setGeometry(520, 13, 110, 34);
  auto* l1 = new TKitLabel(QStringLiteral("姓名："), &sheet, 14, hv::color::Label);
  l1->move(10, 81);
  auto* e1 = new TKitEdit(&sheet);
  e1->setPlaceholderText(QStringLiteral("请输入姓名"));
  e1->setGeometry(60, 75, 153, 32);
  auto* e2 = new TKitEdit(&sheet);
  e2->setText(QStringLiteral("110101199003071234"));
  e2->setGeometry(230, 75, 170, 32);
  e2->SetErrorMark(true);
  auto* cbb = new TKitComboBox(&sheet);
  cbb->AddItem(QStringLiteral("-请选择-"), "0");
  cbb->AddItem(QStringLiteral("预缴纳税申报"), "1");
  cbb->AddItem(QStringLiteral("年度汇算清缴"), "2");
  cbb->setCurrentIndex(1);
  cbb->setGeometry(420, 75, 153, 32);
  auto* memo = new TKitMemo(&sheet);
  memo->SetText(QStringLiteral("因资金安排，提前缴纳已缓缴的税款。"));
  memo->setGeometry(10, 120, 334, 67);
  auto* memo2 = new TKitMemo(&sheet);
  memo2->setGeometry(360, 120, 200, 67);
  memo2->setEnabled(false);
  auto* rb1 = new TKitRadioButton(QStringLiteral("符合并享受该政策"), &sheet);
  rb1->setChecked(true);
  rb1->move(10, 200);
  auto* rb2 = new TKitRadioButton(QStringLiteral("确认不享受该政策"), &sheet);
  rb2->move(160, 200);
  auto* cb1 = new TKitCheckBox(QStringLiteral("不再提示"), &sheet);
  cb1->setChecked(true);
  cb1->move(320, 200);
  auto* cb2 = new TKitCheckBox(QStringLiteral("未勾选"), &sheet);
  cb2->move(420, 200);
  auto* cb3 = new TKitCheckBox(QStringLiteral("部分"), &sheet);
  cb3->setTristate(true);
  cb3->setCheckState(Qt::PartiallyChecked);
  cb3->move(520, 200);
  auto* hint = new TKitPanel(&sheet, QColor(234, 244, 255));
  hint->setGeometry(10, 240, 620, 36);
  hint->SetBorder(TKitPanel::AllSides, QColor(210, 231, 251));
  auto* icon = new TKitImage(hint);
  icon->SetPicture(hv::Picture("info"));
  icon->setGeometry(12, 10, 16, 16);
  auto* lh = new TKitLabel(QStringLiteral("温馨提示：只查询已开票未缴税的电子税票。"), hint, 14, hv::color::Text);
  lh->move(36, 8);
  auto* orange = new TKitLabel(QStringLiteral("个人三方协议账户：工商银行 6222****0001"), &sheet, 14, hv::color::Orange);
  orange->move(10, 290);
  const char* names[] = {"close", "max", "restore", "confirm", "warning"};
  int x = 420;
  for (const char* n : names) {
    auto* ib = new TKitImageButton(&sheet);
    const QPixmap p = hv::Picture(n);
    ib->SetPictures(p);
    ib->setGeometry(x, 288, p.width(), p.height());
    x += 36;
  }
  sheet.show();
  QVERIFY(QTest::qWaitForWindowExposed(&sheet));
  const QString path = hvtest::SaveGrab(&sheet, "kit_controls_sheet");
  QVERIFY(QFileInfo::exists(path));
  // Checked toggle button draws like pressed: its face is light blue, not white.
  const QImage img = sheet.grab().toImage();
  QCOMPARE(QColor(img.pixel(575, 20)), QColor(0xE8, 0xF1, 0xFE));
  QCOMPARE(QColor(img.pixel(50, 20)), hv::color::Primary);
}

QTEST_MAIN(TestControls)
#include "tst_controls.moc"
