// Footer summaries, number patterns and the field accessor.
#include <QApplication>
#include <QTest>

#include "GridFixture.h"
#include "core/hv_Errors.h"
#include "grid/f_VstGridView.h"
#include "grid/hv_VstSummary.h"
#include "hostsim/HostSim.h"

Q_DECLARE_METATYPE(std::vector<double>)

class TDateRow : public QObject {
  Q_OBJECT
  Q_PROPERTY(TDate Day MEMBER Day)
  Q_PROPERTY(TDateTime When MEMBER When)
  Q_PROPERTY(TDateTime Before MEMBER Before)

 public:
  TDate Day;
  TDateTime When;
  TDateTime Before;
};

namespace {
struct SummaryHost {
  QWidget panel;
  std::unique_ptr<TVSTGridViewer> grid;
  TRowStore store;
  SummaryHost() { grid = std::make_unique<TVSTGridViewer>(&panel); }
  TVSTColumn* Column(const QString& field, uint8_t kind) {
    auto* c = grid->Columns->Add()->SetFieldName(field);
    c->FooterColumn->SummaryKind = kind;
    return c;
  }
  void Show() {
    grid->ApplyColumns();
    grid->BeginUpdate();
    grid->Items = store.Refs();
    grid->ShowData();
    grid->EndUpdate();
  }
  QString Footer(int c) { return grid->SummaryValues.at(static_cast<size_t>(c)).toString(); }
};
}  // namespace

class TestGridSummary : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QApplication::setStyle(QStringLiteral("Fusion")); }

  void summaryKinds_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<std::vector<double>>("values");
    QTest::addColumn<QString>("shown");
    QTest::newRow("count 12") << int(skCount) << std::vector<double>(12, 1.0) << "12";
    QTest::newRow("sum") << int(skSum) << std::vector<double>{1.5, -4} << "-2.50";
    QTest::newRow("avg") << int(skAvg) << std::vector<double>{1.5, 3} << "AVG=2.25";
    QTest::newRow("sum empty") << int(skSum) << std::vector<double>{} << "0.00";
    QTest::newRow("count empty") << int(skCount) << std::vector<double>{} << "0";
    QTest::newRow("avg empty") << int(skAvg) << std::vector<double>{} << "AVG=0.00";
    QTest::newRow("min positive") << int(skMin) << std::vector<double>{5, 2.5, 9} << "MIN=2.50";
    QTest::newRow("max negative") << int(skMax) << std::vector<double>{-5, -2.5, -9} << "MAX=-2.50";
    QTest::newRow("kind above 5") << 6 << std::vector<double>{1, 2} << "--";
  }
  void summaryKinds() {
    QFETCH(int, kind);
    QFETCH(std::vector<double>, values);
    QFETCH(QString, shown);
    SummaryHost h;
    h.Column("Name", skNone);
    h.Column("Amount", static_cast<uint8_t>(kind));
    for (double v : values) h.store.Add("x", v);
    h.Show();
    QCOMPARE(h.Footer(0), QStringLiteral("--"));
    QCOMPARE(h.Footer(1), shown);
    QCOMPARE(h.grid->FooterList()->GetText(0, 1), shown);
    QCOMPARE(h.grid->FooterList()->GetText(0, 5), QString());  // beyond the array
  }

  void minOfDates() {
    SummaryHost h;
    h.Column("Day", skMin);
    h.Column("Day", skMax);
    for (QDate d : {QDate(2024, 5, 1), QDate(2024, 3, 1), QDate(2024, 4, 1)}) h.store.Add("x")->Fields.Day = d;
    h.Show();
    QCOMPARE(h.Footer(0), QStringLiteral("MIN=2024-03-01"));
    QCOMPARE(h.Footer(1), QStringLiteral("MAX=2024-05-01"));
  }

  void onSummaryReplacesOnlyItsColumn() {
    SummaryHost h;
    auto* a = h.Column("Amount", skSum);
    h.Column("Amount", skSum);
    h.store.Add("x", 2);
    h.grid->Events->OnSummary = [a](TVSTFooterColumn* fc, QVariant& v, bool& handled) {
      if (fc == a->FooterColumn.get()) {
        v = 99.5;
        handled = true;
      }
    };
    h.Show();
    QCOMPARE(h.Footer(0), QStringLiteral("99.50"));
    QCOMPARE(h.Footer(1), QStringLiteral("2.00"));
  }

  void sumLogsEachFailingItemAndSumsTheRest() {
    auto host = hostsim::HostSim::Create();
    host->Publish();
    host->ClearDebugRecords();
    SummaryHost h;
    h.Column("Text", skSum);
    h.store.Add("a")->Fields.Text = "1.25";
    h.store.Add("b")->Fields.Text = "abc";
    h.store.Add("c")->Fields.Text = "2";
    h.store.Add("d")->Fields.Text = "x1";
    // A record without the field reflection: its field text counts.
    auto* noProps = h.store.Add("e");
    noProps->HasProperties = false;
    noProps->FieldTexts["Text"] = "10";
    h.Show();
    QCOMPARE(h.Footer(0), QStringLiteral("13.25"));
    QStringList logs;
    for (const auto& r : host->DebugRecords())
      if (r.kind == hostsim::DebugRecord::LogW || r.kind == hostsim::DebugRecord::LogA) logs << r.text;
    QCOMPARE(logs.size(), 2);
    for (const QString& l : logs) QVERIFY2(l.startsWith(QStringLiteral("[TVSTDataSummary.DoSum]字段[Text]")), qPrintable(l));
    QVERIFY(logs[0].contains("abc"));
    QVERIFY(logs[1].contains("x1"));
    host->Unpublish();
  }

  void formatValueRaisesForNonNumbers() {
    TVSTFooterColumn fc(nullptr);
    fc.SummaryKind = skMax;
    QVERIFY_THROWS_EXCEPTION(EHvError, fc.FormatValue(QStringLiteral("abc")));
    QCOMPARE(fc.FormatValue(QVariant()), QString());
    fc.SummaryKind = skNone;
    QCOMPARE(fc.FormatValue(QStringLiteral("abc")), QStringLiteral("abc"));
  }

  void numberPatterns_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("two places") << "0.00;-0.00" << 1234.5 << "1234.50";
    QTest::newRow("negative section") << "0.00;-0.00" << -2.5 << "-2.50";
    QTest::newRow("prefix") << "MIN=0.00;MIN=-0.00" << -0.126 << "MIN=-0.13";
    QTest::newRow("one section negative") << "0.0" << -3.14 << "-3.1";
    QTest::newRow("thousands") << ",0.00" << 1234567.891 << "1,234,567.89";
    QTest::newRow("hashes") << "0.##" << 2.5 << "2.5";
    QTest::newRow("integer") << "0" << 12.0 << "12";
    QTest::newRow("quoted") << "'AVG=,'0.00" << 3.0 << "AVG=,3.00";
    QTest::newRow("zero section") << "0.00;-0.00;'零'" << 0.0 << "零";
    QTest::newRow("currency before") << "'¥',0.00;-'¥',0.00" << -1234.5 << "-¥1,234.50";
  }
  void numberPatterns() {
    QFETCH(QString, pattern);
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(TVSTFooterColumn::FormatFloat(pattern, value), text);
  }

  void currencyFormats_data() {
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("format");
    QTest::newRow("before") << "¥" << 0 << "¥,0.00";
    QTest::newRow("after") << "¥" << 1 << ",0.00¥";
    QTest::newRow("before spaced") << "Fr." << 2 << "Fr'.' ,0.00";
    QTest::newRow("after spaced") << "kr," << 3 << ",0.00 kr','";
    QTest::newRow("no symbol") << "" << 0 << ",0.00";
  }
  void currencyFormats() {
    QFETCH(QString, symbol);
    QFETCH(int, position);
    QFETCH(QString, format);
    QCOMPARE(TVSTFooterColumn::CurrencyFormat(symbol, 2, position), format);
  }

  void defaultFormats() {
    TVSTFooterColumn fc(nullptr);
    fc.SummaryKind = skSum;
    QCOMPARE(fc.GetDefaultFormat(TVSTValueType::Number), QStringLiteral("0.00;-0.00"));
    fc.SummaryKind = skAvg;
    QCOMPARE(fc.GetDefaultFormat(TVSTValueType::Date), QStringLiteral("AVG="));
    fc.SummaryKind = skCount;
    QCOMPARE(fc.GetDefaultFormat(TVSTValueType::Currency), QStringLiteral("0"));
    fc.SummaryKind = skNone;
    QCOMPARE(fc.GetDefaultFormat(TVSTValueType::Number), QString());
    // A currency value is formatted with the locale's currency digits.
    fc.SummaryKind = skSum;
    QString text = fc.FormatValue(QVariant::fromValue(HvCurrency::FromRaw(-123456789)));
    QVERIFY2(text.startsWith(u'-') && text.contains(QStringLiteral("12,345.68")), qPrintable(text));
  }

  // The currency pattern carries as many decimals as the locale's currency has.
  void localeCurrencyDecimals_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("format");
    QTest::newRow("yuan") << "zh_CN" << 2 << "¥,0.00";
    QTest::newRow("yen") << "ja_JP" << 0 << "￥,0";
    QTest::newRow("euro after the digits") << "de_DE" << 2 << ",0.00 €";
    QTest::newRow("dinar, three decimals") << "ar_BH" << 3 << QString();
  }
  void localeCurrencyDecimals() {
    QFETCH(QString, locale);
    QFETCH(int, decimals);
    QFETCH(QString, format);
    const QLocale loc(locale);
    QCOMPARE(LocaleCurrencyDecimals(loc), decimals);
    const QString pattern = LocaleCurrencyFormatOf(loc);
    if (!format.isEmpty()) QCOMPARE(pattern, format);
    QVERIFY2(pattern.contains(QStringLiteral(",0") + (decimals ? u'.' + QString(decimals, u'0') : QString())), qPrintable(pattern));
    QCOMPARE(TVSTFooterColumn::LocaleCurrencyFormat(), LocaleCurrencyFormatOf(QLocale::system()));
  }

  // Date fields in the host's serial form: TDate gives the day number, TDateTime date and time.
  void propValueDateFields() {
    TDateRow row;
    row.Day.Value = 45292.75;    // 2024-01-01 18:00
    row.When.Value = 45292.75;
    row.Before.Value = -1.25;    // 1899-12-29 06:00
    const QVariant day = TPropValueObject::GetObjectValue(&row, "Day");
    QCOMPARE(day.typeId(), int(QMetaType::Double));
    QCOMPARE(day.toDouble(), 45292.0);
    QCOMPARE(TPropValueObject::GetObjectValue(&row, "When").toDateTime(), QDateTime(QDate(2024, 1, 1), QTime(18, 0)));
    QCOMPARE(TPropValueObject::GetObjectValue(&row, "Before").toDateTime(), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
    // Written back in the serial form, from a date, a date and time, a number or nothing.
    TPropValueObject::SetObjectValue(&row, "Day", QDate(2024, 1, 31));
    QCOMPARE(row.Day.Value, 45322.0);
    TPropValueObject::SetObjectValue(&row, "When", QDateTime(QDate(2024, 1, 1), QTime(6, 0)));
    QCOMPARE(row.When.Value, 45292.25);
    TPropValueObject::SetObjectValue(&row, "When", 12.5);
    QCOMPARE(row.When.Value, 12.5);
    TPropValueObject::SetObjectValue(&row, "Day", QString());
    QCOMPARE(row.Day.Value, 0.0);
  }

  void propValueReadsProperties() {
    TRowStore store;
    auto* r = store.Add("王五", 12.5);
    r->Fields.Count = 7;
    r->Fields.Day = QDate(2024, 1, 31);
    HvPtr<IPropValueObject> pv(new TPropValueObject);
    IInterface* item = store.Refs()[0];
    QCOMPARE(pv->GetValue(item, "Name").toString(), QStringLiteral("王五"));
    QCOMPARE(pv->GetValue(item, "Amount").toDouble(), 12.5);
    QCOMPARE(pv->GetValue(item, "Count").typeId(), int(QMetaType::Int));
    QCOMPARE(pv->GetValue(item, "Day").toDate(), QDate(2024, 1, 31));
    QVERIFY(pv->GetValue(item, "Missing").isNull());
    QVERIFY(pv->GetValue(nullptr, "Name").isNull());
    HvPtr<TBareRow> bare(new TBareRow);
    QVERIFY(pv->GetValue(bare.get(), "Text").isNull());

    pv->SetValue(item, "Count", QString());  // empty counts as 0
    QCOMPARE(r->Fields.Count, 0);
    pv->SetValue(item, "Amount", "3.75");
    QCOMPARE(r->Fields.Amount, 3.75);
    pv->SetValue(item, "Name", 42);
    QCOMPARE(r->Fields.Name, QStringLiteral("42"));
    pv->SetValue(bare.get(), "Text", "x");  // no fields: nothing happens
    QCOMPARE(bare->Text, QString());
  }
};

QTEST_MAIN(TestGridSummary)
#include "tst_grid_summary.moc"
