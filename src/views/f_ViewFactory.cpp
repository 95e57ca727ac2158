#include "views/f_ViewFactory.h"

#include <QObject>

#include "entry/f_Errors.h"

// Views not built yet fail the way a failed creation fails.
QWidget* CreateTfrmSFXYJSView() { throw EHvError(QObject::tr("三方协议缴款视图尚未提供")); }
QWidget* CreateTfrmYHDCXJSView() { throw EHvError(QObject::tr("银行端缴款视图尚未提供")); }
QWidget* CreateTfrmJKJLCXView() { throw EHvError(QObject::tr("缴款记录视图尚未提供")); }
QWidget* CreateTfrmYLJSView() { throw EHvError(QObject::tr("银联缴款视图尚未提供")); }
QWidget* CreateTfrmSMJSView() { throw EHvError(QObject::tr("扫码缴款视图尚未提供")); }
