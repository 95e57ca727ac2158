// The desktop host in this process: the module loaded from its file and driven through its
// exports, views embedded into the host's containers, the local payment page over loopback HTTP,
// and payments end to end through the views.
#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QSqlQuery>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include "app/hv_HostApp.h"
#include "app/hv_MainWindow.h"
#include "app/hv_PayServer.h"
#include "hostsim/HostSim.h"
#include "platform/vlist/hv_VirtualList.h"
#include "platform/win/hv_Win.h"
#include "tests/app/PayFixture.h"
#include "tests/common/ModalDriver.h"
#include "tests/common/QrCode.h"
#include "tests/common/ViewsFixture.h"

using hostsim::HostSim;

namespace {

// Drives the whole desktop host inside the test process: it starts the host with the module's
// library, opens views from the menu, talks to the payment server over HTTP and checks the results
// in the simulated host's database. One fixture database is built at the start, and Options gives
// each run a copy in a directory of its own, so a payment in one test cannot reach another. Start
// creates the host from those options, and cleanup shuts it down and checks that the module is
// unmapped. Server, views and test share one thread, so waiting is done in event loops, and modal
// dialogs are answered by a timer set up before the click that opens them.
struct HttpReply {
  int status = 0;
  QString body;
};

// A browser's request, waited for in a nested loop so that the host (same thread) can answer.
HttpReply Http(const QByteArray& method, const QUrl& url, const QByteArray& form = {}) {
  QNetworkAccessManager nam;
  // The server listens on this machine, so a proxy set for the system must not come between.
  nam.setProxy(QNetworkProxy::NoProxy);
  QNetworkRequest req(url);
  // The request gives up after 10 s, before the 15 s timer below ends the loop, so normally the
  // reply itself reports the failure.
  req.setTransferTimeout(10000);
  // A request without a form, such as a GET, goes out with no content type and an empty body.
  if (!form.isEmpty()) req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
  QNetworkReply* r = nam.sendCustomRequest(req, method, form);
  QEventLoop loop;
  QObject::connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  QTimer::singleShot(15000, &loop, &QEventLoop::quit);
  loop.exec();
  HttpReply out;
  // Without an answer the attribute is invalid and converts to 0, which matches none of the status
  // codes the tests expect.
  out.status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  out.body = QString::fromUtf8(r->readAll());
  delete r;
  return out;
}

// The pay form of an order as its own page posts it: with the page's form token.
QByteArray FormTokenOf(const QString& page) {
  // A page without a pay form gives no match, and the result is then an empty token.
  return QRegularExpression(QStringLiteral("name=\"form\" value=\"([A-Za-z0-9_-]+)\"")).match(page).captured(1).toLatin1();
}
// Fetches the order's page first and adds the token found there. For "yljkPay" and
// "content=cardtoken&action=pay" it gets yljkPage?content=cardtoken and returns the form with
// "&form=" and that page's token appended. A path ending in "smjk" uses the scan page instead.
QByteArray FromPage(const QString& base, const QString& payPath, const QByteArray& form) {
  const QString token = QUrlQuery(QString::fromUtf8(form)).queryItemValue(QStringLiteral("content"));
  const QString page = payPath.endsWith(QLatin1String("smjk")) ? QStringLiteral("/dkdj/api/scjy/smjk?content=") : QStringLiteral("/dkdj/api/scjy/yljkPage?content=");
  return form + "&form=" + FormTokenOf(Http("GET", QUrl(base + page + token)).body);
}

using hvtest::DecodeQr;

// Acts on the next modal widget while it lives; a test that ends early (a skip, a failed check)
// leaves no driver behind that could act on a later test's dialog with this test's references.
class ModalWatch {
 public:
  // Looks for a modal widget every 10 ms. The ticks are delivered by the dialog's own event loop,
  // so the watch works while the click that opened the dialog has not returned yet.
  explicit ModalWatch(std::function<void(QWidget*)> fn) : fn_(std::move(fn)) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      QWidget* w = QApplication::activeModalWidget();
      if (!w || !w->isVisible()) return;
      // Stopped before the callback runs: the callback may enter event loops of its own, as Http
      // does, and a further tick there would handle the same dialog twice.
      timer_.stop();
      fn_(w);
    });
    timer_.start();
  }

 private:
  QTimer timer_;
  std::function<void(QWidget*)> fn_;
};

// Gives -1 when the query fails, which keeps a failure apart from a count of zero rows.
int CountStatus(HostSim& sim, int status) {
  QSqlQuery q(sim.Database());
  q.prepare(QStringLiteral("SELECT COUNT(*) FROM tax_items WHERE status = ?"));
  q.addBindValue(status);
  return q.exec() && q.next() ? q.value(0).toInt() : -1;
}

using viewtest::UiTexts;

}  // namespace

// Besides the fixture path and the run counter, a test shares nothing with the one before it: the
// host is made anew in Start and dropped in cleanup.
class TestApp : public QObject {
  Q_OBJECT
  QTemporaryDir tmp;
  // The database built once in initTestCase. Hosts run on copies of it, so its contents stay as
  // built.
  QString fixture;
  std::unique_ptr<hvhost::THostApp> app;
  // Goes up with each Options call and names that run's directory: run1, run2 and so on.
  int run = 0;

  // The fixture: one agent, four persons with one payable record each in 2024, a few payment
  // records and payment orders with content tokens of both page kinds and every state.
  void BuildFixture() {
    fixture = tmp.filePath(QStringLiteral("fixture.sqlite"));
    auto sim = HostSim::Create(fixture);
    QVERIFY2(sim->DatabaseError().isEmpty(), qPrintable(sim->DatabaseError()));
    // This period covers the first quarter of 2024, in which the items and records below lie; the
    // tests query without setting dates themselves.
    sim->SetDefaultPeriod(QStringLiteral("2024-01"), QStringLiteral("2024-12"));
    // The fourth name contains markup characters on purpose: the card page test expects them
    // escaped.
    const QStringList names{QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五"), QStringLiteral("赵<b>&六")};
    for (int i = 0; i < names.size(); ++i) {
      const QString key = QStringLiteral("P%1").arg(i + 1);
      sim->AddPerson(hostsim::PersonSpec{.key = key, .name = names[i], .certNo = QStringLiteral("11010119900101%1").arg(1000 + i)});
      // The arrears come to 100.5, 200.5, 300.5 and 400.5 for i = 0 to 3, so the items differ in
      // amount.
      sim->AddTaxItem(hostsim::TaxItemSpec{.key = QStringLiteral("T%1").arg(i + 1), .personKey = key,
                                           .periodFrom = QStringLiteral("2024-01-01"), .periodTo = QStringLiteral("2024-03-31"),
                                           .arrears = {hostsim::ArrearsSpec{.deadline = QStringLiteral("2024-04-15"), .tax = 100.0 * (i + 1) + 0.5}}});
      // One record per person makes four, the number of data rows the export test counts.
      sim->AddPaymentRecord(hostsim::PaymentRecordSpec{.personKey = key, .periodFrom = QStringLiteral("2024-01-01"),
                                                       .periodTo = QStringLiteral("2024-03-31"), .zsje = 50.0 + i, .zfje = 50.0 + i,
                                                       .state = 1, .payDate = QStringLiteral("2024-04-10")});
    }
    // Way 2 is an order of the card page and way 4 one of the scan page. State 0 still waits for
    // payment, and state 2 is the voided one. The total of 401.5 is what the page shows as 401.50.
    auto order = [&](const QString& token, int way, int state, const QString& item, const QString& person) {
      sim->AddPayOrder(hostsim::PayOrderSpec{.itemKey = item, .personKey = person, .deadline = QStringLiteral("2024-04-15"),
                                             .total = 401.5, .invoiceDate = QStringLiteral("2024-04-01"), .state = state,
                                             .payWay = way, .token = token});
    };
    // The card order belongs to the fourth person, so the name with markup characters lands on the
    // page that is checked for escaping.
    order(QStringLiteral("cardtoken"), 2, 0, QStringLiteral("T4"), QStringLiteral("P4"));
    order(QStringLiteral("scantoken"), 4, 0, QStringLiteral("T3"), QStringLiteral("P3"));
    order(QStringLiteral("voidtoken"), 2, 2, QStringLiteral("T2"), QStringLiteral("P2"));
  }

  // Each call makes a new directory, so a test that starts a host calls this once and keeps the
  // result if it needs the paths later.
  hvhost::THostOptions Options(const QString& module = QStringLiteral(HV_MODULE_PATH)) {
    const QString dir = tmp.filePath(QStringLiteral("run%1").arg(++run));
    QDir().mkpath(dir);
    const QString db = dir + QStringLiteral("/host.sqlite");
    // QFile::copy does not overwrite an existing file; the fresh directory keeps the target name
    // free.
    QFile::copy(fixture, db);
    hvhost::THostOptions o;
    o.modulePath = module;
    o.dbPath = db;
    o.dataDir = dir + QStringLiteral("/data");
    o.interactive = false;
    return o;
  }

  // Succeeds even when the module cannot be loaded: that case shows in ModuleError and not here,
  // which moduleThatCannotBeUsed relies on.
  void Start(const hvhost::THostOptions& o) {
    app = std::make_unique<hvhost::THostApp>(o);
    QString error;
    QVERIFY2(app->Start(error), qPrintable(error));
  }

  // Opens a view by its menu entry and waits for its first load.
  QWidget* OpenByMenu(const QString& code) {
    // Returns null as soon as the menu entry, the container, the view or the rows are missing, so
    // callers check the result before using it. Since it waits for a list with rows, it does not
    // suit the records view, which opens empty.
    QAction* a = app->Window()->MenuAction(code);
    if (!a) return nullptr;
    a->trigger();
    hvhost::TViewContainer* c = app->Window()->ContainerOf(code);
    if (!c || !c->View()) return nullptr;
    QWidget* v = c->View();
    auto* list = v->findChild<hvvl::TVirtualList*>();
    if (!QTest::qWaitFor([&] { return list && list->RootNodeCount() > 0; }, 10000)) return nullptr;
    // Lets events still pending from the load run before the test acts on the view.
    QTest::qWait(50);
    return v;
  }

  // Finds the button by object name; null when the view has none of that name.
  QAbstractButton* Button(QWidget* v, const char* name) { return v->findChild<QAbstractButton*>(QString::fromLatin1(name)); }

 private slots:
  void initTestCase() {
    QVERIFY(tmp.isValid());
    BuildFixture();
  }
  // Runs after each test, including those that never start a host, hence the check of app. The
  // address opener goes first because it may hold references to locals of the finished test.
  // Unloading is checked last, once the host object is gone, so a view or handle that keeps the
  // library mapped is noticed in the test that caused it.
  void cleanup() {
    hvwin::SetWebAddressOpener(nullptr);
    if (app) app->Shutdown();
    app.reset();
    QVERIFY2(!hvhost::TModuleLibrary::IsMapped(QStringLiteral(HV_MODULE_PATH)), "the module is still loaded");
  }

  // ---- Start, exports, configuration file.
  void startLoadsModuleAndWritesConfiguration() {
    const auto o = Options();
    Start(o);
    QVERIFY(app->Module().IsLoaded());
    QVERIFY(hvhost::TModuleLibrary::IsMapped(QStringLiteral(HV_MODULE_PATH)));
    QVERIFY(app->ModuleError().isEmpty());
    QCOMPARE(hvwin::GetApplicationHandle(), hvwin::HandleOf(app->Window()));
    // Canonical paths resolve links and relative parts, so two spellings of one file compare
    // equal.
    QCOMPARE(QFileInfo(app->ServiceLibraryPath()).canonicalFilePath(), QFileInfo(QStringLiteral(HV_HOSTSIM_PATH)).canonicalFilePath());
    // Status line: agent and database.
    QVERIFY2(app->Window()->StatusText().contains(QStringLiteral("示例商贸有限公司")), qPrintable(app->Window()->StatusText()));
    QVERIFY(app->Window()->StatusText().contains(o.dbPath));
    // Menu entries with captions.
    for (const auto& e : hvhost::MenuEntries()) {
      QAction* a = app->Window()->MenuAction(QLatin1String(e.code));
      QVERIFY(a);
      // The CJK blocks of Unicode begin at U+2E80, so a first character above it means a Chinese
      // caption instead of a bare code.
      QVERIFY(!a->text().isEmpty() && a->text().at(0).unicode() > 0x2E80);
    }
    // The network configuration file, in the application directory under the data directory.
    QVERIFY(app->NetConfigPath().startsWith(o.dataDir));
    QFile f(app->NetConfigPath());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QXmlStreamReader x(&f);
    // The open elements form a stack, and each text is stored under their names joined by slashes,
    // for example ROOT/COMMUNICATIONS/COMMUNICATION/NAME. An end tag takes the last name off
    // again, and blank text between elements is passed over.
    QStringList path;
    QMap<QString, QString> values;
    while (!x.atEnd()) {
      x.readNext();
      if (x.isStartElement()) path << x.name().toString();
      else if (x.isEndElement()) path.removeLast();
      else if (x.isCharacters() && !x.isWhitespace()) values[path.join(QLatin1Char('/'))] = x.text().toString();
    }
    QVERIFY(!x.hasError());
    const QString comm = QStringLiteral("ROOT/COMMUNICATIONS/COMMUNICATION/");
    QCOMPARE(values.value(comm + QStringLiteral("NAME")), QStringLiteral("GRSDSFSJSCOMMUNICATION"));
    QCOMPARE(values.value(comm + QStringLiteral("SERVERS/SERVER/SERVERIP")), QStringLiteral("http://127.0.0.1"));
    // The port is compared with the one the server really listens on, since the module finds the
    // server through this file.
    QCOMPARE(values.value(comm + QStringLiteral("SERVERS/SERVER/PORT")).toInt(), int(app->PayServer()->Port()));
    QCOMPARE(values.value(comm + QStringLiteral("TIMEOUT")), QStringLiteral("120"));
    // Vouchers and temporary files go under the user's data directory.
    QVERIFY(app->TempDir().startsWith(o.dataDir));
  }

  void moduleThatCannotBeUsed_data() {
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("symbol");  // empty: the file itself is the problem
    QTest::newRow("missing file") << tmp.filePath(QStringLiteral("nowhere/libmissing.so")) << QString();
    // The empty module name tells the test to write a file of plain text and use that.
    QTest::newRow("not a library") << QString() << QString();
    // The simulated host's library is a real shared library, so loading gets as far as looking up
    // the exports, and the message must name the one not found.
    QTest::newRow("lacks the exports") << QStringLiteral(HV_HOSTSIM_PATH) << QStringLiteral("ShowScjyPayTaxReceiptsView");
  }
  void moduleThatCannotBeUsed() {
    QFETCH(QString, module);
    QFETCH(QString, symbol);
    if (module.isEmpty()) {
      module = tmp.filePath(QStringLiteral("garbage.so"));
      // The file object's scope ends before Start, which closes it and puts the text on disk.
      QFile g(module);
      QVERIFY(g.open(QIODevice::WriteOnly));
      g.write("this is not an ELF object");
    }
    Start(Options(module));
    QVERIFY(!app->Module().IsLoaded());
    QVERIFY2(app->ModuleError().contains(QFileInfo(module).absoluteFilePath()), qPrintable(app->ModuleError()));
    if (!symbol.isEmpty()) QVERIFY2(app->ModuleError().contains(symbol), qPrintable(app->ModuleError()));
    // The menu still works and says why there is no view.
    app->Window()->MenuAction(QStringLiteral("15-01-00-00"))->trigger();
    // The container is there although no view could be made, and it shows the reason in the view's
    // place.
    hvhost::TViewContainer* c = app->Window()->ContainerOf(QStringLiteral("15-01-00-00"));
    QVERIFY(c);
    QVERIFY(!c->View());
    QVERIFY(c->MessageText().contains(QFileInfo(module).absoluteFilePath()));
    hvtest::SaveGrab(app->Window(), QStringLiteral("app_module_") + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'));
  }

  // ---- Embedding and releasing.
  void menuCodeEmbedsViewOfContainerSize_data() {
    QTest::addColumn<QString>("code");
    // The class is compared by its name in the meta-object, so the test needs no header of the
    // module's views.
    QTest::addColumn<QString>("cls");
    QTest::newRow("agreement") << "15-01-00-00" << "TfrmSFXYJSView";
    QTest::newRow("bank side") << "15-02-00-00" << "TfrmYHDCXJSView";
    QTest::newRow("records") << "15-03-00-00" << "TfrmJKJLCXView";
    QTest::newRow("card network") << "15-04-00-00" << "TfrmYLJSView";
    QTest::newRow("scan code") << "15-05-00-00" << "TfrmSMJSView";
  }
  void menuCodeEmbedsViewOfContainerSize() {
    QFETCH(QString, code);
    QFETCH(QString, cls);
    Start(Options());
    app->Window()->MenuAction(code)->trigger();
    hvhost::TViewContainer* c = app->Window()->ContainerOf(code);
    QVERIFY(c);
    QWidget* v = c->View();
    QVERIFY2(v, qPrintable(c->MessageText()));
    QCOMPARE(QString::fromLatin1(v->metaObject()->className()), cls);
    QCOMPARE(v->parentWidget(), c);
    QVERIFY(c->width() > 657 && c->height() > 300);
    // The view's geometry is relative to the container, so equal rectangles mean it sits at the
    // origin and fills the container.
    QCOMPARE(v->geometry(), c->rect());
    QVERIFY(v->isVisible());
    // The handle the view reported after embedding is the one the container follows.
    QTRY_COMPARE(c->ViewHandle(), hvwin::HandleOf(v));
    // The view lays itself out in the container: its main panel fills it within 10-pixel side margins.
    QWidget* main = v->findChild<QWidget*>(QStringLiteral("pnlMain"));
    QVERIFY(main);
    // With a container 1000 wide, the panel starts at 10 and is 980 wide, leaving 10 on either
    // side; its height is the full height.
    QCOMPARE(main->geometry(), QRect(10, 0, c->width() - 20, c->height()));
    // The container keeps the view at its size.
    app->Window()->resize(app->Window()->width() + 120, app->Window()->height() + 60);
    // The new size reaches the view through events, so the comparison is retried until it holds.
    QTRY_COMPARE(v->geometry(), c->rect());
    QTRY_COMPARE(main->geometry(), QRect(10, 0, c->width() - 20, c->height()));
    // The same menu entry again brings the open view to front instead of a second one.
    app->Window()->MenuAction(code)->trigger();
    // A second view for the same code would have brought a second tab.
    QCOMPARE(app->Window()->Tabs()->count(), 1);
  }

  void closingViewReleasesIt_data() {
    QTest::addColumn<int>("how");  // 0 tab close, 1 the view closes itself, 2 ViewClosing with the action below
    QTest::addColumn<int>("action");
    QTest::addColumn<bool>("released");
    QTest::newRow("user closes the tab") << 0 << 0 << true;
    QTest::newRow("view closes itself") << 1 << 0 << true;
    // Of the four action values sent with ViewClosing, 1 and 2 release the view, while 0 and 3
    // leave it open.
    QTest::newRow("ViewClosing hide") << 2 << 1 << true;
    QTest::newRow("ViewClosing free") << 2 << 2 << true;
    QTest::newRow("ViewClosing none") << 2 << 0 << false;
    QTest::newRow("ViewClosing minimise") << 2 << 3 << false;
  }
  void closingViewReleasesIt() {
    QFETCH(int, how);
    QFETCH(int, action);
    QFETCH(bool, released);
    Start(Options());
    // Two views are opened and only the first is closed; the second shows that closing one leaves
    // the other alone.
    app->OpenView(QStringLiteral("15-01-00-00"));
    app->OpenView(QStringLiteral("15-04-00-00"));
    // These guarded pointers turn null when their object is deleted, which is how the test sees
    // the release.
    QPointer<hvhost::TViewContainer> c = app->Window()->ContainerOf(QStringLiteral("15-01-00-00"));
    QPointer<QWidget> v = c->View();
    QVERIFY(v);
    // Taken while the view lives, because v is null by the time the handle has to be checked.
    const hvwin::HWND32 handle = hvwin::HandleOf(v);
    // Emits the signal the tab widget sends when a tab's close button is used, with the index of
    // this container's tab.
    if (how == 0) emit app->Window()->Tabs()->tabCloseRequested(app->Window()->Tabs()->indexOf(c));
    else if (how == 1) v->close();
    else hvwin::SendMessage(c->Handle(), hvwin::ViewClosing, action, 0);
    if (released) {
      QTRY_VERIFY(v.isNull());
      QTRY_VERIFY(c.isNull());
      QVERIFY(!hvwin::IsWindow(handle));
      QCOMPARE(app->ReleasedViews(), 1);
      QCOMPARE(app->Window()->Tabs()->count(), 1);
    } else {
      // Gives a deletion queued by mistake the time to happen; checked at once, it would go
      // unnoticed.
      QTest::qWait(50);
      QVERIFY(v && c);
      QCOMPARE(c->View(), v.data());
      QCOMPARE(app->ReleasedViews(), 0);
      QCOMPARE(app->Window()->Tabs()->count(), 2);
    }
    QVERIFY(app->Window()->ContainerOf(QStringLiteral("15-04-00-00"))->View());
  }

  // The window by keyboard: every Tab stop has a name a screen reader can speak (the tabs' close
  // buttons included), and Ctrl+W / Ctrl+F4 close the current tab as its close button does.
  void keyboardTabsAndCloseKeys_data() {
    QTest::addColumn<QString>("current");
    for (const auto& e : hvhost::MenuEntries()) QTest::newRow(e.code) << QString::fromLatin1(e.code);
  }
  void keyboardTabsAndCloseKeys() {
    QFETCH(QString, current);
    Start(Options());
    // Three tabs, the one walked through last (current).
    QStringList others{QStringLiteral("15-01-00-00"), QStringLiteral("15-02-00-00"), QStringLiteral("15-04-00-00")};
    // Keeps the total at three tabs. For 15-02 the others become 15-01 and 15-04; 15-03 is not in
    // the list, so the last entry is dropped and 15-01 and 15-02 remain.
    if (!others.removeOne(current)) others.removeLast();
    for (const QString& code : others) app->OpenView(code);
    app->OpenView(current);
    QTabWidget* tabs = app->Window()->Tabs();
    QCOMPARE(tabs->count(), 3);
    for (int i = 0; i < tabs->count(); ++i) {
      // The close button's name has to include the tab's caption, because three buttons with the
      // same name could not be told apart by ear.
      QWidget* close = tabs->tabBar()->tabButton(i, QTabBar::RightSide);
      QVERIFY(close);
      QAccessibleInterface* a = QAccessible::queryAccessibleInterface(close);
      QVERIFY(a);
      QCOMPARE(a->text(QAccessible::Name), QStringLiteral("关闭“%1”").arg(tabs->tabText(i)));
    }
    app->Window()->show();
    app->Window()->activateWindow();
    // Focus and key events need an active window, so the walk waits for that first.
    QVERIFY(QTest::qWaitForWindowActive(app->Window()));
    tabs->tabBar()->setFocus(Qt::OtherFocusReason);
    QStringList unnamed;
    QWidget* start = QApplication::focusWidget();
    QVERIFY(start);
    // Goes on until the focus is back where it began; 60 steps bound the walk should it never
    // return there.
    for (int i = 0; i < 60; ++i) {
      QWidget* now = QApplication::focusWidget();
      QVERIFY(now);
      QAccessibleInterface* a = QAccessible::queryAccessibleInterface(now);
      // A widget without an accessible interface counts as unnamed. Such widgets are collected
      // with class, object name and parent, so one run reports the whole list.
      const QString name = a ? a->text(QAccessible::Name) : QString();
      if (name.trimmed().isEmpty())
        unnamed << QStringLiteral("%1 %2 in %3").arg(QString::fromLatin1(now->metaObject()->className()), now->objectName(),
                                                     now->parentWidget() ? now->parentWidget()->objectName() : QString());
      QTest::keyClick(now, Qt::Key_Tab);
      if (QApplication::focusWidget() == start) break;
    }
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral("; "))));

    // The close keys, from the tab bar and from a field of the view.
    if (QWidget* pop = QApplication::activePopupWidget()) pop->close();
    app->Window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(app->Window()));
    // Guarded, so that it becomes null when the closed tab's container is deleted. The tab opened
    // last is the current one.
    QPointer<QWidget> shown = tabs->currentWidget();
    QCOMPARE(qobject_cast<hvhost::TViewContainer*>(shown.data())->Code(), current);
    tabs->tabBar()->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(tabs->tabBar(), Qt::Key_W, Qt::ControlModifier);
    QTRY_VERIFY(shown.isNull());
    QCOMPARE(tabs->count(), 2);
    shown = tabs->currentWidget();
    // One Tab from the tab bar moves the focus into the view, so the second close key is sent from
    // inside a widget of the module.
    tabs->tabBar()->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(tabs->tabBar(), Qt::Key_Tab);
    QWidget* field = QApplication::focusWidget();
    QVERIFY(field && shown->isAncestorOf(field));
    QTest::keyClick(field, Qt::Key_F4, Qt::ControlModifier);
    QTRY_VERIFY(shown.isNull());
    QCOMPARE(tabs->count(), 1);
    // Three tabs were opened and two closed by key, one with Ctrl+W and one with Ctrl+F4.
    QCOMPARE(app->ReleasedViews(), 2);
  }

  void quittingUnloadsModule() {
    Start(Options());
    // Guarded pointers to one view of each menu entry; after shutdown they must be null, since no
    // object of the module may outlive its code.
    QList<QPointer<QWidget>> views;
    for (const auto& e : hvhost::MenuEntries()) {
      hvhost::TViewContainer* c = app->OpenView(QLatin1String(e.code));
      QVERIFY(c && c->View());
      views << c->View();
    }
    // Cleanup calls Shutdown once more afterwards, so a second call has to be harmless.
    app->Shutdown();
    for (const auto& v : views) QVERIFY(v.isNull());
    QVERIFY(!hvhost::TModuleLibrary::IsMapped(QStringLiteral(HV_MODULE_PATH)));
  }

  // ---- The payment page.
  void paymentPages_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    // Rows that expect status 200 and pay get the page's form token added by the test; the other
    // forms are posted as written here.
    QTest::addColumn<QByteArray>("form");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("shows");
    QTest::addColumn<int>("paidAfter");  // tax items with status 1 afterwards (fixture: 0)
    // Expects the name in its escaped form, so the page must have treated it as text.
    QTest::newRow("card page") << QByteArray("GET") << "/dkdj/api/scjy/yljkPage?content=cardtoken" << QByteArray() << 200
                               << "赵&lt;b&gt;&amp;六" << 0;
    QTest::newRow("portal card page") << QByteArray("GET") << "/dkdj/api/scjy/yljk?content=cardtoken" << QByteArray() << 200
                                      << "401.50 元" << 0;
    QTest::newRow("pay") << QByteArray("POST") << "/dkdj/api/scjy/yljkPay" << QByteArray("content=cardtoken&action=pay") << 200
                         << "支付成功" << 1;
    QTest::newRow("cancel") << QByteArray("POST") << "/dkdj/api/scjy/yljkPay" << QByteArray("content=cardtoken&action=cancel")
                            << 200 << "已取消支付" << 0;
    QTest::newRow("unknown token") << QByteArray("GET") << "/dkdj/api/scjy/yljkPage?content=nosuch" << QByteArray() << 404
                                   << "支付链接无效" << 0;
    QTest::newRow("no token") << QByteArray("GET") << "/dkdj/api/scjy/yljkPage" << QByteArray() << 404 << "支付链接无效" << 0;
    QTest::newRow("pay unknown token") << QByteArray("POST") << "/dkdj/api/scjy/yljkPay" << QByteArray("content=nosuch&action=pay")
                                       << 404 << "支付链接无效" << 0;
    QTest::newRow("voided order") << QByteArray("POST") << "/dkdj/api/scjy/yljkPay" << QByteArray("content=voidtoken&action=pay")
                                  << 410 << "已作废" << 0;
    // A token works only on the page kind of its order: each kind is tried at the other's address
    // here and below, and the answer is the same as for an unknown token.
    QTest::newRow("scan token on card page") << QByteArray("GET") << "/dkdj/api/scjy/yljkPage?content=scantoken" << QByteArray()
                                             << 404 << "支付链接无效" << 0;
    QTest::newRow("card token on scan address") << QByteArray("GET") << "/dkdj/api/scjy/smjk?content=cardtoken" << QByteArray()
                                                << 404 << "支付链接无效" << 0;
    // The scan address shows the order and its pay button; only the button's form pays.
    QTest::newRow("scan address") << QByteArray("GET") << "/dkdj/api/scjy/smjk?content=scantoken" << QByteArray() << 200
                                  << "value=\"pay\">确认支付" << 0;
    QTest::newRow("scan pay") << QByteArray("POST") << "/dkdj/api/scjy/smjk" << QByteArray("content=scantoken&action=pay") << 200
                              << "扫码支付成功" << 1;
    QTest::newRow("card token posted to scan") << QByteArray("POST") << "/dkdj/api/scjy/smjk" << QByteArray("content=cardtoken&action=pay")
                                               << 404 << "支付链接无效" << 0;
    QTest::newRow("scan unknown action") << QByteArray("POST") << "/dkdj/api/scjy/smjk" << QByteArray("content=scantoken&action=x")
                                         << 400 << "未知的操作" << 0;
    QTest::newRow("report type label") << QByteArray("GET") << "/dkdj/api/scjy/yljkPage?content=cardtoken" << QByteArray() << 200
                                       << "报表类型" << 0;
    // Paying takes a POST; the same address and content sent by GET must leave the order unpaid.
    QTest::newRow("pay by GET") << QByteArray("GET") << "/dkdj/api/scjy/yljkPay?content=cardtoken&action=pay" << QByteArray() << 405
                                << "不支持" << 0;
    QTest::newRow("unknown action") << QByteArray("POST") << "/dkdj/api/scjy/yljkPay" << QByteArray("content=cardtoken&action=x")
                                    << 400 << "未知的操作" << 0;
    // The padding makes the body a little over 8000 bytes, which the server must refuse for its
    // length, although the token and action in it are valid.
    QTest::newRow("oversized form") << QByteArray("POST") << "/dkdj/api/scjy/yljkPay"
                                    << QByteArray("content=cardtoken&action=pay&pad=") + QByteArray(8000, 'a') << 413 << "过长" << 0;
    QTest::newRow("odd path echoed escaped") << QByteArray("GET") << "/%3Cscript%3E" << QByteArray() << 404 << "&lt;script&gt;" << 0;
  }
  void paymentPages() {
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, form);
    QFETCH(int, status);
    QFETCH(QString, shows);
    QFETCH(int, paidAfter);
    Start(Options());
    // Compared as a difference, so a row states only what its own request changes.
    const int paidBefore = CountStatus(*app->Sim(), 1);
    // Refused rows go without a form token, so their expected 404, 410 or 400 has to come from the
    // order or action, not from a complaint about the form.
    if (status == 200 && form.contains("action=pay")) form = FromPage(app->PayServer()->BaseUrl(), path, form);
    const HttpReply r = Http(method, QUrl(app->PayServer()->BaseUrl() + path), form);
    QCOMPARE(r.status, status);
    QVERIFY2(r.body.contains(shows), qPrintable(r.body));
    // Holds for each row: neither the person's name nor an odd path may come back as live markup.
    QVERIFY(!r.body.contains(QStringLiteral("<b>&")) && !r.body.contains(QStringLiteral("<script>")));
    QCOMPARE(CountStatus(*app->Sim(), 1) - paidBefore, paidAfter);
    paytest::SavePagePicture(r.body, hvtest::OutputDir(QStringLiteral("app")) +
                                         QStringLiteral("/page_%1.png").arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_')));
  }

  // Pays a card order and a scan order once each and then tries both again, by opening the page
  // and by posting. Each second attempt must give 409.
  void tokenWorksOnce() {
    Start(Options());
    const QString base = app->PayServer()->BaseUrl();
    QCOMPARE(Http("POST", QUrl(base + "/dkdj/api/scjy/yljkPay"), FromPage(base, "yljkPay", "content=cardtoken&action=pay")).status, 200);
    QCOMPARE(app->Sim()->TaxItemStatus(QStringLiteral("T4")), 1);
    // Counted after the first payment, so an unchanged number later shows that the repeated post
    // paid nothing more.
    const int paid = CountStatus(*app->Sim(), 1);
    const HttpReply page = Http("GET", QUrl(base + "/dkdj/api/scjy/yljkPage?content=cardtoken"));
    QCOMPARE(page.status, 409);
    QVERIFY(page.body.contains(QStringLiteral("已使用")));
    // Posted as a bare form, because the page of a used token no longer offers a form to take a
    // token from.
    const HttpReply again = Http("POST", QUrl(base + "/dkdj/api/scjy/yljkPay"), "content=cardtoken&action=pay");
    QCOMPARE(again.status, 409);
    QCOMPARE(CountStatus(*app->Sim(), 1), paid);
    QCOMPARE(Http("POST", QUrl(base + "/dkdj/api/scjy/smjk"), FromPage(base, "smjk", "content=scantoken&action=pay")).status, 200);
    QCOMPARE(Http("GET", QUrl(base + "/dkdj/api/scjy/smjk?content=scantoken")).status, 409);
    QCOMPARE(Http("POST", QUrl(base + "/dkdj/api/scjy/smjk"), "content=scantoken&action=pay").status, 409);
  }

  // ---- End to end through the views.
  void cardNetworkPayment_data() {
    // Chooses where the module gets the server's address from. The two sources lead to different
    // page addresses, and the path column tells which one must be opened.
    QTest::addColumn<bool>("localConfig");
    QTest::addColumn<QString>("path");
    QTest::newRow("network configuration file") << true << "/dkdj/api/scjy/yljkPage?content=";
    QTest::newRow("portal communication") << false << "/dkdj/api/scjy/yljk?content=";
  }
  void cardNetworkPayment() {
    QFETCH(bool, localConfig);
    QFETCH(QString, path);
    Start(Options());
    app->Sim()->SetUsesLocalNetConfig(localConfig);
    QWidget* v = OpenByMenu(QStringLiteral("15-04-00-00"));
    QVERIFY(v);
    QString opened;
    // Stands in for the browser by keeping the address. It refers to a local of this test, which
    // is why cleanup removes it.
    hvwin::SetWebAddressOpener([&](const QUrl& url) {
      opened = url.toString();
      return true;
    });
    HttpReply page, paid;
    bool answered = false;
    // Set up before the click on btnTaxPay, which does not return until the dialog is closed. In
    // between, this callback loads the page, pays and confirms. Its results are kept in locals and
    // checked after the click, because a failed check in here would leave only the callback and
    // the dialog would stay open.
    ModalWatch watch([&](QWidget* dlg) {
      // The person in the browser: the page of the address, then its pay button.
      page = Http("GET", QUrl(opened));
      // The query item comes back decoded, so it is percent-encoded again for the form below.
      const QString token = QUrlQuery(QUrl(opened)).queryItemValue(QStringLiteral("content"));
      paid = Http("POST", QUrl(app->PayServer()->BaseUrl() + hvhost::kCardPayPath),
                  QByteArrayLiteral("action=pay&content=") + QUrl::toPercentEncoding(token) + "&form=" + FormTokenOf(page.body));
      answered = hvtest::ClickButton(dlg, QStringLiteral("支付完成"));
    });
    auto* list = v->findChild<hvvl::TVirtualList*>();
    list->SetSelected(0, true);
    const int paidBefore = CountStatus(*app->Sim(), 1);
    // Clears the messages recorded so far, so the text searched for below can only come from this
    // payment.
    app->Sim()->ClearUiRecords();
    Button(v, "btnTaxPay")->click();
    QVERIFY(app->Sim()->CountCalls(QStringLiteral("PayByCardNetwork")) >= 1);
    QVERIFY2(opened.startsWith(app->PayServer()->BaseUrl() + path), qPrintable(opened));
    QVERIFY(answered);
    QCOMPARE(page.status, 200);
    QVERIFY(page.body.contains(QStringLiteral("元")));
    QCOMPARE(paid.status, 200);
    QCOMPARE(CountStatus(*app->Sim(), 1), paidBefore + 1);
    bool told = false;
    for (const QString& t : UiTexts(*app->Sim(), QStringLiteral("MessageBox"))) told = told || t.contains(QStringLiteral("缴款状态为【缴款成功】"));
    QVERIFY2(told, qPrintable(UiTexts(*app->Sim(), QStringLiteral("MessageBox")).join('|')));
    // The host's own result text of the payment, in its status line.
    QVERIFY(QTest::qWaitFor([&] { return !app->Window()->ShownResult().isEmpty(); }, 5000));
    const QString shown = app->Window()->ShownResult();
    // Accepts an amount with grouped digits and exactly two decimals, such as 1,234.50, and
    // requires the count to be one.
    QVERIFY2(QRegularExpression(QStringLiteral("^缴款成功1笔，共计[0-9,]+\\.[0-9]{2}元。$")).match(shown).hasMatch(), qPrintable(shown));
  }

  // Pays by scan code while a card-network view is open in another tab, then follows what that
  // other view does when it is chosen again.
  void scanCodePayment() {
    Start(Options());
    QWidget* card = OpenByMenu(QStringLiteral("15-04-00-00"));
    QVERIFY(card);
    hvvl::TVirtualList* cardList = card->findChild<hvvl::TVirtualList*>();
    // The row count before the payment; the paid record must later be missing from it.
    const int cardRows = cardList->RootNodeCount();
    QWidget* v = OpenByMenu(QStringLiteral("15-05-00-00"));
    QVERIFY(v);
    QString address;
    HttpReply shown, scanned, again;
    bool answered = false;
    QStringList codesWhileShown;
    ModalWatch watch([&](QWidget* dlg) {
      // Listed while the dialog is open, so it can be compared with the empty folder after it has
      // closed.
      codesWhileShown = QDir(app->TempDir()).entryList({QStringLiteral("*.png")}, QDir::Files);
      // The phone: read the code the host made, open its address.
      QSqlQuery q(app->Sim()->Database());
      // Takes the first record that has a code image and decodes it, so the address tested is the
      // one a phone would read and not one put together by the test.
      if (q.exec(QStringLiteral("SELECT qr_data FROM tax_items WHERE qr_data IS NOT NULL AND qr_data <> ''")) && q.next())
        address = DecodeQr(q.value(0).toString());
      // Opening the address shows the order; its button pays.
      shown = Http("GET", QUrl(address));
      const QString token = QUrlQuery(QUrl(address)).queryItemValue(QStringLiteral("content"));
      const QByteArray form = QByteArrayLiteral("action=pay&content=") + QUrl::toPercentEncoding(token) + "&form=" + FormTokenOf(shown.body);
      scanned = Http("POST", QUrl(app->PayServer()->BaseUrl() + hvhost::kScanPath), form);
      // The very same form a second time: the order is used by now, so this one must get 409 and
      // the paid count may rise by one only.
      again = Http("POST", QUrl(app->PayServer()->BaseUrl() + hvhost::kScanPath), form);
      answered = hvtest::ClickButton(dlg, QStringLiteral("支付完成"));
    });
    v->findChild<hvvl::TVirtualList*>()->SetSelected(0, true);
    const int paidBefore = CountStatus(*app->Sim(), 1);
    Button(v, "btnSCEWM")->click();
    QVERIFY(app->Sim()->CountCalls(QStringLiteral("CreateQRCodes")) >= 1);
    QVERIFY2(address.startsWith(app->PayServer()->ScanAddressPrefix()), qPrintable(address));
    QVERIFY(answered);
    QCOMPARE(shown.status, 200);
    QVERIFY2(shown.body.contains(QStringLiteral("确认支付")), qPrintable(shown.body));
    QCOMPARE(scanned.status, 200);
    QCOMPARE(again.status, 409);
    QCOMPARE(CountStatus(*app->Sim(), 1), paidBefore + 1);
    // The payment-code image the preview was made from is gone once the preview closed.
    QCOMPARE(codesWhileShown.size(), 1);
    // The image may be removed a moment after the dialog closes, so the folder is given up to 5 s
    // to empty.
    QVERIFY(QTest::qWaitFor([&] { return QDir(app->TempDir()).entryList({QStringLiteral("*.png")}, QDir::Files).isEmpty(); }, 5000));
    QVERIFY(app->Sim()->CountCalls(QStringLiteral("RefreshPayStatus")) >= 1);

    // The card-network tab, chosen again, loads again: the record just paid is no longer payable.
    // Chosen once more without a change, it keeps its list.
    QTabWidget* tabs = app->Window()->Tabs();
    // The hidden view has not reloaded yet and still lists the record just paid.
    QCOMPARE(cardList->RootNodeCount(), cardRows);
    auto* cardTimer = card->findChild<QTimer*>(QStringLiteral("tmrLoadData"));
    QVERIFY(cardTimer);
    const int queries = app->Sim()->CountCalls(QStringLiteral("QueryTaxPayItems"));
    // Choosing the tab shows the view, and the timer is checked right afterwards with no events in
    // between, so the show must have started it.
    tabs->setCurrentWidget(app->Window()->ContainerOf(QStringLiteral("15-04-00-00")));
    QVERIFY(cardTimer->isActive());  // the show started the load cycle of 查询
    // Needs both the shorter list and a stopped timer: the first shows the new data arrived, the
    // second that the cycle is over.
    QVERIFY(QTest::qWaitFor([&] { return cardList->RootNodeCount() == cardRows - 1 && !cardTimer->isActive(); }));
    QVERIFY(app->Sim()->CountCalls(QStringLiteral("QueryTaxPayItems")) > queries);
    tabs->setCurrentWidget(app->Window()->ContainerOf(QStringLiteral("15-05-00-00")));
    auto* scanTimer = v->findChild<QTimer*>(QStringLiteral("tmrLoadData"));
    QVERIFY(scanTimer);
    // The scan view may load as well when it is shown. Its queries must be finished before the
    // count is taken, or they would be put down to the card view.
    QVERIFY(QTest::qWaitFor([&] { return !scanTimer->isActive(); }));
    const int settled = app->Sim()->CountCalls(QStringLiteral("QueryTaxPayItems"));
    tabs->setCurrentWidget(app->Window()->ContainerOf(QStringLiteral("15-04-00-00")));
    QVERIFY(!cardTimer->isActive());
    // The count still equals the settled one, so this time the card view kept its list without
    // asking the host.
    QCOMPARE(app->Sim()->CountCalls(QStringLiteral("QueryTaxPayItems")), settled);
    QCOMPARE(cardList->RootNodeCount(), cardRows - 1);
  }

  // Temporary files live in a folder of the run: removed at exit, and what earlier runs left
  // is removed at the start.
  void temporaryFolderOfTheRun() {
    const auto o = Options();
    const QString files = o.dataDir + QStringLiteral("/files");
    QVERIFY(QDir().mkpath(files + QStringLiteral("/run-old")));
    // Leftovers of three kinds: an image in an old run's folder, a loose image and a voucher. The
    // start must remove the first two and keep the voucher.
    for (const QString& f : {files + QStringLiteral("/run-old/code.png"), files + QStringLiteral("/old-code.png"), files + QStringLiteral("/voucher.pdf")}) {
      QFile w(f);
      QVERIFY(w.open(QIODevice::WriteOnly));
      w.write("x");
    }
    Start(o);
    const QString temp = app->TempDir();
    // The run's folder has a name of its own with the prefix by which old ones are recognised.
    QVERIFY2(temp.startsWith(files + QStringLiteral("/run-")), qPrintable(temp));
    QVERIFY(QFileInfo(temp).isDir());
    QVERIFY(!QFileInfo::exists(files + QStringLiteral("/run-old")));
    QVERIFY(!QFileInfo::exists(files + QStringLiteral("/old-code.png")));
    QVERIFY(QFileInfo::exists(files + QStringLiteral("/voucher.pdf")));  // not a payment code
    // The name is appended without a separator, so this counts on the folder's path ending in one.
    QFile w(temp + QStringLiteral("code.png"));
    QVERIFY(w.open(QIODevice::WriteOnly));
    w.close();
    // The folder goes with the shutdown and not with the object's destruction. Cleanup calls
    // Shutdown again afterwards.
    app->Shutdown();
    QVERIFY(!QFileInfo::exists(temp));
  }

  void personsOption_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("accepted");
    // Accepted values run from 1 to 1000000, both included; the rows test either side of each end.
    QTest::newRow("one") << "1" << true;
    QTest::newRow("a million") << "1000000" << true;
    QTest::newRow("over a million") << "1000001" << false;
    QTest::newRow("zero") << "0" << false;
  }
  void personsOption() {
    QFETCH(QString, value);
    QFETCH(bool, accepted);
    hvhost::THostOptions o;
    QString error;
    // When a value is refused, the message has to state the upper limit, for zero as well.
    QCOMPARE(hvhost::ParseOptions({QStringLiteral("--persons"), value}, o, error), accepted);
    if (accepted) QCOMPARE(o.persons, value.toInt());
    else QVERIFY2(error.contains(QStringLiteral("1000000")), qPrintable(error));
  }

  // The command line: an option is never taken as another option's value, values come inline
  // or as the next argument, and a refusal says which argument.
  void commandLine_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("refusal");  // a part of the refusal; empty: accepted
    QTest::addColumn<QString>("db");       // the database's file name when accepted
    QTest::addColumn<bool>("firstView");
    // The refusal must name the option that lacks a value, not the argument that follows it.
    QTest::newRow("option after --db") << QStringList{"--db", "--exit-after-first-view"} << "--db" << "" << false;
    QTest::newRow("option after --persons") << QStringList{"--persons", "--today", "2026-12-20"} << "--persons" << "" << false;
    QTest::newRow("-- after --module") << QStringList{"--module", "--"} << "--module" << "" << false;
    // Behind an equals sign the text is plainly a value, so leading dashes are allowed there.
    QTest::newRow("inline value that looks like an option") << QStringList{"--db=--exit-after-first-view"} << "" << "--exit-after-first-view" << false;
    QTest::newRow("value, then a switch") << QStringList{"--db", "x.sqlite", "--exit-after-first-view"} << "" << "x.sqlite" << true;
    QTest::newRow("empty inline value") << QStringList{"--db="} << "参数为空" << "" << false;
    QTest::newRow("switch with a value") << QStringList{"--reset-demo=yes"} << "--reset-demo=yes" << "" << false;
    QTest::newRow("stray argument") << QStringList{"x.sqlite"} << "x.sqlite" << "" << false;
    // After "--" the rest counts as plain arguments, and these are refused, so "--help" is named
    // here as a stray one.
    QTest::newRow("options end at --") << QStringList{"--", "--help"} << "--help" << "" << false;
    QTest::newRow("one dash is for -h alone") << QStringList{"-db", "x.sqlite"} << "-db" << "" << false;
    QTest::newRow("inline date") << QStringList{"--today=2026-12-20", "--db", "d.sqlite"} << "" << "d.sqlite" << false;
  }
  void commandLine() {
    QFETCH(QStringList, args);
    QFETCH(QString, refusal);
    QFETCH(QString, db);
    QFETCH(bool, firstView);
    hvhost::THostOptions o;
    QString error;
    // Parsing must succeed exactly when the row names no refusal.
    QCOMPARE(hvhost::ParseOptions(args, o, error), refusal.isEmpty());
    if (!refusal.isEmpty()) {
      QVERIFY2(error.contains(refusal), qPrintable(error));
      // A refused command line leaves the options as they were, even where a valid part came
      // before the bad one.
      QVERIFY(o.dbPath.isEmpty() && o.modulePath.isEmpty() && !o.exitAfterFirstView);
      return;
    }
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(QFileInfo(o.dbPath).fileName(), db);
    // A relative name such as x.sqlite must come out as a full path, with its file name unchanged.
    QVERIFY(QFileInfo(o.dbPath).isAbsolute());
    QCOMPARE(o.exitAfterFirstView, firstView);
  }

  // The host's result text of an operation shows on the main window's status line for a while.
  void resultTextOnStatusLine() {
    Start(Options());
    QVERIFY(app->ResultListener());
    const QString text = QStringLiteral("缴款成功1笔，共计401.50元。");
    // Calls the listener directly with an operation and its text, so the status line is tested
    // without a payment.
    app->ResultListener()(QStringLiteral("MarkOrderPaid"), text);
    QCOMPARE(app->Window()->ShownResult(), text);
    // The result takes the place of the standing label, which is hidden meanwhile and must be
    // visible again at the end.
    QVERIFY(!app->Window()->findChild<QLabel*>(QStringLiteral("statusText"))->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(app->Window()));
    QTest::qWait(20);
    hvtest::SaveGrab(app->Window(), QStringLiteral("app_result_text"));
    // The standing line comes back after a few seconds.
    QVERIFY(QTest::qWaitFor([&] { return app->Window()->ShownResult().isEmpty(); }, 10000));
    QVERIFY(app->Window()->StatusText().contains(QStringLiteral("扣缴义务人")));
    QVERIFY(app->Window()->findChild<QLabel*>(QStringLiteral("statusText"))->isVisible());
  }

  // Qt's own dialogs speak Chinese: the user's Chinese, else the product's Simplified Chinese.
  void standardDialogsInChinese_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("file");
    // A locale that is not Chinese falls back to Simplified Chinese, while a Traditional Chinese
    // user gets the translation for that script.
    QTest::newRow("C") << "C" << "qtbase_zh_CN.qm";
    QTest::newRow("English") << "en_US" << "qtbase_zh_CN.qm";
    QTest::newRow("German") << "de_DE" << "qtbase_zh_CN.qm";
    QTest::newRow("Simplified Chinese") << "zh_CN" << "qtbase_zh_CN.qm";
    QTest::newRow("Traditional Chinese") << "zh_TW" << "qtbase_zh_TW.qm";
  }
  void standardDialogsInChinese() {
    QFETCH(QString, locale);
    QFETCH(QString, file);
    // Returns the path of the translation file it loaded; only the file name is compared, as the
    // directory depends on the installation.
    const QString loaded = hvhost::InstallQtTranslations(QLocale(locale));
    QCOMPARE(QFileInfo(loaded).fileName(), file);
    // Qt returns the source text when it finds no translation, so the result must differ from it
    // and begin with a CJK character.
    const QString lookIn = QCoreApplication::translate("QFileDialog", "Look in:");
    QVERIFY2(lookIn != QLatin1String("Look in:") && lookIn.at(0).unicode() > 0x2E80, qPrintable(lookIn));
    if (locale == QLatin1String("C")) {
      QFileDialog dlg(nullptr, QStringLiteral("导出"), tmp.path(), QStringLiteral("导出EXCEL文件（*.xls）"));
      // Only Qt's own widget dialog takes its texts from Qt's translation and has buttons that can
      // be found as children.
      dlg.setOption(QFileDialog::DontUseNativeDialog);
      dlg.setAcceptMode(QFileDialog::AcceptSave);
      dlg.resize(760, 460);
      dlg.show();
      QVERIFY(QTest::qWaitForWindowExposed(&dlg));
      hvtest::SaveGrab(&dlg, QStringLiteral("app_file_dialog_zh"));
      bool saveInChinese = false;
      for (QAbstractButton* b : dlg.findChildren<QAbstractButton*>())
        saveInChinese = saveInChinese || b->text().contains(QStringLiteral("保存"));
      QVERIFY(saveInChinese);
    }
  }

  void bankVoucherPdf() {
    const auto o = Options();
    Start(o);
    QWidget* v = OpenByMenu(QStringLiteral("15-02-00-00"));
    QVERIFY(v);
    v->findChild<hvvl::TVirtualList*>()->SetSelected(0, true);
    Button(v, "btnDYJSPZ")->click();
    QTRY_COMPARE(app->Sim()->CountCalls(QStringLiteral("PrintBankVoucher")), 1);
    QString shown;
    // Keeps the last ShowFile entry. Without one, shown stays empty and the check of its directory
    // fails.
    for (const auto& u : app->Sim()->UiRecords())
      if (u.op == QLatin1String("ShowFile")) shown = u.text;
    QVERIFY(shown.startsWith(o.dataDir));
    QVERIFY(shown.endsWith(QStringLiteral(".pdf")));
    QFile pdf(shown);
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    // A PDF file begins with these five bytes, so a file that merely has the right ending does not
    // pass.
    QVERIFY(pdf.read(5) == "%PDF-");
  }

  void exportOpensInIndependentReader() {
    const auto o = Options();
    Start(o);
    // The records view opens empty; its query button loads the list.
    hvhost::TViewContainer* c = app->OpenView(QStringLiteral("15-03-00-00"));
    // Opened through the host directly, since OpenByMenu waits for rows that this view shows only
    // after a query.
    QVERIFY(c && c->View());
    QWidget* v = c->View();
    QAbstractButton* query = Button(v, "btnQuery");
    QVERIFY(query);
    QTest::qWait(50);
    query->click();
    auto* list = v->findChild<hvvl::TVirtualList*>();
    QTRY_VERIFY2(list && list->RootNodeCount() == 4,
                 qPrintable(UiTexts(*app->Sim(), QStringLiteral("ShowMessage")).join(QLatin1Char('|'))));
    const QString xls = o.dataDir + QStringLiteral("/exports/records.xls");
    // The export directory does not exist in a new run, and the dialog needs it to accept the
    // path.
    QDir().mkpath(QFileInfo(xls).absolutePath());
    ModalWatch watch([&](QWidget* dlg) {
      if (auto* fd = qobject_cast<QFileDialog*>(dlg)) {
        // QFileDialog's accept is protected, so it is called through the public QDialog base;
        // being virtual, it still runs the file dialog's version.
        if (hvtest::SetFileDialogPath(fd, xls)) static_cast<QDialog*>(fd)->accept();
        else fd->reject();
      } else {
        // Another modal window is closed so that the click can return; the missing file then fails
        // the test.
        dlg->close();
      }
    });
    QAbstractButton* exportButton = Button(v, "btnExport");
    QVERIFY(exportButton && exportButton->isEnabled());
    exportButton->click();
    QTRY_VERIFY(QFileInfo::exists(xls));
    // A separate Python process reads the file with xlrd, a reader unrelated to the exporter. The
    // script prints the first sheet, one line per row with the cells joined by "|".
    QProcess py;
    // The system interpreter, which has python3-xlrd.
    py.start(QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3"), {QStringLiteral("-c"),
                                         QStringLiteral("import sys, xlrd\n"
                                                        "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                                                        "sys.stdout.buffer.write(('\\n'.join('|'.join(str(c) for c in s.row_values(r)) for r in range(s.nrows))).encode('utf-8'))\n"),
                                         xls});
    QVERIFY(py.waitForFinished(30000));
    // The exit code is not zero when xlrd is missing or rejects the file, and the error output
    // says which.
    QVERIFY2(py.exitCode() == 0, py.readAllStandardError().constData());
    const QStringList rows = QString::fromUtf8(py.readAllStandardOutput()).split(QLatin1Char('\n'));
    // Splitting at line breaks gives one entry per sheet row, since the script puts no break after
    // the last one: 1 header + 4 records = 5.
    QCOMPARE(rows.size(), 1 + 4);  // header and the four payment records
    QVERIFY(rows[0].startsWith(QStringLiteral("姓名|")));
    QVERIFY(rows.join(QLatin1Char('\n')).contains(QStringLiteral("张三|")));
  }
};

// Creates the QApplication that the widgets need and runs the private slots as tests.
QTEST_MAIN(TestApp)
#include "tst_app.moc"
