// The web-address opener: what counts as a scheme, and why an address is not opened.
#include <QTest>
#include <QUrl>
#include <vector>

#include "platform/win/hv_Win.h"

using hvwin::TWebOpenResult;
// Lets the enum be a column type in the test data. It has to stand at global scope, ahead of the
// first addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(TWebOpenResult)

class TestPlatformWeb : public QObject {
  Q_OBJECT

 private slots:
  // Runs after every row, also when a check has failed, so no opener outlives the local variables
  // it refers to.
  void cleanup() { hvwin::SetWebAddressOpener(nullptr); }

  // Only a leading [A-Za-z][A-Za-z0-9+.-]* followed by "://" is a scheme; a "://" further on is
  // part of the address (typically of the host's content text).
  void schemeIsOnlyALeadingName_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<TWebOpenResult>("result");
    QTest::addColumn<QString>("opened");
    QTest::newRow("content holding ://") << "127.0.0.1:8080/dkdj/api/scjy/yljkPage?content=a://b" << TWebOpenResult::Opened
                                          << "http://127.0.0.1:8080/dkdj/api/scjy/yljkPage?content=a://b";
    // What stands before the "://" contains a colon, a slash and a question mark, none of which a
    // scheme name may hold.
    QTest::newRow("named host, content holding ://") << "localhost:8080/p?content=ftp://x" << TWebOpenResult::Opened
                                                      << "http://localhost:8080/p?content=ftp://x";
    QTest::newRow("https with :// in the content") << "https://pay.example.cn/p?u=file:///etc" << TWebOpenResult::Opened
                                                    << "https://pay.example.cn/p?u=file:///etc";
    QTest::newRow("scheme with digits, plus, dot, dash") << "a1+b.c-d://x" << TWebOpenResult::SchemeRefused << "";
    QTest::newRow("file") << "file:///etc/passwd" << TWebOpenResult::SchemeRefused << "";
    QTest::newRow("upper-case other scheme") << "FTP://files.example.cn/" << TWebOpenResult::SchemeRefused << "";
    QTest::newRow("no letter first: no scheme, read as http") << "1ab.example.cn:81/x://y" << TWebOpenResult::Opened
                                                              << "http://1ab.example.cn:81/x://y";
    // With http put in front, "mailto" becomes the user, "a" the password and the rest the host.
    // It is not refused as a scheme, yet it is not opened either.
    QTest::newRow("lone colon: user and password") << "mailto:a@example.cn" << TWebOpenResult::NotOpened << "";
    // Read as host and port, "alert(1)" is no port number, so no valid URL results.
    QTest::newRow("lone colon: no port") << "javascript:alert(1)" << TWebOpenResult::NotOpened << "";
    // Nothing stands before the colon, so the host is empty.
    QTest::newRow("empty server address") << ":0/dkdj/api/scjy/yljkPage?content=t" << TWebOpenResult::NotOpened << "";
  }
  void schemeIsOnlyALeadingName() {
    QFETCH(QString, address);
    QFETCH(TWebOpenResult, result);
    QFETCH(QString, opened);
    std::vector<QUrl> seen;
    hvwin::SetWebAddressOpener([&](const QUrl& url) {
      seen.push_back(url);
      return true;
    });
    QCOMPARE(hvwin::OpenWebAddressChecked(address), result);
    // The plain call must agree with the checked one. Both really ask the opener, hence two URLs
    // seen for an address that opens and none for the others.
    QCOMPARE(hvwin::OpenWebAddress(address), result == TWebOpenResult::Opened);
    if (opened.isEmpty()) {
      QVERIFY(seen.empty());
    } else {
      QCOMPARE(seen.size(), size_t(2));
      QCOMPARE(seen[0].toString(), opened);
    }
  }

  // A desktop that cannot start anything for a good address is no refusal.
  void handlerThatFailsIsNotARefusal() {
    int asked = 0;
    // Stands for a desktop that accepts the request but cannot start a program.
    hvwin::SetWebAddressOpener([&](const QUrl&) {
      ++asked;
      return false;
    });
    QCOMPARE(hvwin::OpenWebAddressChecked(QStringLiteral("http://pay.example.cn/")), TWebOpenResult::NotOpened);
    // The opener was reached, and just once: a failure is not tried again.
    QCOMPARE(asked, 1);
  }
};

// No widgets are used here, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestPlatformWeb)
#include "tst_platform_web.moc"
