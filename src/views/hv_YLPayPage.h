// The card-network payment page of TfrmYLJSView: its address, opening it in the default browser
// and the user's feedback afterwards. Trace names and log tags are the view's
// ("TfrmYLJSView.OpenYLUrl").
#pragma once

#include <QString>

#include "host/hv_HostContracts.h"

namespace hv {

inline constexpr const char* kLocalPagePath = "/dkdj/api/scjy/yljkPage?content=";
inline constexpr const char* kPortalPagePath = "/dkdj/api/scjy/yljk?content=";

// address + ":" + port + path + content, nothing added, nothing encoded.
QString BuildPayPageAddress(const QString& address, const QString& port, bool localConfig, const QString& content);

// Server address and port of the payment page: from the network configuration file when the
// login uses the local configuration, else from the portal platform. Always true; raises when
// the portal platform has no communication or server.
bool GetPayServerAddress(QString& address, QString& port);

// Opens the payment page for the content and reports the user's answer to the host. Never
// raises: failures are logged under "[TfrmYLJSView.OpenYLUrl]".
void OpenYLUrl(ISCJYTaxPayItem* item, const QString& content);

}  // namespace hv
