// Input-method switch: every text field of a window remembers the input method that was active
// when the user last left it and gets it back when entered again. Owned by its window.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class TIMEAutoSet : public QObject {
  Q_OBJECT
 public:
  explicit TIMEAutoSet(QWidget* window);
  ~TIMEAutoSet() override;
  // Called by the window's show handler: hooks the window's fields 500 ms later.
  void Start();

 private:
  QPointer<QWidget> window_;
};
