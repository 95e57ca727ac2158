// The grids on a screen scaled to 150 %: every 1-pixel line of the header, the cells, the selection
// and the footer keeps its colour in the device pixels of its logical pixel, in every style.
#include <QApplication>
#include <QTest>

#include "GridFixture.h"
#include "grid/f_VstGridView.h"
#include "grid/f_frmVST.h"

namespace {
constexpr qreal kScale = 1.5;

// The device pixels of a logical pixel `a`, as Qt fills a logical rectangle: its edges rounded to
// the nearest device pixel boundary (halves up), [round(a * s), round((a + 1) * s)).
int FirstDevice(int a) { return qRound(a * kScale); }
int EndDevice(int a) { return qRound((a + 1) * kScale); }

// Empty when every device pixel of `line` (a logical row or column of the list), sampled across it
// at the logical coordinate `at`, has the colour `c`; else which one has not.
QString Missing(const QImage& img, Qt::Orientation o, int line, int at, const QColor& c) {
  const int across = static_cast<int>((at + 0.5) * kScale);
  for (int d = FirstDevice(line); d < EndDevice(line); ++d) {
    const QColor got = o == Qt::Horizontal ? img.pixelColor(across, d) : img.pixelColor(d, across);
    if (got.rgb() != c.rgb())
      return QStringLiteral("%1 line %2 at %3: device pixel %4 is %5, not %6")
          .arg(o == Qt::Horizontal ? QStringLiteral("horizontal") : QStringLiteral("vertical"))
          .arg(line).arg(at).arg(d).arg(got.name(), c.name());
  }
  return {};
}

// The failures of all lines of `cells` (list rectangles) against the edge colours.
struct TEdges {
  QColor top, left, bottom, right;  // invalid: not checked
};
QStringList MissingEdges(const QImage& img, const std::vector<QRect>& cells, const TEdges& e) {
  QStringList out;
  auto check = [&](Qt::Orientation o, int line, int at, const QColor& c) {
    if (!c.isValid()) return;
    const QString m = Missing(img, o, line, at, c);
    if (!m.isEmpty()) out << m;
  };
  for (const QRect& r : cells) {
    const QPoint mid = r.center();
    check(Qt::Horizontal, r.top(), mid.x(), e.top);
    check(Qt::Horizontal, r.bottom(), mid.x(), e.bottom);
    check(Qt::Vertical, r.left(), mid.y(), e.left);
    check(Qt::Vertical, r.right(), mid.y(), e.right);
  }
  return out;
}

QImage Grab(QWidget* w) {
  const QPixmap pm = w->grab();
  if (pm.devicePixelRatio() != kScale) qWarning() << "grab ratio" << pm.devicePixelRatio();
  return pm.toImage();
}

// A grid of three columns and three rows, set up as a view or a dialog sets up its own.
struct TStyledGrid {
  QWidget panel;
  std::unique_ptr<TVSTGridViewer> grid;
  TRowStore store;
  TStyledGrid(int style, bool viewLook) {
    panel.resize(560, 320);
    grid = std::make_unique<TVSTGridViewer>(&panel);
    grid->SetStyle(style);
    if (viewLook) TVstUtils::ApplyStyle(grid->MainList(), 0);
    for (const char* f : {"Name", "Text", "Flag"}) grid->Columns->Add()->SetCaption(f)->SetFieldName(f)->SetWidth(151);
    grid->ApplyColumns();
    for (int i = 0; i < 3; ++i) {
      TTestRow* r = store.Add(QStringLiteral("张三%1").arg(i));
      r->Fields.Text = QStringLiteral("经营所得");
      r->Fields.Flag = QStringLiteral("是");
    }
    grid->BeginUpdate();
    grid->Items = store.Refs();
    grid->ShowData();
    grid->EndUpdate();
    panel.show();
    QCoreApplication::processEvents();  // the posted relayout
    // Without the focus: the focus mark is not part of these lines.
    list()->clearFocus();
  }
  hvvl::TVirtualList* list() const { return grid->MainList(); }
  std::vector<QRect> HeaderCells() const {
    std::vector<QRect> out;
    for (int c = 0; c < list()->ColumnCount(); ++c) out.emplace_back(list()->ColumnLeft(c), 0, list()->Column(c).width, list()->HeaderHeight());
    return out;
  }
  std::vector<QRect> RowCells(int row) const {
    std::vector<QRect> out;
    for (int c = 0; c < list()->ColumnCount(); ++c) out.push_back(list()->GetDisplayRect(row, c));
    return out;
  }
  std::vector<QRect> Cells() const {
    std::vector<QRect> out;
    for (int row = 0; row < list()->RootNodeCount(); ++row)
      for (const QRect& r : RowCells(row)) out.push_back(r);
    return out;
  }
};
}  // namespace

class TestGridHiDpi : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QApplication::setStyle(QStringLiteral("Fusion"));
    QCOMPARE(qApp->devicePixelRatio(), kScale);
  }
  void everyLineOfEveryStyle_data();
  void everyLineOfEveryStyle();
  void selectedRowEdges();
  void footerCellOutline_data();
  void footerCellOutline();
  void bareListHeaderAndBorder();
};

void TestGridHiDpi::everyLineOfEveryStyle_data() {
  QTest::addColumn<int>("style");
  QTest::addColumn<bool>("viewLook");
  QTest::addColumn<QColor>("headerLine");
  QTest::addColumn<bool>("headerBox");  // the header cell framed on all four sides, white inside
  QTest::addColumn<QColor>("cellLine");
  QTest::newRow("style 1") << 1 << false << QColor(0xA0, 0xA0, 0xA0) << false << QColor(0xE0, 0xE0, 0xE0);
  QTest::newRow("style 2") << 2 << false << QColor(0xA0, 0xA0, 0xA0) << false << QColor(0xE0, 0xE0, 0xE0);
  QTest::newRow("style 3") << 3 << false << QColor(0xE0, 0xE0, 0xE0) << true << QColor(0xD6, 0xD4, 0xD6);
  QTest::newRow("style 4") << 4 << false << QColor(0xEC, 0xED, 0xF1) << false << QColor(0xD1, 0xD3, 0xD8);
  QTest::newRow("the views' look") << 4 << true << QColor(0xD1, 0xD3, 0xD8) << false << QColor(0xD1, 0xD3, 0xD8);
}

void TestGridHiDpi::everyLineOfEveryStyle() {
  QFETCH(int, style);
  QFETCH(bool, viewLook);
  QFETCH(QColor, headerLine);
  QFETCH(bool, headerBox);
  QFETCH(QColor, cellLine);
  TStyledGrid g(style, viewLook);
  QCOMPARE(g.list()->RootNodeCount(), 3);
  const QImage img = Grab(g.list());
  QStringList missing;
  if (headerBox) {
    missing << MissingEdges(img, g.HeaderCells(), {headerLine, headerLine, headerLine, headerLine});
    std::vector<QRect> inner;
    for (const QRect& r : g.HeaderCells()) inner.push_back(r.adjusted(1, 1, -1, -1));
    missing << MissingEdges(img, inner, {Qt::white, Qt::white, {}, {}});
  } else {
    missing << MissingEdges(img, g.HeaderCells(), {{}, {}, headerLine, headerLine});
  }
  missing << MissingEdges(img, g.Cells(), {{}, {}, cellLine, cellLine});
  QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char('\n'))));
}

void TestGridHiDpi::selectedRowEdges() {
  // The standard look's selected row is edged above and below in the grid-line colour.
  TStyledGrid g(4, false);
  g.list()->SetSelected(1, true);
  const QImage img = Grab(g.list());
  const QColor edge(0xD1, 0xD3, 0xD8);
  const QStringList missing = MissingEdges(img, g.RowCells(1), {edge, {}, edge, {}});
  QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char('\n'))));
  // Inside, the selection colour.
  const QPoint mid = g.RowCells(1)[1].center() + QPoint(0, 8);
  QCOMPARE(img.pixelColor(QPoint(mid.x(), mid.y()) * kScale).rgb(), QColor(0xD2, 0xE7, 0xFB).rgb());
}

void TestGridHiDpi::footerCellOutline_data() {
  QTest::addColumn<int>("style");
  // Styles whose footer is not itself the outline's colour.
  QTest::newRow("style 1") << 1;
  QTest::newRow("style 2") << 2;
  QTest::newRow("style 3") << 3;
}

void TestGridHiDpi::footerCellOutline() {
  QFETCH(int, style);
  TStyledGrid g(style, false);
  hvvl::TVirtualList* footer = g.grid->FooterList();
  QVERIFY(footer->isVisible());
  const QImage img = Grab(footer);
  std::vector<QRect> cells, inner;
  for (int c = 0; c < footer->ColumnCount(); ++c) cells.push_back(footer->GetDisplayRect(0, c));
  QCOMPARE(cells.size(), size_t(3));
  // The cells' outline: the top and the left sides (the first cell's left and every bottom lie
  // under the footer's own border), the right side covered by the footer's column line.
  const QColor outline(0xF4, 0xF6, 0xF9);
  QStringList missing = MissingEdges(img, cells, {outline, {}, {}, QColor(0xEC, 0xE9, 0xD8)});
  missing << MissingEdges(img, {cells[1], cells[2]}, {{}, outline, {}, {}});
  QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char('\n'))));
}

void TestGridHiDpi::bareListHeaderAndBorder() {
  // A list without a header drawer of its own: the default header and the list's border.
  hvvl::TVirtualList list;
  list.resize(400, 200);
  list.SetHeaderHeight(30);
  list.SetDefaultNodeHeight(25);
  list.Colors().headerBackground = QColor(0xF0, 0xF0, 0xF0);
  list.Colors().gridLine = QColor(0xC0, 0xC8, 0xD0);
  list.Colors().border = QColor(0x80, 0x40, 0x20);
  list.SetGridLines(true, true);
  list.SetBorderVisible(true);
  list.SetBorderEdges(true, true, true, true);
  for (int i = 0; i < 3; ++i) {
    hvvl::TVLColumn c;
    c.caption = QStringLiteral("列%1").arg(i);
    c.width = 101;
    list.AddColumn(c);
  }
  list.SetRootNodeCount(3);
  list.show();
  QVERIFY(QTest::qWaitForWindowExposed(&list));
  const QImage img = Grab(&list);
  QStringList missing;
  std::vector<QRect> header, cells;
  for (int c = 0; c < 3; ++c) {
    header.emplace_back(list.ColumnLeft(c), 0, list.Column(c).width, list.HeaderHeight());
    for (int row = 0; row < 3; ++row) cells.push_back(list.GetDisplayRect(row, c));
  }
  missing << MissingEdges(img, header, {{}, {}, list.Colors().gridLine, list.Colors().gridLine});
  missing << MissingEdges(img, cells, {{}, {}, list.Colors().gridLine, list.Colors().gridLine});
  const QColor b = list.Colors().border;
  missing << MissingEdges(img, {list.rect().adjusted(0, 0, -1, -1)}, {b, b, b, b});
  QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char('\n'))));
}

int main(int argc, char** argv) {
  // The whole program runs on a screen scaled to 150 %.
  qputenv("QT_SCALE_FACTOR", "1.5");
  QApplication app(argc, argv);
  TestGridHiDpi t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_grid_hidpi.moc"
