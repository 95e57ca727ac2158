// Row objects for grid tests: a host-like record whose fields are Qt properties (so the grid's
// default text, compare and summary can read them) and whose GetFieldText answers from a map.
#pragma once

#include <QDate>
#include <QMap>
#include <QObject>
#include <QString>
#include <memory>
#include <vector>

#include "core/hv_Text.h"
#include "grid/f_PropValue.h"
#include "host/f_MRV_SCJY_TaxPayItemIntf.h"
#include "host/hv_Impl.h"

class TRowFields : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString Name MEMBER Name)
  Q_PROPERTY(double Amount MEMBER Amount)
  Q_PROPERTY(QString Flag MEMBER Flag)
  Q_PROPERTY(QDate Day MEMBER Day)
  Q_PROPERTY(int Count MEMBER Count)
  Q_PROPERTY(QString Text MEMBER Text)

 public:
  QString Name;
  double Amount = 0;
  QString Flag;
  QDate Day;
  int Count = 0;
  QString Text;
};

class TTestRow : public HvImplements<IPropertyHolder, IBusinessObject> {
 public:
  TRowFields Fields;
  QMap<QString, QString> FieldTexts;
  bool HasProperties = true;
  QObject* PropertyObject() override { return HasProperties ? &Fields : nullptr; }
  HvWStr GetFieldText(const HvWStr& field) override { return hv::ToWide(FieldTexts.value(hv::FromWide(field))); }
  void Assign(IBusinessObject*) override {}
};

// A bare host record: no reflection at all.
class TBareRow : public HvImplements<IBusinessObject> {
 public:
  QString Text;
  HvWStr GetFieldText(const HvWStr&) override { return hv::ToWide(Text); }
  void Assign(IBusinessObject*) override {}
};

// Keeps the rows alive (as a view keeps its host list) and hands out raw row references.
struct TRowStore {
  std::vector<HvPtr<TTestRow>> rows;
  TTestRow* Add(const QString& name, double amount = 0) {
    auto* r = new TTestRow;
    rows.emplace_back(r);
    r->Fields.Name = name;
    r->Fields.Amount = amount;
    return r;
  }
  std::vector<IInterface*> Refs() const {
    std::vector<IInterface*> out;
    for (const auto& r : rows) out.push_back(static_cast<IPropertyHolder*>(r.get()));
    return out;
  }
};
