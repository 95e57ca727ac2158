// Month picker: a one-line date field with a clear/calendar button and a calendar drop-down that
// picks a day, a month or a year. Typed text is read loosely (any non-digit separates numbers).
// "No date" is the null QDate (the calendar's smallest value); an empty field means no date.
#pragma once

#include <QColor>
#include <QDate>
#include <QLineEdit>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QVector>
#include <QWidget>
#include <functional>

#include "core/hv_PickerDates.h"
#include "input/hv_HintType.h"

class QPainter;
#include "controls/hv_HintBubble.h"
class TCustomMonthPicker;

// One cell of the drop-down's grid, handed to OnDrawDateCaption.
struct TCalendarData {
  QString Caption;  // at most 20 characters
  QDate Date;
  bool IsSelected = false;
  bool IsHovered = false;
  bool IsSelectable = false;  // inside the shown month; always true for months and years
  bool IsToday = false;
  bool IsWeekend = false;
  bool HasLunarHoliday = false;
  bool HasHoliday = false;
  bool Handled = false;  // set by a drawing callback that drew the cell itself
  int FontSize = 9;
  QColor TextColor;
  bool IsEmpty = false;  // the two unused cells of the year view
};

// Callbacks, in the order the owner usually needs them.
using TStrToDateEvent = std::function<bool(const QString& text, QDate& date)>;
using TSelectDateEvent = std::function<void(TCustomMonthPicker* sender, const QDate& date, bool& canSelect)>;
using TDrawDateCaptionEvent =
    std::function<void(TCustomMonthPicker* sender, QPainter* canvas, const QRect& cell, TCalendarData& data)>;
using TPickerNotifyEvent = std::function<void(TCustomMonthPicker* sender)>;

// Calendar state of the drop-down. Assign copies the settings (not the change callbacks).
class TCalendarInfo : public QObject {
  Q_OBJECT
 public:
  explicit TCalendarInfo(QObject* parent = nullptr);
  void Assign(const TCalendarInfo& other);

  QDate Date() const { return date_; }
  // Moves the date as the current view level allows (days: day; months: first of the month;
  // years: first of the year); an equal date changes nothing. Null means no date.
  void SetDate(const QDate& date);
  // Sets the date unchanged (the picker's own writes: a typed date, clearing).
  void SetDateExact(const QDate& date);

  QString MonthFmt() const { return monthFmt_; }
  void SetMonthFmt(const QString& fmt);
  QString YearFmt() const { return yearFmt_; }
  void SetYearFmt(const QString& fmt);
  TCalendarMode CalendarMode() const { return mode_; }
  void SetCalendarMode(TCalendarMode mode);
  // What the drop-down shows now.
  TCalendarMode ViewLevel() const { return level_; }
  void SetViewLevel(TCalendarMode level);

  int Columns() const { return level_ == cmDays ? 7 : 4; }
  int Rows() const { return level_ == cmDays ? 6 : 3; }
  const QVector<TCalendarData>& Cells() const { return cells_; }
  QVector<TCalendarData>& Cells() { return cells_; }
  void RebuildCells();

  QColor BackColor = QColor(0xFF, 0xFF, 0xFF);
  QColor MonthBackColor = QColor(0xFF, 0xFF, 0xFF);
  QColor WeekBackColor = QColor(0xF5, 0xF5, 0xF5);
  QColor SelectBackColor = QColor(0x42, 0x85, 0xFA);
  QColor SelectTextColor = QColor(0xFF, 0xFF, 0xFF);
  QColor HoverBackColor = QColor(0xB4, 0xD4, 0xFA);
  QColor HoverTextColor = QColor(0xFF, 0xFF, 0xFF);
  QColor TodayTextColor = QColor(0x42, 0x85, 0xFA);
  QColor TodayBackColor = QColor(0xFF, 0xFF, 0xFF);
  QColor MonthTextColor = QColor(0x35, 0x35, 0x35);
  QColor InViewTextColor = QColor(0x37, 0x37, 0x37);
  QColor OutViewTextColor = QColor(0xCC, 0xCC, 0xCC);
  QColor WeekTextColor = QColor(0x72, 0x72, 0x72);
  QColor WeekendTextColor = QColor(0x72, 0x72, 0x72);

  // Header captions of the current level.
  QString MonthCaption() const;
  QString YearCaption() const;

 signals:
  void OnChange();
  void OnCalendarModeChange();

 private:
  QDate date_;
  QString monthFmt_ = QStringLiteral("m月");
  QString yearFmt_ = QStringLiteral("yyyy年  ");
  TCalendarMode mode_ = cmDays;
  TCalendarMode level_ = cmDays;
  QVector<TCalendarData> cells_;
};

// The inner text field: no border, holds the error mark.
class TMonthPickerEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit TMonthPickerEdit(TCustomMonthPicker* picker);
  ~TMonthPickerEdit() override;
  THintType HintType() const { return hintType_; }
  QString HintText() const { return hintText_; }
  void SetHintType(THintType type);
  void SetHintText(const QString& text);
  bool HasErrorMark() const { return hintType_ != htNull && !hintText_.isEmpty(); }
  // Shows or frees the message hint as the focus and the mark say.
  void UpdateHint();
  THintBubble* Bubble() const { return bubble_; }
  // The picker is being destroyed: nothing of it may be reached any more.
  void DetachPicker() { picker_ = nullptr; }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  bool event(QEvent* e) override;

 private:
  void FreeHint();
  TCustomMonthPicker* picker_;
  THintType hintType_ = htErr;
  QString hintText_;
  QPointer<THintBubble> bubble_;
};

// The calendar drop-down: header with arrows and captions, weekday strip, cell grid.
class TMonthPickerCalendar : public QWidget {
  Q_OBJECT
 public:
  explicit TMonthPickerCalendar(TCustomMonthPicker* picker);
  TCalendarInfo* Info() const { return info_; }
  // The picker is being destroyed: nothing of it may be reached any more.
  void DetachPicker() { picker_ = nullptr; }

  // Geometry of the parts, in client coordinates (for painting, hit tests and tests).
  QRect PrevYearRect() const;
  QRect PrevMonthRect() const;
  QRect NextMonthRect() const;
  QRect NextYearRect() const;
  QRect YearCaptionRect() const;
  QRect MonthCaptionRect() const;
  QRect WeekRect() const;
  QRect GridRect() const;
  QRect CellRect(int index) const;
  int CellAt(const QPoint& p) const;

  // The actions behind the header and the cells.
  void PrevMonth();
  void NextMonth();
  void PrevYear();
  void NextYear();
  void ShowMonths();
  void ShowYears();
  void ClickCell(int index);
  void ApplyLayout();

  static constexpr int kWidth = 317;
  static constexpr int kDayHeight = 271;
  static constexpr int kHeaderHeight = 50;
  static constexpr int kWeekHeight = 30;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void DrawCell(QPainter& p, int index, const QFont& cellFont);
  void DrawArrow(QPainter& p, const QRect& r, bool left, bool doubled, bool hot);
  void SetHover(int index);
  TCustomMonthPicker* picker_;
  TCalendarInfo* info_;
  int hoverCell_ = -1;
  QPoint mouse_{-1, -1};
  bool chosen_ = false;  // hiding after a choice, not after losing the focus
};

class TCustomMonthPicker : public QWidget {
  Q_OBJECT
 public:
  explicit TCustomMonthPicker(QWidget* parent = nullptr);
  ~TCustomMonthPicker() override;

  TCalendarInfo* Calendar() const;
  void SetCalendar(const TCalendarInfo& info);
  TMonthPickerCalendar* CalendarForm() const { return calendar_; }
  TMonthPickerEdit* EditControl() const { return edit_; }

  // Reading parses a modified field first; writing sets the calendar and the field's text.
  QDate Date();
  void SetDate(const QDate& date);
  QString DateFmt() const { return dateFmt_; }
  void SetDateFmt(const QString& fmt);
  // The field's text, read and written unchanged.
  QString Text() const;
  void SetText(const QString& text);
  bool IsEmpty() const { return Text().isEmpty(); }
  // Empties the field: no date, the placeholder shows.
  void Clear();
  TCalendarMode CalendarMode() const;
  // Also sets DateFmt ("yyyy.m.d", "yyyy.m", "yyyy") and rewrites the field.
  void SetCalendarMode(TCalendarMode mode);
  bool ReadOnly() const;
  void SetReadOnly(bool readOnly);
  QString DisplayText() const { return displayText_; }
  void SetDisplayText(const QString& text);
  // Drop-down captions (shortcuts to Calendar()).
  QString MonthFmt() const;
  void SetMonthFmt(const QString& fmt);
  QString YearFmt() const;
  void SetYearFmt(const QString& fmt);

  QColor FocusBorderColor() const { return focusBorder_; }
  void SetFocusBorderColor(const QColor& c);
  QColor UnFocusBorderColor() const { return unfocusBorder_; }
  void SetUnFocusBorderColor(const QColor& c);
  QColor DisableColor() const { return disableColor_; }
  void SetDisableColor(const QColor& c);

  // Error mark: htErr with a non-empty text outlines the picker in the error colour and shows
  // the text in a hint bubble while the field has the focus.
  void SetHintText(const QString& text);
  void SetHintType(THintType type);
  QString HintText() const;
  THintType HintType() const;

  void DropDown();
  bool IsDroppedDown() const;
  // The button's rectangle (clear or calendar half).
  QRect ButtonRect() const;
  // The button picture both halves are drawn from (at the screen's device pixel ratio).
  QPixmap ButtonImage() const { return buttonImage_; }
  // The outline colour of the current state.
  QColor CurrentBorderColor() const;
  // Reads typed text loosely for a level: 2024.5 in months gives "2024-5-01".
  static QString NormalizeText(const QString& text, TCalendarMode level);

  TStrToDateEvent OnStrToDate;
  TSelectDateEvent OnSelectDate;
  TDrawDateCaptionEvent OnDrawDateCaption;
  TPickerNotifyEvent OnCalendarFormHide;

 signals:
  void OnEnter();
  void OnExit();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  friend class TMonthPickerEdit;
  friend class TMonthPickerCalendar;
  void DoLoadButtonImage();
  void LayoutEdit();
  // Parses text as the field would (OnStrToDate or the normalised form); false when unreadable.
  bool ReadText(const QString& text, QDate& date) const;
  void RewriteFromText();  // Enter and leaving the picker
  void EditExited();       // leaving the inner field
  void CalendarHidden(bool chosen);
  void EditTextChanged(const QString& text);
  void FocusLeftPicker();

  TMonthPickerEdit* edit_ = nullptr;
  TMonthPickerCalendar* calendar_ = nullptr;
  QPixmap buttonImage_;   // 24 x 12 logical pixels at the screen's ratio: clear half, calendar half
  QPixmap placeholder_;   // placeholder text image
  QString dateFmt_ = QStringLiteral("yyyy.m.d");
  QString displayText_ = QStringLiteral("请选择日期");
  QColor focusBorder_ = QColor(0x42, 0x85, 0xFA);
  QColor unfocusBorder_ = QColor(0xE4, 0xE5, 0xE8);
  QColor disableColor_ = QColor(0xF8, 0xF8, 0xF9);
  bool hover_ = false;
  bool hadFocus_ = false;
  QMetaObject::Connection focusConnection_;
};

class TMonthPicker : public TCustomMonthPicker {
  Q_OBJECT
 public:
  explicit TMonthPicker(QWidget* parent = nullptr) : TCustomMonthPicker(parent) {}
  QString ExtraTag;
};
