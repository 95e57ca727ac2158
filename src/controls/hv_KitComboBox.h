#pragma once

#include <QColor>
#include <QComboBox>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStyle>
#include <functional>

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
