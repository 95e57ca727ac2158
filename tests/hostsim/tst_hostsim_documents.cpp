// The host's documents read back by independent programs: PDF text through poppler's pdftotext,
// fonts through pdffonts, pages through pdftoppm (and the certificate's QR code through ZXing),
// the workbook through python3-xlrd and gnumeric's ssconvert.
#include <QAbstractButton>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "hostsim/HostSim.h"
#include "hostsim/hs_Documents.h"
#include "hostsim/hs_Server.h"
#include "tests/common/ModalDriver.h"
#include "tests/common/Python.h"
#include "tests/common/QrCode.h"
#include "tests/hostsim/HostSimTestUtil.h"

using namespace hostsim;
using namespace hostsim::detail;

namespace {
using hstest::Create;
using hstest::Ui;

// Runs a program to its end; its standard output, or a null text when it failed.
QString Run(const QString& program, const QStringList& args, QString* error = nullptr) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    if (error) *error = program + QLatin1Char(' ') + args.join(QLatin1Char(' ')) + QStringLiteral(": ") + QString::fromUtf8(p.readAllStandardError());
    return {};
  }
  return QString::fromUtf8(p.readAllStandardOutput());
}

QString PdfText(const QString& pdf, bool layout) {
  QString err;
  const QString t = Run(QStringLiteral("pdftotext"), {layout ? QStringLiteral("-layout") : QStringLiteral("-raw"), QStringLiteral("-enc"),
                                                      QStringLiteral("UTF-8"), pdf, QStringLiteral("-")}, &err);
  if (t.isNull()) qWarning() << err;
  return t;
}

int PdfPages(const QString& pdf) {
  const QString info = Run(QStringLiteral("pdfinfo"), {pdf});
  const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
  return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Every font of the file as pdffonts lists it: embedded, with a ToUnicode map.
bool FontsEmbeddedWithUnicode(const QString& pdf, QString& listing) {
  listing = Run(QStringLiteral("pdffonts"), {pdf});
  const QStringList rows = listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
  if (rows.isEmpty()) return false;
  for (const QString& row : rows) {
    const QStringList cols = row.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // name type... emb sub uni object ID: the flags are the 5th to 3rd last columns.
    if (cols.size() < 6 || cols[cols.size() - 5] != QLatin1String("yes") || cols[cols.size() - 3] != QLatin1String("yes")) return false;
  }
  return true;
}

// Code points that look like ideographs but are radicals: what a wrong ToUnicode map yields.
QString Radicals(const QString& text) {
  QString found;
  for (QChar c : text)
    if (c.unicode() >= 0x2E80 && c.unicode() <= 0x2FDF) found += c;
  return found;
}

// Renders the PDF's pages to PNG (pdftoppm) under the screens folder; the file names.
QStringList RenderPages(const QString& pdf, const QString& name, int dpi) {
  const QString prefix = hvtest::OutputDir(QStringLiteral("screens")) + QLatin1Char('/') + name;
  QFile::remove(prefix + QStringLiteral(".pdf"));
  QFile::copy(pdf, prefix + QStringLiteral(".pdf"));  // kept for a person to open
  for (const QString& old : QDir(QFileInfo(prefix).absolutePath()).entryList({QFileInfo(prefix).fileName() + QStringLiteral("-*.png")}))
    QFile::remove(QFileInfo(prefix).absolutePath() + QLatin1Char('/') + old);
  Run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi), pdf, prefix});
  QStringList files;
  for (const QString& f : QDir(QFileInfo(prefix).absolutePath()).entryList({QFileInfo(prefix).fileName() + QStringLiteral("-*.png")}, QDir::Files, QDir::Name))
    files << QFileInfo(prefix).absolutePath() + QLatin1Char('/') + f;
  return files;
}

using hvtest::DecodeQr;

// The texts of every QR code in the image, sorted.
QStringList DecodeAllQr(const QImage& image) {
  const QImage img = image.convertToFormat(QImage::Format_Grayscale8);
  ZXing::ImageView view(img.constBits(), img.width(), img.height(), ZXing::ImageFormat::Lum, int(img.bytesPerLine()));
  ZXing::DecodeHints hints;
  hints.setFormats(ZXing::BarcodeFormat::QRCode);
  QStringList texts;
  for (const auto& r : ZXing::ReadBarcodes(view, hints))
    if (r.isValid()) texts << QString::fromStdWString(r.text());
  texts.sort();
  return texts;
}

// Every row of every table of the database, in storage order, as text.
QStringList TableContents(const QSqlDatabase& db) {
  QStringList out;
  QSqlQuery tables(db);
  if (!tables.exec("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) return {QStringLiteral("<no tables>")};
  while (tables.next()) {
    const QString table = tables.value(0).toString();
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(table))) {
      out << table + QStringLiteral(": ") + q.lastError().text();
      continue;
    }
    while (q.next()) {
      QStringList cells;
      for (int i = 0; i < q.record().count(); ++i) cells << q.value(i).toString();
      out << table + QLatin1Char('|') + cells.join(QLatin1Char('|'));
    }
  }
  return out;
}

QString LastErrorText(ISCJYTaxPayManager& mgr) {
  auto res = mgr.GetLastError();
  return res ? Q(res->GetErrorText()) : QString();
}

using hvtest::Python;

// Records the URLs the viewer asks the desktop to open instead of starting programs.
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  UrlCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
  ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
  QList<QUrl> opened;
 public slots:
  void open(const QUrl& url) { opened << url; }
};

// A foreign passport holder whose name and number are the hard cases for a PDF's text layer.
// The host's clock stands before the fixtures' deadlines.
const QDate kToday(2024, 4, 10);

struct Fixture {
  std::unique_ptr<HostSim> sim = [] {
    auto s = HostSim::Create();
    s->SetToday(kToday);
    return s;
  }();
  HvPtr<ISCJYTaxPayManager> mgr = Create<ISCJYTaxPayManager>(*sim);
  QString person = sim->AddPerson({.name = QStringLiteral("金日民"), .certType = "208", .certNo = "E57713332"});
  // Every record issued and its certificates saved into folder: how many records, -1 on a failure.
  int IssueAndSaveAll(const QString& folder) {
    HvPtr<ISCJYJKJLCXItems> recs;
    if (mgr->QueryPaymentRecords(recs, mgr->CreateCondition().get(), nullptr) != 0 || mgr->IssueTaxCertificates(recs.get(), nullptr) != 0)
      return -1;
    auto req = Create<IExportRequest>(*sim);
    req->SetTargetPath(W(folder));
    req->SetRecords(recs.get());
    return mgr->SaveTaxCertificates(req.get(), nullptr) == 0 ? recs->GetCount() : -1;
  }
};

// A workbook's worth of cells: CJK and Latin texts, an amount, a date and a text longer than a cell holds.
QStringList SampleHeader() {
  return {QStringLiteral("姓名"), QStringLiteral("证件号码"), QStringLiteral("报表类型"), QStringLiteral("缴税金额"),
          QStringLiteral("缴税日期"), QStringLiteral("备注")};
}
std::vector<std::vector<QVariant>> SampleRows() {
  return {{QStringLiteral("金日民"), QStringLiteral("E57713332"), QStringLiteral("预缴纳税申报"), 1234.5, QStringLiteral("2024-04-02"), QStringLiteral("a")},
          {QStringLiteral("欧阳娜娜娜"), QStringLiteral("110101199003070011"), QStringLiteral("年度汇算清缴"), 99999999.99, QStringLiteral("2024-04-02"),
           QString(300, QLatin1Char('x'))}};
}

const QString kName = QStringLiteral("金日民"), kId = QStringLiteral("E57713332");

// 200 payment records of one person, each with a late fee, exported by the server to xls.
bool ExportTwoHundredRecords(const QString& xls) {
  Fixture f;
  QTemporaryDir temp;
  f.sim->SetTempDir(temp.path());
  for (int i = 0; i < 200; ++i)
    f.sim->AddPaymentRecord({.personKey = f.person, .periodFrom = "2024-01-01", .periodTo = "2024-03-31", .zsje = 1000.0 + i, .znj = 0.25,
                             .zfje = 1000.25 + i, .ticket = QStringLiteral("32404020%1").arg(i, 7, 10, QLatin1Char('0')), .payDate = "2024-04-02"});
  HvPtr<ISCJYJKJLCXItems> recs;
  if (f.mgr->QueryPaymentRecords(recs, f.mgr->CreateCondition().get(), nullptr) != 0 || recs->GetCount() != 200) return false;
  auto req = Create<IExportRequest>(*f.sim);
  req->SetExportKind(1);
  req->SetTargetPath(W(xls));
  req->SetRecords(recs.get());
  return f.mgr->ExportPaymentRecords(req.get(), nullptr) == 0 && QFile::exists(xls);
}
}  // namespace

class TestHostSimDocuments : public QObject {
  Q_OBJECT

 private slots:
  void capitalAmount_data() {
    QTest::addColumn<qint64>("fen");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << qint64(0) << QStringLiteral("零元整");
    QTest::newRow("0.05") << qint64(5) << QStringLiteral("伍分");
    QTest::newRow("0.50") << qint64(50) << QStringLiteral("伍角整");
    QTest::newRow("1.05") << qint64(105) << QStringLiteral("壹元零伍分");
    QTest::newRow("10") << qint64(1000) << QStringLiteral("壹拾元整");
    QTest::newRow("100.10") << qint64(10010) << QStringLiteral("壹佰元壹角整");
    QTest::newRow("1,010") << qint64(101000) << QStringLiteral("壹仟零壹拾元整");
    QTest::newRow("1,234.50") << qint64(123450) << QStringLiteral("壹仟贰佰叁拾肆元伍角整");
    QTest::newRow("10,001") << qint64(1000100) << QStringLiteral("壹万零壹元整");
    QTest::newRow("100,000") << qint64(10000000) << QStringLiteral("壹拾万元整");
    QTest::newRow("1,000,100") << qint64(100010000) << QStringLiteral("壹佰万零壹佰元整");
    QTest::newRow("100,010,000") << qint64(10001000000) << QStringLiteral("壹亿零壹万元整");
    QTest::newRow("110,000,000") << qint64(11000000000) << QStringLiteral("壹亿壹仟万元整");
    QTest::newRow("100,000,007.00") << qint64(10000000700) << QStringLiteral("壹亿零柒元整");
    QTest::newRow("999,999,999.99") << qint64(99999999999) << QStringLiteral("玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分");
    QTest::newRow("refund -20.30") << qint64(-2030) << QStringLiteral("负贰拾元叁角整");
  }
  void capitalAmount() {
    QFETCH(qint64, fen);
    QFETCH(QString, text);
    QCOMPARE(CapitalAmount(fen), text);
  }

  void amountsAreParsedToFen_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qint64>("fen");
    QTest::newRow("two decimals") << "1234.50" << true << qint64(123450);
    QTest::newRow("one decimal") << "9.5" << true << qint64(950);
    QTest::newRow("integer") << "7" << true << qint64(700);
    QTest::newRow("negative") << "-0.25" << true << qint64(-25);
    QTest::newRow("three decimals") << "1.005" << false << qint64(0);
    QTest::newRow("text") << "abc" << false << qint64(0);
    QTest::newRow("empty") << "" << false << qint64(0);
  }
  void amountsAreParsedToFen() {
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(qint64, fen);
    qint64 got = 0;
    QCOMPARE(ParseFen(text, got), ok);
    if (ok) QCOMPARE(got, fen);
  }

  // A certificate saved by the server for a person with a Latin-letter number reads back, in
  // pdftotext, exactly as printed, and its QR code carries the printed verification code.
  void certificateReadsBackAsPrinted() {
    Fixture f;
    QTemporaryDir dir;
    f.sim->AddPaymentRecord({.personKey = f.person, .periodFrom = "2024-01-01", .periodTo = "2024-03-31", .zfje = 1234.5,
                             .ticket = "324040200000017", .payDate = "2024-04-02"});
    QCOMPARE(f.IssueAndSaveAll(dir.path()), 1);
    const QString pdf = dir.filePath(QStringLiteral("金日民_E57713332_完税证明.pdf"));
    QVERIFY(QFile::exists(pdf));

    const QStringList pages = RenderPages(pdf, QStringLiteral("hostsim_certificate_pdf"), 150);
    QCOMPARE(pages.size(), 1);
    QString fonts;
    QVERIFY2(FontsEmbeddedWithUnicode(pdf, fonts), qPrintable(fonts));
    const QString text = PdfText(pdf, false), layout = PdfText(pdf, true);
    QVERIFY(!text.isEmpty());
    QCOMPARE(Radicals(text + layout), QString());
    // The number and code are worked out from the issue date printed on it.
    const QRegularExpressionMatch issued = QRegularExpression(QStringLiteral("填发日期：(\\d{4})年(\\d{2})月(\\d{2})日")).match(text);
    QVERIFY2(issued.hasMatch(), qPrintable(text));
    TaxCertificate c;
    c.issueDate = issued.captured(1) + '-' + issued.captured(2) + '-' + issued.captured(3);
    QCOMPARE(c.issueDate, kToday.toString(Qt::ISODate));
    c.name = kName;
    c.idNo = kId;
    c.records.push_back({.ticket = "324040200000017", .periodFrom = "2024-01-01", .periodTo = "2024-03-31", .treasuryDate = "2024-04-02", .fen = 123450});
    const QString code = CertificateVerificationCode(c);
    for (const QString& expected : {QStringLiteral("中华人民共和国税收完税证明"), QStringLiteral("证明编号：") + CertificateNumber(c),
                                    QStringLiteral("纳税人名称"), kName, QStringLiteral("证件号码"), kId, QStringLiteral("原凭证号"),
                                    QStringLiteral("324040200000017"), QStringLiteral("个人所得税"), QStringLiteral("经营所得"),
                                    QStringLiteral("2024-01-01至2024-03-31"), QStringLiteral("入库日期"), QStringLiteral("2024-04-02"),
                                    QStringLiteral("实缴金额"), QStringLiteral("￥1234.50"), QStringLiteral("（大写）壹仟贰佰叁拾肆元伍角整"),
                                    QStringLiteral("验证码：") + code, QStringLiteral("税务机关："), QStringLiteral("填发日期：")})
      QVERIFY2(text.contains(expected) && layout.contains(expected), qPrintable(expected + QStringLiteral(" not in:\n") + layout));
    // One table row reads as one line, in the columns' order.
    QVERIFY2(QRegularExpression(QStringLiteral("324040200000017\\s+个人所得税\\s+经营所得\\s+2024-01-01至2024-03-31\\s+2024-04-02\\s+￥1234.50"))
                 .match(layout).hasMatch(), qPrintable(layout));

    QCOMPARE(DecodeQr(QImage(pages[0])), QStringLiteral("完税证明 证明编号:%1 验证码:%2").arg(CertificateNumber(c), code));
    QCOMPARE(RenderPages(pdf, QStringLiteral("hostsim_certificate_r60"), 60).size(), 1);
  }

  // The server writes one certificate per person with all of that person's records; the result
  // names the folder and every file written.
  void serverCertificateHoldsEveryRecordOfThePerson() {
    Fixture f;
    QTemporaryDir dir;
    const QString other = f.sim->AddPerson({.name = QStringLiteral("张三"), .certNo = "110101199003070011"});
    f.sim->AddPaymentRecord({.personKey = f.person, .periodFrom = "2024-01-01", .periodTo = "2024-03-31", .zfje = 1234.5,
                             .ticket = "324040200000017", .payDate = "2024-04-02"});
    f.sim->AddPaymentRecord({.personKey = other, .zfje = 5, .ticket = "324040200000099", .payDate = "2024-04-05"});
    f.sim->AddPaymentRecord({.personKey = f.person, .periodFrom = "2024-04-01", .periodTo = "2024-06-30", .zsje = 100, .znj = 0.1,
                             .zfje = 100.1, .ticket = "324070200000018", .payDate = "2024-07-03"});
    QCOMPARE(f.IssueAndSaveAll(dir.path()), 3);
    const QString mine = dir.filePath(QStringLiteral("金日民_E57713332_完税证明.pdf"));
    const QString theirs = dir.filePath(QStringLiteral("张三_110101199003070011_完税证明.pdf"));
    QCOMPARE(QDir(dir.path()).entryList({"*.pdf"}, QDir::Files, QDir::Name).size(), 2);
    QVERIFY(QFile::exists(mine) && QFile::exists(theirs));
    const auto res = f.mgr->GetLastError();
    const QString result = QString(reinterpret_cast<const QChar*>(res->GetErrorText().data()), qsizetype(res->GetErrorText().size()));
    QVERIFY2(result.startsWith(QStringLiteral("已保存完税证明2份。")), qPrintable(result));
    for (const QString& line : {QStringLiteral("文件夹：") + QDir::toNativeSeparators(dir.path()), QStringLiteral("文件：") + QDir::toNativeSeparators(mine),
                                QStringLiteral("文件：") + QDir::toNativeSeparators(theirs)})
      QVERIFY2(result.split(QLatin1Char('\n')).contains(line), qPrintable(result));

    QCOMPARE(PdfPages(mine), 1);
    const QString layout = PdfText(mine, true);
    for (const QString& row : {QStringLiteral("324040200000017\\s+个人所得税\\s+经营所得\\s+2024-01-01至2024-03-31\\s+2024-04-02\\s+￥1234.50"),
                               // the late fee paid with the tax is a line of its own; the total covers both
                               QStringLiteral("324070200000018\\s+个人所得税\\s+经营所得\\s+2024-04-01至2024-06-30\\s+2024-07-03\\s+￥100.00\\s*\\n"
                                              "\\s*324070200000018\\s+个人所得税\\s+滞纳金\\s+2024-04-01至2024-06-30\\s+2024-07-03\\s+￥0.10")})
      QVERIFY2(QRegularExpression(row).match(layout).hasMatch(), qPrintable(row + QStringLiteral(" not in:\n") + layout));
    QCOMPARE(layout.count(QStringLiteral("滞纳金")), 1);
    QVERIFY2(layout.contains(QStringLiteral("￥1334.60")) && layout.contains(QStringLiteral("（大写）") + CapitalAmount(133460)), qPrintable(layout));
    QVERIFY2(layout.contains(QStringLiteral("共2条缴款记录")), qPrintable(layout));
    QVERIFY(!layout.contains(QStringLiteral("324040200000099")));
    QVERIFY(PdfText(theirs, true).contains(QStringLiteral("324040200000099")));
    QCOMPARE(RenderPages(mine, QStringLiteral("hostsim_certificate_person"), 80).size(), 1);
  }

  // A selection with any record that cannot have a certificate issues none: every table stays as
  // it was. The result counts the failures by reason in a few lines and names a file that lists
  // each of them; a selection of paid records alone is then issued.
  void failedCertificateIssueChangesNothing() {
    Fixture f;
    QTemporaryDir dir;
    f.sim->SetTempDir(dir.path());
    const QString other = f.sim->AddPerson({.name = QStringLiteral("张三"), .certNo = "110101199003070011"});
    f.sim->AddPaymentRecord({.personKey = f.person, .zfje = 10, .ticket = "P1", .payDate = "2024-04-02"});
    f.sim->AddPaymentRecord({.personKey = f.person, .zfje = 20, .ticket = "P2", .payDate = "2024-04-03"});
    for (int i = 0; i < 300; ++i)
      f.sim->AddPaymentRecord({.personKey = other, .periodFrom = "2024-01-01", .periodTo = "2024-03-31", .zfje = 5,
                               .ticket = QStringLiteral("U%1").arg(i, 3, 10, QLatin1Char('0')), .state = 0});
    f.sim->AddPaymentRecord({.personKey = other, .zfje = 7, .ticket = "GONE", .payDate = "2024-04-04"});
    HvPtr<ISCJYJKJLCXItems> recs;
    QCOMPARE(f.mgr->QueryPaymentRecords(recs, f.mgr->CreateCondition().get(), nullptr), 0);
    QCOMPARE(recs->GetCount(), 303);
    QSqlQuery q(f.sim->Database());
    QVERIFY(q.exec("DELETE FROM payment_records WHERE ticket = 'GONE'"));  // withdrawn since the query
    const QStringList before = TableContents(f.sim->Database());
    QVERIFY(!before.isEmpty());

    QCOMPARE(f.mgr->IssueTaxCertificates(recs.get(), nullptr), -1);
    QCOMPARE(TableContents(f.sim->Database()), before);
    const QString result = LastErrorText(*f.mgr);
    const QStringList lines = result.split(QLatin1Char('\n'));
    QVERIFY2(lines.size() <= 5 && result.size() < 400, qPrintable(result));
    QCOMPARE(lines.value(0), QStringLiteral("完税证明开具失败：选中的303条记录中有301条不能开具，本次未开具任何完税证明。"));
    QVERIFY2(lines.contains(QStringLiteral("未缴款成功的300条，如：张三 2024-01-01至2024-03-31 电子税票号U000")), qPrintable(result));
    QVERIFY2(lines.filter(QRegularExpression(QStringLiteral("^缴款记录不存在的1条，如：张三 .*电子税票号GONE$"))).size() == 1, qPrintable(result));
    const QRegularExpressionMatch named = QRegularExpression(QStringLiteral("全部301条不能开具的记录见文件：(.+\\.txt)$")).match(lines.last());
    QVERIFY2(named.hasMatch(), qPrintable(result));
    QFile list(QDir::fromNativeSeparators(named.captured(1)));
    QCOMPARE(QFileInfo(list).absolutePath(), QDir::cleanPath(dir.path()));
    QVERIFY(list.open(QIODevice::ReadOnly));
    const QStringList listed = QString::fromUtf8(list.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(listed.size(), 302);  // the heading and one line a record
    QCOMPARE(listed.first(), lines.first());
    QCOMPARE(listed.filter(QStringLiteral("：未缴款成功，不能开具完税证明。")).size(), 300);
    QVERIFY(listed.filter(QStringLiteral("电子税票号GONE：缴款记录不存在。")).size() == 1);
    QVERIFY(listed.filter(QStringLiteral("电子税票号P1")).isEmpty() && listed.filter(QStringLiteral("电子税票号P2")).isEmpty());

    // Where the list cannot be written the result says so and names the first records itself.
    f.sim->SetTempDir(dir.filePath("gone"));
    QCOMPARE(f.mgr->IssueTaxCertificates(recs.get(), nullptr), -1);
    QCOMPARE(TableContents(f.sim->Database()), before);
    const QStringList withoutFile = LastErrorText(*f.mgr).split(QLatin1Char('\n'));
    QVERIFY2(withoutFile.size() <= 16 && withoutFile.join(QString()).contains(QStringLiteral("清单无法保存")), qPrintable(withoutFile.join('\n')));
    QCOMPARE(withoutFile.value(withoutFile.size() - 11), QStringLiteral("张三 2024-01-01至2024-03-31 电子税票号U000：未缴款成功，不能开具完税证明。"));
    QCOMPARE(withoutFile.last(), QStringLiteral("……另有291条。"));

    auto paid = f.mgr->CreatePaymentRecordList();
    for (int i = 0; i < recs->GetCount(); ++i)
      if (Q(recs->GetJKJLCXItem(i)->GetDZSPHM()).startsWith(QLatin1Char('P'))) paid->Add(recs->GetJKJLCXItem(i).get());
    QCOMPARE(f.mgr->IssueTaxCertificates(paid.get(), nullptr), 0);
    QCOMPARE(LastErrorText(*f.mgr), QStringLiteral("完税证明开具成功2条。"));
    QVERIFY(q.exec("SELECT ticket FROM payment_records WHERE cert_issued = 1 ORDER BY ticket"));
    QStringList issued;
    while (q.next()) issued << q.value(0).toString();
    QCOMPARE(issued, (QStringList{"P1", "P2"}));
  }

  // Many records of one person continue on further pages with the heading repeated; the total
  // (figures and capitals) closes the last page only.
  void longCertificateContinuesWithItsHeading() {
    QTemporaryDir dir;
    TaxCertificate c;
    c.name = kName;
    c.idNo = kId;
    c.issueDate = "2024-12-31";
    qint64 total = 0;
    for (int i = 0; i < 40; ++i) {
      const qint64 fen = 10000 + i * 137;
      total += fen;
      c.records.push_back({.ticket = QStringLiteral("3240402%1").arg(i, 8, 10, QLatin1Char('0')), .periodFrom = "2024-01-01",
                           .periodTo = "2024-03-31", .treasuryDate = "2024-04-02", .fen = fen});
    }
    const QString pdf = dir.filePath("long.pdf");
    QCOMPARE(WriteDocumentPdf(pdf, QStringLiteral("中华人民共和国税收完税证明"), *LayoutCertificate(c)), QString());
    QCOMPARE(PdfPages(pdf), 2);
    const QString text = PdfText(pdf, true);
    const QStringList pageTexts = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    QCOMPARE(pageTexts.size(), 2);
    int rowsSeen = 0;
    for (const QString& page : pageTexts) {
      for (const QString& heading : {QStringLiteral("中华人民共和国税收完税证明"), QStringLiteral("原凭证号"), kName, kId})
        QVERIFY2(page.contains(heading), qPrintable(heading));
      rowsSeen += page.count(QStringLiteral("2024-01-01至2024-03-31"));
    }
    QCOMPARE(rowsSeen, 40);
    QVERIFY(pageTexts[0].contains(QStringLiteral("3240402%1").arg(0, 8, 10, QLatin1Char('0'))));
    QVERIFY(pageTexts[1].contains(QStringLiteral("3240402%1").arg(39, 8, 10, QLatin1Char('0'))));
    QVERIFY(!pageTexts[0].contains(QStringLiteral("金额合计")));
    QVERIFY(pageTexts[1].contains(QStringLiteral("（大写）") + CapitalAmount(total)));
    QVERIFY(pageTexts[1].contains(QStringLiteral("￥%1.%2").arg(total / 100).arg(total % 100, 2, 10, QLatin1Char('0'))));
    QVERIFY(pageTexts[0].contains(QStringLiteral("第1页 共2页")) && pageTexts[1].contains(QStringLiteral("第2页 共2页")));
    QCOMPARE(RenderPages(pdf, QStringLiteral("hostsim_certificate_long_r60"), 60).size(), 2);
  }

  // The bank voucher printed by the server reads back with the payer, the ticket number, the
  // amount in figures and in capitals (late fee included, and listed on its own line), where to
  // pay, and a verification code per voucher that its QR code carries with the ticket and amount;
  // the copy offered to a printer carries the same codes.
  void voucherReadsBackAsPrinted() {
    Fixture f;
    QTemporaryDir dir;
    f.sim->SetTempDir(dir.path());
    const QString other = f.sim->AddPerson({.name = QStringLiteral("人民"), .certNo = "110101199003070011"});
    const QString a = f.sim->AddTaxItem({.personKey = f.person, .reportType = 1, .periodFrom = "2024-01-01", .periodTo = "2024-03-31",
                                         .arrears = {{.deadline = "2024-04-15", .tax = 1234.25, .lateFee = 0.25}}});
    const QString b = f.sim->AddTaxItem({.personKey = other, .reportType = 1, .periodFrom = "2024-04-01", .periodTo = "2024-06-30",
                                         .arrears = {{.deadline = "2024-07-15", .tax = 100.1}}});
    auto c = f.mgr->CreateCondition();
    c->SetCodeList({0, 1, 6});
    HvPtr<ISCJYTaxPayItems> items;
    QCOMPARE(f.mgr->QueryTaxPayItems(items, c.get(), nullptr), 0);
    QCOMPARE(f.mgr->FetchQSXX(items.get(), nullptr), 0);
    for (int i = 0; i < items->GetCount(); ++i) items->GetTaxPayItem(i)->SetJKFS(3);
    QStringList printed;
    g_documentObserver = [&](const QString& title, const QStringList& lines) {
      if (title == QStringLiteral("银行端缴税凭证")) printed = lines;
    };
    const int made = f.mgr->PrintBankVoucher(items.get(), nullptr);
    g_documentObserver = nullptr;
    QCOMPARE(made, 0);
    const QString pdf = f.sim->UiRecords().back().text;
    QVERIFY(pdf.endsWith(QStringLiteral(".pdf")));
    QHash<QString, QString> ticketOf;  // record key -> ticket
    QSqlQuery q(f.sim->Database());
    QVERIFY(q.exec("SELECT item_key, ticket FROM pay_orders WHERE state = 0 AND pay_way = 3"));
    while (q.next()) ticketOf.insert(q.value(0).toString(), q.value(1).toString());
    QCOMPARE(ticketOf.size(), 2);

    QString fonts;
    QVERIFY2(FontsEmbeddedWithUnicode(pdf, fonts), qPrintable(fonts));
    const QString text = PdfText(pdf, false), layout = PdfText(pdf, true);
    QCOMPARE(Radicals(text + layout), QString());
    QStringList expected{QStringLiteral("银行端缴税凭证"), QStringLiteral("请持本凭证前往商业银行柜台缴款，逾期需作废重打。"),
                         QStringLiteral("缴款人"), kName, kId, QStringLiteral("人民"), QStringLiteral("110101199003070011"),
                         QStringLiteral("2024-01-01至2024-03-31"), QStringLiteral("2024-04-15"), QStringLiteral("2024-07-15"),
                         QStringLiteral("￥1234.50"), QStringLiteral("壹仟贰佰叁拾肆元伍角整"), QStringLiteral("￥100.10"),
                         QStringLiteral("壹佰元壹角整"), QStringLiteral("缴款银行"), QStringLiteral("商业银行营业网点"),
                         QStringLiteral("个人所得税"), QStringLiteral("经营所得"), QStringLiteral("开具日期：2024年04月10日"),
                         QStringLiteral("2张凭证（大写）壹仟叁佰叁拾肆元陆角整，含滞纳金￥0.25"), QStringLiteral("￥1334.60")};
    expected += ticketOf.values();
    for (const QString& e : expected)
      QVERIFY2(text.contains(e) && layout.contains(e), qPrintable(e + QStringLiteral(" not in:\n") + layout));
    QVERIFY2(QRegularExpression(QStringLiteral("缴款人\\s+金日民\\s+证件号码\\s+E57713332")).match(layout).hasMatch(), qPrintable(layout));
    // Only the voucher with a late fee splits its amount.
    QVERIFY2(QRegularExpression(QStringLiteral("税款\\s+￥1234\\.25\\s+滞纳金\\s+￥0\\.25")).match(layout).hasMatch(), qPrintable(layout));
    QCOMPARE(layout.count(QRegularExpression(QStringLiteral("滞纳金\\s+￥"))), 1);

    // Each voucher's code, as printed, is the one worked out from what the voucher says.
    const std::vector<VoucherEntry> entries{
        {.ticket = ticketOf.value(a), .name = kName, .idNo = kId, .periodFrom = "2024-01-01", .periodTo = "2024-03-31",
         .deadline = "2024-04-15", .fen = 123450, .lateFee = 25},
        {.ticket = ticketOf.value(b), .name = QStringLiteral("人民"), .idNo = "110101199003070011", .periodFrom = "2024-04-01",
         .periodTo = "2024-06-30", .deadline = "2024-07-15", .fen = 10010}};
    QStringList qrTexts;
    for (const VoucherEntry& e : entries) {
      const QString code = VoucherVerificationCode(e, kToday.toString(Qt::ISODate));
      QVERIFY2(QRegularExpression(QStringLiteral("验证码\\s+") + code).match(layout).hasMatch(), qPrintable(code + QStringLiteral(" not in:\n") + layout));
      qrTexts << QStringLiteral("银行端缴税凭证 电子税票号:%1 金额:%2 验证码:%3")
                     .arg(e.ticket, e.fen == 123450 ? QStringLiteral("1234.50") : QStringLiteral("100.10"), code);
    }
    QVERIFY(VoucherVerificationCode(entries[0], "2024-04-10") != VoucherVerificationCode(entries[0], "2024-04-11"));
    qrTexts.sort();
    const QStringList pages = RenderPages(pdf, QStringLiteral("hostsim_voucher"), 150);
    QCOMPARE(pages.size(), 1);
    QCOMPARE(DecodeAllQr(QImage(pages[0])), qrTexts);
    QVERIFY(!printed.isEmpty());
    QCOMPARE(DecodeAllQr(RenderPage(*LayoutFromLines(QStringLiteral("银行端缴税凭证"), printed), 0, 1240)), qrTexts);
    QCOMPARE(RenderPages(pdf, QStringLiteral("hostsim_voucher_r60"), 60).size(), 1);
  }

  // Vouchers with and without a late fee (one row more) run over pages whole: each page holds
  // complete vouchers, every one once, and the summary follows the last of them.
  void longVoucherKeepsEachVoucherOnOnePage() {
    QTemporaryDir dir;
    BankVoucher v;
    v.note = QStringLiteral("请持本凭证缴款。");
    v.issueDate = "2024-04-10";
    for (int i = 0; i < 7; ++i)
      v.entries.push_back({.ticket = QStringLiteral("32404100000000000%1").arg(i), .name = kName, .idNo = kId, .periodFrom = "2024-01-01",
                           .periodTo = "2024-03-31", .deadline = "2024-04-15", .fen = 10000 + i, .lateFee = i % 2 ? 0 : 25});
    const QString pdf = dir.filePath("v.pdf");
    QCOMPARE(WriteDocumentPdf(pdf, QStringLiteral("银行端缴税凭证"), *LayoutVoucher(v)), QString());
    const QStringList pages = PdfText(pdf, true).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    QVERIFY(pages.size() >= 3);
    QSet<QString> seen;
    for (int p = 0; p < pages.size(); ++p) {
      const QString& page = pages[p];
      const int heads = int(page.count(QRegularExpression(QStringLiteral("缴款凭证 \\d/7"))));
      QVERIFY2(heads > 0 && heads == page.count(QStringLiteral("验证码")) && heads == page.count(QStringLiteral("缴款银行")), qPrintable(page));
      for (auto it = QRegularExpression(QStringLiteral("电子税票号\\s+(3240410\\d+)")).globalMatch(page); it.hasNext();) seen.insert(it.next().captured(1));
      QCOMPARE(page.contains(QStringLiteral("7张凭证（大写）")), p + 1 == pages.size());
      QVERIFY(page.contains(QStringLiteral("第%1页 共%2页").arg(p + 1).arg(pages.size())));
    }
    QCOMPARE(seen.size(), 7);
    QCOMPARE(pages.join(QString()).count(QRegularExpression(QStringLiteral("滞纳金\\s+￥0.25"))), 4);
    RenderPages(pdf, QStringLiteral("hostsim_voucher_long_r60"), 60);
  }

  // A voucher printed after its record's deadline is payable for a fortnight from its issue, so
  // it is not void on the day it is printed; its order says the same.
  void overdueVoucherIsPayableAfterItsIssue() {
    Fixture f;
    QTemporaryDir dir;
    f.sim->SetTempDir(dir.path());
    f.sim->SetToday(QDate(2024, 8, 1));
    f.sim->AddTaxItem({.personKey = f.person, .reportType = 1, .periodFrom = "2024-01-01", .periodTo = "2024-03-31",
                       .arrears = {{.deadline = "2024-04-15", .tax = 1234.25, .lateFee = 0.25}}});
    auto c = f.mgr->CreateCondition();
    HvPtr<ISCJYTaxPayItems> items;
    QCOMPARE(f.mgr->QueryTaxPayItems(items, c.get(), nullptr), 0);
    QCOMPARE(f.mgr->FetchQSXX(items.get(), nullptr), 0);
    QCOMPARE(items->GetCount(), 1);
    items->GetTaxPayItem(0)->SetJKFS(3);
    QCOMPARE(f.mgr->PrintBankVoucher(items.get(), nullptr), 0);
    const QString text = PdfText(f.sim->UiRecords().back().text, false);
    QVERIFY2(text.contains(QStringLiteral("2024-08-16")) && !text.contains(QStringLiteral("2024-04-15")), qPrintable(text));
    QSqlQuery q(f.sim->Database());
    QVERIFY(q.exec("SELECT deadline, invoice_date FROM pay_orders WHERE state = 0") && q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("2024-08-16"));
    QCOMPARE(q.value(1).toString(), QStringLiteral("2024-08-01"));
  }

  // Lines that are not a whole certificate or voucher are printed as they are, none lost.
  void otherLinesArePrintedAsTheyAre_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("certificate without amount") << QStringLiteral("中华人民共和国税收完税证明")
                                                << QStringList{QStringLiteral("纳税人名称：金日民"), QStringLiteral("电子税票号：P9"), QStringLiteral("实缴金额：约十元")};
    QTest::newRow("voucher without ticket") << QStringLiteral("银行端缴税凭证") << QStringList{QStringLiteral("请持本凭证缴款。"), QStringLiteral("纳税人：人民  证件号码：E57713332")};
    QTest::newRow("other document") << QStringLiteral("缴款通知") << QStringList{QStringLiteral("入库日期：2024-04-02"), QString(), QStringLiteral("金额：1.00元")};
  }
  void otherLinesArePrintedAsTheyAre() {
    QFETCH(QString, title);
    QFETCH(QStringList, lines);
    QTemporaryDir dir;
    const QString pdf = dir.filePath("doc.pdf");
    QCOMPARE(WritePdfDocument(pdf, title, lines), QString());
    const QString text = PdfText(pdf, false);
    QVERIFY2(text.contains(title), qPrintable(text));
    // pdftotext writes a run of blanks as one.
    for (const QString& line : lines)
      QVERIFY2(text.simplified().contains(line.simplified()), qPrintable(line + QStringLiteral(" not in:\n") + text));
  }

  // Column widths fit the longest text of each column (CJK counted double), the header is bold,
  // and every cell keeps its value and type.
  void workbookColumnsFitTheirTexts() {
    QTemporaryDir dir;
    const QString xls = dir.filePath("w.xls");
    const QStringList header = SampleHeader();
    const auto rows = SampleRows();
    QCOMPARE(WriteXls(xls, QStringLiteral("缴款记录"), header, rows), QString());
    QFile::remove(hvtest::OutputDir(QStringLiteral("screens")) + QStringLiteral("/hostsim_workbook.xls"));
    QFile::copy(xls, hvtest::OutputDir(QStringLiteral("screens")) + QStringLiteral("/hostsim_workbook.xls"));  // to open and look at
    QString err;
    const QString out = Run(Python(), {"-c",
                                       "import sys, xlrd\n"
                                       "b = xlrd.open_workbook(sys.argv[1], formatting_info=True)\n"
                                       "s = b.sheet_by_index(0)\n"
                                       "out = []\n"
                                       "for c in range(s.ncols):\n"
                                       "  ci = s.colinfo_map.get(c)\n"
                                       "  out.append('W%d=%s' % (c, ci.width if ci else 'none'))\n"
                                       "for c in range(s.ncols):\n"
                                       "  out.append('B%d=%d' % (c, b.font_list[b.xf_list[s.cell_xf_index(0, c)].font_index].bold))\n"
                                       "out.append('B1x=%d' % b.font_list[b.xf_list[s.cell_xf_index(1, 0)].font_index].bold)\n"
                                       "for r in range(s.nrows):\n"
                                       "  out.append('|'.join('%d:%s' % (s.cell_type(r, c), s.cell_value(r, c)) for c in range(s.ncols)))\n"
                                       "sys.stdout.buffer.write('\\n'.join(out).encode('utf-8'))\n",
                                       xls},
                              &err);
    QVERIFY2(!out.isNull(), qPrintable(err));
    const QStringList lines = out.split(QLatin1Char('\n'));
    // Display widths: CJK counts two characters; room for the bold header and a margin.
    const QList<int> longest{10, 18, 12, 11, 10, 300};
    for (int c = 0; c < header.size(); ++c) {
      const QString w = lines.value(c);
      QVERIFY2(w.startsWith(QStringLiteral("W%1=").arg(c)) && !w.endsWith(QStringLiteral("none")), qPrintable(w));
      const int width = w.mid(w.indexOf('=') + 1).toInt();
      QVERIFY2(width >= qMin(255, longest[c] + 1) * 256, qPrintable(w));
      QVERIFY2(width <= qMin(255 * 256, (longest[c] * 6 / 5 + 4) * 256), qPrintable(w));
      QCOMPARE(lines.value(header.size() + c), QStringLiteral("B%1=1").arg(c));
    }
    QCOMPARE(lines.value(2 * header.size()), QStringLiteral("B1x=0"));
    QCOMPARE(lines.value(2 * header.size() + 1), QStringLiteral("1:姓名|1:证件号码|1:报表类型|1:缴税金额|1:缴税日期|1:备注"));
    QCOMPARE(lines.value(2 * header.size() + 2), QStringLiteral("1:金日民|1:E57713332|1:预缴纳税申报|2:1234.5|1:2024-04-02|1:a"));
    QCOMPARE(lines.value(2 * header.size() + 3),
             QStringLiteral("1:欧阳娜娜娜|1:110101199003070011|1:年度汇算清缴|2:99999999.99|1:2024-04-02|1:") + QString(255, QLatin1Char('x')));
  }

  // An export of 200 records prints landscape on A4, one page wide, with the header row on every
  // page: read back as stored (xlrd's names, the raw SETUP and WSBOOL fields) and as gnumeric
  // understands it.
  void workbookPrintsOnePageWideWithItsHeaderOnEveryPage() {
    QTemporaryDir dir;
    const QString xls = dir.filePath(QStringLiteral("缴款记录.xls"));
    QVERIFY(ExportTwoHundredRecords(xls));
    const QString kept = hvtest::OutputDir(QStringLiteral("screens")) + QStringLiteral("/hostsim_workbook_200.xls");
    QFile::remove(kept);
    QFile::copy(xls, kept);  // to print and look at

    QString err;
    const QString stored = Run(Python(), {"-c",
                                          "import sys, struct, xlrd, xlrd.compdoc\n"
                                          "b = xlrd.open_workbook(sys.argv[1], formatting_info=True)\n"
                                          "out = ['rows=%d cols=%d' % (b.sheet_by_index(0).nrows, b.sheet_by_index(0).ncols)]\n"
                                          "for n in b.name_obj_list:\n"
                                          "  r = n.result.value[0].coords if n.result and n.result.value else None\n"
                                          "  out.append('name=%s builtin=%d scope=%d area=%s' % (n.name, n.builtin, n.scope, r))\n"
                                          "data = open(sys.argv[1], 'rb').read()\n"
                                          "s = xlrd.compdoc.CompDoc(data).get_named_stream('Workbook')\n"
                                          "pos, bofs = 0, 0\n"
                                          "while pos + 4 <= len(s):\n"
                                          "  t, n = struct.unpack_from('<HH', s, pos)\n"
                                          "  d = s[pos + 4:pos + 4 + n]\n"
                                          "  pos += 4 + n\n"
                                          "  if t == 0x0809: bofs += 1\n"
                                          "  if bofs < 2: continue\n"
                                          "  if t == 0x0081: out.append('fitToPage=%d' % ((struct.unpack('<H', d)[0] >> 8) & 1))\n"
                                          "  if t == 0x002B: out.append('printGrid=%d' % struct.unpack('<H', d)[0])\n"
                                          "  if t == 0x00A1:\n"
                                          "    paper, scale, first, fw, fh, fl = struct.unpack_from('<6H', d)\n"
                                          "    out.append('paper=%d fitWidth=%d fitHeight=%d portrait=%d noPrinterSettings=%d noOrient=%d'"
                                          " % (paper, fw, fh, (fl >> 1) & 1, (fl >> 2) & 1, (fl >> 6) & 1))\n"
                                          "  if t == 0x000A: break\n"
                                          "sys.stdout.buffer.write('\\n'.join(out).encode('utf-8'))\n",
                                          xls},
                                 &err);
    QVERIFY2(!stored.isNull(), qPrintable(err));
    const QStringList lines = stored.split(QLatin1Char('\n'));
    QCOMPARE(lines.value(0), QStringLiteral("rows=201 cols=13"));
    // Rows 1 to 1 (xlrd's ends are exclusive), every column, of the first sheet, local to it.
    QVERIFY2(lines.contains(QStringLiteral("name=Print_Titles builtin=1 scope=0 area=(0, 1, 0, 1, 0, 256)")), qPrintable(stored));
    for (const QString& expected : {QStringLiteral("fitToPage=1"), QStringLiteral("printGrid=1"),
                                    QStringLiteral("paper=9 fitWidth=1 fitHeight=0 portrait=0 noPrinterSettings=0 noOrient=0")})
      QVERIFY2(lines.contains(expected), qPrintable(expected + QStringLiteral(" not in:\n") + stored));

    // gnumeric's own file names what it will print: the fit, the orientation and the titles.
    const QString gnumeric = dir.filePath("w.gnumeric");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), dir.path());
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("ssconvert"), {xls, gnumeric});
    QVERIFY(p.waitForFinished(120000));
    QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, p.readAllStandardError().constData());
    const QString print = Run(Python(), {"-c",
                                         "import sys, gzip, re\n"
                                         "x = gzip.open(sys.argv[1]).read().decode('utf-8')\n"
                                         "m = re.search(r'<gnm:PrintInformation.*?</gnm:PrintInformation>', x, re.S)\n"
                                         "t = re.search(r'<gnm:name>Print_Titles</gnm:name>\\s*<gnm:value>(.*?)</gnm:value>', x)\n"
                                         "sys.stdout.buffer.write(((t.group(1) if t else '<no titles>') + '\\n' + (m.group(0) if m else '')).encode('utf-8'))\n",
                                         gnumeric},
                              &err);
    QVERIFY2(!print.isNull(), qPrintable(err));
    for (const QString& expected : {QStringLiteral("缴款记录!$A$1:$IV$1\n"), QStringLiteral("<gnm:Scale type=\"size_fit\" cols=\"1\" rows=\"0\"/>"),
                                    QStringLiteral("<gnm:orientation>landscape</gnm:orientation>"), QStringLiteral("<gnm:grid value=\"1\"/>"),
                                    QStringLiteral("Middle=\"第 &amp;[PAGE] 页，共 &amp;[PAGES] 页\"")})
      QVERIFY2(print.contains(expected), qPrintable(expected + QStringLiteral(" not in:\n") + print));
  }

  // Printed by LibreOffice, the 200 records come on landscape pages that each hold every column
  // under the header row, each record once, with the sheet's name and the page number.
  void workbookPrintedByLibreOffice() {
    const QString exe = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (exe.isEmpty()) QSKIP("soffice is not installed (apt-get install libreoffice-calc-nogui)");
    QTemporaryDir dir;
    QVERIFY(ExportTwoHundredRecords(dir.filePath("w.xls")));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), dir.path());
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(dir.path());
    p.start(exe, {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(dir.filePath("profile")).toString(), QStringLiteral("--headless"),
                  QStringLiteral("--convert-to"), QStringLiteral("pdf"), QStringLiteral("--outdir"), dir.path(), dir.filePath("w.xls")});
    QVERIFY(p.waitForFinished(180000));
    QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, p.readAllStandardError().constData());
    const QString pdf = dir.filePath("w.pdf");
    const QString info = Run(QStringLiteral("pdfinfo"), {pdf});
    QVERIFY2(QRegularExpression(QStringLiteral("Page size:\\s+841\\.\\d+ x 595\\.\\d+ pts")).match(info).hasMatch(), qPrintable(info));
    const int pages = PdfPages(pdf);
    QVERIFY2(pages >= 2 && pages <= 8, qPrintable(info));
    const QStringList pageTexts = PdfText(pdf, true).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    QCOMPARE(pageTexts.size(), pages);
    const QRegularExpression headerRow(QStringLiteral("(^|\\n)\\s*姓名\\s+证件类型\\s+证件号码.*滞纳金\\s+电子税票号.*缴税方式\\s+缴税日期\\s*\\n"));
    const QRegularExpression record(QStringLiteral("金日民\\s+外国护照\\s+E57713332\\s.*\\s(32404020\\d{7})\\s.*\\s2024-04-02"));
    QSet<QString> tickets;
    int lines = 0;
    for (int i = 0; i < pages; ++i) {
      const QString& page = pageTexts[i];
      QVERIFY2(headerRow.match(page).hasMatch(), qPrintable(QStringLiteral("page %1:\n").arg(i + 1) + page));
      QVERIFY2(page.contains(QStringLiteral("缴款记录")) && page.contains(QStringLiteral("第 %1 页，共 %2 页").arg(i + 1).arg(pages)), qPrintable(page));
      for (auto it = record.globalMatch(page); it.hasNext(); ++lines) tickets.insert(it.next().captured(1));
    }
    QCOMPARE(lines, 200);
    QCOMPARE(tickets.size(), 200);
    RenderPages(pdf, QStringLiteral("hostsim_workbook_200_printed"), 60);
  }

  // Other spreadsheet programs convert the workbook to CSV with every cell intact.
  void workbookReadByOtherSpreadsheets_data() {
    QTest::addColumn<QString>("program");
    QTest::newRow("gnumeric") << "ssconvert";
    QTest::newRow("LibreOffice") << "soffice";
  }
  void workbookReadByOtherSpreadsheets() {
    QFETCH(QString, program);
    const QString exe = QStandardPaths::findExecutable(program);
    if (exe.isEmpty()) QSKIP(qPrintable(program + QStringLiteral(" is not installed (apt-get install gnumeric / libreoffice-calc-nogui)")));
    QTemporaryDir dir;
    const QString xls = dir.filePath("w.xls"), csv = dir.filePath("w.csv");
    const QStringList header = SampleHeader();
    const auto rows = SampleRows();
    QCOMPARE(WriteXls(xls, QStringLiteral("缴款记录"), header, rows), QString());
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), dir.path());  // their settings stay in the test's folder
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(dir.path());
    if (program == QLatin1String("ssconvert"))
      p.start(exe, {xls, csv});
    else  // UTF-8 (76), comma separated, its own profile
      p.start(exe, {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(dir.filePath("profile")).toString(), QStringLiteral("--headless"),
                    QStringLiteral("--convert-to"), QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"), QStringLiteral("--outdir"), dir.path(), xls});
    QVERIFY(p.waitForFinished(180000));
    QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, p.readAllStandardError().constData());
    QFile f(csv);
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(p.readAllStandardOutput() + p.readAllStandardError()));
    const QStringList csvLines = QString::fromUtf8(f.readAll()).split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts);
    QCOMPARE(csvLines.size(), 3);
    QCOMPARE(csvLines[0], header.join(QLatin1Char(',')));
    // Texts compare as written; the amount as the same double (a reader may print it in full).
    for (size_t r = 0; r < rows.size(); ++r) {
      const QStringList cells = csvLines[int(r) + 1].split(QLatin1Char(','));
      QCOMPARE(cells.size(), header.size());
      for (int c = 0; c < header.size(); ++c) {
        const QVariant& v = rows[r][size_t(c)];
        if (v.typeId() == QMetaType::Double) QCOMPARE(cells[c].toDouble(), v.toDouble());
        else QCOMPARE(cells[c], v.toString().left(255));
      }
    }
  }

  // More records than a worksheet holds: the result counts only the rows in the workbook and
  // names the ones left out, instead of claiming them all.
  void exportPastTheWorksheetLimitSaysWhatWasLeftOut() {
    Fixture f;
    QTemporaryDir dir;
    f.sim->SetTempDir(dir.filePath("tmp"));
    QVERIFY(QDir().mkpath(dir.filePath("tmp")));
    f.sim->AddPaymentRecord({.personKey = f.person, .zfje = 10, .ticket = "P1", .payDate = "2024-04-02"});
    QSqlQuery q(f.sim->Database());
    QVERIFY2(q.exec(QStringLiteral(
                 "INSERT INTO payment_records(agent_id, person_key, name, cert_type, cert_no, period_from, period_to,"
                 " report_type, zsje, znj, ticket, zfje, state, pay_way, pay_date, item_key)"
                 " SELECT agent_id, person_key, name, cert_type, cert_no, period_from, period_to, report_type, zsje, znj,"
                 " ticket || '-' || c.x, zfje, state, pay_way, pay_date, item_key FROM payment_records,"
                 " (WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 65535) SELECT x FROM n) c")),
             qPrintable(q.lastError().text()));
    HvPtr<ISCJYJKJLCXItems> recs;
    QCOMPARE(f.mgr->QueryPaymentRecords(recs, f.mgr->CreateCondition().get(), nullptr), 0);
    QCOMPARE(recs->GetCount(), 65536);
    auto req = Create<IExportRequest>(*f.sim);
    req->SetExportKind(1);
    req->SetTargetPath(W(dir.filePath(QStringLiteral("缴款记录.xls"))));
    req->SetRecords(recs.get());
    QCOMPARE(f.mgr->ExportPaymentRecords(req.get(), nullptr), 0);
    auto res = f.mgr->GetLastError();
    QCOMPARE(res->GetResultKind(), 2);
    const ResultReport report = ReadResultReport(
        QString(reinterpret_cast<const QChar*>(res->GetErrorText().data()), qsizetype(res->GetErrorText().size())));
    QVERIFY2(report.summary.contains(QStringLiteral("已导出65534条缴款记录")), qPrintable(report.summary));
    QVERIFY2(report.summary.contains(QStringLiteral("另有2条超出工作表的行数上限")), qPrintable(report.summary));
  }

  // The export result names the workbook, its folder and the rows written, and opens the
  // workbook or its folder; the shown report is a separate file, never the workbook.
  void exportResultOpensTheWorkbookOrItsFolder() {
    Fixture f;
    QTemporaryDir dir;
    f.sim->SetTempDir(dir.filePath("tmp"));
    QVERIFY(QDir().mkpath(dir.filePath("tmp")));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("导出"))));
    f.sim->AddPaymentRecord({.personKey = f.person, .zfje = 10, .ticket = "P1", .payDate = "2024-04-02"});
    f.sim->AddPaymentRecord({.personKey = f.person, .zfje = 20, .ticket = "P2", .payDate = "2024-04-03"});
    HvPtr<ISCJYJKJLCXItems> recs;
    QCOMPARE(f.mgr->QueryPaymentRecords(recs, f.mgr->CreateCondition().get(), nullptr), 0);
    auto req = Create<IExportRequest>(*f.sim);
    const QString xls = dir.filePath(QStringLiteral("导出/缴款记录.xls"));
    req->SetExportKind(1);
    req->SetTargetPath(W(xls));
    req->SetRecords(recs.get());
    QCOMPARE(f.mgr->ExportPaymentRecords(req.get(), nullptr), 0);
    auto res = f.mgr->GetLastError();
    QCOMPARE(res->GetResultKind(), 2);
    const QString shown = QString(reinterpret_cast<const QChar*>(res->GetErrorText().data()), qsizetype(res->GetErrorText().size()));
    QVERIFY(QFileInfo(shown).canonicalFilePath() != QFileInfo(xls).canonicalFilePath());

    QFile reportFile(shown);
    QVERIFY(reportFile.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(reportFile.readAll()),
             QStringLiteral("导出结果\n\n已导出2条缴款记录到工作簿“缴款记录.xls”。\n文件：%1\n文件夹：%2\n")
                 .arg(QDir::toNativeSeparators(QDir::cleanPath(xls)), QDir::toNativeSeparators(QDir::cleanPath(dir.filePath(QStringLiteral("导出"))))));
    QCOMPARE(QFileInfo(shown).absolutePath(), QDir::cleanPath(dir.filePath("tmp")));
    const ResultReport report = ReadResultReport(shown);
    QCOMPARE(report.files, QStringList{QDir::cleanPath(xls)});
    QCOMPARE(report.folder, QDir::cleanPath(dir.filePath(QStringLiteral("导出"))));
    QVERIFY2(report.summary.contains(QStringLiteral("2条")), qPrintable(report.summary));

    f.sim->SetInteractive(true);
    UrlCatcher urls;
    QStringList labels, buttons;
    hvtest::WhenModal([&](QWidget* w) {
      for (auto* l : w->findChildren<QLabel*>()) labels << l->text();
      for (auto* b : w->findChildren<QAbstractButton*>()) buttons << b->text();
      hvtest::SaveGrab(w, "hostsim_export_result");
      QVERIFY(hvtest::ClickButton(w, QStringLiteral("打开文件")));
      QVERIFY(hvtest::ClickButton(w, QStringLiteral("打开文件夹")));
      QVERIFY(hvtest::ClickButton(w, QStringLiteral("关闭")));
    });
    Ui(*f.sim)->GetFileViewer()->ShowFile(W(shown), u"关闭", u"导出结果");
    QCOMPARE(buttons, (QStringList{QStringLiteral("打开文件"), QStringLiteral("打开文件夹"), QStringLiteral("关闭")}));
    QVERIFY2(labels.contains(QStringLiteral("文件：缴款记录.xls")), qPrintable(labels.join('|')));
    QVERIFY(labels.join('|').contains(QDir::toNativeSeparators(dir.filePath(QStringLiteral("导出")))));
    QCOMPARE(urls.opened, (QList<QUrl>{QUrl::fromLocalFile(QDir::cleanPath(xls)), QUrl::fromLocalFile(QDir::cleanPath(dir.filePath(QStringLiteral("导出"))))}));
  }

  // Reports that name files: several files offer only the folder; a file that is no report
  // (or names nothing) is none.
  void resultReportsAreRead_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("summary");
    QTest::newRow("two certificates") << "r.txt" << QStringLiteral("已保存完税证明2份。\n文件夹：/data/out\n文件：/data/out/a.pdf\n文件：/data/out/b.pdf\n")
                                      << QStringList{"/data/out/a.pdf", "/data/out/b.pdf"} << "/data/out" << QStringLiteral("已保存完税证明2份。");
    QTest::newRow("module line breaks") << "r.txt" << QStringLiteral("导出结果\n\r\n\r已导出1条。\n\r文件：/x/y.xls")
                                        << QStringList{"/x/y.xls"} << "/x" << QStringLiteral("导出结果\n\n已导出1条。");
    QTest::newRow("relative path ignored") << "r.txt" << QStringLiteral("文件：y.xls") << QStringList{} << "" << "";
    QTest::newRow("plain text") << "r.txt" << QStringLiteral("导出完成") << QStringList{} << "" << "";
    QTest::newRow("not a text file") << "r.pdf" << QStringLiteral("文件：/x/y.xls") << QStringList{} << "" << "";
  }
  void resultReportsAreRead() {
    QFETCH(QString, fileName);
    QFETCH(QString, content);
    QFETCH(QStringList, files);
    QFETCH(QString, folder);
    QFETCH(QString, summary);
    QTemporaryDir dir;
    QFile f(dir.filePath(fileName));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content.toUtf8());
    f.close();
    const ResultReport r = ReadResultReport(f.fileName());
    QCOMPARE(r.files, files);
    QCOMPARE(r.folder, folder);
    QCOMPARE(r.summary, summary);
  }
};

QTEST_MAIN(TestHostSimDocuments)
#include "tst_hostsim_documents.moc"
