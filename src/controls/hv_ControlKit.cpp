#include "controls/hv_ControlKit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QStyleOptionButton>
#include <QTextBlock>
#include <QTextCursor>

// The kit's pictures live in a static library: their resource must be registered explicitly.
static void InitKitResources() { Q_INIT_RESOURCE(kit); }

namespace {
// Font names handed to Qt live on in its process-wide tables (substitutions, font cache) after
// this library is unloaded; a literal's text would then point into unmapped memory.
QString HeapText(const char* utf8) { return QString::fromUtf8(utf8); }
}  // namespace

namespace hv {

void EnsureFonts() {
  static bool done = false;
  if (done || !QCoreApplication::instance()) return;
  done = true;
  // The first installed CJK family stands in for the design's font under both of its names.
  const QStringList wanted = {"Noto Sans CJK SC", "Noto Sans SC", "Source Han Sans SC", "WenQuanYi Micro Hei",
                              "WenQuanYi Zen Hei", "Droid Sans Fallback", "AR PL UMing CN"};
  const QStringList families = QFontDatabase::families();
  QStringList subs;
  for (const QString& w : wanted)
    if (families.contains(w, Qt::CaseInsensitive)) subs << w;
  if (subs.isEmpty()) return;
  QFont::insertSubstitutions(HeapText("Microsoft YaHei"), subs);
  QFont::insertSubstitutions(HeapText("微软雅黑"), subs);
}

QFont YaHei(int pixelHeight, bool bold) {
  EnsureFonts();
  QFont f(HeapText("Microsoft YaHei"));
  f.setPixelSize(pixelHeight > 0 ? pixelHeight : 14);
  f.setBold(bold);
  f.setStyleStrategy(QFont::PreferAntialias);
  return f;
}

void EnsureKit() {
  static bool done = false;
  if (!done) {
    done = true;
    InitKitResources();
  }
  EnsureFonts();
}

QRegion RoundedRegion(const QRectF& rect, int corner) {
  QPainterPath path;
  path.addRoundedRect(rect, CornerRadius(corner), CornerRadius(corner));
  return QRegion(path.toFillPolygon().toPolygon());
}

QPixmap Picture(const QString& name, qreal dpr) {
  EnsureKit();
  QPixmap p;
  if (dpr > 1.0 && p.load(QStringLiteral(":/kit/%1@2x.png").arg(name))) {
    p.setDevicePixelRatio(2.0);
    return p;
  }
  p.load(QStringLiteral(":/kit/%1.png").arg(name));
  return p;
}

QPixmap Picture(const QString& name) {
  return Picture(name, QCoreApplication::instance() ? qApp->devicePixelRatio() : 1.0);
}

QPixmap Picture(const QString& name, const QWidget* target) {
  return target ? Picture(name, target->devicePixelRatioF()) : Picture(name);
}

}  // namespace hv

namespace {
void SetupFontAndColour(QWidget* w, int px = 14) {
  hv::EnsureKit();
  w->setFont(hv::YaHei(px));
}

// A one-pixel outline as four filled strips: on a 150 % screen a 1-pixel pen's line on the last
// row or column falls between device pixels and one side is lost; a filled strip always covers one.
void FillOutline(QPainter& p, const QRect& r, const QColor& c) {
  p.fillRect(QRect(r.left(), r.top(), r.width(), 1), c);
  p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), c);
  p.fillRect(QRect(r.left(), r.top(), 1, r.height()), c);
  p.fillRect(QRect(r.right(), r.top(), 1, r.height()), c);
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// TKitButton

TKitButton::TKitButton(const QString& caption, QWidget* parent, Look look) : QPushButton(parent), look_(look) {
  SetupFontAndColour(this);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  SetCaption(caption);
}

void TKitButton::SetLook(Look look) {
  look_ = look;
  update();
}

void TKitButton::SetCaption(const QString& caption) {
  setText(caption);
  setAccessibleName(caption);
}

QSize TKitButton::sizeHint() const {
  QFontMetrics fm(font());
  return QSize(fm.horizontalAdvance(text()) + 24, 32);
}

void TKitButton::enterEvent(QEnterEvent* e) {
  hover_ = true;
  update();
  QPushButton::enterEvent(e);
}

void TKitButton::leaveEvent(QEvent* e) {
  hover_ = false;
  update();
  QPushButton::leaveEvent(e);
}

void TKitButton::focusInEvent(QFocusEvent* e) {
  keyboardFocus_ = e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason ||
                   e->reason() == Qt::ShortcutFocusReason;
  QPushButton::focusInEvent(e);
}

void TKitButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = rect();
  const bool down = isDown() || isChecked();
  QColor bg, border, fg;
  if (!isEnabled()) {
    bg = hv::color::Disabled;
    border = hv::color::Border;
    fg = QColor(0xB0, 0xB3, 0xB8);
  } else if (look_ == Look::Primary) {
    bg = down ? hv::color::PrimaryPressed : hover_ ? hv::color::PrimaryHover : hv::color::Primary;
    border = bg;
    fg = Qt::white;
  } else {
    bg = down ? QColor(0xE8, 0xF1, 0xFE) : Qt::white;
    border = (down || hover_) ? hv::color::Primary : hv::color::Border;
    fg = (down || hover_) ? hv::color::Primary : hv::color::Text;
  }
  p.fillRect(r, bg);
  FillOutline(p, r, border);
  if (hasFocus() && keyboardFocus_) {
    // A dotted inner line shows the keyboard focus without changing the look's colours.
    QPen pen(look_ == Look::Primary && isEnabled() ? QColor(Qt::white) : hv::color::Primary);
    pen.setStyle(Qt::DotLine);
    p.setPen(pen);
    p.drawRect(r.adjusted(2, 2, -3, -3));
  }
  p.setPen(fg);
  p.setFont(font());
  int x = 0;
  if (!icon().isNull()) {
    const QSize is = iconSize();
    QFontMetrics fm(font());
    const int total = is.width() + 4 + fm.horizontalAdvance(text());
    x = (r.width() - total) / 2;
    icon().paint(&p, QRect(x, (r.height() - is.height()) / 2, is.width(), is.height()));
    p.drawText(QRect(x + is.width() + 4, 0, r.width(), r.height()), Qt::AlignLeft | Qt::AlignVCenter, text());
  } else {
    p.drawText(r, Qt::AlignCenter, text());
  }
}

// ---------------------------------------------------------------------------------------------
// TKitEdit

TKitEdit::TKitEdit(QWidget* parent)
    : QLineEdit(parent), normal_(hv::color::Border), focused_(hv::color::Primary) {
  SetupFontAndColour(this);
  // Text fields take part in the window's input-method switch.
  setProperty("ImeName", QString());
  setFrame(false);
  setTextMargins(8, 0, 8, 0);
  QPalette pal = palette();
  pal.setColor(QPalette::Text, hv::color::Text);
  pal.setColor(QPalette::PlaceholderText, QColor(0xB0, 0xB3, 0xB8));
  pal.setColor(QPalette::Base, Qt::white);
  setPalette(pal);
  setFocusPolicy(Qt::StrongFocus);
}

void TKitEdit::SetBorderColors(const QColor& normal, const QColor& focused) {
  normal_ = normal;
  focused_ = focused;
  update();
}

void TKitEdit::SetErrorMark(bool on) {
  error_ = on;
  update();
}

QColor TKitEdit::CurrentBorderColor() const {
  if (error_) return hv::color::Error;
  return hasFocus() ? focused_ : normal_;
}

void TKitEdit::paintEvent(QPaintEvent* e) {
  if (!isEnabled()) {
    QPainter bg(this);
    bg.fillRect(rect(), hv::color::Disabled);
  }
  QLineEdit::paintEvent(e);
  QPainter p(this);
  FillOutline(p, rect(), CurrentBorderColor());
}

void TKitEdit::focusInEvent(QFocusEvent* e) {
  QLineEdit::focusInEvent(e);
  update();
}

void TKitEdit::focusOutEvent(QFocusEvent* e) {
  QLineEdit::focusOutEvent(e);
  update();
}

// ---------------------------------------------------------------------------------------------
// TKitMemo

TKitMemo::TKitMemo(QWidget* parent)
    : QPlainTextEdit(parent), normal_(hv::color::Border), focused_(hv::color::Primary) {
  SetupFontAndColour(this);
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
    FillOutline(p, rect(), CurrentBorderColor());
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

// ---------------------------------------------------------------------------------------------
// TKitComboBox

class TKitComboDelegate : public QStyledItemDelegate {
 public:
  explicit TKitComboDelegate(TKitComboBox* box) : QStyledItemDelegate(box), box_(box) {}
  void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override {
    p->save();
    const bool hot = opt.state & (QStyle::State_Selected | QStyle::State_MouseOver);
    p->fillRect(opt.rect, hot ? QColor(0xE8, 0xF1, 0xFE) : QColor(Qt::white));
    if (box_->onDrawItem_) {
      try {
        box_->onDrawItem_(box_, p, index.row(), opt.rect, opt.state);
      } catch (...) {
        // A faulty draw handler must not break the list's painting.
      }
    } else {
      p->setPen(hot ? hv::color::Primary : hv::color::Text);
      p->setFont(box_->font());
      p->drawText(opt.rect.adjusted(8, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, index.data().toString());
    }
    p->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem& opt, const QModelIndex& index) const override {
    QSize s = QStyledItemDelegate::sizeHint(opt, index);
    int h = box_->itemHeight_;
    if (box_->onMeasureItem_) {
      try {
        const int m = box_->onMeasureItem_(box_, index.row());
        if (m > 0) h = m;
      } catch (...) {
        // A faulty measure handler leaves the common height.
      }
    }
    s.setHeight(h);
    return s;
  }

 private:
  TKitComboBox* box_;
};

TKitComboBox::TKitComboBox(QWidget* parent)
    : QComboBox(parent), normal_(hv::color::Border), focused_(hv::color::Primary) {
  SetupFontAndColour(this);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_Hover);
  auto* v = new QListView(this);
  v->setUniformItemSizes(false);
  setView(v);
  setItemDelegate(new TKitComboDelegate(this));
  view()->setMouseTracking(true);
  view()->setStyleSheet(QStringLiteral("QListView{border:1px solid #D9DCE3; background:white; outline:0;}"));
}

void TKitComboBox::AddItem(const QString& text, const QString& relatedValue) { addItem(text, relatedValue); }

QString TKitComboBox::RelatedValue(int index) const {
  if (index < 0 || index >= count()) return QString();
  return itemData(index).toString();
}

int TKitComboBox::RelatedValueInt() const {
  bool ok = false;
  const int v = RelatedValue(currentIndex()).trimmed().toInt(&ok);
  return ok ? v : 0;
}

void TKitComboBox::SetOnDrawItem(DrawItemHandler handler) {
  onDrawItem_ = std::move(handler);
  view()->viewport()->update();
}

void TKitComboBox::SetOnMeasureItem(std::function<int(TKitComboBox*, int)> handler) {
  onMeasureItem_ = std::move(handler);
  view()->doItemsLayout();
}

void TKitComboBox::SetItemHeight(int pixels) {
  itemHeight_ = pixels > 0 ? pixels : 30;
  view()->doItemsLayout();
}

void TKitComboBox::SetBorderColors(const QColor& normal, const QColor& focused) {
  normal_ = normal;
  focused_ = focused;
  update();
}

QSize TKitComboBox::sizeHint() const { return QSize(QComboBox::sizeHint().width(), 32); }

void TKitComboBox::enterEvent(QEnterEvent* e) {
  hover_ = true;
  update();
  QComboBox::enterEvent(e);
}

void TKitComboBox::leaveEvent(QEvent* e) {
  hover_ = false;
  update();
  QComboBox::leaveEvent(e);
}

void TKitComboBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = rect();
  p.fillRect(r, isEnabled() ? QColor(Qt::white) : hv::color::Disabled);
  FillOutline(p, r, (hasFocus() || hover_) && isEnabled() ? focused_ : normal_);
  if (hasFocus() && isEnabled()) {
    // Hover colours the border too: the focus alone gets a dotted inner line, as on the buttons.
    QPen pen(hv::color::Primary);
    pen.setStyle(Qt::DotLine);
    p.setPen(pen);
    p.drawRect(r.adjusted(2, 2, -3, -3));
  }
  p.setFont(font());
  p.setPen(isEnabled() ? hv::color::Text : QColor(0xA0, 0xA3, 0xA8));
  p.drawText(r.adjusted(8, 0, -26, 0), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetrics(font()).elidedText(currentText(), Qt::ElideRight, r.width() - 34));
  // The arrow: a small chevron at the right.
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(QColor(0x99, 0x99, 0x99), 1.5);
  p.setPen(pen);
  const QPointF c(r.right() - 14, r.center().y() + 1);
  const QPointF pts[3] = {{c.x() - 4, c.y() - 2}, {c.x(), c.y() + 2}, {c.x() + 4, c.y() - 2}};
  p.drawPolyline(pts, 3);
}

// ---------------------------------------------------------------------------------------------
// Picture radio button and check box

namespace {
constexpr int kGap = 6;

QSize PictureButtonSize(const QAbstractButton* b, const QPixmap& pic) {
  QFontMetrics fm(b->font());
  const QSize ps = pic.isNull() ? QSize(16, 16) : pic.deviceIndependentSize().toSize();
  const int w = ps.width() + (b->text().isEmpty() ? 0 : kGap + fm.horizontalAdvance(b->text())) + 2;
  return QSize(w, qMax(ps.height(), fm.height()) + 4);
}

void PaintPictureButton(QAbstractButton* b, const QPixmap& pic) {
  QPainter p(b);
  // A @2x picture on a 150 % screen is scaled down; at its own ratio it is drawn pixel for pixel.
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QSize ps = pic.isNull() ? QSize(16, 16) : pic.deviceIndependentSize().toSize();
  const int y = (b->height() - ps.height()) / 2;
  if (!pic.isNull()) p.drawPixmap(QRect(QPoint(0, y), ps), pic);
  p.setFont(b->font());
  p.setPen(b->isEnabled() ? hv::color::Text : QColor(0xA0, 0xA3, 0xA8));
  const QRect tr(ps.width() + kGap, 0, b->width() - ps.width() - kGap, b->height());
  p.drawText(tr, Qt::AlignLeft | Qt::AlignVCenter, b->text());
  if (b->hasFocus() && !b->text().isEmpty()) {
    QPen pen(hv::color::Primary);
    pen.setStyle(Qt::DotLine);
    p.setPen(pen);
    QRect br = p.boundingRect(tr, Qt::AlignLeft | Qt::AlignVCenter, b->text());
    p.drawRect(br.adjusted(-1, 0, 1, -1));
  }
}
}  // namespace

TKitRadioButton::TKitRadioButton(const QString& caption, QWidget* parent) : QRadioButton(parent) {
  SetupFontAndColour(this);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  SetPictures(hv::Picture("radio_off", this), hv::Picture("radio_on", this),
              hv::Picture("radio_disabled", this));
  SetCaption(caption);
}

void TKitRadioButton::SetPictures(const QPixmap& off, const QPixmap& on, const QPixmap& disabledOff,
                                  const QPixmap& disabledOn) {
  off_ = off;
  on_ = on;
  disOff_ = disabledOff;
  disOn_ = disabledOn;
  updateGeometry();
  update();
}

void TKitRadioButton::SetCaption(const QString& caption) {
  setText(caption);
  setAccessibleName(caption);
  updateGeometry();
}

QSize TKitRadioButton::sizeHint() const { return PictureButtonSize(this, off_); }

bool TKitRadioButton::hitButton(const QPoint& pos) const { return rect().contains(pos); }

void TKitRadioButton::paintEvent(QPaintEvent*) {
  const QPixmap* pic = isChecked() ? &on_ : &off_;
  if (!isEnabled()) {
    if (isChecked() && !disOn_.isNull()) pic = &disOn_;
    else if (!isChecked() && !disOff_.isNull()) pic = &disOff_;
  }
  PaintPictureButton(this, *pic);
}

TKitCheckBox::TKitCheckBox(const QString& caption, QWidget* parent) : QCheckBox(parent) {
  SetupFontAndColour(this);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  SetPictures(hv::Picture("check_off", this), hv::Picture("check_on", this),
              hv::Picture("check_partial", this), hv::Picture("check_disabled", this));
  SetCaption(caption);
}

void TKitCheckBox::SetPictures(const QPixmap& off, const QPixmap& on, const QPixmap& partial,
                               const QPixmap& disabledOff, const QPixmap& disabledOn) {
  off_ = off;
  on_ = on;
  partial_ = partial;
  disOff_ = disabledOff;
  disOn_ = disabledOn;
  updateGeometry();
  update();
}

void TKitCheckBox::SetCaption(const QString& caption) {
  setText(caption);
  setAccessibleName(caption);
  updateGeometry();
}

QSize TKitCheckBox::sizeHint() const { return PictureButtonSize(this, off_); }

bool TKitCheckBox::hitButton(const QPoint& pos) const { return rect().contains(pos); }

void TKitCheckBox::paintEvent(QPaintEvent*) {
  const QPixmap* pic = &off_;
  if (checkState() == Qt::Checked) pic = &on_;
  else if (checkState() == Qt::PartiallyChecked && !partial_.isNull()) pic = &partial_;
  if (!isEnabled()) {
    if (checkState() == Qt::Unchecked && !disOff_.isNull()) pic = &disOff_;
    else if (checkState() != Qt::Unchecked && !disOn_.isNull()) pic = &disOn_;
  }
  PaintPictureButton(this, *pic);
}

// ---------------------------------------------------------------------------------------------
// TKitPanel

TKitPanel::TKitPanel(QWidget* parent, const QColor& background) : QWidget(parent), background_(background) {
  hv::EnsureKit();
  for (auto& c : colors_) c = hv::color::Border;
  setAttribute(Qt::WA_StyledBackground, false);
}

void TKitPanel::SetBackground(const QColor& c) {
  background_ = c;
  update();
}

int TKitPanel::SideIndex(Side s) const {
  switch (s) {
    case Left: return 0;
    case Top: return 1;
    case Right: return 2;
    default: return 3;
  }
}

void TKitPanel::SetBorder(int sides, const QColor& c, int width) {
  for (Side s : {Left, Top, Right, Bottom}) {
    if (!(sides & s)) continue;
    widths_[SideIndex(s)] = width < 0 ? 0 : width;
    colors_[SideIndex(s)] = c;
  }
  update();
}

int TKitPanel::BorderWidth(Side side) const { return widths_[SideIndex(side)]; }
QColor TKitPanel::BorderColor(Side side) const { return colors_[SideIndex(side)]; }

void TKitPanel::SetBackgroundPicture(const QPixmap& picture) {
  picture_ = picture;
  update();
}

void TKitPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = rect();
  if (background_.isValid() && background_.alpha() > 0) p.fillRect(r, background_);
  if (!picture_.isNull()) p.drawPixmap(r, picture_);
  const int l = widths_[0], t = widths_[1], rt = widths_[2], b = widths_[3];
  if (l) p.fillRect(QRect(0, 0, l, r.height()), colors_[0]);
  if (t) p.fillRect(QRect(0, 0, r.width(), t), colors_[1]);
  if (rt) p.fillRect(QRect(r.width() - rt, 0, rt, r.height()), colors_[2]);
  if (b) p.fillRect(QRect(0, r.height() - b, r.width(), b), colors_[3]);
}

void TKitPanel::mousePressEvent(QMouseEvent* e) {
  emit mousePressed(e);
  QWidget::mousePressEvent(e);
}

void TKitPanel::mouseDoubleClickEvent(QMouseEvent* e) {
  emit doubleClicked(e);
  QWidget::mouseDoubleClickEvent(e);
}

// ---------------------------------------------------------------------------------------------
// TKitImageButton

TKitImageButton::TKitImageButton(QWidget* parent) : QAbstractButton(parent) {
  hv::EnsureKit();
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  setAttribute(Qt::WA_Hover);
}

void TKitImageButton::SetPictures(const QPixmap& normal, const QPixmap& hover, const QPixmap& pressed,
                                  const QPixmap& disabled) {
  normal_ = normal;
  hover_ = hover;
  pressed_ = pressed;
  disabled_ = disabled;
  updateGeometry();
  update();
}

void TKitImageButton::SetAccessibleCaption(const QString& caption) {
  setAccessibleName(caption);
  setToolTip(caption);
}

QSize TKitImageButton::sizeHint() const {
  return normal_.isNull() ? QSize(16, 16) : normal_.deviceIndependentSize().toSize();
}

void TKitImageButton::enterEvent(QEnterEvent* e) {
  over_ = true;
  update();
  QAbstractButton::enterEvent(e);
}

void TKitImageButton::leaveEvent(QEvent* e) {
  over_ = false;
  update();
  QAbstractButton::leaveEvent(e);
}

void TKitImageButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QPixmap* pic = &normal_;
  if (!isEnabled() && !disabled_.isNull()) pic = &disabled_;
  else if (isDown() && !pressed_.isNull()) pic = &pressed_;
  else if ((over_ || isDown()) && !hover_.isNull()) pic = &hover_;
  if (!pic->isNull()) p.drawPixmap(rect(), *pic);
  if (hasFocus()) {
    QPen pen(hv::color::Primary);
    pen.setStyle(Qt::DotLine);
    p.setPen(pen);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
}

// ---------------------------------------------------------------------------------------------
// TKitLabel

TKitLabel::TKitLabel(const QString& caption, QWidget* parent, int pixelHeight, const QColor& color, bool bold)
    : QLabel(parent), color_(color) {
  hv::EnsureKit();
  setFont(hv::YaHei(pixelHeight, bold));
  SetTextColor(color);
  SetCaption(caption);
}

void TKitLabel::SetCaption(const QString& caption) {
  setText(caption);
  setAccessibleName(caption);
}

void TKitLabel::SetBuddyField(QWidget* field) {
  setBuddy(field);
  if (!field || !field->accessibleName().isEmpty()) return;
  QString name = text();
  while (name.endsWith(QChar(0xFF1A)) || name.endsWith(QLatin1Char(':'))) name.chop(1);
  field->setAccessibleName(name.trimmed());
}

void TKitLabel::SetTextColor(const QColor& c) {
  color_ = c;
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, c);
  setPalette(pal);
}

void TKitLabel::mousePressEvent(QMouseEvent* e) {
  emit mousePressed(e);
  QLabel::mousePressEvent(e);
}

void TKitLabel::mouseDoubleClickEvent(QMouseEvent* e) {
  emit doubleClicked(e);
  QLabel::mouseDoubleClickEvent(e);
}

// ---------------------------------------------------------------------------------------------
// TKitImage

TKitImage::TKitImage(QWidget* parent) : QWidget(parent) { hv::EnsureKit(); }

void TKitImage::SetPicture(const QPixmap& p) {
  picture_ = p;
  update();
}

void TKitImage::SetStretch(bool on) {
  stretch_ = on;
  update();
}

void TKitImage::paintEvent(QPaintEvent*) {
  if (picture_.isNull()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  if (stretch_) p.drawPixmap(rect(), picture_);
  else p.drawPixmap(0, 0, picture_);
}
