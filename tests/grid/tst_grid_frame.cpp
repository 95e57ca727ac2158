// The grid frame as a view shows it: its outer outline and what reaches the log from its handlers.
#include <QApplication>
#include <QTest>

#include "GridFixture.h"
#include "ModalDriver.h"
#include "grid/f_VstGridView.h"
#include "grid/f_frmVST.h"
#include "core/hv_Errors.h"
#include "hostsim/HostSim.h"

namespace {
const QColor kOutline(0xE0, 0xE0, 0xE0);

// A grid set up the way the views set theirs up (style 4, the standard look, check boxes).
struct FrameHost {
  QWidget panel;
  std::unique_ptr<TVSTGridViewer> grid;
  TRowStore store;
  explicit FrameHost(QSize size, int rows) {
    panel.resize(size);
    grid = std::make_unique<TVSTGridViewer>(&panel);
    grid->SetStyle(4);
    grid->SetCheckable(true);
    grid->SetShowSelectAll(true);
    grid->SetFooterVisible(false);
    grid->SetFooterHeight(0);
    TVstUtils::ApplyStyle(grid->MainList(), 0);
    grid->Columns->Add()->SetWidth(30)->SetFixed(true);
    for (const char* f : {"Name", "Text"}) grid->Columns->Add()->SetCaption(f)->SetFieldName(f)->SetWidth(160);
    grid->ApplyColumns();
    for (int i = 0; i < rows; ++i) store.Add(QStringLiteral("张三%1").arg(i))->Fields.Text = QStringLiteral("经营所得");
    grid->BeginUpdate();
    grid->Items = store.Refs();
    grid->ShowData();
    grid->EndUpdate();
    panel.show();
    QCoreApplication::processEvents();  // the posted relayout
  }
};

QStringList Logs(const hostsim::HostSim& host) {
  QStringList logs;
  for (const auto& r : host.DebugRecords())
    if (r.kind == hostsim::DebugRecord::LogW || r.kind == hostsim::DebugRecord::LogA) logs << r.text;
  return logs;
}

// What the host showed: "op:text|captions|title" per box.
QStringList UiShown(const hostsim::HostSim& host) {
  QStringList shown;
  for (const auto& u : host.UiRecords()) shown << u.op + QLatin1Char(':') + u.text + QLatin1Char('|') + u.captions + QLatin1Char('|') + u.title;
  return shown;
}

// An editor the list cannot cancel: removing the columns of a list that edits with it fails.
class TStuckEditor : public hvvl::IVTEditLink {
 public:
  bool PrepareEdit(hvvl::TVirtualList*, int, int) override { return true; }
  bool BeginEdit() override { return true; }
  bool CancelEdit() override { throw EHvError("编辑无法取消"); }
  bool EndEdit() override { return true; }
  QRect GetBounds() override { return {}; }
  void SetBounds(QRect) override {}
  void ProcessMessage(QEvent*) override {}
};

// Starts an edit of row 0, column 1 of `list` with the stuck editor.
void EditStuck(hvvl::TVirtualList* list) {
  list->OnCreateEditor = [](hvvl::TVirtualList*, int, int, hvvl::IVTEditLinkPtr& link) { link = std::make_shared<TStuckEditor>(); };
  QVERIFY(list->EditNode(0, 1));
  QVERIFY(list->IsEditing());
}
}  // namespace

class TestGridFrame : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QApplication::setStyle(QStringLiteral("Fusion")); }

  // The list panel draws a one-pixel outline round the grid; the header and the rows start inside
  // it. With the vertical bar shown the outline runs on the bar panel's top, right and bottom.
  void outlineRoundTheGrid_data() {
    QTest::addColumn<int>("rows");
    QTest::newRow("rows that fit") << 3;
    QTest::newRow("more rows than fit") << 40;
  }
  void outlineRoundTheGrid() {
    QFETCH(int, rows);
    FrameHost h(QSize(520, 260), rows);
    TVSTFrame* f = h.grid->Frame;
    QCOMPARE(f->VBarVisible(), rows > 3);
    const QImage img = h.panel.grab().toImage();
    hvtest::SaveGrab(&h.panel, QStringLiteral("grid_outline_%1rows").arg(rows));
    const int w = img.width(), ht = img.height();
    for (QPoint p : {QPoint(0, 0), QPoint(0, 100), QPoint(200, 0), QPoint(w - 1, 0), QPoint(w - 1, 150),
                     QPoint(200, ht - 1), QPoint(0, ht - 1), QPoint(w - 1, ht - 1)})
      QVERIFY2(QColor(img.pixel(p)) == kOutline, qPrintable(QStringLiteral("(%1,%2) %3").arg(p.x()).arg(p.y()).arg(QColor(img.pixel(p)).name())));
    // Inside the outline: the header's fill at the top, a row's white below it.
    QCOMPARE(QColor(img.pixel(200, 1)), QColor(0xF4, 0xF6, 0xF9));
    QCOMPARE(QColor(img.pixel(1, 20)), QColor(0xF4, 0xF6, 0xF9));
    const QPoint row = h.grid->MainList()->mapTo(&h.panel, h.grid->MainList()->GetDisplayRect(0, 2).center());
    QCOMPARE(QColor(img.pixel(row.x() + 60, row.y())), QColor(Qt::white));
    QCOMPARE(h.grid->MainList()->mapTo(&h.panel, QPoint(0, 0)), QPoint(1, 1));
  }

  // A failure without a message of its own, in a handler of the frame, is written as "未知错误".
  void failureWithoutMessageIsLogged() {
    auto host = hostsim::HostSim::Create();
    host->Publish();
    host->ClearDebugRecords();
    {
      FrameHost h(QSize(400, 200), 2);
      h.grid->Frame->OnBeforeSelectAll = [](QObject*) { throw 42; };
      h.grid->Frame->chkSelectAll->click();
      QCOMPARE(h.grid->MainList()->CheckedCount(), 0);
      QCOMPARE(Logs(*host), QStringList{QStringLiteral("[TVSTFrame.chkSelectAllClick]未知错误")});
    }
    host->Unpublish();
  }

  // Removing the old columns fails while a cell is edited with an editor that cannot be cancelled:
  // the main list's failure is shown in a message box, the footer's is logged, and in both cases
  // the lists end up with exactly the model's columns. The grid empties the main list (cancelling
  // its edit) before it removes the columns, so the main list's edit starts from the owner's
  // selection-change callback, which that emptying runs.
  void columnRemovalFailure_data() {
    QTest::addColumn<bool>("footer");
    QTest::addColumn<bool>("uiService");  // the host can show a message
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("logs");
    const QString log = QStringLiteral("[TVSTGridViewer.ApplyColumns]编辑无法取消");
    QTest::newRow("main list") << false << true << QStringList{QStringLiteral("MessageBox:编辑无法取消|保存;确定|提示信息")} << QStringList{};
    QTest::newRow("main list, no message service") << false << false << QStringList{} << QStringList{QStringLiteral("[TVSTGridViewer.ApplyColumns]创建全局访问接口失败！"), log};
    QTest::newRow("footer list") << true << true << QStringList{} << QStringList{log};
  }
  void columnRemovalFailure() {
    QFETCH(bool, footer);
    QFETCH(bool, uiService);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, logs);
    auto host = hostsim::HostSim::Create();
    host->Publish();
    {
      FrameHost h(QSize(400, 200), 2);
      hvvl::TVirtualList* main = h.grid->MainList();
      hvvl::TVirtualList* foot = h.grid->FooterList();
      if (footer) {
        EditStuck(foot);
      } else {
        main->SetSelected(0, true);
        auto chained = main->OnChange;
        main->OnChange = [&, chained](hvvl::TVirtualList* l, int row) {
          if (chained) chained(l, row);
          if (l->RootNodeCount() != 0 || l->IsEditing()) return;
          l->SetRootNodeCount(1);
          EditStuck(l);
        };
      }
      if (!uiService) {
        host->ReleaseService(IGlobalAccess::IID);
        host->SetServiceCreatable(IGlobalAccess::IID, false);
      }
      host->ClearDebugRecords();
      host->ClearUiRecords();
      h.grid->Columns->Items(2)->SetCaption(QStringLiteral("经营所得"));
      h.grid->ApplyColumns();
      host->SetServiceCreatable(IGlobalAccess::IID, true);
      QCOMPARE(UiShown(*host), shown);
      QCOMPARE(Logs(*host), logs);
      QVERIFY(!main->IsEditing());
      QVERIFY(!foot->IsEditing());
      for (hvvl::TVirtualList* l : {main, foot}) {
        QCOMPARE(l->ColumnCount(), 3);
        QCOMPARE(l->Column(2).caption, QStringLiteral("经营所得"));
      }
      main->OnChange = nullptr;
      if (!footer && uiService) {
        h.grid->ShowData();
        hvtest::SaveGrab(&h.panel, QStringLiteral("grid_after_column_removal_failure"));
      }
    }
    host->Unpublish();
  }
};

QTEST_MAIN(TestGridFrame)
#include "tst_grid_frame.moc"
