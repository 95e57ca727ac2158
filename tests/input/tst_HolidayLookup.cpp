// Holiday lookup: lunar festivals in years with a leap month, the last day of the twelfth month
// as New Year's Eve whether it has 29 or 30 days, and the edges of the covered years.
#include <QCoreApplication>
#include <QDate>
#include <QTest>
#include <ctime>

#include "input/hv_HolidayLookup.h"

class TestHolidayLookup : public QObject {
  Q_OBJECT

 private slots:
  void festivals_data() {
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("lunar");
    QTest::addColumn<QString>("solar");
    // 2020 has a leap fourth month, 2023 a leap second month: the months after it keep their names.
    QTest::newRow("dragon boat 2020") << QDate(2020, 6, 25) << "端午节" << "";
    QTest::newRow("mid-autumn on national day 2020") << QDate(2020, 10, 1) << "中秋节" << "国庆节";
    QTest::newRow("leap fourth month, fifth day 2020") << QDate(2020, 5, 27) << "" << "";
    QTest::newRow("dragon boat 2023") << QDate(2023, 6, 22) << "端午节" << "";
    QTest::newRow("double seventh 2023") << QDate(2023, 8, 22) << "七夕节" << "";
    // New Year's Eve is the last day of the twelfth month, the 30th or the 29th.
    QTest::newRow("eve on the 30th (2021)") << QDate(2021, 2, 11) << "除夕" << "";
    QTest::newRow("29th of a 30-day month (2021)") << QDate(2021, 2, 10) << "" << "";
    QTest::newRow("eve on the 29th (2025)") << QDate(2025, 1, 28) << "除夕" << "";
    QTest::newRow("spring 2025") << QDate(2025, 1, 29) << "春节" << "";
    // Lunar years 1901..2099 are covered: the eve of 1901 and the new year of 2100 are not.
    QTest::newRow("before the first year") << QDate(1901, 2, 18) << "" << "";
    QTest::newRow("first day covered") << QDate(1901, 2, 19) << "春节" << "";
    QTest::newRow("last day covered") << QDate(2100, 2, 8) << "除夕" << "";
    QTest::newRow("after the last year") << QDate(2100, 2, 9) << "" << "";
    QTest::newRow("no date") << QDate() << "" << "";
  }
  void festivals() {
    QFETCH(QDate, date);
    QFETCH(QString, lunar);
    QFETCH(QString, solar);
    QCOMPARE(HolidayLookup()->LunarHoliday(date), lunar);
    QCOMPARE(HolidayLookup()->SolarHoliday(date), solar);
  }

  void lunarDates_data() {
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<bool>("leap");
    QTest::addColumn<int>("day");
    QTest::addColumn<int>("monthDays");
    QTest::newRow("leap fourth month 2020") << QDate(2020, 5, 23) << 2020 << 4 << true << 1 << 29;
    QTest::newRow("fifth month after it") << QDate(2020, 6, 21) << 2020 << 5 << false << 1 << 30;
    // 2033 has its leap month after the eleventh, a year many short tables get wrong.
    QTest::newRow("leap eleventh month 2033") << QDate(2033, 12, 22) << 2033 << 11 << true << 1 << 29;
    QTest::newRow("twelfth month ends in the next year") << QDate(2034, 2, 18) << 2033 << 12 << false << 30 << 30;
    QTest::newRow("lunar 2099 in Gregorian 2100") << QDate(2100, 2, 8) << 2099 << 12 << false << 30 << 30;
  }
  void lunarDates() {
    QFETCH(QDate, date);
    hv::LunarDate l;
    QVERIFY(hv::ToLunar(date, l));
    QTEST(l.year, "year");
    QTEST(l.month, "month");
    QTEST(l.leap, "leap");
    QTEST(l.day, "day");
    QTEST(l.monthDays, "monthDays");
  }

  void outsideLeavesResultAlone() {
    hv::LunarDate l;
    l.year = 7;
    QVERIFY(!hv::ToLunar(QDate(1900, 6, 1), l));
    QVERIFY(!hv::ToLunar(QDate(2100, 2, 9), l));
    QVERIFY(!hv::ToLunar(QDate(9999, 1, 1), l));
    QCOMPARE(l.year, 7);
  }
};

// The lunar day is China's whatever the machine's zone: run in a zone a day away from China's
// for part of every day.
int main(int argc, char** argv) {
  qputenv("TZ", "Pacific/Kiritimati");
  tzset();
  QCoreApplication app(argc, argv);
  TestHolidayLookup test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_HolidayLookup.moc"
