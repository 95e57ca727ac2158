#include "controls/hv_HintBubble.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include "controls/hv_KitStyle.h"

namespace {
constexpr int kArrowH = 7;
constexpr int kArrowW = 14;
constexpr int kPadX = 10;
constexpr int kPadY = 6;
constexpr int kMaxTextWidth = 360;
}  // namespace

THintBubble::THintBubble(QWidget* owner)
    : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                         Qt::NoDropShadowWindowHint) {
  hv::EnsureKit();
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  setFont(hv::YaHei(12));
  setAccessibleName(QStringLiteral("hint"));
}

void THintBubble::ShowAt(const QRect& screenRect, const QString& text, Look look) {
  text_ = text;
  look_ = look;
  setAccessibleName(text);
  QFontMetrics fm(font());
  const QRect tr = fm.boundingRect(QRect(0, 0, kMaxTextWidth, 10000), Qt::TextWordWrap, text);
  const int w = qMax(tr.width() + 2 * kPadX, kArrowW + 16);
  const int h = tr.height() + 2 * kPadY + kArrowH;
  // Below the rectangle, or above it when the screen has no room below.
  QScreen* scr = QGuiApplication::screenAt(screenRect.center());
  if (!scr) scr = QGuiApplication::primaryScreen();
  const QRect avail = scr ? scr->availableGeometry() : QRect(0, 0, 1920, 1080);
  arrowUp_ = screenRect.bottom() + h <= avail.bottom() || screenRect.top() - h < avail.top();
  int x = screenRect.left();
  if (x + w > avail.right()) x = qMax(avail.left(), avail.right() - w);
  const int y = arrowUp_ ? screenRect.bottom() + 1 : screenRect.top() - h;
  setGeometry(x, y, w, h);
  update();
  show();
  raise();
}

void THintBubble::ShowFor(const QWidget* target, const QString& text, Look look) {
  if (!target) {  // nothing to point at: no bubble rather than a crash
    HideBubble();
    return;
  }
  ShowAt(QRect(target->mapToGlobal(QPoint(0, 0)), target->size()), text, look);
}

void THintBubble::Release(QPointer<THintBubble>& bubble) {
  if (!bubble) return;
  bubble->HideBubble();
  bubble->deleteLater();
  bubble = nullptr;
}

void THintBubble::HideBubble() { hide(); }

QString THintBubble::Text() const { return text_; }

void THintBubble::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor border = look_ == Look::Error ? hv::color::Error : QColor(0xD9, 0xDC, 0xE3);
  const QColor fill = look_ == Look::Error ? QColor(0xFF, 0xF1, 0xF0) : QColor(Qt::white);
  const QRectF body = arrowUp_ ? QRectF(0.5, kArrowH + 0.5, width() - 1, height() - kArrowH - 1)
                               : QRectF(0.5, 0.5, width() - 1, height() - kArrowH - 1);
  const qreal ax = 12;
  QPainterPath path;
  path.addRect(body);
  QPolygonF arrow;
  if (arrowUp_)
    arrow << QPointF(ax, body.top() + 1) << QPointF(ax + kArrowW / 2.0, 0.5) << QPointF(ax + kArrowW, body.top() + 1);
  else
    arrow << QPointF(ax, body.bottom() - 1) << QPointF(ax + kArrowW / 2.0, height() - 0.5)
          << QPointF(ax + kArrowW, body.bottom() - 1);
  QPainterPath ap;
  ap.addPolygon(arrow);
  ap.closeSubpath();
  path = path.united(ap);
  p.setPen(QPen(border, 1));
  p.setBrush(fill);
  p.drawPath(path);
  p.setPen(look_ == Look::Error ? hv::color::Error : hv::color::Text);
  p.setFont(font());
  p.drawText(body.toRect().adjusted(kPadX, kPadY, -kPadX + 2, -kPadY), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter,
             text_);
}
