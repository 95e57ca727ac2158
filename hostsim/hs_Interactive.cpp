// Interactive mode of the UI service: real Qt dialogs for a person at the desktop host.
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "hostsim/hs_Documents.h"
#include "hostsim/hs_Internal.h"
#include "hostsim/hs_Server.h"
#include "platform/win/hv_Win.h"

namespace hostsim::detail {

namespace {
// The module joins texts with LF CR; show each pair as one line break.
QString Lines(QString t) {
  t.replace(QLatin1String("\n\r"), QLatin1String("\n")).replace(QLatin1String("\r\n"), QLatin1String("\n"));
  t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return t;
}

QWidget* Owner() {
  if (QWidget* w = QApplication::activeModalWidget()) return w;
  if (QWidget* w = QApplication::activeWindow()) return w;
  return hvwin::ApplicationWindow();
}
}  // namespace

int InteractiveMessageBox(const QString& text, const QStringList& captions, const QString& title) {
  QMessageBox box(Owner());
  box.setWindowTitle(title);
  box.setText(Lines(text));
  box.setIcon(QMessageBox::Information);
  QStringList caps = captions.isEmpty() ? QStringList{QStringLiteral("确定")} : captions;
  std::vector<QPushButton*> buttons;
  for (const QString& c : caps) buttons.push_back(box.addButton(c, QMessageBox::ActionRole));
  box.setDefaultButton(buttons.front());
  box.exec();
  for (size_t i = 0; i < buttons.size(); ++i)
    if (box.clickedButton() == buttons[i]) return static_cast<int>(i) + 1;
  return 0;
}

bool InteractiveConfirm(const QString& text) {
  QMessageBox box(Owner());
  box.setWindowTitle(QStringLiteral("确认"));
  box.setText(Lines(text));
  box.setIcon(QMessageBox::Question);
  QPushButton* yes = box.addButton(QStringLiteral("是"), QMessageBox::YesRole);
  box.addButton(QStringLiteral("否"), QMessageBox::NoRole);
  box.setDefaultButton(yes);
  box.exec();
  return box.clickedButton() == yes;
}

bool InteractiveCheck(const QString& text, const QString& checkCaption, bool ticked) {
  QMessageBox box(Owner());
  box.setWindowTitle(QStringLiteral("提示信息"));
  box.setText(Lines(text));
  box.setIcon(QMessageBox::Information);
  auto* check = new QCheckBox(checkCaption, &box);
  check->setChecked(ticked);
  box.setCheckBox(check);
  box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
  box.exec();
  return check->isChecked();
}

QString InteractiveFolder(const QString& caption, const QString& start) {
  return QFileDialog::getExistingDirectory(Owner(), caption, start);
}

void InteractiveInfo(const QString& text, int kind) {
  QMessageBox box(Owner());
  box.setWindowTitle(kind == 2 ? QStringLiteral("错误") : kind == 1 ? QStringLiteral("警告") : QStringLiteral("提示信息"));
  box.setText(Lines(text));
  box.setIcon(kind == 2 ? QMessageBox::Critical : kind == 1 ? QMessageBox::Warning : QMessageBox::Information);
  box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
  box.exec();
}

ResultReport ReadResultReport(const QString& path) {
  ResultReport r;
  if (!path.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive)) return r;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly) || f.size() > 256 * 1024) return r;
  const QString text = QString::fromUtf8(f.readAll());
  QStringList summary;
  for (QString line : Lines(text).split(QLatin1Char('\n'))) {
    line = line.trimmed();
    if (line.startsWith(QStringLiteral("文件："))) {
      const QString p = QDir::fromNativeSeparators(line.mid(3).trimmed());
      if (QDir::isAbsolutePath(p)) r.files << QDir::cleanPath(p);
    } else if (line.startsWith(QStringLiteral("文件夹："))) {
      const QString p = QDir::fromNativeSeparators(line.mid(4).trimmed());
      if (QDir::isAbsolutePath(p)) r.folder = QDir::cleanPath(p);
    } else {
      summary << line;
    }
  }
  if (r.files.isEmpty() && r.folder.isEmpty()) return {};
  while (!summary.isEmpty() && summary.front().isEmpty()) summary.removeFirst();
  while (!summary.isEmpty() && summary.back().isEmpty()) summary.removeLast();
  r.summary = summary.join(QLatin1Char('\n'));
  if (r.folder.isEmpty()) r.folder = QFileInfo(r.files.front()).absolutePath();
  return r;
}

namespace {
bool IsRegularFile(const QString& path) {
  const QFileInfo fi(path);
  return fi.exists() && fi.isFile();
}

// A result report: its summary, the files it names and buttons to open the file or the folder.
void ShowResultReport(QDialog& dlg, QVBoxLayout* lay, QDialogButtonBox* bb, const ResultReport& r) {
  if (!r.summary.isEmpty()) {
    auto* summary = new QLabel(r.summary, &dlg);
    summary->setObjectName(QStringLiteral("resultSummary"));
    summary->setWordWrap(true);
    lay->addWidget(summary);
  }
  for (const QString& file : r.files) {
    auto* name = new QLabel(QStringLiteral("文件：%1").arg(QFileInfo(file).fileName()), &dlg);
    name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lay->addWidget(name);
  }
  auto* where = new QLabel(QStringLiteral("位置：%1").arg(QDir::toNativeSeparators(r.folder)), &dlg);
  where->setTextInteractionFlags(Qt::TextSelectableByMouse);
  where->setWordWrap(true);
  lay->addWidget(where);
  if (r.files.size() == 1) {
    const QString file = r.files.front();
    QPushButton* open = bb->addButton(QStringLiteral("打开文件"), QDialogButtonBox::ActionRole);
    open->setEnabled(IsRegularFile(file));
    if (!open->isEnabled()) lay->addWidget(new QLabel(QStringLiteral("（文件不存在）"), &dlg));
    QObject::connect(open, &QPushButton::clicked, &dlg, [file] { QDesktopServices::openUrl(QUrl::fromLocalFile(file)); });
  }
  const QString folder = r.folder;
  QPushButton* openFolder = bb->addButton(QStringLiteral("打开文件夹"), QDialogButtonBox::ActionRole);
  openFolder->setEnabled(QFileInfo(folder).isDir());
  QObject::connect(openFolder, &QPushButton::clicked, &dlg, [folder] { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); });
}
}  // namespace

void InteractiveShowFile(const QString& path, const QString& buttonCaption, const QString& title) {
  QDialog dlg(Owner());
  dlg.setObjectName(QStringLiteral("hostsimFileViewer"));
  dlg.setWindowTitle(title);
  auto* lay = new QVBoxLayout(&dlg);
  auto* bb = new QDialogButtonBox(&dlg);
  const ResultReport report = ReadResultReport(path);
  if (!report.files.isEmpty() || !report.folder.isEmpty()) {
    ShowResultReport(dlg, lay, bb, report);
  } else {
    QFileInfo fi(path);
    auto* name = new QLabel(QStringLiteral("文件：%1").arg(fi.fileName()), &dlg);
    auto* where = new QLabel(QStringLiteral("位置：%1").arg(QDir::toNativeSeparators(fi.absolutePath())), &dlg);
    where->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lay->addWidget(name);
    lay->addWidget(where);
    if (!fi.exists()) lay->addWidget(new QLabel(QStringLiteral("（文件不存在）"), &dlg));
    QPushButton* open = bb->addButton(QStringLiteral("打开"), QDialogButtonBox::ActionRole);
    open->setEnabled(fi.exists());
    QObject::connect(open, &QPushButton::clicked, &dlg, [path] { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); });
  }
  QPushButton* close = bb->addButton(buttonCaption.isEmpty() ? QStringLiteral("关闭") : buttonCaption, QDialogButtonBox::RejectRole);
  QObject::connect(close, &QPushButton::clicked, &dlg, &QDialog::reject);
  lay->addWidget(bb);
  dlg.resize(460, dlg.sizeHint().height());
  dlg.exec();
}

void InteractivePrintDocument(SimState& st, const QString& title, const QStringList& lines) {
  const std::optional<PrintTestHook> hook = st.printHook;
  const QString where = QStringLiteral("PrintDocument");
  try {
    const bool hasPrinter = hook ? hook->printerAvailable : !QPrinterInfo::availablePrinters().isEmpty();
    if (!hasPrinter) return;
    QPrinter printer(QPrinter::HighResolution);
    if (hook) {
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(hook->pdfOutput);
    }
    bool accepted = false;
    if (hook && hook->dialogAccepts) {
      accepted = *hook->dialogAccepts;
    } else {
      QPrintDialog dlg(&printer, Owner());
      dlg.setObjectName(QStringLiteral("hostsimPrintDialog"));
      dlg.setWindowTitle(QStringLiteral("打印%1").arg(title));
      accepted = dlg.exec() == QDialog::Accepted;
    }
    st.Record(QStringLiteral("PrintDialog"), {title, accepted ? QStringLiteral("1") : QStringLiteral("0")});
    if (!accepted) return;
    const QString err = PrintDocument(printer, title, lines);
    if (!err.isEmpty()) st.LogWarning(where, QStringLiteral("“%1”未能打印：%2").arg(title, err));
  } catch (const std::exception& e) {
    st.LogWarning(where, QStringLiteral("“%1”未能打印：%2").arg(title, QString::fromLocal8Bit(e.what())));
  } catch (...) {
    st.LogWarning(where, QStringLiteral("“%1”未能打印：未知错误").arg(title));
  }
}

}  // namespace hostsim::detail
