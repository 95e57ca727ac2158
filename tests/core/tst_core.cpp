// The Widgets-free core: text, date and amount rules, the period-range rule of a query and the
// network-configuration file reader.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <limits>

#include "core/f_PayTaxReceiptsMethodData.h"
#include "core/hv_NetConfig.h"
#include "core/hv_TextRules.h"

// Lets the enum travel in a QVariant, which the test table of periodRange needs for its "check"
// column.
Q_DECLARE_METATYPE(TSKSSQQZCheck)

namespace {

// Builds a configuration with two entries. The OTHER entry comes first with its own address and a
// timeout of 5, so a reader that took the first entry instead of matching the name would return
// 9.9.9.9. The arguments go into the XML unescaped and must not contain markup characters. The
// blanks around /pay are there to be trimmed.
QByteArray PayConfig(const QString& name, const QString& ip, const QString& port, const QString& timeout) {
  return QStringLiteral(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ROOT><COMMUNICATIONS>"
             "<COMM><NAME>OTHER</NAME><SERVERS><SERVER><SERVERIP>9.9.9.9</SERVERIP></SERVER></SERVERS><TIMEOUT>5</TIMEOUT></COMM>"
             "<COMM><NAME>%1</NAME><SERVERS><SERVER><SERVERIP>%2</SERVERIP><SERVERACTION> /pay </SERVERACTION>"
             "<PORT>%3</PORT></SERVER></SERVERS><TIMEOUT>%4</TIMEOUT></COMM>"
             "</COMMUNICATIONS></ROOT>\n")
      .arg(name, ip, port, timeout)
      .toUtf8();
}

}  // namespace

// Qt Test runs each slot once per row of the _data slot with the same name, and QTEST compares a
// result with the named column of the current row. Slots without a table run once and build their
// files in their own temporary folder, so no test depends on another's files or on the order of
// the slots.
class TestCore : public QObject {
  Q_OBJECT

 private slots:
  // ---- Text and amount rules.

  void trimControl_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("trimmed");
    QTest::newRow("blanks and line ends") << QStringLiteral(" \t\r\n税款 所属期\n\r ") << QStringLiteral("税款 所属期");
    // The literals are split because a hex escape takes in every hex digit that follows: "\x1fa"
    // would be read as one character, not as 0x1f and the letter a. The inner 0x02 stays, as only
    // the ends are trimmed.
    QTest::newRow("control characters at both ends") << QStringLiteral("\x01\x1f" "a\x02" "b\x1f") << QStringLiteral("a\x02" "b");
    // This is where the rule parts from QString::trimmed(), which counts U+3000 as white space and
    // would strip it.
    QTest::newRow("ideographic space is text") << QStringLiteral("\u3000a\u3000") << QStringLiteral("\u3000a\u3000");
    QTest::newRow("DEL is above the blanks") << QStringLiteral(" \t \x7f") << QStringLiteral("\x7f");
    QTest::newRow("only controls") << QStringLiteral("\x01 \x10") << QString();
    QTest::newRow("empty") << QString() << QString();
  }
  void trimControl() {
    QFETCH(QString, text);
    QTEST(hv::TrimControl(text), "trimmed");
  }

  void amountEdges_data() {
    QTest::addColumn<qint64>("raw");
    QTest::addColumn<QString>("fixed");
    QTest::addColumn<QString>("shortest");
    // Raw values count ten-thousandths, so -49 is -0.0049. Rounded to two places it becomes zero
    // and must lose its minus sign, while -50, exactly half a cent, rounds away from zero to
    // -0.01.
    QTest::newRow("negative below half a cent") << qint64(-49) << "0.00" << "-0.0049";
    QTest::newRow("negative half a cent") << qint64(-50) << "-0.01" << "-0.005";
    // The smallest qint64 has no positive counterpart, so formatting that first negates the value
    // would overflow here.
    QTest::newRow("smallest value") << std::numeric_limits<qint64>::min() << "-922337203685477.58" << "-922337203685477.5808";
    QTest::newRow("largest value") << std::numeric_limits<qint64>::max() << "922337203685477.58" << "922337203685477.5807";
  }
  void amountEdges() {
    QFETCH(qint64, raw);
    QTEST(hv::CurrencyToFixed2(HvCurrency::FromRaw(raw)), "fixed");
    QTEST(hv::CurrencyToShortText(HvCurrency::FromRaw(raw)), "shortest");
  }

  // ---- Date rules.

  void monthBounds_data() {
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::newRow("leap February") << QDate(2024, 2, 10) << "2024-02-01" << "2024-02-29";
    QTest::newRow("February") << QDate(2023, 2, 28) << "2023-02-01" << "2023-02-28";
    QTest::newRow("December") << QDate(2023, 12, 1) << "2023-12-01" << "2023-12-31";
    // An invalid date gives empty texts, and monthBounds also checks that the start and end dates
    // are then invalid themselves.
    QTest::newRow("invalid") << QDate() << "" << "";
  }
  void monthBounds() {
    QFETCH(QDate, date);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QCOMPARE(hv::MonthStartText(date), start);
    QCOMPARE(hv::MonthEndText(date), end);
    QCOMPARE(hv::MonthStart(date).isValid(), date.isValid());
    QCOMPARE(hv::MonthEnd(date).isValid(), date.isValid());
  }

  void deferredBeyondMonth_data() {
    QTest::addColumn<QString>("deferredUntil");
    QTest::addColumn<bool>("beyond");
    QTest::newRow("no deferral") << QString() << false;
    // All rows are measured against 15 May 2024. The 31st is later than that day but in the same
    // month, so it does not count as beyond.
    QTest::newRow("later in the same month") << QStringLiteral("2024-05-31") << false;
    QTest::newRow("next month") << QStringLiteral("2024-06-01") << true;
    QTest::newRow("earlier month") << QStringLiteral("2024-04-30") << false;
    // The text has no day, and its month number 1 is below 5: the year has to be compared before
    // the month.
    QTest::newRow("next year, month only") << QStringLiteral("2025-01") << true;
  }
  void deferredBeyondMonth() {
    QFETCH(QString, deferredUntil);
    QTEST(hv::DeferredBeyondMonth(deferredUntil, QDate(2024, 5, 15)), "beyond");
  }

  // ---- Period-range rule of a query.

  void periodRange_data() {
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<TSKSSQQZCheck>("check");
    QTest::newRow("one month") << QDate(2023, 5, 1) << QDate(2023, 5, 1) << TSKSSQQZCheck::Valid;
    // By day the start lies after the end, yet the range is valid because only year and month are
    // compared.
    QTest::newRow("days within one month do not count") << QDate(2023, 5, 31) << QDate(2023, 5, 1) << TSKSSQQZCheck::Valid;
    QTest::newRow("whole year") << QDate(2023, 1, 1) << QDate(2023, 12, 1) << TSKSSQQZCheck::Valid;
    QTest::newRow("start after end") << QDate(2023, 11, 1) << QDate(2023, 2, 1) << TSKSSQQZCheck::FromAfterTo;
    QTest::newRow("across a year end") << QDate(2023, 12, 1) << QDate(2024, 1, 1) << TSKSSQQZCheck::DifferentYears;
    // This range breaks both rules, as 2024 differs from 2023 and the start is after the end; the
    // result shows which rule is reported.
    QTest::newRow("years checked before order") << QDate(2024, 12, 1) << QDate(2023, 1, 1) << TSKSSQQZCheck::DifferentYears;
  }
  void periodRange() {
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QTEST(CheckSKSSQQZ(from, to), "check");
  }

  // ---- Network-configuration file.

  void netConfigPath() {
    // Separators are normalised before comparing, so the test holds on every platform. The folder
    // may be given with or without its final slash.
    const QString tail = QStringLiteral("AppComs/Net/NetCommunication.ncc");
    QCOMPARE(QDir::fromNativeSeparators(hv::NetConfigPath(QStringLiteral("/opt/app/"))), QStringLiteral("/opt/app/") + tail);
    QCOMPARE(QDir::fromNativeSeparators(hv::NetConfigPath(QStringLiteral("/opt/app"))), QStringLiteral("/opt/app/") + tail);
  }

  void readsPayCommunication() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = hv::NetConfigPath(dir.path() + QLatin1Char('/'));
    // Recognisable values show whether the reader touches its output: with no file the result is
    // empty and these must survive.
    hv::TServerInfo info{QStringLiteral("keep"), QStringLiteral("keep"), 7, 9};
    QVERIFY(!hv::ReadCommunication(path, QString::fromLatin1(hv::kPayCommunication), info).has_value());
    QCOMPARE(info.address, QStringLiteral("keep"));
    QCOMPARE(info.timeout, 9);

    // QFile creates the file but not the folders above it.
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The name matches without regard to ASCII case; values are trimmed, a bad timeout reads 120.
    QVERIFY(f.write(PayConfig(QStringLiteral("grsdsfsjsCommunication"), QStringLiteral(" 10.1.2.3\n"),
                              QStringLiteral(" 8443 "), QStringLiteral("soon"))) > 0);
    f.close();
    // The same info still holds 7 and 9 from before, so the port 8443 and the timeout 120 below
    // can only come from this call.
    const auto lookup = hv::ReadCommunication(path, QString::fromLatin1(hv::kPayCommunication), info);
    QCOMPARE(lookup, std::optional(hv::TConfigLookup::Found));
    QCOMPARE(info.address, QStringLiteral("10.1.2.3"));
    QCOMPARE(info.action, QStringLiteral("/pay"));
    QCOMPARE(info.port, 8443);
    QCOMPARE(info.timeout, 120);
  }

  void folderInPlaceOfFile() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = hv::NetConfigPath(dir.path() + QLatin1Char('/'));
    // Creates a folder under the file's own name. The answer must be the same empty result as for
    // a missing file, not an exception.
    QVERIFY(QDir().mkpath(path));
    hv::TServerInfo info;
    QVERIFY(!hv::ReadCommunication(path, QString::fromLatin1(hv::kPayCommunication), info).has_value());
  }

  void hostileFileIsRefused_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    // Small as it is, the file would expand &b; to six times ten characters. Its name would match
    // the wanted entry, so the refusal has to come from the document type definition.
    QTest::newRow("entity expansion")
        << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE ROOT [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>"
                      "<ROOT><COMMUNICATIONS><C><NAME>GRSDSFSJSCOMMUNICATION</NAME><SERVERS><SERVER><SERVERIP>&b;</SERVERIP>"
                      "</SERVER></SERVERS><TIMEOUT>1</TIMEOUT></C></COMMUNICATIONS></ROOT>")
        << QStringLiteral("不接受文档类型定义");
    // A well-formed configuration followed by a comment, which XML allows after the root element.
    // The comment's filling alone is kMaxConfigBytes long, so the whole is past the limit and size
    // is the only ground for refusal.
    QByteArray big = PayConfig(QString::fromLatin1(hv::kPayCommunication), QStringLiteral("h"), QStringLiteral("1"),
                               QStringLiteral("1"));
    big += "<!--" + QByteArray(hv::kMaxConfigBytes, 'x') + "-->";
    QTest::newRow("past the size limit") << big << QStringLiteral("超过1048576字节");
  }
  void hostileFileIsRefused() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("NetCommunication.ncc"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
    f.close();
    hv::TServerInfo info{QStringLiteral("keep"), QString(), 7, 9};
    // Stays empty if nothing is thrown, and the message check below then fails. After a refusal
    // the caller's info must be unchanged.
    QString raised;
    try {
      hv::ReadCommunication(path, QString::fromLatin1(hv::kPayCommunication), info);
    } catch (const EHvError& e) {
      raised = e.Message();
    }
    QVERIFY2(raised.contains(message), qPrintable(raised));
    QCOMPARE(info.address, QStringLiteral("keep"));
    QCOMPARE(info.port, 7);
  }
};

// The guiless main creates only a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestCore)
#include "tst_core.moc"
