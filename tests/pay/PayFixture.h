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
#include "tests/common/TaxDueViewFixture.h"
#include "tests/common/ViewsFixture.h"
#include "views/hv_TaxDueListView.h"

namespace paytest {

using viewtest::ErrorLogs;
using viewtest::LastArgs;
using viewtest::OpsIn;
using viewtest::UiTexts;

// Host, container and the view under test; derive a test class from it.
class PayFixture : public viewtest::TaxDueViewFixture {
 protected:
  void TearDownHost() {
    ReleaseView();
    hvwin::SetWebAddressOpener(nullptr);
    ReleaseHost();
    // The portal platform's cache slot is not registered with the factory, so the next host of
    // this process would find it dangling: forget every slot, as an unload of the module does.
    ServiceAccessModuleUnload();
    ServiceAccessModuleLoad();
  }

  // Embeds the view into a host container and waits for its first load cycle.
  void Embed(TfrmTaxDueListView* v, int w = 1280, int h = 640) {
    view = v;
    box = std::make_unique<viewtest::Container>(w, h);
    box->Embed(hvwin::HandleOf(view), w, h);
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
