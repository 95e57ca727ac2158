// The workbook writer's output is fixed byte for byte: readers and stored exports compare files,
// and a faster writer must not change a single byte for the same rows.
#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <limits>

#include "hostsim/hs_Server.h"

using namespace hostsim::detail;

namespace {

QStringList Header() {
  return {QStringLiteral("姓名"), QStringLiteral("证件号码"), QStringLiteral("应补/退税额"), QStringLiteral("滞纳金"),
          QStringLiteral("缴税日期"), QString(300, QChar(0x7A0E))};
}

// Every kind of cell the writer distinguishes: texts (CJK, full-width, Hangul, empty, longer than
// BIFF8's 255 characters), doubles, ints and long longs of every sign and size, values that are not
// finite, a null and a non-text variant, and rows shorter and longer than the header.
std::vector<std::vector<QVariant>> SmallRows() {
  const double inf = std::numeric_limits<double>::infinity();
  return {{QStringLiteral("金日民"), QStringLiteral("E57713332"), 1234.5, 0.0, QStringLiteral("2024-04-02"), QString()},
          {QStringLiteral("欧阳娜娜娜"), QStringLiteral("１１０１０１"), -99999999.99, 0.005, QStringLiteral("한국어"), QString(300, QLatin1Char('x'))},
          {QVariant(), QVariant(true), QVariant(42), QVariant(qlonglong(-1234567890123LL)), QVariant(1e300), QVariant(-0.0)},
          {QVariant(std::nan("")), QVariant(inf), QVariant(-inf), QVariant(2.675)},
          {QStringLiteral("a"), QStringLiteral("b"), 1.0, 2.0, QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("第七列"), 7.125}};
}

// Beyond the 65,535 data rows BIFF8 holds and large enough for DIFAT sectors in the compound file.
std::vector<std::vector<QVariant>> LargeRows() {
  std::vector<std::vector<QVariant>> rows;
  for (int i = 0; i < 70000; ++i) {
    const QString n = QString::number(i);
    rows.push_back({QStringLiteral("纳税人") + n, QStringLiteral("11010119900307") + n.rightJustified(4, QLatin1Char('0')),
                    i * 1.37 - 5000.0, static_cast<double>(i % 97) / 100.0, QStringLiteral("2024-%1-02").arg(i % 12 + 1, 2, 10, QLatin1Char('0')),
                    i % 1000 == 0 ? QString(i / 1000 + 200, QChar(0x4E00 + i % 50)) : QStringLiteral("已缴款")});
  }
  return rows;
}

QByteArray Sha256Of(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
}

}  // namespace

class TestHostSimWorkbook : public QObject {
  Q_OBJECT

 private slots:
  // Hashes of the files the writer produces for these rows, page setup included.
  void bytesUnchanged_data() {
    QTest::addColumn<int>("fixture");
    QTest::addColumn<QByteArray>("sha256");
    QTest::newRow("small, every kind of cell") << 0 << QByteArray("830f9576be076b7fd0b04227a3275b3df6e453d72d3449c22e85c5fe22780105");
    QTest::newRow("header only") << 1 << QByteArray("d7f5e07dea3c695ed82800db5f9b1ac92d82cd89dd7f8bf6b334450f2c2087f3");
    QTest::newRow("70,000 rows") << 2 << QByteArray("6379132dd840b6d64784c495462103f0e0e15a33f20bba91716686c62a70b106");
  }
  void bytesUnchanged() {
    QFETCH(int, fixture);
    QFETCH(QByteArray, sha256);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString xls = dir.filePath("w.xls");
    const std::vector<std::vector<QVariant>> rows = fixture == 0 ? SmallRows() : fixture == 1 ? std::vector<std::vector<QVariant>>{} : LargeRows();
    QCOMPARE(WriteXls(xls, QStringLiteral("缴款记录"), Header(), rows), QString());
    QCOMPARE(Sha256Of(xls), sha256);
  }
};

QTEST_GUILESS_MAIN(TestHostSimWorkbook)
#include "tst_hostsim_workbook.moc"
