// The host's tax-due records with their payment QR codes made: what the QR preview dialog is
// composed from.
#pragma once

#include "entry/hv_ServiceAccess.h"

namespace hvtest {

// Every record of the published host's default query, asked again once the codes are made so
// that each carries its code; null without the host's payment manager.
inline HvPtr<ISCJYTaxPayItems> ItemsWithQrCodes() {
  HvPtr<ISCJYTaxPayManager> mgr = GetTaxPayManager();
  if (!mgr) return {};
  HvPtr<ISCJYTaxPayCondition> cond = mgr->CreateCondition();
  HvPtr<ISCJYTaxPayItems> items;
  mgr->QueryTaxPayItems(items, cond.get(), nullptr);
  mgr->CreateQRCodes(items.get(), nullptr);
  mgr->QueryTaxPayItems(items, cond.get(), nullptr);
  return items;
}

}  // namespace hvtest
