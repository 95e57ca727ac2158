// Incremental search box: shows the chosen text; a click or the focus opens its drop-down, where
// typing filters the owner's entries by their display text or by a second search text (typically
// the pinyin initials of a name). The owner learns of a choice only through OnCompleteSelect.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <functional>

#include "input/hv_HintType.h"

class Tfrm_IntelligentSearchPop;
class TIntelligentSearch;

enum TMarginPicture { mpcLeft = 1, mpcRight = 2 };
using TMarginCursor = int;  // set of TMarginPicture bits

// entry: the opaque object the owner gave with the chosen entry.
using TCompleteSelectEvent = std::function<void(TIntelligentSearch* sender, void* entry)>;

class TIntelligentSearch : public QWidget {
  Q_OBJECT
 public:
  explicit TIntelligentSearch(QWidget* parent = nullptr);
  ~TIntelligentSearch() override;

  // Appends an entry; one whose display text is empty after trimming spaces is ignored.
  void AddItem(const QString& text, const QString& searchText, void* entry);
  void ClearItems();
  int ItemCount() const;
  // Opens the drop-down (also a click on the box and the focus entering it).
  void DropDown();
  bool IsDroppedDown() const;
  Tfrm_IntelligentSearchPop* Pop() const { return pop_; }

  QString Text() const { return text_; }
  void SetText(const QString& text);
  QString DefaultText() const { return defaultText_; }
  void SetDefaultText(const QString& text);
  QColor BorderColor() const { return borderColor_; }
  void SetBorderColor(const QColor& c);
  QPixmap BitMap() const { return bitmap_; }
  void SetBitMap(const QPixmap& pm);
  QPixmap PrePicture() const { return prePicture_; }
  void SetPrePicture(const QPixmap& pm);
  int ShowMaxCount() const { return showMaxCount_; }
  void SetShowMaxCount(int n);
  // Inner margins; values below 4 become 4.
  int MarginLeft() const { return marginLeft_; }
  void SetMarginLeft(int v);
  int MarginRight() const { return marginRight_; }
  void SetMarginRight(int v);
  TMarginCursor MarginCursor() const { return marginCursor_; }
  void SetMarginCursor(TMarginCursor set);

  // Kept by the drop-down.
  THintType CustomedHintType() const;
  void SetCustomedHintType(THintType type);
  QString CustomedHintText() const;
  void SetCustomedHintText(const QString& text);
  TFixHint FixHint() const;
  void SetFixHint(TFixHint fix);

  QString ExtraTag;
  TCompleteSelectEvent OnCompleteSelect;

  // Picture rectangles in client coordinates (empty when there is no picture).
  QRect PrePictureRect() const;
  QRect BitMapRect() const;
  QColor CurrentBorderColor() const;

 signals:
  void OnDblClick();
  void OnEnter();
  void OnExit();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  bool event(QEvent* e) override;

 private:
  friend class Tfrm_IntelligentSearchPop;
  void Chosen(const QString& text, void* entry);
  void UpdateMask();
  Tfrm_IntelligentSearchPop* pop_ = nullptr;
  QString text_;
  QString defaultText_;
  QColor borderColor_ = QColor(0xE3, 0xE4, 0xE8);
  QPixmap bitmap_;
  QPixmap prePicture_;
  int showMaxCount_ = 1000;
  int marginLeft_ = 4;
  int marginRight_ = 4;
  TMarginCursor marginCursor_ = 0;
};
