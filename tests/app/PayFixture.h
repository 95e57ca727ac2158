// The small host databases the payment server's tests pay from, what they read back, and
// pictures of the pages.
#pragma once

#include <sys/resource.h>

#include <QImage>
#include <QPainter>
#include <QSqlQuery>
#include <QTextDocument>
#include <QString>
#include <memory>
#include <utility>

#include "hostsim/HostSim.h"

namespace paytest {

// A thousand clients and their server ends in one process need more descriptors than the usual
// soft limit: raised to 4096 where the hard limit allows it; false when fewer than 2600 are left.
inline bool EnoughDescriptors() {
  rlimit rl{};
  if (getrlimit(RLIMIT_NOFILE, &rl) != 0) return false;
  if (rl.rlim_cur < 4096) {
    rl.rlim_cur = std::min<rlim_t>(rl.rlim_max, 4096);
    if (setrlimit(RLIMIT_NOFILE, &rl) != 0) return false;
  }
  return rl.rlim_cur >= 2600;
}

// One person, one record of the first quarter of 2024 and one unpaid order for each (token, way)
// (way 2: card network, 4: scan code); the n-th amounts to n hundred yuan.
inline std::unique_ptr<hostsim::HostSim> OrdersFixture(const QString& path, const QList<std::pair<QString, int>>& orders) {
  auto sim = hostsim::HostSim::Create(path);
  for (int i = 1; i <= orders.size(); ++i) {
    const QString p = QStringLiteral("P%1").arg(i), t = QStringLiteral("T%1").arg(i);
    sim->AddPerson(hostsim::PersonSpec{.key = p, .name = QStringLiteral("张%1").arg(i), .certNo = QStringLiteral("11010119900101100%1").arg(i)});
    sim->AddTaxItem(hostsim::TaxItemSpec{.key = t, .personKey = p, .periodFrom = QStringLiteral("2024-01-01"),
                                         .periodTo = QStringLiteral("2024-03-31"),
                                         .arrears = {hostsim::ArrearsSpec{.deadline = QStringLiteral("2024-04-15"), .tax = 100.0 * i}}});
    sim->AddPayOrder(hostsim::PayOrderSpec{.itemKey = t, .personKey = p, .deadline = QStringLiteral("2024-04-15"), .total = 100.0 * i,
                                           .invoiceDate = QStringLiteral("2024-04-01"), .state = 0, .payWay = orders[i - 1].second,
                                           .token = orders[i - 1].first});
  }
  return sim;
}

inline int PaidItems(hostsim::HostSim& sim) {
  QSqlQuery q(sim.Database());
  return q.exec(QStringLiteral("SELECT COUNT(*) FROM tax_items WHERE status = 1")) && q.next() ? q.value(0).toInt() : -1;
}

// The order still waits to be paid.
inline bool Payable(hostsim::HostSim& sim, const QString& token) {
  hostsim::PayOrderInfo o;
  return sim.FindOrderByToken(token, o) && o.state == 0 && !o.tokenUsed;
}

// A picture of a page for a person to look at (Qt's rich text stands in for a browser).
inline void SavePagePicture(const QString& html, const QString& file) {
  QTextDocument doc;
  doc.setHtml(html);
  doc.setTextWidth(640);
  QImage img(640, int(doc.size().height()) + 1, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter painter(&img);
  doc.drawContents(&painter);
  painter.end();
  img.save(file);
}

}  // namespace paytest
