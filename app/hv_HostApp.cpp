#include "app/hv_HostApp.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCommandLineParser>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QPointer>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QEventLoop>
#include <QTranslator>
#include <QXmlStreamWriter>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/hv_DataLock.h"
#include "app/hv_MainWindow.h"
#include "app/hv_PayServer.h"
#include "hostsim/HostSim.h"
#include "platform/win/hv_Win.h"

namespace hvhost {

namespace {

constexpr const char* kCommunication = "GRSDSFSJSCOMMUNICATION";
constexpr int kMaxPersons = 1000000;

QString WithSep(const QString& dir) { return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/'); }
QString Absolute(const QString& p) { return QFileInfo(p).absoluteFilePath(); }
QString Native(const QString& p) { return QDir::toNativeSeparators(p); }

// A database is built beside its place under this name and moved in when complete.
QString PartOf(const QString& db) { return db + QStringLiteral(".part"); }

constexpr const char* kJournalSuffixes[] = {"-wal", "-shm", "-journal"};

void RemoveDatabaseFiles(const QString& db) {
  QFile::remove(db);
  for (const char* suffix : kJournalSuffixes) QFile::remove(db + QLatin1String(suffix));
}

// Removes the log files at a database's name before another file is moved there: SQLite would
// apply them to the new file, which they do not belong to. False (with why) when one stays.
bool RemoveJournalsAt(const QString& db, bool databaseWasThere, QString& error) {
  for (const char* suffix : kJournalSuffixes) {
    const QString f = db + QLatin1String(suffix);
    const QByteArray native = QFile::encodeName(f);
    struct stat sb {};
    if (::lstat(native.constData(), &sb) != 0) continue;
    if (::unlink(native.constData()) != 0) {
      error = QStringLiteral("无法删除“%1”（%2）：它会被当作新数据库的日志。演示数据未启用，请先删除它。")
                  .arg(Native(f), QString::fromLocal8Bit(strerror(errno)));
      return false;
    }
    if (!databaseWasThere)
      qWarning().noquote() << QStringLiteral("已删除遗留的日志文件“%1”：它所属的数据库文件已不存在。").arg(Native(f));
  }
  return true;
}

quint32 BigEndian32(const QByteArray& b, int at) {
  return (quint32(uchar(b[at])) << 24) | (quint32(uchar(b[at + 1])) << 16) | (quint32(uchar(b[at + 2])) << 8) | quint32(uchar(b[at + 3]));
}

// What stands at a path that is no regular file (empty: a regular file, or nothing at all).
QString NotAFile(const struct stat& sb) {
  if (S_ISREG(sb.st_mode)) return QString();
  if (S_ISDIR(sb.st_mode)) return QStringLiteral("这是一个文件夹，不是数据库文件");
  if (S_ISFIFO(sb.st_mode)) return QStringLiteral("这是一个命名管道，不是数据库文件");
  if (S_ISCHR(sb.st_mode) || S_ISBLK(sb.st_mode)) return QStringLiteral("这是一个设备，不是数据库文件");
  return QStringLiteral("这不是普通文件");
}

// Why a file cannot be the database, read from its header without opening it as one (that
// would write to it); empty when it looks like one. Opened without waiting, so that a FIFO put
// in its place cannot hold up the start.
QString DamageOf(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return QStringLiteral("无法读取：%1").arg(QString::fromLocal8Bit(strerror(errno)));
  struct stat sb {};
  const QString notAFile = ::fstat(fd, &sb) == 0 ? NotAFile(sb) : QStringLiteral("无法读取");
  QFile f;
  if (!notAFile.isEmpty() || !f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return notAFile.isEmpty() ? QStringLiteral("无法读取：%1").arg(f.errorString()) : notAFile;
  }
  const qint64 size = f.size();
  if (size == 0) return QStringLiteral("文件为空（0 字节）");
  const QByteArray head = f.read(100);
  if (head.size() < 100 || !head.startsWith(QByteArray("SQLite format 3\0", 16))) return QStringLiteral("不是 SQLite 数据库文件");
  quint32 page = (quint32(uchar(head[16])) << 8) | quint32(uchar(head[17]));
  if (page == 1) page = 65536;
  if (page < 512 || (page & (page - 1)) != 0) return QStringLiteral("文件头已损坏");
  if (size % page != 0) return QStringLiteral("文件已损坏（长度 %1 字节不是页大小 %2 的整数倍）").arg(size).arg(page);
  // The page count in the header is valid when its check number matches the change counter.
  const quint32 pages = BigEndian32(head, 28);
  if (BigEndian32(head, 92) == BigEndian32(head, 24) && pages > 0 && qint64(pages) * page > size &&
      !QFileInfo::exists(path + QStringLiteral("-wal")))
    return QStringLiteral("文件已损坏（被截断：应有 %1 字节，实有 %2 字节）").arg(qint64(pages) * page).arg(size);
  return QString();
}

// Why the user's own folders cannot hold the host's data (empty: they can). Without a home the
// standard locations fall back to the file system's root, where nothing of ours belongs.
QString UserDirectoryProblem() {
  const QString home = qEnvironmentVariable("HOME");
  if (home.isEmpty() || !QDir::isAbsolutePath(home) || QDir::cleanPath(home) == QLatin1String("/"))
    return QStringLiteral("无法确定用户数据目录（环境变量 HOME 未设置或指向根目录）。请用 --data-dir 指定数据目录。");
  return QString();
}

bool LooksDamaged(const QString& sqliteError) {
  return sqliteError.contains(QLatin1String("malformed"), Qt::CaseInsensitive) ||
         sqliteError.contains(QLatin1String("not a database"), Qt::CaseInsensitive);
}

}  // namespace

QString UsageText() {
  return QStringLiteral(
      "用法: hvhost [选项]\n"
      "  --db PATH          打开指定的数据库（不存在时生成演示数据）\n"
      "  --reset-demo       重新生成演示数据\n"
      "  --persons N        演示数据的人数，1 到 1000000（默认 300）\n"
      "  --module PATH      从指定文件加载缴款模块（默认与程序同目录）\n"
      "  --data-dir DIR     用户数据目录（默认为系统的用户数据目录）\n"
      "  --today YYYY-MM-DD 替代主机的“今天”：演示数据、默认所属期和服务器日期以此为准（默认为本机日期）\n"
      "  --screenshot DIR   在屏幕外打开每个视图，保存截图后退出\n"
      "  --exit-after-first-view\n"
      "                     打开第一个视图，列表显示数据后立即退出（退出码 0；列表为空时为 3），用于测量启动时间\n"
      "  --help             显示本说明\n");
}

bool ParseOptions(const QStringList& args, THostOptions& out, QString& error) {
  const QCommandLineOption db(QStringLiteral("db"), QString(), QStringLiteral("PATH"));
  const QCommandLineOption module(QStringLiteral("module"), QString(), QStringLiteral("PATH"));
  const QCommandLineOption dataDir(QStringLiteral("data-dir"), QString(), QStringLiteral("DIR"));
  const QCommandLineOption screenshot(QStringLiteral("screenshot"), QString(), QStringLiteral("DIR"));
  const QCommandLineOption persons(QStringLiteral("persons"), QString(), QStringLiteral("N"));
  const QCommandLineOption today(QStringLiteral("today"), QString(), QStringLiteral("YYYY-MM-DD"));
  const QCommandLineOption exitAfterFirstView(QStringLiteral("exit-after-first-view"));
  const QCommandLineOption resetDemo(QStringLiteral("reset-demo"));
  const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
  const QList<QCommandLineOption> withValue{db, module, dataDir, screenshot, persons, today};
  const QList<QCommandLineOption> flags{exitAfterFirstView, resetDemo, help};
  QCommandLineParser parser;
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  parser.addOptions(withValue);
  parser.addOptions(flags);

  // The option an argument names ("--db=x" names "db", "-h" names "h"); empty for other arguments.
  auto nameOf = [](const QString& a) {
    if (a.size() < 2 || !a.startsWith(QLatin1Char('-'))) return QString();
    const QString n = a.mid(a.startsWith(QLatin1String("--")) ? 2 : 1);
    return n.left(n.indexOf(QLatin1Char('=')));
  };
  auto among = [](const QList<QCommandLineOption>& list, const QString& name) {
    return std::any_of(list.cbegin(), list.cend(), [&](const QCommandLineOption& o) { return o.names().contains(name); });
  };
  // Our own texts for what the parser refuses, and one rule it lacks: it takes whatever follows
  // an option as its value, another option included.
  for (int i = 0; i < args.size() && args[i] != QLatin1String("--"); ++i) {
    const QString& a = args[i];
    const QString name = nameOf(a);
    if (name.isEmpty()) continue;
    const bool inlineValue = a.contains(QLatin1Char('='));
    // One dash is for -h alone.
    const bool longForm = a.startsWith(QLatin1String("--")) || name == QLatin1String("h");
    if (!longForm || (!among(withValue, name) && (!among(flags, name) || inlineValue))) {
      error = QStringLiteral("未知的选项“%1”。").arg(a);
      return false;
    }
    if (!among(withValue, name) || inlineValue) continue;
    if (i + 1 == args.size()) {
      error = QStringLiteral("选项 %1 缺少参数。").arg(a);
      return false;
    }
    if (args[i + 1].startsWith(QLatin1Char('-'))) {
      error = QStringLiteral("选项 %1 缺少参数：其后的“%2”以“-”开头，按选项处理（这样的参数请写成 %1=%2）。").arg(a, args[i + 1]);
      return false;
    }
    ++i;
  }
  if (!parser.parse(QStringList{QStringLiteral("hvhost")} + args)) {
    error = QStringLiteral("命令行无法解析：%1").arg(parser.errorText());
    return false;
  }
  if (!parser.positionalArguments().isEmpty()) {
    error = QStringLiteral("未知的选项“%1”。").arg(parser.positionalArguments().first());
    return false;
  }
  for (const QCommandLineOption& o : withValue) {
    for (const QString& v : parser.values(o)) {
      if (v.isEmpty()) {
        error = QStringLiteral("选项 --%1 的参数为空。").arg(o.names().first());
        return false;
      }
    }
  }
  if (parser.isSet(db)) out.dbPath = Absolute(parser.value(db));
  if (parser.isSet(module)) out.modulePath = Absolute(parser.value(module));
  if (parser.isSet(dataDir)) out.dataDir = Absolute(parser.value(dataDir));
  if (parser.isSet(screenshot)) out.screenshotDir = Absolute(parser.value(screenshot));
  if (parser.isSet(persons)) {
    const QString v = parser.value(persons);
    bool ok = false;
    const int n = v.toInt(&ok);
    if (!ok || n < 1 || n > kMaxPersons) {
      error = QStringLiteral("--persons 需要 1 到 %1 之间的整数，收到“%2”。").arg(kMaxPersons).arg(v);
      return false;
    }
    out.persons = n;
  }
  if (parser.isSet(today)) {
    const QString v = parser.value(today);
    const QDate d = QDate::fromString(v, QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid() || d.year() < 1901 || d.year() > 2099) {
      error = QStringLiteral("--today 需要 1901 到 2099 年之间的日期，格式为 YYYY-MM-DD，收到“%1”。").arg(v);
      return false;
    }
    out.today = d;
  }
  out.exitAfterFirstView = out.exitAfterFirstView || parser.isSet(exitAfterFirstView);
  out.resetDemo = out.resetDemo || parser.isSet(resetDemo);
  out.help = out.help || parser.isSet(help);
  return true;
}

THostApp::THostApp(THostOptions options) : opt_(std::move(options)) {}

THostApp::~THostApp() { Shutdown(); }

QString THostApp::ModulePath() const {
  return opt_.modulePath.isEmpty() ? TModuleLibrary::DefaultPath() : opt_.modulePath;
}

QString THostApp::NetConfigPath() const { return appDir_ + QStringLiteral("AppComs/Net/NetCommunication.ncc"); }

QString THostApp::ServiceLibraryPath() const {
  // The service library is the shared object that holds the substitute host.
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&hostsim::GenerateDemoData), &info) && info.dli_fname)
    return Absolute(QFile::decodeName(info.dli_fname));
  return QString();
}

QString THostApp::AgentName() const {
  if (!sim_) return QString();
  QSqlQuery q(sim_->Database());
  q.prepare(QStringLiteral("SELECT name FROM agents WHERE nsr_id = ?"));
  q.addBindValue(sim_->CurrentAgent());
  if (q.exec() && q.next()) return q.value(0).toString();
  return QString();
}

// Demo data built into a new database file at path: complete and alone in its file (no -wal
// beside it) and closed, or nothing left at all.
bool THostApp::GenerateInto(const QString& path, QString& error) {
  RemoveDatabaseFiles(path);
  bool ok = false;
  QString why;
  // Built in a thread of its own (with its own connection) while this thread's event loop
  // runs, so that a quit signal is heard during a long generation.
  QThread* worker = QThread::create([&] {
    auto gen = hostsim::HostSim::Create(path);
    if (!gen->DatabaseError().isEmpty()) {
      why = QStringLiteral("无法创建演示数据库“%1”：%2").arg(Native(path), gen->DatabaseError());
      return;
    }
    gen->SetToday(opt_.today);
    QString cause;
    if (!hostsim::GenerateDemoData(*gen, opt_.persons, 20240501, &cause)) {
      why = QStringLiteral("演示数据未能生成：%1").arg(cause.isEmpty() ? QStringLiteral("未知错误") : cause);
      return;
    }
    // Everything into the main file, so that it can be moved into place on its own.
    QSqlQuery q(gen->Database());
    if (!q.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")) || !q.next() || q.value(0).toInt() != 0 ||
        !q.exec(QStringLiteral("PRAGMA journal_mode = DELETE")) || !q.next() ||
        q.value(0).toString().compare(QLatin1String("delete"), Qt::CaseInsensitive) != 0) {
      why = QStringLiteral("演示数据未能写入数据库文件：%1").arg(q.lastError().text());
      return;
    }
    ok = true;
  });  // the generator's connection is closed when the thread's work ends
  QEventLoop loop;
  connect(worker, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
  worker->start();
  loop.exec();
  if (!worker->isFinished() && Interrupted()) {
    // Nothing but the lock, the temporary folder and the partial database exists yet, and the
    // generation cannot be stopped halfway: those are removed and the process ends at once.
    RemoveDatabaseFiles(path);
    runTemp_.reset();
    lock_.reset();
    std::fputs("已收到退出信号，演示数据未生成。\n", stderr);
    ::_exit(0);
  }
  worker->wait();
  delete worker;
  if (ok && (QFileInfo::exists(path + QStringLiteral("-wal")) || QFileInfo::exists(path + QStringLiteral("-journal")))) {
    why = QStringLiteral("演示数据未能完整写入数据库文件“%1”。").arg(Native(path));
    ok = false;
  }
  if (!ok) {
    error = why;
    RemoveDatabaseFiles(path);
  }
  return ok;
}

bool THostApp::OpenDatabase(QString& error) {
  const QString demo = dataDir_ + QStringLiteral("demo.sqlite");
  dbPath_ = opt_.dbPath.isEmpty() ? demo : opt_.dbPath;
  const QString hint = dbPath_ == demo ? QStringLiteral("可使用 --reset-demo 重新生成演示数据。") : QStringLiteral("请用 --db 指定其他数据库文件。");
  const QString folder = QFileInfo(dbPath_).absolutePath();
  if (!QFileInfo(folder).isDir()) {
    // A mistyped path makes no folders.
    error = QStringLiteral("数据库文件“%1”所在的文件夹“%2”不存在。").arg(Native(dbPath_), Native(folder));
    return false;
  }
  struct stat sb {};
  const bool exists = ::stat(QFile::encodeName(dbPath_).constData(), &sb) == 0;
  if (exists && !NotAFile(sb).isEmpty()) {
    error = QStringLiteral("数据库文件“%1”无法使用：%2。%3").arg(Native(dbPath_), NotAFile(sb), hint);
    return false;
  }
  const QString part = PartOf(dbPath_);
  // What a run that was killed while building left behind.
  RemoveDatabaseFiles(part);
  const bool generate = !exists || (opt_.resetDemo && dbPath_ == demo);
  if (exists && !generate) {
    const QString damage = DamageOf(dbPath_);
    if (!damage.isEmpty()) {
      error = QStringLiteral("数据库文件“%1”无法使用：%2。文件未作改动。%3").arg(Native(dbPath_), damage, hint);
      return false;
    }
  }
  if (generate) {
    if (!GenerateInto(part, error)) return false;
    if (Interrupted()) {
      RemoveDatabaseFiles(part);
      error = QStringLiteral("已收到退出信号，演示数据未启用。");
      return false;
    }
    if (exists) {
      // What the old database's log holds is written into the old file first, so that a failed
      // move below loses nothing.
      auto old = hostsim::HostSim::Create(dbPath_);
      if (old->DatabaseError().isEmpty()) QSqlQuery(old->Database()).exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    // Logs at the name go first (those of the old file, or left by a database that is gone).
    if (!RemoveJournalsAt(dbPath_, exists, error)) {
      RemoveDatabaseFiles(part);
      return false;
    }
    // rename(2) replaces the old file in one step.
    if (::rename(QFile::encodeName(part).constData(), QFile::encodeName(dbPath_).constData()) != 0) {
      error = QStringLiteral("无法保存演示数据库“%1”：%2").arg(Native(dbPath_), QString::fromLocal8Bit(strerror(errno)));
      RemoveDatabaseFiles(part);
      return false;
    }
  }
  sim_ = hostsim::HostSim::Create(dbPath_);
  if (!sim_->DatabaseError().isEmpty()) {
    // The substitute host names the file and says why (a file of another program, an incomplete
    // layout, damage inside its pages); it writes into none of them.
    error = sim_->DatabaseError();
    if (LooksDamaged(error) && !error.contains(QStringLiteral("已损坏"))) error += QStringLiteral("（数据库文件已损坏）");
    if (!error.endsWith(QStringLiteral("。"))) error += QStringLiteral("。");
    error += hint;
    sim_.reset();
    return false;
  }
  sim_->SetToday(opt_.today);
  if (opt_.resetDemo && !generate) {
    // Regenerated in place in one transaction: a failure leaves the data as it was.
    QString why;
    if (!hostsim::GenerateDemoData(*sim_, opt_.persons, 20240501, &why)) {
      error = QStringLiteral("演示数据未能重新生成，数据库“%1”保持原样：%2").arg(Native(dbPath_), why.isEmpty() ? QStringLiteral("未知错误") : why);
      sim_.reset();
      return false;
    }
  }
  return true;
}

bool THostApp::WriteNetConfig(QString& error) {
  const QString path = NetConfigPath();
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
    error = QStringLiteral("无法创建目录“%1”。").arg(QFileInfo(path).absolutePath());
    return false;
  }
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly)) {
    error = QStringLiteral("无法写入网络配置文件“%1”：%2").arg(path, f.errorString());
    return false;
  }
  QXmlStreamWriter w(&f);
  w.setAutoFormatting(true);
  w.writeStartDocument();
  w.writeStartElement(QStringLiteral("ROOT"));
  w.writeStartElement(QStringLiteral("COMMUNICATIONS"));
  w.writeStartElement(QStringLiteral("COMMUNICATION"));
  w.writeTextElement(QStringLiteral("NAME"), QLatin1String(kCommunication));
  w.writeStartElement(QStringLiteral("SERVERS"));
  w.writeStartElement(QStringLiteral("SERVER"));
  w.writeTextElement(QStringLiteral("SERVERIP"), TLocalPayServer::ServerAddress());
  w.writeTextElement(QStringLiteral("SERVERACTION"), QString());
  w.writeTextElement(QStringLiteral("PORT"), QString::number(server_->Port()));
  w.writeEndElement();  // SERVER
  w.writeEndElement();  // SERVERS
  w.writeTextElement(QStringLiteral("TIMEOUT"), QStringLiteral("120"));
  w.writeEndElement();  // COMMUNICATION
  w.writeEndElement();  // COMMUNICATIONS
  w.writeEndElement();  // ROOT
  w.writeEndDocument();
  if (!f.commit()) {
    error = QStringLiteral("无法写入网络配置文件“%1”：%2").arg(path, f.errorString());
    return false;
  }
  return true;
}

bool THostApp::Start(QString& error) {
  if (started_) return true;
  if (StartUp(error)) return true;
  Abandon();
  return false;
}

// What a start that did not finish had set up, the lock last.
void THostApp::Abandon() {
  if (qApp) qApp->removeEventFilter(this);
  if (sim_) sim_->SetResultListener(nullptr);
  server_.reset();
  window_.reset();
  sim_.reset();
  runTemp_.reset();
  lock_.reset();
}

bool THostApp::PrepareTempDir(QString& error) {
  const QString base = dataDir_ + QStringLiteral("files/");
  // Temporary files of earlier runs (payment-code images among them); this host holds the
  // folder's lock, so no other host uses them.
  QDir d(base);
  for (const QFileInfo& fi : d.entryInfoList({QStringLiteral("run-*")}, QDir::Dirs | QDir::NoSymLinks | QDir::NoDotAndDotDot))
    QDir(fi.absoluteFilePath()).removeRecursively();
  for (const QFileInfo& fi : d.entryInfoList({QStringLiteral("*.png")}, QDir::Files | QDir::System)) QFile::remove(fi.absoluteFilePath());
  runTemp_ = std::make_unique<QTemporaryDir>(base + QStringLiteral("run-XXXXXX"));
  if (!runTemp_->isValid()) {
    error = QStringLiteral("无法创建临时文件夹：%1").arg(runTemp_->errorString());
    return false;
  }
  tempDir_ = WithSep(runTemp_->path());
  return true;
}

void THostApp::ClearPaymentCodes() {
  if (tempDir_.isEmpty()) return;
  QDir d(tempDir_);
  for (const QString& f : d.entryList({QStringLiteral("*.png")}, QDir::Files | QDir::System)) d.remove(f);
}

bool THostApp::InModule(const QObject* o) const {
  if (!module_.IsLoaded() || !module_.Base()) return false;
  Dl_info info{};
  return dladdr(reinterpret_cast<const void*>(o->metaObject()), &info) && info.dli_fbase == module_.Base();
}

// A window of the module that closes (the payment-code preview among them): the payment-code
// images it was shown from are of no further use.
bool THostApp::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Hide && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow() && InModule(watched))
    ClearPaymentCodes();
  return QObject::eventFilter(watched, event);
}

bool THostApp::StartUp(QString& error) {
  if (opt_.dataDir.isEmpty()) {
    error = UserDirectoryProblem();
    if (!error.isEmpty()) return false;
  }
  dataDir_ = WithSep(opt_.dataDir.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) : opt_.dataDir);
  configDir_ = WithSep(!opt_.configDir.isEmpty() ? opt_.configDir
                       : !opt_.dataDir.isEmpty() ? dataDir_ + QStringLiteral("config")
                                                 : QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
  appDir_ = dataDir_ + QStringLiteral("app/");
  if (!QDir().mkpath(dataDir_)) {
    error = QStringLiteral("无法创建目录“%1”。").arg(dataDir_);
    if (opt_.dataDir.isEmpty()) error += QStringLiteral("请用 --data-dir 指定一个可写的数据目录。");
    return false;
  }
  // A folder of the user's that cannot be written (a read-only home) is not the user's fault to
  // guess at: the message says how to choose another.
  auto unwritable = [this, &error] {
    if (opt_.dataDir.isEmpty() && !QFileInfo(dataDir_).isWritable())
      error += QStringLiteral("%1请用 --data-dir 指定一个可写的数据目录。").arg(error.endsWith(QStringLiteral("。")) ? QString() : QStringLiteral("。"));
    return false;
  };
  // One host per data folder: before anything in it is touched.
  lock_ = std::make_unique<TDataFolderLock>();
  if (!lock_->Acquire(dataDir_, error)) return unwritable();
  for (const QString& d : {configDir_, appDir_, dataDir_ + QStringLiteral("files"), dataDir_ + QStringLiteral("logs")}) {
    if (!QDir().mkpath(d)) {
      error = QStringLiteral("无法创建目录“%1”。").arg(d);
      if (opt_.dataDir.isEmpty()) error += QStringLiteral("请用 --data-dir 指定一个可写的数据目录。");
      return false;
    }
  }
  if (!PrepareTempDir(error)) return false;
  auto interrupted = [this, &error] {
    if (!Interrupted()) return false;
    error = QStringLiteral("已收到退出信号，hvhost 未启动。");
    return true;
  };
  if (interrupted() || !OpenDatabase(error) || interrupted()) return false;
  sim_->SetAppDir(appDir_);
  sim_->SetTempDir(tempDir_);
  sim_->SetUserConfigFile(configDir_ + QStringLiteral("userconfig.ini"));
  sim_->SetLogFile(dataDir_ + QStringLiteral("logs/hvhost.log"));
  sim_->SetInteractive(opt_.interactive);

  server_ = std::make_unique<TLocalPayServer>(*sim_);
  if (server_->Start(error) == 0) return false;
  if (!WriteNetConfig(error)) return false;
  sim_->SetPortalServer(QLatin1String(kCommunication), TLocalPayServer::ServerAddress(), server_->Port());
  sim_->SetQRAddressPrefix(server_->ScanAddressPrefix());
  sim_->Publish();

  window_ = std::make_unique<THostMainWindow>();
  connect(window_.get(), &THostMainWindow::MenuTriggered, this, [this](const QString& code) { OpenView(code); });
  connect(window_.get(), &THostMainWindow::CloseRequested, this, [this](TViewContainer* c) { CloseView(c); });
  // The host's own result text of a payment, voucher, void or agreement change, for a moment.
  resultListener_ = [w = QPointer<THostMainWindow>(window_.get())](const QString&, const QString& text) {
    if (!w) return;
    QMetaObject::invokeMethod(w, [w, text] { if (w) w->ShowResult(text); }, Qt::AutoConnection);
  };
  sim_->SetResultListener(resultListener_);
  window_->show();
  started_ = true;
  qApp->installEventFilter(this);
  LoadModule();
  UpdateStatus();
  return true;
}

QString InstallQtTranslations(const QLocale& locale) {
  static QPointer<QTranslator> installed;
  if (installed) {
    QCoreApplication::removeTranslator(installed);
    delete installed;
  }
  const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  auto* t = new QTranslator(QCoreApplication::instance());
  const bool chinese = locale.language() == QLocale::Chinese;
  // Standard dialogs speak the product's language: Simplified Chinese unless the user reads Chinese in another script.
  if ((chinese && t->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), dir)) ||
      t->load(QStringLiteral("qtbase_zh_CN"), dir)) {
    QCoreApplication::installTranslator(t);
    installed = t;
    return t->filePath();
  }
  delete t;
  return QString();
}

// The design's font under both of its names, mapped to the installed CJK families. Done by the
// host before the module asks for the same: the font table then keeps the host's strings, and
// nothing in it points into the module once it is unloaded.
void EnsureCjkFontSubstitutes() {
  static const char* const wanted[] = {"Noto Sans CJK SC", "Noto Sans SC", "Source Han Sans SC", "WenQuanYi Micro Hei",
                                       "WenQuanYi Zen Hei", "Droid Sans Fallback", "AR PL UMing CN"};
  const QStringList installed = QFontDatabase::families();
  QStringList subs;
  for (const char* w : wanted)
    if (installed.contains(QString::fromUtf8(w), Qt::CaseInsensitive)) subs << QString::fromUtf8(w);
  if (subs.isEmpty()) return;
  for (const char* name : {"Microsoft YaHei", "微软雅黑"}) {
    QFont::insertSubstitutions(QString::fromUtf8(name), subs);
  }
}

void THostApp::LoadModule() {
  EnsureCjkFontSubstitutes();
  QString error;
  if (!module_.Load(ModulePath(), error)) {
    moduleError_ = error;
    window_->SetPlaceholderText(QStringLiteral("缴款模块未加载。\n%1").arg(error));
    qWarning().noquote() << error;
    return;
  }
  module_.SetAppHandle(hvwin::HandleOf(window_.get()));
  // The module finds the factory through the published window class; the value is informational.
  module_.SetServiceFactory(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(sim_->Factory().get())));
  const std::u16string config = (QStringLiteral("SERVICEDLL=") + ServiceLibraryPath()).toStdU16String();
  module_.ServicesInit(config.c_str());
}

void THostApp::UpdateStatus() {
  QString agent = AgentName();
  if (agent.isEmpty()) agent = QStringLiteral("（未知）");
  QString text = QStringLiteral("扣缴义务人：%1    数据库：%2    本机支付页面：%3")
                     .arg(agent, Native(dbPath_), server_ ? server_->BaseUrl() : QString());
  if (!moduleError_.isEmpty()) text += QStringLiteral("    缴款模块未加载");
  window_->SetStatusText(text);
}

TViewContainer* THostApp::OpenView(const QString& code) {
  if (!window_) return nullptr;
  if (TViewContainer* open = window_->ContainerOf(code)) {
    window_->Activate(open);
    return open;
  }
  TViewContainer* c = window_->AddContainer(code);
  connect(c, &TViewContainer::ViewClosing, this, [this, p = QPointer<TViewContainer>(c)](int action) {
    // A view that stays (no action) or only minimises keeps its container.
    constexpr int kCloseNone = 0, kCloseMinimize = 3;
    if (action == kCloseNone || action == kCloseMinimize) return;
    // Sent from inside the view's close handling: release it once that has finished.
    if (p && !p->Releasing()) {
      p->SetReleasing();
      QMetaObject::invokeMethod(this, [this, p] { if (p) ReleaseContainer(p); }, Qt::QueuedConnection);
    }
  });
  const QString caption = CaptionOf(code);
  if (!module_.IsLoaded()) {
    c->ShowMessage(QStringLiteral("“%1”无法打开：缴款模块未加载。\n%2").arg(caption, moduleError_));
    return c;
  }
  const QByteArray code8 = code.toLatin1();
  const int32_t handle = module_.ShowView(static_cast<int32_t>(c->Handle()), code8.constData(), 0);
  if (handle == -1 || !hvwin::IsWindow(static_cast<hvwin::HWND32>(handle))) {
    c->ShowMessage(QStringLiteral("“%1”（%2）暂时无法打开：缴款模块没有提供这个视图。\n详细原因记录在日志 %3")
                       .arg(caption, code, QDir::toNativeSeparators(dataDir_ + QStringLiteral("logs/hvhost.log"))));
    return c;
  }
  c->Embed(static_cast<hvwin::HWND32>(handle));
  if (!c->View()) {
    // A view that did not take the container as its parent is of no use to the host.
    if (QWidget* stray = hvwin::WidgetOf(static_cast<hvwin::HWND32>(handle))) stray->deleteLater();
    c->ShowMessage(QStringLiteral("“%1”（%2）无法显示：视图没有嵌入主窗口。").arg(caption, code));
  }
  return c;
}

void THostApp::CloseView(TViewContainer* c) {
  if (!c || c->Releasing()) return;
  QWidget* view = c->View();
  if (!view) {
    c->SetReleasing();
    ReleaseContainer(c);
    return;
  }
  // The view decides: a refused close keeps it open.
  if (view->close() && !c->Releasing()) {
    c->SetReleasing();
    ReleaseContainer(c);
  }
}

void THostApp::ReleaseContainer(TViewContainer* c) {
  window_->RemoveContainer(c);
  if (QWidget* view = c->View()) {
    view->hide();
    view->deleteLater();
  }
  c->deleteLater();
  ++released_;
}

// Views that never reached a container and dialogs left behind still run module code: they go
// before the module does.
void THostApp::FreeModuleWidgets() {
  if (!module_.IsLoaded() || !module_.Base()) return;
  auto inModule = [this](QObject* o) { return InModule(o); };
  for (int round = 0; round < 8; ++round) {
    QWidget* victim = nullptr;
    for (QWidget* w : QApplication::allWidgets()) {
      if (!inModule(w)) continue;
      QWidget* top = w;
      while (top->parentWidget() && inModule(top->parentWidget())) top = top->parentWidget();
      victim = top;
      break;
    }
    if (!victim) break;
    delete victim;
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void THostApp::Shutdown() {
  if (!started_) return;
  started_ = false;
  if (window_) {
    for (TViewContainer* c : window_->Containers()) {
      if (QWidget* v = c->View()) v->close();
    }
    QCoreApplication::processEvents();
    for (TViewContainer* c : window_->Containers()) {
      window_->RemoveContainer(c);
      delete c;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  if (module_.IsLoaded()) {
    FreeModuleWidgets();
    module_.ServicesFinal();
    // Services are released while the module is still mapped: their cache slots live in it.
    sim_->ReleaseServices();
    module_.Unload();
    sim_->ForgetCacheSlots();
  } else if (sim_) {
    sim_->ReleaseServices();
  }
  if (sim_) sim_->Unpublish();
  // The payment pages stop before the data they read; the lock goes last.
  Abandon();
}

}  // namespace hvhost
