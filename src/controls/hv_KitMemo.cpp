#include "controls/hv_KitMemo.h"

#include <QFocusEvent>
#include <QPainter>
#include <QTextCursor>

#include "controls/hv_KitStyle.h"

TKitMemo::TKitMemo(QWidget* parent)
    : QPlainTextEdit(parent), normal_(hv::color::Border), focused_(hv::color::Primary) {
  hv::UseKitFont(this);
  setProperty("ImeName", QString());
  setFrameShape(QFrame::NoFrame);
  setViewportMargins(1, 1, 1, 1);
  setTabChangesFocus(true);
  document()->setDocumentMargin(6);
  setFocusPolicy(Qt::StrongFocus);
  connect(this, &QPlainTextEdit::textChanged, this, &TKitMemo::EnforceMaxLength);
  UpdateLook();
}

void TKitMemo::SetMaxLength(int characters) {
  maxLength_ = characters < 0 ? 0 : characters;
  EnforceMaxLength();
}

void TKitMemo::SetBorderColors(const QColor& normal, const QColor& focused) {
  normal_ = normal;
  focused_ = focused;
  update();
}

QColor TKitMemo::CurrentBorderColor() const { return hasFocus() ? focused_ : normal_; }

void TKitMemo::EnforceMaxLength() {
  if (maxLength_ <= 0 || enforcing_) return;
  const QString t = toPlainText();
  if (t.size() <= maxLength_) return;
  enforcing_ = true;
  // Cut at the limit without splitting a surrogate pair, keeping the caret at the end.
  int cut = maxLength_;
  if (cut > 0 && t.at(cut - 1).isHighSurrogate()) --cut;
  setPlainText(t.left(cut));
  QTextCursor c = textCursor();
  c.movePosition(QTextCursor::End);
  setTextCursor(c);
  enforcing_ = false;
}

void TKitMemo::UpdateLook() {
  QPalette pal = palette();
  pal.setColor(QPalette::Text, hv::color::Text);
  pal.setColor(QPalette::Base, isEnabled() ? QColor(Qt::white) : hv::color::Disabled);
  pal.setColor(QPalette::Window, isEnabled() ? QColor(Qt::white) : hv::color::Disabled);
  setPalette(pal);
  viewport()->setAutoFillBackground(true);
  setAutoFillBackground(true);
}

bool TKitMemo::event(QEvent* e) {
  if (e->type() == QEvent::Paint) {
    QPainter p(this);
    hv::FillOutline(p, rect(), CurrentBorderColor());
    return true;
  }
  return QPlainTextEdit::event(e);
}

void TKitMemo::focusInEvent(QFocusEvent* e) {
  QPlainTextEdit::focusInEvent(e);
  update();
}

void TKitMemo::focusOutEvent(QFocusEvent* e) {
  QPlainTextEdit::focusOutEvent(e);
  update();
}

void TKitMemo::changeEvent(QEvent* e) {
  QPlainTextEdit::changeEvent(e);
  if (e->type() == QEvent::EnabledChange) UpdateLook();
}
