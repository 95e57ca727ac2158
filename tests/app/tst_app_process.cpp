// hvhost as a person starts it: the built program, run offscreen with its command line.
#include <QImage>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "hostsim/HostSim.h"

namespace {

struct Run {
  int code = -1;
  QString out, err;
};

}  // namespace

class TestAppProcess : public QObject {
  Q_OBJECT
  QTemporaryDir tmp;

  // Runs hvhost offscreen with a home of its own, so that nothing reaches the real user's files.
  Run Host(const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString home = tmp.filePath(QStringLiteral("home"));
    QDir().mkpath(home);
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(HV_HOST_PATH), args);
    Run r;
    if (!p.waitForFinished(240000)) {
      p.kill();
      p.waitForFinished();
      r.err = QStringLiteral("timed out");
      return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
  }

  static constexpr const char* kGarbage = "not a database, only text";
  QString Garbage() {
    const QString path = tmp.filePath(QStringLiteral("garbage.sqlite"));
    if (!QFileInfo::exists(path)) {
      QFile f(path);
      if (f.open(QIODevice::WriteOnly)) f.write(kGarbage);
    }
    return path;
  }

  static int Persons(const QString& db) {
    auto sim = hostsim::HostSim::Create(db);
    QSqlQuery q(sim->Database());
    return q.exec(QStringLiteral("SELECT COUNT(*) FROM persons")) && q.next() ? q.value(0).toInt() : -1;
  }

 private slots:
  void initTestCase() { QVERIFY(tmp.isValid()); }

  void screenshotsOfEveryView() {
    const QString db = tmp.filePath(QStringLiteral("fixture.sqlite"));
    {
      auto sim = hostsim::HostSim::Create(db);
      const int year = QDate::currentDate().year();
      sim->SetDefaultPeriod(QStringLiteral("%1-01").arg(year), QStringLiteral("%1-12").arg(year));
      hostsim::GenerateDemoData(*sim, 40);
    }
    const QString shots = tmp.filePath(QStringLiteral("shots"));
    const Run r = Host({QStringLiteral("--db"), db, QStringLiteral("--data-dir"), tmp.filePath(QStringLiteral("data")),
                        QStringLiteral("--screenshot"), shots});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    const QStringList names{"15-01-00-00", "15-02-00-00", "15-03-00-00", "15-04-00-00", "15-05-00-00", "payorders"};
    for (const QString& n : names) {
      const QImage img(shots + QLatin1Char('/') + n + QStringLiteral(".png"));
      QVERIFY2(!img.isNull(), qPrintable(n + QLatin1Char(' ') + r.err));
      QVERIFY(img.width() >= 600 && img.height() >= 400);
      QString dest = qEnvironmentVariable("HV_TEST_OUTPUT");
      if (!dest.isEmpty()) {
        QDir().mkpath(dest + QStringLiteral("/app"));
        img.save(dest + QStringLiteral("/app/") + n + QStringLiteral(".png"));
      }
    }
    QVERIFY(QFileInfo::exists(tmp.filePath(QStringLiteral("data/app/AppComs/Net/NetCommunication.ncc"))));
  }

  void demoDatabaseInUserDataDirectory() {
    const QString shots = tmp.filePath(QStringLiteral("demo-shots"));
    Run r = Host({QStringLiteral("--persons"), QStringLiteral("5"), QStringLiteral("--screenshot"), shots});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    const QString demo = tmp.filePath(QStringLiteral("home/.local/share/hvhost/demo.sqlite"));
    QVERIFY2(QFileInfo::exists(demo), qPrintable(r.err));
    QCOMPARE(Persons(demo), 5);
    // A second start keeps the data; --reset-demo makes it anew.
    r = Host({QStringLiteral("--persons"), QStringLiteral("8"), QStringLiteral("--screenshot"), shots});
    QCOMPARE(r.code, 0);
    QCOMPARE(Persons(demo), 5);
    r = Host({QStringLiteral("--reset-demo"), QStringLiteral("--persons"), QStringLiteral("8"), QStringLiteral("--screenshot"), shots});
    QCOMPARE(r.code, 0);
    QCOMPARE(Persons(demo), 8);
    QVERIFY(!QFileInfo::exists(demo + QStringLiteral(".part")));
  }

  // A person's session ended by the desktop (SIGTERM): the host quits the normal way.
  void quitsOnTerminate() {
    const QString data = tmp.filePath(QStringLiteral("session"));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), tmp.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(HV_HOST_PATH), {QStringLiteral("--data-dir"), data, QStringLiteral("--persons"), QStringLiteral("5")});
    QVERIFY(p.waitForStarted());
    const QString ncc = data + QStringLiteral("/app/AppComs/Net/NetCommunication.ncc");
    QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(ncc) || p.state() == QProcess::NotRunning; }, 120000));
    QVERIFY2(p.state() == QProcess::Running, p.readAllStandardError().constData());
    QTest::qWait(500);
    p.terminate();
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
  }

  void refusals_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("says");
    const QString missing = tmp.filePath(QStringLiteral("no/libhvScjyPayTaxReceiptsView.so"));
    QTest::newRow("missing module") << QStringList{"--module", missing, "--screenshot", tmp.filePath("x")} << 1 << missing;
    QTest::newRow("module without exports") << QStringList{"--module", HV_HOSTSIM_PATH, "--screenshot", tmp.filePath("x")} << 1
                                            << "ShowScjyPayTaxReceiptsView";
    QTest::newRow("not a database") << QStringList{"--db", Garbage(), "--screenshot", tmp.filePath("x")} << 1 << Garbage();
    QTest::newRow("bad person count") << QStringList{"--persons", "many"} << 2 << "--persons";
    QTest::newRow("unknown option") << QStringList{"--colour"} << 2 << "--colour";
    QTest::newRow("option without value") << QStringList{"--db"} << 2 << "--db";
  }
  void refusals() {
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, says);
    const Run r = Host(args);
    QCOMPARE(r.code, code);
    QVERIFY2(r.err.contains(says), qPrintable(r.err));
    // A file that is not a database is left as it was.
    QFile g(Garbage());
    QVERIFY(g.open(QIODevice::ReadOnly));
    QCOMPARE(g.readAll(), QByteArray(kGarbage));
  }
};

QTEST_MAIN(TestAppProcess)
#include "tst_app_process.moc"
