// Shared set-up of the payment tests: a published substitute host with two persons, a payment
// view embedded into a host container, and readers of what the host was asked.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QtTest>
#include <memory>

#include "controls/hv_ControlKit.h"
#include "entry/hv_ServiceAccess.h"
#include "hostsim/HostSim.h"
#include "platform/win/hv_Win.h"
#include "tests/common/ViewsFixture.h"
#include "views/hv_TaxDueListView.h"

namespace paytest {

using viewtest::ErrorLogs;
using viewtest::LastArgs;
using viewtest::UiTexts;

// Ops in the order the host saw them, restricted to the given names.
inline QStringList OpsIn(const hostsim::HostSim& sim, const QStringList& names) {
  QStringList r;
  for (const auto& c : sim.Calls())
    if (names.contains(c.op)) r << c.op;
  return r;
}

// Host, container and the view under test; derive a test class from it.
class PayFixture : public QObject {
 protected:
  std::unique_ptr<hostsim::HostSim> sim;
  std::unique_ptr<QWidget> window;
  TfrmTaxDueListView* view = nullptr;

  void SetUpHost() {
    sim = hostsim::HostSim::Create();
    sim->Publish();
    sim->SetTraceOn(true);
    sim->SetDefaultPeriod(QStringLiteral("2024-01"), QStringLiteral("2024-06"));
    sim->AddPerson(hostsim::PersonSpec{.key = QStringLiteral("P1"), .name = QStringLiteral("张三"),
                                       .certNo = QStringLiteral("110101199001011234")});
    sim->AddPerson(hostsim::PersonSpec{.key = QStringLiteral("P2"), .name = QStringLiteral("李四"),
                                       .certNo = QStringLiteral("110101198502023456")});
  }
  void TearDownHost() {
    delete view;
    view = nullptr;
    window.reset();
    QCoreApplication::processEvents();
    hvwin::SetWebAddressOpener(nullptr);
    sim->ReleaseServices();
    sim->Unpublish();
    sim.reset();
    // The portal platform's cache slot is not registered with the factory, so the next host of
    // this process would find it dangling: forget every slot, as an unload of the module does.
    ServiceAccessModuleUnload();
    ServiceAccessModuleLoad();
  }

  // Embeds the view into a host container and waits for its first load cycle.
  void Embed(TfrmTaxDueListView* v, int w = 1280, int h = 640) {
    view = v;
    window.reset(new QWidget);
    window->resize(w, h);
    auto* container = new QWidget(window.get());
    container->setGeometry(0, 0, w, h);
    window->show();
    struct { int32_t w, h; } size{w, h};
    hvwin::SendMessage(hvwin::HandleOf(view), hvwin::EmbedView, reinterpret_cast<intptr_t>(&size),
                       static_cast<intptr_t>(hvwin::HandleOf(container)));
    WaitForLoads(1);
  }
  // Waits until n load cycles have queried the host and no reload is pending.
  bool WaitForLoads(int n) {
    const bool ok = QTest::qWaitFor([&] {
      return sim->CountCalls(QStringLiteral("QueryTaxPayItems")) >= n && !view->tmrLoadData->isActive();
    });
    QCoreApplication::processEvents();
    return ok;
  }
  hvvl::TVirtualList* List() const { return view->Grid()->MainList(); }
  int Rows() const { return List()->RootNodeCount(); }
  void Tick(std::initializer_list<int> rows) {
    for (int r : rows) List()->SetSelected(r, true);
  }
  void Click(const char* button, int settleMs = 60) {
    auto* b = view->findChild<QAbstractButton*>(QString::fromLatin1(button));
    QVERIFY2(b, button);
    b->click();
    QTest::qWait(settleMs);
  }
  // A record of person P1 (or another) for the first quarter of 2024 with one arrears entry.
  QString AddItem(const QString& person = QStringLiteral("P1"), int reportType = 1, const QString& agreement = QString(),
                  int status = 0) {
    const bool q1 = reportType == 1;
    return sim->AddTaxItem(hostsim::TaxItemSpec{
        .personKey = person,
        .reportType = reportType,
        .periodFrom = QStringLiteral("2024-01-01"),
        .periodTo = q1 ? QStringLiteral("2024-03-31") : QStringLiteral("2024-06-30"),
        .status = status,
        .agreementKey = agreement,
        .arrears = {hostsim::ArrearsSpec{.deadline = q1 ? QStringLiteral("2024-04-15") : QStringLiteral("2024-07-15"),
                                         .tax = 120,
                                         .lateFee = 1}}});
  }
};

}  // namespace paytest
