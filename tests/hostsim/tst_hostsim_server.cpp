// The simulated tax server's rules, the test mode (injected failures, recorded calls), the
// files it writes (an .xls an independent reader opens, QR codes that decode, PDFs) and the
// schema migration.
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "hostsim/HostSim.h"
#include "tests/hostsim/HostSimTestUtil.h"
#include "hostsim/hs_Server.h"
#include "tests/common/ModalDriver.h"
#include "tests/common/Python.h"
#include "tests/common/QrCode.h"

using namespace hostsim;

namespace {
using hstest::Create;
using hstest::Q;
using hstest::W;

// Reads the text the manager stored for its latest operation. Call it straight after the call
// under test, because a later operation on the same manager replaces the text: the injection test
// gets "b" after two failures in a row. It holds a message after some successful calls too.
QString LastError(ISCJYTaxPayManager* m) { return Q(m->GetLastError()->GetErrorText()); }

// A small fixture: two persons, records of both report types, one paid.
struct Fixture {
  // Must stay declared before mgr. Members are built in declaration order and destroyed in
  // reverse, so the manager is created from a finished simulator and released before the simulator
  // goes away.
  std::unique_ptr<HostSim> sim = HostSim::Create();
  HvPtr<ISCJYTaxPayManager> mgr = Create<ISCJYTaxPayManager>(*sim);
  QString zhang, li, zhangQ1, zhangAnnual, liQ1, liPaid, xyZhang;
  Fixture() {
    sim->SetToday(QDate(2024, 4, 10));  // before the records' deadlines
    zhang = sim->AddPerson({.name = QStringLiteral("张三"), .certNo = "110101199003070011"});
    li = sim->AddPerson({.name = QStringLiteral("李四"), .certType = "208", .certNo = "A1234567"});
    xyZhang = sim->AddAgreement({.personKey = zhang, .bankName = QStringLiteral("中国银行"), .accountNo = "6216001"});
    // Zhang's quarter record is the one most tests pay. Its single arrears entry owes 1234.50 tax
    // plus 1.25 late fee, so a full payment comes to 1235.75; the tests below rely on these exact
    // figures.
    zhangQ1 = sim->AddTaxItem({.personKey = zhang, .reportType = 1, .periodFrom = "2024-01-01", .periodTo = "2024-03-31",
                               .arrears = {{.deadline = "2024-04-15", .tax = 1234.5, .lateFee = 1.25}}});
    zhangAnnual = sim->AddTaxItem({.personKey = zhang, .reportType = 2, .periodFrom = "2023-01-01", .periodTo = "2023-12-31",
                                   .arrears = {{.deadline = "2024-03-31", .tax = 100}}});
    // Li has no agreement in this fixture, so this record serves as the counterpart that cannot be
    // paid by agreement.
    liQ1 = sim->AddTaxItem({.personKey = li, .reportType = 1, .periodFrom = "2024-01-01", .periodTo = "2024-03-31",
                            .arrears = {{.deadline = "2024-04-15", .tax = 50}}});
    // Paid on both levels: the tax item and its one arrears entry carry status 1. A query without
    // status codes leaves this record out.
    liPaid = sim->AddTaxItem({.personKey = li, .reportType = 1, .periodFrom = "2024-04-01", .periodTo = "2024-06-30",
                              .status = 1, .arrears = {{.deadline = "2024-07-15", .tax = 10, .status = 1}}});
  }
  // Runs a query with the given filters and loads the arrears of what it finds. Defaults mean no
  // filter: 0 for the report type, empty strings for name, number and period, and an empty code
  // list for the unpaid records. The result is null when the query itself fails and an empty list
  // when nothing matches.
  HvPtr<ISCJYTaxPayItems> Query(int bblb = 0, const QString& xm = {}, const QString& zzhm = {}, const QString& from = {},
                                const QString& to = {}, std::vector<int32_t> codes = {}) {
    auto c = mgr->CreateCondition();
    c->SetBBLB(bblb);
    c->SetXM(W(xm));
    c->SetZZHM(W(zzhm));
    c->SetSKSSQQ(W(from));
    c->SetSKSSQZ(W(to));
    c->SetCodeList(codes);
    HvPtr<ISCJYTaxPayItems> items;
    if (mgr->QueryTaxPayItems(items, c.get(), nullptr) == -1) return {};
    // The query alone does not complete the records: the arrears come from this second call, and
    // the tests read amounts and instalments from them.
    mgr->FetchQSXX(items.get(), nullptr);
    return items;
  }
  // Finds one record by key through a new query, or gives null if the key is absent. Two calls
  // with the same key give separate objects, so a test can trim the instalments of one without
  // touching the other. Each call also shows the state stored at that moment, which makes it the
  // way to check that an operation reached the database.
  HvPtr<ISCJYTaxPayItem> Item(const QString& key) {
    // The three status codes cover unpaid (0), paid (1) and undetermined (6) records. With an
    // empty list, paid records such as liPaid would not be found.
    auto items = Query(0, {}, {}, {}, {}, {0, 1, 6});
    for (int i = 0; i < items->GetCount(); ++i)
      if (Q(items->GetTaxPayItem(i)->GetFieldText(u"KEY")) == key) return items->GetTaxPayItem(i);
    return {};
  }
  // Wraps records for the manager calls that take a list. The list refers to the very objects
  // passed in, so a test can read the results of FetchSFXY or PayBySFXY from its own pointers
  // afterwards.
  HvPtr<ISCJYTaxPayItems> ListOf(std::initializer_list<HvPtr<ISCJYTaxPayItem>> items) {
    auto l = mgr->CreateTaxPayItems();
    for (auto& i : items) l->Add(i.get());
    return l;
  }
};

// Collects the keys in list order. A null list gives the same empty result as a list without
// entries, so a caller that must tell the two apart checks the pointer first.
QStringList Keys(ISCJYTaxPayItems* items) {
  QStringList k;
  for (int i = 0; items && i < items->GetCount(); ++i) k << Q(items->GetTaxPayItem(i)->GetFieldText(u"KEY"));
  return k;
}

using hvtest::DecodeQr;

using hvtest::Python;
}  // namespace

// The tests drive the manager interfaces as a host client would, then check the outcome in three
// places: the returned objects, the simulator's records of calls and shown files, and the database
// itself. Most start from a new Fixture, so no payment or injected failure carries over from one
// test to the next. The two schema tests prepare their own database file instead.
class TestHostSimServer : public QObject {
  Q_OBJECT

 private slots:
  // The rows name fixture fields instead of keys, because the keys exist only once the Fixture of
  // the running test has been built. The column names here must match the QFETCH names in the
  // test.
  void queryFiltersByCondition_data() {
    QTest::addColumn<int>("bblb");
    QTest::addColumn<QString>("xm");
    QTest::addColumn<QString>("zzhm");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QList<int>>("codes");
    QTest::addColumn<QStringList>("expected");  // fixture field names
    QTest::newRow("all, unpaid only") << 0 << "" << "" << "" << "" << QList<int>{} << QStringList{"zhangQ1", "zhangAnnual", "liQ1"};
    QTest::newRow("codes 0 and 1 list paid") << 0 << "" << "" << "" << "" << QList<int>{0, 1}
                                             << QStringList{"zhangQ1", "zhangAnnual", "liQ1", "liPaid"};
    QTest::newRow("advance only") << 1 << "" << "" << "" << "" << QList<int>{} << QStringList{"zhangQ1", "liQ1"};
    QTest::newRow("annual only") << 2 << "" << "" << "" << "" << QList<int>{} << QStringList{"zhangAnnual"};
    QTest::newRow("name") << 0 << QStringLiteral("张") << "" << "" << "" << QList<int>{} << QStringList{"zhangQ1", "zhangAnnual"};
    // Shows two things at once: the number may be a fragment, and case is ignored, as "a123" finds
    // "A1234567". Li's paid record has the same number but stays out, since no status codes are
    // given.
    QTest::newRow("cert number any case") << 0 << "" << "a123" << "" << "" << QList<int>{} << QStringList{"liQ1"};
    // Both quarter records, 2024-01-01 to 2024-03-31, lie inside the range. The annual record
    // starts in 2023 and falls outside it.
    QTest::newRow("period range") << 0 << "" << "" << "2024-01-01" << "2024-05-31" << QList<int>{} << QStringList{"zhangQ1", "liQ1"};
    QTest::newRow("nothing") << 0 << QStringLiteral("王") << "" << "" << "" << QList<int>{} << QStringList{};
  }
  void queryFiltersByCondition() {
    QFETCH(int, bblb);
    QFETCH(QString, xm);
    QFETCH(QString, zzhm);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QList<int>, codes);
    QFETCH(QStringList, expected);
    Fixture f;
    QMap<QString, QString> names{{"zhangQ1", f.zhangQ1}, {"zhangAnnual", f.zhangAnnual}, {"liQ1", f.liQ1}, {"liPaid", f.liPaid}};
    QStringList want;
    // Translates field names to keys in the order given. The comparison below is sensitive to
    // order, so the rows also fix the order in which the query lists records.
    for (auto& e : expected) want << names[e];
    auto items = f.Query(bblb, xm, zzhm, from, to, std::vector<int32_t>(codes.begin(), codes.end()));
    // Needed before the comparison: Keys turns a null list into an empty one, so the "nothing" row
    // would otherwise pass on a failed query.
    QVERIFY(items);
    QCOMPARE(Keys(items.get()), want);
    QCOMPARE(f.sim->CountCalls("QueryTaxPayItems"), 1);
    // The recorded arguments must carry the period filter exactly as it was set. With no period
    // given the expected text is "SKSSQQ=;SKSSQZ=", so empty filters are recorded as well.
    for (const auto& c : f.sim->Calls())
      if (c.op == "QueryTaxPayItems") QVERIFY(c.args.join("").contains("SKSSQQ=" + from + ";SKSSQZ=" + to));
  }

  void recordsCarryTheirArrearsAndPerson() {
    Fixture f;
    auto it = f.Item(f.zhangQ1);
    QVERIFY(it);
    QCOMPARE(Q(it->GetXM()), QStringLiteral("张三"));
    QCOMPARE(it->GetBBLB(), 1);
    auto q = it->GetQSXX();
    QCOMPARE(q->GetCount(), 1);
    QCOMPARE(Q(q->GetQSXXItem(0)->GetEntryJKQX()), QString("2024-04-15"));
    // Raw amounts are integers in ten-thousandths: 1234.5 * 10000 = 12345000, and the late fee
    // 1.25 gives 12500. The text field further down shows the same tax as "1234.5", without
    // trailing zeros.
    QCOMPARE(q->GetYBTYE().raw, 12345000);
    QCOMPARE(q->GetZNJ().raw, 12500);
    QCOMPARE(Q(it->GetFieldText(u"YBTYE")), QString("1234.5"));
    auto nsr = Create<ITaxNsrManager>(*f.sim);
    auto person = nsr->GetNsrItem(it->GetNsrKey());
    QCOMPARE(Q(person->GetZZHM()), QString("110101199003070011"));
    // The fixture gives no search key, so the simulator derives it from the name: the pinyin
    // initials of Zhang San are ZS.
    QCOMPARE(Q(person->GetSearchKey()), QString("ZS"));
    // An unknown key gives a null person, so callers have to test the result before using it.
    QVERIFY(!nsr->GetNsrItem(u"nobody"));
    QCOMPARE(nsr->GetNsrList()->GetCount(), 2);
    auto dec = Create<ISCJYDecFeedManager>(*f.sim);
    QCOMPARE(Q(dec->GetBBLBName(2)), QStringLiteral("年度汇算清缴"));
    QCOMPARE(Q(f.mgr->GetJKZTName(6)), QStringLiteral("缴款状态不明"));
  }

  void arrearsStatusAndGroups() {
    Fixture f;
    // Three entries in three groups, with A1 naming A as its parent. Two entries are left at the
    // default status and one is 6, so the test can see how a mixed list is summed up.
    QString key = f.sim->AddTaxItem({.personKey = f.zhang, .periodFrom = "2024-01-01", .periodTo = "2024-03-31",
                                     .arrears = {{.groupKey = "A", .deadline = "2024-04-15", .tax = 1},
                                                 {.groupKey = "B", .deadline = "2024-04-10", .tax = 2},
                                                 {.groupKey = "A1", .parentKey = "A", .deadline = "2024-04-20", .tax = 3, .status = 6}}});
    auto q = f.Item(key)->GetQSXX();
    QCOMPARE(q->GetCount(), 3);
    QCOMPARE(Q(q->GetQSXXItem(2)->GetParentKey()), QString("A"));
    // One undetermined entry is enough to make the whole list read 6, although the other two are
    // not in that state.
    QCOMPARE(q->GetStatus(), 6);
    // The total covers all three entries, whatever their status: 1 + 2 + 3 = 6, which is 60000 in
    // ten-thousandths.
    QCOMPARE(q->GetYBTYE().raw, 60000);
    // Assign gives the copy its own entry list.
    auto copy = f.mgr->CreateTaxPayItem();
    auto orig = f.Item(key);
    copy->Assign(orig.get());
    // Deleting from the original is the actual check: if Assign shared the entry list, the copy
    // would also drop from 3 to 2.
    orig->GetQSXX()->Delete(0);
    QCOMPARE(copy->GetQSXX()->GetCount(), 3);
    QCOMPARE(orig->GetQSXX()->GetCount(), 2);
  }

  // The payment ways as the calls in these tests use them: 1 agreement, 2 card network, 3 bank
  // voucher, 4 scan code, and 0 for none chosen. An empty reason means the record must be payable;
  // otherwise the text is a fragment the error message has to contain.
  void checkPayableNamesThePersonAndTheReason_data() {
    QTest::addColumn<QString>("which");
    QTest::addColumn<int>("way");
    QTest::addColumn<QString>("reason");
    QTest::newRow("payable by voucher") << "zhangQ1" << 3 << "";
    QTest::newRow("paid") << "liPaid" << 3 << QStringLiteral("已缴款成功");
    QTest::newRow("no agreement") << "liQ1" << 1 << QStringLiteral("三方协议");
    QTest::newRow("agreement chosen") << "zhangQ1" << 1 << "";
    QTest::newRow("no way") << "zhangQ1" << 0 << QStringLiteral("缴款方式");
    QTest::newRow("undetermined") << "undetermined" << 2 << QStringLiteral("缴款状态不明");
    QTest::newRow("nothing owed") << "zero" << 2 << QStringLiteral("没有需要缴纳的税款");
  }
  void checkPayableNamesThePersonAndTheReason() {
    QFETCH(QString, which);
    QFETCH(int, way);
    QFETCH(QString, reason);
    Fixture f;
    // The names "undetermined" and "zero" give an empty key here. Their records are added just
    // below, because the shared fixture has none in those states.
    QString key = which == "zhangQ1" ? f.zhangQ1 : which == "liPaid" ? f.liPaid : which == "liQ1" ? f.liQ1 : QString();
    if (which == "undetermined")
      key = f.sim->AddTaxItem({.personKey = f.li, .status = 6, .arrears = {{.deadline = "2024-04-15", .tax = 5}}});
    if (which == "zero") key = f.sim->AddTaxItem({.personKey = f.li, .arrears = {{.deadline = "2024-04-15", .tax = 0}}});
    auto it = f.Item(key);
    QVERIFY(it);
    // Payment by agreement needs one selected on the record. Downloading the agreements selects
    // Zhang's single one without further action. The "no agreement" row skips the download, and Li
    // has none to find.
    if (way == 1 && which == "zhangQ1") {
      f.mgr->FetchSFXY(f.ListOf({it}).get(), nullptr);
      QCOMPARE(Q(it->GetSFXYDJUUID()), f.xyZhang);
    }
    it->SetJKFS(way);
    int r = f.mgr->CheckPayable(it.get(), nullptr);
    if (reason.isEmpty()) {
      QCOMPARE(r, 0);
    } else {
      QCOMPARE(r, -1);
      QVERIFY2(LastError(f.mgr.get()).contains(reason), qPrintable(LastError(f.mgr.get())));
      // The message must name the taxpayer as well as the reason, so that a user who submits
      // several records can tell which one was refused.
      QVERIFY(LastError(f.mgr.get()).contains(Q(it->GetXM())));
    }
  }

  // Takes one payable and one unpayable record through download and payment, then checks the
  // partial result in the message, on the item, in the tax item status and in the payment record.
  void agreementPaymentMarksPaidAndWritesRecords() {
    Fixture f;
    auto it = f.Item(f.zhangQ1);
    auto liIt = f.Item(f.liQ1);
    auto list = f.ListOf({it, liIt});
    // The download succeeds for the whole list even though Li has no agreement; his list simply
    // stays empty. A missing agreement becomes an error at payment.
    QCOMPARE(f.mgr->FetchSFXY(list.get(), nullptr), 0);
    QCOMPARE(it->GetSFXYList()->GetCount(), 1);
    QCOMPARE(Q(it->GetSFXYList()->GetSFXYItem(0)->GetBankName()), QStringLiteral("中国银行"));
    QCOMPARE(liIt->GetSFXYList()->GetCount(), 0);
    // A second simulator, independent of the first, shows the state before any download: the
    // agreement exists on the server, but the record does not carry it yet.
    Fixture fresh;
    QCOMPARE(fresh.Item(fresh.zhangQ1)->GetSFXYList()->GetCount(), 0);  // nothing downloaded yet
    // The host keeps downloaded agreements: later queries carry them.
    QCOMPARE(f.Item(f.zhangQ1)->GetSFXYList()->GetCount(), 1);
    QCOMPARE(Q(f.Item(f.zhangQ1)->GetSFXYDJUUID()), f.xyZhang);
    // One payable, one without agreement: the first is paid, the failure names the other.
    QCOMPARE(f.mgr->PayBySFXY(list.get(), nullptr), -1);
    // The return value -1 does not mean that nothing happened. Zhang's payment stands and is
    // reported as one success in the same message that names Li, so a caller has to read the text
    // or the statuses after a failure.
    QVERIFY(LastError(f.mgr.get()).contains(QStringLiteral("缴款成功1笔")));
    QVERIFY(LastError(f.mgr.get()).contains(QStringLiteral("李四")));
    QCOMPARE(f.sim->TaxItemStatus(f.zhangQ1), 1);
    QCOMPARE(f.sim->TaxItemStatus(f.liQ1), 0);
    // The payment also updates the item object that was passed in, so no refresh is needed here,
    // unlike with orders paid later through a token.
    QCOMPARE(it->GetJKZT(), 1);
    QSqlQuery q(f.sim->Database());
    QVERIFY(q.exec("SELECT zsje, znj, zfje, state, pay_way, name FROM payment_records WHERE item_key = '" + f.zhangQ1 + "'"));
    QVERIFY(q.next());
    // The table stores ten-thousandths too. Column 2 is the amount paid, tax plus late fee:
    // 12345000 + 12500 = 12357500.
    QCOMPARE(q.value(0).toLongLong(), 12345000LL);
    QCOMPARE(q.value(2).toLongLong(), 12357500LL);
    QCOMPARE(q.value(3).toInt(), 1);
    QCOMPARE(q.value(4).toInt(), 1);
    QCOMPARE(q.value(5).toString(), QStringLiteral("张三"));
    // Paying again is refused.
    QCOMPARE(f.mgr->PayBySFXY(f.ListOf({it}).get(), nullptr), -1);
    QVERIFY(LastError(f.mgr.get()).contains(QStringLiteral("不能重复缴款")));
  }

  void cardNetworkOrderPaidOnceThroughItsToken() {
    Fixture f;
    auto it = f.Item(f.zhangQ1);
    it->SetJKFS(2);
    HvWStr content;
    QCOMPARE(f.mgr->PayByCardNetwork(it.get(), content, nullptr), 0);
    // For the card network the returned content is the token itself. For scan codes the token is
    // wrapped in an address and has to be cut out.
    const QString token = Q(content);
    QVERIFY(token.size() >= 16);
    PayOrderInfo o;
    QVERIFY(f.sim->FindOrderByToken(token, o));
    QCOMPARE(o.name, QStringLiteral("张三"));
    QCOMPARE(o.periodTo, QString("2024-03-31"));
    // The order total is a plain number, not a raw amount: 1234.5 + 1.25 = 1235.75. It includes
    // the late fee.
    QCOMPARE(o.total, 1235.75);
    QCOMPARE(o.state, 0);
    // The open order blocks a second payment until it is paid or voided.
    QCOMPARE(f.mgr->CheckPayable(it.get(), nullptr), -1);
    QVERIFY(LastError(f.mgr.get()).contains(QStringLiteral("支付订单管理")));
    QString err;
    QVERIFY(f.sim->MarkOrderPaidByToken(token, &err));
    // A token works once. The second attempt must fail with a text that says it was used, distinct
    // from the text for a token that was never issued.
    QVERIFY(!f.sim->MarkOrderPaidByToken(token, &err));
    QVERIFY(err.contains(QStringLiteral("已使用")));
    QVERIFY(!f.sim->MarkOrderPaidByToken("unknown", &err));
    QVERIFY(err.contains(QStringLiteral("无效")));
    // Marking the order paid changes the server's side only. The item object held by the client
    // still reads 0 and learns of the payment through the feedback and refresh calls that follow.
    QCOMPARE(it->GetJKZT(), 0);
    it->SetPayFeedback(5);
    QCOMPARE(f.mgr->UpdatePayFeedback(it.get(), nullptr), 0);
    QCOMPARE(f.mgr->RefreshPayStatus(it.get(), nullptr), 0);
    QCOMPARE(it->GetJKZT(), 1);
  }

  // A card-network or scan-code order for one instalment of a record with two: once it is paid,
  // the record that carried that instalment reads as paid after the refresh, though the tax item
  // still has the other one open; a record carrying the open one still reads as to be paid.
  void statusAfterPaymentIsThatOfThePaidInstalment_data() {
    QTest::addColumn<int>("way");
    QTest::newRow("card network") << 2;
    QTest::newRow("scan code") << 4;
  }
  void statusAfterPaymentIsThatOfThePaidInstalment() {
    QFETCH(int, way);
    Fixture f;
    const QString key = f.sim->AddTaxItem({.personKey = f.zhang, .periodFrom = "2024-04-01", .periodTo = "2024-06-30",
                                           .arrears = {{.groupKey = "G1", .deadline = "2024-07-15", .tax = 300},
                                                       {.groupKey = "G2", .deadline = "2024-10-15", .tax = 200}}});
    // Two separate objects for the same stored record. Each keeps a different instalment below, as
    // if two payment sets had split the record between them.
    auto first = f.Item(key), second = f.Item(key);
    first->GetQSXX()->Delete(1);   // the payment set carries the first instalment
    second->GetQSXX()->Delete(0);  // and another one the second
    first->SetJKFS(way);
    QString token;
    if (way == 2) {
      HvWStr content;
      QCOMPARE(f.mgr->PayByCardNetwork(first.get(), content, nullptr), 0);
      token = Q(content);
    } else {
      QCOMPARE(f.mgr->CreateQRCodes(f.ListOf({first}).get(), nullptr), 0);
      // The decoded text is an address followed by "=" and the token. section with index 1 returns
      // everything after the first "=", so this relies on no earlier "=" in the address.
      token = DecodeQr(Q(first->GetQRCodeData())).section('=', 1);
    }
    // Not paid yet: the refresh says so.
    QCOMPARE(f.mgr->RefreshPayStatus(first.get(), nullptr), 0);
    // This refresh comes after the order was issued and before it was paid: an open order alone
    // must not make the record read as paid.
    QCOMPARE(first->GetJKZT(), 0);
    PayOrderInfo o;
    QVERIFY(f.sim->FindOrderByToken(token, o));
    // The order covers just the instalment left on the passed object: 300, not the 500 the whole
    // record owes.
    QCOMPARE(o.total, 300.0);
    QString err;
    QVERIFY2(f.sim->MarkOrderPaidByToken(token, &err), qPrintable(err));
    QCOMPARE(f.sim->TaxItemStatus(key), 0);  // the second instalment is still open
    first->SetPayFeedback(5);
    QCOMPARE(f.mgr->UpdatePayFeedback(first.get(), nullptr), 0);
    QCOMPARE(f.mgr->RefreshPayStatus(first.get(), nullptr), 0);
    QCOMPARE(first->GetJKZT(), 1);
    QCOMPARE(Q(f.mgr->GetJKZTName(first->GetJKZT())), QStringLiteral("缴款成功"));
    // The second object belongs to the same tax item, yet its instalment is still open. A refresh
    // that looked at the whole item or at its latest order would give both objects the same
    // answer.
    QCOMPARE(f.mgr->RefreshPayStatus(second.get(), nullptr), 0);
    QCOMPARE(second->GetJKZT(), 0);
    // A fresh query lists the record with only the open instalment.
    auto again = f.Item(key);
    QCOMPARE(again->GetQSXX()->GetCount(), 1);
    QCOMPARE(Q(again->GetQSXX()->GetQSXXItem(0)->GetGroupKey()), QString("G2"));
  }

  // The host's listener hears the server's own text after each operation that changed stored
  // state, and nothing after refusals or reads.
  void resultListenerHearsStateChanges() {
    Fixture f;
    QTemporaryDir dir;
    // Printing the bank voucher below writes a PDF, so the simulator gets a folder that is removed
    // at the end of the test.
    f.sim->SetTempDir(dir.path());
    QStringList heard;
    // Each notification is kept as "operation|text", which lets one comparison check both the
    // source and the wording.
    f.sim->SetResultListener([&](const QString& op, const QString& text) { heard << op + "|" + text; });
    auto zhang = f.Item(f.zhangQ1);
    QCOMPARE(f.mgr->FetchSFXY(f.ListOf({zhang}).get(), nullptr), 0);
    QCOMPARE(heard, QStringList());
    zhang->SetJKFS(1);
    QCOMPARE(f.mgr->PayBySFXY(f.ListOf({zhang}).get(), nullptr), 0);
    QCOMPARE(heard, QStringList{QStringLiteral("PayBySFXY|缴款成功1笔，共计1235.75元。")});
    QCOMPARE(f.mgr->PayBySFXY(f.ListOf({zhang}).get(), nullptr), -1);  // refused: nothing heard
    QCOMPARE(heard.size(), 1);
    auto annual = f.Item(f.zhangAnnual);
    annual->SetJKFS(3);
    QCOMPARE(f.mgr->PrintBankVoucher(f.ListOf({annual}).get(), nullptr), 0);
    // value(1) gives an empty string when the entry is missing, so a notification that never came
    // shows up as a failed comparison instead of an index assertion.
    QCOMPARE(heard.value(1), QStringLiteral("PrintBankVoucher|已开具银行端缴税凭证1张。"));
    HvPtr<ISCJYPayOrderItems> orders;
    auto oc = f.mgr->CreateCondition();
    QCOMPARE(f.mgr->QueryPayOrders(orders, oc.get(), nullptr), 0);
    // The voucher created the one open order found here. The agreement payment before it left no
    // open order behind.
    QCOMPARE(orders->GetCount(), 1);
    const QString ticket = Q(orders->GetPayOrderItem(0)->GetDZSPH());
    QCOMPARE(f.mgr->VoidPayOrders(orders.get(), nullptr), 0);
    QCOMPARE(heard.value(2), QStringLiteral("VoidPayOrders|电子税票号%1：作废成功。").arg(ticket));
    QCOMPARE(f.mgr->VoidPayOrders(orders.get(), nullptr), -1);  // already voided
    QCOMPARE(heard.size(), 3);
    auto li = f.Item(f.liQ1);
    li->SetJKFS(2);
    HvWStr content;
    QCOMPARE(f.mgr->PayByCardNetwork(li.get(), content, nullptr), 0);
    QCOMPARE(heard.size(), 3);  // an order issued is not a payment
    QVERIFY(f.sim->MarkOrderPaidByToken(Q(content)));
    // The notification comes when the order is marked paid, under the name MarkOrderPaid. The
    // amount is written with two decimals: Li owes 50 and no late fee, so the text says 50.00.
    QCOMPARE(heard.value(3), QStringLiteral("MarkOrderPaid|缴款成功1笔，共计50.00元。"));
    QVERIFY(!f.sim->MarkOrderPaidByToken(Q(content)));
    QCOMPARE(heard.size(), 4);
  }

  void qrCodesDecodeToTheIssuedContent() {
    Fixture f;
    // The prefix must be set before the codes are created, because it becomes part of the content
    // encoded in the picture.
    f.sim->SetQRAddressPrefix("http://127.0.0.1:5555/dkdj/api/scjy/smjk?content=");
    auto it = f.Item(f.liQ1);
    it->SetJKFS(4);
    QCOMPARE(f.mgr->CreateQRCodes(f.ListOf({it}).get(), nullptr), 0);
    QVERIFY(!LastError(f.mgr.get()).isEmpty());  // a text for the user also on success
    // Keeps the code as a picture for viewing by eye. The test's result does not depend on this
    // file; the next line decodes the data again.
    QImage::fromData(QByteArray::fromBase64(Q(it->GetQRCodeData()).toLatin1()), "PNG").save(hvtest::OutputDir("screens") + "/hostsim_qrcode.png");
    const QString decoded = DecodeQr(Q(it->GetQRCodeData()));
    QVERIFY2(decoded.startsWith("http://127.0.0.1:5555/dkdj/api/scjy/smjk?content="), qPrintable(decoded));
    PayOrderInfo o;
    // The prefix contains a single "=", at its end, so everything after the first "=" is the
    // token.
    QVERIFY(f.sim->FindOrderByToken(decoded.section('=', 1), o));
    QCOMPARE(o.payWay, 4);
    QCOMPARE(o.name, QStringLiteral("李四"));
  }

  void deferralOperations() {
    Fixture f;
    QString deferred = f.sim->AddTaxItem({.personKey = f.zhang, .periodFrom = "2024-01-01", .periodTo = "2024-03-31", .delayFlag = "Y",
                                          .arrears = {{.deadline = "2024-04-15", .tax = 300}}});
    QString notice = f.sim->AddTaxItem({.personKey = f.li, .delayNotice = QStringLiteral("您有未处理的缓缴事项，请确认。"),
                                        .arrears = {{.deadline = "2024-04-15", .tax = 3}}});
    // One record under the deferral policy, one that carries a notice, and one ordinary record;
    // the calls below combine them.
    auto d = f.Item(deferred), n = f.Item(notice), plain = f.Item(f.zhangQ1);
    QCOMPARE(f.mgr->PreCheckDelayPay(f.ListOf({d, plain}).get(), nullptr), 0);
    // Result 5 is neither success nor the usual failure -1: the list holds a record with a notice,
    // and the notice becomes the message text. The notice is found although the record is second
    // in the list.
    QCOMPARE(f.mgr->PreCheckDelayPay(f.ListOf({plain, n}).get(), nullptr), 5);
    QCOMPARE(LastError(f.mgr.get()), QStringLiteral("您有未处理的缓缴事项，请确认。"));
    // The deferral details are null until FetchDelayPayInfo has run. After it, ordinary records
    // have them as well, with the flag "N", so null means not loaded rather than not deferred.
    QVERIFY(!d->GetDelayPayInfo());
    QCOMPARE(f.mgr->FetchDelayPayInfo(f.ListOf({d, plain}).get(), nullptr), 0);
    QCOMPARE(Q(d->GetDelayPayInfo()->GetDelayFlag()), QString("Y"));
    QCOMPARE(Q(plain->GetDelayPayInfo()->GetDelayFlag()), QString("N"));
    QCOMPARE(f.mgr->ApplyDelayPay(f.ListOf({d}).get(), nullptr), 0);
    // The new date is three months after the old deadline: 2024-04-15 becomes 2024-07-15. The next
    // line reads it from a new query, which shows that it was stored.
    QVERIFY(LastError(f.mgr.get()).contains(QStringLiteral("缓缴至2024-07-15")));
    QCOMPARE(Q(f.Item(deferred)->GetQSXX()->GetQSXXItem(0)->GetDeferredUntil()), QString("2024-07-15"));
    QCOMPARE(f.mgr->ApplyDelayPay(f.ListOf({plain}).get(), nullptr), -1);  // not under the policy
    // Declining needs a reason and stores it.
    QCOMPARE(f.mgr->DeclineDelayPay(f.ListOf({plain}).get(), nullptr), -1);
    plain->SetJsyyDm(u"02");
    plain->SetJsyyBz(u"资金充足");
    QCOMPARE(f.mgr->DeclineDelayPay(f.ListOf({plain}).get(), nullptr), 0);
    QSqlQuery q(f.sim->Database());
    // Reads the table directly, because the item object already holds the reason the test set and
    // would prove nothing about storage.
    QVERIFY(q.exec("SELECT jsyy_dm, jsyy_bz FROM tax_items WHERE key = '" + f.zhangQ1 + "'") && q.next());
    QCOMPARE(q.value(1).toString(), QStringLiteral("资金充足"));
  }

  void enterpriseSizeAndDefaults() {
    Fixture f;
    auto yj = Create<ISCJYYJSBManager>(*f.sim);
    HvPtr<ISCJYEnterpriseSize> size;
    // An unknown size is a successful query with a null result. Callers must keep the two apart:
    // -1 means the query failed, null means nothing is on file.
    QCOMPARE(yj->QueryEnterpriseSize(u"2024-01-01", u"2024-03-31", size, nullptr), 0);
    QVERIFY(!size);
    f.sim->SetEnterpriseSize("000000000052", 2024);
    QCOMPARE(yj->QueryEnterpriseSize(u"2024-01-01", u"2024-03-31", size, nullptr), 0);
    QCOMPARE(Q(size->GetQyhxlxDm()), QString("000000000052"));
    // The size is stored per year, taken from the period asked for. Nothing is stored for 2023,
    // and the pointer still holding the 2024 result must be reset to null.
    QCOMPARE(yj->QueryEnterpriseSize(u"2023-01-01", u"2023-03-31", size, nullptr), 0);
    QVERIFY(!size);
    f.sim->InjectResult("QueryEnterpriseSize", -1, QStringLiteral("企业划型信息查询失败。"));
    QCOMPARE(yj->QueryEnterpriseSize(u"2024-01-01", u"2024-03-31", size, nullptr), -1);
    // The error is read from the manager that made the call, here yj and not the fixture's payment
    // manager.
    QCOMPARE(Q(yj->GetLastError()->GetErrorText()), QStringLiteral("企业划型信息查询失败。"));
    f.sim->SetDefaultPeriod("2024-01", "2024-03");
    HvWStr s, e;
    Create<IHDXXManager>(*f.sim)->GetDefaultPeriod(f.sim->CurrentAgent(), s, e);
    QCOMPARE(Q(s), QString("2024-01"));
    QCOMPARE(Q(e), QString("2024-03"));
    f.sim->SetLoginKind(3);
    QCOMPARE(Create<IDKDJSystemManager>(*f.sim)->GetLoginKind(), 3);
    auto company = Create<IDKDJCompanyManager>(*f.sim);
    // The simulator starts with one agent, at index 0. An unknown key gives -1, not 0, so it
    // cannot be mistaken for the first agent.
    QCOMPARE(company->GetAgentList()->GetAgentIndex(u"10111010500000000001"), 0);
    QCOMPARE(company->GetAgentList()->GetAgentIndex(u"x"), -1);
  }

  void injectedFailureReachesGetLastErrorOnce() {
    Fixture f;
    // An injected result replaces the outcome of the next call with that name and is then used up,
    // so the same query succeeds right afterwards.
    f.sim->InjectResult("QueryTaxPayItems", -1, QStringLiteral("网络连接超时，请稍后重试。"));
    auto c = f.mgr->CreateCondition();
    HvPtr<ISCJYTaxPayItems> items;
    QCOMPARE(f.mgr->QueryTaxPayItems(items, c.get(), nullptr), -1);
    QCOMPARE(LastError(f.mgr.get()), QStringLiteral("网络连接超时，请稍后重试。"));
    // Even a failed query hands back a list, empty but not null, so code that loops over the
    // result without checking still works.
    QVERIFY(items && items->GetCount() == 0);
    QCOMPARE(f.mgr->QueryTaxPayItems(items, c.get(), nullptr), 0);
    QCOMPARE(items->GetCount(), 3);
    // Injected results for one operation are queued: the first call takes "a", the second "b", and
    // the third runs normally.
    f.sim->InjectResult("FetchQSXX", -1, "a");
    f.sim->InjectResult("FetchQSXX", -1, "b");
    QCOMPARE(f.mgr->FetchQSXX(items.get(), nullptr), -1);
    QCOMPARE(f.mgr->FetchQSXX(items.get(), nullptr), -1);
    QCOMPARE(LastError(f.mgr.get()), QString("b"));
    QCOMPARE(f.mgr->FetchQSXX(items.get(), nullptr), 0);
    // Calls answered by an injected failure are counted like the others: two failures and one
    // success make 3.
    QCOMPARE(f.sim->CountCalls("FetchQSXX"), 3);
    f.sim->ClearCalls();
    QCOMPARE(f.sim->CountCalls("FetchQSXX"), 0);
  }

  void paymentRecordsAndOrders() {
    Fixture f;
    // The three records differ in what the filters look at: T1 and T2 have the same period but
    // different persons and report types, while T3 is from 2023 and has a name but no person key.
    f.sim->AddPaymentRecord({.personKey = f.zhang, .periodFrom = "2024-01-01", .periodTo = "2024-03-31", .zsje = 9, .zfje = 9,
                             .ticket = "T1", .payDate = "2024-04-02"});
    f.sim->AddPaymentRecord({.personKey = f.li, .periodFrom = "2024-01-01", .periodTo = "2024-03-31", .reportType = 2,
                             .zsje = 10, .ticket = "T2", .state = 0, .payWay = 3});
    f.sim->AddPaymentRecord({.name = QStringLiteral("王五"), .certNo = "X9", .periodFrom = "2023-01-01", .periodTo = "2023-12-31",
                             .ticket = "T3"});
    auto c = f.mgr->CreateCondition();
    c->SetSKSSQQ(u"2024-01-01");
    c->SetSKSSQZ(u"2024-12-31");
    HvPtr<ISCJYJKJLCXItems> recs;
    QCOMPARE(f.mgr->QueryPaymentRecords(recs, c.get(), nullptr), 0);
    QCOMPARE(recs->GetCount(), 2);
    auto r0 = recs->GetJKJLCXItem(0);
    QCOMPARE(Q(r0->GetZSJE()), QString("9.00"));
    QCOMPARE(Q(r0->GetZFZTMC()), QStringLiteral("缴款成功"));
    // T1 was added without a payment way or state, so this line and the one before it also fix the
    // defaults: paid successfully, by agreement.
    QCOMPARE(Q(r0->GetJKFSMC()), QStringLiteral("三方协议缴款"));
    QCOMPARE(Q(r0->GetPersonInfo()->GetZZLX()), QStringLiteral("居民身份证"));
    c->SetBBLB(2);
    QCOMPARE(f.mgr->QueryPaymentRecords(recs, c.get(), nullptr), 0);
    QCOMPARE(recs->GetCount(), 1);
    // The condition object is reused, so each filter has to be reset before the next one is tried;
    // 0 means every report type again.
    c->SetBBLB(0);
    c->SetNsrKey(W(f.zhang));
    QCOMPARE(f.mgr->QueryPaymentRecords(recs, c.get(), nullptr), 0);
    QCOMPARE(recs->GetCount(), 1);
    c->SetSKSSQQ(u"2023-01-01");
    c->SetNsrKey(u"");
    QCOMPARE(f.mgr->QueryPaymentRecords(recs, c.get(), nullptr), 0);
    // With the start moved to 2023 and the person filter cleared, T3 joins the list, which shows
    // that a record without a registered person is still listed. It is expected first although it
    // was added last.
    QCOMPARE(recs->GetCount(), 3);
    QVERIFY(recs->GetJKJLCXItem(0)->GetNsrKey().empty());  // a person not in the register

    // Four orders for the date range January to April: two open ones inside it, one already paid
    // and one issued in June. O2 has a total of 0 and is listed all the same.
    f.sim->AddPayOrder({.ticket = "O1", .personKey = f.zhang, .total = 12.5, .invoiceDate = "2024-01-20"});
    f.sim->AddPayOrder({.ticket = "O2", .personKey = f.li, .total = 0, .invoiceDate = "2024-03-05"});
    f.sim->AddPayOrder({.ticket = "O3", .personKey = f.li, .invoiceDate = "2024-03-06", .state = 1});
    f.sim->AddPayOrder({.ticket = "O4", .personKey = f.li, .invoiceDate = "2024-06-01"});
    auto oc = f.mgr->CreateCondition();
    oc->SetKPRQQ(u"2024-01-01");
    oc->SetKPRQZ(u"2024-04-30");
    HvPtr<ISCJYPayOrderItems> orders;
    QCOMPARE(f.mgr->QueryPayOrders(orders, oc.get(), nullptr), 0);
    QCOMPARE(orders->GetCount(), 2);  // paid O3 and the June O4 are not listed
    oc->SetXM(W(QStringLiteral("张")));
    QCOMPARE(f.mgr->QueryPayOrders(orders, oc.get(), nullptr), 0);
    QCOMPARE(orders->GetCount(), 1);
    // 12.5 in ten-thousandths is 125000. The order was added without a report type, and the next
    // line shows the advance declaration as the default.
    QCOMPARE(orders->GetPayOrderItem(0)->GetHJJE().raw, 125000);
    QCOMPARE(Q(orders->GetPayOrderItem(0)->GetBBLX()), QStringLiteral("预缴纳税申报"));
    // Void reports per ticket.
    auto toVoid = f.mgr->CreatePayOrderList();
    toVoid->Add(orders->GetPayOrderItem(0).get());
    QCOMPARE(f.mgr->VoidPayOrders(toVoid.get(), nullptr), 0);
    QVERIFY(LastError(f.mgr.get()).contains(QStringLiteral("O1：作废成功")));
    // Voiding happens once. The second attempt is refused with a text saying the order was already
    // voided, even though the order object in the list is the same.
    QCOMPARE(f.mgr->VoidPayOrders(toVoid.get(), nullptr), -1);
    QVERIFY(LastError(f.mgr.get()).contains(QStringLiteral("已作废")));
  }

  void certificatesAreIssuedAndSavedAsPdf() {
    Fixture f;
    QTemporaryDir dir;
    f.sim->AddPaymentRecord({.personKey = f.zhang, .zfje = 9, .ticket = "P1", .payDate = "2024-04-02"});
    f.sim->AddPaymentRecord({.personKey = f.li, .ticket = "P2", .state = 0});
    auto c = f.mgr->CreateCondition();
    HvPtr<ISCJYJKJLCXItems> recs;
    QCOMPARE(f.mgr->QueryPaymentRecords(recs, c.get(), nullptr), 0);
    // The unpaid P2 fails the whole issue; P1 alone is issued.
    QCOMPARE(f.mgr->IssueTaxCertificates(recs.get(), nullptr), -1);
    QVERIFY(LastError(f.mgr.get()).contains(QStringLiteral("李四")));
    auto paid = f.mgr->CreatePaymentRecordList();
    // Picks P1 by ticket number instead of by position, so the test does not depend on the order
    // of the records.
    for (int i = 0; i < recs->GetCount(); ++i)
      if (Q(recs->GetJKJLCXItem(i)->GetDZSPHM()) == QLatin1String("P1")) paid->Add(recs->GetJKJLCXItem(i).get());
    QCOMPARE(f.mgr->IssueTaxCertificates(paid.get(), nullptr), 0);
    QVERIFY(LastError(f.mgr.get()).contains(QStringLiteral("完税证明开具成功1条")));
    HvPtr<IInterface> obj;
    // Export requests are made by the service factory and not by a manager. The class is named by
    // the registry text of the interface id, and the generic object that comes back is then
    // queried for the interface.
    QVERIFY(f.sim->Factory()->CreateService(W(QString::fromStdString(IExportRequest::IID.ToRegistryString())), IExportRequest::IID, obj));
    auto req = HvQuery<IExportRequest>(obj);
    req->SetTargetPath(W(dir.path()));
    req->SetRecords(recs.get());
    // Receives title and lines of each document as it is written, here to save a preview picture.
    // The observer is global, so it is cleared again right after the call it is meant for.
    hostsim::detail::g_documentObserver = [&](const QString& title, const QStringList& lines) {
      hostsim::detail::RenderDocumentPreview(title, lines, QSize(794, 400)).save(hvtest::OutputDir("screens") + "/hostsim_certificate.png");
    };
    QCOMPARE(f.mgr->SaveTaxCertificates(req.get(), nullptr), -1);  // P2 was never issued
    hostsim::detail::g_documentObserver = nullptr;
    const QStringList pdfs = QDir(dir.path()).entryList({"*.pdf"});
    // P1's file must exist although the call returned -1: a record that cannot be saved does not
    // hold back the others. The name is built from person, certificate number and document title,
    // and the exact comparison rules out a file for P2.
    QCOMPARE(pdfs, QStringList{QStringLiteral("张三_110101199003070011_完税证明.pdf")});
    QFile pdf(dir.filePath(pdfs[0]));
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    QVERIFY(pdf.read(5) == "%PDF-");
    // A missing target folder is reported and not created.
    req->SetTargetPath(W(dir.filePath("missing")));
    QCOMPARE(f.mgr->SaveTaxCertificates(req.get(), nullptr), -1);
    QVERIFY(LastError(f.mgr.get()).contains(QStringLiteral("不存在")));
  }

  void bankVoucherWrittenAndOffered() {
    Fixture f;
    QTemporaryDir dir;
    f.sim->SetTempDir(dir.path());
    // Both records have to be fetched before printing; the payment way 3 set below marks them for
    // the bank voucher.
    auto a = f.Item(f.zhangQ1), b = f.Item(f.liQ1);
    a->SetJKFS(3);
    b->SetJKFS(3);
    QStringList docLines;
    hostsim::detail::g_documentObserver = [&](const QString& title, const QStringList& lines) {
      // Captures the lines by reference so they can be checked after the call. As docLines is a
      // local variable, the global observer must be cleared before this function ends.
      docLines = lines;
      hostsim::detail::RenderDocumentPreview(title, lines, QSize(794, 560)).save(hvtest::OutputDir("screens") + "/hostsim_bank_voucher.png");
    };
    QCOMPARE(f.mgr->PrintBankVoucher(f.ListOf({a, b}).get(), nullptr), 0);
    hostsim::detail::g_documentObserver = nullptr;
    // Both taxpayers appear in the same captured lines, so one document holds the vouchers of the
    // whole list, while the message counts two vouchers.
    QVERIFY(docLines.join("\n").contains(QStringLiteral("纳税人：张三  证件号码：110101199003070011")));
    QVERIFY(docLines.join("\n").contains(QStringLiteral("纳税人：李四")));
    QVERIFY(LastError(f.mgr.get()).contains(QStringLiteral("2张")));
    const auto& ui = f.sim->UiRecords();
    // Without interactive mode the viewer is not opened; the request to show the file is recorded
    // instead, with the path as its text and the bytes of the file as its content.
    QCOMPARE(ui.back().op, QString("ShowFile"));
    QVERIFY(ui.back().fileContent.startsWith("%PDF-"));
    QVERIFY(QFile::exists(ui.back().text));
    QCOMPARE(f.sim->CountCalls("ShowFile"), 1);
    // Printing again replaces the unpaid voucher; a card-network payment is blocked by it.
    QCOMPARE(f.mgr->CheckPayable(a.get(), nullptr), 0);
    QCOMPARE(f.mgr->PrintBankVoucher(f.ListOf({a}).get(), nullptr), 0);
    QSqlQuery q(f.sim->Database());
    // Sorting by ticket puts the older voucher first, which the comparison below relies on.
    QVERIFY(q.exec("SELECT state FROM pay_orders WHERE item_key = '" + f.zhangQ1 + "' ORDER BY ticket"));
    QList<int> states;
    while (q.next()) states << q.value(0).toInt();
    // 2 is a voided order and 0 an open one. The second printing voided the first voucher, so one
    // open order is left for the record.
    QCOMPARE(states, (QList<int>{2, 0}));
    // The same open voucher that did not prevent another voucher does prevent a card-network
    // payment, until it is voided.
    a->SetJKFS(2);
    QCOMPARE(f.mgr->CheckPayable(a.get(), nullptr), -1);
    QVERIFY(LastError(f.mgr.get()).contains(QStringLiteral("作废")));
  }

  // Interactive mode: after the PDF is written and shown, the voucher goes to a printer only
  // when one exists and the dialog is accepted; a failing printer is logged and loses no file.
  void bankVoucherPrintedThroughThePrintDialog_data() {
    QTest::addColumn<bool>("printer");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<bool>("outputDirExists");
    QTest::addColumn<int>("dialogs");
    QTest::addColumn<bool>("printed");
    QTest::newRow("accepted") << true << true << true << 1 << true;
    QTest::newRow("no printer") << false << true << true << 0 << false;
    QTest::newRow("cancelled") << true << false << true << 1 << false;
    // The output goes to a folder that does not exist, so the dialog is shown and accepted but the
    // printing fails.
    QTest::newRow("printer fails") << true << true << false << 1 << false;
  }
  void bankVoucherPrintedThroughThePrintDialog() {
    QFETCH(bool, printer);
    QFETCH(bool, accept);
    QFETCH(bool, outputDirExists);
    QFETCH(int, dialogs);
    QFETCH(bool, printed);
    Fixture f;
    QTemporaryDir dir;
    f.sim->SetTempDir(dir.path());
    f.sim->SetInteractive(true);
    const QString out = dir.filePath(outputDirExists ? "printed.pdf" : "missing/printed.pdf");
    // Takes the place of the machine's printer and the print dialog, so the result does not depend
    // on what is installed where the test runs. The printed pages go to the file named in
    // pdfOutput.
    f.sim->SetPrintTestHook(PrintTestHook{.printerAvailable = printer, .dialogAccepts = accept, .pdfOutput = out});
    auto a = f.Item(f.zhangQ1);
    a->SetJKFS(3);
    bool viewerShown = false;
    // Must be set up before PrintBankVoucher, which does not return while the viewer is open. The
    // handler runs inside that call, notes which window appeared and closes it.
    hvtest::WhenModal([&](QWidget* w) {
      viewerShown = w->objectName() == "hostsimFileViewer";
      hvtest::ClickButton(w, QStringLiteral("关闭"));
    });
    QCOMPARE(f.mgr->PrintBankVoucher(f.ListOf({a}).get(), nullptr), 0);
    QVERIFY(viewerShown);
    QCOMPARE(f.sim->CountCalls("PrintDialog"), dialogs);
    // The last recorded call must be the print dialog, with its answer as the second argument. The
    // row without a printer has no such call, hence the condition.
    if (dialogs) QCOMPARE(f.sim->Calls().back().args.value(1), accept ? QString("1") : QString("0"));
    // The voucher PDF stays whatever the printer did.
    const QString voucher = f.sim->UiRecords().back().text;
    QFile pdf(voucher);
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    QVERIFY(pdf.read(5) == "%PDF-");
    QCOMPARE(QFile::exists(out), printed);
    bool failureLogged = false;
    for (const auto& r : f.sim->DebugRecords())
      if (r.kind == DebugRecord::LogW && r.text.contains(QStringLiteral("未能打印"))) failureLogged = true;
    // The log entry is expected in exactly one of the four rows: the dialog was accepted but the
    // output folder is missing. Having no printer or cancelling counts as a normal outcome and
    // must not be logged as a failure.
    QCOMPARE(failureLogged, printer && accept && !outputDirExists);
    if (printed) {
      QFile p(out);
      QVERIFY(p.open(QIODevice::ReadOnly));
      const QByteArray bytes = p.readAll();
      QVERIFY(bytes.startsWith("%PDF-"));
      QVERIFY(bytes.contains("/Type /Page"));
      QFile::copy(out, hvtest::OutputDir("screens") + "/hostsim_bank_voucher_printed.pdf");
    }
  }

  // The real print dialog: its answer decides whether the stand-in printer writes a file.
  void bankVoucherRealPrintDialog_data() {
    QTest::addColumn<bool>("accept");
    QTest::newRow("accepted") << true;
    QTest::newRow("cancelled") << false;
  }
  void bankVoucherRealPrintDialog() {
    QFETCH(bool, accept);
    Fixture f;
    QTemporaryDir dir;
    f.sim->SetTempDir(dir.path());
    f.sim->SetInteractive(true);
    const QString out = dir.filePath("printed.pdf");
    // With no preset answer, the actual dialog opens and the handler below has to answer it. The
    // output still goes to a file instead of a printer.
    f.sim->SetPrintTestHook(PrintTestHook{.dialogAccepts = std::nullopt, .pdfOutput = out});
    auto a = f.Item(f.zhangQ1);
    a->SetJKFS(3);
    QString printDialogName;
    hvtest::WhenModal([&](QWidget* viewer) {
      // The inner handler is set before the viewer is closed, because the print dialog opens after
      // that, still inside PrintBankVoucher. Set any later, the dialog would wait with nobody to
      // answer it.
      hvtest::WhenModal([&](QWidget* w) {
        printDialogName = w->objectName();
        if (accept) hvtest::SaveGrab(w, "hostsim_print_dialog");
        if (accept) qobject_cast<QDialog*>(w)->accept();
        else qobject_cast<QDialog*>(w)->reject();
      });
      hvtest::ClickButton(viewer, QStringLiteral("关闭"));
    });
    QCOMPARE(f.mgr->PrintBankVoucher(f.ListOf({a}).get(), nullptr), 0);
    QCOMPARE(printDialogName, QString("hostsimPrintDialog"));
    QCOMPARE(f.sim->Calls().back().args.value(1), accept ? QString("1") : QString("0"));
    // The file exists exactly when the dialog was accepted, so a cancelled dialog must leave
    // nothing behind.
    QCOMPARE(QFile::exists(out), accept);
    if (accept) {
      QFile p(out);
      QVERIFY(p.open(QIODevice::ReadOnly));
      QVERIFY(p.readAll().startsWith("%PDF-"));
    }
  }

  void exportOpensInAnIndependentReader() {
    Fixture f;
    QTemporaryDir dir;
    f.sim->SetTempDir(dir.path());
    // No period is given for either record. The simulator then uses the first quarter of its
    // current year, which is why the expected row below takes the year from Today().
    f.sim->AddPaymentRecord({.personKey = f.zhang, .zsje = 1234.5, .znj = 0.25, .zfje = 1234.75, .ticket = "333", .payDate = "2024-04-02"});
    f.sim->AddPaymentRecord({.personKey = f.li, .reportType = 2, .zsje = 9, .ticket = "444", .state = 6, .payWay = 4});
    auto c = f.mgr->CreateCondition();
    HvPtr<ISCJYJKJLCXItems> recs;
    QCOMPARE(f.mgr->QueryPaymentRecords(recs, c.get(), nullptr), 0);
    HvPtr<IInterface> obj;
    QVERIFY(f.sim->Factory()->CreateService(W(QString::fromStdString(IExportRequest::IID.ToRegistryString())), IExportRequest::IID, obj));
    auto req = HvQuery<IExportRequest>(obj);
    const QString xls = dir.filePath(QStringLiteral("2024年01月01日-2024年03月31日的缴款记录.xls"));
    req->SetExportKind(1);
    req->SetTargetPath(W(xls));
    req->SetRecords(recs.get());
    QCOMPARE(f.mgr->ExportPaymentRecords(req.get(), nullptr), 0);
    auto res = f.mgr->GetLastError();
    QCOMPARE(res->GetResultKind(), 2);  // a report file for the viewer, not the workbook itself
    QVERIFY(Q(res->GetErrorText()) != xls);
    // On success the message field holds the path of a report file instead of a message, as the
    // result kind 2 announces. The report states how many records were exported.
    QFile report(Q(res->GetErrorText()));
    QVERIFY(report.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(report.readAll()).contains(QStringLiteral("已导出2条")));

    QProcess py;
    // The script writes UTF-8 bytes straight to the output buffer. Text output would depend on the
    // console's encoding and could change the line ends, and the Chinese text would not compare
    // reliably.
    py.start(Python(), {"-c",
                        "import sys, xlrd\n"
                        "b = xlrd.open_workbook(sys.argv[1])\n"
                        "s = b.sheet_by_index(0)\n"
                        "sys.stdout.buffer.write((s.name + '\\n').encode('utf-8'))\n"
                        "for r in range(s.nrows):\n"
                        "  sys.stdout.buffer.write(('|'.join(str(v) for v in s.row_values(r)) + '\\n').encode('utf-8'))\n",
                        xls});
    QVERIFY(py.waitForFinished(30000));
    QVERIFY2(py.exitCode() == 0, py.readAllStandardError().constData());
    const QStringList lines = QString::fromUtf8(py.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // Sheet name, header row and two records make four lines.
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[0], QStringLiteral("缴款记录"));
    QVERIFY(lines[1].startsWith(QStringLiteral("姓名|证件类型|证件号码|税款所属期起")));
    // The cell types show in the text: amounts come back as numbers, while the ticket "333" is a
    // text cell; as a number it would read "333.0".
    QCOMPARE(lines[2], QStringLiteral("张三|居民身份证|110101199003070011|%1-01-01|%1-03-31|预缴纳税申报|1234.5|0.25|333|1234.75|缴款成功|三方协议缴款|2024-04-02")
                           .arg(f.sim->Today().year()));
    QVERIFY(lines[3].startsWith(QStringLiteral("李四|外国护照|A1234567|")));
    // The late fee and the paid amount were not set for this record and are written as the number
    // 0, not as empty cells.
    QVERIFY(lines[3].contains(QStringLiteral("|年度汇算清缴|9.0|0.0|444|0.0|缴款状态不明|扫码缴款|")));

    req->SetTargetPath(W(dir.filePath("no/such/dir.xls")));
    QCOMPARE(f.mgr->ExportPaymentRecords(req.get(), nullptr), -1);
    QVERIFY(LastError(f.mgr.get()).contains(QStringLiteral("不存在")));
  }

  void largeExportUsesTheExtendedAllocationTable() {
    // More than 109 allocation sectors (about 7 MB) need the DIFAT chain.
    Fixture f;
    QTemporaryDir dir;
    f.sim->SetTempDir(dir.path());
    QSqlDatabase db = f.sim->Database();
    // One transaction for all 60000 rows. Without it SQLite would commit each insert separately,
    // which is very slow on disk.
    db.transaction();
    QSqlQuery ins(db);
    // Writes to the table directly instead of through AddPaymentRecord. The three placeholders are
    // name, certificate number and ticket, and the values must be bound in that order. The amount
    // 10000 stands for 1.00.
    ins.prepare("INSERT INTO payment_records(agent_id, person_key, name, cert_type, cert_no, period_from, period_to, report_type,"
                " zsje, znj, ticket, zfje, state, pay_way, pay_date, item_key) VALUES(1, '', ?, '201', ?, '2024-01-01',"
                " '2024-03-31', 1, 10000, 0, ?, 10000, 1, 1, '2024-04-01', '')");
    // 60000 rows make the file large enough and, with the header, still fit into the 65536 rows an
    // .xls sheet can hold.
    for (int i = 0; i < 60000; ++i) {
      ins.addBindValue(QStringLiteral("测试人员%1").arg(i));
      ins.addBindValue(QString::number(110101199000000000LL + i));
      ins.addBindValue(QString::number(300000000000LL + i));
      QVERIFY(ins.exec());
    }
    db.commit();
    HvPtr<ISCJYJKJLCXItems> recs;
    QCOMPARE(f.mgr->QueryPaymentRecords(recs, f.mgr->CreateCondition().get(), nullptr), 0);
    HvPtr<IInterface> obj;
    QVERIFY(f.sim->Factory()->CreateService(W(QString::fromStdString(IExportRequest::IID.ToRegistryString())), IExportRequest::IID, obj));
    auto req = HvQuery<IExportRequest>(obj);
    const QString xls = dir.filePath("big.xls");
    req->SetTargetPath(W(xls));
    req->SetRecords(recs.get());
    QCOMPARE(f.mgr->ExportPaymentRecords(req.get(), nullptr), 0);
    // Guards the purpose of the test. The file header lists 109 allocation sectors, each covering
    // 128 sectors of 512 bytes: 109 * 128 * 512 = 7143424 bytes. The limit of 7340032 lies above
    // that, so the extended table must have been used.
    QVERIFY(QFileInfo(xls).size() > 7 * 1024 * 1024);
    QProcess py;
    py.start(Python(), {"-c",
                        "import sys, xlrd\n"
                        "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                        "print(s.nrows, s.cell_value(s.nrows - 1, 8))\n",
                        xls});
    QVERIFY(py.waitForFinished(120000));
    QVERIFY2(py.exitCode() == 0, py.readAllStandardError().constData());
    // 60000 records plus the header give 60001 rows. Column 8 is the ticket, and the last one is
    // 300000000000 + 59999. Reading the far end of the file shows that the sector chain holds
    // together to the last row.
    QCOMPARE(QString::fromUtf8(py.readAllStandardOutput()).trimmed(), QString("60001 300000059999"));
  }

  void olderSchemaIsMigratedKeepingRows() {
    QTemporaryDir dir;
    const QString path = dir.filePath("old.db");
    {
      // The first layout, as an earlier build wrote it.
      QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "v1");
      db.setDatabaseName(path);
      QVERIFY(db.open());
      QSqlQuery q(db);
      // Builds the version 1 tables with one linked set of rows: agent 7, person P1, tax item T1,
      // its arrears of 50000 (5.00) and the open order OLD1. The checks after the migration follow
      // these same links.
      for (const char* sql : {
               "CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL)",
               "INSERT INTO meta VALUES('schema_version', '1')",
               "CREATE TABLE settings(key TEXT PRIMARY KEY, value TEXT NOT NULL)",
               "INSERT INTO settings VALUES('current_agent', '7')",
               "CREATE TABLE agents(nsr_id INTEGER PRIMARY KEY, nsr_key TEXT, name TEXT, tax_no TEXT, nsrdah TEXT, fbmbh TEXT, seq INTEGER)",
               "INSERT INTO agents VALUES(7, 'N7', '老数据公司', '', 'D7', '', 1)",
               "CREATE TABLE persons(key TEXT PRIMARY KEY, agent_id INTEGER, name TEXT, name_tag TEXT, cert_type TEXT, cert_no TEXT,"
               " list_mark TEXT, search_key TEXT, nsrdah TEXT, fbmbh TEXT, seq INTEGER)",
               "INSERT INTO persons VALUES('P1', 7, '赵六', '', '201', '110', '1', 'ZL', '', '', 1)",
               "CREATE TABLE tax_items(key TEXT PRIMARY KEY, agent_id INTEGER, person_key TEXT, report_type INTEGER, decl_type TEXT,"
               " period_from TEXT, period_to TEXT, status INTEGER, pay_way INTEGER, pay_group TEXT, agreement_key TEXT, jsyy_dm TEXT,"
               " jsyy_bz TEXT, tqjn_bz TEXT, delay_flag TEXT, seq INTEGER)",
               "INSERT INTO tax_items VALUES('T1', 7, 'P1', 1, '01', '2024-01-01', '2024-03-31', 0, 0, 'T1', '', '', '', '', '', 1)",
               "CREATE TABLE arrears(id INTEGER PRIMARY KEY AUTOINCREMENT, item_key TEXT, seq INTEGER, group_key TEXT, parent_key TEXT,"
               " deadline TEXT, tax INTEGER, late_fee INTEGER, status INTEGER, deferred_until TEXT)",
               "INSERT INTO arrears(item_key, seq, group_key, parent_key, deadline, tax, late_fee, status, deferred_until)"
               " VALUES('T1', 0, 'G', '', '2024-04-15', 50000, 0, 0, '')",
               "CREATE TABLE agreements(key TEXT PRIMARY KEY, person_key TEXT, bank_name TEXT, account_no TEXT, seq INTEGER)",
               "CREATE TABLE payment_records(id INTEGER PRIMARY KEY AUTOINCREMENT, agent_id INTEGER, person_key TEXT, name TEXT,"
               " cert_type TEXT, cert_no TEXT, period_from TEXT, period_to TEXT, report_type INTEGER, zsje INTEGER, znj INTEGER,"
               " ticket TEXT, zfje INTEGER, state INTEGER, pay_way INTEGER, pay_date TEXT, item_key TEXT)",
               "CREATE TABLE pay_orders(ticket TEXT PRIMARY KEY, agent_id INTEGER, item_key TEXT, person_key TEXT, report_type INTEGER,"
               " name TEXT, deadline TEXT, total INTEGER, invoice_date TEXT, state INTEGER, pay_way INTEGER)",
               "INSERT INTO pay_orders VALUES('OLD1', 7, 'T1', 'P1', 1, '赵六', '2024-04-15', 50000, '2024-04-01', 0, 3)",
               "CREATE TABLE codes(kind TEXT, code TEXT, name TEXT, PRIMARY KEY(kind, code))",
               "CREATE TABLE enterprise_size(agent_id INTEGER, year INTEGER, code TEXT, PRIMARY KEY(agent_id, year))",
               "CREATE TABLE default_periods(agent_id INTEGER PRIMARY KEY, start TEXT, end TEXT)",
               "CREATE TABLE user_config(section TEXT, key TEXT, value TEXT, PRIMARY KEY(section, key))",
               "INSERT INTO user_config VALUES('SCJY', 'DownloadXY7', '1')"})
        QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
      db.close();
    }
    // Has to come after the block above. Qt requires that no QSqlDatabase or QSqlQuery object
    // still uses a connection when it is removed, and the block ends their lifetime. It also
    // releases the file before the simulator opens it.
    QSqlDatabase::removeDatabase("v1");
    // Opening the file is what runs the migration; there is no separate call for it.
    auto sim = HostSim::Create(path);
    QVERIFY2(sim->DatabaseError().isEmpty(), qPrintable(sim->DatabaseError()));
    QCOMPARE(sim->CurrentAgent(), 7);
    QSqlQuery v(sim->Database());
    QVERIFY(v.exec("SELECT value FROM meta WHERE key = 'schema_version'") && v.next());
    QCOMPARE(v.value(0).toInt(), 2);
    auto mgr = Create<ISCJYTaxPayManager>(*sim);
    HvPtr<ISCJYTaxPayItems> items;
    QCOMPARE(mgr->QueryTaxPayItems(items, mgr->CreateCondition().get(), nullptr), 0);
    QCOMPARE(items->GetCount(), 1);
    QCOMPARE(Q(items->GetTaxPayItem(0)->GetXM()), QStringLiteral("赵六"));
    QCOMPARE(mgr->FetchQSXX(items.get(), nullptr), 0);
    QCOMPARE(items->GetTaxPayItem(0)->GetQSXX()->GetYBTYE().raw, 50000);
    // The default passed here is "0", so reading "1" proves that the stored setting survived.
    QCOMPARE(Q(Create<IGlobalAccess>(*sim)->GetUserConfig()->ReadUserValue(u"SCJY", u"DownloadXY7", u"0")), QString("1"));
    HvPtr<ISCJYPayOrderItems> orders;
    QCOMPARE(mgr->QueryPayOrders(orders, mgr->CreateCondition().get(), nullptr), 0);
    QCOMPARE(orders->GetCount(), 1);
    // New columns work on the migrated rows: the old order can be voided and the record paid.
    QCOMPARE(mgr->VoidPayOrders(orders.get(), nullptr), 0);
    // This works only after the old voucher order was voided, as an open one would block the
    // card-network payment.
    items->GetTaxPayItem(0)->SetJKFS(2);
    HvWStr content;
    QCOMPARE(mgr->PayByCardNetwork(items->GetTaxPayItem(0).get(), content, nullptr), 0);
    QVERIFY(sim->MarkOrderPaidByToken(Q(content)));
    // T1 has a single arrears entry, so paying this one order settles the whole tax item.
    QCOMPARE(sim->TaxItemStatus("T1"), 1);
  }

  void newerSchemaIsRefusedWithAReason() {
    QTemporaryDir dir;
    const QString path = dir.filePath("new.db");
    {
      QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "v9");
      db.setDatabaseName(path);
      QVERIFY(db.open());
      QSqlQuery q(db);
      QVERIFY(q.exec("CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL)"));
      QVERIFY(q.exec("INSERT INTO meta VALUES('schema_version', '9')"));
      db.close();
    }
    QSqlDatabase::removeDatabase("v9");
    auto sim = HostSim::Create(path);
    // Opening a file from a newer schema does not fail outright: Create still returns an object,
    // and the reason has to be asked for through DatabaseError.
    QVERIFY(sim->DatabaseError().contains(QStringLiteral("更新版本")));
    // Still a working host object: managers answer with failures instead of crashing.
    auto mgr = Create<ISCJYTaxPayManager>(*sim);
    HvPtr<ISCJYTaxPayItems> items;
    QCOMPARE(mgr->QueryTaxPayItems(items, mgr->CreateCondition().get(), nullptr), -1);
    QVERIFY(!LastError(mgr.get()).isEmpty());
  }
};

// The tests open dialogs and draw pictures, so they need a main function that sets up a GUI
// application. The moc file is included at the end because the class with Q_OBJECT is defined in
// this source file and not in a header.
QTEST_MAIN(TestHostSimServer)
#include "tst_hostsim_server.moc"
