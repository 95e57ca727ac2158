// Window handles and messages, the application handle, window classes, web addresses and the
// GBK codec of the platform layer.
#include <QApplication>
#include <QPointer>
#include <QtTest>
#include <memory>
#include <vector>

#include "platform/hv_Text.h"
#include "platform/win/hv_Win.h"

namespace {

// Records every window message it receives and answers SendMessage with wParam + lParam.
class MessageSink : public QWidget {
 public:
  struct Got {
    uint32_t message;
    intptr_t wParam;
    intptr_t lParam;
  };
  std::vector<Got> got;

 protected:
  bool event(QEvent* e) override {
    if (e->type() == hvwin::WindowMessageEvent::EventType()) {
      auto* m = static_cast<hvwin::WindowMessageEvent*>(e);
      got.push_back({m->message, m->wParam, m->lParam});
      m->result = m->wParam + m->lParam;
      return true;
    }
    return QWidget::event(e);
  }
};

}  // namespace

class TestPlatform : public QObject {
  Q_OBJECT
 private slots:
  void handlesMapBothWaysWithoutNativeWindows();
  void handleDiesWithItsWidget();
  void sendIsImmediatePostIsQueued();
  void postToDeletedWidgetIsDropped();
  void applicationHandle();
  void windowClassRegistry();
  void openWebAddress_data();
  void openWebAddress();
  void gbkByteLength_data();
  void gbkByteLength();
  void gbkRoundTrip();
  void gbkCompare_data();
  void gbkCompare();
  void gbkCompareKeepsTrailBytes();
  void gbkBackendsAgree();
};

void TestPlatform::handlesMapBothWaysWithoutNativeWindows() {
  QWidget a, b;
  const hvwin::HWND32 ha = hvwin::HandleOf(&a);
  const hvwin::HWND32 hb = hvwin::HandleOf(&b);
  QVERIFY(ha != 0);
  QVERIFY(hb != 0);
  QVERIFY(ha != hb);
  QVERIFY(ha != 0xFFFFFFFFu);
  QCOMPARE(hvwin::HandleOf(&a), ha);  // stable
  QCOMPARE(hvwin::WidgetOf(ha), &a);
  QCOMPARE(hvwin::WidgetOf(hb), &b);
  QVERIFY(hvwin::IsWindow(ha));
  QCOMPARE(hvwin::HandleOf(nullptr), 0u);
  QVERIFY(!hvwin::IsWindow(0));
  QVERIFY(!hvwin::IsWindow(ha + 1));
  QVERIFY(!hvwin::IsWindow(0xFFFFFFFFu));
  // A handle must not turn the widget into a native one (it could no longer be reparented).
  QVERIFY(!a.testAttribute(Qt::WA_NativeWindow));
  QCOMPARE(a.internalWinId(), WId(0));
}

void TestPlatform::handleDiesWithItsWidget() {
  auto* parent = new QWidget;
  auto* child = new QWidget(parent);
  const hvwin::HWND32 hp = hvwin::HandleOf(parent);
  const hvwin::HWND32 hc = hvwin::HandleOf(child);
  delete parent;  // the child goes with it
  QVERIFY(!hvwin::IsWindow(hp));
  QVERIFY(!hvwin::IsWindow(hc));
  QCOMPARE(hvwin::WidgetOf(hc), nullptr);
  // A new widget, even at a reused address, gets a new handle.
  QWidget again;
  const hvwin::HWND32 hn = hvwin::HandleOf(&again);
  QVERIFY(hn != hp && hn != hc);
  QVERIFY(hvwin::IsWindow(hn));
}

void TestPlatform::sendIsImmediatePostIsQueued() {
  MessageSink sink;
  const hvwin::HWND32 h = hvwin::HandleOf(&sink);
  QCOMPARE(hvwin::SendMessage(h, hvwin::EmbedView, 40, 2), intptr_t(42));
  QCOMPARE(sink.got.size(), size_t(1));
  QCOMPARE(sink.got[0].message, hvwin::EmbedView);

  QVERIFY(hvwin::PostMessage(h, hvwin::ViewClosing, 7, 8));
  QCOMPARE(sink.got.size(), size_t(1));  // not yet delivered
  QCoreApplication::processEvents();
  QCOMPARE(sink.got.size(), size_t(2));
  QCOMPARE(sink.got[1].message, hvwin::ViewClosing);
  QCOMPARE(sink.got[1].wParam, intptr_t(7));
  QCOMPARE(sink.got[1].lParam, intptr_t(8));

  QVERIFY(!hvwin::PostMessage(0, hvwin::ViewClosing, 0, 0));
  QCOMPARE(hvwin::SendMessage(0, hvwin::EmbedView, 1, 1), intptr_t(0));
}

void TestPlatform::postToDeletedWidgetIsDropped() {
  auto* sink = new MessageSink;
  const hvwin::HWND32 h = hvwin::HandleOf(sink);
  QVERIFY(hvwin::PostMessage(h, hvwin::WM_USER + 1, 0, 0));
  delete sink;
  QCoreApplication::processEvents();  // must not deliver to the dead widget
  QVERIFY(!hvwin::PostMessage(h, hvwin::WM_USER + 1, 0, 0));
}

void TestPlatform::applicationHandle() {
  const hvwin::HWND32 before = hvwin::GetApplicationHandle();
  QWidget app;
  const hvwin::HWND32 h = hvwin::HandleOf(&app);
  hvwin::SetApplicationHandle(h);
  QCOMPARE(hvwin::GetApplicationHandle(), h);
  QCOMPARE(hvwin::ApplicationWindow(), &app);
  hvwin::SetApplicationHandle(12345);  // not a window
  QCOMPARE(hvwin::GetApplicationHandle(), 12345u);
  QCOMPARE(hvwin::ApplicationWindow(), nullptr);
  hvwin::SetApplicationHandle(before);
  // The offscreen screen has no taskbar; the height is never negative.
  QCOMPARE(hvwin::TaskbarHeight(&app), 0);
  QCOMPARE(hvwin::TaskbarHeight(), 0);
}

void TestPlatform::windowClassRegistry() {
  static int first = 1, second = 2;
  const std::u16string name = u"tst.platform.class";
  QCOMPARE(hvwin::FindWindowClass(name), nullptr);
  QVERIFY(hvwin::RegisterWindowClass(name, &first));
  QCOMPARE(hvwin::FindWindowClass(name), static_cast<void*>(&first));
  QCOMPARE(hvwin::FindWindowClass(u"tst.platform.CLASS"), nullptr);  // exact name
  QVERIFY(hvwin::RegisterWindowClass(name, &second));
  QCOMPARE(hvwin::FindWindowClass(name), static_cast<void*>(&second));
  QVERIFY(hvwin::UnregisterWindowClass(name));
  QVERIFY(!hvwin::UnregisterWindowClass(name));
  QCOMPARE(hvwin::FindWindowClass(name), nullptr);
  QVERIFY(!hvwin::RegisterWindowClass(u"", &first));
}

void TestPlatform::openWebAddress_data() {
  QTest::addColumn<QString>("address");
  QTest::addColumn<QString>("opened");  // empty: refused, nothing opens
  QTest::newRow("http") << "http://pay.example.cn/page?a=1&b=%E4%B8%AD" << "http://pay.example.cn/page?a=1&b=%E4%B8%AD";
  QTest::newRow("https") << "https://pay.example.cn:8443/x" << "https://pay.example.cn:8443/x";
  QTest::newRow("upper-case scheme") << "HTTPS://pay.example.cn/" << "https://pay.example.cn/";
  QTest::newRow("no scheme") << "pay.example.cn/page?x=1" << "http://pay.example.cn/page?x=1";
  QTest::newRow("host and port") << "localhost:8080/pay" << "http://localhost:8080/pay";
  QTest::newRow("blanks around") << "  https://a.example.cn/p  " << "https://a.example.cn/p";
  QTest::newRow("file") << "file:///etc/passwd" << "";
  QTest::newRow("javascript") << "javascript:alert(1)" << "";
  QTest::newRow("mailto") << "mailto:a@example.cn" << "";
  QTest::newRow("ftp") << "ftp://files.example.cn/x" << "";
  QTest::newRow("custom handler") << "xdg-open://x" << "";
  QTest::newRow("empty") << "" << "";
  QTest::newRow("no host") << "http://" << "";
  QTest::newRow("blank inside the host") << "http://a b.example.cn/" << "";
  // A content text appended as the host gave it still opens its page.
  QTest::newRow("content with odd characters") << "10.1.2.3:8080/dkdj/api/scjy/yljkPage?content=a b{c}|d\"e"
                                               << "http://10.1.2.3:8080/dkdj/api/scjy/yljkPage?content=a%20b%7Bc%7D%7Cd%22e";
  QTest::newRow("content with a stray percent") << "http://127.0.0.1:41181/dkdj/api/scjy/yljk?content=50%off"
                                                << "http://127.0.0.1:41181/dkdj/api/scjy/yljk?content=50%25off";
}

void TestPlatform::openWebAddress() {
  QFETCH(QString, address);
  QFETCH(QString, opened);
  std::vector<QUrl> seen;
  hvwin::SetWebAddressOpener([&](const QUrl& url) {
    seen.push_back(url);
    return true;
  });
  const bool ok = hvwin::OpenWebAddress(address);
  hvwin::SetWebAddressOpener(nullptr);
  if (opened.isEmpty()) {
    QVERIFY(!ok);
    QVERIFY(seen.empty());
  } else {
    QVERIFY(ok);
    QCOMPARE(seen.size(), size_t(1));
    QCOMPARE(seen[0].toString(QUrl::FullyEncoded), opened);
  }
}

void TestPlatform::gbkByteLength_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("bytes");
  QTest::newRow("empty") << QString() << 0;
  QTest::newRow("ascii") << "abc 123" << 7;
  QTest::newRow("chinese") << "经营所得" << 8;
  QTest::newRow("mixed") << "A股2023年" << 9;
  QTest::newRow("line break") << "\r\n" << 2;
  QTest::newRow("full-width punctuation") << "，！" << 4;
}

void TestPlatform::gbkByteLength() {
  QFETCH(QString, text);
  QFETCH(int, bytes);
  QCOMPARE(hvtext::GbkByteLength(text), bytes);
}

void TestPlatform::gbkRoundTrip() {
  QCOMPARE(hvtext::ToGbk(QStringLiteral("中")), QByteArray("\xD6\xD0"));
  QCOMPARE(hvtext::FromGbk(QByteArray("\xBE\xAD\xD3\xAA")), QStringLiteral("经营"));
  const QString mixed = QStringLiteral("缴款 No.15-01 完成！");
  QCOMPARE(hvtext::FromGbkString(hvtext::ToGbkString(mixed)), mixed);
  const std::u16string wide = u"纳税人ABC";
  QCOMPARE(hvtext::ToWide(hvtext::FromWide(wide)), wide);
  QCOMPARE(hvtext::FromWide(wide), QStringLiteral("纳税人ABC"));
}

void TestPlatform::gbkCompare_data() {
  QTest::addColumn<QString>("a");
  QTest::addColumn<QString>("b");
  QTest::addColumn<bool>("ignoreCase");
  QTest::addColumn<int>("sign");
  QTest::newRow("equal") << "经营abc" << "经营abc" << false << 0;
  QTest::newRow("case kept") << "a" << "B" << false << 1;        // 0x61 > 0x42
  QTest::newRow("case folded") << "a" << "B" << true << -1;      // 'A' < 'B'
  QTest::newRow("folded equal") << "abcZ" << "ABCz" << true << 0;
  QTest::newRow("gbk order") << "啊" << "阿" << false << -1;     // B0A1 < B0A2
  QTest::newRow("pinyin order") << "张" << "李" << false << 1;    // D5C5 > C0EE
  QTest::newRow("bytes unsigned") << "中" << "z" << false << 1;   // 0xD6 > 0x7A
  QTest::newRow("prefix first") << "ab" << "abc" << false << -1;
  QTest::newRow("empty first") << "" << "a" << true << -1;
}

void TestPlatform::gbkCompare() {
  QFETCH(QString, a);
  QFETCH(QString, b);
  QFETCH(bool, ignoreCase);
  QFETCH(int, sign);
  const int r = hvtext::GbkCompare(a, b, ignoreCase);
  QCOMPARE((r > 0) - (r < 0), sign);
  const int back = hvtext::GbkCompare(b, a, ignoreCase);
  QCOMPARE((back > 0) - (back < 0), -sign);
}

void TestPlatform::gbkCompareKeepsTrailBytes() {
  // Two double-byte characters whose trail bytes are 'a' and 'A': folding must not make them equal.
  const QString lower = hvtext::FromGbk(QByteArray("\x81\x61"));
  const QString upper = hvtext::FromGbk(QByteArray("\x81\x41"));
  QCOMPARE(lower.size(), 1);
  QCOMPARE(upper.size(), 1);
  QVERIFY(lower != upper);
  QVERIFY(hvtext::GbkCompare(lower, upper, true) > 0);
}

void TestPlatform::gbkBackendsAgree() {
  const QString texts[] = {QStringLiteral("经营所得 A股2023年"), QStringLiteral("纳税人：张三，缴款￥1,234.50元！"),
                           QStringLiteral("\r\n\t~"), QStringLiteral("emoji \U0001F600 and \u00E9 are outside")};
  for (const QString& t : texts) {
    hvtext::SelectGbkBackend(hvtext::GbkBackend::Auto);
    const QByteArray qt = hvtext::ToGbk(t);
    const QString qtBack = hvtext::FromGbk(qt);
    hvtext::SelectGbkBackend(hvtext::GbkBackend::Iconv);
    const QByteArray ic = hvtext::ToGbk(t);
    const QString icBack = hvtext::FromGbk(ic);
    hvtext::SelectGbkBackend(hvtext::GbkBackend::Auto);
    QCOMPARE(ic.toHex(), qt.toHex());
    QCOMPARE(icBack, qtBack);
  }
  // A character outside GBK is one '?' with either backend.
  hvtext::SelectGbkBackend(hvtext::GbkBackend::Iconv);
  const QByteArray outside = hvtext::ToGbk(QStringLiteral("a\U0001F600b"));
  hvtext::SelectGbkBackend(hvtext::GbkBackend::Auto);
  QCOMPARE(outside, QByteArray("a?b"));
}

QTEST_MAIN(TestPlatform)
#include "tst_platform.moc"
