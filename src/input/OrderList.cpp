#include "input/OrderList.h"

// The two key types are built once here.
template class TOrderListBase<int64_t>;
template class TOrderListBase<QByteArray>;
