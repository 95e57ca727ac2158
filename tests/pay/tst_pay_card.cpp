// Card-network payment: the network configuration reader, the payment page address, the page
// opened only as a web address, and the user's feedback reported to the host.
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

#include "tests/common/ModalDriver.h"
#include "tests/pay/PayFixture.h"
#include "views/f_FrmYLJSView.h"
#include "views/hv_NetConfigHost.h"
#include "views/hv_YLPayPage.h"

using namespace paytest;
using hv::TConfigLookup;

// QFETCH and addColumn carry this enum inside a QVariant, which needs the type known to the
// meta-type system. The macro has to stand at global scope, outside the unnamed namespace, and
// before the first use as a column type.
Q_DECLARE_METATYPE(TConfigLookup)

namespace {

// A configuration document: communications inside ROOT/COMMUNICATIONS.
QByteArray Doc(const QString& communications, const QString& root = QStringLiteral("ROOT")) {
  // The two-argument arg fills both markers in one pass, so a percent sign followed by a digit
  // inside communications stays as it is instead of being taken for a marker. The first marker
  // stands in the opening and in the closing tag, so another root name still gives a balanced
  // document.
  return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<%1>\n <COMMUNICATIONS>%2</COMMUNICATIONS>\n</%1>\n")
              .arg(root, communications))
      .toUtf8();
}

// One communication element (any element name) with a server.
QString Comm(const QString& name, const QString& ip, const QString& port = QStringLiteral("8080"),
             const QString& timeout = QStringLiteral("30"), const QString& extraServer = QString(),
             const QString& element = QStringLiteral("COMM")) {
  // A null name or timeout leaves its element out, while an empty string that is not null would
  // write an empty element. Rows therefore pass QString() to test an absent NAME. extraServer
  // lands behind the first SERVER inside the same SERVERS, and a null one adds nothing.
  QString s = QStringLiteral("<%1>").arg(element);
  if (!name.isNull()) s += QStringLiteral("<NAME>%1</NAME>").arg(name);
  s += QStringLiteral("<SERVERS><SERVER><SERVERIP>%1</SERVERIP><SERVERACTION>act</SERVERACTION><PORT>%2</PORT></SERVER>%3</SERVERS>")
           .arg(ip, port, extraServer);
  if (!timeout.isNull()) s += QStringLiteral("<TIMEOUT>%1</TIMEOUT>").arg(timeout);
  return s + QStringLiteral("</%1>").arg(element);
}

// The value of NAME that the reader is asked for and under which the portal server is registered.
// The value is matched whatever its case, as a lower-case row shows, but the element name NAME has
// to be in upper case.
const QString kName = QStringLiteral("GRSDSFSJSCOMMUNICATION");

}  // namespace

// Each test row starts from init with a fresh host and an empty application folder. A payment test
// writes the configuration, adds its records before Open so that row 0 exists, and then runs Pay
// or clicks by itself. The opener installed in init catches the address instead of starting a
// browser, so results are read from opened, from the two counters beside it and from what sim
// recorded.
class TestPayCard : public PayFixture {
  Q_OBJECT

  QTemporaryDir appDir;
  QStringList opened;        // addresses handed to the desktop
  // Both counters stay at -1 until the opener runs, so a comparison with 1 also fails when no page
  // was opened at all.
  int usageAtOpen = -1;      // usage events reported when the page opened
  int payCallsAtOpen = -1;   // PayByCardNetwork calls when the page opened

  // init has removed the folder, so the path is built anew. Truncate replaces an earlier file, and
  // the QFile destructor flushes and closes at the end of the helper, so the whole text is on disk
  // before the tested code looks for it.
  void WriteConfig(const QByteArray& xml) {
    QDir().mkpath(appDir.path() + QStringLiteral("/AppComs/Net"));
    QFile f(appDir.path() + QStringLiteral("/AppComs/Net/NetCommunication.ncc"));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(xml);
  }
  // Only the folder part gets native separators; the rest keeps its forward slashes. Tests put
  // this text into expected log records, so the mix has to equal what the reader writes, character
  // by character.
  QString ConfigPath() const { return QDir::toNativeSeparators(appDir.path()) + QStringLiteral("/AppComs/Net/NetCommunication.ncc"); }
  void Open() { Embed(new TfrmYLJSView()); }
  // Ticks the only row and pays it. The feedback question, when one is expected, gets the
  // button answer (empty: closed by other means) after prepare has run.
  void Pay(const QString& answer, std::function<void()> prepare = {}, bool expectQuestion = true) {
    // The handler holds its own copy of the pointer, so the flag stays alive if a failed check
    // leaves Pay while the handler is still waiting.
    auto asked = std::make_shared<bool>(false);
    if (expectQuestion) {
      // Registered before the click, because a modal dialog holds up the code that opened it until
      // somebody answers.
      hvtest::WhenModal(
          [asked, answer, prepare](QWidget* w) {
            *asked = true;
            // prepare runs while the question is still open, that is after the page was opened and
            // before the answer lets the view report feedback. What it changes on the host is
            // therefore what the later status re-read finds.
            if (prepare) prepare();
            if (answer.isEmpty()) w->close();
            else hvtest::ClickButton(w, answer);
          },
          3000);
    }
    Tick({0});
    Click("btnTaxPay", 0);
    // QTRY_VERIFY keeps the event loop turning until the handler has run. The list is loaded again
    // after a payment, so waiting for that one load means that callers look at finished results.
    if (expectQuestion) QTRY_VERIFY(*asked);
    QVERIFY(WaitForLoads(1));
  }
  // Takes the token from the last opened address and gives an empty string when nothing was
  // opened. Tests that build an expected address from it also check that it is not empty or
  // compare the number of pages.
  QString Token() const {
    return opened.isEmpty() ? QString() : QUrlQuery(QUrl(opened.last())).queryItemValue(QStringLiteral("content"));
  }
  // The certificate type's name comes from the host's dictionary for code 201, so the expected
  // message follows the dictionary instead of repeating its text.
  QString CertName() const { return HvQ(GetCodeDictTable()->GetCertTypeName(HvW(QStringLiteral("201")))); }

 private slots:
  void initTestCase() { hv::EnsureFonts(); }
  // Qt Test calls this before each data row as well, not just once for each test function, so no
  // configuration file, opened address or replaced opener carries over from one row to the next.
  void init() {
    SetUpHost();
    QVERIFY(appDir.isValid());
    // removeRecursively deletes the folder itself along with its contents, so it has to be created
    // again. Without the removal a row meant to run with no file would find the one written by the
    // row before.
    QDir(appDir.path()).removeRecursively();
    QDir().mkpath(appDir.path());
    sim->SetAppDir(appDir.path());
    sim->SetUsesLocalNetConfig(true);
    opened.clear();
    usageAtOpen = payCallsAtOpen = -1;
    // The order of events is proved by counting at the very moment the page is opened: a usage
    // event or a payment call made later would not be in these numbers. Returning true tells the
    // view that the desktop took the address.
    hvwin::SetWebAddressOpener([this](const QUrl& url) {
      opened << url.toString();
      usageAtOpen = int(sim->UsageEvents().size());
      payCallsAtOpen = sim->CountCalls(QStringLiteral("PayByCardNetwork"));
      return true;
    });
  }
  void cleanup() { TearDownHost(); }

  // ---- The configuration reader.

  void findCommunication_data() {
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<TConfigLookup>("result");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("timeout");
    const auto F = TConfigLookup::Found;
    QTest::newRow("blanks around SERVERIP") << Doc(Comm(kName, QStringLiteral(" 10.1.2.3 "))) << F << "10.1.2.3" << "act" << 8080 << 30;
    QTest::newRow("NAME in lower case") << Doc(Comm(kName.toLower(), QStringLiteral("h"))) << F << "h" << "act" << 8080 << 30;
    // The second match has port 1, so a reader that went on to the last match would give itself
    // away in the address and in the port, which must stay 8080.
    QTest::newRow("two matches: the first")
        << Doc(Comm(kName, QStringLiteral("first")) + Comm(kName, QStringLiteral("second"), QStringLiteral("1"))) << F << "first"
        << "act" << 8080 << 30;
    // The matching communication stands third and in an element called Y, so the choice rests on
    // the NAME inside it and not on the position or the element's own name. The expected port 3
    // and timeout 4 occur only there.
    QTest::newRow("without NAME or with another skipped")
        << Doc(Comm(QString(), QStringLiteral("a"), QStringLiteral("1"), QStringLiteral("1"), {}, QStringLiteral("X")) +
               Comm(QStringLiteral("OTHER"), QStringLiteral("b"), QStringLiteral("2")) +
               Comm(kName, QStringLiteral("c"), QStringLiteral("3"), QStringLiteral("4"), {}, QStringLiteral("Y")))
        << F << "c" << "act" << 3 << 4;
    // Text that is not a number has a different fallback in each field: the port 80a becomes 0 and
    // is not cut down to 80, while the timeout becomes 120. A TIMEOUT that is absent is an error
    // instead, as unreadableConfiguration shows.
    QTest::newRow("PORT and TIMEOUT not numbers")
        << Doc(Comm(kName, QStringLiteral("h"), QStringLiteral("80a"), QStringLiteral("soon"))) << F << "h" << "act" << 0 << 120;
    QTest::newRow("blanks around PORT") << Doc(Comm(kName, QStringLiteral("h"), QStringLiteral(" 81 "))) << F << "h" << "act" << 81 << 30;
    QTest::newRow("first SERVER only")
        << Doc(Comm(kName, QStringLiteral("one"), QStringLiteral("1"), QStringLiteral("5"),
                    QStringLiteral("<SERVER><SERVERIP>two</SERVERIP><PORT>2</PORT></SERVER>")))
        << F << "one" << "act" << 1 << 5;
    // Once a SERVER is found, its missing parts overwrite the caller's values: keepact becomes
    // empty and 7 becomes 0. In the next row there is no SERVERS, so those values stay and only
    // the timeout changes, from 9 to 45.
    QTest::newRow("absent SERVERACTION and PORT")
        << Doc(QStringLiteral("<C><NAME>%1</NAME><SERVERS><SERVER><SERVERIP>h</SERVERIP></SERVER></SERVERS><TIMEOUT>9</TIMEOUT></C>").arg(kName))
        << F << "h" << "" << 0 << 9;
    QTest::newRow("no SERVERS: the caller's values stay")
        << Doc(QStringLiteral("<C><NAME>%1</NAME><TIMEOUT>45</TIMEOUT></C>").arg(kName)) << F << "keep" << "keepact" << 7 << 45;
    // The document holds a complete match with timeout 30, yet all four preset values must come
    // back untouched, because the wrong root ends the search before anything is stored.
    QTest::newRow("ROOT in lower case refused") << Doc(Comm(kName, QStringLiteral("h")), QStringLiteral("root"))
                                                << TConfigLookup::RootMissing << "keep" << "keepact" << 7 << 9;
    QTest::newRow("COMMUNICATIONS missing") << QByteArray("<ROOT><OTHER/></ROOT>") << TConfigLookup::CommunicationsMissing << "keep"
                                            << "keepact" << 7 << 9;
    QTest::newRow("element NAME in lower case does not count")
        << Doc(QStringLiteral("<C><name>%1</name><TIMEOUT>1</TIMEOUT></C>").arg(kName)) << TConfigLookup::NoMatch << "keep"
        << "keepact" << 7 << 9;
    QTest::newRow("no match") << Doc(Comm(QStringLiteral("X"), QStringLiteral("h"))) << TConfigLookup::NoMatch << "keep" << "keepact"
                              << 7 << 9;
  }
  void findCommunication() {
    QFETCH(QByteArray, xml);
    QFETCH(TConfigLookup, result);
    // The preset values make visible which fields the reader left alone. Lookups that do not end
    // in Found are expected to return all four of them unchanged.
    hv::TServerInfo info{QStringLiteral("keep"), QStringLiteral("keepact"), 7, 9};
    QCOMPARE(hv::FindCommunication(xml, kName, info), result);
    QTEST(info.address, "address");
    QTEST(info.action, "action");
    QTEST(info.port, "port");
    QTEST(info.timeout, "timeout");
  }

  void unreadableConfiguration_data() {
    QTest::addColumn<QByteArray>("xml");
    QTest::newRow("not well-formed") << QByteArray("<ROOT><COMMUNICATIONS></ROOT>");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("matching communication without TIMEOUT")
        << Doc(QStringLiteral("<C><NAME>%1</NAME><SERVERS><SERVER><SERVERIP>h</SERVERIP></SERVER></SERVERS></C>").arg(kName));
    // The entity b stands for eight times ten letters, only 80 characters, and the communication
    // around it would match. The row therefore shows that a document type with entities is refused
    // as such and not because of the size it expands to.
    QTest::newRow("document type with entities")
        << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE ROOT [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
                      "<ROOT><COMMUNICATIONS><C><NAME>GRSDSFSJSCOMMUNICATION</NAME><SERVERS><SERVER><SERVERIP>&b;</SERVERIP>"
                      "</SERVER></SERVERS><TIMEOUT>1</TIMEOUT></C></COMMUNICATIONS></ROOT>");
    QTest::newRow("external entity")
        << QByteArray("<!DOCTYPE ROOT [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><ROOT>&x;</ROOT>");
    QTest::newRow("undeclared entity") << QByteArray("<ROOT><COMMUNICATIONS>&x;</COMMUNICATIONS></ROOT>");
    // The filler comment alone has 1048576 characters, so the tags around it push the document
    // over the limit. The matching communication stands before it, which means that the size is
    // checked even though a result could already be found.
    QTest::newRow("larger than 1 MiB")
        << Doc(Comm(kName, QStringLiteral("h")) + QStringLiteral("<!--%1-->").arg(QString(1024 * 1024, QLatin1Char('x'))));
    QByteArray deep;
    for (int i = 0; i < 5000; ++i) deep += "<a>";
    QTest::newRow("nested too deep") << QByteArray("<ROOT>") + deep;
  }
  void unreadableConfiguration() {
    QFETCH(QByteArray, xml);
    hv::TServerInfo info;
    // A caller has to expect EHvError besides the TConfigLookup results: the results describe a
    // readable document without the wanted entry, the exception one that cannot be used.
    QVERIFY_THROWS_EXCEPTION(EHvError, hv::FindCommunication(xml, kName, info));
  }

  // Damaged files give a result or a reader error, never anything else (run under the sanitizers).
  void damagedConfigurations() {
    // The match is the second communication, so damage to the first one may leave it intact and
    // the run can still reach Found.
    const QByteArray good = Doc(Comm(QStringLiteral("X"), QStringLiteral("a")) + Comm(kName, QStringLiteral(" 10.1.2.3 ")));
    // The last piece needs its explicit length, since a zero byte would otherwise end the string
    // and leave nothing to insert.
    const QByteArray pieces[] = {"<", ">", "&", "&#0;", "]]>", "<!DOCTYPE R>", "<?x?>", "\xff\xfe", "</ROOT>", "<NAME>", QByteArray("\0", 1)};
    // The fixed seed gives the same 3000 documents in each run, so a failure can be repeated.
    QRandomGenerator rng(20241222);
    int found = 0, refused = 0;
    for (int i = 0; i < 3000; ++i) {
      QByteArray xml = good;
      const int edits = 1 + int(rng.bounded(3));
      for (int e = 0; e < edits; ++e) {
        // The position runs from 0 up to and including the size, so a piece can also be appended
        // at the end. That is why the overwriting case below checks the position first; after a
        // truncation to nothing, 0 is the only position left.
        const int at = int(rng.bounded(xml.size() + 1));
        switch (rng.bounded(3)) {
          case 0: xml.truncate(at); break;
          case 1: xml.insert(at, pieces[rng.bounded(int(std::size(pieces)))]); break;
          default: if (at < xml.size()) xml[at] = char(rng.bounded(256)); break;
        }
      }
      hv::TServerInfo info;
      try {
        // Results other than Found count on neither side. An exception of another type is not
        // caught here and fails the test.
        if (hv::FindCommunication(xml, kName, info) == TConfigLookup::Found) ++found;
      } catch (const EHvError&) {
        ++refused;
      }
    }
    // Both counters must have moved, otherwise the edits would have been so mild or so harsh that
    // only one way through the reader was tried.
    QVERIFY(found > 0);
    QVERIFY(refused > 0);
  }

  void httpServerInfoFromFile_data() {
    QTest::addColumn<QByteArray>("xml");  // null: no file
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("record");
    QTest::newRow("found") << Doc(Comm(kName, QStringLiteral("10.0.0.1"), QStringLiteral("99"))) << true << "";
    QTest::newRow("file missing") << QByteArray() << false << "GetHttpServerInfo 文件【%1】不存在。";
    QTest::newRow("ROOT missing") << QByteArray("<CONFIG/>") << false << "GetHttpServerInfo 网络配置文件缺少【ROOT】节点。";
    // A file that is readable but has no matching communication returns false silently, unlike a
    // missing file or a missing ROOT, which leave a record. A caller cannot rely on the log to
    // explain each failure.
    QTest::newRow("no match: no record") << Doc(Comm(QStringLiteral("X"), QStringLiteral("h"))) << false << "";
  }
  void httpServerInfoFromFile() {
    QFETCH(QByteArray, xml);
    QFETCH(bool, found);
    QFETCH(QString, record);
    if (!xml.isNull()) WriteConfig(xml);
    QString address, action;
    int port = 0, timeout = 0;
    // The last argument is not kName, yet the communication called kName has to be found, so this
    // argument does not choose the communication.
    QCOMPARE(hv::GetHttpServerInfo(address, action, port, timeout, QStringLiteral("any")), found);
    if (found) {
      QCOMPARE(address, QStringLiteral("10.0.0.1"));
      QCOMPARE(port, 99);
      QCOMPARE(timeout, 30);
    }
    // The whole list is compared, so a second record would fail as well. Records without a marker
    // pass through arg unchanged.
    QCOMPARE(ErrorLogs(*sim), record.isEmpty() ? QStringList() : QStringList{record.arg(ConfigPath())});
  }

  // ---- The payment page address.

  void addressTextIsExact() {
    WriteConfig(Doc(Comm(kName, QStringLiteral(" 10.1.2.3 "), QStringLiteral("8080"))));
    QString address, port;
    QVERIFY(hv::GetPayServerAddress(address, port));
    const QString content = QStringLiteral("aB+/=%20&x=1");  // appended unchanged
    QCOMPARE(hv::BuildPayPageAddress(address, port, true, content),
             QStringLiteral("10.1.2.3:8080/dkdj/api/scjy/yljkPage?content=aB+/=%20&x=1"));
    // The flag chooses the last part of the path, yljkPage for true and yljk for false. The
    // payments below show the first with the local configuration and the second with the portal's
    // server.
    QCOMPARE(hv::BuildPayPageAddress(QStringLiteral("a.b"), QStringLiteral("1"), false, QStringLiteral("c")),
             QStringLiteral("a.b:1/dkdj/api/scjy/yljk?content=c"));
  }

  // ---- The whole payment.

  void payWithFeedback_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("statusBeforeAnswer");  // -1: leave as the server has it
    QTest::addColumn<bool>("payOnPage");
    QTest::addColumn<QString>("message");         // empty: no status message
    QTest::newRow("paid: success") << "支付完成" << -1 << true << "缴款状态为【缴款成功】。";
    QTest::newRow("not paid: to be paid") << "支付完成" << -1 << false << "缴款状态为【待缴款】，请先缴款后再获取反馈。";
    // Status 6 is written straight into the host's table while the question is open. The row with
    // status 3 works the same way and shows that the status is re-read there too, only without a
    // message.
    QTest::newRow("undetermined") << "支付完成" << 6 << false
                                  << "缴款状态为【缴款状态不明】，需等待系统后台处理，可隔天再重新获取反馈或与主管税务机关确认缴款结果，尽可能避免产生滞纳金。";
    QTest::newRow("other status: no message") << "支付完成" << 3 << false << "";
    QTest::newRow("not finished: nothing more") << "支付未完成" << -1 << false << "";
    QTest::newRow("closed: nothing more") << "" << -1 << false << "";
  }
  void payWithFeedback() {
    QFETCH(QString, answer);
    QFETCH(int, statusBeforeAnswer);
    QFETCH(bool, payOnPage);
    QFETCH(QString, message);
    WriteConfig(Doc(Comm(kName, QStringLiteral(" 10.1.2.3 "), QStringLiteral("8080"))));
    const QString key = AddItem();
    Open();
    sim->ClearCalls();
    sim->ClearUiRecords();
    Pay(answer, [&] {
      // Plays the user who pays on the opened page. The order is found by the token in the
      // address, so this works only because the page was opened before the question.
      if (payOnPage) QVERIFY(sim->MarkOrderPaidByToken(Token()));
      if (statusBeforeAnswer >= 0) {
        QSqlQuery q(sim->Database());
        q.prepare(QStringLiteral("UPDATE tax_items SET status = ? WHERE key = ?"));
        q.addBindValue(statusBeforeAnswer);
        q.addBindValue(key);
        QVERIFY(q.exec());
      }
    });
    QCOMPARE(opened.size(), 1);
    QVERIFY(!Token().isEmpty());
    QCOMPARE(opened[0], QStringLiteral("http://10.1.2.3:8080/dkdj/api/scjy/yljkPage?content=") + Token());
    // Order tip first; the usage event after the host accepted the payment and before the page.
    QCOMPARE(OpsIn(*sim, {QStringLiteral("ShowMessageWithCheck"), QStringLiteral("PayByCardNetwork"), QStringLiteral("SubmitEvents")}),
             (QStringList{QStringLiteral("ShowMessageWithCheck"), QStringLiteral("PayByCardNetwork"), QStringLiteral("SubmitEvents")}));
    QCOMPARE(payCallsAtOpen, 1);
    QCOMPARE(usageAtOpen, 1);

    const bool finished = answer == QStringLiteral("支付完成");
    // Only the finished answer reports feedback and re-reads the status, once each. Closing the
    // question counts as not finished.
    QCOMPARE(sim->CountCalls(QStringLiteral("UpdatePayFeedback")), finished ? 1 : 0);
    if (finished) QCOMPARE(LastArgs(*sim, QStringLiteral("UpdatePayFeedback")), (QStringList{key, QStringLiteral("5")}));
    QCOMPARE(sim->CountCalls(QStringLiteral("RefreshPayStatus")), finished ? 1 : 0);
    const QStringList boxes = UiTexts(*sim, QStringLiteral("MessageBox"));
    if (message.isEmpty()) {
      QCOMPARE(boxes, QStringList());
    } else {
      // The message names the person first, as name, certificate type and number in brackets, and
      // the status text follows directly.
      QCOMPARE(boxes, QStringList{QStringLiteral("张三[%1:110101199001011234]").arg(CertName()) + message});
    }
    QCOMPARE(ErrorLogs(*sim), QStringList());
  }

  // The person is looked up before the status is re-read: without one there is neither a re-read
  // nor a status message, and nothing is logged.
  void feedbackWithoutPerson() {
    WriteConfig(Doc(Comm(kName, QStringLiteral("10.1.2.3"))));
    AddItem(QStringLiteral("NOBODY"));
    Open();
    sim->ClearCalls();
    sim->ClearUiRecords();
    Pay(QStringLiteral("支付完成"));
    QCOMPARE(opened.size(), 1);
    QCOMPARE(sim->CountCalls(QStringLiteral("UpdatePayFeedback")), 1);
    QCOMPARE(sim->CountCalls(QStringLiteral("RefreshPayStatus")), 0);
    QCOMPARE(UiTexts(*sim, QStringLiteral("MessageBox")), QStringList());
    QCOMPARE(UiTexts(*sim, QStringLiteral("ShowMessage")), QStringList());
    QCOMPARE(ErrorLogs(*sim), QStringList());
  }

  // Without the local configuration the portal's server is used and the file is never read
  // (a broken file here would otherwise stop the payment).
  void portalServerWithoutFile() {
    WriteConfig("<ROOT><COMMUNICATIONS>");
    sim->SetUsesLocalNetConfig(false);
    // Registered under the same name the configuration file would use. The portal row of
    // pageNotOpened leaves this call out and gets an error record.
    sim->SetPortalServer(kName, QStringLiteral("portal.example"), 9090);
    AddItem();
    Open();
    Pay(QStringLiteral("支付未完成"));
    QCOMPARE(opened, QStringList{QStringLiteral("http://portal.example:9090/dkdj/api/scjy/yljk?content=") + Token()});
    QCOMPARE(ErrorLogs(*sim), QStringList());
  }

  // Every way the page does not open, with exactly the records each one writes ("%1": the
  // configuration file's path): the refusal record only for an address refused for its scheme.
  void pageNotOpened_data() {
    QTest::addColumn<QByteArray>("xml");      // null: no file
    QTest::addColumn<bool>("portal");         // the portal path without a configured communication
    QTest::addColumn<bool>("browserStarts");  // whether the desktop can start a browser
    QTest::addColumn<QStringList>("records");
    QTest::newRow("configuration missing") << QByteArray() << false << true
                                           << QStringList{QStringLiteral("GetHttpServerInfo 文件【%1】不存在。")};
    QTest::newRow("ROOT missing") << QByteArray("<CONFIG/>") << false << true
                                  << QStringList{QStringLiteral("GetHttpServerInfo 网络配置文件缺少【ROOT】节点。")};
    QTest::newRow("COMMUNICATIONS missing") << QByteArray("<ROOT/>") << false << true << QStringList();
    QTest::newRow("no matching communication") << Doc(Comm(QStringLiteral("X"), QStringLiteral("h"))) << false << true
                                               << QStringList();
    QTest::newRow("browser does not start") << Doc(Comm(kName, QStringLiteral("10.1.2.3"))) << false << false << QStringList();
    QTest::newRow("not well-formed") << QByteArray("<ROOT>") << false << true
                                     << QStringList{QStringLiteral("[TfrmYLJSView.OpenYLUrl]网络配置文件格式错误")};
    QTest::newRow("no TIMEOUT")
        << Doc(QStringLiteral("<C><NAME>%1</NAME><SERVERS><SERVER><SERVERIP>h</SERVERIP></SERVER></SERVERS></C>").arg(kName))
        << false << true << QStringList{QStringLiteral("[TfrmYLJSView.OpenYLUrl]网络配置文件的通讯")};
    // The number sign at the end matters: the port and path appended to the address would become a
    // mere fragment, and the result would name a local file. The view must refuse it before the
    // opener is called, and the record quotes address and port as configured.
    QTest::newRow("a scheme that is not a web address")
        << Doc(Comm(kName, QStringLiteral("file:///etc/passwd#"))) << false << true
        << QStringList{QStringLiteral("[TfrmYLJSView.OpenYLUrl]缴款页面无法打开（服务器地址【file:///etc/passwd#:8080】）。")};
    QTest::newRow("portal without the communication") << QByteArray() << true << true
                                                      << QStringList{QStringLiteral("[TfrmYLJSView.OpenYLUrl]门户平台没有通讯")};
  }
  void pageNotOpened() {
    QFETCH(QByteArray, xml);
    QFETCH(bool, portal);
    QFETCH(bool, browserStarts);
    QFETCH(QStringList, records);
    if (!xml.isNull()) WriteConfig(xml);
    if (portal) sim->SetUsesLocalNetConfig(false);
    QStringList tried;
    if (!browserStarts) {
      // This opener replaces the one from init for a single row and notes the address in tried, so
      // opened stays empty and the attempt can still be counted.
      hvwin::SetWebAddressOpener([&tried](const QUrl& url) {
        tried << url.toString();
        return false;
      });
    }
    AddItem();
    Open();
    sim->ClearCalls();
    sim->ClearUiRecords();
    sim->ClearDebugRecords();
    auto asked = std::make_shared<bool>(false);
    // No question is expected. Should one appear, the handler closes it so that the test does not
    // hang, and the flag reports it.
    hvtest::WhenModal([asked](QWidget* w) { *asked = true; w->close(); }, 300);
    Tick({0});
    Click("btnTaxPay", 400);
    QVERIFY(WaitForLoads(1));  // reloaded all the same
    QVERIFY(!*asked);
    QCOMPARE(opened, QStringList());
    // One attempt when the browser does not start, with no second try; in the other rows the
    // replaced opener is not in place and tried stays empty.
    QCOMPARE(tried.size(), browserStarts ? 0 : 1);
    QCOMPARE(sim->CountCalls(QStringLiteral("UpdatePayFeedback")), 0);
    QCOMPARE(UiTexts(*sim, QStringLiteral("ShowMessage")), QStringList());
    // Exactly the expected records, each beginning with its text (a reader's message may follow).
    const QStringList logs = ErrorLogs(*sim);
    // The sizes are compared first because the loop below uses the same index for both lists.
    QCOMPARE(logs.size(), records.size());
    for (int i = 0; i < records.size(); ++i) {
      const QString want = records[i].contains(QStringLiteral("%1")) ? records[i].arg(ConfigPath()) : records[i];
      QVERIFY2(logs[i].startsWith(want), qPrintable(logs.join(QLatin1Char('|'))));
    }
  }

  void hostFailures_data() {
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("pages");
    // The injected text has a blank in front and a line break behind, and the message must appear
    // without them. A refused feedback gets the view's own fixed text instead of the host's, and
    // by then one page is already open.
    QTest::newRow("payment refused") << "PayByCardNetwork" << "支付订单生成失败，请稍后重试。" << 0;
    QTest::newRow("feedback not accepted") << "UpdatePayFeedback" << "缴款状态更新失败。" << 1;
  }
  void hostFailures() {
    QFETCH(QString, op);
    QFETCH(QString, message);
    QFETCH(int, pages);
    WriteConfig(Doc(Comm(kName, QStringLiteral("10.1.2.3"))));
    AddItem();
    Open();
    sim->ClearCalls();
    sim->ClearUiRecords();
    sim->InjectResult(op, -1, QStringLiteral(" 支付订单生成失败，请稍后重试。\n"));
    // A refused payment ends before the page and so before the question; waiting for a question
    // there would fail the helper.
    Pay(QStringLiteral("支付完成"), {}, pages > 0);
    QCOMPARE(UiTexts(*sim, QStringLiteral("ShowMessage")), QStringList{message});
    QCOMPARE(opened.size(), pages);
    QCOMPARE(sim->CountCalls(QStringLiteral("SubmitEvents")), pages);  // no usage event for a refused payment
    QCOMPARE(sim->CountCalls(QStringLiteral("RefreshPayStatus")), 0);
  }

  void twoRecordsRefused() {
    WriteConfig(Doc(Comm(kName, QStringLiteral("10.1.2.3"))));
    AddItem(QStringLiteral("P1"));
    AddItem(QStringLiteral("P2"));
    Open();
    sim->ClearCalls();
    sim->ClearUiRecords();
    // Ticked and clicked by hand, since Pay ticks a single row. The check has to come before the
    // host is asked, so no order exists for either record.
    Tick({0, 1});
    Click("btnTaxPay", 100);
    QCOMPARE(UiTexts(*sim, QStringLiteral("ShowMessage")), QStringList{QStringLiteral("当前缴款方式不支持批量缴款，请选择一笔待缴款记录。")});
    QCOMPARE(sim->CountCalls(QStringLiteral("PayByCardNetwork")), 0);
    QCOMPARE(opened, QStringList());
  }
};

// QTEST_MAIN supplies main with the application object that widgets need. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestPayCard)
#include "tst_pay_card.moc"
