// Typed cell editors on a grid's main list.
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QAbstractItemView>
#include <QLineEdit>
#include <QTest>

#include "GridFixture.h"
#include "ModalDriver.h"
#include "grid/f_VstEditor.h"
#include "grid/f_VstGridView.h"
#include "input/f_IntelligentSearch.h"
#include "input/hv_MonthPicker.h"

using hvvl::TVirtualList;

namespace {

// Test host for one editable column. A cell's text comes from `cells` through OnGetText, and an
// accepted edit goes back there through OnNewText, so a test can compare `cells` before and after.
// `calls` keeps the order in which the text and end-of-edit callbacks ran. `grid` is declared
// after `panel`, its parent, so it is destroyed first and the panel doesn't delete it a second
// time.
struct EditHost {
  QWidget panel;
  std::unique_ptr<TVSTGridViewer> grid;
  TRowStore store;
  QStringList cells;  // column 1 text per row
  std::shared_ptr<TPropertyEditLink> link;
  QStringList calls;
  // Read each time an editor is created, so a test has to set it before EditNode.
  uint8_t kind = ekText;

  EditHost() {
    panel.resize(700, 300);
    grid = std::make_unique<TVSTGridViewer>(&panel);
    grid->SetCheckable(true);
    grid->SetEditable(true);
    grid->SetOnGetText([this](TVSTGridViewer*, int row, int col, hvvl::TVSTTextType, QString& t) {
      // Rows past the end of `cells` and columns other than 1 read as empty text.
      t = col == 1 && row < cells.size() ? cells[row] : QString();
    });
    grid->SetOnCreateEditor([this](IInterface*, int col, hvvl::IVTEditLinkPtr& editor) {
      if (col != 1) return;
      // Each edit gets a new link. The host's own reference keeps the last one alive after the
      // edit, so tests can still inspect it; the next edit replaces it.
      link = std::make_shared<TPropertyEditLink>(kind);
      link->OnEndEdit = [this](QWidget*, TVirtualList*, int, int row) { calls << QString("end:%1").arg(row); };
      link->SetOnAfterEndEdit([this](QWidget*, TVirtualList*, int, int row) { calls << QString("after:%1").arg(row); });
      editor = link;
    });
    grid->Columns->Clear();
    grid->Columns->Add()->SetWidth(30)->SetFixed(true);
    grid->Columns->Add()->SetCaption("值")->SetWidth(160);
    grid->Columns->Add()->SetCaption("其他")->SetWidth(160);
    grid->ApplyColumns();
    // `text:` is logged only when the list hands over new text, so its absence from `calls` means
    // nothing was written. `row` must lie within `cells`, which holds as Fill adds one row per
    // text.
    Main()->OnNewText = [this](TVirtualList*, int row, int, const QString& text) {
      calls << QString("text:%1").arg(text);
      cells[row] = text;
    };
  }
  // `cells` is replaced first because showing the data can already ask OnGetText for it. The panel
  // is shown last; without that, the isVisible checks on the editors would fail, since a child of
  // a hidden window is not visible.
  void Fill(const QStringList& texts) {
    cells = texts;
    store.rows.clear();
    for (const QString& t : texts) store.Add(t);
    grid->BeginUpdate();
    grid->Items = store.Refs();
    grid->ShowData();
    grid->EndUpdate();
    panel.show();
  }
  TVirtualList* Main() { return grid->MainList(); }
};

}  // namespace

// Each test builds its own EditHost, so no edit state carries over from one to the next.
class TestGridEditor : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QApplication::setStyle(QStringLiteral("Fusion")); }

  void kindsWithoutEditorRefuse_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("none") << int(ekNone);
    QTest::newRow("above 10") << 11;
  }
  // The link is set although EditNode fails: the creation callback did run, and the refusal comes
  // from a link that made no editor widget for this kind.
  void kindsWithoutEditorRefuse() {
    QFETCH(int, kind);
    EditHost h;
    h.kind = static_cast<uint8_t>(kind);
    h.Fill({"a"});
    QVERIFY(!h.Main()->EditNode(0, 1));
    QVERIFY(!h.Main()->IsEditing());
    QVERIFY(h.link);
    QVERIFY(!h.link->Editor());
  }

  void enterWritesTextEscLeavesCell() {
    EditHost h;
    h.Fill({"old", "two"});
    QVERIFY(h.Main()->EditNode(0, 1));
    auto* edit = qobject_cast<QLineEdit*>(h.link->Editor());
    QVERIFY(edit);
    QVERIFY(edit->isVisible());
    QCOMPARE(edit->text(), QStringLiteral("old"));
    edit->selectAll();
    edit->insert(QStringLiteral("新值"));
    QTest::keyClick(edit, Qt::Key_Return);
    QVERIFY(!h.Main()->IsEditing());
    // The text is written before either end callback runs, so both handlers already see the new
    // value in `cells`.
    QCOMPARE(h.calls, QStringList({"text:新值", "end:0", "after:0"}));
    QCOMPARE(h.cells[0], QStringLiteral("新值"));
    QVERIFY(!edit->isVisible());

    // Clearing the log makes the later isEmpty check cover the Escape edit alone: cancelling runs
    // none of the three callbacks.
    h.calls.clear();
    QVERIFY(h.Main()->EditNode(1, 1));
    // The editor must be fetched again, because the second edit has its own link.
    edit = qobject_cast<QLineEdit*>(h.link->Editor());
    QTest::keyClicks(edit, "zzz");
    QTest::keyClick(edit, Qt::Key_Escape);
    QVERIFY(!h.Main()->IsEditing());
    QVERIFY(h.calls.isEmpty());
    QCOMPARE(h.cells[1], QStringLiteral("two"));
  }

  void upDownGoToTheListModifiedReachTheEditor() {
    EditHost h;
    h.Fill({"a", "b", "c"});
    QVERIFY(h.Main()->EditNode(0, 1));
    auto* edit = qobject_cast<QLineEdit*>(h.link->Editor());
    edit->setCursorPosition(1);
    QTest::keyClick(edit, Qt::Key_Down, Qt::ShiftModifier);
    // Delivers anything the key may have posted. Without this step the next checks would also pass
    // if Shift+Down had been queued for the list.
    QCoreApplication::processEvents();
    QVERIFY(h.Main()->IsEditing());  // reached the editor: still editing row 0
    QCOMPARE(h.Main()->FocusedNode(), 0);
    QTest::keyClick(edit, Qt::Key_Down);
    QVERIFY(h.Main()->IsEditing());  // not handled by the editor itself
    // Plain Down takes effect only here, when queued events run; focus then moves from row 0 to
    // row 1 and the edit of row 0 ends with its after callback.
    QCoreApplication::processEvents();
    QCOMPARE(h.Main()->FocusedNode(), 1);  // the list moved on
    QVERIFY(!h.Main()->IsEditing());
    QVERIFY(h.calls.contains("after:0"));
  }

  void editorIsOnePixelNarrower() {
    EditHost h;
    h.Fill({"a"});
    QVERIFY(h.Main()->EditNode(0, 1));
    QRect r = h.link->GetBounds();
    // The left edge matches the column and only the width shrinks: a column 160 wide gives an
    // editor 159 wide.
    QCOMPARE(r.left(), h.Main()->ColumnLeft(1));
    QCOMPARE(r.width(), h.Main()->Column(1).width - 1);
    QCOMPARE(r.top(), h.Main()->GetDisplayRect(0, 1).top());
    QVERIFY(h.Main()->CancelEditNode());
  }

  void monthEditors_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QDate>("shown");
    QTest::addColumn<QString>("written");
    QTest::newRow("start") << int(ekMonthStart) << "2023-02" << QDate(2023, 2, 1) << "2023-02-01";
    QTest::newRow("end") << int(ekMonthEnd) << "2023-02" << QDate(2023, 2, 28) << "2023-02-28";
    QTest::newRow("end leap") << int(ekMonthEnd) << "2024-02" << QDate(2024, 2, 29) << "2024-02-29";
    // The invalid QDate selects the branch that expects an empty picker, and ending the edit
    // writes empty text.
    QTest::newRow("empty") << int(ekMonthStart) << "" << QDate() << "";
  }
  void monthEditors() {
    QFETCH(int, kind);
    QFETCH(QString, cell);
    QFETCH(QDate, shown);
    QFETCH(QString, written);
    EditHost h;
    h.kind = static_cast<uint8_t>(kind);
    h.Fill({cell});
    QVERIFY(h.Main()->EditNode(0, 1));
    auto* picker = qobject_cast<TCustomMonthPicker*>(h.link->Editor());
    QVERIFY(picker);
    QVERIFY(picker->isVisible());
    // Only year and month are compared here; the first or last day shows up in the written text.
    if (shown.isValid()) {
      QCOMPARE(picker->Date().year(), shown.year());
      QCOMPARE(picker->Date().month(), shown.month());
      QCOMPARE(picker->Text(), cell);
    } else {
      QVERIFY(picker->Text().isEmpty());
    }
    // Ending without any input still converts the cell: "2023-02" becomes "2023-02-01" for the
    // start kind and "2023-02-28" for the end kind.
    QVERIFY(h.Main()->EndEditNode());
    QCOMPARE(h.cells[0], written);
  }

  void dayPickerTakesTheOwnersSelectDate() {
    EditHost h;
    h.Fill({"2024-05-06"});
    int selects = 0;
    // This replaces the host's creation callback, so `h.link` stays null and the picker is looked
    // up among the list's children instead.
    h.grid->SetOnCreateEditor([&](IInterface*, int col, hvvl::IVTEditLinkPtr& editor) {
      if (col != 1) return;
      auto link = std::make_shared<TPropertyEditLink>(ekDay);
      link->OnSelectDate = [&](TCustomMonthPicker*, const QDate&, bool&) { ++selects; };
      editor = link;
    });
    QVERIFY(h.Main()->EditNode(0, 1));
    auto* picker = h.Main()->findChild<TCustomMonthPicker*>();
    QVERIFY(picker);
    QCOMPARE(picker->CalendarMode(), cmDays);
    QCOMPARE(picker->Text(), QStringLiteral("2024-05-06"));
    QVERIFY(picker->OnSelectDate);
    bool can = true;
    // Calling the picker's handler directly shows that it leads to the one set on the link; that
    // handler only counts.
    picker->OnSelectDate(picker, QDate(2024, 5, 7), can);
    QCOMPARE(selects, 1);
    picker->SetText(QStringLiteral("2024-05-07"));
    QVERIFY(h.Main()->EndEditNode());
    QCOMPARE(h.cells[0], QStringLiteral("2024-05-07"));
  }

  // "abcdefg" is as long as "2023-02" but names no month, so the edit must not start.
  void monthEditorRefusesOtherSevenCharacterText() {
    EditHost h;
    h.kind = ekMonthStart;
    h.Fill({"abcdefg"});
    QVERIFY(!h.Main()->EditNode(0, 1));
    QVERIFY(!h.Main()->IsEditing());
  }

  void comboInitsAtBeginAndEndsOnChoice() {
    EditHost h;
    h.kind = ekCombo;
    h.Fill({"乙"});
    QStringList order;
    h.grid->SetOnCreateEditor([&](IInterface*, int col, hvvl::IVTEditLinkPtr& editor) {
      if (col != 1) return;
      auto link = std::make_shared<TPropertyEditLink>(ekCombo);
      link->OnPrepareEdit = [&](QWidget* w, TVirtualList*, int, int) {
        order << "prepare";
        // A failing QVERIFY returns from this lambda only; the test is marked as failed but runs
        // on.
        QVERIFY(w->isVisible());  // visible at once
      };
      link->SetOnInitCombo([&](QWidget* w, TVirtualList* list, int column, int row) {
        order << "init";
        auto* combo = qobject_cast<TVSTComboEditor*>(w);
        QVERIFY(combo);
        combo->addItems({"甲", "乙", "丙"});
        // Selects the cell's present value, here index 1, which needs the items added first.
        combo->setCurrentIndex(combo->findText(list->GetText(row, column)));
      });
      link->SetOnAfterEndEdit([&](QWidget* w, TVirtualList*, int, int) {
        order << "after:" + qobject_cast<QComboBox*>(w)->currentText();
      });
      editor = link;
    });
    QVERIFY(h.Main()->EditNode(0, 1));
    auto* combo = h.Main()->findChild<TVSTComboEditor*>();
    QVERIFY(combo);
    QCOMPARE(combo->currentText(), QStringLiteral("乙"));
    QCOMPARE(combo->view()->sizeHintForRow(0), 22);
    combo->setCurrentIndex(2);
    // setCurrentIndex does not emit `activated`, which Qt reserves for a user's choice, so the
    // test emits it to end the edit.
    emit combo->activated(2);
    QCoreApplication::processEvents();
    QVERIFY(!h.Main()->IsEditing());
    // The after callback can still read the chosen item from the combo.
    QCOMPARE(order, QStringList({"prepare", "init", "after:丙"}));
    QCOMPARE(h.cells[0], QStringLiteral("丙"));
  }

  void dateEditorStartsFromTheCell() {
    EditHost h;
    h.kind = ekDate;
    h.Fill({"2024-05-06", ""});
    QVERIFY(h.Main()->EditNode(0, 1));
    auto* date = qobject_cast<QDateEdit*>(h.link->Editor());
    QVERIFY(date);
    QCOMPARE(date->date(), QDate(2024, 5, 6));
    QVERIFY(h.Main()->EndEditNode());
    QCOMPARE(h.cells[0], QStringLiteral("2024-05-06"));
    QVERIFY(h.Main()->EditNode(1, 1));
    date = qobject_cast<QDateEdit*>(h.link->Editor());
    // A QDateEdit has no empty state, so the minimum date stands for an empty cell and is written
    // back as empty text.
    QCOMPARE(date->date(), date->minimumDate());
    QVERIFY(h.Main()->EndEditNode());
    QCOMPARE(h.cells[1], QString());
  }

  void searchBoxEditor() {
    EditHost h;
    h.kind = ekSearch;
    h.Fill({"张三"});
    int inits = 0;
    h.grid->SetOnCreateEditor([&](IInterface*, int col, hvvl::IVTEditLinkPtr& editor) {
      if (col != 1) return;
      auto link = std::make_shared<TPropertyEditLink>(ekSearch);
      link->OnInitSearch = [&](QWidget* w, TVirtualList*, int, int) {
        ++inits;
        // Replaces the text during initialisation, so the value written at the end proves that it
        // came from the box and not from the old cell.
        static_cast<TIntelligentSearch*>(w)->SetText(QStringLiteral("李四"));
      };
      editor = link;
    });
    QVERIFY(h.Main()->EditNode(0, 1));
    auto* search = h.Main()->findChild<TIntelligentSearch*>();
    QVERIFY(search);
    QVERIFY(search->isVisible());
    QCOMPARE(inits, 1);
    QVERIFY(h.Main()->EndEditNode());
    QCOMPARE(h.cells[0], QStringLiteral("李四"));
  }

  void renderOpenCombo() {
    EditHost h;
    h.Fill({"中国工商银行 6222****1234", ""});
    h.grid->SetOnCreateEditor([&](IInterface*, int col, hvvl::IVTEditLinkPtr& editor) {
      if (col != 1) return;
      auto link = std::make_shared<TPropertyEditLink>(ekCombo);
      link->SetOnInitCombo([](QWidget* w, TVirtualList*, int, int) {
        // No index is set: adding items to an empty combo makes the first one current.
        static_cast<QComboBox*>(w)->addItems({"中国工商银行 6222****1234", "中国建设银行 6217****5678"});
      });
      editor = link;
    });
    h.grid->SetStyle(4);
    TVstUtils::ApplyStyle(h.Main(), 0);
    QVERIFY(h.Main()->EditNode(0, 1));
    QCoreApplication::processEvents();
    QVERIFY(QFile::exists(hvtest::SaveGrab(&h.panel, "grid_combo_editor")));
    auto* combo = h.Main()->findChild<TVSTComboEditor*>();
    QVERIFY(combo);
    combo->showPopup();
    QCoreApplication::processEvents();
    QVERIFY(combo->view()->isVisible());
    // The popup may grow beyond the combo for long entries but must not be narrower.
    QVERIFY(combo->view()->window()->width() >= combo->width());
    QVERIFY(QFile::exists(hvtest::SaveGrab(combo->view()->window(), "grid_combo_popup")));
    combo->hidePopup();
  }
};

// Provides main() with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestGridEditor)
#include "tst_grid_editor.moc"
