// The payment orders as the host's local payment page reaches them: over connections of its own
// to the host's database, one in each thread of the page, so that the page never waits for the
// host's thread and the host's thread never waits on the database for the page. What the page
// stores the host's views read from the same file; the host hears of it (its result listener,
// its log) in its own thread, a moment later.
#pragma once

#include <QString>
#include <memory>

#include "hostsim/HostSim.h"

namespace hostsim {

class PageOrders;

// Made in the host's thread and destroyed there, after every connection it gave out.
class PageOrderSource {
 public:
  // Null, with the reason in error, when the host's database cannot be shared (one in memory).
  static std::shared_ptr<PageOrderSource> Of(HostSim& sim, QString& error);
  virtual ~PageOrderSource();
  // A connection for the calling thread, to be used and destroyed in that thread only. One that
  // could not be opened answers every call as a storage failure.
  virtual std::unique_ptr<PageOrders> Connect() = 0;
  // A warning record of the host (its debugger records and log file), from any thread.
  virtual void LogWarning(const QString& where, const QString& text) = 0;
};

class PageOrders {
 public:
  virtual ~PageOrders();
  // 1: found; 0: no order has this token; -1: the orders could not be read (locked past waitMs,
  // damaged, gone).
  virtual int Find(const QString& token, PayOrderInfo& out, int waitMs) = 0;
  // HostSim::MarkOrderPaidByToken, waiting at most waitMs for a lock held by another writer.
  virtual bool MarkPaid(const QString& token, int waitMs, QString* error, bool* storageFailure) = 0;
};

}  // namespace hostsim
