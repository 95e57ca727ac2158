#include <QObject>

#include "entry/f_Errors.h"
#include "views/f_ViewFactory.h"

// The payment-records view is not built yet: its row fails the way a failed creation fails.
QWidget* CreateTfrmJKJLCXView() { throw EHvError(QObject::tr("缴款记录视图尚未提供")); }
