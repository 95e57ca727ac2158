// The substitute host: every host contract over an SQLite database with a simulated tax server,
// scriptable for tests (queued answers, injected failures, a record of every call).
//
// This header is the agreed entry point that tests, hvhost and other folders use. It may grow;
// what is declared here keeps its meaning.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

#include "host/hv_HostContracts.h"

namespace hostsim {

// One record the debugger received (also written to the host's log file when one is set).
struct DebugRecord {
  enum Kind { TraceBegin, TraceEnd, LogA, LogW } kind;
  QString text;       // name (traces) or message (logs); LogA decoded from GBK
  QString detail;
  QByteArray gbk;     // LogA: the bytes exactly as received
  int code = 0;
};

// One host call of interest, in order (service-factory calls, manager operations, UI boxes).
struct CallRecord {
  QString op;          // e.g. "FindService", "QueryTaxPayItems", "MessageBox"
  QStringList args;    // arguments as texts (GUIDs in registry form)
};

// One text the UI service was asked to show.
struct UiRecord {
  QString op;          // "ShowMessage", "ShowWarning", "ShowError", "AskConfirm", "MessageBox",
                       // "ShowMessageWithCheck", "SelectFolder", "ShowFile"
  QString text;
  QString captions;    // button captions or check caption or viewer button caption
  QString title;
};

class HostSim {
 public:
  // ":memory:" for tests; a path opens (creating when missing) a database file.
  static std::unique_ptr<HostSim> Create(const QString& dbPath = QStringLiteral(":memory:"));
  virtual ~HostSim();

  // Registers / removes the service-factory window class of this host.
  virtual void Publish() = 0;
  virtual void Unpublish() = 0;
  virtual HvPtr<IServiceFactory> Factory() = 0;
  // Releases every registered service; registered cache slots are cleared.
  virtual void ReleaseServices() = 0;

  // Debugger.
  virtual void SetTraceOn(bool on) = 0;
  virtual const std::vector<DebugRecord>& DebugRecords() const = 0;
  virtual void ClearDebugRecords() = 0;

  // Call record.
  virtual const std::vector<CallRecord>& Calls() const = 0;
  virtual void ClearCalls() = 0;
  virtual int CountCalls(const QString& op) const = 0;

  // UI service in test mode: answers are taken from these queues in order; an empty queue gives
  // the default answer (button 1, confirm yes, no folder, check box unticked).
  virtual void QueueMessageBoxAnswer(int button) = 0;
  virtual void QueueConfirmAnswer(bool yes) = 0;
  virtual void QueueFolderAnswer(const QString& folder) = 0;  // empty text: cancelled
  virtual void QueueCheckAnswer(bool ticked) = 0;
  virtual const std::vector<UiRecord>& UiRecords() const = 0;
  virtual void ClearUiRecords() = 0;
  // Interactive mode (hvhost): real Qt dialogs instead of queues.
  virtual void SetInteractive(bool on) = 0;

 protected:
  HostSim() = default;
};

}  // namespace hostsim
