// The picker's date text rules in the core library: the strict year-month-day reading with its
// day-0 limit and two-digit years, the format letters in either case, and what loose reading does
// with text that holds no ASCII digits.
#include <QDate>
#include <QTest>

#include "core/hv_PickerDates.h"

class TestPickerDates : public QObject {
  Q_OBJECT

 private slots:
  void readYmd_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("expected");  // invalid: not readable
    QTest::newRow("plain") << "2024-5-3" << QDate(2024, 5, 3);
    QTest::newRow("padded") << "2024-05-03" << QDate(2024, 5, 3);
    QTest::newRow("day 0") << "1899-12-30" << QDate();
    QTest::newRow("day 1") << "1899-12-31" << QDate(1899, 12, 31);
    QTest::newRow("four-digit early year") << "0099-1-1" << QDate();
    QTest::newRow("two digits, 49") << "49-1-1" << QDate(2049, 1, 1);
    QTest::newRow("two digits, 50") << "50-1-1" << QDate(1950, 1, 1);
    QTest::newRow("one digit") << "7-1-1" << QDate(2007, 1, 1);
    QTest::newRow("no such day") << "2023-2-29" << QDate();
    QTest::newRow("leap day") << "2024-2-29" << QDate(2024, 2, 29);
    QTest::newRow("two parts") << "2024-5" << QDate();
    QTest::newRow("four parts") << "2024-5-3-1" << QDate();
    QTest::newRow("empty part") << "2024--3" << QDate();
    QTest::newRow("five digits") << "12024-5-3" << QDate();
    QTest::newRow("letters") << "2024-x-3" << QDate();
    QTest::newRow("empty") << "" << QDate();
  }
  void readYmd() {
    QFETCH(QString, text);
    QFETCH(QDate, expected);
    const QDate untouched(2001, 2, 3);
    QDate d = untouched;
    QCOMPARE(hv::ReadYmd(text, d), expected.isValid());
    QCOMPARE(d, expected.isValid() ? expected : untouched);
  }

  void format_data() {
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("fmt");
    QTest::addColumn<QString>("expected");
    QTest::newRow("upper case letters") << QDate(2024, 3, 5) << "YYYY.M.D" << "2024.3.5";
    QTest::newRow("two-digit year") << QDate(2005, 11, 25) << "yy/mm/dd" << "05/11/25";
    QTest::newRow("early year padded") << QDate(99, 1, 1) << "yyyy" << "0099";
    QTest::newRow("other letters verbatim") << QDate(2024, 3, 5) << "yyyy年m月d日 ww" << "2024年3月5日 ww";
  }
  void format() {
    QFETCH(QDate, date);
    QFETCH(QString, fmt);
    QFETCH(QString, expected);
    QCOMPARE(hv::FormatPickerDate(date, fmt), expected);
  }

  // Only ASCII digits count as numbers; what the reading makes of a date it writes reads back.
  void normalizeRoundTrip() {
    QCOMPARE(hv::NormalizePickerText(QStringLiteral("２０２４.５"), cmMonths), QStringLiteral("-01"));
    const QDate d(2023, 7, 1);
    const struct {
      TCalendarMode level;
      const char* fmt;
    } levels[] = {{cmDays, "yyyy.m.d"}, {cmMonths, "yyyy.m"}, {cmYears, "yyyy"}};
    for (const auto& l : levels) {
      QDate back;
      QVERIFY(hv::ReadYmd(hv::NormalizePickerText(hv::FormatPickerDate(d, QString::fromLatin1(l.fmt)), l.level), back));
      QCOMPARE(back, l.level == cmYears ? QDate(2023, 1, 1) : d);
    }
  }
};

QTEST_GUILESS_MAIN(TestPickerDates)
#include "tst_PickerDates.moc"
