// Payment by tripartite agreement: the once-per-agent agreement download, the agreement update
// of selected records, the agreement drop-down of column 12 and the payment itself.
#include <QAbstractItemView>
#include <QPainter>
#include <QtTest>

#include "grid/f_VstEditor.h"
#include "tests/common/ModalDriver.h"
#include "tests/pay/PayFixture.h"
#include "views/f_FrmSFXYJSView.h"

using namespace paytest;
using hostsim::AgreementSpec;

namespace {
// Column 12 shows exactly this many blanks when a record has no agreement to display, so the
// comparisons fail on an empty string as well as on a shorter run of spaces.
const QString kSpaces39(39, QLatin1Char(' '));
const QString kSection = QStringLiteral("SCJY");
}  // namespace

// Each test seeds agreements, records and, where needed, the download flag in the simulated host,
// then calls Open, clicks or edits, and checks what the host was asked and what the list shows.
// The seeding has to come first because Open returns only after waiting for the first load, and
// that load also runs the automatic download. Tests that count calls made by a later click clear
// the recorded calls after Open.
class TestPayAgreement : public PayFixture {
  Q_OBJECT

  TfrmSFXYJSView* Sfxy() const { return static_cast<TfrmSFXYJSView*>(view); }
  void Open(int width = 1280) { Embed(new TfrmSFXYJSView(), width, 600); }

  // The agent's number is part of the key, so agent 7 would use DownloadXY7 and a flag set for one
  // agent says nothing about another. The host must already be set up, since the number is read
  // from it.
  QString FlagKey() const { return QStringLiteral("DownloadXY") + QString::number(sim->CurrentAgent()); }
  // The default text makes a flag that was not written distinguishable from one stored as 0.
  QString Flag() const { return HvQ(GetUserConfig()->ReadUserValue(HvW(kSection), HvW(FlagKey()), HvW(QStringLiteral("<unset>")))); }
  void SetFlag(const QString& v) { GetUserConfig()->WriteUserValue(HvW(kSection), HvW(FlagKey()), HvW(v)); }

  // Callers use the result without a null check, so the row must exist in the list.
  HvPtr<ISCJYTaxPayItem> ItemAt(int row) const { return HvQuery<ISCJYTaxPayItem>(view->Grid()->ItemOfRow(row)); }
  // Starts editing the agreement cell of a row and returns its drop-down.
  TVSTComboEditor* EditAgreement(int row) {
    // The grid refuses cells that cannot be edited, in which case there is no drop-down to look
    // for.
    if (!List()->EditNode(row, 12)) return nullptr;
    // findChildren also returns hidden widgets, so visibility decides which combo belongs to the
    // running edit.
    for (TVSTComboEditor* c : List()->findChildren<TVSTComboEditor*>())
      if (c->isVisible()) return c;
    return nullptr;
  }
  // Keeps the order of the drop-down, so comparing the result checks positions as well as texts.
  QStringList Entries(QComboBox* c) const {
    QStringList r;
    for (int i = 0; i < c->count(); ++i) r << c->itemText(i);
    return r;
  }

 private slots:
  void initTestCase() { hv::EnsureFonts(); }
  // Qt Test runs init and cleanup around every data row too, so each row builds and tears down its
  // own host.
  void init() { SetUpHost(); }
  void cleanup() { TearDownHost(); }

  // ---- Automatic download.

  void downloadFlag_data() {
    QTest::addColumn<bool>("records");
    QTest::addColumn<QString>("flagBefore");  // empty: unset
    QTest::addColumn<bool>("fetchFails");
    QTest::addColumn<int>("fetches");
    QTest::addColumn<QString>("flagAfter");
    QTest::newRow("first load fetches and sets the flag") << true << "" << false << 1 << "1";
    QTest::newRow("flag 0: still due") << true << "0" << false << 1 << "1";
    QTest::newRow("failed fetch: told, flag set all the same") << true << "" << true << 1 << "1";
    QTest::newRow("flag set before: nothing fetched") << true << "1" << false << 0 << "1";
    // The expected value is the default passed in Flag(), which means no flag was written. The
    // download therefore stays due for a later load that does list records.
    QTest::newRow("nothing listed: nothing fetched, flag unset") << false << "" << false << 0 << "<unset>";
  }
  void downloadFlag() {
    QFETCH(bool, records);
    QFETCH(QString, flagBefore);
    QFETCH(bool, fetchFails);
    QFETCH(int, fetches);
    QFETCH(QString, flagAfter);
    if (records) AddItem();
    // An empty column value leaves the flag unwritten instead of storing an empty text.
    if (!flagBefore.isEmpty()) SetFlag(flagBefore);
    // Injected before Open because the fetch it should hit happens during the first load.
    if (fetchFails) sim->InjectResult(QStringLiteral("FetchSFXY"), -1, QStringLiteral("三方协议服务暂不可用"));
    Open();
    QCOMPARE(sim->CountCalls(QStringLiteral("FetchSFXY")), fetches);
    QCOMPARE(Flag(), flagAfter);
    QCOMPARE(UiTexts(*sim, QStringLiteral("MessageBox")),
             fetchFails ? QStringList{QStringLiteral("三方协议服务暂不可用")} : QStringList());
    QCOMPARE(Rows(), records ? 1 : 0);  // the list is shown also after a failed fetch

    // A later load of the same agent fetches nothing more, also after a failure.
    Click("btnQuery");
    // Calls were not cleared here, so the first load counts as one and the click on btnQuery must
    // bring the total to two.
    QVERIFY(WaitForLoads(2));
    QCOMPARE(sim->CountCalls(QStringLiteral("FetchSFXY")), fetches);
  }

  void downloadIsPerAgent() {
    AddItem();
    Open();
    QCOMPARE(sim->CountCalls(QStringLiteral("FetchSFXY")), 1);
    const QStringList args = LastArgs(*sim, QStringLiteral("WriteUserValue"));
    QCOMPARE(args, (QStringList{kSection, FlagKey(), QStringLiteral("1")}));
    QVERIFY(FlagKey() != QStringLiteral("DownloadXY"));
  }

  // ---- Column 12.

  void column12Text() {
    sim->AddAgreement(AgreementSpec{.key = QStringLiteral("XY1"), .personKey = QStringLiteral("P1"),
                                    .bankName = QStringLiteral("中国工商银行"), .accountNo = QStringLiteral("6222020200001234 ")});
    // This record carries no key of its own and still shows the person's agreement after the
    // download. The third record belongs to the same person, but its key GONE matches nothing and
    // its cell stays blank.
    AddItem(QStringLiteral("P1"));
    AddItem(QStringLiteral("P2"));                              // no agreements
    AddItem(QStringLiteral("P1"), 2, QStringLiteral("GONE"));   // a key matching none
    Open();
    QCOMPARE(Rows(), 3);
    QCOMPARE(List()->GetText(0, 12), QStringLiteral("中国工商银行-6222020200001234 "));  // nothing trimmed
    QCOMPARE(List()->GetText(1, 12), kSpaces39);
    QCOMPARE(List()->GetText(2, 12), kSpaces39);
  }

  // ---- "更新三方协议".

  void updateWithoutReload() {
    const QString key = AddItem(QStringLiteral("P1"));
    AddItem(QStringLiteral("P2"));
    SetFlag(QStringLiteral("1"));  // no automatic download: the records carry no agreements yet
    Open();
    QCOMPARE(List()->GetText(0, 12), kSpaces39);
    // Added after the load, so the text expected below can only come from the update button.
    sim->AddAgreement(AgreementSpec{.key = QStringLiteral("XY9"), .personKey = QStringLiteral("P1"),
                                    .bankName = QStringLiteral("中国建设银行"), .accountNo = QStringLiteral("6227")});
    // Drops the query of the first load and the flag write made by SetFlag; the zero counts below
    // then speak for the click alone.
    sim->ClearCalls();
    Tick({0});
    Click("btnGXSFXY", 150);
    // The argument is the number of records, a colon and their keys, so the unticked second record
    // must not appear in it.
    QCOMPARE(LastArgs(*sim, QStringLiteral("FetchSFXY")), QStringList{QStringLiteral("1:") + key});
    QCOMPARE(sim->CountCalls(QStringLiteral("CheckPayable")), 0);
    // No new query is made, yet the cell text changes: the update works on the records already
    // listed.
    QCOMPARE(sim->CountCalls(QStringLiteral("QueryTaxPayItems")), 0);
    QCOMPARE(sim->CountCalls(QStringLiteral("WriteUserValue")), 0);
    QCOMPARE(UiTexts(*sim, QStringLiteral("ShowMessage")), QStringList{QStringLiteral("三方协议更新成功！")});
    QCOMPARE(List()->GetText(0, 12), QStringLiteral("中国建设银行-6227"));
    QCOMPARE(List()->GetText(1, 12), kSpaces39);
  }

  void updateMessages_data() {
    QTest::addColumn<bool>("tick");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing selected") << false << false << "ShowMessage" << "请选择列表中需要更新三方协议的记录！";
    QTest::newRow("update fails") << true << true << "MessageBox" << "三方协议信息获取失败";
  }
  void updateMessages() {
    QFETCH(bool, tick);
    QFETCH(bool, fails);
    QFETCH(QString, op);
    QFETCH(QString, text);
    AddItem();
    Open();
    // The flag is unset here, so Open has already fetched once. Without clearing, the ticked case
    // would count two fetches instead of one.
    sim->ClearCalls();
    sim->ClearUiRecords();
    // The injected text is also the expected one, which checks that the host's message reaches the
    // user unchanged.
    if (fails) sim->InjectResult(QStringLiteral("FetchSFXY"), -1, text);
    if (tick) Tick({0});
    Click("btnGXSFXY", 150);
    QCOMPARE(UiTexts(*sim, op), QStringList{text});
    QCOMPARE(sim->CountCalls(QStringLiteral("FetchSFXY")), tick ? 1 : 0);
    QCOMPARE(sim->CountCalls(QStringLiteral("QueryTaxPayItems")), 0);
    QCOMPARE(Rows(), 1);
  }

  // ---- The agreement drop-down.

  void dropDownPreselects_data() {
    QTest::addColumn<QString>("secondAccount");
    QTest::addColumn<QString>("chosenKey");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("keyAfter");  // ending the edit stores the selected entry's agreement
    QTest::newRow("chosen key selects its entry") << "6227000011112222" << "XYB" << 1 << "XYB";
    QTest::newRow("key matching none: nothing selected, nothing changed") << "6227000011112222" << "NONE" << -1 << "NONE";
    // Selection goes by the entry's text, not its key. XYB's text ends in 6222AB and equals the
    // first entry's 6222ab when case is ignored, so index 0 is selected and ending the edit stores
    // XYA.
    QTest::newRow("equal texts ignoring case: the first") << "6222AB" << "XYB" << 0 << "XYA";
  }
  void dropDownPreselects() {
    QFETCH(QString, secondAccount);
    QFETCH(QString, chosenKey);
    QFETCH(int, selected);
    QFETCH(QString, keyAfter);
    sim->AddAgreement(AgreementSpec{.key = QStringLiteral("XYA"), .personKey = QStringLiteral("P1"), .accountNo = QStringLiteral("6222ab")});
    sim->AddAgreement(AgreementSpec{.key = QStringLiteral("XYB"), .personKey = QStringLiteral("P1"), .accountNo = secondAccount});
    AddItem(QStringLiteral("P1"), 1, chosenKey);
    Open();
    TVSTComboEditor* combo = EditAgreement(0);
    QVERIFY(combo);
    QCOMPARE(Entries(combo), (QStringList{QStringLiteral("中国工商银行-6222ab"), QStringLiteral("中国工商银行-") + secondAccount}));
    QCOMPARE(combo->currentIndex(), selected);
    // Nothing was chosen by hand, so the key checked next shows what merely opening and closing
    // the editor does to the record.
    QVERIFY(List()->EndEditNode());
    QCOMPARE(HvQ(ItemAt(0)->GetSFXYDJUUID()), keyAfter);
    QVERIFY(!Sfxy()->lblHint->isVisible());
  }

  // A user reaches the drop-down by clicking the agreement cell of the current row.
  void clickOpensTheDropDown() {
    sim->AddAgreement(AgreementSpec{.key = QStringLiteral("XYA"), .personKey = QStringLiteral("P1"), .accountNo = QStringLiteral("1111")});
    AddItem(QStringLiteral("P1"), 1, QStringLiteral("XYA"));
    Open();
    // Scrolls so that the point 175 to the right of the column's left edge lands 20 inside the
    // list's right edge. With a column left of 1300 and a width of 1280 the offset is -(1300 + 175
    // - 1280 + 20) = -215. The cell rectangle must be read after this.
    List()->SetOffsetX(-(List()->ColumnLeft(12) + 175 - List()->width() + 20));
    const QPoint cell = List()->GetDisplayRect(0, 12).center();
    QTest::mouseClick(List(), Qt::LeftButton, Qt::NoModifier, cell);
    // Waits longer than the edit delay, so an edit started by the first click would have shown by
    // now.
    QTest::qWait(List()->EditDelay() + 50);
    QVERIFY(!List()->IsEditing());  // the first click makes the cell current
    QTest::mouseClick(List(), Qt::LeftButton, Qt::NoModifier, cell);
    QTRY_VERIFY(List()->IsEditing());
    QCOMPARE(List()->EditColumn(), 12);
    TVSTComboEditor* combo = nullptr;
    // Searches directly because EditAgreement would start the edit itself and hide whether the
    // clicks did.
    for (TVSTComboEditor* c : List()->findChildren<TVSTComboEditor*>())
      if (c->isVisible()) combo = c;
    QVERIFY(combo);
    QCOMPARE(combo->currentText(), QStringLiteral("中国工商银行-1111"));
    QVERIFY(combo->geometry().intersects(List()->GetDisplayRect(0, 12)));
  }

  void otherColumnsHaveNoEditor() {
    AddItem();
    Open();
    QVERIFY(!List()->EditNode(0, 3));
    QVERIFY(!List()->IsEditing());
  }

  // Both rows pick index 1 in the drop-down. With status 0 the record moves from XYA to XYB; with
  // status 1 the edit still ends successfully but the record stays on XYA.
  void choosingAnotherAgreement_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("keyAfter");
    QTest::newRow("unpaid record takes the choice") << 0 << "XYB";
    QTest::newRow("paid record keeps its agreement") << 1 << "XYA";
  }
  void choosingAnotherAgreement() {
    QFETCH(int, status);
    QFETCH(QString, keyAfter);
    sim->AddAgreement(AgreementSpec{.key = QStringLiteral("XYA"), .personKey = QStringLiteral("P1"), .accountNo = QStringLiteral("1111")});
    sim->AddAgreement(AgreementSpec{.key = QStringLiteral("XYB"), .personKey = QStringLiteral("P1"),
                                    .bankName = QStringLiteral("招商银行"), .accountNo = QStringLiteral("2222")});
    AddItem(QStringLiteral("P1"), 1, QStringLiteral("XYA"), status);
    Open();
    QCOMPARE(Rows(), 1);
    QCOMPARE(ItemAt(0)->GetJKZT(), status);
    TVSTComboEditor* combo = EditAgreement(0);
    QVERIFY(combo);
    QCOMPARE(combo->currentIndex(), 0);
    combo->setCurrentIndex(1);
    QVERIFY(List()->EndEditNode());
    QCOMPARE(HvQ(ItemAt(0)->GetSFXYDJUUID()), keyAfter);
    // The cell text has to follow the stored key, so a refused choice must not linger in the list.
    QCOMPARE(List()->GetText(0, 12), keyAfter == QLatin1String("XYB") ? QStringLiteral("招商银行-2222") : QStringLiteral("中国工商银行-1111"));
  }

  // The open drop-down draws its entries; the hint label shows the full text of the last one
  // drawn, and hides when the edit ends.
  void openDropDownAndHint() {
    sim->AddAgreement(AgreementSpec{.key = QStringLiteral("XYA"), .personKey = QStringLiteral("P1"),
                                    .bankName = QStringLiteral("中国农业银行股份有限公司北京分行营业部"), .accountNo = QStringLiteral("6228480010000000001")});
    sim->AddAgreement(AgreementSpec{.key = QStringLiteral("XYB"), .personKey = QStringLiteral("P1"),
                                    .bankName = QStringLiteral("中国银行"), .accountNo = QStringLiteral("6216600000000000002")});
    AddItem(QStringLiteral("P1"), 1, QStringLiteral("XYA"));
    AddItem(QStringLiteral("P2"));
    Open(800);  // the screen's width: the drop-down opens where a user would see it
    Tick({0});
    // Scrolled so that the agreement column is in sight.
    List()->SetOffsetX(-(List()->ColumnLeft(12) + 175 - List()->width() + 20));
    TVSTComboEditor* combo = EditAgreement(0);
    QVERIFY(combo);
    // Starting the edit is not enough to show the hint; it appears once the entries are drawn.
    QVERIFY(!Sfxy()->lblHint->isVisible());
    combo->showPopup();
    QAbstractItemView* popup = combo->view();
    QTRY_VERIFY(popup->isVisible());
    const QPixmap list = popup->window()->grab();  // paints every entry through the owner hook
    QVERIFY(Sfxy()->lblHint->isVisible());
    // Which entry is painted last is left open, so the text of either one is accepted.
    QVERIFY2(Entries(combo).contains(Sfxy()->lblHint->text()), qPrintable(Sfxy()->lblHint->text()));
    QCOMPARE(Sfxy()->lblHint->palette().color(QPalette::WindowText), hv::color::Orange);

    // The view with its open drop-down, for a person to look at.
    QPixmap shot = view->grab();
    {
      // The inner block ends the painter before the pixmap is saved.
      QPainter p(&shot);
      // The popup is a window of its own and missing from the view's grab, so its picture is drawn
      // in at its origin, mapped from screen to view coordinates.
      p.drawPixmap(view->mapFromGlobal(popup->window()->mapToGlobal(QPoint(0, 0))), list);
    }
    QVERIFY(shot.save(hvtest::OutputDir(QStringLiteral("screens")) + QStringLiteral("/pay_agreement_dropdown.png")));

    combo->hidePopup();
    combo->setCurrentIndex(1);
    QVERIFY(List()->EndEditNode());
    QVERIFY(!Sfxy()->lblHint->isVisible());
    QCOMPARE(HvQ(ItemAt(0)->GetSFXYDJUUID()), QStringLiteral("XYB"));
  }

  // ---- Payment.

  void payReportsUsageFirstAndShowsNoOrderTip() {
    sim->AddAgreement(AgreementSpec{.key = QStringLiteral("XYA"), .personKey = QStringLiteral("P1"), .accountNo = QStringLiteral("1111")});
    sim->AddAgreement(AgreementSpec{.key = QStringLiteral("XYC"), .personKey = QStringLiteral("P2"), .accountNo = QStringLiteral("3333")});
    const QString a = AddItem(QStringLiteral("P1"), 1, QStringLiteral("XYA"));
    const QString b = AddItem(QStringLiteral("P2"), 1, QStringLiteral("XYC"));
    Open();
    // Without this the first load's query would satisfy the wait for the reload at the end.
    sim->ClearCalls();
    sim->ClearUiRecords();
    Tick({0, 1});
    Click("btnTaxPay", 150);
    // Checks the order as well as the presence of both calls: usage is reported before the payment
    // goes out.
    QCOMPARE(OpsIn(*sim, {QStringLiteral("SubmitEvents"), QStringLiteral("PayBySFXY")}),
             (QStringList{QStringLiteral("SubmitEvents"), QStringLiteral("PayBySFXY")}));
    QVERIFY(sim->UsageEvents().last().contains(QStringLiteral("jysd")));
    // Both ticked records travel in a single payment call, as the count 2 followed by their keys
    // in list order.
    QCOMPARE(LastArgs(*sim, QStringLiteral("PayBySFXY")), QStringList{QStringLiteral("2:%1,%2").arg(a, b)});
    QCOMPARE(sim->TaxItemStatus(a), 1);
    QCOMPARE(sim->TaxItemStatus(b), 1);
    QCOMPARE(sim->CountCalls(QStringLiteral("ShowMessageWithCheck")), 0);
    QCOMPARE(UiTexts(*sim, QStringLiteral("MessageBox")), QStringList());
    QVERIFY(WaitForLoads(1));  // reloaded
  }

  void payFailureShowsReasons() {
    sim->AddAgreement(AgreementSpec{.key = QStringLiteral("XYA"), .personKey = QStringLiteral("P1"), .accountNo = QStringLiteral("1111")});
    AddItem(QStringLiteral("P1"), 1, QStringLiteral("XYA"));
    AddItem(QStringLiteral("P2"));  // no agreement: refused by the payability check
    Open();
    sim->ClearCalls();
    sim->ClearUiRecords();
    // The trailing space is deliberate input: the message box must end without it.
    sim->InjectResult(QStringLiteral("PayBySFXY"), -1, QStringLiteral("银行扣款失败：账户余额不足 "));
    Tick({0, 1});
    Click("btnTaxPay", 150);
    const QStringList boxes = UiTexts(*sim, QStringLiteral("MessageBox"));
    // The refusal of the second record and the bank's failure for the first are gathered into one
    // box, separated by LF CR.
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes[0].startsWith(QStringLiteral("李四")), qPrintable(boxes[0]));  // trimmed: no leading LF CR
    QVERIFY2(boxes[0].endsWith(QStringLiteral("\n\r银行扣款失败：账户余额不足")), qPrintable(boxes[0]));
    // The calls were cleared before the click, so one query here proves that the list reloads
    // after a failed payment too.
    QVERIFY(WaitForLoads(1));
  }
};

// The tests create real widgets, so they need the application object this macro sets up.
QTEST_MAIN(TestPayAgreement)
#include "tst_pay_agreement.moc"
