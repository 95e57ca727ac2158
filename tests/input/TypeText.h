// Typing for the input controls' tests.
#pragma once

#include <QApplication>
#include <QInputMethodEvent>
#include <QTest>
#include <QWidget>

namespace hvtest {

// Types text: ASCII as key presses, anything else as an input-method commit.
inline void TypeText(QWidget* w, const QString& text) {
  for (QChar c : text) {
    if (c.unicode() < 0x80) {
      QTest::keyClicks(w, QString(c));
    } else {
      QInputMethodEvent e;
      e.setCommitString(QString(c));
      QApplication::sendEvent(w, &e);
    }
  }
}

}  // namespace hvtest
