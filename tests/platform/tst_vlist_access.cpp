// What the virtual list tells assistive technology as it changes (focused cell, replaced rows and
// columns), its failures at event boundaries, and the columns going even when an edit cannot be
// cancelled.
#include <QAccessible>
#include <QApplication>
#include <QtTest>
#include <memory>
#include <stdexcept>
#include <vector>

#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include "platform/vlist/hv_VirtualList.h"
#include "platform/vlist/hv_VirtualListAccessible.h"

using hvvl::TVirtualList;

namespace {

// One accessibility event as a reader would have seen it.
struct Seen {
  QAccessible::Event type;
  int change = -1;  // QAccessibleTableModelChangeEvent::ModelChangeType of a table change
  int row = -1;     // the focused cell of a Focus event
  int column = -1;
};

std::vector<Seen>& Events() {
  static std::vector<Seen> events;
  return events;
}

void Record(QAccessibleEvent* e) {
  Seen s{e->type()};
  if (e->type() == QAccessible::TableModelChanged)
    s.change = static_cast<QAccessibleTableModelChangeEvent*>(e)->modelChangeType();
  if (e->type() == QAccessible::Focus) {
    if (QAccessibleInterface* iface = e->accessibleInterface())
      if (QAccessibleTableCellInterface* cell = iface->tableCellInterface()) {
        s.row = cell->rowIndex();
        s.column = cell->columnIndex();
      }
  }
  Events().push_back(s);
}

int Count(QAccessible::Event type) {
  int n = 0;
  for (const Seen& s : Events()) n += s.type == type;
  return n;
}

// Fails the edit's cancel, as an editor whose owner refuses may.
class RefusingLink : public hvvl::IVTEditLink {
 public:
  bool PrepareEdit(TVirtualList*, int, int) override { return true; }
  bool BeginEdit() override { return true; }
  bool CancelEdit() override { throw std::runtime_error("cancel refused"); }
  bool EndEdit() override { return true; }
  QRect GetBounds() override { return {}; }
  void SetBounds(QRect) override {}
  void ProcessMessage(QEvent*) override {}
};

struct CapturedLog {
  QString category;
  QtMsgType type;
  QString text;
};
std::vector<CapturedLog>& Logged() {
  static std::vector<CapturedLog> logged;
  return logged;
}
void Capture(QtMsgType type, const QMessageLogContext& ctx, const QString& text) {
  Logged().push_back({QString::fromUtf8(ctx.category ? ctx.category : ""), type, text});
}

// Throws from an event handler: the list's event boundary must catch it.
class ThrowingList : public TVirtualList {
 public:
  bool withMessage = true;

 protected:
  void keyPressEvent(QKeyEvent*) override {
    if (withMessage) throw std::runtime_error("按键失败");
    throw 7;
  }
};

}  // namespace

class TestVlistAccess : public QObject {
  Q_OBJECT

  std::unique_ptr<TVirtualList> list_;

  void MakeList() {
    list_ = std::make_unique<TVirtualList>();
    list_->resize(300, 200);
    for (const char* caption : {"a", "b", "c"}) {
      hvvl::TVLColumn c;
      c.caption = QString::fromLatin1(caption);
      list_->AddColumn(c);
    }
    list_->SetRootNodeCount(10);
  }

 private slots:
  void initTestCase() {
    // A reader is listening: the platform's bridge is switched on and its events recorded.
    QPlatformAccessibility* bridge = QGuiApplicationPrivate::platformIntegration()->accessibility();
    QVERIFY(bridge);
    bridge->setActive(true);
    QVERIFY(QAccessible::isActive());
    QAccessible::installUpdateHandler(Record);
  }
  void cleanupTestCase() { QAccessible::installUpdateHandler(nullptr); }
  void init() {
    MakeList();
    Events().clear();
  }
  void cleanup() { list_.reset(); }

  // Replacing rows or columns is one model reset each; an unchanged row count says nothing.
  void modelResets() {
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(list_.get());
    QVERIFY(table);
    auto* lists = dynamic_cast<hvvl::TVirtualListAccessible*>(table);
    QVERIFY(lists);
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"more rows", [&] { list_->SetRootNodeCount(20); }},
        {"fewer rows", [&] { list_->SetRootNodeCount(4); }},
        {"clear", [&] { list_->Clear(); }},
        {"add column", [&] { list_->AddColumn(hvvl::TVLColumn{}); }},
        {"clear columns", [&] { list_->ClearColumns(); }},
    };
    for (const auto& [name, step] : steps) {
      list_->SetRootNodeCount(list_->RootNodeCount() ? list_->RootNodeCount() : 8);
      QVERIFY(table->tableInterface()->cellAt(0, 0) || list_->ColumnCount() == 0);
      Events().clear();
      step();
      QVERIFY2(Count(QAccessible::TableModelChanged) == 1, name);
      QCOMPARE(Events().back().change, int(QAccessibleTableModelChangeEvent::ModelReset));
      // The reset reached the table: cells made before are gone with it.
      QVERIFY2(lists->CachedCells() == 0, name);
    }
    Events().clear();
    list_->SetRootNodeCount(list_->RootNodeCount());
    QCOMPARE(Count(QAccessible::TableModelChanged), 0);
  }

  // Moving the focused row names the new cell (the focused column's) while the list has the focus.
  void focusMovesTheReadersCell() {
    list_->show();
    list_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(list_.get()));
    list_->setFocus();
    QVERIFY(QTest::qWaitFor([&] { return list_->hasFocus(); }));
    list_->SetFocusedColumn(2);
    Events().clear();
    list_->SetFocusedNode(3);
    QCOMPARE(Count(QAccessible::Focus), 1);
    QCOMPARE(Events().back().row, 3);
    QCOMPARE(Events().back().column, 2);
    list_->SetFocusedNode(3);  // unchanged: nothing new
    QCOMPARE(Count(QAccessible::Focus), 1);
    list_->Column(0).visible = false;  // accessible columns skip hidden ones
    list_->SetFocusedNode(5);
    QCOMPARE(Count(QAccessible::Focus), 2);
    QCOMPARE(Events().back().row, 5);
    QCOMPARE(Events().back().column, 1);
    list_->SetFocusedNode(-1);  // no cell: nothing to name
    QCOMPARE(Count(QAccessible::Focus), 2);
  }

  void focusWithoutListFocusIsSilent() {
    list_->SetFocusedNode(4);
    QCOMPARE(list_->FocusedNode(), 4);
    QCOMPARE(Count(QAccessible::Focus), 0);
  }

  // A refused cancel still takes the columns, the sort column and the focused column away, and
  // the refusal reaches the caller.
  void clearColumnsDespiteRefusedCancel() {
    list_->OnCreateEditor = [](TVirtualList*, int, int, hvvl::IVTEditLinkPtr& link) {
      link = std::make_shared<RefusingLink>();
    };
    list_->SetSortColumn(1);
    QVERIFY(list_->EditNode(2, 1));
    QVERIFY(list_->IsEditing());
    QCOMPARE(list_->FocusedColumn(), 1);
    Events().clear();
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, list_->ClearColumns());
    QCOMPARE(list_->ColumnCount(), 0);
    QCOMPARE(list_->SortColumn(), -1);
    QCOMPARE(list_->FocusedColumn(), -1);
    QVERIFY(!list_->IsEditing());
    QCOMPARE(Count(QAccessible::TableModelChanged), 1);
    // The list goes on working: the columns can come back.
    QCOMPARE(list_->AddColumn(hvvl::TVLColumn{}), 0);
  }

  void failuresAtBoundaries_data() {
    QTest::addColumn<bool>("editDelay");  // else a key handler
    QTest::addColumn<bool>("withMessage");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("text");
    QTest::newRow("key, message") << false << true << QStringLiteral("event") << QStringLiteral("按键失败");
    QTest::newRow("key, none") << false << false << QStringLiteral("event") << QStringLiteral("未知错误");
    QTest::newRow("edit delay, message") << true << true << QStringLiteral("edit delay") << QStringLiteral("编辑器失败");
    QTest::newRow("edit delay, none") << true << false << QStringLiteral("edit delay") << QStringLiteral("未知错误");
  }
  // A failure escaping a handler is written once to the list's log category and goes no further.
  void failuresAtBoundaries() {
    QFETCH(bool, editDelay);
    QFETCH(bool, withMessage);
    QFETCH(QString, where);
    QFETCH(QString, text);
    ThrowingList list;
    list.withMessage = withMessage;
    list.resize(300, 200);
    list.AddColumn(hvvl::TVLColumn{});
    list.AddColumn(hvvl::TVLColumn{});
    list.SetRootNodeCount(5);
    Logged().clear();
    const QtMessageHandler previous = qInstallMessageHandler(Capture);
    if (editDelay) {
      // A click on the focused cell of an editable list starts editing after the delay; the
      // editor's maker fails.
      list.SetEditable(true);
      list.SetEditDelay(0);
      list.OnCreateEditor = [withMessage](TVirtualList*, int, int, hvvl::IVTEditLinkPtr&) {
        if (withMessage) throw std::runtime_error("编辑器失败");
        throw 7;
      };
      list.SetFocusedNode(1);
      list.SetFocusedColumn(1);
      list.SetSelected(1, true);
      QTest::mouseClick(&list, Qt::LeftButton, Qt::NoModifier, list.GetDisplayRect(1, 1).center());
      const bool logged = QTest::qWaitFor([] { return !Logged().empty(); });
      qInstallMessageHandler(previous);
      QVERIFY(logged);
    } else {
      QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
      const bool handled = QApplication::sendEvent(&list, &key);
      qInstallMessageHandler(previous);
      QVERIFY(handled);
    }
    QCOMPARE(Logged().size(), size_t(1));
    QCOMPARE(Logged()[0].category, QStringLiteral("hv.vlist"));
    QCOMPARE(Logged()[0].type, QtWarningMsg);
    QVERIFY2(Logged()[0].text.startsWith(QStringLiteral("TVirtualList ") + where), qPrintable(Logged()[0].text));
    QVERIFY2(Logged()[0].text.endsWith(QStringLiteral(": ") + text), qPrintable(Logged()[0].text));
    QVERIFY(!list.IsEditing());
  }
};

QTEST_MAIN(TestVlistAccess)
#include "tst_vlist_access.moc"
