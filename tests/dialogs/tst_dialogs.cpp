// View embedding, the dialog title bar, the shadow's image and geometry, and the prompt dialog.
#include <QGuiApplication>
#include <QMainWindow>
#include <QPainter>
#include <QScreen>
#include <QtTest>
#include <vector>

#include "controls/hv_ControlKit.h"
#include "dialogs/f_FrmPayDialog.h"
#include "dialogs/f_ShadowFrame.h"
#include "dialogs/f_frmCustomedDlg.h"
#include "dialogs/f_frmCustomedView.h"
#include "platform/win/hv_Win.h"
#include "tests/common/ModalDriver.h"

namespace {
// A host container that records the window messages it receives.
class Container : public QWidget {
 public:
  using QWidget::QWidget;
  struct Msg {
    uint32_t message;
    intptr_t wParam, lParam;
  };
  std::vector<Msg> received;
  int Count(uint32_t m) const {
    int n = 0;
    for (const Msg& r : received) n += r.message == m;
    return n;
  }

 protected:
  bool event(QEvent* e) override {
    if (e->type() == hvwin::WindowMessageEvent::EventType()) {
      auto* m = static_cast<hvwin::WindowMessageEvent*>(e);
      received.push_back({m->message, m->wParam, m->lParam});
      return true;
    }
    return QWidget::event(e);
  }
};

class SampleView : public Tfrm_CustomedViewer {
  Q_OBJECT
 public:
  SampleView() {
    auto* top = new TKitPanel(this);
    top->setGeometry(10, 0, 780, 42);
    auto* b = new TKitButton(QStringLiteral("立即缴税"), top);
    b->setGeometry(10, 5, 88, 32);
    auto* o = new TKitButton(QStringLiteral("支付订单管理"), top, TKitButton::Look::Plain);
    o->setGeometry(108, 5, 110, 32);
    auto* s = new TKitButton(QStringLiteral("收折查询条件"), top, TKitButton::Look::Plain);
    s->setGeometry(660, 4, 110, 34);
    auto* search = new TKitPanel(this, hv::color::SearchPanel);
    search->setGeometry(10, 57, 780, 105);
    auto* l = new TKitLabel(QStringLiteral("报表类型："), search, 14, hv::color::Label);
    l->move(21, 11);
    auto* c = new TKitComboBox(search);
    c->AddItem(QStringLiteral("-请选择-"), "0");
    c->setGeometry(90, 5, 153, 32);
    auto* lx = new TKitLabel(QStringLiteral("姓名："), search, 14, hv::color::Label);
    lx->move(267, 11);
    auto* e = new TKitEdit(search);
    e->setGeometry(309, 5, 153, 32);
    auto* q = new TKitButton(QStringLiteral("查询"), search);
    q->setGeometry(600, 47, 60, 32);
    auto* r = new TKitButton(QStringLiteral("重置"), search, TKitButton::Look::Plain);
    r->setGeometry(672, 47, 60, 32);
    FormCreate();
  }
  int shows = 0;

 protected:
  void FormShow() override {
    Tfrm_CustomedViewer::FormShow();
    ++shows;
  }
};

// A view whose hooks fail with something that is not a standard exception.
class ThrowingView : public Tfrm_CustomedViewer {
  Q_OBJECT
 protected:
  void FormActivate() override { throw 42; }
  void FormResize() override { throw 43; }
  void FormShow() override { throw 44; }
};

// Shows a 400 x 300 customised dialog at 100,100 and waits until its shadow is shown.
bool ShowWithShadow(Tfrm_CustomedDlg& dlg) {
  dlg.SetClientSize(400, 300);
  dlg.move(100, 100);
  dlg.show();
  return QTest::qWaitForWindowExposed(&dlg) && QTest::qWaitFor([&] { return dlg.Shadow()->isVisible(); }, 5000);
}

QImage Compose(TFormShadow* shadow, QWidget* dlg) {
  QImage out(shadow->ShadowImage().size() + QSize(40, 40), QImage::Format_ARGB32_Premultiplied);
  out.fill(QColor(0xE9, 0xEB, 0xEF));
  QPainter p(&out);
  p.drawImage(20, 20, shadow->ShadowImage());
  p.drawPixmap(20 + TFormShadow::Margin, 20 + TFormShadow::Margin, dlg->grab());
  return out;
}
}  // namespace

class TestDialogs : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { hv::EnsureKit(); }
  void embedView_data();
  void embedView();
  void embedIntoDeadContainer();
  void closeSendsViewClosing();
  void closeAfterContainerDestroyedSendsNothing();
  void failingHooksStayInsideTheView();
  void titleMaximiseRestoreSwap();
  void hiddenBarsGiveClientTheWholeDialog();
  void shadowBlendTable();
  void shadowTemplatePixels();
  void shadowNineSlice();
  void shadowFollowsDialog();
  void dragByTitleKeepsShadowMargin();
  void shadowOfShapedDialog();
  void shadowMoveOnlyMoves();
  void shadowStaysHiddenWhileMaximised();
  void modalDialogOwnedByMainForm();
  void payDialogAnswers_data();
  void payDialogAnswers();
  void renderSampleView();
};

void TestDialogs::embedView_data() {
  QTest::addColumn<bool>("withSize");
  QTest::newRow("size pair 640x480") << true;
  QTest::newRow("no size pair") << false;
}

void TestDialogs::embedView() {
  QFETCH(bool, withSize);
  QWidget mainWindow;
  mainWindow.resize(1000, 700);
  Container& host = *new Container(&mainWindow);
  host.setGeometry(100, 50, 800, 600);
  mainWindow.show();
  auto* view = new SampleView;
  QCOMPARE(view->size(), QSize(657, 540));
  QVERIFY(view->isWindow());
  QVERIFY(!view->isVisible());
  QCOMPARE(view->Container(), Tfrm_ViewBase::NoContainer);
  TEmbedSize size{640, 480};
  const hvwin::HWND32 hostHandle = hvwin::HandleOf(&host);
  hvwin::SendMessage(hvwin::HandleOf(view), hvwin::EmbedView, withSize ? reinterpret_cast<intptr_t>(&size) : 0,
                     hostHandle);
  QCOMPARE(view->Container(), hostHandle);
  QCOMPARE(view->parentWidget(), &host);
  QVERIFY(!view->isWindow());
  QVERIFY(view->isVisible());
  QCOMPARE(view->geometry(), QRect(0, 0, 800, 600));  // the container wins over the size pair
  QCOMPARE(view->shows, 1);
  QCoreApplication::processEvents();
  QCOMPARE(host.Count(hvwin::ViewHandleChanged), 1);
  QCOMPARE(host.received.front().wParam, intptr_t(0));
  QCOMPARE(host.received.front().lParam, intptr_t(hvwin::HandleOf(view)));
  // Embedding again into the same container changes no handle: nothing more is posted.
  hvwin::SendMessage(hvwin::HandleOf(view), hvwin::EmbedView, 0, hostHandle);
  QCoreApplication::processEvents();
  QCOMPARE(host.Count(hvwin::ViewHandleChanged), 1);
  QCOMPARE(host.Count(hvwin::ViewClosing), 0);
}

void TestDialogs::embedIntoDeadContainer() {
  hvwin::HWND32 gone;
  {
    QWidget tmp;
    gone = hvwin::HandleOf(&tmp);
  }
  QVERIFY(!hvwin::IsWindow(gone));
  SampleView view;
  TEmbedSize size{640, 480};
  hvwin::SendMessage(hvwin::HandleOf(&view), hvwin::EmbedView, reinterpret_cast<intptr_t>(&size), gone);
  // The size pair applies; the view stays top-level and nothing is posted anywhere.
  QVERIFY(view.isWindow());
  QCOMPARE(view.size(), QSize(640, 480));
  QCOMPARE(view.Container(), gone);
}

void TestDialogs::closeSendsViewClosing() {
  Container host;
  host.resize(800, 600);
  host.show();
  auto* view = new SampleView;
  hvwin::SendMessage(hvwin::HandleOf(view), hvwin::EmbedView, 0, hvwin::HandleOf(&host));
  QVERIFY(view->close());
  // Sent, not posted: it is there before any event processing.
  QCOMPARE(host.Count(hvwin::ViewClosing), 1);
  QCOMPARE(host.received.back().wParam, intptr_t(caHide));
  QCOMPARE(host.received.back().lParam, intptr_t(0));
  QVERIFY(!view->isVisible());
}

void TestDialogs::closeAfterContainerDestroyedSendsNothing() {
  auto* host = new Container;
  host->resize(800, 600);
  SampleView view;
  const hvwin::HWND32 hostHandle = hvwin::HandleOf(host);
  hvwin::SendMessage(hvwin::HandleOf(&view), hvwin::EmbedView, 0, hostHandle);
  QCOMPARE(view.parentWidget(), host);
  // The host takes the view out and destroys its container window.
  view.setParent(nullptr);
  delete host;
  QVERIFY(!hvwin::IsWindow(hostHandle));
  Container newcomer;  // a window created afterwards must not get the old container's message
  newcomer.show();
  view.show();
  view.close();
  QCoreApplication::processEvents();
  QCOMPARE(newcomer.received.size(), size_t(0));
}

void TestDialogs::failingHooksStayInsideTheView() {
  ThrowingView view;
  QEvent activate(QEvent::WindowActivate);
  QVERIFY_THROWS_NO_EXCEPTION(QCoreApplication::sendEvent(&view, &activate));
  QVERIFY_THROWS_NO_EXCEPTION(view.show());
  QVERIFY_THROWS_NO_EXCEPTION(view.resize(700, 560));
  QCOMPARE(view.size(), QSize(700, 560));
}

void TestDialogs::titleMaximiseRestoreSwap() {
  Tfrm_CustomedDlg dlg;
  dlg.SetTitle(QStringLiteral("请确认"));
  dlg.SetClientSize(517, 311);
  dlg.move(120, 90);
  dlg.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dlg));
  QCOMPARE(dlg.width(), 517);
  QCOMPARE(dlg.pnl_Titile->height(), 44);
  QCOMPARE(dlg.pnl_Bottom->height(), 56);
  QCOMPARE(dlg.pnl_Bottom->geometry().bottom(), dlg.height() - 1);
  QCOMPARE(dlg.pnlSysTools->geometry(), QRect(517 - 100, 0, 100, 42));
  QCOMPARE(dlg.btn_Close->geometry(), QRect(74, 12, 17, 17));
  QVERIFY(!dlg.btn_Max->isVisibleTo(&dlg));
  QVERIFY(!dlg.btn_Restore->isVisibleTo(&dlg));
  const QRect normal = dlg.geometry();
  const QRect work = dlg.screen()->availableGeometry();

  QTest::mouseDClick(dlg.lblSysTitle, Qt::LeftButton, {}, QPoint(5, 5));
  QVERIFY(dlg.IsMaximisedByTitle());
  QTRY_COMPARE(dlg.geometry(), work);
  QVERIFY(!dlg.btn_Max->isVisibleTo(&dlg));
  QVERIFY(dlg.btn_Restore->isVisibleTo(&dlg));
  QCOMPARE(dlg.pnlSysTools->geometry().right(), work.width() - 1);  // tools follow the right edge
  // Dragging is refused while maximised.
  const QRect before = dlg.geometry();
  QTest::mousePress(dlg.pnl_Titile, Qt::LeftButton, {}, QPoint(200, 20));
  QTest::mouseMove(dlg.pnl_Titile, QPoint(260, 60));
  QTest::mouseRelease(dlg.pnl_Titile, Qt::LeftButton, {}, QPoint(260, 60));
  QCOMPARE(dlg.geometry(), before);

  dlg.btn_Restore->click();  // the restore button acts like the double-click
  QVERIFY(!dlg.IsMaximisedByTitle());
  QTRY_COMPARE(dlg.geometry(), normal);
  QVERIFY(dlg.btn_Max->isVisibleTo(&dlg));
  QVERIFY(!dlg.btn_Restore->isVisibleTo(&dlg));

  QTest::mouseDClick(dlg.pnl_Titile, Qt::LeftButton, {}, QPoint(200, 20));
  QVERIFY(dlg.IsMaximisedByTitle());
  QTest::mouseDClick(dlg.pnl_Titile, Qt::LeftButton, {}, QPoint(200, 20));
  QVERIFY(!dlg.IsMaximisedByTitle());
  QTRY_COMPARE(dlg.geometry(), normal);
  // The close button closes.
  dlg.btn_Close->click();
  QVERIFY(!dlg.isVisible());
}

void TestDialogs::hiddenBarsGiveClientTheWholeDialog() {
  Tfrm_CustomedDlg dlg;
  dlg.SetClientSize(304, 429);
  dlg.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dlg));
  QCOMPARE(dlg.pnlClient->geometry(), QRect(0, 44, 304, 429 - 44 - 56));
  dlg.pnl_Titile->hide();
  dlg.pnl_Bottom->hide();
  QTRY_COMPARE(dlg.pnlClient->geometry(), QRect(0, 0, 304, 429));
  QCOMPARE(dlg.size(), QSize(304, 429));
}

void TestDialogs::shadowBlendTable() {
  QCOMPARE(int(ShadowBlend(255, 255)), 255);
  QCOMPARE(int(ShadowBlend(0, 200)), 0);
  QCOMPARE(int(ShadowBlend(128, 128)), 64);   // 16384 / 255 = 64.25
  QCOMPARE(int(ShadowBlend(254, 1)), 0);      // truncated, not rounded
  QCOMPARE(int(ShadowBlend(200, 100)), 78);   // 20000 / 255 = 78.4
}

void TestDialogs::shadowTemplatePixels() {
  const QImage t = TFormShadow::BuildTemplate(Qt::black, 2);
  QCOMPARE(t.size(), QSize(135, 135));
  auto px = [&](int x, int y) { return t.pixel(x, y); };
  // Corners are fully transparent.
  for (QPoint c : {QPoint(0, 0), QPoint(134, 0), QPoint(0, 134), QPoint(134, 134), QPoint(5, 5)})
    QCOMPARE(px(c.x(), c.y()), qRgba(0, 0, 0, 0));
  // The centre stays opaque; the truncating means pull white down to 254 (pass 1: rows converge to
  // (254+254+255+255)/4) and then 253 (pass 2: (253+254)/2).
  QCOMPARE(px(67, 67), qRgba(253, 253, 253, 255));
  // Along the top edge's middle column, by hand: pass 1 gives rows 15..17 the values 127, 191, 223;
  // pass 2 (distance 2, rows above already blurred) gives row 13 (0+127)/2 = 63, row 14
  // (0+191)/2 = 95, row 15 (63+223)/2 = 143, row 16 (95+239)/2 = 167. In the 16-pixel band the
  // alpha is that value and black blended with it stays black; row 16 is inside, opaque grey.
  QCOMPARE(px(67, 12), qRgba(0, 0, 0, 0));
  QCOMPARE(px(67, 13), qRgba(0, 0, 0, 63));
  QCOMPARE(px(67, 14), qRgba(0, 0, 0, 95));
  QCOMPARE(px(67, 15), qRgba(0, 0, 0, 143));
  QCOMPARE(px(67, 16), qRgba(167, 167, 167, 255));
  // Every band pixel: alpha rises towards the dialog on each side; colour channels are 0.
  for (int i = 1; i < 16; ++i) {
    QVERIFY(qAlpha(px(67, i)) >= qAlpha(px(67, i - 1)));
    QVERIFY(qAlpha(px(i, 67)) >= qAlpha(px(i - 1, 67)));
    QVERIFY(qAlpha(px(67, 134 - i)) >= qAlpha(px(67, 135 - i)));
    QVERIFY(qAlpha(px(134 - i, 67)) >= qAlpha(px(135 - i, 67)));
    QCOMPARE(qRed(px(i, 67)) + qGreen(px(134 - i, 67)) + qBlue(px(67, 134 - i)), 0);
  }
  QVERIFY(qAlpha(px(15, 67)) > 100);
  QVERIFY(qAlpha(px(119, 67)) > 20);
  // A coloured shadow is blended with the alpha (premultiplied).
  const QImage red = TFormShadow::BuildTemplate(QColor(255, 0, 0), 2);
  QCOMPARE(red.pixel(67, 14), qRgba(95, 0, 0, 95));
  // Without blur passes the band is the sharp black border: transparent up to the white rectangle.
  const QImage sharp = TFormShadow::BuildTemplate(Qt::black, 0);
  QCOMPARE(sharp.pixel(67, 15), qRgba(0, 0, 0, 0));
  QCOMPARE(sharp.pixel(67, 16), qRgba(255, 255, 255, 255));
}

void TestDialogs::shadowNineSlice() {
  const QImage t = TFormShadow::BuildTemplate(Qt::black, 2);
  const QImage img = TFormShadow::BuildShadowImage(t, QSize(604, 420));
  QCOMPARE(img.size(), QSize(636, 452));
  // Corners come from the template's corners, edges from its middle row and column.
  QCOMPARE(img.pixel(15, 14), t.pixel(15, 14));
  QCOMPARE(img.pixel(635 - 3, 451 - 20), t.pixel(134 - 3, 134 - 20));
  QCOMPARE(img.pixel(300, 14), t.pixel(67, 14));
  QCOMPARE(img.pixel(300, 451 - 14), t.pixel(67, 134 - 14));
  QCOMPARE(img.pixel(14, 200), t.pixel(14, 67));
  QCOMPARE(img.pixel(635 - 14, 200), t.pixel(134 - 14, 67));
  QCOMPARE(img.pixel(300, 200), t.pixel(67, 67));
  // A dialog smaller than two corners still gets an image of the right size.
  QCOMPARE(TFormShadow::BuildShadowImage(t, QSize(10, 10)).size(), QSize(42, 42));
}

void TestDialogs::shadowFollowsDialog() {
  auto* dlg = new Tfrm_CustomedDlg;
  dlg->SetTitle(QStringLiteral("支付订单管理"));
  dlg->SetClientSize(600, 400);
  QPointer<TFormShadow> shadow = dlg->Shadow();
  QVERIFY(shadow);
  QCOMPARE(shadow->Dialog(), dlg);
  QVERIFY(!shadow->IsActive());
  QVERIFY(shadow->isWindow());
  QVERIFY(shadow->windowFlags() & Qt::WindowDoesNotAcceptFocus);
  QVERIFY(shadow->windowFlags() & Qt::WindowTransparentForInput);
  QVERIFY(shadow->windowFlags() & Qt::Tool);
  dlg->move(100, 80);
  dlg->show();
  QVERIFY(shadow->EnabledShadow());
  QTRY_VERIFY(shadow->IsActive());
  QTRY_VERIFY(shadow->isVisible());
  QCOMPARE(shadow->geometry(), dlg->frameGeometry().adjusted(-16, -16, 16, 16));
  QTRY_VERIFY(shadow->HasSnapshot());
  QCOMPARE(shadow->ShadowImage().size(), QSize(632, 432));
  // Its interior is the dialog's picture: the white client under the title line.
  QCOMPARE(QColor(shadow->ShadowImage().pixel(16 + 300, 16 + 200)), QColor(Qt::white));
  QCOMPARE(QColor(shadow->ShadowImage().pixel(16 + 300, 16 + 43)), QColor(227, 228, 232));
  // A drag by the title moves the dialog; the shadow keeps its 16 pixels on all sides.
  dlg->move(260, 170);
  QCOMPARE(shadow->geometry(), QRect(260 - 16, 170 - 16, 632, 432));
  dlg->resize(700, 450);
  QCOMPARE(shadow->geometry(), QRect(260 - 16, 170 - 16, 732, 482));
  QCOMPARE(shadow->ShadowImage().size(), QSize(732, 482));
  // Some content of the kind the confirmations put in, for the picture.
  auto* hint = new TKitLabel(QStringLiteral("       选择的税款中含\"享受制造业中小微企业延缓缴纳\"政策的税款，是否确认要提前缴纳已缓缴的税款？"),
                             dlg->pnlClient);
  hint->setWordWrap(true);
  hint->setGeometry(56, 15, 418, 60);
  auto* yes = new TKitRadioButton(QStringLiteral("是"), dlg->pnlClient);
  yes->move(56, 90);
  yes->setChecked(true);
  auto* star = new TKitLabel(QStringLiteral("*"), dlg->pnlClient, 14, QColor(0xFC, 0x55, 0x41));
  star->move(56, 124);
  auto* reason = new TKitLabel(QStringLiteral("请说明提前缴纳的原因"), dlg->pnlClient);
  reason->move(66, 124);
  auto* memo = new TKitMemo(dlg->pnlClient);
  memo->setGeometry(66, 150, 334, 67);
  auto* no = new TKitRadioButton(QStringLiteral("否"), dlg->pnlClient);
  no->move(56, 230);
  auto* ok = new TKitButton(QStringLiteral("确定"), dlg->pnl_Bottom);
  ok->setGeometry(700 - 2 * 88 - 40, 12, 88, 32);
  auto* cancel = new TKitButton(QStringLiteral("取消"), dlg->pnl_Bottom, TKitButton::Look::Plain);
  cancel->setGeometry(700 - 88 - 24, 12, 88, 32);
  for (QWidget* w : std::initializer_list<QWidget*>{hint, yes, star, reason, memo, no, ok, cancel}) w->show();
  const QImage composed = Compose(shadow, dlg);
  QVERIFY(composed.save(hvtest::OutputDir("screens") + "/dlg_customed_with_shadow.png"));
  // Maximised or hidden: no shadow; back to normal: shadow again.
  dlg->pnl_TitileDblClick();
  QTRY_COMPARE(dlg->geometry(), dlg->screen()->availableGeometry());
  QVERIFY(!shadow->isVisible());
  dlg->pnl_TitileDblClick();
  QTest::qWait(50);
  QTRY_VERIFY(shadow->isVisible());
  dlg->hide();
  QVERIFY(!shadow->isVisible());
  delete dlg;
  QVERIFY(shadow.isNull());  // freed with the dialog
}

void TestDialogs::dragByTitleKeepsShadowMargin() {
  Tfrm_CustomedDlg dlg;
  dlg.SetClientSize(517, 311);
  dlg.move(100, 100);
  dlg.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dlg));
  TFormShadow* shadow = dlg.Shadow();
  QTRY_VERIFY(shadow->IsActive());
  // A subclass label bound to the title bar drags like the title itself.
  auto* hint = new TKitLabel(QStringLiteral("选择的税款中含已缓缴的税款"), dlg.pnlClient);
  hint->setGeometry(56, 15, 418, 60);
  hint->show();
  dlg.BindTitleBar(hint);
  const QPoint start = dlg.pos();
  QTest::mousePress(hint, Qt::LeftButton, {}, QPoint(10, 10));
  QTest::mouseMove(hint, QPoint(50, 40));
  QTest::mouseRelease(hint, Qt::LeftButton, {}, QPoint(50, 40));
  QTRY_COMPARE(dlg.pos(), start + QPoint(40, 30));
  QCOMPARE(shadow->geometry(), dlg.frameGeometry().adjusted(-16, -16, 16, 16));
  // After the release, moving the mouse no longer drags.
  QTest::mouseMove(hint, QPoint(90, 90));
  QCOMPARE(dlg.pos(), start + QPoint(40, 30));
}

void TestDialogs::shadowOfShapedDialog() {
  const QRegion ellipse(QRect(0, 0, 100, 60), QRegion::Ellipse);
  const QImage img = TFormShadow::BuildRegionImage(ellipse, QSize(100, 60), Qt::black, 2);
  QCOMPARE(img.size(), QSize(132, 92));
  QCOMPARE(qAlpha(img.pixel(16 + 50, 16 + 30)), 0);  // under the dialog: nothing
  QCOMPARE(qAlpha(img.pixel(0, 0)), 0);              // far outside
  QVERIFY(qAlpha(img.pixel(16 + 50, 16 - 2)) > 0);   // just outside the top of the shape
  QCOMPARE(qAlpha(img.pixel(16 + 2, 16 + 2)), 0);    // the box corner is outside the ellipse, far from it
  QCOMPARE(qRed(img.pixel(16 + 50, 16 - 2)), 0);     // black, premultiplied
}

void TestDialogs::shadowMoveOnlyMoves() {
  Tfrm_CustomedDlg dlg;
  QVERIFY(ShowWithShadow(dlg));
  TFormShadow* shadow = dlg.Shadow();
  const auto hidden = [&] {
    shadow->hide();  // as the watch leaves it when the dialog was hidden for a while
    return !shadow->isVisible();
  };
  // A move follows with the shadow but does not show a hidden one.
  QVERIFY(hidden());
  dlg.move(150, 130);
  QVERIFY(!shadow->isVisible());
  QCOMPARE(shadow->geometry(), dlg.frameGeometry().adjusted(-16, -16, 16, 16));
  // Activation, deactivation, the pointer arriving and a new size show it again.
  for (const QEvent::Type t : {QEvent::WindowActivate, QEvent::WindowDeactivate}) {
    QVERIFY(hidden());
    QEvent e(t);
    QApplication::sendEvent(&dlg, &e);
    QVERIFY2(shadow->isVisible(), qPrintable(QString::number(int(t))));
  }
  QVERIFY(hidden());
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(155, 135));
  QApplication::sendEvent(&dlg, &enter);
  QVERIFY(shadow->isVisible());
  QVERIFY(hidden());
  dlg.resize(420, 310);
  QVERIFY(shadow->isVisible());
  QCOMPARE(shadow->ShadowImage().size(), QSize(452, 342));
  // A new position and size together: the image is rebuilt and the shadow placed around it.
  QVERIFY(hidden());
  dlg.setGeometry(90, 80, 380, 290);
  QCOMPARE(shadow->geometry(), QRect(90 - 16, 80 - 16, 412, 322));
  QCOMPARE(shadow->ShadowImage().size(), QSize(412, 322));
}

void TestDialogs::shadowStaysHiddenWhileMaximised() {
  // A maximised dialog fills the work area: its shadow would lie over the task bar and off the
  // screen, so activation and the pointer leave it hidden until the dialog is restored.
  Tfrm_CustomedDlg dlg;
  QVERIFY(ShowWithShadow(dlg));
  TFormShadow* shadow = dlg.Shadow();
  dlg.pnl_TitileDblClick();
  QVERIFY(dlg.IsMaximisedByTitle());
  QVERIFY(!shadow->isVisible());
  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(&dlg, &activate);
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(&dlg, &enter);
  dlg.move(dlg.pos());
  QVERIFY(!shadow->isVisible());
  dlg.pnl_TitileDblClick();
  QVERIFY(QTest::qWaitFor([&] { return shadow->isVisible(); }, 5000));
  QCOMPARE(shadow->geometry(), dlg.frameGeometry().adjusted(-16, -16, 16, 16));
}

void TestDialogs::modalDialogOwnedByMainForm() {
  // An application window that is no main form: the shadow gets no owner, the dialog keeps its own.
  QWidget appWindow;
  appWindow.resize(300, 200);
  appWindow.show();
  QVERIFY(QTest::qWaitForWindowExposed(&appWindow));
  const hvwin::HWND32 savedApp = hvwin::GetApplicationHandle();
  const auto restore = qScopeGuard([savedApp] { hvwin::SetApplicationHandle(savedApp); });
  hvwin::SetApplicationHandle(hvwin::HandleOf(&appWindow));
  QVERIFY(!Tfrm_CustomedDlg::MainForm());

  struct Seen {
    QWindow* dialogOwner = nullptr;
    QWindow* shadowOwner = nullptr;
    bool ran = false;
  };
  const auto runModal = [](Seen& seen) {
    hvtest::WhenModal([&seen](QWidget* w) {
      auto* dlg = qobject_cast<Tfrm_CustomedDlg*>(w);
      if (!dlg) return;
      seen.ran = true;
      seen.dialogOwner = dlg->windowHandle()->transientParent();
      seen.shadowOwner = dlg->Shadow()->windowHandle() ? dlg->Shadow()->windowHandle()->transientParent() : nullptr;
      dlg->close();
    });
    Tfrm_CustomedDlg dlg;
    dlg.ShowModal();
  };
  Seen withoutMain;
  runModal(withoutMain);
  QVERIFY(withoutMain.ran);
  QCOMPARE(withoutMain.dialogOwner, appWindow.windowHandle());  // its parent widget's window
  QCOMPARE(withoutMain.shadowOwner, nullptr);

  // With a main form, its window owns both.
  QMainWindow mainForm;
  mainForm.resize(640, 480);
  mainForm.show();
  QVERIFY(QTest::qWaitForWindowExposed(&mainForm));
  QCOMPARE(Tfrm_CustomedDlg::MainForm(), &mainForm);
  Seen withMain;
  runModal(withMain);
  QVERIFY(withMain.ran);
  QCOMPARE(withMain.dialogOwner, mainForm.windowHandle());
  QCOMPARE(withMain.shadowOwner, mainForm.windowHandle());

  // Shown without ShowModal (the modal flag unset): no owner is set.
  Tfrm_CustomedDlg plain;
  plain.show();
  QVERIFY(QTest::qWaitForWindowExposed(&plain));
  QCOMPARE(plain.windowHandle()->transientParent(), appWindow.windowHandle());
  QVERIFY(!plain.Shadow()->windowHandle() || !plain.Shadow()->windowHandle()->transientParent());
}

void TestDialogs::payDialogAnswers_data() {
  QTest::addColumn<QString>("action");
  QTest::addColumn<int>("answer");
  QTest::newRow("支付完成") << "支付完成" << 1;
  QTest::newRow("支付未完成") << "支付未完成" << 2;
  QTest::newRow("closed otherwise") << "close" << 0;
  QTest::newRow("escape") << "escape" << 0;
}

void TestDialogs::payDialogAnswers() {
  QFETCH(QString, action);
  QFETCH(int, answer);
  QString title, message;
  bool closeHidden = false, maxHidden = false;
  QSize size;
  hvtest::WhenModal([&](QWidget* w) {
    auto* dlg = qobject_cast<TfrmDialog*>(w);
    if (!dlg) return;
    title = dlg->Title();
    message = dlg->lblMsg->text();
    closeHidden = !dlg->btn_Close->isVisibleTo(dlg);
    maxHidden = !dlg->btn_Max->isVisibleTo(dlg) && !dlg->btn_Restore->isVisibleTo(dlg);
    size = dlg->size();
    if (answer == 1) hvtest::SaveGrab(dlg, "dlg_pay_prompt");
    if (action == "close") dlg->close();
    else if (action == "escape") QTest::keyClick(dlg, Qt::Key_Escape);
    else hvtest::ClickButton(dlg, action);
  });
  const int r = ShowPayDialog(QStringLiteral("提示"), QStringLiteral("请根据您银联支付的情况点击下面按钮"));
  QCOMPARE(r, answer);
  QCOMPARE(title, QStringLiteral("提示"));
  QCOMPARE(message, QStringLiteral("请根据您银联支付的情况点击下面按钮"));
  QVERIFY(closeHidden);
  QVERIFY(maxHidden);
  QCOMPARE(size, QSize(344, 182));
  QVERIFY(QApplication::topLevelWidgets().count() < 20);  // the dialog and its shadow are gone
  for (QWidget* w : QApplication::topLevelWidgets()) QVERIFY(!qobject_cast<TfrmDialog*>(w));
}

void TestDialogs::renderSampleView() {
  Container host;
  host.resize(800, 600);
  host.show();
  auto* view = new SampleView;
  TEmbedSize size{640, 480};
  hvwin::SendMessage(hvwin::HandleOf(view), hvwin::EmbedView, reinterpret_cast<intptr_t>(&size),
                     hvwin::HandleOf(&host));
  QVERIFY(QTest::qWaitForWindowExposed(&host));
  QVERIFY(QFileInfo::exists(hvtest::SaveGrab(&host, "view_sample_embedded")));
  QCOMPARE(QColor(host.grab().toImage().pixel(400, 300)), QColor(0xF0, 0xF0, 0xF0));
}

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
