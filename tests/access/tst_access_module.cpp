// The accessibility of the views as a host gets them: the built module loaded with dlopen
// brings the interfaces of its own controls with it, and leaves no factory behind when unloaded.
#include <dlfcn.h>

#include <QAccessible>
#include <QtTest>

#include "host/hvScjyPayTaxReceiptsView.h"
#include "hostsim/HostSim.h"
#include "platform/win/hv_Win.h"

namespace {

QAccessibleInterface* IfaceOfClass(QWidget* root, const char* className) {
  for (QWidget* w : root->findChildren<QWidget*>())
    if (qstrcmp(w->metaObject()->className(), className) == 0) return QAccessible::queryAccessibleInterface(w);
  return nullptr;
}

}  // namespace

class TestAccessModule : public QObject {
  Q_OBJECT

 private slots:
  void moduleControlsSpeakAndUnloadCleanly() {
    void* lib = dlopen(HV_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    QVERIFY2(lib, dlerror());
    auto showView = reinterpret_cast<HvShowViewFn>(dlsym(lib, "ShowScjyPayTaxReceiptsView"));
    QVERIFY(showView);
    auto sim = hostsim::HostSim::Create();
    sim->Publish();
    sim->SetDefaultPeriod(QStringLiteral("2024-01"), QStringLiteral("2024-06"));
    {
      const int32_t h = showView(0, "15-03-00-00", 0);
      QVERIFY(h != -1);
      std::unique_ptr<QWidget> view(hvwin::WidgetOf(static_cast<hvwin::HWND32>(h)));
      QVERIFY(view);
      QAccessibleInterface* box = IfaceOfClass(view.get(), "TIntelligentSearch");
      QVERIFY(box);
      QCOMPARE(box->role(), QAccessible::ComboBox);
      QCOMPARE(box->text(QAccessible::Name), QStringLiteral("姓名"));
      QAccessibleInterface* picker = IfaceOfClass(view.get(), "TMonthPicker");
      QVERIFY(picker);
      QCOMPARE(picker->role(), QAccessible::ComboBox);
      QCOMPARE(picker->text(QAccessible::Name), QStringLiteral("税款所属期起"));
      QAccessibleInterface* list = IfaceOfClass(view.get(), "hvvl::TVirtualList");
      QVERIFY(list && list->tableInterface());
      QCOMPARE(list->text(QAccessible::Name), QStringLiteral("缴款记录"));
    }
    QCoreApplication::processEvents();
    sim->ReleaseServices();
    sim->Unpublish();
    sim.reset();
    QCOMPARE(dlclose(lib), 0);
    QFile maps(QStringLiteral("/proc/self/maps"));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    // The module is really gone, so a factory left behind would be called in unmapped code.
    QVERIFY(!maps.readAll().contains(QByteArray(HV_MODULE_PATH)));
    // Whatever the loader did with the module, asking for a widget's interface still works.
    QWidget plain;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&plain);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::Client);
  }
};

QTEST_MAIN(TestAccessModule)
#include "tst_access_module.moc"
