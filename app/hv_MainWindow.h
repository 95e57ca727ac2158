// The host's main window: the five menu entries, the container area and the status line.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QWidget>

#include "platform/win/hv_Win.h"

class QAction;
class QLabel;
class QStackedWidget;
class QTabWidget;

namespace hvhost {

// A menu entry of the module: its code and caption.
struct TMenuEntry {
  const char* code;
  QString caption;
};
const QList<TMenuEntry>& MenuEntries();
QString CaptionOf(const QString& code);

// One host container window: a view is embedded into it with EmbedView; it answers the view's
// ViewHandleChanged and ViewClosing and keeps the view at its own size.
class TViewContainer : public QWidget {
  Q_OBJECT
 public:
  TViewContainer(const QString& code, QWidget* parent = nullptr);
  QString Code() const { return code_; }
  hvwin::HWND32 Handle() { return hvwin::HandleOf(this); }
  hvwin::HWND32 ViewHandle() const { return viewHandle_; }
  // The embedded view, or null when none is embedded (any more).
  QWidget* View() const;
  // Embeds the view of a handle: EmbedView with this container's size and handle.
  void Embed(hvwin::HWND32 view);
  // Shows a text instead of a view.
  void ShowMessage(const QString& text);
  QString MessageText() const;
  bool Releasing() const { return releasing_; }
  void SetReleasing() { releasing_ = true; }

 signals:
  // The view told us it closes (ViewClosing); the host releases it.
  void ViewClosing(int closeAction);

 protected:
  bool event(QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  QString code_;
  hvwin::HWND32 viewHandle_ = 0;
  QLabel* message_ = nullptr;
  bool releasing_ = false;
};

class THostMainWindow : public QMainWindow {
  Q_OBJECT
 public:
  THostMainWindow();
  // Adds a container for a menu code as a tab and makes it current and laid out.
  TViewContainer* AddContainer(const QString& code);
  // The container of a code, or null.
  TViewContainer* ContainerOf(const QString& code) const;
  QList<TViewContainer*> Containers() const;
  void Activate(TViewContainer* c);
  // Takes the container out of the tabs (it is deleted by the caller).
  void RemoveContainer(TViewContainer* c);
  // The text shown while no view is open (welcome or why the module is not available).
  void SetPlaceholderText(const QString& text);
  void SetStatusText(const QString& text);
  QString StatusText() const;
  // A result text of the host over the status line for a few seconds.
  void ShowResult(const QString& text);
  QString ShownResult() const;
  QAction* MenuAction(const QString& code) const;
  QTabWidget* Tabs() const { return tabs_; }

 signals:
  void MenuTriggered(const QString& code);
  void CloseRequested(TViewContainer* c);

 private:
  void UpdatePage();
  QStackedWidget* pages_ = nullptr;
  QLabel* placeholder_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  QLabel* status_ = nullptr;
  QList<QAction*> actions_;
};

}  // namespace hvhost
