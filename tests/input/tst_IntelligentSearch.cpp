// Incremental search box: matching, the list limit, choosing, keyboard navigation, the
// copy-data message, placement, the hint and the painted look.
#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListView>
#include <QScreen>
#include <QTest>
#include <memory>
#include <stdexcept>

#include "tests/common/ModalDriver.h"
#include "tests/input/CornerProbe.h"
#include "tests/input/TypeText.h"
#include "input/f_IntelligentSearch.h"
#include "input/f_IntelligentSearchPop.h"
#include "core/hv_Text.h"
#include "platform/win/hv_Win.h"

namespace {
using hvtest::TypeText;

struct Person {
  QString name;
};

QStringList Listed(Tfrm_IntelligentSearchPop* pop) {
  QStringList out;
  for (int i = 0; i < pop->Model()->rowCount(); ++i) out << pop->RowText(i);
  return out;
}
}  // namespace

class TestIntelligentSearch : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QWidget> window_;
  TIntelligentSearch* box_ = nullptr;
  std::vector<Person> people_ = {{"张三[01]"}, {"李四"}, {"zsan"}, {"王五"}, {"赵四"}, {"Lisa"}};
  std::vector<std::pair<TIntelligentSearch*, void*>> chosen_;

  void Fill() {
    const char* initials[] = {"ZS", "LS", "", "WW", "ZS", "LS"};
    for (size_t i = 0; i < people_.size(); ++i) box_->AddItem(people_[i].name, initials[i], &people_[i]);
  }
  Tfrm_IntelligentSearchPop* Open() {
    box_->DropDown();
    Tfrm_IntelligentSearchPop* pop = box_->Pop();
    return pop->isVisible() ? pop : nullptr;
  }

 private slots:
  void init() {
    window_ = std::make_unique<QWidget>();
    window_->resize(420, 300);
    box_ = new TIntelligentSearch(window_.get());
    box_->setGeometry(20, 20, 204, 32);
    box_->SetDefaultText(QStringLiteral("请输入姓名"));
    box_->OnCompleteSelect = [this](TIntelligentSearch* s, void* e) { chosen_.push_back({s, e}); };
    chosen_.clear();
    Fill();
    window_->move(50, 50);
    window_->show();
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
  }
  void cleanup() { window_.reset(); }

  void defaults() {
    TIntelligentSearch fresh;
    QCOMPARE(fresh.size(), QSize(120, 32));
    QCOMPARE(fresh.ShowMaxCount(), 1000);
    QCOMPARE(fresh.BorderColor(), QColor(0xE3, 0xE4, 0xE8));
    QCOMPARE(fresh.CustomedHintType(), htErr);
    QCOMPARE(fresh.MarginLeft(), 4);
    QCOMPARE(fresh.focusPolicy(), Qt::StrongFocus);
    QCOMPARE(fresh.Pop()->edit->font().family(), QStringLiteral("Microsoft YaHei"));
  }

  void margins() {
    box_->SetMarginLeft(2);
    QCOMPARE(box_->MarginLeft(), 4);
    box_->SetMarginRight(-5);
    QCOMPARE(box_->MarginRight(), 4);
    box_->SetMarginLeft(9);
    QCOMPARE(box_->MarginLeft(), 9);
  }

  void blankEntriesIgnored() {
    const int before = box_->ItemCount();
    box_->AddItem(QStringLiteral("   "), QStringLiteral("X"), nullptr);
    box_->AddItem(QString(), QStringLiteral("Y"), nullptr);
    box_->AddItem(QStringLiteral("\t \r\n"), QStringLiteral("Y"), nullptr);
    QCOMPARE(box_->ItemCount(), before);
    // The ignored search texts do not shift the others: "Y" finds nothing.
    std::vector<int> m;
    box_->Pop()->Index().Match(QStringLiteral("Y"), m);
    QVERIFY(m.empty());
    // Only blanks and control characters are trimmed: an ideographic space is an entry.
    box_->AddItem(QStringLiteral("\u3000"), QString(), nullptr);
    QCOMPARE(box_->ItemCount(), before + 1);
  }

  void matching_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected");
    const QStringList all = {"张三[01]", "李四", "zsan", "王五", "赵四", "Lisa"};
    QTest::newRow("initials lower") << "zs" << QStringList{"张三[01]", "zsan", "赵四"};
    QTest::newRow("initials upper") << "ZS" << QStringList{"张三[01]", "zsan", "赵四"};
    QTest::newRow("display ls") << "ls" << QStringList{"李四", "Lisa"};
    QTest::newRow("chinese") << "四" << QStringList{"李四", "赵四"};
    QTest::newRow("tag") << "[01" << QStringList{"张三[01]"};
    QTest::newRow("mixed case display") << "LISA" << QStringList{"Lisa"};
    QTest::newRow("padded") << "  王 " << QStringList{"王五"};
    QTest::newRow("all spaces") << "    " << all;
    QTest::newRow("empty") << "" << all;
    QTest::newRow("none") << "qq" << QStringList{};
    QTest::newRow("ideographic space is text") << QStringLiteral("\u3000") << QStringList{};
    QTest::newRow("not across entries") << "]李" << QStringList{};
  }
  void matching() {
    QFETCH(QString, query);
    QFETCH(QStringList, expected);
    Tfrm_IntelligentSearchPop* pop = Open();
    QVERIFY(pop);
    TypeText(pop->edit, query);
    QCOMPARE(Listed(pop), expected);
    pop->CloseUp();
  }

  // With a row limit the first rows of the union of both matches are listed, also when the
  // search texts match entries before the display texts' hits.
  void limitedUnion() {
    hv::SearchIndex index;
    index.Add("a1", "QQ", nullptr);
    index.Add("b2", "", nullptr);
    index.Add("c3 qq", "", nullptr);
    index.Add("d4", "qq", nullptr);
    index.Add("e5 QQ", "", nullptr);
    std::vector<int> m;
    index.Match("qq", m, 2);
    QCOMPARE(m, (std::vector<int>{0, 2}));
    index.Match("qq", m, 3);
    QCOMPARE(m, (std::vector<int>{0, 2, 3}));
    index.Match("qq", m);
    QCOMPARE(m, (std::vector<int>{0, 2, 3, 4}));
    index.Match("", m, 2);
    QCOMPARE(m, (std::vector<int>{0, 1}));
    index.Match("qq", m, 0);
    QVERIFY(m.empty());
    // Long texts exercise the vectorised scan and its tail.
    hv::SearchIndex big;
    const QString filler(40, QChar(u'x'));
    for (int i = 0; i < 50; ++i) big.Add(filler + QString::number(i) + filler, "", nullptr);
    big.Match("X49X", m);
    QCOMPARE(m, (std::vector<int>{49}));
    big.Match("XX4", m);
    QCOMPARE(m.size(), size_t(11));  // 4 and 40..49
    big.Match("x" + filler, m);
    QVERIFY(m.empty());  // longer than any run of x: matches never span entries
  }

  void showMaxCount() {
    box_->ClearItems();
    std::vector<int> tags(1500);
    for (int i = 0; i < 1500; ++i)
      box_->AddItem(QStringLiteral("人员%1").arg(i, 4, 10, QChar(u'0')), QStringLiteral("RY"), &tags[size_t(i)]);
    Tfrm_IntelligentSearchPop* pop = Open();
    QVERIFY(pop);
    QCOMPARE(pop->MatchCount(), 1000);  // matching stops at the listed rows
    QCOMPARE(pop->Model()->rowCount(), 1000);
    QCOMPARE(pop->RowText(999), QStringLiteral("人员0999"));
    QCOMPARE(pop->RowEntry(999), static_cast<void*>(&tags[999]));
    QTest::keyClicks(pop->edit, "ry");  // every entry by its search text
    QCOMPARE(pop->MatchCount(), 1000);  // matching stops at the listed rows
    QCOMPARE(pop->Model()->rowCount(), 1000);
    QTest::keyClicks(pop->edit, "x");
    QCOMPARE(pop->Model()->rowCount(), 0);
    pop->CloseUp();
    box_->SetShowMaxCount(10);
    pop = Open();
    QCOMPARE(pop->Model()->rowCount(), 10);
    pop->CloseUp();
  }

  void chooseByEnterAndReopen() {
    Tfrm_IntelligentSearchPop* pop = Open();
    QVERIFY(pop);
    QTest::keyClicks(pop->edit, "ls");
    QCOMPARE(pop->Model()->rowCount(), 2);
    QTest::keyClick(pop->edit, Qt::Key_Down);  // into the list
    QTest::keyClick(pop->lstListView, Qt::Key_Down);
    QCOMPARE(pop->SelectedRow(), 0);
    QTest::keyClick(pop->lstListView, Qt::Key_Down);
    QCOMPARE(pop->SelectedRow(), 1);
    QTest::keyClick(pop->lstListView, Qt::Key_Return);
    QVERIFY(!pop->isVisible());
    QCOMPARE(box_->Text(), QStringLiteral("Lisa"));
    QCOMPARE(chosen_.size(), size_t(1));
    QCOMPARE(chosen_[0].first, box_);
    QCOMPARE(chosen_[0].second, static_cast<void*>(&people_[5]));
    // Reopening shows the chosen text but lists every entry.
    pop = Open();
    QCOMPARE(pop->edit->text(), QStringLiteral("Lisa"));
    QCOMPARE(pop->Model()->rowCount(), int(people_.size()));
    // Typing filters again.
    QTest::keyClick(pop->edit, Qt::Key_Backspace);
    QCOMPARE(Listed(pop), QStringList{"Lisa"});  // "Lis"
    pop->CloseUp();
  }

  void keyboardDoesNotRefilter() {
    Tfrm_IntelligentSearchPop* pop = Open();
    QTest::keyClicks(pop->edit, "s");
    const QStringList before = Listed(pop);
    QCOMPARE(before.size(), 5);  // 张三 by ZS, 李四 by LS, zsan, 赵四, Lisa
    QTest::keyClick(pop->edit, Qt::Key_Down);
    QVERIFY(pop->lstListView->hasFocus());
    QCOMPARE(Listed(pop), before);
    QTest::keyClick(pop->lstListView, Qt::Key_Down);
    QCOMPARE(pop->SelectedRow(), 0);
    QCOMPARE(pop->edit->text(), before[0]);
    QCOMPARE(Listed(pop), before);  // the text put into the field does not filter
    QTest::keyClick(pop->lstListView, Qt::Key_Up);  // first row: stays
    QCOMPARE(pop->SelectedRow(), 0);
    QTest::keyClick(pop->lstListView, Qt::Key_Down);
    QCOMPARE(pop->SelectedRow(), 1);
    QCOMPARE(pop->edit->text(), before[1]);
    QTest::keyClick(pop->lstListView, Qt::Key_Up);
    QCOMPARE(pop->SelectedRow(), 0);
    // Another key goes back to the field, and typing filters there.
    pop->edit->setText(QString());
    QTest::keyClick(pop->lstListView, Qt::Key_W);
    QVERIFY(pop->edit->hasFocus());
    QCOMPARE(pop->edit->text(), QStringLiteral("w"));
    QCOMPARE(Listed(pop), QStringList{"王五"});
    QTest::keyClick(pop->edit, Qt::Key_Escape);
    QVERIFY(!pop->isVisible());
    QVERIFY(chosen_.empty());
  }

  void enterWithoutRow() {
    Tfrm_IntelligentSearchPop* pop = Open();
    QTest::keyClicks(pop->edit, "zs");
    QCOMPARE(pop->SelectedRow(), -1);
    QTest::keyClick(pop->edit, Qt::Key_Return);
    QVERIFY(pop->isVisible());
    QVERIFY(chosen_.empty());
    QVERIFY(!pop->ChooseSelected());
    QCOMPARE(box_->Text(), QString());
    pop->CloseUp();
  }

  void mouseChooses() {
    Tfrm_IntelligentSearchPop* pop = Open();
    QListView* list = pop->lstListView;
    const QRect r1 = list->visualRect(pop->Model()->index(1));
    const QRect r3 = list->visualRect(pop->Model()->index(3));
    QTest::mouseMove(list->viewport(), r1.center());
    QCOMPARE(pop->SelectedRow(), 1);
    QTest::mouseMove(list->viewport(), r3.center());
    QCOMPARE(pop->SelectedRow(), 3);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r3.center());
    QVERIFY(!pop->isVisible());
    QCOMPARE(box_->Text(), QStringLiteral("王五"));
    QCOMPARE(chosen_.size(), size_t(1));
    QCOMPARE(chosen_[0].second, static_cast<void*>(&people_[3]));
  }

  void copyData_data() {
    QTest::addColumn<quint64>("number");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("by text, case ignored") << quint64(0) << QByteArray("ZSAN") << "zsan";
    QTest::newRow("by gbk text") << quint64(0) << hv::ToGbk("王五") << "王五";
    QTest::newRow("by text with nul") << quint64(0) << QByteArray("lisa\0junk", 9) << "";
    QTest::newRow("by text, terminator counted") << quint64(0) << QByteArray("lisa", 5) << "";
    QTest::newRow("by row number") << quint64(2) << QByteArray() << "李四";
    QTest::newRow("unknown text") << quint64(0) << QByteArray("nobody") << "";
    QTest::newRow("row out of range") << quint64(7) << QByteArray() << "";
    QTest::newRow("huge row") << quint64(~0ull) << QByteArray() << "";
  }
  void copyData() {
    QFETCH(quint64, number);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, chosen);
    Tfrm_IntelligentSearchPop* pop = Open();
    QVERIFY(pop);
    hvwin::CopyDataStruct cds{uintptr_t(number), uint32_t(bytes.size()), bytes.constData()};
    const intptr_t r =
        hvwin::SendMessage(hvwin::HandleOf(box_), hvwin::WM_COPYDATA, 0, reinterpret_cast<intptr_t>(&cds));
    QCOMPARE(r != 0, !chosen.isEmpty());
    QCOMPARE(box_->Text(), chosen);
    QCOMPARE(chosen_.size(), size_t(chosen.isEmpty() ? 0 : 1));
    QCOMPARE(pop->isVisible(), chosen.isEmpty());
    pop->CloseUp();
  }

  void copyDataMalformed() {
    Open();
    // A null payload, a null data pointer with a length, and an oversized length are ignored.
    QCOMPARE(hvwin::SendMessage(hvwin::HandleOf(box_), hvwin::WM_COPYDATA, 0, 0), intptr_t(0));
    hvwin::CopyDataStruct bad{0, 16, nullptr};
    QCOMPARE(hvwin::SendMessage(hvwin::HandleOf(box_), hvwin::WM_COPYDATA, 0, reinterpret_cast<intptr_t>(&bad)),
             intptr_t(0));
    static const char tiny[] = "x";
    hvwin::CopyDataStruct huge{0, 0x7FFFFFFF, tiny};
    QCOMPARE(hvwin::SendMessage(hvwin::HandleOf(box_), hvwin::WM_COPYDATA, 0, reinterpret_cast<intptr_t>(&huge)),
             intptr_t(0));
    QVERIFY(chosen_.empty());
    box_->Pop()->CloseUp();
  }

  void callbackMayClearEntries() {
    box_->OnCompleteSelect = [](TIntelligentSearch* s, void*) { s->ClearItems(); };
    Tfrm_IntelligentSearchPop* pop = Open();
    pop->SelectRow(0);
    QVERIFY(pop->ChooseSelected());
    QCOMPARE(box_->ItemCount(), 0);
    QCOMPARE(pop->Model()->rowCount(), 0);
    QCOMPARE(box_->Text(), QStringLiteral("张三[01]"));
  }

  void throwingHandlerStaysInside() {
    box_->OnCompleteSelect = [](TIntelligentSearch*, void*) { throw std::runtime_error("boom"); };
    Tfrm_IntelligentSearchPop* pop = Open();
    pop->SelectRow(1);
    QTest::keyClick(pop->edit, Qt::Key_Return);
    QCOMPARE(box_->Text(), QStringLiteral("李四"));
    QVERIFY(!pop->isVisible());
  }

  void placement_data() {
    QTest::addColumn<QRect>("box");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("work");
    QTest::addColumn<QRect>("expected");
    const QRect work(0, 0, 1000, 700);
    QTest::newRow("room everywhere") << QRect(100, 100, 204, 32) << QSize(228, 226) << work
                                     << QRect(100, 100, 204, 226);
    QTest::newRow("right edge") << QRect(900, 100, 204, 32) << QSize(228, 226) << work
                                << QRect(772, 100, 204, 226);
    QTest::newRow("bottom, more room above") << QRect(100, 600, 204, 32) << QSize(228, 226) << work
                                             << QRect(100, 374, 204, 226);
    QTest::newRow("bottom, less room above") << QRect(100, 200, 204, 32) << QSize(228, 600) << work
                                             << QRect(100, 200, 204, 500);
    QTest::newRow("tall above clipped") << QRect(100, 500, 204, 32) << QSize(228, 800) << work
                                        << QRect(100, 0, 204, 500);
    QTest::newRow("narrow work area") << QRect(10, 10, 100, 32) << QSize(228, 226) << QRect(0, 0, 150, 700)
                                      << QRect(0, 10, 100, 226);
  }
  void placement() {
    QFETCH(QRect, box);
    QFETCH(QSize, size);
    QFETCH(QRect, work);
    QFETCH(QRect, expected);
    QCOMPARE(Tfrm_IntelligentSearchPop::Place(box, size, work), expected);
  }

  void openedOverTheBox() {
    Tfrm_IntelligentSearchPop* pop = Open();
    QCOMPARE(pop->pos(), box_->mapToGlobal(QPoint(0, 0)));
    QCOMPARE(pop->width(), box_->width());
    QCOMPARE(pop->lstListView->geometry(), QRect(1, 32, pop->width() - 2, pop->height() - 32 - 2));
    QVERIFY(pop->edit->hasFocus());
    pop->CloseUp();
  }

  void focusAndClickOpen() {
    auto* other = new QLineEdit(window_.get());
    other->setGeometry(250, 20, 100, 30);
    other->show();
    other->setFocus();
    box_->setFocus(Qt::TabFocusReason);
    QVERIFY(box_->IsDroppedDown());
    box_->Pop()->CloseUp();
    QVERIFY(!box_->IsDroppedDown());  // the focus coming back does not reopen it
    QTest::mouseClick(box_, Qt::LeftButton, {}, QPoint(30, 16));
    QVERIFY(box_->IsDroppedDown());
    box_->Pop()->CloseUp();
  }

  // A click on a box that does not have the focus opens it once: typing filters at once.
  void clickWithoutFocusFiltersFirstKey() {
    auto* other = new QLineEdit(window_.get());
    other->setGeometry(250, 20, 100, 30);
    other->show();
    other->setFocus();
    QTest::mouseClick(box_, Qt::LeftButton, {}, QPoint(30, 16));
    QVERIFY(box_->IsDroppedDown());
    Tfrm_IntelligentSearchPop* pop = box_->Pop();
    QVERIFY(pop->edit->hasFocus());
    QTest::keyClicks(pop->edit, "w");
    QCOMPARE(Listed(pop), QStringList{"王五"});
    pop->CloseUp();
  }

  void widthFitsLongEntries() {
    box_->AddItem(QStringLiteral("110101199001011234[一个名字很长很长的纳税人员姓名]"), "", nullptr);
    Tfrm_IntelligentSearchPop* pop = Open();
    const int wide = pop->width();
    QVERIFY(wide > box_->width());
    QCOMPARE(wide, pop->lstListView->fontMetrics().horizontalAdvance(
                       QStringLiteral("110101199001011234[一个名字很长很长的纳税人员姓名]")) + 20);
    hvtest::SaveGrab(pop, "search_dropdown_wide");
    pop->CloseUp();
    // New entries of the same count after clearing are measured anew.
    box_->ClearItems();
    for (int i = 0; i < int(people_.size()) + 1; ++i) box_->AddItem(QStringLiteral("短"), "", nullptr);
    pop = Open();
    QCOMPARE(pop->width(), box_->width());
    pop->CloseUp();
  }

  // The width is settled when the list is filled: a long entry far below the first page widens
  // the drop-down as it opens, and scrolling to it changes nothing.
  void widthCountsRowsBelowThePage() {
    for (int i = 0; i < 200; ++i) box_->AddItem(QStringLiteral("短%1").arg(i), "", nullptr);
    const QString longest = QStringLiteral("110101199001011234[一个名字很长很长的纳税人员姓名]");
    box_->AddItem(longest, "", nullptr);
    Tfrm_IntelligentSearchPop* pop = Open();
    QVERIFY(pop);
    QCOMPARE(pop->width(), pop->lstListView->fontMetrics().horizontalAdvance(longest) + 20);
    const int wide = pop->width();
    pop->lstListView->scrollToBottom();
    QCoreApplication::processEvents();
    QCOMPARE(pop->width(), wide);
    pop->CloseUp();
  }

  // The field sits in the box's place: after the left picture, before the icon.
  void fieldLayoutWithPictures() {
    QPixmap pre(16, 16), icon(12, 12);
    pre.fill(Qt::blue);
    icon.fill(Qt::gray);
    box_->SetPrePicture(pre);
    box_->SetBitMap(icon);
    box_->SetMarginLeft(6);
    Tfrm_IntelligentSearchPop* pop = Open();
    QCOMPARE(pop->edit->geometry(), QRect(6 + 16 + 4, 4, pop->width() - (6 + 16 + 4) - 12 - 4 - 2, 32 - 6));
    const QImage img = pop->grab().toImage();
    QCOMPARE(img.pixelColor(6 + 8, 16), QColor(Qt::blue));
    QCOMPARE(img.pixelColor(pop->width() - 4 - 6, 16), QColor(Qt::gray));
    hvtest::SaveGrab(pop, "search_dropdown_pictures");
    pop->CloseUp();
    hvtest::SaveGrab(box_, "search_box_pictures");
  }

  void hintAtDropDown() {
    box_->SetCustomedHintType(htErr);
    box_->SetCustomedHintText(QStringLiteral("请选择人员"));
    QCOMPARE(box_->CurrentBorderColor(), QColor(0xFC, 0x55, 0x41));
    Tfrm_IntelligentSearchPop* pop = Open();
    QVERIFY(pop->Bubble() && pop->Bubble()->isVisible());
    QCOMPARE(pop->Bubble()->Text(), QStringLiteral("请选择人员"));
    // A changed text is shown anew.
    box_->SetCustomedHintText(QStringLiteral("另一个提示"));
    QVERIFY(pop->Bubble());
    QCOMPARE(pop->Bubble()->Text(), QStringLiteral("另一个提示"));
    hvtest::SaveGrab(pop, "search_dropdown_error");
    box_->SetCustomedHintType(htNull);  // cleared while open: the hint goes
    QVERIFY(!pop->Bubble());
    box_->SetCustomedHintType(htErr);
    QVERIFY(pop->Bubble());
    pop->CloseUp();
    QVERIFY(!pop->Bubble());
    box_->SetCustomedHintType(htNull);
    QCOMPARE(box_->CurrentBorderColor(), QColor(0xE3, 0xE4, 0xE8));
    pop = Open();
    QVERIFY(!pop->Bubble());
    pop->CloseUp();
  }

  void looks() {
    hvtest::SaveGrab(box_, "search_box_placeholder");
    box_->SetText(QStringLiteral("张三[01]"));
    hvtest::SaveGrab(box_, "search_box_text");
    Tfrm_IntelligentSearchPop* pop = Open();
    QCOMPARE(pop->edit->text(), QStringLiteral("张三[01]"));
    pop->edit->clear();
    QTest::keyClicks(pop->edit, "s");
    QCOMPARE(pop->Model()->rowCount(), 5);
    pop->SelectRow(1);
    hvtest::SaveGrab(pop, "search_dropdown_matches");
    const QImage img = pop->grab().toImage();
    const QRect row1 = pop->lstListView->visualRect(pop->Model()->index(1)).translated(pop->lstListView->pos());
    QCOMPARE(img.pixelColor(row1.right() - 3, row1.center().y()), QColor(0xCC, 0xE8, 0xFF));
    pop->CloseUp();

    // Disabled: #F0F2F5 background, and never the error outline.
    box_->SetCustomedHintText(QStringLiteral("错误"));
    box_->setEnabled(false);
    QCOMPARE(box_->CurrentBorderColor(), QColor(0xE3, 0xE4, 0xE8));
    const QImage dis = box_->grab().toImage();
    QCOMPARE(dis.pixelColor(box_->width() - 10, box_->height() / 2), QColor(0xF0, 0xF2, 0xF5));
    bool grey = false, dark = false;
    for (int y = 0; y < dis.height(); ++y)
      for (int x = 0; x < dis.width() / 2; ++x) {
        const QColor c = dis.pixelColor(x, y);
        if (c == QColor(0x99, 0x99, 0x99)) grey = true;
        if (qGray(c.rgb()) < 0x80) dark = true;
      }
    QVERIFY(grey);
    QVERIFY(!dark);
    hvtest::SaveGrab(box_, "search_box_disabled");
    box_->DropDown();
    QVERIFY(!box_->IsDroppedDown());
  }

  // Corner 5 of the outline is a 5 x 5 ellipse's quarter (radius 2.5): on the diagonal of each
  // corner the line crosses pixel 2, where a radius-5 arc would leave the white ground.
  void outlineCorners() {
    box_->SetCustomedHintText(QStringLiteral("错误"));  // the error colour stands out from white
    const QColor line = box_->CurrentBorderColor();
    QCOMPARE(line, QColor(0xFC, 0x55, 0x41));
    const QImage img = box_->grab().toImage();
    hvtest::SaveGrab(box_, "search_box_corners");
    const int r = img.width() - 1, b = img.height() - 1;
    for (QPoint on : {QPoint(2, 2), QPoint(r - 2, 2), QPoint(2, b - 2), QPoint(r - 2, b - 2)})
      QVERIFY2(hvtest::LineCoverage(img, on, line) > 0.5, qPrintable(QStringLiteral("%1,%2").arg(on.x()).arg(on.y())));
    // Inside the arc: the ground.
    for (QPoint in : {QPoint(4, 4), QPoint(r - 4, b - 4)}) QCOMPARE(img.pixelColor(in), QColor(Qt::white));
  }

  // The drop-down's box area has the same corner 5 (radius 2.5): the line crosses pixel 1 on the
  // diagonal of each top corner, where a radius-5 arc would pass between pixels 1 and 2.
  void dropDownCorners() {
    box_->SetCustomedHintText(QStringLiteral("错误"));
    Tfrm_IntelligentSearchPop* pop = Open();
    QVERIFY(pop);
    const QColor line(0xFC, 0x55, 0x41);
    const QImage img = pop->grab().toImage();
    hvtest::SaveGrab(pop, "search_dropdown_corners");
    const int r = img.width() - 1;
    for (QPoint on : {QPoint(1, 1), QPoint(r - 1, 1)})
      QVERIFY2(hvtest::LineCoverage(img, on, line) > 0.5, qPrintable(QStringLiteral("%1,%2").arg(on.x()).arg(on.y())));
    for (QPoint in : {QPoint(3, 3), QPoint(r - 3, 3)}) QCOMPARE(img.pixelColor(in), QColor(Qt::white));
  }

  // A long text is painted up to the box's right edge, past the right margin.
  void longTextReachesRightEdge() {
    box_->SetText(QString(80, QChar(u'W')));
    const QImage img = box_->grab().toImage();
    int dark = 0;
    for (int y = 8; y < box_->height() - 8; ++y)
      for (int x = box_->width() - box_->MarginRight(); x < box_->width() - 2; ++x)
        if (qGray(img.pixel(x, y)) < 160) ++dark;
    QVERIFY(dark > 0);
  }

  void marginCursor_data() {
    QTest::addColumn<int>("set");
    QTest::newRow("left") << int(mpcLeft);
    QTest::newRow("right") << int(mpcRight);
    QTest::newRow("both") << int(mpcLeft | mpcRight);
  }
  // Whatever the set holds, the hand shows over the left picture and over the right icon.
  void marginCursor() {
    QFETCH(int, set);
    QPixmap pre(16, 16), icon(12, 12);
    pre.fill(Qt::blue);
    icon.fill(Qt::gray);
    box_->SetPrePicture(pre);
    box_->SetBitMap(icon);
    box_->SetMarginCursor(set);
    const QPoint middle(box_->width() / 2, 16);
    QTest::mouseMove(box_, middle);
    QCOMPARE(box_->cursor().shape(), Qt::ArrowCursor);
    QTest::mouseMove(box_, box_->BitMapRect().center());
    QCOMPARE(box_->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(box_, middle);
    QCOMPARE(box_->cursor().shape(), Qt::ArrowCursor);
    QTest::mouseMove(box_, box_->PrePictureRect().center());
    QCOMPARE(box_->cursor().shape(), Qt::PointingHandCursor);
    box_->SetMarginCursor(0);
    QTest::mouseMove(box_, middle);
    QTest::mouseMove(box_, box_->BitMapRect().center());
    QCOMPARE(box_->cursor().shape(), Qt::ArrowCursor);
  }
};

QTEST_MAIN(TestIntelligentSearch)
#include "tst_IntelligentSearch.moc"
