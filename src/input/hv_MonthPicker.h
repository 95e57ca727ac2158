// Month picker: a one-line date field with a clear/calendar button and a calendar drop-down that
// picks a day, a month or a year. Typed text is read loosely (any non-digit separates numbers).
// "No date" is the null QDate (the calendar's smallest value); an empty field means no date.
// The inner field, the drop-down and its calendar data have their own headers, included here.
#pragma once

#include <QColor>
#include <QDate>
#include <QMetaObject>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>

#include "core/hv_PickerDates.h"
#include "input/hv_HintType.h"
#include "input/hv_MonthPickerCalendar.h"
#include "input/hv_MonthPickerCalendarInfo.h"
#include "input/hv_MonthPickerEdit.h"

class QPainter;
class TCustomMonthPicker;

// Callbacks, in the order the owner usually needs them.
using TStrToDateEvent = std::function<bool(const QString& text, QDate& date)>;
using TSelectDateEvent = std::function<void(TCustomMonthPicker* sender, const QDate& date, bool& canSelect)>;
using TDrawDateCaptionEvent =
    std::function<void(TCustomMonthPicker* sender, QPainter* canvas, const QRect& cell, TCalendarData& data)>;
using TPickerNotifyEvent = std::function<void(TCustomMonthPicker* sender)>;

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
