// The payment-records view embedded over a substitute host, as the records tests set it up.
#pragma once

#include <QCoreApplication>
#include <QStringList>
#include <memory>

#include "hostsim/HostSim.h"
#include "platform/vlist/hv_VirtualList.h"
#include "platform/win/hv_Win.h"
#include "tests/common/ViewsFixture.h"
#include "views/f_FrmJKJLCXView.h"

namespace recordstest {

struct TRecordsViewFixture {
  virtual ~TRecordsViewFixture() = default;
  std::unique_ptr<hostsim::HostSim> sim;
  std::unique_ptr<viewtest::Container> window;
  TfrmJKJLCXView* view = nullptr;

  // A published host with the default period the records fixtures use.
  void CreateHost() {
    sim = hostsim::HostSim::Create();
    sim->Publish();
    sim->SetDefaultPeriod(QStringLiteral("2024-01"), QStringLiteral("2024-06"));
  }
  void OpenView() {
    view = new TfrmJKJLCXView();
    window = std::make_unique<viewtest::Container>(1300, 640);
    window->Embed(hvwin::HandleOf(view), 947, 600);
    QCoreApplication::processEvents();
  }
  // Runs after the host has released its services, before it is withdrawn: the place to drop
  // what a test put in front of the host's services.
  virtual void BeforeUnpublish() {}
  void ReleaseAll() {
    delete view;
    view = nullptr;
    window.reset();
    QCoreApplication::processEvents();
    sim->ReleaseServices();
    BeforeUnpublish();
    sim->Unpublish();
    sim.reset();
  }

  hvvl::TVirtualList* List() const { return view->Grid()->MainList(); }
  int Rows() const { return List()->RootNodeCount(); }
  QString Cell(int row, int column) const {
    QString t;
    view->VSTGetTextEvent(view->Grid(), row, column, TVSTTextType(0), t);
    return t;
  }
  QStringList ColumnTexts(int column) const {
    QStringList r;
    for (int i = 0; i < Rows(); ++i) r << Cell(i, column);
    return r;
  }
};

}  // namespace recordstest
