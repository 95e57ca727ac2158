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

struct TRecordsViewFixture : viewtest::THostFixture {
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
  void ReleaseAll() {
    delete view;
    view = nullptr;
    window.reset();
    QCoreApplication::processEvents();
    ReleaseHost();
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
