// Hint bubble of the control kit: a small frameless window with an arrow that opens at a screen
// rectangle (below it, or above when there is no room), used by the month picker, the search box
// and the records view. It never takes the focus.
#pragma once

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

class THintBubble : public QWidget {
  Q_OBJECT
 public:
  enum class Look { Info, Error };
  explicit THintBubble(QWidget* owner = nullptr);
  // Opens (or moves) the bubble pointing at the screen rectangle.
  void ShowAt(const QRect& screenRect, const QString& text, Look look = Look::Info);
  // Opens pointing at the whole of a widget.
  void ShowFor(const QWidget* target, const QString& text, Look look = Look::Info);
  // Hides an owner's bubble at once and deletes it later (it may be inside one of its events).
  static void Release(QPointer<THintBubble>& bubble);
  void HideBubble();
  QString Text() const;

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QString text_;
  Look look_ = Look::Info;
  bool arrowUp_ = true;
};
