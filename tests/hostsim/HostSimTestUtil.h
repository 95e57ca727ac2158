// Helpers the hostsim tests share: host text conversion and service creation through the factory.
#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include "hostsim/HostSim.h"

namespace hstest {

inline HvWStr W(const QString& s) { return HvWStr(reinterpret_cast<const char16_t*>(s.utf16()), size_t(s.size())); }
inline QString Q(const HvWStr& s) { return QString(reinterpret_cast<const QChar*>(s.data()), qsizetype(s.size())); }

// A service of the host created through its factory, asked for interface T; empty when refused.
template <class T>
HvPtr<T> Create(hostsim::HostSim& sim) {
  HvPtr<IInterface> obj;
  if (!sim.Factory()->CreateService(W(QString::fromStdString(T::IID.ToRegistryString())), T::IID, obj)) return {};
  return HvQuery<T>(obj);
}

// The host's UI service, reached through its global access; empty when refused.
inline HvPtr<IUIService> Ui(hostsim::HostSim& sim) {
  auto access = Create<IGlobalAccess>(sim);
  return access ? access->GetUIService() : HvPtr<IUIService>{};
}

// The first value of a query's first row as a number; -1 when the query fails.
inline int Count(QSqlDatabase db, const QString& sql) {
  QSqlQuery q(db);
  return q.exec(sql) && q.next() ? q.value(0).toInt() : -1;
}

}  // namespace hstest
