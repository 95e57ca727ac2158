// Tab in the search box's drop-down: it closes without choosing and the focus moves on through
// the box's window, forwards or backwards, from the field or from the list.
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <memory>

#include "input/f_IntelligentSearch.h"
#include "input/f_IntelligentSearchPop.h"
#include "tests/input/TypeText.h"

class TestIntelligentSearchTab : public QObject {
  Q_OBJECT

  std::unique_ptr<QWidget> window_;
  QLineEdit* before_ = nullptr;
  TIntelligentSearch* box_ = nullptr;
  QWidget* after_ = nullptr;
  int chosen_ = 0;
  QString people_[3] = {QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五")};

  // before | box | after (a line edit, or a second search box)
  void Build(bool afterIsSearchBox) {
    window_ = std::make_unique<QWidget>();
    window_->resize(420, 300);
    before_ = new QLineEdit(window_.get());
    before_->setGeometry(20, 10, 150, 24);
    box_ = new TIntelligentSearch(window_.get());
    box_->setGeometry(20, 50, 204, 32);
    for (QString& p : people_) box_->AddItem(p, QString(), &p);
    box_->OnCompleteSelect = [this](TIntelligentSearch*, void*) { ++chosen_; };
    if (afterIsSearchBox) {
      auto* next = new TIntelligentSearch(window_.get());
      next->AddItem(QStringLiteral("赵六"), QString(), &people_[0]);
      after_ = next;
    } else {
      after_ = new QLineEdit(window_.get());
    }
    after_->setGeometry(240, 50, 150, 32);
    chosen_ = 0;
    window_->show();
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
  }
  // Focus into the box opens its drop-down with the field focused.
  Tfrm_IntelligentSearchPop* Enter() {
    box_->setFocus(Qt::TabFocusReason);
    Tfrm_IntelligentSearchPop* pop = box_->Pop();
    if (!QTest::qWaitFor([&] { return pop->isVisible() && pop->edit->hasFocus(); })) return nullptr;
    return pop;
  }

 private slots:
  void cleanup() { window_.reset(); }

  void tabLeaves_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("fromList");
    QTest::addColumn<bool>("forwards");
    QTest::newRow("tab in the field") << int(Qt::Key_Tab) << int(Qt::NoModifier) << false << true;
    QTest::newRow("tab in the list") << int(Qt::Key_Tab) << int(Qt::NoModifier) << true << true;
    QTest::newRow("shift+tab in the field") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << false << false;
    QTest::newRow("shift+tab in the list") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << true << false;
  }
  // The drop-down closes, nothing is chosen (even with a row selected) and the neighbour field
  // has the focus.
  void tabLeaves() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, fromList);
    QFETCH(bool, forwards);
    Build(false);
    box_->SetText(QStringLiteral("李四"));
    Tfrm_IntelligentSearchPop* pop = Enter();
    QVERIFY(pop);
    QWidget* from = pop->edit;
    if (fromList) {
      QTest::keyClick(pop->edit, Qt::Key_Down);  // into the list
      QTest::keyClick(pop->lstListView, Qt::Key_Down);
      QVERIFY(pop->lstListView->hasFocus());
      QVERIFY(pop->SelectedRow() >= 0);
      from = pop->lstListView;
    }
    QTest::keyClick(from, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QVERIFY(!pop->isVisible());
    QWidget* expected = forwards ? after_ : before_;
    QVERIFY2(QTest::qWaitFor([&] { return expected->hasFocus(); }),
             qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                                    : "no focus"));
    QCOMPARE(chosen_, 0);
    QCOMPARE(box_->Text(), QStringLiteral("李四"));
    QVERIFY(!box_->IsDroppedDown());
  }

  // Tabbing on into another search box opens that box's drop-down, as focus entering it does.
  void tabIntoNextSearchBox() {
    Build(true);
    Tfrm_IntelligentSearchPop* pop = Enter();
    QVERIFY(pop);
    QTest::keyClick(pop->edit, Qt::Key_Tab);
    QVERIFY(!pop->isVisible());
    auto* next = static_cast<TIntelligentSearch*>(after_);
    QVERIFY(QTest::qWaitFor([&] { return next->IsDroppedDown() && next->Pop()->edit->hasFocus(); }));
    QCOMPARE(next->Pop()->Model()->rowCount(), 1);
  }

  // Other keys still reach the field: typing filters, Esc closes in place.
  void otherKeysUnchanged() {
    Build(false);
    Tfrm_IntelligentSearchPop* pop = Enter();
    QVERIFY(pop);
    hvtest::TypeText(pop->edit, QStringLiteral("王"));
    QCOMPARE(pop->Model()->rowCount(), 1);
    QVERIFY(pop->isVisible());
    QTest::keyClick(pop->edit, Qt::Key_Escape);
    QVERIFY(!pop->isVisible());
    QVERIFY(!before_->hasFocus() && !after_->hasFocus());
  }
};

QTEST_MAIN(TestIntelligentSearchTab)
#include "tst_IntelligentSearchTab.moc"
