#include "ModalDriver.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPixmap>
#include <memory>

namespace hvtest {

void WhenModal(std::function<void(QWidget*)> fn, int timeoutMs) {
  auto* timer = new QTimer(qApp);
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, fn, clock, timeoutMs]() {
    QWidget* w = QApplication::activeModalWidget();
    if (w && w->isVisible()) {
      timer->stop();
      timer->deleteLater();
      fn(w);
      return;
    }
    if (clock->elapsed() > timeoutMs) {
      timer->stop();
      timer->deleteLater();
    }
  });
  timer->start();
}

bool SetFileDialogPath(QFileDialog* dialog, const QString& path) {
  if (!dialog) return false;
  auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  if (!edit) return false;
  const QFileInfo info(path);
  if (info.absoluteDir().exists()) dialog->setDirectory(info.absolutePath());
  for (auto* view : dialog->findChildren<QAbstractItemView*>())
    if (view->selectionModel()) view->selectionModel()->clearSelection();
  // The full path: the dialog answers a typed absolute path as it stands, in any folder.
  edit->setText(info.absoluteFilePath());
  // The completer may shorten the text to the name of a file of the shown folder.
  return dialog->selectedFiles().value(0) == info.absoluteFilePath();
}

bool ClickButton(QWidget* root, const QString& text) {
  if (!root) return false;
  for (QAbstractButton* b : root->findChildren<QAbstractButton*>()) {
    if (b->text() == text && b->isVisible() && b->isEnabled()) {
      b->click();
      return true;
    }
  }
  return false;
}

QString OutputDir(const QString& sub) {
  QString base = qEnvironmentVariable("HV_TEST_OUTPUT", QDir::tempPath() + "/hv-test-output");
  QString dir = sub.isEmpty() ? base : base + "/" + sub;
  QDir().mkpath(dir);
  return dir;
}

QString ModuleDatedName(const QString& dir, const QString& stem, const QDate& before) {
  const QString early = stem + before.toString(QStringLiteral("yyyyMMdd"));
  if (QFileInfo::exists(QDir(dir).filePath(early))) return early;
  return stem + QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
}

QString SaveGrab(QWidget* widget, const QString& name) {
  QString path = OutputDir("screens") + "/" + name + ".png";
  widget->grab().save(path, "PNG");
  return path;
}

}  // namespace hvtest
