// Window handles and messages, the application handle, window classes, web addresses and the
// GBK codec of the platform layer.
#include <QApplication>
#include <QPointer>
#include <QRandomGenerator>
#include <algorithm>
#include <cstring>
#include <QStringEncoder>
#include <QtTest>
#include <memory>
#include <vector>

#include "core/hv_Text.h"
#include "platform/win/hv_Win.h"

namespace {

// Records every window message it receives and answers SendMessage with wParam + lParam.
class MessageSink : public QWidget {
 public:
  // One received message, copied out of its event, because the event object is gone once delivery
  // ends.
  struct Got {
    uint32_t message;
    intptr_t wParam;
    intptr_t lParam;
  };
  // Kept in order of arrival, so a test can tell by the size whether a message has been delivered
  // yet.
  std::vector<Got> got;

 protected:
  // Both ways of delivery end here: SendMessage calls in at once, PostMessage through the event
  // loop.
  bool event(QEvent* e) override {
    if (e->type() == hvwin::WindowMessageEvent::EventType()) {
      auto* m = static_cast<hvwin::WindowMessageEvent*>(e);
      got.push_back({m->message, m->wParam, m->lParam});
      // The answer travels back inside the event: SendMessage returns this field to its caller, so
      // 40 and 2 come back as 42.
      m->result = m->wParam + m->lParam;
      return true;
    }
    // Paint, show and the other ordinary events still need the widget's own handling.
    return QWidget::event(e);
  }
};

}  // namespace

// Qt Test runs the private slots in the order declared here. A slot whose name ends in _data is no
// test itself: it fills the rows for the test of the same name, which then runs once per row.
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
  void gbkBytesAsTheConverterGives_data();
  void gbkBytesAsTheConverterGives();
  void gbkEveryBmpCharacterAsTheConverterGives();
};

void TestPlatform::handlesMapBothWaysWithoutNativeWindows() {
  QWidget a, b;
  const hvwin::HWND32 ha = hvwin::HandleOf(&a);
  const hvwin::HWND32 hb = hvwin::HandleOf(&b);
  QVERIFY(ha != 0);
  QVERIFY(hb != 0);
  QVERIFY(ha != hb);
  // All bits set is -1 when read as a signed 32-bit number, so it must not be given to a real
  // widget.
  QVERIFY(ha != 0xFFFFFFFFu);
  QCOMPARE(hvwin::HandleOf(&a), ha);  // stable
  QCOMPARE(hvwin::WidgetOf(ha), &a);
  QCOMPARE(hvwin::WidgetOf(hb), &b);
  QVERIFY(hvwin::IsWindow(ha));
  QCOMPARE(hvwin::HandleOf(nullptr), 0u);
  QVERIFY(!hvwin::IsWindow(0));
  // The number after a valid handle is no window, although b got its handle right after a. This
  // also fails if handles are plain consecutive numbers.
  QVERIFY(!hvwin::IsWindow(ha + 1));
  QVERIFY(!hvwin::IsWindow(0xFFFFFFFFu));
  // A handle must not turn the widget into a native one (it could no longer be reparented).
  QVERIFY(!a.testAttribute(Qt::WA_NativeWindow));
  // internalWinId() just reads the id, while winId() would create the native window this check
  // wants absent.
  QCOMPARE(a.internalWinId(), WId(0));
}

void TestPlatform::handleDiesWithItsWidget() {
  // On the heap, so that the test decides when the two die; from then on hp and hc are plain
  // numbers with no widget behind them.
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
  // Handles must not be recycled: code still holding hp or hc would otherwise reach this unrelated
  // widget.
  const hvwin::HWND32 hn = hvwin::HandleOf(&again);
  QVERIFY(hn != hp && hn != hc);
  QVERIFY(hvwin::IsWindow(hn));
}

void TestPlatform::sendIsImmediatePostIsQueued() {
  MessageSink sink;
  const hvwin::HWND32 h = hvwin::HandleOf(&sink);
  // The sink's 40 + 2 coming back shows that event() ran before SendMessage returned; no event
  // loop has turned so far.
  QCOMPARE(hvwin::SendMessage(h, hvwin::EmbedView, 40, 2), intptr_t(42));
  QCOMPARE(sink.got.size(), size_t(1));
  QCOMPARE(sink.got[0].message, hvwin::EmbedView);

  // True means the message was queued, not that it was handled.
  QVERIFY(hvwin::PostMessage(h, hvwin::ViewClosing, 7, 8));
  QCOMPARE(sink.got.size(), size_t(1));  // not yet delivered
  QCoreApplication::processEvents();
  QCOMPARE(sink.got.size(), size_t(2));
  QCOMPARE(sink.got[1].message, hvwin::ViewClosing);
  QCOMPARE(sink.got[1].wParam, intptr_t(7));
  QCOMPARE(sink.got[1].lParam, intptr_t(8));

  // With no window behind the handle a post reports false and a send answers 0. A sink would have
  // answered 1 + 1 = 2, so the 0 also shows that nobody received it.
  QVERIFY(!hvwin::PostMessage(0, hvwin::ViewClosing, 0, 0));
  QCOMPARE(hvwin::SendMessage(0, hvwin::EmbedView, 1, 1), intptr_t(0));
}

void TestPlatform::postToDeletedWidgetIsDropped() {
  auto* sink = new MessageSink;
  const hvwin::HWND32 h = hvwin::HandleOf(sink);
  QVERIFY(hvwin::PostMessage(h, hvwin::WM_USER + 1, 0, 0));
  // The message is still in the queue at this point. Qt drops the events posted to an object when
  // that object is destroyed.
  delete sink;
  QCoreApplication::processEvents();  // must not deliver to the dead widget
  // The same call succeeded above while the widget lived; now the handle leads nowhere and the
  // post is refused.
  QVERIFY(!hvwin::PostMessage(h, hvwin::WM_USER + 1, 0, 0));
}

void TestPlatform::applicationHandle() {
  // The handle is shared by the whole process, so the value found here is put back further down
  // for the tests that follow.
  const hvwin::HWND32 before = hvwin::GetApplicationHandle();
  QWidget app;
  const hvwin::HWND32 h = hvwin::HandleOf(&app);
  hvwin::SetApplicationHandle(h);
  QCOMPARE(hvwin::GetApplicationHandle(), h);
  QCOMPARE(hvwin::ApplicationWindow(), &app);
  // The setter stores the number unchecked and the getter returns it as it is; the widget is
  // looked up when ApplicationWindow() is called, which then gives null.
  hvwin::SetApplicationHandle(12345);  // not a window
  QCOMPARE(hvwin::GetApplicationHandle(), 12345u);
  QCOMPARE(hvwin::ApplicationWindow(), nullptr);
  hvwin::SetApplicationHandle(before);
  // The offscreen screen has no taskbar; the height is never negative.
  QCOMPARE(hvwin::TaskbarHeight(&app), 0);
  QCOMPARE(hvwin::TaskbarHeight(), 0);
}

void TestPlatform::windowClassRegistry() {
  // Just two distinct addresses to register. The registry hands back the pointer, and the numbers
  // stored there are not looked at.
  static int first = 1, second = 2;
  const std::u16string name = u"tst.platform.class";
  QCOMPARE(hvwin::FindWindowClass(name), nullptr);
  QVERIFY(hvwin::RegisterWindowClass(name, &first));
  QCOMPARE(hvwin::FindWindowClass(name), static_cast<void*>(&first));
  QCOMPARE(hvwin::FindWindowClass(u"tst.platform.CLASS"), nullptr);  // exact name
  // Registering a name a second time succeeds and replaces the pointer; the first one is no longer
  // found.
  QVERIFY(hvwin::RegisterWindowClass(name, &second));
  QCOMPARE(hvwin::FindWindowClass(name), static_cast<void*>(&second));
  QVERIFY(hvwin::UnregisterWindowClass(name));
  // A name can be taken out once: the second call finds nothing and says so with false.
  QVERIFY(!hvwin::UnregisterWindowClass(name));
  QCOMPARE(hvwin::FindWindowClass(name), nullptr);
  QVERIFY(!hvwin::RegisterWindowClass(u"", &first));
}

void TestPlatform::openWebAddress_data() {
  QTest::addColumn<QString>("address");
  QTest::addColumn<QString>("opened");  // empty: refused, nothing opens
  QTest::newRow("http") << "http://pay.example.cn/page?a=1&b=%E4%B8%AD" << "http://pay.example.cn/page?a=1&b=%E4%B8%AD";
  QTest::newRow("https") << "https://pay.example.cn:8443/x" << "https://pay.example.cn:8443/x";
  // QUrl writes schemes in lower case, so the opened address differs from the one typed.
  QTest::newRow("upper-case scheme") << "HTTPS://pay.example.cn/" << "https://pay.example.cn/";
  QTest::newRow("no scheme") << "pay.example.cn/page?x=1" << "http://pay.example.cn/page?x=1";
  // Text before a lone colon could be taken for a scheme named localhost. Without "://" it is host
  // and port, and http is put in front.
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
  // "%of" is no valid escape, as "o" is not a hex digit, so the percent sign itself becomes %25.
  // The escapes in the first row are valid and stay as they are.
  QTest::newRow("content with a stray percent") << "http://127.0.0.1:41181/dkdj/api/scjy/yljk?content=50%off"
                                                << "http://127.0.0.1:41181/dkdj/api/scjy/yljk?content=50%25off";
}

void TestPlatform::openWebAddress() {
  QFETCH(QString, address);
  QFETCH(QString, opened);
  std::vector<QUrl> seen;
  // Takes the place of the desktop's browser: the test sees the URL that would be opened and
  // nothing is started.
  hvwin::SetWebAddressOpener([&](const QUrl& url) {
    seen.push_back(url);
    return true;
  });
  const bool ok = hvwin::OpenWebAddress(address);
  // Taken out before the checks, because a failing check returns at once and the opener holds a
  // reference to the local vector.
  hvwin::SetWebAddressOpener(nullptr);
  if (opened.isEmpty()) {
    QVERIFY(!ok);
    QVERIFY(seen.empty());
  } else {
    QVERIFY(ok);
    QCOMPARE(seen.size(), size_t(1));
    // The fully encoded form is compared, since the default form would decode some escapes and
    // hide a difference.
    QCOMPARE(seen[0].toString(QUrl::FullyEncoded), opened);
  }
}

void TestPlatform::gbkByteLength_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("bytes");
  QTest::newRow("empty") << QString() << 0;
  QTest::newRow("ascii") << "abc 123" << 7;
  QTest::newRow("chinese") << "经营所得" << 8;
  // 1 for A, 2 for 股, 4 for the digits and 2 for 年 make 9.
  QTest::newRow("mixed") << "A股2023年" << 9;
  QTest::newRow("line break") << "\r\n" << 2;
  QTest::newRow("full-width punctuation") << "，！" << 4;
}

void TestPlatform::gbkByteLength() {
  QFETCH(QString, text);
  QFETCH(int, bytes);
  QCOMPARE(hv::GbkByteLength(text), bytes);
}

void TestPlatform::gbkRoundTrip() {
  QCOMPARE(hv::ToGbk(QStringLiteral("中")), QByteArray("\xD6\xD0"));
  QCOMPARE(hv::FromGbk(QByteArray("\xBE\xAD\xD3\xAA")), QStringLiteral("经营"));
  const QString mixed = QStringLiteral("缴款 No.15-01 完成！");
  // ASCII, Chinese and full-width characters in one text must all survive the way to GBK bytes and
  // back.
  QCOMPARE(hv::FromGbkString(hv::ToGbkString(mixed)), mixed);
  const std::u16string wide = u"纳税人ABC";
  QCOMPARE(hv::ToWide(hv::FromWide(wide)), wide);
  QCOMPARE(hv::FromWide(wide), QStringLiteral("纳税人ABC"));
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
  const int r = hv::GbkCompare(a, b, ignoreCase);
  // Reduces the result to -1, 0 or 1, so this test relies on the sign alone: 5 gives 1 - 0 = 1 and
  // -5 gives 0 - 1 = -1.
  QCOMPARE((r > 0) - (r < 0), sign);
  // Swapping the texts must turn the sign round, otherwise a sort using this comparison would have
  // no consistent order.
  const int back = hv::GbkCompare(b, a, ignoreCase);
  QCOMPARE((back > 0) - (back < 0), -sign);
}

void TestPlatform::gbkCompareKeepsTrailBytes() {
  // Two double-byte characters whose trail bytes are 'a' and 'A': folding must not make them equal.
  const QString lower = hv::FromGbk(QByteArray("\x81\x61"));
  const QString upper = hv::FromGbk(QByteArray("\x81\x41"));
  // One character per byte pair. A decoder that failed on the pair could give two, and the
  // comparison below would then prove nothing.
  QCOMPARE(lower.size(), 1);
  QCOMPARE(upper.size(), 1);
  QVERIFY(lower != upper);
  // The trail bytes decide: 0x61 > 0x41. Folding byte by byte would turn 81 61 into 81 41 and
  // report the two as equal.
  QVERIFY(hv::GbkCompare(lower, upper, true) > 0);
}

void TestPlatform::gbkBackendsAgree() {
  const QString texts[] = {QStringLiteral("经营所得 A股2023年"), QStringLiteral("纳税人：张三，缴款￥1,234.50元！"),
                           QStringLiteral("\r\n\t~"), QStringLiteral("emoji \U0001F600 and \u00E9 are outside")};
  for (const QString& t : texts) {
    // The backend is a setting of the whole codec, so it goes back to Auto before any check can
    // end the test early.
    hv::SelectGbkBackend(hv::GbkBackend::Auto);
    const QByteArray qt = hv::ToGbk(t);
    const QString qtBack = hv::FromGbk(qt);
    hv::SelectGbkBackend(hv::GbkBackend::Iconv);
    const QByteArray ic = hv::ToGbk(t);
    const QString icBack = hv::FromGbk(ic);
    hv::SelectGbkBackend(hv::GbkBackend::Auto);
    // Compared as hex, so that a failure prints readable bytes.
    QCOMPARE(ic.toHex(), qt.toHex());
    QCOMPARE(icBack, qtBack);
  }
  // A character outside GBK is one '?' with either backend.
  hv::SelectGbkBackend(hv::GbkBackend::Iconv);
  // The emoji is two UTF-16 units, a surrogate pair, yet must give a single question mark and not
  // two.
  const QByteArray outside = hv::ToGbk(QStringLiteral("a\U0001F600b"));
  hv::SelectGbkBackend(hv::GbkBackend::Auto);
  QCOMPARE(outside, QByteArray("a?b"));
}

namespace {

// The bytes a fresh Qt converter gives, and the comparison made on them: what the codec answered
// before it kept a table.
QByteArray ConverterBytes(const QString& s) {
  if (s.isEmpty()) return {};
  // Stateless makes the encoder settle a high surrogate at the end of the text in this call
  // instead of holding it back for a next one.
  QStringEncoder enc("GBK", QStringConverter::Flag::Stateless);
  return enc.encode(s);
}

// Returns exactly -1, 0 or 1. The tests compare this number directly with GbkCompare's, so both
// must keep to these values.
int ConverterCompare(const QString& a, const QString& b, bool fold) {
  auto folded = [fold](QByteArray x) {
    for (qsizetype i = 0; fold && i < x.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(x[i]);
      // A lead byte: step over its trail byte, which may look like a letter. Bytes 81 61 61 fold
      // to 81 61 41, where just the last one is a real 'a'.
      if (c >= 0x81 && i + 1 < x.size()) {
        ++i;
        continue;
      }
      if (c >= 'a' && c <= 'z') x[i] = static_cast<char>(c - 'a' + 'A');
    }
    return x;
  };
  const QByteArray x = folded(ConverterBytes(a)), y = folded(ConverterBytes(b));
  // memcmp compares bytes as unsigned, so 0xD6 sorts after 0x7A even where char is signed.
  const int r = std::memcmp(x.constData(), y.constData(), size_t(std::min(x.size(), y.size())));
  if (r != 0) return r < 0 ? -1 : 1;
  // With the common part equal, the shorter text comes first.
  return x.size() == y.size() ? 0 : x.size() < y.size() ? -1 : 1;
}

// Whether Qt knows GBK depends on how it was built; an encoder for an unknown name is not valid.
bool QtHasGbk() { return QStringEncoder("GBK").isValid(); }

}  // namespace

void TestPlatform::gbkBytesAsTheConverterGives_data() {
  QTest::addColumn<QString>("text");
  QTest::newRow("ascii") << QStringLiteral("abc XYZ 0123 ~\t\r\n");
  // The NUL goes in through arg(); it must count as an ordinary byte and not end the text.
  QTest::newRow("nul inside") << QString(QStringLiteral("a%1b")).arg(QChar(0));
  QTest::newRow("chinese") << QStringLiteral("经营所得个人所得税");
  QTest::newRow("names") << QStringLiteral("张三 李四 欧阳修 司马光");
  QTest::newRow("full-width") << QStringLiteral("，。！？（）【】￥１２３ＡＢＣ");
  QTest::newRow("pinyin letters") << QStringLiteral("lǚ é ü ɑ");
  QTest::newRow("euro and latin-1") << QStringLiteral("€ é ÷ × ¤ §");
  QTest::newRow("rare han in gbk") << QStringLiteral("鑫犇淼焱垚");
  QTest::newRow("han outside gbk") << QStringLiteral("䶵 龥 \u9FA6 \u9FFF");
  QTest::newRow("thai and hangul") << QStringLiteral("ก한글");
  QTest::newRow("non-bmp") << QStringLiteral("a\U0001F600b\U00020000c");
  QTest::newRow("non-bmp only") << QStringLiteral("\U0001F600");
  // A string literal cannot name a lone surrogate by escape, hence arg() again.
  QTest::newRow("lone high surrogate inside") << QString(QStringLiteral("a%1b")).arg(QChar(0xD800));
  QTest::newRow("lone high surrogate at end") << QString(QStringLiteral("中%1")).arg(QChar(0xD83D));
  QTest::newRow("lone low surrogate") << QString(QStringLiteral("%1中")).arg(QChar(0xDC00));
  QTest::newRow("private use and specials") << QStringLiteral("\uE000\uE5E5\uFFFD\uFEFF\uFFFF");
  QTest::newRow("trail byte like a letter") << QStringLiteral("丂a丄A");  // 8140 61 8145 41
}

// The table the codec keeps must give exactly the converter's bytes, also for characters GBK
// cannot hold and for broken surrogates; comparisons and byte lengths follow those bytes.
void TestPlatform::gbkBytesAsTheConverterGives() {
  if (!QtHasGbk()) QSKIP("Qt has no GBK converter here; the codec uses iconv");
  QFETCH(QString, text);
  QCOMPARE(hv::ToGbk(text).toHex(), ConverterBytes(text).toHex());
  QCOMPARE(hv::GbkByteLength(text), int(ConverterBytes(text).size()));
  // Besides fixed texts, the text less its last unit and with one letter more, for the prefix
  // rule. Cutting a lone emoji leaves half a surrogate pair, so broken text gets compared too.
  const QString others[] = {QString(), QStringLiteral("A"), QStringLiteral("中"), QStringLiteral("张三"),
                            QStringLiteral("\U0001F600"), text.left(text.size() - 1), text + QStringLiteral("a")};
  for (const QString& o : others) {
    for (bool fold : {false, true}) {
      QCOMPARE(hv::GbkCompare(text, o, fold), ConverterCompare(text, o, fold));
      QCOMPARE(hv::GbkCompare(o, text, fold), ConverterCompare(o, text, fold));
    }
  }
}

void TestPlatform::gbkEveryBmpCharacterAsTheConverterGives() {
  if (!QtHasGbk()) QSKIP("Qt has no GBK converter here; the codec uses iconv");
  QString all;
  // char32_t, because a 16-bit counter would wrap from 0xFFFF to 0 and the loop would not end.
  for (char32_t u = 1; u < 0x10000; ++u) {
    // Surrogates are no characters by themselves, and a high one next to a low one in the joined
    // text would merge into one character.
    if (u >= 0xD800 && u <= 0xDFFF) continue;
    const QString one(QChar(static_cast<char16_t>(u)));
    all += one;
    // Names the character that differs, padded to four hex digits, such as U+00e9.
    if (hv::ToGbk(one) != ConverterBytes(one)) QFAIL(qPrintable(QStringLiteral("U+%1").arg(uint(u), 4, 16, QLatin1Char('0'))));
  }
  // Whole texts are their characters' bytes in a row: random runs of characters across the range.
  QCOMPARE(hv::ToGbk(all), ConverterBytes(all));
  // A fixed seed gives the same texts on every run, so a failure can be repeated.
  QRandomGenerator rng(15);
  for (int n = 0; n < 2000; ++n) {
    QString a, b;
    for (int i = int(rng.bounded(1, 8)); i > 0; --i) a += all[int(rng.bounded(all.size()))];
    // b starts with 0 up to all of a's characters and then gets 0 to 3 random ones. That yields
    // equal texts, prefixes and texts that part in the middle, which two independent random texts
    // would seldom do.
    b = a.left(int(rng.bounded(a.size() + 1)));
    for (int i = int(rng.bounded(0, 4)); i > 0; --i) b += all[int(rng.bounded(all.size()))];
    QCOMPARE(hv::ToGbk(a), ConverterBytes(a));
    // Odd rounds fold case, even rounds do not.
    QCOMPARE(hv::GbkCompare(a, b, n % 2), ConverterCompare(a, b, n % 2));
  }
}

// Creates a QApplication, which the widgets in these tests need.
QTEST_MAIN(TestPlatform)
#include "tst_platform.moc"
