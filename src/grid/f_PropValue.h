// Field reflection for grid rows: reads and writes named fields of an object through Qt's
// property system. Host records have no reflection, so their values are null; a row object that
// wants default cell texts implements IPropertyHolder and hands out a QObject with properties.
#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include "host/f_ServiceIntf.h"
#include "host/hv_Impl.h"

// Date fields of a row object in the host's serial form: days since 30 December 1899, the
// fraction the time of day. A field of type TDate is read as its day number only, one of type
// TDateTime as a date and time.
struct TDate {
  double Value = 0;
  friend bool operator==(const TDate&, const TDate&) = default;
};
struct TDateTime {
  double Value = 0;
  friend bool operator==(const TDateTime&, const TDateTime&) = default;
};
Q_DECLARE_METATYPE(TDate)
Q_DECLARE_METATYPE(TDateTime)

// A row object whose fields a QObject's properties describe.
struct IPropertyHolder : IInterface {
  using Base = IInterface;
  HV_IID("{9C1E3B52-47D0-4E8A-A1B6-2F6C0D7E5A11}");
  virtual QObject* PropertyObject() = 0;
};

struct IPropValueObject : IInterface {
  using Base = IInterface;
  HV_IID("{31ACC698-F3CB-48B9-8622-B92BE66523DE}");
  // Null unless the instance has a readable field of that name; any failure gives null.
  virtual QVariant GetValue(IInterface* instance, const QString& fieldName) = 0;
  // Writes only a field of that name that can be written; the value is converted to its type.
  virtual void SetValue(IInterface* instance, const QString& fieldName, const QVariant& value) = 0;
};

class TPropValueObject : public HvImplements<IPropValueObject> {
 public:
  QVariant GetValue(IInterface* instance, const QString& fieldName) override;
  void SetValue(IInterface* instance, const QString& fieldName, const QVariant& value) override;
  // The same on a QObject directly.
  static QVariant GetObjectValue(const QObject* object, const QString& fieldName);
  static void SetObjectValue(QObject* object, const QString& fieldName, const QVariant& value);
};
