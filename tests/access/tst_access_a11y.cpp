// What assistive technology reads from the module's controls through Qt's accessibility
// interfaces: the grid as a table (rows, columns, headers, cell texts, selection, ticks), the
// search box and the month picker as combo boxes, the kit's pictures and hint bubble, and the
// names the views give their fields.
#include <QAccessible>
#include <QtTest>

#include "AccessFixture.h"
#include "GridFixture.h"
#include "controls/hv_ControlKit.h"
#include "controls/hv_HintBubble.h"
#include "controls/hv_KitAccessible.h"
#include "grid/f_VstGridView.h"
#include "input/hv_InputAccessible.h"
#include "input/f_IntelligentSearch.h"
#include "input/hv_MonthPicker.h"
#include "platform/vlist/hv_VirtualListAccessible.h"
#include "tests/common/ViewsFixture.h"
#include "views/f_FrmJKJLCXView.h"
#include "views/f_FrmSFXYJSView.h"

using hvvl::TVirtualList;
using hvvl::TVirtualListAccessible;

namespace {

QAccessibleInterface* Iface(QObject* o) { return QAccessible::queryAccessibleInterface(o); }
QString Name(QObject* o) { return Iface(o) ? Iface(o)->text(QAccessible::Name) : QStringLiteral("<none>"); }
QString Value(QObject* o) { return Iface(o) ? Iface(o)->text(QAccessible::Value) : QStringLiteral("<none>"); }
QAccessible::Role Role(QObject* o) { return Iface(o) ? Iface(o)->role() : QAccessible::NoRole; }

// A grid of the views' shape: check column, 姓名, 金额, 备注 (hidden when asked).
struct Grid {
  QWidget panel;
  std::unique_ptr<TVSTGridViewer> grid;
  TRowStore store;
  explicit Grid(int rows, bool hideLast = false) {
    panel.resize(600, 300);
    grid = std::make_unique<TVSTGridViewer>(&panel);
    grid->SetCheckable(true);
    grid->SetShowSelectAll(true);
    grid->Columns->Clear();
    grid->Columns->Add()->SetWidth(30)->SetFixed(true);
    grid->Columns->Add()->SetCaption(QStringLiteral("姓名"))->SetFieldName("Name")->SetWidth(90);
    grid->Columns->Add()->SetCaption(QStringLiteral("金额"))->SetFieldName("Amount")->SetWidth(90);
    TVSTColumn* last = grid->Columns->Add()->SetCaption(QStringLiteral("备注"))->SetFieldName("Text")->SetWidth(90);
    last->Visible = !hideLast;
    grid->ApplyColumns();
    for (int i = 0; i < rows; ++i) store.Add(QStringLiteral("人%1").arg(i), i * 10)->Fields.Text = QStringLiteral("备注%1").arg(i);
    grid->BeginUpdate();
    grid->Items = store.Refs();
    grid->ShowData();
    grid->EndUpdate();
    panel.show();
    QCoreApplication::processEvents();
  }
  TVirtualList* List() const { return grid->MainList(); }
  TVirtualListAccessible* Table() const { return dynamic_cast<TVirtualListAccessible*>(Iface(List())); }
};

}  // namespace

class TestAccessA11y : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    hv::EnsureFonts();
    hv::InstallKitAccessibility();
    hv::InstallInputAccessibility();
  }

  // ---- The grid as a table.

  void gridIsATableOfItsRows() {
    Grid g(3);
    TVirtualListAccessible* t = g.Table();
    QVERIFY(t);
    QCOMPARE(t->role(), QAccessible::Table);
    QVERIFY(t->state().multiSelectable);
    QCOMPARE(t->CachedCells(), 0);  // nothing made before it is asked for
    QAccessibleTableInterface* table = t->tableInterface();
    QVERIFY(table);
    QCOMPARE(table->rowCount(), 3);
    QCOMPARE(table->columnCount(), 4);
    QCOMPARE(table->columnDescription(1), QStringLiteral("姓名"));
    QCOMPARE(t->childCount(), (3 + 1) * 4);  // the header row first

    QAccessibleInterface* cell = table->cellAt(2, 1);
    QVERIFY(cell);
    QCOMPARE(cell->role(), QAccessible::Cell);
    QCOMPARE(cell->text(QAccessible::Name), QStringLiteral("人2"));
    QCOMPARE(table->cellAt(1, 2)->text(QAccessible::Name), QStringLiteral("10"));
    QCOMPARE(table->cellAt(2, 1), cell);  // kept, not made again
    QCOMPARE(cell->parent(), t);
    QCOMPARE(t->indexOfChild(cell), (2 + 1) * 4 + 1);
    QCOMPARE(t->child((2 + 1) * 4 + 1), cell);
    QVERIFY(!table->cellAt(3, 0));
    QVERIFY(!table->cellAt(0, 4));

    QAccessibleTableCellInterface* ci = cell->tableCellInterface();
    QVERIFY(ci);
    QCOMPARE(ci->rowIndex(), 2);
    QCOMPARE(ci->columnIndex(), 1);
    const QList<QAccessibleInterface*> headers = ci->columnHeaderCells();
    QCOMPARE(headers.size(), 1);
    QCOMPARE(headers.first()->role(), QAccessible::ColumnHeader);
    QCOMPARE(headers.first()->text(QAccessible::Name), QStringLiteral("姓名"));
    QCOMPARE(headers.first()->text(QAccessible::Description), QStringLiteral("Name"));
    QCOMPARE(t->child(1), headers.first());

    // The cell sits where the list paints it.
    const QRect r = cell->rect();
    QCOMPARE(r, QRect(g.List()->mapToGlobal(g.List()->GetDisplayRect(2, 1).topLeft()), g.List()->GetDisplayRect(2, 1).size()));
    QCOMPARE(t->childAt(r.center().x(), r.center().y()), cell);
  }

  void gridSelectionAndTicks() {
    Grid g(4);
    QAccessibleTableInterface* table = g.Table()->tableInterface();
    g.List()->SetSelected(1, true);  // the grid ticks selected rows
    QCOMPARE(table->selectedRows(), QList<int>{1});
    QCOMPARE(table->selectedRowCount(), 1);
    QVERIFY(table->isRowSelected(1));
    QVERIFY(table->cellAt(1, 2)->state().selected);
    QVERIFY(!table->cellAt(0, 2)->state().selected);
    QAccessibleInterface* box = table->cellAt(1, 0);
    QVERIFY(box->state().checkable);
    QVERIFY(box->state().checked);
    QCOMPARE(box->text(QAccessible::Name), QStringLiteral("选择第2行"));  // a tick cell draws no text
    QVERIFY(box->text(QAccessible::Value).isEmpty());
    QVERIFY(!table->cellAt(2, 0)->state().checked);
    QVERIFY(!table->cellAt(1, 1)->state().checkable);

    // Selecting through the interface selects and ticks the row as a click does.
    QVERIFY(table->selectRow(3));
    QVERIFY(g.List()->Selected(3));
    QCOMPARE(g.List()->CheckState(3), hvvl::TVLCheckState::Checked);
    QVERIFY(table->unselectRow(1));
    QCOMPARE(table->selectedRows(), QList<int>{3});
    QCOMPARE(table->selectedCells().size(), 4);

    // A tick cell toggles through its action.
    QAccessibleActionInterface* act = table->cellAt(2, 0)->actionInterface();
    QVERIFY(act);
    QCOMPARE(act->actionNames(), QStringList{QAccessibleActionInterface::toggleAction()});
    act->doAction(QAccessibleActionInterface::toggleAction());
    QCOMPARE(g.List()->CheckState(2), hvvl::TVLCheckState::Checked);
    QVERIFY(g.List()->Selected(2));
    QVERIFY(table->cellAt(2, 0)->state().checked);
  }

  void gridCellsFollowSortAndRefill() {
    Grid g(3);
    QAccessibleTableInterface* table = g.Table()->tableInterface();
    QAccessibleInterface* first = table->cellAt(0, 1);
    QCOMPARE(first->text(QAccessible::Name), QStringLiteral("人0"));
    // Sorting through the header's press action (a click) reorders what the cells read.
    QAccessibleInterface* header = g.Table()->headerCell(2);
    QVERIFY(header->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    header->actionInterface()->doAction(QAccessibleActionInterface::pressAction());  // ascending
    header->actionInterface()->doAction(QAccessibleActionInterface::pressAction());  // descending
    QCOMPARE(first->text(QAccessible::Name), QStringLiteral("人2"));
    // A refill with fewer rows leaves the cell of a gone row invalid, not dangling.
    QAccessibleInterface* last = table->cellAt(2, 1);
    g.store.rows.pop_back();
    g.grid->BeginUpdate();
    g.grid->Items = g.store.Refs();
    g.grid->ShowData();
    g.grid->EndUpdate();
    QCOMPARE(table->rowCount(), 2);
    QVERIFY(!last->isValid());
    QVERIFY(last->text(QAccessible::Name).isEmpty());
  }

  void gridFocusedCellIsItsFocusChild() {
    Grid g(3);
    g.panel.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&g.panel));
    TVirtualListAccessible* t = g.Table();
    g.List()->setFocus(Qt::OtherFocusReason);
    QVERIFY(g.List()->hasFocus());
    QVERIFY(!t->focusChild());  // no focused row yet
    g.List()->SetFocusedNode(2);
    QAccessibleInterface* cell = t->focusChild();
    QVERIFY(cell);
    QCOMPARE(cell, t->tableInterface()->cellAt(2, 0));
    QVERIFY(cell->state().focused);
    QVERIFY(!t->tableInterface()->cellAt(1, 0)->state().focused);
  }

  void gridHiddenColumnsAndLargeLists() {
    Grid g(100000, true);
    TVirtualListAccessible* t = g.Table();
    QCOMPARE(t->tableInterface()->columnCount(), 3);  // the hidden column is not listed
    QCOMPARE(t->tableInterface()->rowCount(), 100000);
    QCOMPARE(t->tableInterface()->cellAt(99999, 2)->text(QAccessible::Name), QStringLiteral("999990"));
    QCOMPARE(t->CachedCells(), 1);  // one row asked, one cell made
    QVERIFY(t->tableInterface()->cellAt(99999, 2)->state().offscreen);
    QVERIFY(!t->tableInterface()->cellAt(0, 2)->state().offscreen);
  }

  void footerAndSelectAllAreNamed() {
    Grid g(2);
    QCOMPARE(Role(g.grid->FooterList()), QAccessible::Table);
    QCOMPARE(Name(g.grid->FooterList()), QStringLiteral("合计"));
    QCOMPARE(Role(g.grid->Frame->chkSelectAll), QAccessible::CheckBox);
    QCOMPARE(Name(g.grid->Frame->chkSelectAll), QStringLiteral("全选"));
  }

  // ---- Search box, month picker, kit pictures and hints.

  void searchBoxSpeaksAsAComboBox() {
    QWidget host;
    auto* label = new TKitLabel(QStringLiteral("姓名："), &host);
    auto* box = new TIntelligentSearch(&host);
    box->SetDefaultText(QStringLiteral("请输入姓名"));
    int person = 7;
    box->AddItem(QStringLiteral("张三"), QStringLiteral("zs"), &person);
    QCOMPARE(Role(box), QAccessible::ComboBox);
    QCOMPARE(Name(box), QStringLiteral("请输入姓名"));  // no label yet: what it asks for
    label->SetBuddyField(box);
    QCOMPARE(Name(box), QStringLiteral("姓名"));
    QCOMPARE(Value(box), QString());
    QCOMPARE(Iface(box)->text(QAccessible::Description), QStringLiteral("请输入姓名"));
    box->SetText(QStringLiteral("张三"));
    QCOMPARE(Value(box), QStringLiteral("张三"));
    QAccessible::State s = Iface(box)->state();
    QVERIFY(s.focusable && s.editable && s.hasPopup && s.searchEdit && s.collapsed && !s.expanded);
    box->SetCustomedHintText(QStringLiteral("请选择人员"));
    box->SetCustomedHintType(htErr);
    QCOMPARE(Iface(box)->text(QAccessible::Description), QStringLiteral("请选择人员"));
  }

  void monthPickerSpeaksAsAComboBox() {
    QWidget host;
    auto* picker = new TMonthPicker(&host);
    picker->SetCalendarMode(cmMonths);
    picker->SetDateFmt(QStringLiteral("yyyy.m"));
    picker->SetDate(QDate(2024, 3, 1));
    picker->setAccessibleName(QStringLiteral("税款所属期起"));
    QCOMPARE(Role(picker), QAccessible::ComboBox);
    QCOMPARE(Name(picker), QStringLiteral("税款所属期起"));
    QCOMPARE(Value(picker), QStringLiteral("2024.3"));
    QCOMPARE(Role(picker->EditControl()), QAccessible::EditableText);
    QCOMPARE(Name(picker->EditControl()), QStringLiteral("税款所属期起"));  // the field speaks for its picker
    QCOMPARE(Value(picker->EditControl()), QStringLiteral("2024.3"));
    QAccessible::State s = Iface(picker)->state();
    QVERIFY(s.focusable && s.hasPopup && s.collapsed && !s.readOnly);
    picker->SetHintText(QStringLiteral("请选择税款所属期起"));
    picker->SetHintType(htErr);
    QCOMPARE(Iface(picker)->text(QAccessible::Description), QStringLiteral("请选择税款所属期起"));
    QCOMPARE(Iface(picker->EditControl())->text(QAccessible::Description), QStringLiteral("请选择税款所属期起"));
    picker->SetHintType(htNull);
    picker->Clear();
    QCOMPARE(Value(picker), QString());
    QCOMPARE(Iface(picker)->text(QAccessible::Description), picker->DisplayText());
    picker->SetReadOnly(true);
    QVERIFY(Iface(picker)->state().readOnly);
  }

  void kitPicturesAndHints() {
    QWidget host;
    auto* image = new TKitImage(&host);
    image->setToolTip(QStringLiteral("提示"));
    QCOMPARE(Role(image), QAccessible::Graphic);
    QCOMPARE(Name(image), QStringLiteral("提示"));
    auto* bubble = new THintBubble(&host);
    bubble->ShowAt(QRect(10, 10, 50, 20), QStringLiteral("该投资者信息未采集"));
    QCOMPARE(Role(bubble), QAccessible::ToolTip);
    QCOMPARE(Name(bubble), QStringLiteral("该投资者信息未采集"));
    bubble->HideBubble();
    // The kit's own buttons, edits, drop-downs and check boxes speak through Qt's interfaces.
    auto* button = new TKitButton(QStringLiteral("查询"), &host);
    QCOMPARE(Role(button), QAccessible::Button);
    QCOMPARE(Name(button), QStringLiteral("查询"));
    button->setEnabled(false);
    QVERIFY(Iface(button)->state().disabled);
    auto* check = new TKitCheckBox(QStringLiteral("全选"), &host);
    check->setChecked(true);
    QCOMPARE(Role(check), QAccessible::CheckBox);
    QVERIFY(Iface(check)->state().checked);
    auto* combo = new TKitComboBox(&host);
    combo->AddItem(QStringLiteral("预缴纳税申报"), QStringLiteral("1"));
    QCOMPARE(Role(combo), QAccessible::ComboBox);
    QCOMPARE(Value(combo), QStringLiteral("预缴纳税申报"));
    auto* label = new TKitLabel(QStringLiteral("证件号码："), &host);
    auto* edit = new TKitEdit(&host);
    label->SetBuddyField(edit);
    edit->setText(QStringLiteral("110101"));
    QCOMPARE(Role(label), QAccessible::StaticText);
    QCOMPARE(Name(label), QStringLiteral("证件号码："));
    QCOMPARE(Role(edit), QAccessible::EditableText);
    QCOMPARE(Name(edit), QStringLiteral("证件号码"));
    QCOMPARE(Value(edit), QStringLiteral("110101"));
  }

  // ---- What the views name.

  void viewsNameTheirFields() {
    auto sim = accesstest::NewHost();
    {
      auto* records = new TfrmJKJLCXView();
      viewtest::Container box(1300, 640);
      box.Embed(hvwin::HandleOf(records), 947, 600);
      QCoreApplication::processEvents();
      QCOMPARE(Name(records->dtSKSSQQ), QStringLiteral("税款所属期起"));
      QCOMPARE(Name(records->dtSKSSQZ), QStringLiteral("税款所属期止"));
      QCOMPARE(Value(records->dtSKSSQQ), QStringLiteral("2024.1"));
      QCOMPARE(Value(records->dtSKSSQZ->EditControl()), QStringLiteral("2024.6"));
      QCOMPARE(Name(records->edtXM), QStringLiteral("姓名"));
      QCOMPARE(Name(records->edtZZHM), QStringLiteral("证件号码"));
      QCOMPARE(Name(records->Grid()->MainList()), QStringLiteral("缴款记录"));
      QCOMPARE(Name(records->btnExport), QStringLiteral("导出"));
      QVERIFY(Iface(records->btnExport)->state().disabled);
      QCOMPARE(Iface(records->Grid()->MainList())->tableInterface()->columnDescription(9), QStringLiteral("电子税票号"));
      delete records;
    }
    {
      auto* due = new TfrmSFXYJSView();
      viewtest::Container box(1300, 640);
      box.Embed(hvwin::HandleOf(due), 1280, 600);
      QVERIFY(QTest::qWaitFor([&] { return !due->tmrLoadData->isActive() && sim->CountCalls(QStringLiteral("QueryTaxPayItems")) == 1; }));
      QCOMPARE(Name(due->edtEdtXM), QStringLiteral("姓名"));
      QCOMPARE(Name(due->edtEdtZZHM), QStringLiteral("证件号码"));
      QCOMPARE(Name(due->dtSKSSQQ->EditControl()), QStringLiteral("税款所属期起"));
      QCOMPARE(Name(due->dtSKSSQZ), QStringLiteral("税款所属期止"));
      QCOMPARE(Name(due->Grid()->MainList()), QStringLiteral("待缴款记录"));
      delete due;
    }
    accesstest::EndHost(sim);
  }
};

QTEST_MAIN(TestAccessA11y)
#include "tst_access_a11y.moc"
