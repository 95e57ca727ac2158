#include "grid/f_PropValue.h"

#include <QDate>
#include <QDateTime>
#include <QMetaProperty>
#include <cmath>

#include "core/hv_Guard.h"

namespace {
QObject* ObjectOf(IInterface* instance) {
  if (!instance) return nullptr;
  HvPtr<IPropertyHolder> holder = HvQuery<IPropertyHolder>(instance);
  return holder ? holder->PropertyObject() : nullptr;
}

const QDateTime& SerialEpoch() {
  static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
  return epoch;
}

// A serial date as date and time: the whole days count from the epoch, the fraction is the time
// of day whatever the sign of the days.
QDateTime FromSerial(double serial) {
  const double days = std::trunc(serial);
  const qint64 ms = std::llround(std::fabs(serial - days) * 86400000.0);
  return SerialEpoch().addDays(static_cast<qint64>(days)).addMSecs(ms);
}

double ToSerial(const QVariant& value) {
  if (value.typeId() == QMetaType::QDate) return static_cast<double>(SerialEpoch().date().daysTo(value.toDate()));
  if (value.typeId() == QMetaType::QDateTime) {
    const QDateTime t = value.toDateTime();
    const double days = static_cast<double>(SerialEpoch().date().daysTo(t.date()));
    const double frac = t.time().msecsSinceStartOfDay() / 86400000.0;
    return days < 0 ? days - frac : days + frac;
  }
  return value.toDouble();
}

int PropertyIndex(const QObject* object, const QString& name) {
  if (!object || name.isEmpty()) return -1;
  return object->metaObject()->indexOfProperty(name.toUtf8().constData());
}

QVariant ReadProperty(const QObject* object, const QString& fieldName) {
  int idx = PropertyIndex(object, fieldName);
  if (idx < 0) return {};
  QMetaProperty prop = object->metaObject()->property(idx);
  if (!prop.isReadable()) return {};
  QVariant v = prop.read(object);
  if (!v.isValid()) return {};
  if (prop.isEnumType()) return QVariant(v.toInt());
  if (v.metaType() == QMetaType::fromType<TDate>()) return QVariant(std::trunc(v.value<TDate>().Value));
  if (v.metaType() == QMetaType::fromType<TDateTime>()) return QVariant(FromSerial(v.value<TDateTime>().Value));
  switch (v.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
      return QVariant(v.toInt());
    case QMetaType::Char:
    case QMetaType::QChar:
      return QVariant(QString(v.toChar()));
    case QMetaType::Float:
      return QVariant(v.toFloat());
    case QMetaType::Double:
      return QVariant(v.toDouble());
    case QMetaType::QDateTime:
      return v;
    case QMetaType::QDate:
      return QVariant(v.toDate());
    case QMetaType::QString:
    case QMetaType::QByteArray:
      return QVariant(v.toString());
    case QMetaType::QObjectStar:
      return QVariant(static_cast<qlonglong>(reinterpret_cast<quintptr>(v.value<QObject*>())));
    default:
      return v;
  }
}

void WriteProperty(QObject* object, const QString& fieldName, const QVariant& value) {
  int idx = PropertyIndex(object, fieldName);
  if (idx < 0) return;
  QMetaProperty prop = object->metaObject()->property(idx);
  if (!prop.isWritable()) return;
  const bool empty = value.isNull() || !value.isValid() || (value.typeId() == QMetaType::QString && value.toString().isEmpty());
  QVariant out;
  if (prop.isEnumType()) {
    out = QVariant(empty ? 0 : value.toInt());
    prop.write(object, out);
    return;
  }
  if (prop.metaType() == QMetaType::fromType<TDate>()) {
    prop.write(object, QVariant::fromValue(TDate{empty ? 0.0 : ToSerial(value)}));
    return;
  }
  if (prop.metaType() == QMetaType::fromType<TDateTime>()) {
    prop.write(object, QVariant::fromValue(TDateTime{empty ? 0.0 : ToSerial(value)}));
    return;
  }
  switch (prop.metaType().id()) {
    case QMetaType::Bool: out = QVariant(!empty && value.toInt() != 0); break;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::UInt: out = QVariant::fromValue(empty ? 0 : value.toInt()); out.convert(prop.metaType()); break;
    case QMetaType::LongLong:
    case QMetaType::ULongLong: out = QVariant::fromValue(empty ? 0LL : value.toLongLong()); out.convert(prop.metaType()); break;
    case QMetaType::Char:
    case QMetaType::QChar: {
      QString t = value.toString();
      out = QVariant(t.isEmpty() ? QChar(0) : t.at(0));
      out.convert(prop.metaType());
      break;
    }
    case QMetaType::Float: out = QVariant(empty ? 0.0f : value.toFloat()); break;
    case QMetaType::Double: out = QVariant(empty ? 0.0 : value.toDouble()); break;
    case QMetaType::QString: out = QVariant(value.toString()); break;
    case QMetaType::QVariant: out = value; break;
    default: out = value; break;
  }
  prop.write(object, out);
}

}  // namespace

// Property getters and setters of host objects may fail: reading then gives an empty value and
// writing is given up, both silently.
QVariant TPropValueObject::GetObjectValue(const QObject* object, const QString& fieldName) {
  QVariant value;
  hv::GuardCall([&] { value = ReadProperty(object, fieldName); }, hv::IgnoreFailure);
  return value;
}

void TPropValueObject::SetObjectValue(QObject* object, const QString& fieldName, const QVariant& value) {
  hv::GuardCall([&] { WriteProperty(object, fieldName, value); }, hv::IgnoreFailure);
}

QVariant TPropValueObject::GetValue(IInterface* instance, const QString& fieldName) {
  return GetObjectValue(ObjectOf(instance), fieldName);
}

void TPropValueObject::SetValue(IInterface* instance, const QString& fieldName, const QVariant& value) {
  QObject* o = ObjectOf(instance);
  if (o) SetObjectValue(o, fieldName, value);
}
