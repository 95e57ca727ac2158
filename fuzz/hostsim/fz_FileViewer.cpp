// The substitute host's file viewer (IFileViewer::ShowFile) and its record of a shown file.
// Whatever the file holds, the record keeps its bytes exactly; a result report (a .txt file with
// "文件：" / "文件夹：" lines) names only absolute, clean paths, its summary holds none of those
// lines, and the viewer shows the summary, one line per file and the folder; any other file is
// shown by its name and folder. The viewer's window is closed as soon as it is up.
// The input is one byte (bit 0: the file is a .txt), then the file's bytes.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTimer>
#include <cstdint>

#include "fuzz/FuzzApp.h"
#include "fuzz/FuzzTempDir.h"
#include "fuzz/hostsim/FuzzHost.h"
#include "hostsim/HostSim.h"
#include "hostsim/hs_Documents.h"

namespace {

struct Env {
  TFuzzApplication<QApplication> app;
  QDir dir{FuzzRunDir()};
  std::unique_ptr<hostsim::HostSim> sim;
  HvPtr<IFileViewer> viewer;
  Env() {
    sim = hostsim::HostSim::Create();
    viewer = FuzzGlobalAccess(*sim)->GetUIService()->GetFileViewer();
  }
};

bool CleanAbsolute(const QString& p) { return QDir::isAbsolutePath(p) && QDir::cleanPath(p) == p; }

QStringList LabelTexts(const QWidget* w) {
  QStringList texts;
  for (const QLabel* l : w->findChildren<QLabel*>()) texts << l->text();
  return texts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Never destroyed: at exit Qt SQL and Widgets tear down their globals before a static app would go.
  static Env& env = *new Env;
  const bool txt = size > 0 && (data[0] & 1);
  const QByteArray bytes(reinterpret_cast<const char*>(data) + (size ? 1 : 0), qsizetype(size ? size - 1 : 0));
  const QString path = env.dir.filePath(txt ? QStringLiteral("结果.txt") : QStringLiteral("结果.pdf"));
  {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) return 0;
  }

  // The record.
  env.sim->SetInteractive(false);
  env.sim->ClearUiRecords();
  env.viewer->ShowFile(FuzzW(path), u"关闭", u"结果");
  const auto& records = env.sim->UiRecords();
  if (records.size() != 1 || records[0].op != QLatin1String("ShowFile") || records[0].text != path ||
      records[0].fileContent != bytes)
    __builtin_trap();

  // The report as read.
  const hostsim::detail::ResultReport report = hostsim::detail::ReadResultReport(path);
  if (!txt && (!report.files.isEmpty() || !report.folder.isEmpty())) __builtin_trap();
  for (const QString& f : report.files)
    if (!CleanAbsolute(f)) __builtin_trap();
  if (!report.files.isEmpty() && !CleanAbsolute(report.folder)) __builtin_trap();
  for (const QString& line : report.summary.split(QLatin1Char('\n')))
    if (line.startsWith(QStringLiteral("文件：")) || line.startsWith(QStringLiteral("文件夹："))) __builtin_trap();

  // The viewer as shown.
  env.sim->SetInteractive(true);
  QStringList shown;
  bool seen = false;
  QTimer::singleShot(0, [&] {
    if (auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      seen = true;
      shown = LabelTexts(dlg);
      dlg->reject();
    }
  });
  env.viewer->ShowFile(FuzzW(path), u"关闭", u"结果");
  env.sim->SetInteractive(false);
  if (!seen) __builtin_trap();
  const QString where = QStringLiteral("位置：%1").arg(QDir::toNativeSeparators(report.files.isEmpty() && report.folder.isEmpty()
                                                                                  ? QFileInfo(path).absolutePath()
                                                                                  : report.folder));
  if (!shown.contains(where)) __builtin_trap();
  if (report.files.isEmpty() && report.folder.isEmpty()) {
    if (!shown.contains(QStringLiteral("文件：%1").arg(QFileInfo(path).fileName()))) __builtin_trap();
  } else {
    if (!report.summary.isEmpty() && !shown.contains(report.summary)) __builtin_trap();
    for (const QString& f : report.files)
      if (!shown.contains(QStringLiteral("文件：%1").arg(QFileInfo(f).fileName()))) __builtin_trap();
  }
  QFile::remove(path);
  return 0;
}
