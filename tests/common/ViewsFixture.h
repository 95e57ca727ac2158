// Shared set-up of the view tests: a published substitute host with a small data set, views
// embedded into a container through EmbedView, and readers of what the host was asked.
#pragma once

#include <QApplication>
#include <QtTest>
#include <memory>

#include "hostsim/HostSim.h"
#include "platform/win/hv_Win.h"

namespace viewtest {

// Ops in the order the host saw them, restricted to the given names.
inline QStringList OpsIn(const hostsim::HostSim& sim, const QStringList& names) {
  QStringList r;
  for (const auto& c : sim.Calls())
    if (names.contains(c.op)) r << c.op;
  return r;
}

// Arguments of the last call of op (empty when there was none).
inline QStringList LastArgs(const hostsim::HostSim& sim, const QString& op) {
  QStringList r;
  for (const auto& c : sim.Calls())
    if (c.op == op) r = c.args;
  return r;
}

// Texts the UI service showed with op ("MessageBox", "ShowMessage", ...).
inline QStringList UiTexts(const hostsim::HostSim& sim, const QString& op) {
  QStringList r;
  for (const auto& u : sim.UiRecords())
    if (u.op == op) r << u.text;
  return r;
}

// Error records written through the debugger.
inline QStringList ErrorLogs(const hostsim::HostSim& sim) {
  QStringList r;
  for (const auto& d : sim.DebugRecords())
    if (d.kind == hostsim::DebugRecord::LogW || d.kind == hostsim::DebugRecord::LogA) r << d.text;
  return r;
}

// A test's substitute host and its end; the view fixtures derive from it.
struct THostFixture {
  virtual ~THostFixture() = default;
  std::unique_ptr<hostsim::HostSim> sim;

  // Runs after the host has released its services, before it is withdrawn: the place to drop
  // what a test put in front of the host's services.
  virtual void BeforeUnpublish() {}
  // Call after the views and their containers are gone.
  void ReleaseHost() {
    sim->ReleaseServices();
    BeforeUnpublish();
    sim->Unpublish();
    sim.reset();
  }
};

// A host container window and the embedding of a view into it.
// The container is a child of a host window, so its outer rectangle is its own size.
struct Container {
  std::unique_ptr<QWidget> window;
  QWidget* widget;
  explicit Container(int w = 1200, int h = 640) : window(new QWidget), widget(new QWidget(window.get())) {
    window->resize(w, h);
    widget->setGeometry(0, 0, w, h);
    window->show();
  }
  hvwin::HWND32 Handle() const { return hvwin::HandleOf(widget); }
  // w and h are the size the embedding message carries.
  void Embed(hvwin::HWND32 view, int32_t w = 640, int32_t h = 480) {
    struct { int32_t w, h; } size{w, h};
    hvwin::SendMessage(view, hvwin::EmbedView, reinterpret_cast<intptr_t>(&size), static_cast<intptr_t>(Handle()));
  }
};

}  // namespace viewtest
