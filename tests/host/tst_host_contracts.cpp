// The base types every host and the module share: GUID reading and writing, reference counting
// through HvPtr, and QueryInterface across an interface's bases.
#include <QtTest>

#include "host/hv_HostContracts.h"
#include "host/hv_Impl.h"

// A short or broken GUID text never reads past its end (a constant expression would not compile).
static_assert(HvGuid::Parse("{CBEED2B9").d1 == 0xCBEED2B9u);
static_assert(HvGuid::Parse("{CBEED2B9").d2 == 0 && HvGuid::Parse("{CBEED2B9").d4[7] == 0);
static_assert(HvGuid::Parse("").d1 == 0);
static_assert(HvGuid::Parse("{cbeed2b9-b0fb-4c57-9b38-74db4493e08e}") == ISCJYTaxPayManager::IID);

namespace {
int g_alive = 0;

class Agreement : public HvImplements<ISCJYSFXYItem> {
 public:
  Agreement() { ++g_alive; }
  ~Agreement() override { --g_alive; }
  HvWStr GetFieldText(const HvWStr&) override { return u"x"; }
  void Assign(IBusinessObject*) override {}
  HvWStr GetSFXYDJUUID() override { return u"k1"; }
  HvWStr GetBankName() override { return u"银行"; }
  HvWStr GetAccountNo() override { return u"6222"; }
};
}  // namespace

class TestHostContracts : public QObject {
  Q_OBJECT
 private slots:
  void registryFormIsBracedUpperCase() {
    QCOMPARE(QString::fromStdString(IGlobalAccess::IID.ToRegistryString()),
             QStringLiteral("{5C139B2E-E55D-406F-918F-31B4A9740291}"));
    QCOMPARE(QString::fromStdString(HvGuid::Parse("{06dad754-41bd-4a19-b6e8-eba7a050950f}").ToRegistryString()),
             QStringLiteral("{06DAD754-41BD-4A19-B6E8-EBA7A050950F}"));
  }

  void pointersCountAndReleaseOnce() {
    {
      HvPtr<ISCJYSFXYItem> a(new Agreement);
      QCOMPARE(g_alive, 1);
      HvPtr<ISCJYSFXYItem> b = a;
      HvPtr<ISCJYSFXYItem> c = std::move(b);
      QVERIFY(!b);
      QCOMPARE(static_cast<Agreement*>(a.get())->RefCount(), 2);
      c.reset();
      QCOMPARE(static_cast<Agreement*>(a.get())->RefCount(), 1);
    }
    QCOMPARE(g_alive, 0);
  }

  void queryFindsBasesAndRefusesOthers() {
    HvPtr<ISCJYSFXYItem> a(new Agreement);
    HvPtr<IBusinessObject> base = HvQuery<IBusinessObject>(a);
    QVERIFY(base);
    QCOMPARE(base->GetFieldText(u"XM"), HvWStr(u"x"));
    QVERIFY(HvQuery<IInterface>(a));
    QVERIFY(!HvQuery<ISCJYTaxPayItem>(a));
    QCOMPARE(static_cast<Agreement*>(a.get())->RefCount(), 2);  // a and base
    void* out = reinterpret_cast<void*>(1);
    QCOMPARE(a->QueryInterface(ISCJYTaxPayItem::IID, &out), HV_E_NOINTERFACE);
    QCOMPARE(out, nullptr);
  }
};

QTEST_GUILESS_MAIN(TestHostContracts)
#include "tst_host_contracts.moc"
