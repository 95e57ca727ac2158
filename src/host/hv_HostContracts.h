// Every host contract in one include.
#pragma once
#include "host/f_MRV_SCJY_TaxPayMgrIntf.h"
