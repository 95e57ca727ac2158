// Payment rules shared by the payment views: reshaping the query result, the period-range check
// of a query, usage events, the order tip, the selection check and the deferral decision.
// Stateless; user-interface thread only. What needs no widget and no user is in
// core/f_PayTaxReceiptsMethodData.h.
#pragma once

#include <QString>

#include "host/hv_HostContracts.h"

class TMonthPicker;

// Results of DealwithDelayPayConfirm.
enum : int {
  DELAYPAY_STOP = -1,      // nothing is paid
  DELAYPAY_DECLINED = 1,   // deferral declined: pay the whole selection
  DELAYPAY_NONE = 2,       // no deferral decision: pay outItems
  DELAYPAY_APPLIED = 3,    // deferral taken: pay outItems (or show the message when it is empty)
};

// Leaves every record of items with one group of arrears entries: a record with two groups is
// split into two records, groups beyond the second are dropped, a record without a main entry
// disappears; every arrears list gets its smallest entry deadline as list deadline.
// Errors are logged, never raised.
void DealQSXXInTaxPatItems(ISCJYTaxPayItems* items);

// Checks the period range of a query and marks the offending picker; false when invalid.
bool CheckSKSSQQZ(TMonthPicker* from, TMonthPicker* to);

// Reports one usage event ("kzzd", "kzzd1") to the host; errors are logged and swallowed.
void startHotTrack(const QString& kzzd, const QString& kzzd1);

// Tip about voiding unpaid payment orders (kind 2 card network, 3 bank side, 4 scan code),
// silenced for the current date text once the user ticks its check box. Raises on host failure.
void ShowPayOrderTip(int kind);

// True when all records agree in deadline, report type and period end; otherwise tells the
// user which of them differ. An empty selection is false without a message. Raises on host
// failure.
bool CheckSelectionConsistent(ISCJYTaxPayItems* items);

// Deferral decision before a payment (result codes above). outItems is created when empty.
// message is extended by the server's outcome text when the deferral is taken.
int DealwithDelayPayConfirm(ISCJYTaxPayItems* items, HvPtr<ISCJYTaxPayItems>& outItems, QString& message);

// True when, for a selected record, the whole list holds a record of the same payment group
// with an earlier deadline.
bool hasProposePaymentInfo(ISCJYTaxPayItems* selected, ISCJYTaxPayItems* all);
