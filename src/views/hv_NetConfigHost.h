// The pay communication's server from the network configuration file of the host's application
// directory, with the host's error records (the reader itself is core/hv_NetConfig.h).
#pragma once

#include <QString>

#include "core/hv_NetConfig.h"

namespace hv {

// Reads the pay communication's server from the file of the host's application directory into
// the variables (left as they are unless found). False, with an error record for a missing file
// or a missing ROOT, when nothing was found; raises what FindCommunication raises. The region is
// accepted for the host's sake and not used.
bool GetHttpServerInfo(QString& address, QString& action, int& port, int& timeout, const QString& region);

}  // namespace hv
