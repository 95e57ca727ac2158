// A tax-due view whose host hands back a record without arrears details: the filter of the
// load cycle fails at that record, writes one error record and no message, and the list is shown
// as far as it was filtered.
#include <QtTest>

#include "controls/hv_ControlKit.h"
#include "entry/hv_ServiceAccess.h"
#include "hostsim/hs_Objects.h"
#include "tests/common/ModalDriver.h"
#include "tests/views/TaxDueViewTest.h"
#include "tests/common/TaxPayManagerProxy.h"

using namespace viewtest;

namespace {

// After the host's arrears download, the record with the given arrears amount loses its arrears
// list, as a faulty host would leave it.
class TDroppingManager : public TTaxPayManagerProxy {
 public:
  explicit TDroppingManager(HvPtr<ISCJYTaxPayManager> inner) : TTaxPayManagerProxy(std::move(inner)) {}
  int64_t dropTax = 0;  // yuan
  int dropped = 0;
  int32_t FetchQSXX(ISCJYTaxPayItems* items, ICallContext* ctx) override {
    const int32_t r = in_->FetchQSXX(items, ctx);
    for (int i = 0; i < items->GetCount(); ++i) {
      auto* item = dynamic_cast<hostsim::detail::TTaxPayItem*>(items->GetTaxPayItem(i).get());
      if (item && item->qsxx && item->qsxx->GetYBTYE() == HvCurrency::FromUnits(dropTax)) {
        item->qsxx = nullptr;
        ++dropped;
      }
    }
    return r;
  }
};

}  // namespace

class TestTaxDueArrears : public TaxDueViewTest {
  Q_OBJECT
  HvPtr<TDroppingManager> dropping_;
  void BeforeUnpublish() override { dropping_ = nullptr; }

  TDroppingManager* Dropping() {
    dropping_ = PutInFront<TDroppingManager>(*sim);
    return dropping_.get();
  }
  QStringList Column(int column) const {
    QStringList r;
    for (int i = 0; i < Rows(); ++i) r << List()->GetText(i, column);
    return r;
  }

 private slots:
  void initTestCase() { hv::EnsureFonts(); }
  void init() { SetUpHost(); }
  void cleanup() { TearDownHost(); }

  // The filter walks from the last record to the first. Records after the one without arrears
  // are filtered (status 6 dropped); the walk stops there, so the record itself and those before
  // it (a status -1 one included) are listed unfiltered.
  void recordWithoutArrearsStopsTheFilter() {
    TDroppingManager* mgr = Dropping();
    QVERIFY(mgr);
    mgr->dropTax = 30;
    AddItem(QStringLiteral("P1"), 10, 0, -1);
    AddItem(QStringLiteral("P2"), 30);
    AddItem(QStringLiteral("P1"), 40, 0, 6);
    AddItem(QStringLiteral("P2"), 50);
    Open(YHDCX);
    QCOMPARE(mgr->dropped, 1);
    QCOMPARE(ErrorLogs(*sim), QStringList{QStringLiteral("[TfrmYHDCXJSView.DownloadQSXX]缴款记录没有欠税信息。")});
    QVERIFY(UiTexts(*sim, QStringLiteral("MessageBox")).isEmpty());
    QVERIFY(UiTexts(*sim, QStringLiteral("ShowMessage")).isEmpty());
    QCOMPARE(Column(10), (QStringList{QStringLiteral("10"), QString(), QStringLiteral("50")}));
    // The step still closed its trace, and the cycle went on to show the list.
    int ends = 0;
    for (const auto& d : sim->DebugRecords())
      if (d.kind == hostsim::DebugRecord::TraceEnd && d.text == QStringLiteral("TfrmYHDCXJSView.DownloadQSXX")) ++ends;
    QCOMPARE(ends, 1);
    hvtest::SaveGrab(box->window.get(), QStringLiteral("taxdue_record_without_arrears"));
  }
};

QTEST_MAIN(TestTaxDueArrears)
#include "tst_taxdue_arrears.moc"
