// Grid viewer, grid frame and virtual list: what a view relies on.
#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>

#include "GridFixture.h"
#include "ModalDriver.h"
#include "core/hv_Errors.h"
#include "grid/hv_VstCellTips.h"
#include "grid/f_VstGridView.h"
#include "grid/hv_VstSummary.h"
#include "platform/win/hv_Win.h"

using hvvl::TVirtualList;

namespace {

// The list reports cell rectangles in its own widget coordinates, the same ones QTest clicks and
// the synthetic tool-tip events use, so the result needs no mapping.
QPoint CellCenter(TVirtualList* l, int row, int col) { return l->GetDisplayRect(row, col).center(); }

// Built from ColumnLeft, so it follows horizontal scrolling: a column at 30 with width 120 gives x
// = 90. Aiming at the middle matters, because a press close to the right edge of a header cell
// starts a column resize instead of a sort.
QPoint HeaderCenter(TVirtualList* l, int col) {
  return QPoint(l->ColumnLeft(col) + l->Column(col).width / 2, l->HeaderHeight() / 2);
}

// A panel with a grid of the views' shape: check-box column + named columns.
struct GridHost {
  // Members are destroyed in reverse order: store, grid, panel. The grid therefore goes while its
  // parent widget still exists. The rows are released before the grid, whose Items are plain
  // pointers to them, so tearing down the grid must not read Items.
  QWidget panel;
  std::unique_ptr<TVSTGridViewer> grid;
  TRowStore store;

  // Ticking is switched on before any column or row exists. With the default arguments the test
  // gets both the row check boxes and the select-all box.
  explicit GridHost(QSize size = QSize(800, 400), bool checkable = true) {
    panel.resize(size);
    grid = std::make_unique<TVSTGridViewer>(&panel);
    if (checkable) {
      grid->SetCheckable(true);
      grid->SetShowSelectAll(true);
    }
  }
  // Column 0 is the fixed check-box column without a field name, so the named fields start at
  // index 1: {"Name", "Amount"} become columns 1 and 2. Clearing first lets a test call this
  // again. The definitions reach the lists through ApplyColumns.
  void Columns(const QStringList& fields, int width = 120) {
    grid->Columns->Clear();
    grid->Columns->Add()->SetWidth(30)->SetFixed(true);
    for (const QString& f : fields) grid->Columns->Add()->SetCaption(f)->SetFieldName(f)->SetWidth(width);
    grid->ApplyColumns();
  }
  // Copies the store's current row pointers into the grid and rebuilds the list between
  // BeginUpdate and EndUpdate. Rows added to the store later stay invisible until the next call,
  // and a refill puts the rows back into store order, undoing an earlier sort.
  void Fill() {
    grid->BeginUpdate();
    grid->Items = store.Refs();
    grid->ShowData();
    grid->EndUpdate();
  }
  TVirtualList* Main() { return grid->MainList(); }
  // Reads the text of column 1 in the order shown, not in the order of Items, which is how the
  // sorting tests see the result. It makes sense when column 1 is the field under test.
  QStringList Names() {
    QStringList out;
    for (int r = 0; r < Main()->RootNodeCount(); ++r) out << Main()->GetText(r, 1);
    return out;
  }
};

}  // namespace

// Exercises the grid through its public surface and through real or synthetic Qt events. QtTest
// runs each private slot as a test, calls initTestCase once before the others and repeats a slot
// for every row its _data partner adds. The class has no fields and the tests build their own
// grid, so their order does not matter; what they do share is application-wide state such as the
// style and the tool tip.
class TestGrid : public QObject {
  Q_OBJECT

 private slots:
  // Several tests read pixels and positions, so one fixed style keeps the desktop's default from
  // changing the numbers.
  void initTestCase() { QApplication::setStyle(QStringLiteral("Fusion")); }

  // The grid refuses a null parent by throwing from its constructor, and the exact message is part
  // of what is checked. QFAIL returns from the slot, so the catch block runs just when the
  // constructor throws.
  void createWithoutPanelFails() {
    try {
      TVSTGridViewer g(nullptr);
      QFAIL("no error");
    } catch (const EHvError& e) {
      QCOMPARE(e.Message(), QStringLiteral("AParent can not nil!"));
    }
  }

  // The panel owns the frame as a Qt child while the viewer also cleans up its frame. Frame has to
  // turn null as soon as the widget dies, since that is what tells the later clean-up that nothing
  // is left to free.
  void panelFreedBeforeGrid() {
    auto* panel = new QWidget;
    auto grid = std::make_unique<TVSTGridViewer>(panel);
    grid->Columns->Add()->SetFieldName("Name");
    grid->ApplyColumns();
    delete panel;  // takes the frame with it
    QVERIFY(!grid->Frame);
    grid.reset();  // must not free the frame a second time
  }

  void emptyShowDataLeavesListEmptyAndFooterDashes() {
    GridHost h;
    h.Columns({"Name", "Amount"});
    // Ticked beforehand so that the empty fill has a state to reset.
    h.grid->Frame->chkSelectAll->setChecked(true);
    h.Fill();
    QCOMPARE(h.Main()->RootNodeCount(), 0);
    QVERIFY(!h.grid->Frame->chkSelectAll->isChecked());
    // One value per column, counting the check-box column: 1 + 2 = 3. With no rows even the
    // columns without a summary report dashes.
    QCOMPARE(h.grid->SummaryValues.size(), size_t(3));
    for (const auto& v : h.grid->SummaryValues) QCOMPARE(v.toString(), QStringLiteral("--"));
    QCOMPARE(h.grid->FooterList()->GetText(0, 2), QStringLiteral("--"));
  }

  // Truth table for a yes/no column. Letter case is ignored for "true", and a word outside the
  // accepted spellings, such as "yes", falls to 否 just as an empty text does.
  void defaultTextAndDisplayKind_data() {
    QTest::addColumn<QString>("flag");
    QTest::addColumn<QString>("shown");
    QTest::newRow("1") << "1" << "是";
    QTest::newRow("TRUE") << "TRUE" << "是";
    QTest::newRow("true") << "true" << "是";
    QTest::newRow("是") << "是" << "是";
    QTest::newRow("0") << "0" << "否";
    QTest::newRow("empty") << "" << "否";
    QTest::newRow("yes") << "yes" << "否";
  }
  void defaultTextAndDisplayKind() {
    QFETCH(QString, flag);
    QFETCH(QString, shown);
    GridHost h;
    h.grid->Columns->Clear();
    h.grid->Columns->Add()->SetWidth(30)->SetFixed(true);
    h.grid->Columns->Add()->SetFieldName("Name");
    // Kind 3 maps the field's text to 是 or 否, while the Name column beside it shows its text
    // unchanged.
    h.grid->Columns->Add()->SetFieldName("Flag")->DisplayKind = 3;
    h.grid->ApplyColumns();
    // Add returns a row the store already owns, so its fields can still be filled in as long as
    // this happens before Fill.
    h.store.Add("张三")->Fields.Flag = flag;
    h.Fill();
    QCOMPARE(h.Main()->GetText(0, 1), QStringLiteral("张三"));
    QCOMPARE(h.Main()->GetText(0, 2), shown);
    QCOMPARE(h.Main()->GetText(0, 0), QString());  // no field name: empty
  }

  // The default text comes from Qt properties. TBareRow has no property holder, so its cell stays
  // empty although its GetFieldText would answer "x": the grid does not fall back to that method,
  // and an owner showing such records must supply the text itself.
  void hostRecordsShowEmptyWithoutOwnerText() {
    GridHost h;
    h.Columns({"Name"});
    HvPtr<TBareRow> bare(new TBareRow);
    bare->Text = "x";
    h.grid->BeginUpdate();
    h.grid->Items = {bare.get()};
    h.grid->ShowData();
    h.grid->EndUpdate();
    QCOMPARE(h.Main()->GetText(0, 1), QString());
    // The row still carries its record, so an empty cell does not mean the item was dropped.
    QCOMPARE(h.grid->ItemOfRow(0), static_cast<IInterface*>(bare.get()));
  }

  // Once the owner sets a text callback, the property value "a" is no longer shown. The callback
  // receives the row shown and the column index, so row 0 and column 1 give "r0c1".
  void ownerTextCallbackWins() {
    GridHost h;
    h.grid->SetOnGetText([](TVSTGridViewer* g, int row, int col, hvvl::TVSTTextType, QString& t) {
      auto* item = g->ItemOfRow(row);
      t = item ? QStringLiteral("r%1c%2").arg(row).arg(col) : QString();
    });
    h.Columns({"Name"});
    h.store.Add("a");
    h.Fill();
    QCOMPARE(h.Main()->GetText(0, 1), QStringLiteral("r0c1"));
  }

  // With no visible column ApplyColumns detaches the text and init callbacks, the owner's
  // included, hides the header and leaves no rows. This state lasts until visible columns are
  // applied and ShowData runs again.
  void allHiddenColumnsDetachCallbacks() {
    GridHost h;
    h.grid->SetOnGetText([](TVSTGridViewer*, int, int, hvvl::TVSTTextType, QString& t) { t = "owner"; });
    h.grid->Columns->Clear();
    h.grid->Columns->Add()->SetFieldName("Name")->Visible = false;
    h.grid->Columns->Add()->SetFieldName("Amount")->Visible = false;
    h.grid->ApplyColumns();
    QVERIFY(!h.Main()->OnGetText);
    QVERIFY(!h.Main()->OnInitNode);
    QVERIFY(!h.Main()->HeaderVisible());
    QCOMPARE(h.Main()->RootNodeCount(), 0);
    // No columns at all counts as all hidden too.
    h.grid->Columns->Clear();
    h.grid->ApplyColumns();
    QVERIFY(!h.Main()->HeaderVisible());
    // Visible columns again: the next ShowData attaches the grid's own callbacks.
    h.grid->Columns->Add()->SetFieldName("Name");
    h.grid->ApplyColumns();
    h.store.Add("李四");
    h.Fill();
    QVERIFY(h.Main()->HeaderVisible());
    // The name appears, not "owner": the earlier text callback did not come back with the columns,
    // so an owner that still wants its own text has to set it again. There is no check-box column
    // here, hence column 0.
    QCOMPARE(h.Main()->GetText(0, 0), QStringLiteral("李四"));
  }

  // Fixed columns count as one unbroken run starting at the left. Here the flags are fixed,
  // scrolling, fixed, so the run ends after one column and the flag on column 2 has no effect.
  void fixedRunOnlyFromTheLeft() {
    GridHost h;
    h.grid->Columns->Clear();
    h.grid->Columns->Add()->SetFixed(true);
    h.grid->Columns->Add()->SetFieldName("Name");
    h.grid->Columns->Add()->SetFieldName("Amount")->SetFixed(true);
    h.grid->ApplyColumns();
    QCOMPARE(h.grid->MainViewer->FixedCount, 1);
    QVERIFY(h.Main()->Column(0).fixed);
    QVERIFY(!h.Main()->Column(2).fixed);
    QCOMPARE(h.Main()->FixedColumnCount(), 1);
    // A fixed column stays in place while the others scroll.
    h.Main()->resize(100, 200);
    // Offsets are negative when scrolled to the right. The list is narrower than its columns, so
    // there is room to scroll: column 0 stays at 0 and column 1 moves from 120 to 70.
    h.Main()->SetOffsetX(-50);
    QCOMPARE(h.Main()->ColumnLeft(0), 0);
    QCOMPARE(h.Main()->ColumnLeft(1), 120 - 50);
    // Min width from the caption and the footer copy.
    QCOMPARE(h.grid->Columns->Items(1)->FooterColumn->MinWidth, h.grid->MinColumnWidth(QString()));
  }

  // A row's tick, its selection and the select-all box are three views of one state. The test
  // changes it from each side, by tick and by mouse, and expects the other two to follow without
  // the box's own action being triggered.
  void ticksSelectionAndSelectAllAgree() {
    GridHost h;
    h.Columns({"Name"});
    for (int i = 0; i < 4; ++i) h.store.Add(QString("n%1").arg(i));
    h.Fill();
    int before = 0;
    // This counter tells a box that merely follows the rows from one the user clicked; just the
    // latter may raise it.
    h.grid->Frame->OnBeforeSelectAll = [&](QObject*) { ++before; };
    std::vector<IInterface*> changed;
    h.grid->Events->OnRowChange = [&](IInterface* item) { changed.push_back(item); };
    TVirtualList* m = h.Main();
    for (int r = 0; r < 4; ++r) m->SetCheckState(r, hvvl::TVLCheckState::Checked);
    for (int r = 0; r < 4; ++r) QVERIFY(m->Selected(r));
    QVERIFY(h.grid->Frame->chkSelectAll->isChecked());
    m->SetCheckState(2, hvvl::TVLCheckState::Unchecked);
    QVERIFY(!m->Selected(2));
    QVERIFY(!h.grid->Frame->chkSelectAll->isChecked());
    QCOMPARE(before, 0);  // the box's own action never ran
    // One notification per changed tick: four rows ticked plus one unticked make five, and the
    // last one names row 2.
    QCOMPARE(changed.size(), size_t(5));
    QCOMPARE(changed.back(), h.grid->Items[2]);
    // Selecting by click ticks the row and unticks the others.
    h.panel.show();
    QTest::mouseClick(m, Qt::LeftButton, Qt::NoModifier, CellCenter(m, 1, 1));
    QCOMPARE(m->SelectedCount(), 1);
    QCOMPARE(m->CheckState(1), hvvl::TVLCheckState::Checked);
    QCOMPARE(m->CheckState(0), hvvl::TVLCheckState::Unchecked);
    // Ctrl adds, Shift extends.
    QTest::mouseClick(m, Qt::LeftButton, Qt::ControlModifier, CellCenter(m, 3, 1));
    QCOMPARE(m->CheckedCount(), 2);
    // The range starts at the row clicked last, 3, and runs up to 0, so all four rows are
    // selected. Measured from row 1 it would miss row 2.
    QTest::mouseClick(m, Qt::LeftButton, Qt::ShiftModifier, CellCenter(m, 0, 1));
    QCOMPARE(m->SelectedCount(), 4);
    QCOMPARE(m->CheckedCount(), 4);
    QVERIFY(h.grid->Frame->chkSelectAll->isChecked());
  }

  void selectAllBoxAndCtrlA() {
    GridHost h;
    h.Columns({"Name"});
    int before = 0, after = 0;
    h.grid->Frame->OnBeforeSelectAll = [&](QObject*) { ++before; };
    h.grid->Frame->OnAfterSelectAll = [&](QObject*) { ++after; };
    // Empty list: nothing happens.
    h.Fill();
    h.panel.show();
    // Clicking the box over an empty list must not leave it ticked, and the owner's
    // before-callback is not asked.
    h.grid->Frame->chkSelectAll->click();
    QCOMPARE(before, 0);
    QVERIFY(!h.grid->Frame->chkSelectAll->isChecked());

    // Large enough that work done once per row, or a walk over all rows for each row, would show
    // at once.
    const int n = 20000;
    for (int i = 0; i < n; ++i) h.store.Add(QString::number(i));
    h.Fill();
    // SyncPasses keeps growing over the grid's life, so the test takes the value before the action
    // and looks at the difference.
    uint64_t passes = h.grid->MainViewer->SyncPasses;
    h.grid->Frame->chkSelectAll->click();
    QCOMPARE(before, 1);
    QCOMPARE(after, 1);
    QCOMPARE(h.Main()->SelectedCount(), n);
    QCOMPARE(h.Main()->CheckedCount(), n);
    // One walk over the rows for the whole action, not one per row.
    QCOMPARE(h.grid->MainViewer->SyncPasses - passes, uint64_t(1));
    QCOMPARE(h.grid->GetSelectedItems().size(), size_t(n));
    h.grid->Frame->chkSelectAll->click();
    QCOMPARE(h.Main()->SelectedCount(), 0);
    QCOMPARE(h.Main()->CheckedCount(), 0);

    // A fresh baseline, because unticking through the box has moved the counter too.
    passes = h.grid->MainViewer->SyncPasses;
    h.Main()->setFocus();
    QTest::keyClick(h.Main(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(h.Main()->CheckedCount(), n);
    QCOMPARE(h.Main()->SelectedCount(), n);
    QVERIFY(h.grid->Frame->chkSelectAll->isChecked());
    // The keyboard route may take one walk more than the box, but the number still must not grow
    // with the row count.
    QVERIFY(h.grid->MainViewer->SyncPasses - passes <= 2);
  }

  // GetSelectedItems refills one list owned by the grid and returns a reference to it. A caller
  // holding the earlier reference sees the new contents after the next call, so a result that must
  // last has to be copied.
  void selectedItemsListIsReused() {
    GridHost h;
    h.Columns({"Name"});
    for (int i = 0; i < 3; ++i) h.store.Add(QString::number(i));
    h.Fill();
    TVSTItems& first = h.grid->GetSelectedItems();
    QVERIFY(first.empty());
    h.Main()->SetCheckState(2, hvvl::TVLCheckState::Checked);
    h.Main()->SetCheckState(0, hvvl::TVLCheckState::Checked);
    TVSTItems& second = h.grid->GetSelectedItems();
    QCOMPARE(&first, &second);
    QCOMPARE(second.size(), size_t(2));
    QCOMPARE(second[0], h.grid->Items[0]);  // row order, not tick order
    QCOMPARE(second[1], h.grid->Items[2]);
  }

  // Follows a header click through its routes: ignored clicks, the grid's own text and number
  // compare, and the owner's OnSortColumn. The first click on a new column sorts ascending and the
  // next one on the same column reverses it.
  void headerClickSorting() {
    GridHost h;
    h.Columns({"Name", "Amount"});
    // Text sorting is requested explicitly. A compare that respects case would put "C" before "a"
    // and "b", so the mixed case proves that case is ignored.
    h.grid->Columns->Items(1)->SortKind = stText;
    h.store.Add("b", 10);
    h.store.Add("C", 9);
    h.store.Add("a", 100);
    h.Fill();
    h.panel.show();
    TVirtualList* m = h.Main();
    QTest::mouseClick(m, Qt::LeftButton, Qt::NoModifier, HeaderCenter(m, 0));
    QCOMPARE(h.Names(), QStringList({"b", "C", "a"}));  // the check-box column never sorts
    QTest::mouseClick(m, Qt::RightButton, Qt::NoModifier, HeaderCenter(m, 1));
    QCOMPARE(h.Names(), QStringList({"b", "C", "a"}));  // nor does a right click

    QTest::mouseClick(m, Qt::LeftButton, Qt::NoModifier, HeaderCenter(m, 1));
    QCOMPARE(h.Names(), QStringList({"a", "b", "C"}));  // text ignoring case
    QTest::mouseClick(m, Qt::LeftButton, Qt::NoModifier, HeaderCenter(m, 1));
    QCOMPARE(h.Names(), QStringList({"C", "b", "a"}));
    QCOMPARE(h.grid->MainViewer->SortKey, QStringLiteral("Name"));
    QVERIFY(!h.grid->MainViewer->SortAscending);

    // With OnSortColumn the owner reorders and refills inside BeginUpdate, which empties the list.
    std::vector<std::pair<QString, bool>> sorted;
    // With this handler the grid leaves the ordering to the owner. The list is already empty when
    // the handler runs, so it must assign Items and call ShowData itself or the grid stays blank.
    // No further BeginUpdate is needed, as the call is already inside one.
    h.grid->Events->OnSortColumn = [&](TVSTColumn* c, bool asc) {
      QCOMPARE(m->RootNodeCount(), 0);
      sorted.emplace_back(c->FieldName, asc);
      h.grid->Items = h.store.Refs();
      h.grid->ShowData();
    };
    // The last sort left Name descending, so these two clicks report ascending and then
    // descending.
    QTest::mouseClick(m, Qt::LeftButton, Qt::NoModifier, HeaderCenter(m, 1));
    QTest::mouseClick(m, Qt::LeftButton, Qt::NoModifier, HeaderCenter(m, 1));
    QCOMPARE(sorted.size(), size_t(2));
    QCOMPARE(sorted[0], std::make_pair(QStringLiteral("Name"), true));
    QCOMPARE(sorted[1], std::make_pair(QStringLiteral("Name"), false));
    QCOMPARE(m->RootNodeCount(), 3);

    // Without the handler the grid compares by itself again, and the refill returns the rows to b,
    // C, a with the amounts 10, 9, 100.
    h.grid->Events->OnSortColumn = nullptr;
    h.Fill();
    // As text the order would be 10, 100, 9. Sorting by value gives 9, 10, 100, which is C, b, a.
    QTest::mouseClick(m, Qt::LeftButton, Qt::NoModifier, HeaderCenter(m, 2));
    // Numbers compare as numbers: 9 before 10 before 100.
    QCOMPARE(h.Names(), QStringList({"C", "b", "a"}));
    // Rows keep their data, ticks and selection through the sort.
    m->SetCheckState(0, hvvl::TVLCheckState::Checked);
    QTest::mouseClick(m, Qt::LeftButton, Qt::NoModifier, HeaderCenter(m, 2));
    QCOMPARE(h.Names(), QStringList({"a", "b", "C"}));
    QCOMPARE(m->CheckState(2), hvvl::TVLCheckState::Checked);
    QVERIFY(m->Selected(2));
    // Sorting moves the rows shown but leaves Items in its own order. "C" is now shown in row 2
    // and is still Items[1], so a row index must go through ItemOfRow and not straight into Items.
    QCOMPARE(h.grid->GetSelectedItems().front(), h.grid->Items[1]);
  }

  void customSortWithoutCallbackKeepsOrder() {
    GridHost h;
    h.Columns({"Name"});
    // A custom sort has no built-in rule. Until OnCompareValues is set all rows count as equal, so
    // the click leaves c, a, b as they are.
    h.grid->Columns->Items(1)->SortKind = stCustom;
    for (QString n : {"c", "a", "b"}) h.store.Add(n);
    h.Fill();
    h.panel.show();
    QTest::mouseClick(h.Main(), Qt::LeftButton, Qt::NoModifier, HeaderCenter(h.Main(), 1));
    QCOMPARE(h.Names(), QStringList({"c", "a", "b"}));
    QString key;
    // The result goes into r with the usual sign convention: negative puts a first, zero means
    // equal, positive puts b first.
    h.grid->Events->OnCompareValues = [&](const QVariant& a, const QVariant& b, const QString& k, int& r) {
      key = k;
      r = QString::compare(a.toString(), b.toString());
    };
    h.grid->Columns->Items(1)->FieldName = " name ";
    h.grid->ApplyColumns();
    h.Fill();
    h.grid->Columns->Items(1)->FieldName = "Name";  // read through the property again
    QTest::mouseClick(h.Main(), Qt::LeftButton, Qt::NoModifier, HeaderCenter(h.Main(), 1));
    // The callback gets the field name in upper case, not as the column spells it, so a handler
    // that branches on the key has to compare with the upper-case form.
    QCOMPARE(key, QStringLiteral("NAME"));
    QCOMPARE(h.Names(), QStringList({"a", "b", "c"}));
  }

  // Switching sorting off removes both the header click and the compare callback, whoever set
  // them. Switching it on keeps a compare the owner has already set. An owner that turns sorting
  // off and on again must therefore set its compare anew.
  void notSortableAndOwnerCompare() {
    GridHost h;
    h.grid->SetSortable(false);
    QVERIFY(!h.Main()->OnHeaderClick);
    QVERIFY(!h.Main()->OnCompareNodes);
    int calls = 0;
    h.grid->SetOnCompareNodes([&](TVSTGridViewer*, int, int, int, int& r) { ++calls; r = 0; });
    h.grid->SetSortable(true);  // the owner's compare stays
    h.Columns({"Name"});
    for (QString n : {"b", "a"}) h.store.Add(n);
    h.Fill();
    h.panel.show();
    QTest::mouseClick(h.Main(), Qt::LeftButton, Qt::NoModifier, HeaderCenter(h.Main(), 1));
    QVERIFY(calls > 0);
    h.grid->SetSortable(false);  // detaches the owner's too
    QVERIFY(!h.Main()->OnCompareNodes);
  }

  // The owner's compare callback judges every pair with the rows' indexes in the order shown
  // before the click (ItemOfRow names the record shown there); equal rows keep their order; a
  // failing callback leaves the rows as they were, and one that empties the list mid-sort is safe.
  void ownerCompareSeesCurrentRowsAndSortIsStable() {
    GridHost h;
    h.Columns({"Name", "Amount"});
    // Two pairs of equal amounts, a and c with 2, b and d with 1, make it visible whether equal
    // rows keep their order.
    const double amounts[] = {2, 1, 2, 1, 3};
    for (int i = 0; i < 5; ++i) h.store.Add(QString(QChar('a' + i)), amounts[i]);
    h.Fill();
    h.panel.show();
    TVirtualList* m = h.Main();
    // A tick and a focus on different rows let the test follow both marks to their new positions
    // after each sort.
    m->SetCheckState(1, hvvl::TVLCheckState::Checked);  // "b"
    m->SetFocusedNode(4);                               // "e"
    std::vector<IInterface*> shown;
    // Pairs are counted from 1, so -1 switches the throwing and the clearing off.
    int pairs = 0, wrongRow = 0, throwAt = -1, clearAt = -1;
    h.grid->SetOnCompareNodes([&](TVSTGridViewer* g, int a, int b, int column, int& r) {
      ++pairs;
      if (pairs == throwAt) throw EHvError("compare failed");
      if (pairs == clearAt) g->MainList()->Clear();
      IInterface* x = g->ItemOfRow(a);
      IInterface* y = g->ItemOfRow(b);
      // Both indexes are checked against the snapshot taken just before the click, which fails if
      // the callback sees half-sorted rows. The check is skipped for the clearing run, where the
      // list no longer matches the snapshot.
      if (clearAt < 0 && (x != shown[static_cast<size_t>(a)] || y != shown[static_cast<size_t>(b)] || column != 2)) ++wrongRow;
      // After the list was emptied ItemOfRow answers null for the old indexes. Leaving r untouched
      // ends the compare without reading a record.
      if (!x || !y) return;
      // The way back must mirror TRowStore::Refs, which turned the row into an IInterface through
      // IPropertyHolder. A TTestRow has two interface bases, so the cast has to name the same one.
      double dx = static_cast<TTestRow*>(static_cast<IPropertyHolder*>(x))->Fields.Amount;
      double dy = static_cast<TTestRow*>(static_cast<IPropertyHolder*>(y))->Fields.Amount;
      r = dx < dy ? -1 : (dx > dy ? 1 : 0);
    });
    // The snapshot is renewed for each click, since every successful sort changes which record a
    // row shows.
    auto click = [&] {
      shown.clear();
      for (int r = 0; r < m->RootNodeCount(); ++r) shown.push_back(h.grid->ItemOfRow(r));
      QTest::mouseClick(m, Qt::LeftButton, Qt::NoModifier, HeaderCenter(m, 2));
    };
    click();
    QVERIFY(pairs > 0);
    QCOMPARE(wrongRow, 0);
    // Amounts 1, 1, 2, 2, 3. The tick on "b" moves from row 1 to row 0, while the focused "e" is
    // the largest and stays in row 4.
    QCOMPARE(h.Names(), QStringList({"b", "d", "a", "c", "e"}));
    QCOMPARE(m->CheckState(0), hvvl::TVLCheckState::Checked);
    QVERIFY(m->Selected(0));
    QCOMPARE(m->FocusedNode(), 4);
    click();  // descending, equal amounts still in the order shown
    QCOMPARE(wrongRow, 0);
    // Descending is not the ascending order read backwards, which would give e, c, a, d, b. Each
    // equal pair keeps the order it had on screen: a before c, b before d.
    QCOMPARE(h.Names(), QStringList({"e", "a", "c", "b", "d"}));
    QCOMPARE(m->FocusedNode(), 0);
    QCOMPARE(m->CheckState(3), hvvl::TVLCheckState::Checked);

    pairs = 0;
    throwAt = 3;
    // The third compare throws in the middle of the sort. The error must not come out of the
    // click, and the order shown before has to survive in full.
    click();
    QCOMPARE(h.Names(), QStringList({"e", "a", "c", "b", "d"}));
    QCOMPARE(h.grid->ItemOfRow(0), shown[0]);
    m->SetNodeData(0, shown[1]);  // the rows' own store again, not a leftover sort copy
    QCOMPARE(h.grid->ItemOfRow(0), shown[1]);
    m->SetNodeData(0, shown[0]);

    pairs = 0;
    throwAt = -1;
    clearAt = 2;
    // The second compare clears the list while the sort is still running. The sort has to notice
    // this and must not write its rows back, so the list ends empty.
    click();
    QCOMPARE(m->RootNodeCount(), 0);
    QCOMPARE(h.grid->ItemOfRow(0), nullptr);
  }

  // Cost must depend on the size of the window, not on the number of rows. The test counts text
  // requests while painting and checks which rows were initialised.
  void oneMillionRowsPaintOnlyVisibleCells() {
    GridHost h(QSize(900, 500));
    QStringList fields;
    for (int i = 1; i <= 11; ++i) fields << QString("F%1").arg(i);
    int textCalls = 0;
    h.grid->SetOnGetText([&](TVSTGridViewer*, int row, int col, hvvl::TVSTTextType, QString& t) {
      ++textCalls;
      t = QString::number(row * 100 + col);
    });
    h.grid->SetStyle(4);
    h.Columns(fields, 100);
    const int n = 1000000;
    static int dummy;
    h.grid->BeginUpdate();
    // All rows share one address that is no real object. This works because the owner's callback
    // supplies the text from the indexes alone, so filling and painting must not dereference an
    // item.
    h.grid->Items.assign(n, reinterpret_cast<IInterface*>(&dummy));
    h.grid->ShowData();
    h.grid->EndUpdate();
    QCOMPARE(h.Main()->RootNodeCount(), n);
    // Lets posted layout and paint work finish first, so that the counters reset next measure just
    // the explicit render.
    QCoreApplication::processEvents();
    textCalls = 0;
    h.Main()->ResetTextRequests();
    QImage img(h.Main()->size(), QImage::Format_ARGB32);
    h.Main()->render(&img);
    int rows = h.Main()->VisibleRowCount();
    int visibleCols = 0;
    for (int c = 0; c < h.Main()->ColumnCount(); ++c) {
      int left = h.Main()->ColumnLeft(c);
      // Counts a column that is partly in view too. The columns need 30 + 11 * 100 = 1130 pixels
      // in a panel of 900, so some lie outside and must cost nothing.
      if (left < h.Main()->width() && left + h.Main()->Column(c).width > 0) ++visibleCols;
    }
    // Rows in style 4 are 40 pixels high, so even the whole 500 pixel panel could hold no more
    // than 12 full ones.
    QVERIFY(rows > 0 && rows <= 12);
    QVERIFY(textCalls > 0);
    QVERIFY2(textCalls <= rows * visibleCols, qPrintable(QString("%1 > %2").arg(textCalls).arg(rows * visibleCols)));
    QCOMPARE(h.Main()->TextRequests(), uint64_t(textCalls));
    // Scrolling to the end paints the last rows, still only a page of them.
    textCalls = 0;
    // Asks for more than can be scrolled; the list is expected to stop at its last page. The extra
    // row in the next limit allows for rows cut at both the top and the bottom.
    h.Main()->SetOffsetY(-h.Main()->ContentHeight());
    h.Main()->render(&img);
    QVERIFY(textCalls <= rows * visibleCols + visibleCols);
    QVERIFY(h.Main()->IsInitialized(n - 1));
    // Row set-up is lazy: the last row was painted and is initialised, while a row in the middle
    // was skipped over and is not.
    QVERIFY(!h.Main()->IsInitialized(n / 2));
  }

  void barsFollowTheContent() {
    GridHost h(QSize(600, 300));
    // Without the footer the three rows fit the panel, so the test can start with neither bar
    // showing.
    h.grid->SetFooterVisible(false);
    h.grid->SetFooterHeight(0);
    h.Columns({"A", "B"}, 100);
    for (int i = 0; i < 3; ++i) h.store.Add(QString::number(i));
    h.Fill();
    h.panel.show();
    QCoreApplication::processEvents();
    TVSTFrame* f = h.grid->Frame;
    QVERIFY(!f->HBarVisible());
    QVERIFY(!f->VBarVisible());
    QCOMPARE(h.Main()->BorderEdges(), uint8_t(0x0F));

    // Many rows: the vertical bar appears and a relayout is posted for the change.
    for (int i = 0; i < 100; ++i) h.store.Add(QString::number(i));
    // RelayoutPosts is a running count, so differences are compared. One change of bar visibility
    // may post one relayout and an unchanged refill none; otherwise layout and scroll ranges could
    // keep triggering each other.
    int posts = f->RelayoutPosts();
    h.Fill();
    QVERIFY(f->VBarVisible());
    QCOMPARE(f->RelayoutPosts() - posts, 1);
    // VBarVisible already answers for the new content, but the panels are moved by the posted
    // relayout. Their visibility and widths are valid once the events have run.
    QCoreApplication::processEvents();
    QVERIFY(f->VBarPanel->isVisible());
    QCOMPARE(f->MainAreaPanel->width(), f->width() - f->VBarPanel->width());
    // Same content again: no visibility change, no further post.
    posts = f->RelayoutPosts();
    h.Fill();
    QCOMPARE(f->RelayoutPosts() - posts, 0);
    // Moving the bar scrolls the list.
    f->RangeBar1->setValue(200);
    // The bar counts upwards and the list's offset downwards, so the two always carry opposite
    // signs.
    QCOMPARE(h.Main()->OffsetY(), -200);
    // The list's own wheel scrolling moves the bar.
    QWheelEvent wheel(QPointF(50, 100), h.Main()->mapToGlobal(QPointF(50, 100)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // A negative wheel delta scrolls down. The event is delivered at once, so bar and offset can
    // be compared without waiting.
    QApplication::sendEvent(h.Main(), &wheel);
    QCOMPARE(f->RangeBar1->value(), -h.Main()->OffsetY());
    QVERIFY(h.Main()->OffsetY() < -200);
  }

  void wideColumnsScrollMainAndFooterTogether() {
    GridHost h(QSize(500, 300));
    h.Columns({"A", "B", "C", "D", "E"}, 150);
    h.store.Add("x");
    h.Fill();
    h.panel.show();
    QCoreApplication::processEvents();
    TVSTFrame* f = h.grid->Frame;
    QVERIFY(f->HBarVisible());
    QVERIFY(!f->VBarVisible());
    // 30 + 5 * 150 = 780 pixels against a panel of 500, which is why the horizontal bar shows.
    QCOMPARE(f->ContentWidth(), 30 + 5 * 150);
    // Both lists have to take the same offset, or the totals would no longer stand under their
    // columns.
    f->RangeBar2->setValue(100);
    QCOMPARE(h.Main()->OffsetX(), -100);
    QCOMPARE(h.grid->FooterList()->OffsetX(), -100);
    QCOMPARE(f->GetHScrollPos(), 100);
    // A main column resize resizes the footer column and the range.
    int oldMax = f->RangeBar2->maximum();
    h.Main()->SetColumnWidth(2, 250);
    QCOMPARE(h.grid->FooterList()->Column(2).width, 250);
    // One column grew from 150 to 250, so the content is 880 wide. The visible width is unchanged,
    // so the bar's maximum rises by the same 100.
    QCOMPARE(f->ContentWidth(), 30 + 4 * 150 + 250);
    QCOMPARE(f->RangeBar2->maximum(), oldMax + 100);
  }

  // The cell viewer is a read-only line edit laid over the cell so that text can be copied.
  // Opening it at once from a click takes both the grid's and the column's Editable flag, which is
  // why column 2 stays closed.
  void cellViewerOpensOnEditableColumnAndSwallowsWheel() {
    GridHost h;
    h.grid->SetEditable(true);
    h.Columns({"Name", "Amount"});
    h.grid->Columns->Items(1)->Editable = true;
    for (int i = 0; i < 3; ++i) h.store.Add(QString("name%1").arg(i));
    h.Fill();
    h.panel.show();
    TVirtualList* m = h.Main();
    std::vector<IInterface*> clicked;
    h.grid->Events->OnItemClick = [&](IInterface* item, int level) {
      QCOMPARE(level, 0);
      clicked.push_back(item);
    };
    // The click reports the item immediately but just posts the request to open the cell. Code
    // that needs the editor right after a click has to let the event loop run first.
    QTest::mouseClick(m, Qt::LeftButton, Qt::NoModifier, CellCenter(m, 1, 1));
    QCOMPARE(clicked.size(), size_t(1));
    QVERIFY(!m->IsEditing());  // the cell opens from the posted message
    QCoreApplication::processEvents();
    QVERIFY(m->IsEditing());
    auto* edit = m->findChild<QLineEdit*>();
    QVERIFY(edit);
    QVERIFY(edit->isReadOnly());
    QCOMPARE(edit->text(), QStringLiteral("name1"));
    // The editor must cover its cell exactly; a stale column position would show here.
    QCOMPARE(edit->geometry().left(), m->ColumnLeft(1));
    QCOMPARE(edit->geometry().width(), m->Column(1).width);

    int offset = m->OffsetY();
    QWheelEvent wheel(QPointF(50, 100), m->mapToGlobal(QPointF(50, 100)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // While the viewer is open the wheel is swallowed. Scrolling would move the rows away
    // underneath the editor.
    QApplication::sendEvent(m, &wheel);
    QCOMPARE(m->OffsetY(), offset);
    QVERIFY(m->IsEditing());

    QTest::keyClick(edit, Qt::Key_Escape);
    QVERIFY(!m->IsEditing());
    // A non-editable column does not open from a click.
    QTest::mouseClick(m, Qt::LeftButton, Qt::NoModifier, CellCenter(m, 2, 2));
    QCoreApplication::processEvents();
    QVERIFY(!m->IsEditing());
    // The frame's message opens any cell.
    hvwin::SendMessage(hvwin::HandleOf(h.grid->Frame), VSTM_EDITCELL, 0, 2);
    QVERIFY(m->IsEditing());
    edit = nullptr;
    // An editor closed earlier may still be a child of the list, so the visible one is picked and
    // not simply the first found.
    for (auto* e : m->findChildren<QLineEdit*>())
      if (e->isVisible()) edit = e;
    QVERIFY(edit);
    // Down closes the viewer and moves the focus from row 0 to row 1.
    QTest::keyClick(edit, Qt::Key_Down);  // passed to the list, which moves on
    QCoreApplication::processEvents();
    QCOMPARE(m->FocusedNode(), 1);
    QVERIFY(!m->IsEditing());
  }

  // The column itself is not marked Editable here. The first click therefore just focuses the
  // cell, and a second click on the focused cell starts the delayed opening.
  void clickOnFocusedCellOpensViewerAfterDelay() {
    GridHost h;
    h.grid->SetEditable(true);
    h.Columns({"Name"});
    h.store.Add("可复制的文本");
    h.Fill();
    h.panel.show();
    TVirtualList* m = h.Main();
    QTest::mouseClick(m, Qt::LeftButton, Qt::NoModifier, CellCenter(m, 0, 1));
    QCoreApplication::processEvents();
    QVERIFY(!m->IsEditing());  // first click focuses
    QTest::mouseClick(m, Qt::LeftButton, Qt::NoModifier, CellCenter(m, 0, 1));
    QVERIFY(!m->IsEditing());  // the edit delay runs first
    // Polls until the delay has run out and fails after two seconds, so the test does not depend
    // on the exact length of the delay.
    QTRY_VERIFY_WITH_TIMEOUT(m->IsEditing(), 2000);
    auto* edit = m->findChild<QLineEdit*>();
    QVERIFY(edit && edit->isReadOnly());
    QCOMPARE(edit->text(), QStringLiteral("可复制的文本"));
    hvtest::SaveGrab(&h.panel, "grid_cell_viewer");
    // Enter closes the viewer; the cell keeps its text.
    QTest::keyClick(edit, Qt::Key_Return);
    QVERIFY(!m->IsEditing());
    QCOMPARE(m->GetText(0, 1), QStringLiteral("可复制的文本"));
  }

  // Owner callbacks run inside Qt event handlers, through which a C++ exception must not escape.
  // The grid has to catch it and give up just the action under way.
  void failingCallbacksStayInsideTheGrid() {
    GridHost h;
    int asked = 0;
    h.grid->SetOnGetText([&](TVSTGridViewer*, int, int, hvvl::TVSTTextType, QString&) {
      ++asked;
      throw EHvError("text failed");
    });
    h.Columns({"Name"});
    h.store.Add("a");
    h.Fill();
    h.panel.show();
    QImage img(h.Main()->size(), QImage::Format_ARGB32);
    h.Main()->render(&img);  // the paint ends at the failure instead of leaving the event handler
    QVERIFY(asked > 0);
    // The before-callback runs ahead of the ticking, so an owner can stop the whole action by
    // throwing.
    h.grid->Frame->OnBeforeSelectAll = [](QObject*) { throw EHvError("before failed"); };
    h.grid->Frame->chkSelectAll->click();
    QCOMPARE(h.Main()->CheckedCount(), 0);  // stopped before anything was ticked
  }

  // With this hook the owner decides per cell. Leaving the editor pointer empty refuses the edit,
  // so EditNode fails for column 1 and succeeds for column 2, although neither column is marked
  // Editable.
  void ownerEditorHookDecides() {
    GridHost h;
    h.grid->SetEditable(true);
    int asked = 0;
    h.grid->SetOnCreateEditor([&](IInterface* item, int col, hvvl::IVTEditLinkPtr& editor) {
      ++asked;
      QVERIFY(item);
      if (col == 2) editor = std::make_shared<f_VstGridView::TPropertyEditLink>();
    });
    h.Columns({"Name", "Amount"});
    h.store.Add("a");
    h.Fill();
    QVERIFY(!h.Main()->EditNode(0, 1));
    QVERIFY(h.Main()->EditNode(0, 2));
    // One question per attempt, the refused one included.
    QCOMPARE(asked, 2);
    QVERIFY(h.Main()->EndEditNode());
  }

  void mouseMoveSetsColumnCursor() {
    GridHost h;
    h.Columns({"Name", "Amount"});
    h.grid->Columns->Items(2)->Cursor = Qt::PointingHandCursor;
    h.store.Add("a");
    h.Fill();
    h.panel.show();
    QPoint seen;
    // The owner's mouse handler runs in addition to the cursor change and does not replace it;
    // both are checked after one move.
    h.grid->SetOnMouseMove([&](TVSTGridViewer*, Qt::KeyboardModifiers, QPoint p) { seen = p; });
    QPoint p = CellCenter(h.Main(), 0, 2);
    QTest::mouseMove(h.Main(), p);
    QCOMPARE(h.Main()->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(seen, p);
    hvvl::THitInfo hi = h.grid->HitTest(p);
    // HitTest and CellRect have to be inverse to each other: the centre of a cell's rectangle must
    // lead back to that cell.
    QCOMPARE(hi.row, 0);
    QCOMPARE(hi.column, 2);
    QCOMPARE(h.grid->CellRect(0, 2).center(), p);
  }

  void selectAllPictures() {
    TVSTFrame frame;
    QTemporaryDir empty;
    // A folder without the pictures is no error; the box simply reports that it has none.
    frame.LoadSelectAllPictures(empty.path());
    QVERIFY(!frame.chkSelectAll->HasPictures());
    // Needs HV_SOURCE_DIR in the environment of the test run. Unset, the path starts at the root
    // and the next check fails.
    frame.LoadSelectAllPictures(qEnvironmentVariable("HV_SOURCE_DIR") + "/resources/grid");
    QVERIFY(frame.chkSelectAll->HasPictures());
    // Drawn from the pictures: the ticked look is blue in the middle of the box.
    frame.chkSelectAll->setChecked(true);
    QImage img = frame.chkSelectAll->grab().toImage();
    QCOMPARE(QColor(img.pixel(3, 3)), QColor(0x33, 0x99, 0xFF));
  }

  void incrementalSearchAndHeaderResizing() {
    GridHost h;
    h.Columns({"Name"});
    for (QString n : {"apple", "banana", "blueberry", "cherry"}) h.store.Add(n);
    h.Fill();
    h.panel.show();
    TVirtualList* m = h.Main();
    m->setFocus();
    // "b" alone would stop at banana in row 1. Reaching row 2 shows that the keys typed in quick
    // succession are joined into one search text.
    QTest::keyClicks(m, "bl");
    QCOMPARE(m->FocusedNode(), 2);
    QVERIFY(m->Selected(2));
    QCOMPARE(m->CheckState(2), hvvl::TVLCheckState::Checked);  // selection and tick agree
    // Dragging the right edge of a header cell resizes the column (and the footer's copy).
    int right = m->ColumnLeft(1) + m->Column(1).width;
    QTest::mousePress(m, Qt::LeftButton, Qt::NoModifier, QPoint(right - 1, 10));
    // Built by hand so that the move carries the held left button, which is what makes it a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(right + 39, 10), m->mapToGlobal(QPointF(right + 39, 10)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m, &move);
    QTest::mouseRelease(m, Qt::LeftButton, Qt::NoModifier, QPoint(right + 39, 10));
    QCOMPARE(m->Column(1).width, 160);
    QCOMPARE(h.grid->FooterList()->Column(1).width, 160);
    // Never below the caption's minimum width.
    m->SetColumnWidth(1, 1);
    QCOMPARE(m->Column(1).width, m->Column(1).minWidth);
  }

  void stylesSetHeights() {
    GridHost h;
    // A number outside the known styles falls back to style 1.
    h.grid->SetStyle(7);
    QCOMPARE(h.grid->Style, 1);
    h.grid->SetStyle(4);
    QCOMPARE(h.Main()->HeaderHeight(), 44);
    QCOMPARE(h.Main()->DefaultNodeHeight(), 40);
    QCOMPARE(h.grid->FooterList()->height(), 44);
    QCOMPARE(h.grid->Colors->HeaderColor, QColor(0xF4, 0xF6, 0xF9));
    h.grid->SetStyle(2);
    QCOMPARE(h.Main()->HeaderHeight(), 36);
    // The second argument is a height. Zero selects the standard 44 for the header and 40 for the
    // rows, replacing the 36 of style 2; a positive value such as 30 is used for both.
    TVstUtils::ApplyStyle(h.Main(), 0);
    QCOMPARE(h.Main()->HeaderHeight(), 44);
    QCOMPARE(h.Main()->DefaultNodeHeight(), 40);
    TVstUtils::ApplyStyle(h.Main(), 30);
    QCOMPARE(h.Main()->HeaderHeight(), 30);
    QCOMPARE(h.Main()->DefaultNodeHeight(), 30);
  }

  void renderStyles2And3() {
    for (int style : {2, 3}) {
      GridHost h(QSize(520, 220));
      h.grid->SetStyle(style);
      h.Columns({"Name", "Text"}, 200);
      for (QString n : {"张三", "李四", "王五", "赵六"}) h.store.Add(n)->Fields.Text = "经营所得";
      h.Fill();
      h.Main()->SetCheckState(1, hvvl::TVLCheckState::Checked);
      h.panel.show();
      QCoreApplication::processEvents();
      QCOMPARE(h.Main()->DefaultNodeHeight(), 36);
      QImage img = h.panel.grab().toImage();
      // Style 2 stripes odd rows; style 3 selects in its own green.
      QColor probe(img.pixel(300, h.Main()->GetDisplayRect(style == 2 ? 2 : 1, 2).center().y()));
      QCOMPARE(probe, style == 2 ? QColor(0xFF, 0xFF, 0xFF) : QColor(0xE1, 0xF1, 0xDD));
      if (style == 2) QCOMPARE(QColor(img.pixel(300, h.Main()->GetDisplayRect(3, 2).top() + 3)), QColor(0xF2, 0xF2, 0xF2));
      hvtest::SaveGrab(&h.panel, QString("grid_style%1").arg(style));
    }
  }

  // Footer text: style 3 draws in its own font and grey; every other style keeps the footer
  // list's font and colour, and an owner's OnPaintText replaces both.
  void footerTextByStyle_data() {
    QTest::addColumn<int>("style");
    QTest::addColumn<bool>("own");
    QTest::newRow("style 2") << 2 << false;
    QTest::newRow("style 3") << 3 << true;
    QTest::newRow("style 4") << 4 << false;
  }
  void footerTextByStyle() {
    QFETCH(int, style);
    QFETCH(bool, own);
    GridHost h;
    h.grid->SetStyle(style);
    QImage img(40, 20, QImage::Format_ARGB32);
    // The painter must end before the image it draws on, which the order of declaration takes care
    // of.
    QPainter p(&img);
    QFont listFont(QStringLiteral("Sans"), 7);
    p.setFont(listFont);
    // An unusual colour and font act as markers: finding them unchanged afterwards proves that
    // DoPaintText left the painter alone.
    p.setPen(QColor(0x01, 0x02, 0x03));
    h.grid->FooterViewer->DoPaintText(h.grid->FooterList(), p, 0, 0, TVSTTextType::ttNormal);
    if (own) {
      QCOMPARE(p.pen().color(), QColor(0x55, 0x55, 0x55));
      QCOMPARE(p.font().pointSize(), 9);
    } else {
      QCOMPARE(p.pen().color(), QColor(0x01, 0x02, 0x03));
      QCOMPARE(p.font(), listFont);
    }
    bool called = false;
    h.grid->Events->OnPaintText = [&](TVirtualList*, QPainter& c, int, int, TVSTTextType) {
      called = true;
      c.setPen(QColor(0x0A, 0x0B, 0x0C));
    };
    // Runs on the same painter, so for style 3 the grey from the first call is in place. The
    // owner's colour has to win over it.
    h.grid->FooterViewer->DoPaintText(h.grid->FooterList(), p, 0, 0, TVSTTextType::ttNormal);
    QVERIFY(called);
    QCOMPARE(p.pen().color(), QColor(0x0A, 0x0B, 0x0C));
  }

  // A cut cell or header caption shows its whole text as a tool tip; a text that fits shows none
  // (a fitting caption keeps the column's hint), and no column changes its width.
  void cutTextsShowAsToolTips_data() {
    QTest::addColumn<int>("style");
    QTest::newRow("style 1") << 1;
    QTest::newRow("style 4 (view font)") << 4;
  }
  void cutTextsShowAsToolTips() {
    QFETCH(int, style);
    const QString longText = QStringLiteral("2026-07-01至2026-09-30的一段很长的文字");
    const QString longCaption = QStringLiteral("一个放不下的很长的列标题");
    GridHost h(QSize(600, 300));
    h.grid->SetStyle(style);
    h.store.Add(QStringLiteral("短"));
    h.store.Add(longText);
    h.grid->Columns->Clear();
    h.grid->Columns->Add()->SetWidth(30)->SetFixed(true);
    h.grid->Columns->Add()->SetCaption(QStringLiteral("姓名"))->SetFieldName("Name")->SetWidth(90);
    h.grid->Columns->Add()->SetCaption(longCaption)->SetFieldName("Text")->SetWidth(70);
    h.grid->ApplyColumns();
    h.Fill();
    h.panel.show();
    QCoreApplication::processEvents();
    TVirtualList* l = h.Main();
    // Sends the tool-tip event straight to the list, which avoids waiting for the hover delay.
    // Both the local and the global position are needed: one finds the cell, the other places the
    // tip.
    auto hover = [l](QPoint pos) {
      QHelpEvent ev(QEvent::ToolTip, pos, l->mapToGlobal(pos));
      QApplication::sendEvent(l, &ev);
    };
    // Qt takes a tip away with a short delay, so its disappearance is polled for. Starting from a
    // hidden tip also keeps an earlier data row from influencing this one.
    auto tipGone = [] { return QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000); };
    QVERIFY(tipGone());

    hover(CellCenter(l, 0, 1));  // "短" fits
    QVERIFY(!QToolTip::isVisible());
    hover(CellCenter(l, 1, 1));
    QVERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), longText);
    // CutTextAt answers the same question without an event; empty means that nothing is cut off.
    QCOMPARE(hv::CutTextAt(l, CellCenter(l, 1, 1)), longText);
    hover(CellCenter(l, 0, 1));  // back on a text that fits: the tip goes
    QVERIFY(tipGone());

    hover(HeaderCenter(l, 2));  // a cut caption, then the column's hint
    QVERIFY(QToolTip::isVisible());
    // The cut caption comes first and the column's hint on a second line. No other hint was set,
    // so the field name stands in for it.
    QCOMPARE(QToolTip::text(), longCaption + QStringLiteral("\nText"));
    hover(HeaderCenter(l, 1));  // a caption that fits: the hint alone
    // A tip is already showing, so visibility alone would prove nothing. The test waits for the
    // text to change.
    QVERIFY(QTest::qWaitFor([] { return QToolTip::text() == QStringLiteral("Name"); }, 2000));
    QToolTip::hideText();
    QVERIFY(tipGone());

    // Measuring and showing the texts must not widen a column.
    QCOMPARE(l->Column(1).width, 90);
    QCOMPARE(l->Column(2).width, 70);
    // Widening the column until the text fits ends its tip.
    l->SetColumnWidth(1, 600);
    QVERIFY(hv::CutTextAt(l, CellCenter(l, 1, 1)).isEmpty());
  }

  // A full grid in the views' usual shape, checked by its totals and saved as pictures. The viewer
  // is declared after the panel and so is destroyed before it.
  void renderStyle4() {
    QWidget panel;
    panel.resize(640, 330);
    TVSTGridViewer grid(&panel);
    grid.SetStyle(4);
    grid.SetCheckable(true);
    grid.SetShowSelectAll(true);
    TVstUtils::ApplyStyle(grid.MainList(), 0);
    TRowStore store;
    const QStringList names = {"张三", "李四", "王五", "赵六", "钱七", "孙八", "周九", "吴十"};
    for (int i = 0; i < names.size(); ++i) {
      auto* r = store.Add(names[i], 1234.5 * (i + 1));
      r->Fields.Text = QString("91330100MA2B%1").arg(i, 6, 10, QChar('0'));
      r->Fields.Day = QDate(2024, 3, 1).addMonths(i);
    }
    grid.Columns->Clear();
    grid.Columns->Add()->SetWidth(30)->SetFixed(true);
    grid.Columns->Add()->SetCaption("姓名")->SetFieldName("Name")->SetWidth(110);
    grid.Columns->Add()->SetCaption("证件号码")->SetFieldName("Text")->SetWidth(190);
    auto* amount = grid.Columns->Add()->SetCaption("应补(退)税额")->SetFieldName("Amount")->SetWidth(140)->SetAlignment(taRightJustify);
    // The summary belongs to the footer copy of the column and is aligned separately, so
    // right-aligning the main column does not carry over by itself.
    amount->FooterColumn->SummaryKind = skSum;
    amount->FooterColumn->Alignment = taRightJustify;
    auto* day = grid.Columns->Add()->SetCaption("所属期起")->SetFieldName("Day")->SetWidth(150);
    day->FooterColumn->SummaryKind = skMin;
    grid.Columns->Add()->SetCaption("缴款状态")->SetFieldName("Flag")->SetWidth(120);
    grid.ApplyColumns();
    grid.BeginUpdate();
    grid.Items = store.Refs();
    grid.ShowData();
    grid.EndUpdate();
    grid.MainList()->SetCheckState(1, hvvl::TVLCheckState::Checked);
    panel.show();
    QCoreApplication::processEvents();
    // A second round, since handling the first may leave newly posted work behind.
    QCoreApplication::processEvents();
    // The columns add up to 740 pixels in a panel of 640, and eight rows of 40 plus header and
    // footer need 408 of 330, so both bars must show.
    QVERIFY(grid.Frame->HBarVisible());
    QVERIFY(grid.Frame->VBarVisible());
    QVERIFY(grid.Frame->chkSelectAll->isVisible());
    // 1234.5 * (1 + 2 + ... + 8) = 1234.5 * 36 = 44442, shown with two decimals. The smallest day
    // is that of the first row.
    QCOMPARE(grid.FooterList()->GetText(0, 3), QStringLiteral("44442.00"));
    QCOMPARE(grid.FooterList()->GetText(0, 4), QStringLiteral("MIN=2024-03-01"));
    QString path = hvtest::SaveGrab(&panel, "grid_style4");
    QVERIFY(QFile::exists(path));
    // One row is already ticked, so the box starts unticked and the click ticks the remaining
    // seven as well.
    grid.Frame->chkSelectAll->click();
    QCoreApplication::processEvents();
    hvtest::SaveGrab(&panel, "grid_style4_all");
    QCOMPARE(grid.MainList()->CheckedCount(), static_cast<int>(names.size()));
  }
};

// Creates the QApplication that the widgets need and runs the slots. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestGrid)
#include "tst_grid.moc"
