#include "app/hv_HostApp.h"

#include <dlfcn.h>

#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QPointer>
#include <QSaveFile>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QXmlStreamWriter>

#include "app/hv_MainWindow.h"
#include "app/hv_PayServer.h"
#include "hostsim/HostSim.h"
#include "platform/win/hv_Win.h"

namespace hvhost {

namespace {

constexpr const char* kCommunication = "GRSDSFSJSCOMMUNICATION";
constexpr int kMaxPersons = 100000;

QString WithSep(const QString& dir) { return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/'); }
QString Absolute(const QString& p) { return QFileInfo(p).absoluteFilePath(); }

}  // namespace

QString UsageText() {
  return QStringLiteral(
      "用法: hvhost [选项]\n"
      "  --db PATH          打开指定的数据库（不存在时生成演示数据）\n"
      "  --reset-demo       重新生成演示数据\n"
      "  --persons N        演示数据的人数（默认 300）\n"
      "  --module PATH      从指定文件加载缴款模块（默认与程序同目录）\n"
      "  --data-dir DIR     用户数据目录（默认为系统的用户数据目录）\n"
      "  --screenshot DIR   在屏幕外打开每个视图，保存截图后退出\n"
      "  --help             显示本说明\n");
}

bool ParseOptions(const QStringList& args, THostOptions& out, QString& error) {
  for (int i = 0; i < args.size(); ++i) {
    QString a = args[i];
    QString inlineValue;
    bool hasInline = false;
    if (a.startsWith(QLatin1String("--")) && a.contains(QLatin1Char('='))) {
      inlineValue = a.mid(a.indexOf(QLatin1Char('=')) + 1);
      a = a.left(a.indexOf(QLatin1Char('=')));
      hasInline = true;
    }
    auto value = [&](QString& v) {
      if (hasInline) {
        v = inlineValue;
      } else if (i + 1 < args.size()) {
        v = args[++i];
      } else {
        error = QStringLiteral("选项 %1 缺少参数。").arg(a);
        return false;
      }
      if (v.isEmpty()) {
        error = QStringLiteral("选项 %1 的参数为空。").arg(a);
        return false;
      }
      return true;
    };
    QString v;
    if (a == QLatin1String("--db")) {
      if (!value(v)) return false;
      out.dbPath = Absolute(v);
    } else if (a == QLatin1String("--module")) {
      if (!value(v)) return false;
      out.modulePath = Absolute(v);
    } else if (a == QLatin1String("--data-dir")) {
      if (!value(v)) return false;
      out.dataDir = Absolute(v);
    } else if (a == QLatin1String("--screenshot")) {
      if (!value(v)) return false;
      out.screenshotDir = Absolute(v);
    } else if (a == QLatin1String("--persons")) {
      if (!value(v)) return false;
      bool ok = false;
      const int n = v.toInt(&ok);
      if (!ok || n < 1 || n > kMaxPersons) {
        error = QStringLiteral("--persons 需要 1 到 %1 之间的整数，收到“%2”。").arg(kMaxPersons).arg(v);
        return false;
      }
      out.persons = n;
    } else if (a == QLatin1String("--reset-demo") && !hasInline) {
      out.resetDemo = true;
    } else if ((a == QLatin1String("--help") || a == QLatin1String("-h")) && !hasInline) {
      out.help = true;
    } else {
      error = QStringLiteral("未知的选项“%1”。").arg(args[i]);
      return false;
    }
  }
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

bool THostApp::OpenDatabase(QString& error) {
  const QString demo = dataDir_ + QStringLiteral("demo.sqlite");
  dbPath_ = opt_.dbPath.isEmpty() ? demo : opt_.dbPath;
  const bool generate = !QFileInfo::exists(dbPath_) || (opt_.resetDemo && dbPath_ == demo);
  if (generate) {
    // Built beside the target and moved into place, so an interrupted run leaves no half database.
    const QString part = dbPath_ + QStringLiteral(".part");
    QFile::remove(part);
    {
      auto gen = hostsim::HostSim::Create(part);
      if (!gen->DatabaseError().isEmpty()) {
        error = QStringLiteral("无法创建演示数据库“%1”：%2").arg(part, gen->DatabaseError());
        return false;
      }
      hostsim::GenerateDemoData(*gen, opt_.persons);
    }
    if (QFileInfo::exists(dbPath_) && !QFile::remove(dbPath_)) {
      QFile::remove(part);
      error = QStringLiteral("无法替换数据库“%1”。").arg(dbPath_);
      return false;
    }
    if (!QFile::rename(part, dbPath_)) {
      error = QStringLiteral("无法保存演示数据库“%1”。").arg(dbPath_);
      return false;
    }
  }
  sim_ = hostsim::HostSim::Create(dbPath_);
  if (!sim_->DatabaseError().isEmpty()) {
    error = QStringLiteral("无法打开数据库“%1”：%2").arg(dbPath_, sim_->DatabaseError());
    sim_.reset();
    return false;
  }
  if (opt_.resetDemo && !generate) hostsim::GenerateDemoData(*sim_, opt_.persons);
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
  dataDir_ = WithSep(opt_.dataDir.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) : opt_.dataDir);
  configDir_ = WithSep(!opt_.configDir.isEmpty() ? opt_.configDir
                       : !opt_.dataDir.isEmpty() ? dataDir_ + QStringLiteral("config")
                                                 : QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
  appDir_ = dataDir_ + QStringLiteral("app/");
  tempDir_ = dataDir_ + QStringLiteral("files/");
  for (const QString& d : {dataDir_, configDir_, appDir_, tempDir_, dataDir_ + QStringLiteral("logs")}) {
    if (!QDir().mkpath(d)) {
      error = QStringLiteral("无法创建目录“%1”。").arg(d);
      return false;
    }
  }
  if (!OpenDatabase(error)) return false;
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
  window_->show();
  started_ = true;
  LoadModule();
  UpdateStatus();
  return true;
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
                     .arg(agent, QDir::toNativeSeparators(dbPath_), server_ ? server_->BaseUrl() : QString());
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
  auto inModule = [this](QObject* o) {
    Dl_info info{};
    return dladdr(reinterpret_cast<const void*>(o->metaObject()), &info) && info.dli_fbase == module_.Base();
  };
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
  server_.reset();
  window_.reset();
  sim_.reset();
}

}  // namespace hvhost
