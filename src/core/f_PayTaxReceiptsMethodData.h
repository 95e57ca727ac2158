// The data half of the payment rules (f_PayTaxReceiptsMethod): the period-range rule of a query,
// the reshaping of a query result's arrears, and the deadline and consistency comparisons of a
// selection, on the host contracts alone. Everything here raises EHvError; tracing, logging and
// asking the user stay with the rules above.
#pragma once

#include <QDate>
#include <QString>

#include "core/hv_Errors.h"
#include "host/hv_HostContracts.h"

// Outcome of the period-range rule of a query on its two chosen months.
enum class TSKSSQQZCheck {
  Valid,
  DifferentYears,  // start and end lie in different years
  FromAfterTo,     // same year, start month after end month
};
// The period-range rule on the chosen months: one year, the start not after the end.
TSKSSQQZCheck CheckSKSSQQZ(const QDate& from, const QDate& to);

namespace hv {

// The host object, or EHvError naming what is missing (host accessors may hand out nothing).
template <class T>
T* Required(const HvPtr<T>& p, const char* what) {
  if (!p) throw EHvError(QStringLiteral("%1不可用").arg(QString::fromLatin1(what)));
  return p.get();
}

// List-level deadline of a record's arrears. Every record the rules compare carries an arrears
// list; one without is a failure of the host.
QString ListDeadline(ISCJYTaxPayItem* item);

// Leaves every record of items with one group of arrears entries: a record with two groups is
// split into two records (the copy made before any entry is removed), groups beyond the second
// are dropped, a record without a main entry disappears; every arrears list gets its smallest
// entry deadline as list deadline. scratch is an empty list of the manager's that collects the
// records on the way, in one pass.
void ReshapeQSXX(ISCJYTaxPayItems* items, ISCJYTaxPayManager* manager, ISCJYTaxPayItems* scratch,
                 IObjectFactory* objects);

// What the records of a non-empty selection disagree in, as the words of the user's message
// ("缴税期限、报表类型、税款所属期" in that order); empty when they agree.
QString SelectionDifferences(ISCJYTaxPayItems* items);

// True when, for a selected record, the whole list holds a record of the same payment group
// with an earlier deadline.
bool HasEarlierDeadlineInGroup(ISCJYTaxPayItems* selected, ISCJYTaxPayItems* all);

// Sorts the records by their deferral flag: "Y" into deferred, all others into undeferred.
void SplitByDelayFlag(ISCJYTaxPayItems* items, ISCJYTaxPayItems* undeferred, ISCJYTaxPayItems* deferred);

// True for the enterprise kinds whose deferral the user confirms in a dialog (ASCII case ignored).
bool AsksDeferralConfirm(const QString& qyhxlxDm);

}  // namespace hv
