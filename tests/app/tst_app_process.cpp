// hvhost as a person starts it: the built program, run offscreen with its command line.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QImage>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "app/hv_DataLock.h"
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
  // The day the fixture databases are made on, and the hosts started on them are told (--today).
  static constexpr const char* kToday = "2026-12-20";
  // Changes to the hosts' environment for one test: an empty value removes the variable.
  QHash<QString, QString> envChanges_;

  // hvhost offscreen with a home of its own, so that nothing reaches the real user's files.
  void Prepare(QProcess& p) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString home = tmp.filePath(QStringLiteral("home"));
    QDir().mkpath(home);
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (auto it = envChanges_.cbegin(); it != envChanges_.cend(); ++it) {
      if (it.value().isEmpty()) env.remove(it.key());
      else env.insert(it.key(), it.value());
    }
    p.setProcessEnvironment(env);
    // Relative paths of a host land in the test's own folder.
    p.setWorkingDirectory(tmp.path());
  }

  // A host that runs (interactive: real boxes) until told otherwise; true once `ready` holds.
  bool Launch(QProcess& p, const QStringList& args, const std::function<bool()>& ready) {
    Prepare(p);
    p.start(QStringLiteral(HV_HOST_PATH), args);
    if (!p.waitForStarted()) return false;
    return QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning || ready(); }, 180000) && p.state() == QProcess::Running;
  }
  static bool Ends(QProcess& p) { return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit; }
  static bool StderrSays(QProcess& p, QByteArray& seen, const QByteArray& text) {
    seen += p.readAllStandardError();
    return seen.contains(text);
  }
  static QString Ncc(const QString& data) { return data + QStringLiteral("/app/AppComs/Net/NetCommunication.ncc"); }
  static QStringList Leftovers(const QString& dir) {
    return QDir(dir).entryList({QStringLiteral("*.part*"), QStringLiteral("*-journal")}, QDir::Files);
  }

  // Runs hvhost to its end.
  Run Host(const QStringList& args, int fileSizeLimit = 0) {
    QProcess p;
    Prepare(p);
    if (fileSizeLimit > 0) {
      // A full disk as the host meets it: writes past the limit fail (EFBIG) instead of killing it.
      p.setChildProcessModifier([fileSizeLimit] {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit rl{rlim_t(fileSizeLimit), rlim_t(fileSizeLimit)};
        ::setrlimit(RLIMIT_FSIZE, &rl);
      });
    }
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

  QString Empty() {
    const QString path = tmp.filePath(QStringLiteral("empty.sqlite"));
    if (!QFileInfo::exists(path)) {
      QFile f(path);
      if (f.open(QIODevice::WriteOnly)) f.close();
    }
    return path;
  }
  // A real database of several pages, whole in its file.
  QString Whole() {
    const QString whole = tmp.filePath(QStringLiteral("whole.sqlite"));
    if (!QFileInfo::exists(whole)) {
      auto sim = hostsim::HostSim::Create(whole);
      hostsim::GenerateDemoData(*sim, 30);
      QSqlQuery(sim->Database()).exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
      QSqlQuery(sim->Database()).exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
    }
    return whole;
  }
  static QByteArray Bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // The first 4 KiB of a real database of several pages, as a full disk leaves it.
  QByteArray truncated_;
  QString Truncated() {
    const QString path = tmp.filePath(QStringLiteral("truncated.sqlite"));
    if (!QFileInfo::exists(path)) {
      truncated_ = Bytes(Whole()).left(4096);
      QFile f(path);
      if (f.open(QIODevice::WriteOnly)) f.write(truncated_);
    }
    return path;
  }

  // Files the host is given and must leave exactly as they were, with their bytes.
  QHash<QString, QByteArray> untouched_;
  // Runs statements on a file with a connection of the test's own; the first column of the last
  // statement's rows, one text per row (a failed statement gives its error).
  static QStringList Sql(const QString& db, const QStringList& statements, bool readOnly = false) {
    static int n = 0;
    const QString name = QStringLiteral("test-sql-%1").arg(++n);
    QStringList rows;
    {
      QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
      c.setDatabaseName(db);
      if (readOnly) c.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
      if (!c.open()) return {QStringLiteral("open failed: ") + c.lastError().text()};
      QSqlQuery q(c);
      for (const QString& sql : statements) {
        rows.clear();
        if (!q.exec(sql)) return {QStringLiteral("failed: ") + q.lastError().text()};
        while (q.next()) rows << q.value(0).toString();
      }
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
  }
  // A SQLite file of another program; made once, kept untouched.
  QString Foreign(const QString& name, const QStringList& statements) {
    const QString path = tmp.filePath(name);
    if (!QFileInfo::exists(path)) {
      Sql(path, statements);
      untouched_.insert(path, Bytes(path));
    }
    return path;
  }
  // A real database whose header is whole and one page inside is overwritten (the table of
  // persons' first page): only reading the pages finds it.
  QString PageDamaged() {
    const QString path = tmp.filePath(QStringLiteral("page-damaged.sqlite"));
    if (!QFileInfo::exists(path)) {
      QByteArray bytes = Bytes(Whole());
      const QStringList page = Sql(Whole(), {QStringLiteral("PRAGMA page_size")}, true);
      const QStringList root = Sql(Whole(), {QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'persons'")}, true);
      const int size = page.value(0).toInt(), at = (root.value(0).toInt() - 1) * size;
      if (size > 0 && at > 0 && at + size <= bytes.size()) bytes.replace(at, size, QByteArray(size, '\x5a'));
      QFile f(path);
      if (f.open(QIODevice::WriteOnly)) f.write(bytes);
      untouched_.insert(path, bytes);
    }
    return path;
  }
  // A FIFO at a path: a host that opened it to read would wait for a writer.
  QString Fifo(const QString& name) {
    const QString path = tmp.filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!QFileInfo::exists(path)) ::mkfifo(QFile::encodeName(path).constData(), 0644);
    return path;
  }
  static bool IsFifo(const QString& path) {
    struct stat sb {};
    return ::lstat(QFile::encodeName(path).constData(), &sb) == 0 && S_ISFIFO(sb.st_mode);
  }
  // Whether a process has a file open (among its descriptors).
  static bool HasOpen(qint64 pid, const QString& file) {
    const QString target = QFileInfo(file).canonicalFilePath();
    const QFileInfoList fds = QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    return std::any_of(fds.cbegin(), fds.cend(), [&](const QFileInfo& fd) { return fd.symLinkTarget() == target; });
  }

  static int Persons(const QString& db) {
    auto sim = hostsim::HostSim::Create(db);
    QSqlQuery q(sim->Database());
    return q.exec(QStringLiteral("SELECT COUNT(*) FROM persons")) && q.next() ? q.value(0).toInt() : -1;
  }

  // A demo database made on kToday with the given number of persons.
  QString FixtureDb(const QString& name, int persons) {
    const QString db = tmp.filePath(name);
    auto sim = hostsim::HostSim::Create(db);
    sim->SetToday(QDate::fromString(QLatin1String(kToday), Qt::ISODate));
    hostsim::GenerateDemoData(*sim, persons);
    return db;
  }

 private slots:
  void initTestCase() { QVERIFY(tmp.isValid()); }
  void cleanup() { envChanges_.clear(); }

  void screenshotsOfEveryView() {
    const QString db = FixtureDb(QStringLiteral("fixture.sqlite"), 40);
    const QString shots = tmp.filePath(QStringLiteral("shots"));
    const Run r = Host({QStringLiteral("--db"), db, QStringLiteral("--today"), QLatin1String(kToday), QStringLiteral("--data-dir"),
                        tmp.filePath(QStringLiteral("data")), QStringLiteral("--screenshot"), shots});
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

  // For launch timing: the first view's rows are shown, then the host ends by itself and says
  // how many; a view that comes up empty is said to be so at once (exit 3), not waited for.
  void exitAfterFirstView() {
    const QString db = FixtureDb(QStringLiteral("first-view.sqlite"), 20);
    const Run r = Host({QStringLiteral("--db"), db, QStringLiteral("--today"), QLatin1String(kToday), QStringLiteral("--data-dir"),
                        tmp.filePath(QStringLiteral("first-view-data")), QStringLiteral("--exit-after-first-view")});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY2(QRegularExpression(QStringLiteral("15-01-00-00: [1-9]\\d* rows")).match(r.out).hasMatch(), qPrintable(r.out));
    // Ten years on, nothing of the fixture falls in the default period.
    const Run empty = Host({QStringLiteral("--db"), db, QStringLiteral("--today"), QStringLiteral("2036-12-20"), QStringLiteral("--data-dir"),
                            tmp.filePath(QStringLiteral("first-view-data")), QStringLiteral("--exit-after-first-view")});
    QCOMPARE(empty.code, 3);
    QVERIFY2(empty.out.contains(QStringLiteral("15-01-00-00: 0 rows")), qPrintable(empty.out + empty.err));
    const Run badDay = Host({QStringLiteral("--today"), QStringLiteral("2027-02-30")});
    QCOMPARE(badDay.code, 2);
    QVERIFY2(badDay.err.contains(QStringLiteral("--today")), qPrintable(badDay.err));
    const Run help = Host({QStringLiteral("--help")});
    QCOMPARE(help.code, 0);
    QVERIFY(help.out.contains(QStringLiteral("--exit-after-first-view")));
    const Run both = Host({QStringLiteral("--exit-after-first-view"), QStringLiteral("--screenshot"), tmp.filePath(QStringLiteral("x"))});
    QCOMPARE(both.code, 2);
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

  // SIGTERM (the desktop ends the session) and SIGINT (Ctrl+C) end the host the normal way,
  // whatever it is doing: generating demo data, running, or showing a box before its main loop.
  void quitSignals_data() {
    QTest::addColumn<int>("sig");
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("code");
    for (int sig : {SIGTERM, SIGINT}) {
      const QByteArray name = sig == SIGTERM ? "SIGTERM" : "SIGINT";
      QTest::newRow(name + " running") << sig << "running" << 0;
      QTest::newRow(name + " start-up error box") << sig << "error box" << 1;
      QTest::newRow(name + " module warning box") << sig << "module box" << 0;
      QTest::newRow(name + " generating demo data") << sig << "generating" << 0;
    }
  }
  void quitSignals() {
    QFETCH(int, sig);
    QFETCH(QString, state);
    QFETCH(int, code);
    const QString data = tmp.filePath(QStringLiteral("signal-%1").arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-')));
    QStringList args{QStringLiteral("--data-dir"), data, QStringLiteral("--persons"), QStringLiteral("5")};
    QByteArray err;
    QProcess p;
    std::function<bool()> ready;
    if (state == QLatin1String("running")) {
      ready = [&] { return QFileInfo::exists(Ncc(data)); };
    } else if (state == QLatin1String("generating")) {
      // Far more persons than are made before the signal comes.
      args[3] = QStringLiteral("1000000");
      ready = [&] { return QFileInfo::exists(data + QStringLiteral("/demo.sqlite.part")); };
    } else if (state == QLatin1String("error box")) {
      // A file that is not a database: the start fails and says so in a box.
      args << QStringLiteral("--db") << Garbage();
      ready = [&] { return StderrSays(p, err, QFile::encodeName(Garbage())); };
    } else {
      // No module: the host runs and says so in a box.
      args << QStringLiteral("--module") << tmp.filePath(QStringLiteral("no/libmodule.so"));
      ready = [&] { return StderrSays(p, err, "libmodule.so"); };
    }
    QVERIFY2(Launch(p, args, ready), (err + p.readAllStandardError()).constData());
    if (state != QLatin1String("generating")) QTest::qWait(300);  // the box is up (a signal before it is honoured as well)
    QVERIFY(::kill(pid_t(p.processId()), sig) == 0);
    QVERIFY2(Ends(p), "the host did not end on the signal");
    QCOMPARE(p.exitCode(), code);
    // Ended the normal way: the lock of the data folder is gone with it, and so is what a
    // generation had begun.
    QVERIFY(!QFileInfo::exists(data + QStringLiteral("/hvhost.lock")));
    QCOMPARE(Leftovers(data), QStringList());
    if (state == QLatin1String("generating")) QVERIFY(!QFileInfo::exists(data + QStringLiteral("/demo.sqlite")));
  }

  // One data folder, one host: a second host there refuses, names the first and leaves its
  // network configuration alone; once the first has ended the folder is free again.
  void secondHostOnSameFolderRefuses() {
    const QString data = tmp.filePath(QStringLiteral("shared"));
    QProcess first;
    QVERIFY(Launch(first, {QStringLiteral("--data-dir"), data, QStringLiteral("--persons"), QStringLiteral("5")},
                   [&] { return QFileInfo::exists(Ncc(data)); }));
    QTest::qWait(200);
    QFile ncc(Ncc(data));
    QVERIFY(ncc.open(QIODevice::ReadOnly));
    const QByteArray config = ncc.readAll();
    ncc.close();
    const QDateTime written = QFileInfo(Ncc(data)).lastModified();
    const Run second = Host({QStringLiteral("--data-dir"), data, QStringLiteral("--screenshot"), tmp.filePath(QStringLiteral("x"))});
    QCOMPARE(second.code, 1);
    QVERIFY2(second.err.contains(QStringLiteral("进程号 %1").arg(first.processId())), qPrintable(second.err));
    QVERIFY2(second.err.contains(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))) ||
                 second.err.contains(QDate::currentDate().addDays(-1).toString(QStringLiteral("yyyy-MM-dd"))),
             qPrintable(second.err));
    QVERIFY(ncc.open(QIODevice::ReadOnly));
    QCOMPARE(ncc.readAll(), config);
    QCOMPARE(QFileInfo(Ncc(data)).lastModified(), written);
    first.terminate();
    QVERIFY(Ends(first));
    QCOMPARE(first.exitCode(), 0);
    const Run third = Host({QStringLiteral("--data-dir"), data, QStringLiteral("--screenshot"), tmp.filePath(QStringLiteral("x"))});
    QVERIFY2(third.code == 0, qPrintable(third.err));
  }

  // A start refused in a mode without a person at the window says why and ends: no box waits.
  void refusedFirstViewEndsWithoutABox() {
    const QString data = tmp.filePath(QStringLiteral("shared-first-view"));
    QProcess first;
    QVERIFY(Launch(first, {QStringLiteral("--data-dir"), data, QStringLiteral("--persons"), QStringLiteral("5")},
                   [&] { return QFileInfo::exists(Ncc(data)); }));
    const Run second = Host({QStringLiteral("--data-dir"), data, QStringLiteral("--exit-after-first-view")});
    QCOMPARE(second.code, 1);
    QVERIFY2(second.err.contains(QStringLiteral("进程号 %1").arg(first.processId())), qPrintable(second.err));
    first.terminate();
    QVERIFY(Ends(first));
  }

  // Without a usable home the host does not guess a place for its data (the standard folders
  // would then lie at the file system's root): it refuses and names --data-dir.
  void homeThatCannotHoldData_data() {
    QTest::addColumn<QString>("home");  // empty: unset
    QTest::newRow("unset") << QString();
    QTest::newRow("root") << QStringLiteral("/");
    QTest::newRow("a file") << QStringLiteral("FILE");
  }
  void homeThatCannotHoldData() {
    QFETCH(QString, home);
    if (home == QLatin1String("FILE")) {
      home = tmp.filePath(QStringLiteral("home-is-a-file"));
      QFile f(home);
      QVERIFY(f.open(QIODevice::WriteOnly));
    }
    const bool rootHadData = QFileInfo::exists(QStringLiteral("/.local/share/hvhost"));
    envChanges_ = {{QStringLiteral("HOME"), home}, {QStringLiteral("XDG_DATA_HOME"), QString()}, {QStringLiteral("XDG_CONFIG_HOME"), QString()}};
    const QString shots = tmp.filePath(QStringLiteral("home-shots-%1").arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-')));
    const Run r = Host({QStringLiteral("--persons"), QStringLiteral("3"), QStringLiteral("--screenshot"), shots});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(QStringLiteral("--data-dir")), qPrintable(r.err));
    QCOMPARE(QFileInfo::exists(QStringLiteral("/.local/share/hvhost")), rootHadData);
    QVERIFY(!QFileInfo::exists(shots));
    // Given a folder, the same host runs.
    const Run given = Host({QStringLiteral("--data-dir"), tmp.filePath(QStringLiteral("home-data")), QStringLiteral("--persons"),
                            QStringLiteral("3"), QStringLiteral("--screenshot"), shots});
    QVERIFY2(given.code == 0, qPrintable(given.err));
  }

  // A host that was killed leaves its lock file: the next host takes the folder over.
  void lockOfAKilledHostIsTakenOver() {
    const QString data = tmp.filePath(QStringLiteral("killed"));
    QProcess first;
    QVERIFY(Launch(first, {QStringLiteral("--data-dir"), data, QStringLiteral("--persons"), QStringLiteral("5")},
                   [&] { return QFileInfo::exists(Ncc(data)); }));
    first.kill();
    QVERIFY(first.waitForFinished(30000));
    QVERIFY(QFileInfo::exists(data + QStringLiteral("/hvhost.lock")));
    const Run next = Host({QStringLiteral("--data-dir"), data, QStringLiteral("--screenshot"), tmp.filePath(QStringLiteral("x"))});
    QVERIFY2(next.code == 0, qPrintable(next.err));
  }

  // Demo data that cannot be written (a full disk) leaves the previous database as it was and
  // no partial files; a killed generation's partial files are removed at the next start.
  void demoGenerationThatFailsKeepsTheDatabase() {
    const QString data = tmp.filePath(QStringLiteral("full"));
    const QString demo = data + QStringLiteral("/demo.sqlite");
    const QString shots = tmp.filePath(QStringLiteral("full-shots"));
    Run r = Host({QStringLiteral("--data-dir"), data, QStringLiteral("--persons"), QStringLiteral("3"), QStringLiteral("--screenshot"), shots});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(Persons(demo), 3);
    QFile f(demo);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    QVERIFY(before.size() < 1536 * 1024);
    r = Host({QStringLiteral("--data-dir"), data, QStringLiteral("--reset-demo"), QStringLiteral("--persons"), QStringLiteral("20000"),
              QStringLiteral("--screenshot"), shots},
             2 * 1024 * 1024);
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(QStringLiteral("演示数据未能生成")), qPrintable(r.err));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
    f.close();
    QCOMPARE(Leftovers(data), QStringList());
    QCOMPARE(Persons(demo), 3);
  }

  void killedGenerationLeavesNothingBehind() {
    const QString data = tmp.filePath(QStringLiteral("killed-gen"));
    QProcess p;
    QVERIFY(Launch(p, {QStringLiteral("--data-dir"), data, QStringLiteral("--persons"), QStringLiteral("100000")},
                   [&] { return QFileInfo::exists(data + QStringLiteral("/demo.sqlite.part")); }));
    p.kill();
    QVERIFY(p.waitForFinished(30000));
    QVERIFY(!Leftovers(data).isEmpty());
    QVERIFY(!QFileInfo::exists(data + QStringLiteral("/demo.sqlite")));
    const Run r = Host({QStringLiteral("--data-dir"), data, QStringLiteral("--persons"), QStringLiteral("4"), QStringLiteral("--screenshot"),
                        tmp.filePath(QStringLiteral("killed-shots"))});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(Leftovers(data), QStringList());
    QCOMPARE(Persons(data + QStringLiteral("/demo.sqlite")), 4);
    // The demo database is whole in its file: no log beside it after the host ended.
    QVERIFY(!QFileInfo::exists(data + QStringLiteral("/demo.sqlite-wal")) ||
            QFileInfo(data + QStringLiteral("/demo.sqlite-wal")).size() == 0);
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
    QTest::newRow("empty database file") << QStringList{"--db", Empty(), "--screenshot", tmp.filePath("x")} << 1 << "0 字节";
    QTest::newRow("truncated database") << QStringList{"--db", Truncated(), "--screenshot", tmp.filePath("x")} << 1 << "被截断";
    QTest::newRow("bad person count") << QStringList{"--persons", "many"} << 2 << "--persons";
    QTest::newRow("unknown option") << QStringList{"--colour"} << 2 << "--colour";
    QTest::newRow("option without value") << QStringList{"--db"} << 2 << "--db";
    QTest::newRow("option as the value of another") << QStringList{"--db", "--exit-after-first-view"} << 2 << "--db";
    // Not files: refused before anything reads them (a FIFO would hold the start for good).
    QTest::newRow("FIFO as --db") << QStringList{"--db", Fifo("fifo.sqlite"), "--screenshot", tmp.filePath("x")} << 1 << "命名管道";
    QTest::newRow("FIFO as the data folder's database")
        << QStringList{"--data-dir", tmp.filePath("fifo-data"), "--screenshot", tmp.filePath("x")} << 1 << "命名管道";
    Fifo(QStringLiteral("fifo-data/demo.sqlite"));
    QDir().mkpath(tmp.filePath(QStringLiteral("folder.sqlite")));
    QTest::newRow("folder as --db") << QStringList{"--db", tmp.filePath("folder.sqlite"), "--screenshot", tmp.filePath("x")} << 1 << "文件夹";
    QTest::newRow("device as --db") << QStringList{"--db", "/dev/null", "--screenshot", tmp.filePath("x")} << 1 << "设备";
    QTest::newRow("--db in a folder that does not exist")
        << QStringList{"--db", tmp.filePath("missing/dir/x.sqlite"), "--screenshot", tmp.filePath("x")} << 1 << tmp.filePath("missing/dir");
    // SQLite files that are not this host's, or damaged inside: never written into.
    const QString foreign = Foreign(QStringLiteral("foreign.sqlite"),
                                    {QStringLiteral("CREATE TABLE notes(id INTEGER PRIMARY KEY, text TEXT)"),
                                     QStringLiteral("INSERT INTO notes(text) VALUES('another program''s data')")});
    QTest::newRow("another program's database") << QStringList{"--db", foreign, "--screenshot", tmp.filePath("x")} << 1 << "不是本程序的数据库";
    const QString partial = Foreign(QStringLiteral("partial.sqlite"),
                                    {QStringLiteral("CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL)"),
                                     QStringLiteral("INSERT INTO meta VALUES('schema_version', '2')"),
                                     QStringLiteral("CREATE TABLE persons(key TEXT PRIMARY KEY, name TEXT)")});
    QTest::newRow("incomplete layout") << QStringList{"--db", partial, "--screenshot", tmp.filePath("x")} << 1 << "不完整";
    QTest::newRow("damage inside a page") << QStringList{"--db", PageDamaged(), "--screenshot", tmp.filePath("x")} << 1 << "已损坏";
  }
  void refusals() {
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, says);
    const Run r = Host(args);
    QCOMPARE(r.code, code);
    QVERIFY2(r.err.contains(says), qPrintable(r.err));
    // Files that are no usable database are left as they were.
    QFile g(Garbage());
    QVERIFY(g.open(QIODevice::ReadOnly));
    QCOMPARE(g.readAll(), QByteArray(kGarbage));
    QCOMPARE(QFileInfo(Empty()).size(), 0);
    QFile t(Truncated());
    QVERIFY(t.open(QIODevice::ReadOnly));
    QCOMPARE(t.readAll(), truncated_);
    QVERIFY(!QFileInfo::exists(Empty() + QStringLiteral("-wal")) && !QFileInfo::exists(Truncated() + QStringLiteral("-wal")));
    for (auto it = untouched_.cbegin(); it != untouched_.cend(); ++it) {
      QVERIFY2(Bytes(it.key()) == it.value(), qPrintable(it.key()));
      for (const char* suffix : {"-wal", "-shm", "-journal"}) QVERIFY2(!QFileInfo::exists(it.key() + QLatin1String(suffix)), suffix);
    }
    QVERIFY(IsFifo(Fifo(QStringLiteral("fifo.sqlite"))) && IsFifo(Fifo(QStringLiteral("fifo-data/demo.sqlite"))));
    QVERIFY(!QFileInfo::exists(tmp.filePath(QStringLiteral("missing"))));
  }

  // A database that is gone leaves its log behind (a host killed, then the file deleted): the
  // next start's new demo data must not get the old log applied to it.
  void leftoverLogOfADeletedDatabase() {
    const QString data = tmp.filePath(QStringLiteral("left-log"));
    const QString demo = data + QStringLiteral("/demo.sqlite");
    const QStringList args{QStringLiteral("--data-dir"), data, QStringLiteral("--persons"), QStringLiteral("5"), QStringLiteral("--today"),
                           QLatin1String(kToday)};
    QProcess first;
    QVERIFY(Launch(first, args, [&] { return QFileInfo::exists(Ncc(data)); }));
    // Payments of the running host: committed into its log (the host keeps the log open, so
    // this connection's close does not fold it into the file).
    const QStringList paid = Sql(demo, {QStringLiteral("UPDATE pay_orders SET state = 1"), QStringLiteral("UPDATE tax_items SET status = 1"),
                                        QStringLiteral("INSERT INTO pay_orders(ticket, state) VALUES('FROM-THE-OLD-LOG', 1)"),
                                        QStringLiteral("SELECT count(*) FROM pay_orders WHERE state = 1")});
    QVERIFY2(paid.value(0).toInt() > 1, qPrintable(paid.join(' ')));
    first.kill();
    QVERIFY(first.waitForFinished(30000));
    QVERIFY(QFileInfo(demo + QStringLiteral("-wal")).size() > 0);
    QVERIFY(QFile::remove(demo));

    const Run r = Host(args + QStringList{QStringLiteral("--screenshot"), tmp.filePath(QStringLiteral("left-log-shots"))});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(Sql(demo, {QStringLiteral("PRAGMA integrity_check")}, true), QStringList{QStringLiteral("ok")});
    QCOMPARE(Sql(demo, {QStringLiteral("SELECT count(*) FROM pay_orders WHERE ticket = 'FROM-THE-OLD-LOG'")}, true), QStringList{"0"});
    // The same data as a new generation on that day gives: nothing paid that it does not pay.
    const QString fresh = FixtureDb(QStringLiteral("left-log-fresh.sqlite"), 5);
    const QString states = QStringLiteral("SELECT group_concat(n) FROM (SELECT state || ':' || count(*) AS n FROM pay_orders GROUP BY state"
                                          " UNION ALL SELECT 'item' || status || ':' || count(*) FROM tax_items GROUP BY status)");
    QCOMPARE(Sql(demo, {states}, true), Sql(fresh, {states}, true));
  }

  // A lock file that is a link: neither its target nor a file at a dangling link's end is
  // written; the host says why and does not start.
  void lockFileThatIsALink_data() {
    QTest::addColumn<bool>("targetExists");
    QTest::newRow("link to a file") << true;
    QTest::newRow("dangling link") << false;
  }
  void lockFileThatIsALink() {
    QFETCH(bool, targetExists);
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
    const QString data = tmp.filePath(QStringLiteral("linked-lock-") + tag);
    const QString victim = tmp.filePath(QStringLiteral("victim-") + tag + QStringLiteral(".txt"));
    const QByteArray text("a file of the user's own\n");
    QVERIFY(QDir().mkpath(data));
    if (targetExists) {
      QFile v(victim);
      QVERIFY(v.open(QIODevice::WriteOnly) && v.write(text) == text.size());
    }
    QVERIFY(QFile::link(victim, data + QStringLiteral("/hvhost.lock")));
    const Run r = Host({QStringLiteral("--data-dir"), data, QStringLiteral("--persons"), QStringLiteral("3"), QStringLiteral("--screenshot"),
                        tmp.filePath(QStringLiteral("linked-lock-shots"))});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(QStringLiteral("符号链接")), qPrintable(r.err));
    QCOMPARE(QFileInfo::exists(victim), targetExists);
    if (targetExists) QCOMPARE(Bytes(victim), text);
    QVERIFY(QFileInfo(data + QStringLiteral("/hvhost.lock")).isSymLink());
    QVERIFY(!QFileInfo::exists(data + QStringLiteral("/demo.sqlite")));
  }

  // A full disk at the start: the lock file's text cannot be written, and no empty lock file
  // stays behind.
  void lockFileOnAFullDisk() {
    const QString data = tmp.filePath(QStringLiteral("full-at-lock"));
    const Run r = Host({QStringLiteral("--data-dir"), data, QStringLiteral("--persons"), QStringLiteral("3"), QStringLiteral("--screenshot"),
                        tmp.filePath(QStringLiteral("full-at-lock-shots"))},
                       1);
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(QStringLiteral("无法写入锁文件")), qPrintable(r.err));
    QVERIFY(QFileInfo::exists(data));
    QVERIFY(!QFileInfo::exists(data + QStringLiteral("/hvhost.lock")));
  }

  // Two hosts started at the same moment: the second finds the folder locked before the first
  // has written who it is, and still names it. Here this test is the first: it locks the file
  // as a host does and writes its text only once the second host has the file open.
  void hostRefusedAtTheSameMomentNamesTheFirst() {
    const QString data = tmp.filePath(QStringLiteral("same-moment"));
    const QString lock = data + QStringLiteral("/hvhost.lock");
    QVERIFY(QDir().mkpath(data));
    const int fd = ::open(QFile::encodeName(lock).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0);
    auto closeLock = qScopeGuard([&] {
      ::unlink(QFile::encodeName(lock).constData());
      ::close(fd);
    });
    QVERIFY(::flock(fd, LOCK_EX | LOCK_NB) == 0);
    QProcess second;
    Prepare(second);
    second.start(QStringLiteral(HV_HOST_PATH), {QStringLiteral("--data-dir"), data, QStringLiteral("--screenshot"), tmp.filePath(QStringLiteral("x"))});
    QVERIFY(second.waitForStarted());
    QVERIFY(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning || HasOpen(second.processId(), lock); }, 120000));
    const qint64 pid = QCoreApplication::applicationPid();
    const QByteArray text = QStringLiteral("%1\n%2\n2026-12-20 08:00:00\n").arg(pid).arg(hvhost::TDataFolderLock::StartTicks(pid)).toUtf8();
    QCOMPARE(::pwrite(fd, text.constData(), size_t(text.size()), 0), ssize_t(text.size()));
    QVERIFY(second.state() == QProcess::NotRunning || second.waitForFinished(60000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 1);
    const QString err = QString::fromUtf8(second.readAllStandardError());
    QVERIFY2(err.contains(QStringLiteral("进程号 %1，自 2026-12-20 08:00:00 起运行").arg(pid)), qPrintable(err));
    QCOMPARE(Bytes(lock), text);
  }
};

QTEST_MAIN(TestAppProcess)
#include "tst_app_process.moc"
