// The set-up the tests of the tax-due views share: a published substitute host with two persons
// (P1 张三, P2 李四) and the default period 2024-01 to 2024-06, one view embedded into a host
// container, and readers of its list. A test class derives from it and embeds its view.
#pragma once

#include <QCoreApplication>
#include <initializer_list>
#include <memory>

#include "hostsim/HostSim.h"
#include "platform/vlist/hv_VirtualList.h"
#include "tests/common/ViewsFixture.h"
#include "views/hv_TaxDueListView.h"

namespace viewtest {

class TaxDueViewFixture : public QObject, protected THostFixture {
 protected:
  std::unique_ptr<Container> box;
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
  // Deletes the view and its container and lets the deferred deletions run.
  void ReleaseView() {
    delete view;
    view = nullptr;
    box.reset();
    QCoreApplication::processEvents();
  }

  hvvl::TVirtualList* List() const { return view->Grid()->MainList(); }
  int Rows() const { return List()->RootNodeCount(); }
  void Tick(std::initializer_list<int> rows) {
    for (int r : rows) List()->SetSelected(r, true);
  }
};

}  // namespace viewtest
