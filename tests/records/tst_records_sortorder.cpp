// Header-click order of the payment-records view over a table of awkward keys: Chinese and ASCII
// names mixed, letters that differ only in case, a double-byte character whose second byte is an
// ASCII letter, prefixes, an empty name, a character GBK cannot encode, equal keys. The order must
// be the stable order of the text comparison the view has always used (GBK bytes, ASCII letters
// without case), or of the amounts, taken over the rows as they stood before the click.
#include <QtTest>
#include <algorithm>
#include <numeric>

#include "controls/hv_ControlKit.h"
#include "core/hv_Text.h"
#include "hostsim/HostSim.h"
#include "platform/win/hv_Win.h"
#include "tests/common/ModalDriver.h"
#include "tests/records/RecordsViewFixture.h"
#include "tests/common/ViewsFixture.h"
#include "views/f_FrmJKJLCXView.h"

namespace {

struct Row {
  const char* name;
  const char* certNo;
  double zfje;
  const char* ticket;
};

// 丄 乑 乤 亃 are 0x8141 0x815A 0x8161 0x817A in GBK: their second bytes read as A, Z, a, z.
const Row kRows[] = {
    {"张三", "110101199001011234", 10, "T01"},  {"李四", "11010119900101123x", 2.5, "t02"},
    {"abc", "11010119900101123X", 10, "T03"},   {"ABC", "e12345678", 100, "T04"},
    {"Abd", "E12345678", 0, "T05"},             {"张", "E1234567", 2.5, "T06"},
    {"张三丰", "110101199001011234", 10, "T07"}, {"王五", "", 0.01, "T08"},
    {"乤", "a", 10, "T09"},                    {"丄", "A", 2.5, "T10"},
    {"亃", "Z", 100, "T11"},                   {"乑", "z", 0, "T12"},
    {"a张", "张", 10, "T13"},                  {"A张", "1", 2.5, "T14"},
    {"张三", "11", 10, "T15"},                 {"", "110101199001011234", 0, "T16"},
    {"€", "€", 10, "T17"},                     {"A😀", "A😀", 2.5, "T18"},
    {"Z", "", 100, "T19"},                     {"王五", "A😁", 0.01, "T20"},
};

}  // namespace

class TestRecordsSortOrder : public QObject, recordstest::TRecordsViewFixture {
  Q_OBJECT
  void Query() {
    view->btnQuery->click();
    QVERIFY(QTest::qWaitFor([&] { return !view->tmrLoadData->isActive(); }, 15000));
    QCoreApplication::processEvents();
    QCOMPARE(Rows(), int(std::size(kRows)));
  }
  void ClickHeader(int column) {
    const QRect cell = view->Grid()->CellRect(0, column);
    QTest::mouseClick(List(), Qt::LeftButton, Qt::NoModifier, QPoint(cell.center().x(), List()->HeaderHeight() / 2));
  }
  // The tickets in the order a stable sort by the column gives the rows as they stand now.
  QStringList ExpectedOrder(int column, bool ascending) const {
    const QStringList keys = ColumnTexts(column), tickets = ColumnTexts(9);
    std::vector<int> order(size_t(keys.size()));
    std::iota(order.begin(), order.end(), 0);
    auto cmp = [&](int a, int b) {
      if (column == 10) {
        const double x = keys[a].toDouble(), y = keys[b].toDouble();
        return x < y ? -1 : (y < x ? 1 : 0);
      }
      return hv::GbkCompare(keys[a], keys[b], true);
    };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return ascending ? cmp(a, b) < 0 : cmp(a, b) > 0; });
    QStringList r;
    for (int i : order) r << tickets[i];
    return r;
  }

 private slots:
  void initTestCase() { hv::EnsureFonts(); }
  void init() {
    CreateHost();
    for (const Row& r : kRows) {
      const QString person = sim->AddPerson(hostsim::PersonSpec{.name = QString::fromUtf8(r.name), .certNo = QString::fromUtf8(r.certNo)});
      sim->AddPaymentRecord(hostsim::PaymentRecordSpec{.personKey = person, .periodFrom = QStringLiteral("2024-01-01"),
                                                       .periodTo = QStringLiteral("2024-03-31"), .zsje = r.zfje, .zfje = r.zfje,
                                                       .ticket = QString::fromUtf8(r.ticket), .state = 1, .payWay = 1,
                                                       .payDate = QStringLiteral("2024-04-02")});
    }
    OpenView();
  }
  void cleanup() { ReleaseAll(); }

  // Each click is checked against the rows as they stood before it, so the descending click and
  // the click on another column start from a sorted list; equal keys keep that order.
  void headerClicks_data() {
    QTest::addColumn<QList<int>>("columns");
    QTest::newRow("name") << QList<int>{1, 1};
    QTest::newRow("certificate number") << QList<int>{3, 3};
    QTest::newRow("ticket") << QList<int>{9, 9};
    QTest::newRow("paid amount") << QList<int>{10, 10};
    QTest::newRow("one column after another") << QList<int>{10, 1, 3, 1, 9, 1};
  }
  void headerClicks() {
    QFETCH(QList<int>, columns);
    Query();
    QVERIFY(ExpectedOrder(1, true) != ColumnTexts(9));  // the host's order is not the names' order
    int last = -1;
    bool ascending = true;
    for (int column : columns) {
      ascending = column == last ? !ascending : true;
      const QStringList expected = ExpectedOrder(column, ascending);
      ClickHeader(column);
      QCOMPARE(List()->SortColumn(), column);
      QCOMPARE(List()->SortDirection(), ascending ? hvvl::TVLSortDirection::Ascending : hvvl::TVLSortDirection::Descending);
      QCOMPARE(ColumnTexts(9), expected);
      last = column;
    }
  }

  // A new load between two clicks gives new rows: the second click sorts them, not the rows of
  // the first load.
  void sortAfterReload() {
    Query();
    QStringList expected = ExpectedOrder(1, true);
    ClickHeader(1);
    QCOMPARE(ColumnTexts(9), expected);
    QVERIFY(QFile::exists(hvtest::SaveGrab(view, QStringLiteral("records_sorted_by_name"))));
    Query();
    expected = ExpectedOrder(3, true);
    ClickHeader(3);
    QCOMPARE(ColumnTexts(9), expected);
  }
};

QTEST_MAIN(TestRecordsSortOrder)
#include "tst_records_sortorder.moc"
