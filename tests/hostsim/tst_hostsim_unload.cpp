// Cache slots of a module that was unloaded without telling the host are left alone.
#include <dlfcn.h>

#include <QtTest>

#include "hostsim/HostSim.h"

using namespace hostsim;

class TestHostSimUnload : public QObject {
  Q_OBJECT

 private slots:
  void slotOfAnUnloadedModuleIsNotTouched() {
    auto sim = HostSim::Create();
    auto f = sim->Factory();
    HvPtr<IInterface> obj;
    const std::string id = ITaxNsrManager::IID.ToRegistryString();
    QVERIFY(f->CreateService(HvWStr(id.begin(), id.end()), ITaxNsrManager::IID, obj));
    f->RegisterService(ITaxNsrManager::IID, obj.get());
    void* p = nullptr;
    QCOMPARE(obj->QueryInterface(ITaxNsrManager::IID, &p), HV_S_OK);
    static_cast<IInterface*>(p)->Release();

    void* lib = dlopen(SLOTLIB_PATH, RTLD_NOW | RTLD_LOCAL);
    QVERIFY2(lib, dlerror());
    auto slotOf = reinterpret_cast<void** (*)()>(dlsym(lib, "SlotAddress"));
    QVERIFY(slotOf);
    void** slot = slotOf();
    *slot = p;
    f->AddCacheSlot(slot);
    // While loaded, releasing clears it.
    sim->ReleaseService(ITaxNsrManager::IID);
    QVERIFY(*slot == nullptr);
    f->RegisterService(ITaxNsrManager::IID, obj.get());
    *slot = p;
    QCOMPARE(dlclose(lib), 0);
    // After unloading, releasing must not write into the unmapped data segment.
    sim->ReleaseServices();
    QVERIFY(!f->FindService(ITaxNsrManager::IID));
  }
};

QTEST_MAIN(TestHostSimUnload)
#include "tst_hostsim_unload.moc"
