// Hostile files within the readers' size limits: each is refused (or read) with the reader's
// ordinary result, and the time it took is printed for the record, never asserted.
#include <QElapsedTimer>
#include <QtTest>

#include "core/hv_Errors.h"
#include "core/hv_NetConfig.h"

namespace {

const QString kName = QString::fromLatin1(hv::kPayCommunication);

QByteArray Communication(const QByteArray& serverAttributes = {}) {
  return "<COMMUNICATION><NAME>GRSDSFSJSCOMMUNICATION</NAME><SERVERS><SERVER" + serverAttributes +
         "><SERVERIP>10.1.2.3</SERVERIP><SERVERACTION>/pay</SERVERACTION><PORT>8443</PORT></SERVER></SERVERS>"
         "<TIMEOUT>30</TIMEOUT></COMMUNICATION>";
}

QByteArray Attributes(int count, const QByteArray& value = {}) {
  QByteArray out;
  for (int i = 0; i < count; ++i) out += " a" + QByteArray::number(i, 16) + "=\"" + value + '"';
  return out;
}

// Pads a document with a comment up to exactly size bytes.
QByteArray PaddedTo(QByteArray xml, qsizetype size) {
  const QByteArray open = "<!--", close = "-->";
  xml += open + QByteArray(size - xml.size() - open.size() - close.size(), 'x') + close;
  return xml;
}

}  // namespace

class TestBoundedReaders : public QObject {
  Q_OBJECT
 private slots:
  void netConfigRefusesBeforeTheReaderGetsSlow_data();
  void netConfigRefusesBeforeTheReaderGetsSlow();
  void netConfigAtTheLimitsIsRead_data();
  void netConfigAtTheLimitsIsRead();
};

void TestBoundedReaders::netConfigRefusesBeforeTheReaderGetsSlow_data() {
  QTest::addColumn<QByteArray>("xml");
  QTest::addColumn<QString>("message");
  // 111,817 attributes on one element in 1 MiB, as found by the fuzzer.
  QByteArray many = "<ROOT" + Attributes(111817) + "><COMMUNICATIONS>" + Communication() + "</COMMUNICATIONS></ROOT>";
  many = many.left(hv::kMaxConfigBytes - 64);
  QTest::newRow("111817 attributes") << PaddedTo(many, hv::kMaxConfigBytes) << QStringLiteral("属性超过64个");
  QTest::newRow("65 attributes") << QByteArray("<ROOT><COMMUNICATIONS>" + Communication(Attributes(65)) + "</COMMUNICATIONS></ROOT>")
                                 << QStringLiteral("属性超过64个");
  QByteArray elements = "<ROOT><COMMUNICATIONS>" + Communication();
  while (elements.size() < hv::kMaxConfigBytes - 64) elements += "<a/>";
  QTest::newRow("262000 empty elements") << PaddedTo(elements + "</COMMUNICATIONS></ROOT>", hv::kMaxConfigBytes)
                                         << QStringLiteral("节点超过5000个");
}

void TestBoundedReaders::netConfigRefusesBeforeTheReaderGetsSlow() {
  QFETCH(QByteArray, xml);
  QFETCH(QString, message);
  QVERIFY(xml.size() <= hv::kMaxConfigBytes);
  hv::TServerInfo info{QStringLiteral("keep"), QString(), 7, 9};
  QElapsedTimer clock;
  clock.start();
  QString error;
  try {
    hv::FindCommunication(xml, kName, info);
  } catch (const EHvError& e) {
    error = e.Message();
  }
  qInfo("%s: %lld bytes refused in %.2f ms", QTest::currentDataTag(), qlonglong(xml.size()), clock.nsecsElapsed() / 1e6);
  QVERIFY2(error.contains(message), qPrintable(error));
  QCOMPARE(info.address, QStringLiteral("keep"));
  QCOMPARE(info.port, 7);
}

void TestBoundedReaders::netConfigAtTheLimitsIsRead_data() {
  QTest::addColumn<QByteArray>("xml");
  // Values holding "=", ">" and quotes of the other kind are not attributes.
  QTest::newRow("64 attributes with tricky values")
      << QByteArray("<ROOT><COMMUNICATIONS>" + Communication(Attributes(64, "a='1'>=b")) + "</COMMUNICATIONS></ROOT>");
  QByteArray elements = "<ROOT><COMMUNICATIONS>" + Communication();
  for (int i = 0; i < 5000 - 10; ++i) elements += "<a/>";
  QTest::newRow("5000 elements") << elements + "</COMMUNICATIONS></ROOT>";
  // The most the reader is given: elements of 64 attributes each up to the size limit.
  QByteArray full = "<ROOT><COMMUNICATIONS>" + Communication();
  const QByteArray wide = "<a" + Attributes(64) + "/>";
  while (full.size() + wide.size() < hv::kMaxConfigBytes - 64) full += wide;
  QTest::newRow("1 MiB of elements with 64 attributes") << PaddedTo(full + "</COMMUNICATIONS></ROOT>", hv::kMaxConfigBytes);
  // Markup-like text where no element can be does not count.
  QByteArray quiet = "<ROOT><COMMUNICATIONS>" + Communication() + "<!--" + QByteArray(30000, '<') + Attributes(5000) +
                     "--><![CDATA[" + QByteArray(30000, '<') + "]]><?pi " + Attributes(5000) + "?></COMMUNICATIONS></ROOT>";
  QTest::newRow("comments, cdata and instructions") << PaddedTo(quiet, hv::kMaxConfigBytes);
}

void TestBoundedReaders::netConfigAtTheLimitsIsRead() {
  QFETCH(QByteArray, xml);
  QVERIFY(xml.size() <= hv::kMaxConfigBytes);
  hv::TServerInfo info;
  QElapsedTimer clock;
  clock.start();
  QCOMPARE(hv::FindCommunication(xml, kName, info), hv::TConfigLookup::Found);
  qInfo("%s: %lld bytes read in %.2f ms", QTest::currentDataTag(), qlonglong(xml.size()), clock.nsecsElapsed() / 1e6);
  QCOMPARE(info.address, QStringLiteral("10.1.2.3"));
  QCOMPARE(info.action, QStringLiteral("/pay"));
  QCOMPARE(info.port, 8443);
  QCOMPARE(info.timeout, 30);
}

QTEST_MAIN(TestBoundedReaders)
#include "tst_BoundedReaders.moc"
