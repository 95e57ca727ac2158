// Scan-code payment: the QR preview composed from the host's Base64 PNG, the answer after it,
// and the export of QR images into dated subfolders of a chosen folder.
#include <QDirIterator>
#include <QImageReader>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "controls/hv_ControlKit.h"
#include "tests/common/ModalDriver.h"
#include "tests/common/QrCode.h"
#include "tests/pay/PayFixture.h"
#include "views/f_FrmQRCodePreView.h"
#include "views/f_FrmSMJSView.h"

using namespace paytest;

namespace {

// Text ahead of the token in every code the tests decode; comparing with prefix plus token pins
// the whole content of the code.
const QString kQRPrefix = QStringLiteral("http://127.0.0.1/dkdj/api/scjy/smjk?content=");

// A null image gives a readable marker, so a failed comparison shows that no picture arrived
// instead of a decoder result.
QString DecodeQr(const QImage& image) {
  if (image.isNull()) return QStringLiteral("<no image>");
  return hvtest::DecodeQr(image);
}

// Relative paths of the files at any depth, sorted because the iterator promises no order. Hidden
// and system files are included so that a stray one breaks an exact comparison; an empty subfolder
// does not show up.
QStringList FilesUnder(const QString& root) {
  QStringList r;
  QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) r << QDir(root).relativeFilePath(it.next());
  r.sort();
  return r;
}

// QImage's == also compares the pixel format, and alpha where there is one. Bringing both sides to
// RGB32 leaves only the colours to differ.
QImage Rgb(const QImage& i) { return i.convertToFormat(QImage::Format_RGB32); }

}  // namespace

// Each test gets a new host and an emptied folder from init(). Records go through the host's
// interfaces; the database is touched directly just to read a token or to plant QR data that the
// host would not create.
class TestPayScan : public PayFixture {
  Q_OBJECT

  QTemporaryDir temp;

  // Embed() waits for the first load cycle, so records added before Open() are there for it to
  // list. Tests that tick row 0 therefore call AddItem() first.
  void Open() { Embed(new TfrmSMJSView()); }
  // The unpaid records of the current agent, as the host lists them.
  HvPtr<ISCJYTaxPayItems> Query() {
    HvPtr<ISCJYTaxPayManager> mgr = GetTaxPayManager();
    HvPtr<ISCJYTaxPayCondition> cond = mgr->CreateCondition();
    HvPtr<ISCJYTaxPayItems> items;
    mgr->QueryTaxPayItems(items, cond.get(), nullptr);
    return items;
  }
  // The records with their QR codes created by the host.
  HvPtr<ISCJYTaxPayItems> QueryWithCodes() {
    // The queried list itself is handed to CreateQRCodes and returned, without a second query.
    HvPtr<ISCJYTaxPayItems> items = Query();
    GetTaxPayManager()->CreateQRCodes(items.get(), nullptr);
    return items;
  }
  // Empty both when the statement fails and when no order matches, so a caller has to check for
  // empty before building an expected text from it.
  QString TokenOf(const QString& itemKey) {
    QSqlQuery q(sim->Database());
    q.prepare(QStringLiteral("SELECT token FROM pay_orders WHERE item_key = ? AND pay_way = 4 AND state = 0"));
    q.addBindValue(itemKey);
    return q.exec() && q.next() ? q.value(0).toString() : QString();
  }
  // Writes past the host's interfaces, so callers query again for records with the new data. A
  // failed QVERIFY leaves just this helper; the calling test runs on, already marked as failed.
  void SetQRData(const QString& itemKey, const QString& data) {
    QSqlQuery q(sim->Database());
    q.prepare(QStringLiteral("UPDATE tax_items SET qr_data = ? WHERE key = ?"));
    q.addBindValue(data);
    q.addBindValue(itemKey);
    QVERIFY(q.exec());
  }
  // Also takes a path relative to the chosen folder, such as a FilesUnder() entry, and makes it
  // absolute.
  QString Folder(const QString& sub = QString()) const {
    return sub.isEmpty() ? temp.path() + QStringLiteral("/chosen") : temp.path() + QStringLiteral("/chosen/") + sub;
  }

 private slots:
  // Composed images contain drawn text whose dark pixels are counted, so the fonts have to be
  // there before the first test.
  void initTestCase() { hv::EnsureFonts(); }
  void init() {
    QVERIFY(temp.isValid());
    // This deletes the temporary directory itself as well; mkpath() below creates it again with
    // its parents, under the same path.
    QDir(temp.path()).removeRecursively();
    QDir().mkpath(Folder());
    QDir().mkpath(temp.path() + QStringLiteral("/tmp"));
    SetUpHost();
    // The host's own temporary files go beside the chosen folder, not into it, so they cannot
    // appear among the exported files.
    sim->SetTempDir(temp.path() + QStringLiteral("/tmp"));
  }
  // Qt Test calls this after a failed test too, so the next test does not inherit the host.
  void cleanup() { TearDownHost(); }

  // ---- Pieces.

  void base64_data() {
    // An empty result stands for refused text as well as for empty text.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("4n, no fill: 3n bytes") << QByteArray("TWFuTWFu") << QByteArray("ManMan");
    QTest::newRow("4n ending in ==: 3n - 2") << QByteArray("TWFuTQ==") << QByteArray("ManM");
    QTest::newRow("4n ending in =: 3n - 1") << QByteArray("TWFuTWE=") << QByteArray("ManMa");
    // The values 62, 63, 62, 63 are the bits 111110 111111 111110 111111, regrouped as the bytes
    // FB FF BF.
    QTest::newRow("+ and /") << QByteArray("+/+/") << QByteArray("\xfb\xff\xbf");
    // Seven characters: a lenient decoder would read ManMa, here the missing fill refuses the
    // whole text, including its good first group.
    QTest::newRow("length not a multiple of four") << QByteArray("TWFuTWE") << QByteArray();
    QTest::newRow("fill inside") << QByteArray("TW=uTWFu") << QByteArray();
    // One character carries 6 bits, too few for a byte, so at most two fill characters can be
    // valid.
    QTest::newRow("three fill characters") << QByteArray("T===") << QByteArray();
    // The minus sign belongs to the URL variant of Base64, which is not accepted.
    QTest::newRow("outside the alphabet") << QByteArray("TW-u") << QByteArray();
    QTest::newRow("empty") << QByteArray() << QByteArray();
  }
  void base64() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(hv::DecodeBase64(text), bytes);
  }
  // The lengths cover each kind of ending: 998 leaves 2 bytes over (one =), 999 none, 1000 leaves
  // 1 (==). As 73 is odd, any 256 bytes in a row contain every byte value, so the whole alphabet
  // is exercised.
  void base64RoundTrip() {
    QByteArray data;
    for (int i = 0; i < 1000; ++i) data.append(char((i * 73 + 11) & 0xFF));
    for (int n : {998, 999, 1000}) QCOMPARE(hv::DecodeBase64(data.left(n).toBase64()), data.left(n));
  }

  void exportNames_data() {
    QTest::addColumn<QString>("periodEnd");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("certNo");
    QTest::addColumn<QString>("file");
    QTest::newRow("plain") << "2024-03-31" << "张三" << "A123" << "2024-03-31_张三_A123_二维码缴税.png";
    QTest::newRow("parent steps and separators") << "2024-03-31" << "../../张/三" << "A\\1" << "2024-03-31_张三_A1_二维码缴税.png";
    // Without the slash there are five dots before the x; two pairs go and one dot stays. Removing
    // the slash must not leave a new pair of dots behind.
    QTest::newRow("dots joined by removal") << "2024-03-31" << ".../..x" << "B" << "2024-03-31_.x_B_二维码缴税.png";
    // The line break, the tab and 0x7F vanish without a substitute, as do the characters Windows
    // refuses in file names: A<1>:2"|?* becomes A12.
    QTest::newRow("control and refused characters") << "2024-03-31\n" << "张\t三\x7f" << "A<1>:2\"|?*" << "2024-03-31_张三_A12_二维码缴税.png";
    // Just the name is cut, from 200 to 64 characters; date, certificate number and ending stay
    // whole.
    QTest::newRow("long name kept short") << "2024-03-31" << QString(200, QChar(u'王')) << "C"
                                          << QStringLiteral("2024-03-31_") + QString(64, QChar(u'王')) + QStringLiteral("_C_二维码缴税.png");
  }
  void exportNames() {
    QFETCH(QString, periodEnd);
    QFETCH(QString, name);
    QFETCH(QString, certNo);
    QTEST(hv::ExportFileName(periodEnd, name, certNo), "file");
  }

  // Type 1 has its own folder name; 2 and also 0 get the annual one. The date is written without
  // separators, 2024-03-15 as 20240315.
  void subfolderNames() {
    const QDate day(2024, 3, 15);
    QCOMPARE(hv::ExportSubfolderName(1, day), QStringLiteral("经营所得个人所得税预缴纳税申报扫码缴税凭证_20240315"));
    QCOMPARE(hv::ExportSubfolderName(2, day), QStringLiteral("经营所得个人所得税年度汇缴申报扫码缴税凭证_20240315"));
    QCOMPARE(hv::ExportSubfolderName(0, day), QStringLiteral("经营所得个人所得税年度汇缴申报扫码缴税凭证_20240315"));
  }

  // ---- The dialog.

  void dialogLayout() {
    // The dialog is not shown here, so isVisible() would be false for every child; isHidden()
    // reports just the parts that were hidden explicitly.
    TfrmQRCodePreView dlg;
    QCOMPARE(dlg.size(), QSize(304, 429));
    QVERIFY(dlg.pnl_Titile->isHidden());
    QVERIFY(dlg.pnl_Bottom->isHidden());
    // Centred: (304 - 256) / 2 = 24. The icons start at its lower edge, 320, their labels at 320 +
    // 32 = 352, and the button panel fills 376 to 429.
    QCOMPARE(dlg.imgQRCode->geometry(), QRect(24, 0, 256, 320));
    QVERIFY(dlg.imgBG->isHidden());
    QCOMPARE(dlg.imgBG->Picture().size(), QSize(256, 320));
    QCOMPARE(dlg.imgZFBZF->geometry(), QRect(44, 320, 32, 32));
    QCOMPARE(dlg.imgYSF->geometry(), QRect(136, 320, 32, 32));
    QCOMPARE(dlg.imgWXZF->geometry(), QRect(228, 320, 32, 32));
    for (TKitImage* icon : {dlg.imgZFBZF, dlg.imgYSF, dlg.imgWXZF}) QCOMPARE(icon->Picture().size(), QSize(32, 32));
    QCOMPARE(dlg.lblYSF->text(), QStringLiteral("云闪付"));
    QCOMPARE(dlg.lblYSF->y(), 352);
    QCOMPARE(dlg.pnlButtons->geometry(), QRect(0, 376, 304, 53));
    QCOMPARE(dlg.btnZFWC->geometry(), QRect(52, 10, 88, 32));
    // Margins match on both sides: 52 on the left, and 304 - (164 + 88) = 52 on the right.
    QCOMPARE(dlg.btnWZF->geometry(), QRect(164, 10, 88, 32));
  }

  // What the image shows when the host's data cannot be composed.
  void composeFailures_data() {
    QTest::addColumn<QString>("data");  // null: what the host created
    QTest::addColumn<bool>("person");
    QTest::addColumn<bool>("logged");
    // Valid Base64, but the bytes read ManMan, so it fails at the image step rather than in
    // decoding.
    QTest::newRow("not a PNG") << "TWFuTWFu" << true << true;
    // These eleven characters are the PNG signature without its closing fill character, so
    // decoding already refuses them.
    QTest::newRow("length not a multiple of four") << "iVBORw0KGgo" << true << true;
    // An empty string is not a null one: it is written into the record. Having no data is not an
    // error, hence no log.
    QTest::newRow("no QR data") << "" << true << false;
    QTest::newRow("person not in the register") << QString() << false << false;
  }
  void composeFailures() {
    QFETCH(QString, data);
    QFETCH(bool, person);
    QFETCH(bool, logged);
    const QString key = AddItem(person ? QStringLiteral("P1") : QStringLiteral("P9"));
    HvPtr<ISCJYTaxPayItems> items = QueryWithCodes();
    // Null keeps the code the host created; anything else, the empty string included, replaces it
    // and needs a fresh query.
    if (!data.isNull()) {
      SetQRData(key, data);
      items = Query();
    }
    QCOMPARE(items->GetCount(), 1);
    TfrmQRCodePreView dlg;
    // What the dialog shows before any build is the reference for a failed one.
    const QImage before = Rgb(dlg.Composed());
    dlg.BulidQRCode(items->GetTaxPayItem(0).get(), QString());
    QCOMPARE(Rgb(dlg.Composed()), before);  // the background, no code, no texts
    QCOMPARE(Rgb(dlg.imgQRCode->Picture().toImage()), before);
    QCOMPARE(Rgb(dlg.imgBG->Picture().toImage()), before);
    const QStringList logs = ErrorLogs(*sim);
    QCOMPARE(logs.size(), logged ? 1 : 0);
    if (logged) QVERIFY2(logs[0].startsWith(QStringLiteral("[TfrmQRCodePreView.BulidQRCode]")), qPrintable(logs[0]));
  }

  // ---- The payment action with its preview.

  void previewAndAnswer_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("refreshes");
    QTest::newRow("finished: status re-read") << "支付完成" << 1;
    QTest::newRow("not finished: nothing re-read") << "支付未完成" << 0;
  }
  void previewAndAnswer() {
    QFETCH(QString, answer);
    QFETCH(int, refreshes);
    const QString key = AddItem();
    Open();
    // Clearing after Open() drops the calls of the first load, so WaitForLoads(1) further down
    // waits for the reload that follows the payment.
    sim->ClearCalls();
    sim->ClearUiRecords();
    // The results are shared pointers copied into the callback, so they stay valid even if it runs
    // after this function has returned early.
    auto seen = std::make_shared<QImage>();
    auto usage = std::make_shared<int>(-1);
    auto shown = std::make_shared<bool>(false);
    // Has to be set up before the click, because a modal dialog runs its own event loop. The
    // SubmitEvents count is taken while the dialog is up, which proves that the event went out
    // before the preview.
    hvtest::WhenModal(
        [=, this](QWidget* w) {
          *shown = true;
          *usage = sim->CountCalls(QStringLiteral("SubmitEvents"));
          if (auto* dlg = qobject_cast<TfrmQRCodePreView*>(w)) {
            *seen = dlg->Composed();
            if (refreshes) hvtest::SaveGrab(dlg, QStringLiteral("pay_qr_preview"));
          }
          // Outside the type check, so that a different window also gets its click and is less
          // likely to hold up the test.
          hvtest::ClickButton(w, answer);
        },
        3000);
    Tick({0});
    Click("btnSCEWM", 0);
    QTRY_VERIFY(*shown);
    QVERIFY(WaitForLoads(1));

    // The host's text is shown also after a success, before the preview.
    QCOMPARE(UiTexts(*sim, QStringLiteral("MessageBox")), QStringList{QStringLiteral("二维码已生成，请使用手机扫码完成缴款。")});
    QCOMPARE(OpsIn(*sim, {QStringLiteral("ShowMessageWithCheck"), QStringLiteral("CreateQRCodes"), QStringLiteral("SubmitEvents")}),
             (QStringList{QStringLiteral("ShowMessageWithCheck"), QStringLiteral("CreateQRCodes"), QStringLiteral("SubmitEvents")}));
    QCOMPARE(*usage, 1);
    QCOMPARE(sim->CountCalls(QStringLiteral("RefreshPayStatus")), refreshes);

    // The composed image: the host's PNG unscaled at (0, 32), texts above and below it.
    QCOMPARE(seen->size(), QSize(256, 320));
    const QString token = TokenOf(key);
    // Without this check an empty token would let a code holding the bare prefix pass.
    QVERIFY(!token.isEmpty());
    QCOMPARE(DecodeQr(*seen), kQRPrefix + token);
    const QString data = HvQ(Query()->GetTaxPayItem(0)->GetQRCodeData());
    // Decoded with Qt's Base64 instead of hv::DecodeBase64, so the expected picture does not
    // depend on the code under test.
    const QImage png = Rgb(QImage::fromData(QByteArray::fromBase64(data.toLatin1()), "PNG"));
    QVERIFY(!png.isNull());
    QCOMPARE(Rgb(*seen).copy(QRect(QPoint(0, 32), png.size())), png);
    // Counts dark pixels; QRect's right() and bottom() are the last column and row inside, hence
    // the <=. It shows that text was drawn in an area, not what it says.
    auto darkIn = [&](const QRect& r) {
      int n = 0;
      for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) n += qGray(seen->pixel(x, y)) < 110;
      return n;
    };
    QVERIFY(darkIn(QRect(40, 10, 200, 20)) > 30);   // "2024-01-01至2024-03-31"
    QVERIFY(darkIn(QRect(0, 0, 39, 31)) == 0);      // nothing written before the period line
    QVERIFY(darkIn(QRect(10, 290, 240, 22)) > 30);  // "张三(110101199001011234)"
  }

  // A failed creation shows the host's message without its trailing space, opens no preview and
  // submits no event, yet the list is loaded again.
  void createFails() {
    AddItem();
    Open();
    sim->ClearCalls();
    sim->ClearUiRecords();
    sim->InjectResult(QStringLiteral("CreateQRCodes"), -1, QStringLiteral("二维码服务暂不可用 "));
    auto shown = std::make_shared<bool>(false);
    // Closes a dialog that should not appear, so the test fails on the flag instead of hanging.
    hvtest::WhenModal([shown](QWidget* w) { *shown = true; w->close(); }, 300);
    Tick({0});
    Click("btnSCEWM", 400);
    QVERIFY(WaitForLoads(1));
    QVERIFY(!*shown);
    QCOMPARE(UiTexts(*sim, QStringLiteral("MessageBox")), QStringList{QStringLiteral("二维码服务暂不可用")});
    QCOMPARE(sim->CountCalls(QStringLiteral("SubmitEvents")), 0);
  }

  // ---- Export.

  void exportIntoDatedSubfolders() {
    // Two report types, so that one export has to fill two subfolders; AddItem() gives them the
    // period ends 03-31 and 06-30.
    const QString a = AddItem(QStringLiteral("P1"), 1);
    const QString b = AddItem(QStringLiteral("P2"), 2);
    HvPtr<ISCJYTaxPayItems> items = QueryWithCodes();
    QCOMPARE(items->GetCount(), 2);
    sim->ClearUiRecords();
    // Answers are queued first because ShowQRCodePreView() asks for them while it runs.
    sim->QueueConfirmAnswer(true);
    sim->QueueFolderAnswer(Folder());
    auto shown = std::make_shared<bool>(false);
    hvtest::WhenModal([shown](QWidget* w) { *shown = true; w->close(); }, 300);
    // Taken before the export, so the start day is known even if midnight passes during it.
    const QDate before = QDate::currentDate();
    ShowQRCodePreView(items.get());
    QTest::qWait(350);
    QVERIFY(!*shown);  // no preview in this mode

    const QString advance = hvtest::ModuleDatedName(Folder(), QStringLiteral("经营所得个人所得税预缴纳税申报扫码缴税凭证_"), before);
    const QString annual = hvtest::ModuleDatedName(Folder(), QStringLiteral("经营所得个人所得税年度汇缴申报扫码缴税凭证_"), before);
    const QString fileA = advance + QStringLiteral("/2024-03-31_张三_110101199001011234_二维码缴税.png");
    const QString fileB = annual + QStringLiteral("/2024-06-30_李四_110101198502023456_二维码缴税.png");
    // The annual folder sorts first: the names part at 年 (U+5E74) and 预 (U+9884).
    QCOMPARE(FilesUnder(Folder()), (QStringList{fileB, fileA}));
    for (const auto& [file, key] : {std::pair{fileA, a}, std::pair{fileB, b}}) {
      QFile f(Folder(file));
      QVERIFY(f.open(QIODevice::ReadOnly));
      QCOMPARE(f.read(2), QByteArray("BM"));  // a bitmap under the .png name
      f.close();
      QImageReader reader(Folder(file));
      // Makes the reader ignore the .png suffix and go by the bytes.
      reader.setDecideFormatFromContent(true);
      QCOMPARE(reader.format(), QByteArray("bmp"));
      const QImage saved = reader.read();
      QCOMPARE(saved.size(), QSize(256, 320));
      // Comparing each file with its own record's token would reveal codes swapped between the two
      // persons.
      QCOMPARE(DecodeQr(saved), kQRPrefix + TokenOf(key));
    }
    QCOMPARE(UiTexts(*sim, QStringLiteral("AskConfirm")), QStringList{QStringLiteral("是否需要将生成的二维码图片导出到本地?")});
    QCOMPARE(UiTexts(*sim, QStringLiteral("SelectFolder")), QStringList{QStringLiteral("选择导出二维码的文件夹")});
    QCOMPARE(UiTexts(*sim, QStringLiteral("ShowMessage")), QStringList{QStringLiteral("二维码图片文件导出成功！")});
    QCOMPARE(ErrorLogs(*sim), QStringList());
  }

  // Names from the host cannot lead the file out of the chosen folder.
  void exportNameStaysInside() {
    sim->AddPerson(hostsim::PersonSpec{.key = QStringLiteral("P3"), .name = QStringLiteral("../../王/五"),
                                       .certNo = QStringLiteral("../A/..")});
    AddItem(QStringLiteral("P3"), 1);
    HvPtr<ISCJYTaxPayItems> items = QueryWithCodes();
    QCOMPARE(items->GetCount(), 1);
    // The same record twice makes it an export (one record alone is a preview).
    sim->QueueConfirmAnswer(true);
    sim->QueueFolderAnswer(Folder());
    HvPtr<ISCJYTaxPayItems> two = GetTaxPayManager()->CreateTaxPayItems();
    two->Add(items->GetTaxPayItem(0).get());
    two->Add(items->GetTaxPayItem(0).get());
    const QDate before = QDate::currentDate();
    ShowQRCodePreView(two.get());
    const QString sub = hvtest::ModuleDatedName(temp.path() + QStringLiteral("/chosen"), QStringLiteral("经营所得个人所得税预缴纳税申报扫码缴税凭证_"), before);
    // Both entries lead to the same name, so one file remains, with the separators and dot pairs
    // gone from name and number.
    QCOMPARE(FilesUnder(temp.path() + QStringLiteral("/chosen")), QStringList{sub + QStringLiteral("/2024-03-31_王五_A_二维码缴税.png")});
    // Anything written one level above the chosen folder would show up here.
    QCOMPARE(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), (QStringList{QStringLiteral("chosen"), QStringLiteral("tmp")}));
  }

  // A chosen folder reached through a link works; a link placed where the file goes is not
  // followed out of the folder.
  void exportThroughLinks() {
    AddItem(QStringLiteral("P1"), 1);
    HvPtr<ISCJYTaxPayItems> one = QueryWithCodes();
    HvPtr<ISCJYTaxPayItems> items = GetTaxPayManager()->CreateTaxPayItems();
    items->Add(one->GetTaxPayItem(0).get());
    items->Add(one->GetTaxPayItem(0).get());
    // The export is given the link, while the checks below look in the real folder behind it.
    QVERIFY(QFile::link(Folder(), temp.path() + QStringLiteral("/link")));
    sim->QueueConfirmAnswer(true);
    sim->QueueFolderAnswer(temp.path() + QStringLiteral("/link"));
    const QDate before = QDate::currentDate();
    ShowQRCodePreView(items.get());
    const QString sub = hvtest::ModuleDatedName(Folder(), QStringLiteral("经营所得个人所得税预缴纳税申报扫码缴税凭证_"), before);
    const QString file = sub + QStringLiteral("/2024-03-31_张三_110101199001011234_二维码缴税.png");
    QCOMPARE(FilesUnder(Folder()), QStringList{file});
    QCOMPARE(ErrorLogs(*sim), QStringList());

    QVERIFY(QFile::remove(Folder(file)));
    QFile outside(temp.path() + QStringLiteral("/outside.txt"));
    QVERIFY(outside.open(QIODevice::WriteOnly));
    outside.write("keep");
    outside.close();
    // The link takes the exact place of the file just removed, so the second export meets it under
    // the name it wants to write.
    QVERIFY(QFile::link(outside.fileName(), Folder(file)));
    sim->QueueConfirmAnswer(true);
    sim->QueueFolderAnswer(Folder());
    ShowQRCodePreView(items.get());
    QVERIFY(outside.open(QIODevice::ReadOnly));
    // Unchanged content proves that nothing was written through the link; the log entry below
    // proves that the failure was reported.
    QCOMPARE(outside.readAll(), QByteArray("keep"));
    const QStringList logs = ErrorLogs(*sim);
    QVERIFY(!logs.isEmpty());
    QVERIFY2(logs[0].startsWith(QStringLiteral("[TfrmQRCodePreView.BulidQRCode]")), qPrintable(logs[0]));
  }

  void exportEdges_data() {
    QTest::addColumn<int>("records");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QString>("folder");  // relative to the temporary folder; empty: none chosen
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<int>("folderQuestions");
    QTest::newRow("empty list: success, no file") << 0 << true << "chosen" << QStringList{"二维码图片文件导出成功！"} << 1;
    // The folder answer is queued here too, so the count of 0 shows that the question was not
    // asked.
    QTest::newRow("declined: no folder asked") << 2 << false << "chosen" << QStringList{} << 0;
    QTest::newRow("no folder chosen") << 2 << true << "" << QStringList{} << 1;
    QTest::newRow("folder does not exist") << 2 << true << "missing/deeper" << QStringList{"选择的文件夹目录不存在！"} << 1;
  }
  void exportEdges() {
    QFETCH(int, records);
    QFETCH(bool, confirm);
    QFETCH(QString, folder);
    QFETCH(QStringList, messages);
    QFETCH(int, folderQuestions);
    AddItem(QStringLiteral("P1"), 1);
    AddItem(QStringLiteral("P2"), 2);
    // With 0 the list is created empty although the host has two records; QueryWithCodes() returns
    // both, so 0 and 2 are the possible counts.
    HvPtr<ISCJYTaxPayItems> items = records ? QueryWithCodes() : GetTaxPayManager()->CreateTaxPayItems();
    QCOMPARE(items->GetCount(), records);
    sim->ClearUiRecords();
    sim->ClearCalls();
    sim->QueueConfirmAnswer(confirm);
    sim->QueueFolderAnswer(folder.isEmpty() ? QString() : temp.path() + QLatin1Char('/') + folder);
    ShowQRCodePreView(items.get());
    QCOMPARE(UiTexts(*sim, QStringLiteral("ShowMessage")), messages);
    QCOMPARE(sim->CountCalls(QStringLiteral("SelectFolder")), folderQuestions);
    QCOMPARE(FilesUnder(temp.path() + QStringLiteral("/chosen")), QStringList());
    // A folder that does not exist is reported, not created, not even its first level.
    QVERIFY(!QDir(temp.path() + QStringLiteral("/missing")).exists());
  }
};

QTEST_MAIN(TestPayScan)
#include "tst_pay_scan.moc"
