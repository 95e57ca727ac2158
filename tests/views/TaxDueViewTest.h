// Fixture of the tests that create the tax-due views directly: a published substitute host with
// two persons and a default period, one view embedded into a container, and small helpers.
#pragma once

#include <QAbstractButton>
#include <QtTest>

#include "tests/common/TaxDueViewFixture.h"
#include "tests/common/ViewsFixture.h"
#include "views/f_FrmSFXYJSView.h"
#include "views/f_FrmSMJSView.h"
#include "views/f_FrmYHDCXJSView.h"
#include "views/f_FrmYLJSView.h"

namespace viewtest {

enum ViewKind { SFXY, YHDCX, YLJS, SMJS };

class TaxDueViewTest : public TaxDueViewFixture {
 protected:
  void TearDownHost() {
    ReleaseView();
    ReleaseHost();
  }

  // Creates the view, embeds it and waits for its first load cycle.
  TfrmTaxDueListView* Open(ViewKind kind, bool expectQuery = true) {
    switch (kind) {
      case SFXY: view = new TfrmSFXYJSView(); break;
      case YHDCX: view = new TfrmYHDCXJSView(); break;
      case YLJS: view = new TfrmYLJSView(); break;
      case SMJS: view = new TfrmSMJSView(); break;
    }
    box = std::make_unique<Container>();
    box->Embed(hvwin::HandleOf(view));
    // A load cycle that did not run fails the test (the caller's checks would test nothing).
    if (!expectQuery) {
      if (!QTest::qWaitFor([&] { return !view->tmrLoadData->isActive(); }, 15000))
        QTest::qFail("the load timer did not stop", __FILE__, __LINE__);
      QTest::qWait(20);
      return view;
    }
    if (!QTest::qWaitFor([&] { return sim->CountCalls(QStringLiteral("QueryTaxPayItems")) == 1 && !view->tmrLoadData->isActive(); },
                         15000))
      QTest::qFail("first load cycle did not run", __FILE__, __LINE__);
    QCoreApplication::processEvents();
    return view;
  }
  // Clicks a button and lets the timers of the reload run.
  void Click(QAbstractButton* b, int settleMs = 60) {
    b->click();
    QTest::qWait(settleMs);
  }
  QString AddItem(const QString& person, double tax, int status = 0, int arrearsStatus = 0,
                  const QString& deferredUntil = QString(), const QString& delayFlag = QString()) {
    return sim->AddTaxItem(hostsim::TaxItemSpec{.personKey = person,
                                                .reportType = 1,
                                                .periodFrom = QStringLiteral("2024-01-01"),
                                                .periodTo = QStringLiteral("2024-03-31"),
                                                .status = status,
                                                .delayFlag = delayFlag,
                                                .arrears = {hostsim::ArrearsSpec{.deadline = QStringLiteral("2024-04-15"),
                                                                                 .tax = tax,
                                                                                 .lateFee = 1,
                                                                                 .status = arrearsStatus,
                                                                                 .deferredUntil = deferredUntil}}});
  }
};

}  // namespace viewtest
