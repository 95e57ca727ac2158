// Control kit set-up shared by every screen, and the controls drawn in the module's style.
//
// Every control sets an accessible name from its caption (or from SetAccessibleCaption), takes the
// keyboard focus by Tab where a user acts on it, and is drawn with sharp corners in the module's
// colours. Positions and sizes are the caller's: screens place controls absolutely.
#pragma once

#include <QAbstractButton>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegion>
#include <QString>
#include <QStyle>
#include <QWidget>
#include <functional>

namespace hv {
// "微软雅黑" is requested as "Microsoft YaHei", substituted by the installed CJK fonts; set up once.
void EnsureFonts();
// The module's font at a pixel height.
QFont YaHei(int pixelHeight, bool bold = false);

// Fonts and the kit's pictures (":/kit/..."); every control calls it, screens may call it early.
void EnsureKit();

// Rounded shapes are sized the way the platform's rounded-rectangle call takes them: a corner of
// size N is the quarter of an N x N ellipse, so its radius is N / 2 (Qt's calls take radii).
constexpr qreal CornerRadius(int corner) { return corner / 2.0; }
// The area of a rounded rectangle of that corner size, for clipping a window.
QRegion RoundedRegion(const QRectF& rect, int corner);

// The module's colours.
namespace color {
inline const QColor Text{0x33, 0x33, 0x33};         // field texts, dark grey
inline const QColor Label{0x66, 0x66, 0x66};        // search-panel labels
inline const QColor Primary{0x2B, 0x7C, 0xF6};      // primary button, focus border
inline const QColor PrimaryHover{0x55, 0x96, 0xF8};
inline const QColor PrimaryPressed{0x1F, 0x63, 0xD1};
inline const QColor Border{0xD9, 0xDC, 0xE3};       // unfocused edit border
inline const QColor Disabled{0xF0, 0xF2, 0xF5};     // disabled field background
inline const QColor Error{0xFC, 0x55, 0x41};        // error outline
inline const QColor Orange{0xFF, 0x6B, 0x08};       // highlighted tips
inline const QColor SearchPanel{0xF9, 0xFA, 0xFD};
}  // namespace color
}  // namespace hv

// A button with hover and pressed colours. Primary: filled blue, white text. Plain: white with a
// grey border, blue text and border on hover. Checkable buttons (toggle buttons) draw their checked
// state like pressed.
class TKitButton : public QPushButton {
  Q_OBJECT
 public:
  enum class Look { Primary, Plain };
  explicit TKitButton(const QString& caption = QString(), QWidget* parent = nullptr, Look look = Look::Primary);
  void SetLook(Look look);
  Look GetLook() const { return look_; }
  void SetCaption(const QString& caption);  // text and accessible name
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;

 private:
  Look look_;
  bool hover_ = false;
  bool keyboardFocus_ = false;  // the focus line shows only when the keyboard brought the focus
};

// Bordered single-line edit: a grey border unfocused, a blue border focused, a red outline while
// the error mark is set. The maximum length counts characters (QLineEdit's own maxLength).
class TKitEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit TKitEdit(QWidget* parent = nullptr);
  void SetMaxLength(int characters) { setMaxLength(characters); }
  void SetBorderColors(const QColor& normal, const QColor& focused);
  void SetErrorMark(bool on);
  bool ErrorMark() const { return error_; }
  QColor CurrentBorderColor() const;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  QColor normal_, focused_;
  bool error_ = false;
};

// Bordered multi-line edit with the same border colours and an optional maximum length in
// characters (0 = none); text beyond it is cut off as it is typed or pasted. Tab moves the focus on.
class TKitMemo : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit TKitMemo(QWidget* parent = nullptr);
  void SetMaxLength(int characters);
  int MaxLength() const { return maxLength_; }
  void SetBorderColors(const QColor& normal, const QColor& focused);
  QString Text() const { return toPlainText(); }
  void SetText(const QString& text) { setPlainText(text); }
  QColor CurrentBorderColor() const;

 protected:
  bool event(QEvent* e) override;  // draws the border around the viewport
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void EnforceMaxLength();
  void UpdateLook();
  int maxLength_ = 0;
  QColor normal_, focused_;
  bool enforcing_ = false;
};

// Owner-drawn drop-down list. Each entry may carry a related value (a text), read back with
// RelatedValue / RelatedValueInt. The closed box draws border, text and arrow itself; entries of the
// list are drawn by the draw handler when one is set (owner drawing), else as plain text. Hover and
// focus colour the border; the focus also shows a dotted inner line.
class TKitComboBox : public QComboBox {
  Q_OBJECT
 public:
  // Draws one entry: the painter, the entry index, the entry rectangle and the style state.
  using DrawItemHandler = std::function<void(TKitComboBox* box, QPainter* painter, int index, const QRect& rect,
                                             QStyle::State state)>;
  explicit TKitComboBox(QWidget* parent = nullptr);
  void AddItem(const QString& text, const QString& relatedValue = QString());
  QString RelatedValue(int index) const;
  // The related value of the current entry as an integer; 0 when there is none or it is not a number.
  int RelatedValueInt() const;
  // Owner drawing: the handler draws each entry; with variable height each entry asks ItemHeight.
  void SetOnDrawItem(DrawItemHandler handler);
  // Entries of individual height: the handler gives the height of each entry (0 or less: the
  // common item height).
  void SetOnMeasureItem(std::function<int(TKitComboBox* box, int index)> handler);
  void SetItemHeight(int pixels);
  int ItemHeight() const { return itemHeight_; }
  void SetBorderColors(const QColor& normal, const QColor& focused);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;

 private:
  friend class TKitComboDelegate;
  DrawItemHandler onDrawItem_;
  std::function<int(TKitComboBox*, int)> onMeasureItem_;
  int itemHeight_ = 30;
  QColor normal_, focused_;
  bool hover_ = false;
};

// Radio button and check box drawn from pictures (16 x 16 by default: the kit's own pictures, or
// the pictures given). The caption follows the picture with a 6-pixel gap.
class TKitRadioButton : public QRadioButton {
  Q_OBJECT
 public:
  explicit TKitRadioButton(const QString& caption = QString(), QWidget* parent = nullptr);
  void SetPictures(const QPixmap& off, const QPixmap& on, const QPixmap& disabledOff = QPixmap(),
                   const QPixmap& disabledOn = QPixmap());
  void SetCaption(const QString& caption);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* e) override;
  bool hitButton(const QPoint& pos) const override;

 private:
  QPixmap off_, on_, disOff_, disOn_;
};

class TKitCheckBox : public QCheckBox {
  Q_OBJECT
 public:
  explicit TKitCheckBox(const QString& caption = QString(), QWidget* parent = nullptr);
  // Pictures for unchecked, checked and (for tri-state boxes) partly checked.
  void SetPictures(const QPixmap& off, const QPixmap& on, const QPixmap& partial = QPixmap(),
                   const QPixmap& disabledOff = QPixmap(), const QPixmap& disabledOn = QPixmap());
  void SetCaption(const QString& caption);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* e) override;
  bool hitButton(const QPoint& pos) const override;

 private:
  QPixmap off_, on_, partial_, disOff_, disOn_;
};

// Panel with sharp corners, a background colour and a border per side (width 0 = none). Emits the
// mouse press and double-click so that a panel can act as a title bar.
class TKitPanel : public QWidget {
  Q_OBJECT
 public:
  enum Side { Left = 1, Top = 2, Right = 4, Bottom = 8, AllSides = 15 };
  explicit TKitPanel(QWidget* parent = nullptr, const QColor& background = Qt::white);
  void SetBackground(const QColor& c);
  QColor Background() const { return background_; }
  // Sets the given sides (a Side mask) to the width and colour; other sides keep theirs.
  void SetBorder(int sides, const QColor& c, int width = 1);
  int BorderWidth(Side side) const;
  QColor BorderColor(Side side) const;
  // A picture drawn stretched over the panel (under the borders), or none.
  void SetBackgroundPicture(const QPixmap& picture);

 signals:
  void mousePressed(QMouseEvent* e);
  void doubleClicked(QMouseEvent* e);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  int SideIndex(Side s) const;
  QColor background_;
  QPixmap picture_;
  int widths_[4] = {0, 0, 0, 0};
  QColor colors_[4];
};

// Button drawn from PNG pictures: normal, hover, pressed and disabled (missing ones fall back to
// normal). Hand cursor; the accessible name is the caption given (it draws no text).
class TKitImageButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit TKitImageButton(QWidget* parent = nullptr);
  void SetPictures(const QPixmap& normal, const QPixmap& hover = QPixmap(), const QPixmap& pressed = QPixmap(),
                   const QPixmap& disabled = QPixmap());
  void SetAccessibleCaption(const QString& caption);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;

 private:
  QPixmap normal_, hover_, pressed_, disabled_;
  bool over_ = false;
};

// Label in the module's font and colour; emits the mouse press and double-click (labels that act
// as a dialog's title bar).
class TKitLabel : public QLabel {
  Q_OBJECT
 public:
  explicit TKitLabel(const QString& caption = QString(), QWidget* parent = nullptr, int pixelHeight = 14,
                     const QColor& color = hv::color::Text, bool bold = false);
  void SetCaption(const QString& caption);
  void SetTextColor(const QColor& c);
  QColor TextColor() const { return color_; }
  // The field this label names: it becomes the label's buddy and, unless it has one, takes the
  // caption (without a trailing colon) as its accessible name.
  void SetBuddyField(QWidget* field);

 signals:
  void mousePressed(QMouseEvent* e);
  void doubleClicked(QMouseEvent* e);

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  QColor color_;
};

// Image view: a picture drawn at its own size from the top-left corner (or stretched).
class TKitImage : public QWidget {
  Q_OBJECT
 public:
  explicit TKitImage(QWidget* parent = nullptr);
  void SetPicture(const QPixmap& p);
  QPixmap Picture() const { return picture_; }
  void SetStretch(bool on);

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QPixmap picture_;
  bool stretch_ = false;
};

namespace hv {
// The kit's pictures by name (":/kit/<name>.png"); a null pixmap when there is no such picture.
// Above a device pixel ratio of 1 the @2x drawing (":/kit/<name>@2x.png", ratio 2, the same
// logical size) where there is one. Without a ratio: the application's, or the target widget's.
// Names: "check_off", "check_on", "check_partial", "check_disabled", "radio_off", "radio_on",
// "radio_disabled", "close", "close_hover", "max", "max_hover", "restore", "restore_hover",
// "title_bg", "confirm", "info", "warning", "dialog_icon".
QPixmap Picture(const QString& name);
QPixmap Picture(const QString& name, qreal dpr);
QPixmap Picture(const QString& name, const QWidget* target);
}  // namespace hv
