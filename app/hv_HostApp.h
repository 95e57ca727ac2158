// The desktop host: the substitute host's services over a database in the user's directories,
// the local payment page, the network configuration file, the module and its views.
#pragma once

#include <QDate>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "app/hv_ModuleLoader.h"

class QTemporaryDir;

namespace hostsim {
class HostSim;
}

namespace hvhost {

class TDataFolderLock;
class THostMainWindow;
class TLocalPayServer;
class TViewContainer;

struct THostOptions {
  QString modulePath;   // empty: beside the executable
  QString dbPath;       // empty: the demo database in the data directory
  QString dataDir;      // empty: the user's application data directory
  QString configDir;    // empty: the user's configuration directory (dataDir/config when dataDir is given)
  QString screenshotDir;
  bool exitAfterFirstView = false;  // open the first view, wait for its rows, exit 0 (launch timing)
  bool resetDemo = false;
  int persons = 300;
  QDate today;  // the substitute host's today; invalid: the machine's date
  bool interactive = true;  // real dialogs; false: the substitute host's default answers
  bool help = false;
  // Asked between the stages of the start: true ends the start early (a quit signal came).
  std::function<bool()> interrupted;
};

// Reads the command line (arguments after the program name); false with a reason on bad input.
bool ParseOptions(const QStringList& args, THostOptions& out, QString& error);
QString UsageText();

class THostApp : public QObject {
  Q_OBJECT
 public:
  explicit THostApp(THostOptions options);
  ~THostApp() override;

  // Opens the database, starts the payment page, writes the network configuration, shows the
  // main window and loads the module. False only when the host itself cannot run (error says
  // why); a module that does not load leaves the window up with the reason (ModuleError).
  bool Start(QString& error);
  // Closes and frees the views, finalises and unloads the module, stops everything else.
  void Shutdown();

  // Opens the view of a menu code in its container (an open one is brought to front). Without
  // a view the container shows why.
  TViewContainer* OpenView(const QString& code);
  // Closes the view of a container the way the user does; it is released when it closes.
  void CloseView(TViewContainer* c);

  hostsim::HostSim* Sim() const { return sim_.get(); }
  THostMainWindow* Window() const { return window_.get(); }
  TLocalPayServer* PayServer() const { return server_.get(); }
  const TModuleLibrary& Module() const { return module_; }
  bool Interrupted() const { return opt_.interrupted && opt_.interrupted(); }
  // What the host gave the substitute host to hear the result texts of its operations.
  const std::function<void(const QString&, const QString&)>& ResultListener() const { return resultListener_; }
  QString ModuleError() const { return moduleError_; }
  QString ModulePath() const;
  QString DatabasePath() const { return dbPath_; }
  QString AppDir() const { return appDir_; }
  // The folder of this run's temporary files (payment-code images among them), removed at exit.
  QString TempDir() const { return tempDir_; }
  QString NetConfigPath() const;
  QString ServiceLibraryPath() const;
  QString AgentName() const;
  int ReleasedViews() const { return released_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool StartUp(QString& error);
  void Abandon();
  bool PrepareTempDir(QString& error);
  void ClearPaymentCodes();
  bool InModule(const QObject* o) const;
  bool OpenDatabase(QString& error);
  bool GenerateInto(const QString& path, QString& error);
  bool WriteNetConfig(QString& error);
  void LoadModule();
  void ReleaseContainer(TViewContainer* c);
  void FreeModuleWidgets();
  void UpdateStatus();

  THostOptions opt_;
  QString dataDir_, configDir_, appDir_, tempDir_, dbPath_;
  std::unique_ptr<TDataFolderLock> lock_;
  std::unique_ptr<QTemporaryDir> runTemp_;
  std::unique_ptr<hostsim::HostSim> sim_;
  std::function<void(const QString&, const QString&)> resultListener_;
  std::unique_ptr<TLocalPayServer> server_;
  std::unique_ptr<THostMainWindow> window_;
  TModuleLibrary module_;
  QString moduleError_;
  bool started_ = false;
  int released_ = 0;
};

// Screenshot mode: every view on the current data and the payment-order dialog, one PNG each.
// Returns the process exit code.
int RunScreenshots(THostApp& app, const QString& dir);

// Opens the first view of the menu, waits until its grid shows rows or its load has ended without
// any, says how many on standard output and returns the process exit code: 0 when rows are shown,
// 3 when the view came up empty, 1 when it did not come. For measuring the launch.
int RunUntilFirstView(THostApp& app);

// Loads Qt's own translations (standard dialogs and buttons) for a locale: a Chinese locale's
// own, any other Simplified Chinese like the product. Returns the file loaded (empty: none).
QString InstallQtTranslations(const QLocale& locale);

// Maps the design's font names to the installed CJK families (once per process is enough).
void EnsureCjkFontSubstitutes();

}  // namespace hvhost
