// Month picker: reading typed text, Enter and leaving, the clear button, the drop-down's views,
// the callbacks, placement on screen, the error mark and the holiday lookup.
#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <stdexcept>

#include "tests/common/ModalDriver.h"
#include "tests/input/CornerProbe.h"
#include "tests/input/TypeText.h"
#include "core/hv_PickerDates.h"
#include "input/hv_HolidayLookup.h"
#include "input/hv_MonthPicker.h"

namespace {
using hvtest::TypeText;

// Clicks are aimed with this. For an even side QRect::center() rounds towards the top left, which
// still lies inside the rectangle.
QPoint Centre(const QRect& r) { return r.center(); }

// The window with its open drop-down, as a person sees them together.
void SaveComposite(QWidget* window, QWidget* popup, const QString& name) {
  const QRect w = window->frameGeometry(), p = popup->geometry();
  const QRect all = w.united(p);
  QImage canvas(all.size(), QImage::Format_ARGB32);
  // A new QImage has undefined contents, and the union usually has areas that neither widget
  // covers, so it is filled before anything is painted.
  canvas.fill(QColor(0xDD, 0xDD, 0xDD));
  QPainter painter(&canvas);
  painter.drawPixmap(w.topLeft() - all.topLeft(), window->grab());
  painter.drawPixmap(p.topLeft() - all.topLeft(), popup->grab());
  // Painting ends before the image is read for saving.
  painter.end();
  canvas.save(hvtest::OutputDir(QStringLiteral("screens")) + QStringLiteral("/") + name + QStringLiteral(".png"));
}
}  // namespace

// Each test gets its own window with a picker and a plain line edit from init(), and loses them in
// cleanup(), so settings and callbacks made on the picker don't carry over. The holiday lookup is
// shared by the whole program, and a test that replaces it has to put it back.
class TestMonthPicker : public QObject {
  Q_OBJECT

 private:
  // Owns the picker and the line edit as their Qt parent. The two raw pointers below are valid
  // from init() to cleanup() and must not be deleted while still in use.
  std::unique_ptr<QWidget> window_;
  TMonthPicker* picker_ = nullptr;
  // A second place for the focus: moving it here is how the tests make the picker's field lose the
  // focus.
  QLineEdit* other_ = nullptr;

  // Replaces the field's text by way of key events, so the picker sees it as typed. The field is
  // really empty for a moment between Delete and the first character, which matters to tests about
  // keeping the last date.
  void TypeInto(const QString& text) {
    picker_->EditControl()->setFocus();
    QVERIFY(picker_->EditControl()->hasFocus());
    picker_->EditControl()->selectAll();
    QTest::keyClick(picker_->EditControl(), Qt::Key_Delete);
    TypeText(picker_->EditControl(), text);
  }

 private slots:
  void init() {
    window_ = std::make_unique<QWidget>();
    window_->resize(400, 120);
    picker_ = new TMonthPicker(window_.get());
    picker_->setGeometry(10, 10, 153, 32);
    other_ = new QLineEdit(window_.get());
    other_->setGeometry(200, 10, 100, 30);
    window_->show();
    window_->activateWindow();
    // Widgets report hasFocus() only in the active window, so the focus checks in the tests would
    // fail if they started before activation.
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
  }
  // Destroying the window deletes its remaining children. A child that was deleted earlier has
  // already left its parent, so it isn't deleted twice.
  void cleanup() { window_.reset(); }

  void defaults() {
    // This is the size init() gave the picker. The default size is read from a second picker that
    // was never given a geometry.
    QCOMPARE(picker_->size(), QSize(153, 32));
    TMonthPicker fresh;
    QCOMPARE(fresh.size(), QSize(130, 30));
    QCOMPARE(fresh.DateFmt(), QStringLiteral("yyyy.m.d"));
    QCOMPARE(fresh.CalendarMode(), cmDays);
    QCOMPARE(fresh.Date(), QDate::currentDate());
    QCOMPARE(fresh.Text(), hv::FormatPickerDate(QDate::currentDate(), "yyyy.m.d"));
    // DisplayText is the placeholder and is separate from Text, which already holds today's date
    // in a new picker.
    QCOMPARE(fresh.DisplayText(), QStringLiteral("请选择日期"));
    QCOMPARE(fresh.MonthFmt(), QStringLiteral("m月"));
    QCOMPARE(fresh.YearFmt(), QStringLiteral("yyyy年  "));
    QCOMPARE(fresh.EditControl()->HintType(), htErr);
    QCOMPARE(fresh.CalendarForm()->size(), QSize(317, 271));
    QCOMPARE(fresh.CalendarForm()->windowTitle(), QStringLiteral("日历窗口"));
  }

  void normalize_data() {
    // Separators become hyphens, those at the ends are dropped, and the parts missing at the level
    // are appended: "2024年5月" gives "2024-5" and then "-01" at month level, while "2024年" gives
    // "2024" and "-01-01" at year level. Digits aren't padded. Letters leave nothing but the
    // appended "-01", which is no date.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("expected");
    QTest::newRow("dot month") << "2024.5" << int(cmMonths) << "2024-5-01";
    QTest::newRow("chinese month") << "2024年5月" << int(cmMonths) << "2024-5-01";
    QTest::newRow("space month") << "2023 7" << int(cmMonths) << "2023-7-01";
    QTest::newRow("year") << "2024" << int(cmYears) << "2024-01-01";
    QTest::newRow("year with suffix") << "2024年" << int(cmYears) << "2024-01-01";
    QTest::newRow("day") << "2024.5.3" << int(cmDays) << "2024-5-3";
    QTest::newRow("chinese day") << "2024年5月3日" << int(cmDays) << "2024-5-3";
    QTest::newRow("leading junk") << "..2024/5" << int(cmMonths) << "2024-5-01";
    QTest::newRow("letters") << "abc" << int(cmMonths) << "-01";
  }
  void normalize() {
    QFETCH(QString, text);
    QFETCH(int, level);
    QFETCH(QString, expected);
    // The level is stored in the table as an int and cast back to the enum here.
    QCOMPARE(TCustomMonthPicker::NormalizeText(text, TCalendarMode(level)), expected);
  }

  void format_data() {
    QTest::addColumn<QString>("fmt");
    QTest::addColumn<QString>("expected");
    // The date under test has a one-digit month and day, so "m" (3) and "mm" (03) give different
    // results. Other characters are copied as they stand, including the two spaces that end the
    // year caption.
    QTest::newRow("day") << "yyyy.m.d" << "2024.3.5";
    QTest::newRow("month") << "yyyy.m" << "2024.3";
    QTest::newRow("padded") << "yyyy-mm" << "2024-03";
    QTest::newRow("caption") << "yyyy年  " << "2024年  ";
    QTest::newRow("month caption") << "m月" << "3月";
    QTest::newRow("full") << "yyyy-mm-dd" << "2024-03-05";
  }
  void format() {
    QFETCH(QString, fmt);
    QFETCH(QString, expected);
    QCOMPARE(hv::FormatPickerDate(QDate(2024, 3, 5), fmt), expected);
    // A null date gives an empty string whatever the format. An empty field depends on this to
    // stay empty when the format changes.
    QVERIFY(hv::FormatPickerDate(QDate(), fmt).isEmpty());
  }

  // Enter rewrites the field from the typed text; unreadable text empties it and clears the date.
  void enterRewrites_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QDate>("date");
    // The rejected rows fail for different reasons: "abc" has no digits, "2023.13" and "2024.2.30"
    // have the right shape but name no real date, and "2024.2" lacks a day, which day mode doesn't
    // fill in as month mode does. "0000" fails because QDate has no year 0.
    QTest::newRow("month with space") << int(cmMonths) << "2023 7" << "2023.7" << QDate(2023, 7, 1);
    QTest::newRow("month letters") << int(cmMonths) << "abc" << "" << QDate();
    QTest::newRow("month 13") << int(cmMonths) << "2023.13" << "" << QDate();
    QTest::newRow("day slashes") << int(cmDays) << "2024/2/3" << "2024.2.3" << QDate(2024, 2, 3);
    QTest::newRow("day 30 Feb") << int(cmDays) << "2024.2.30" << "" << QDate();
    QTest::newRow("day missing") << int(cmDays) << "2024.2" << "" << QDate();
    QTest::newRow("year") << int(cmYears) << "1999年" << "1999" << QDate(1999, 1, 1);
    QTest::newRow("year zero") << int(cmYears) << "0000" << "" << QDate();
  }
  void enterRewrites() {
    QFETCH(int, mode);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QDate, date);
    // The mode comes first because it decides both how the text is read and how it is written
    // back. In month mode "2023 7" is read as 1 July 2023 and shown with "yyyy.m" as "2023.7".
    picker_->SetCalendarMode(TCalendarMode(mode));
    TypeInto(typed);
    QTest::keyClick(picker_->EditControl(), Qt::Key_Return);
    QCOMPARE(picker_->Text(), shown);
    QCOMPARE(picker_->Date(), date);
    QVERIFY(!picker_->EditControl()->hasFocus());  // the picker took the focus
  }

  void emptyFieldShowsPlaceholder() {
    picker_->SetCalendarMode(cmMonths);
    TypeInto("abc");
    QTest::keyClick(picker_->EditControl(), Qt::Key_Return);
    QVERIFY(picker_->IsEmpty());
    QVERIFY(picker_->Date().isNull());
    hvtest::SaveGrab(picker_, "monthpicker_empty");
    // The placeholder is painted in the field: some dark pixels although the text is empty.
    const QImage img = picker_->EditControl()->grab().toImage();
    // Counts pixels darker than mid grey. Asking for more than 20 keeps a few stray dark pixels
    // from passing as a painted placeholder.
    int dark = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if (qGray(img.pixel(x, y)) < 128) ++dark;
    QVERIFY(dark > 20);
  }

  void typedTextReadWithoutEnter() {
    picker_->SetCalendarMode(cmMonths);
    TypeInto("2021年4月");
    // No Enter has been pressed and the focus hasn't moved, so the date can come only from the
    // text as it stands in the field.
    QCOMPARE(picker_->Date(), QDate(2021, 4, 1));
    QCOMPARE(picker_->Text(), QStringLiteral("2021年4月"));  // reading does not rewrite
    // Unreadable text keeps the last date (typed over the selection, never empty between).
    picker_->EditControl()->selectAll();
    QTest::keyClick(picker_->EditControl(), Qt::Key_X);
    QCOMPARE(picker_->Text(), QStringLiteral("x"));
    QCOMPARE(picker_->Date(), QDate(2021, 4, 1));
  }

  // Text written by the owner stays as written, and the date read next follows it (it counts as
  // typed text); the date it replaced is not kept.
  void writtenTextIsReadAsTyped() {
    picker_->SetCalendarMode(cmMonths);
    // An earlier date is set first, so a stale value would show up as May 2022 instead of July
    // 2023.
    picker_->SetDate(QDate(2022, 5, 1));
    picker_->SetText(QStringLiteral("2023年7月"));
    QCOMPARE(picker_->Text(), QStringLiteral("2023年7月"));
    QCOMPARE(picker_->Date(), QDate(2023, 7, 1));
    // Checked again because Date() has run in between, and reading the date must not reformat the
    // owner's text.
    QCOMPARE(picker_->Text(), QStringLiteral("2023年7月"));
  }

  void leavingRewrites() {
    picker_->SetCalendarMode(cmMonths);
    TypeInto("2022 8");
    // Losing the focus does the same rewrite as Enter. It happens inside setFocus(), so the
    // results can be checked without waiting.
    other_->setFocus();
    QCOMPARE(picker_->Text(), QStringLiteral("2022.8"));
    QCOMPARE(picker_->Date(), QDate(2022, 8, 1));
  }

  // The one button has two jobs, chosen by the state of the field: with the focus and some text it
  // clears, otherwise it opens the drop-down. The clear has to reach the calendar's date as well
  // as the text, or the old date would come back.
  void clearButtonWhenFocusedWithText() {
    picker_->SetDate(QDate(2024, 5, 17));
    picker_->EditControl()->setFocus();
    QTest::mouseClick(picker_, Qt::LeftButton, {}, Centre(picker_->ButtonRect()));
    QVERIFY(picker_->IsEmpty());
    QVERIFY(picker_->Calendar()->Date().isNull());
    QVERIFY(!picker_->IsDroppedDown());
    // Without the focus the same button opens the drop-down (today for an empty field).
    other_->setFocus();
    QTest::mouseClick(picker_, Qt::LeftButton, {}, Centre(picker_->ButtonRect()));
    QVERIFY(picker_->IsDroppedDown());
    QCOMPARE(picker_->Date(), QDate::currentDate());
    picker_->CalendarForm()->hide();
  }

  // Only the button's own rectangle reacts; a click just beside it does nothing.
  void clickBesideButtonIgnored() {
    other_->setFocus();
    const QRect b = picker_->ButtonRect();
    // Two pixels out to the left, to the right and below. The top left pixel itself belongs to the
    // rectangle, so the click on it further down must open the drop-down.
    for (const QPoint& p : {b.topLeft() - QPoint(2, 0), b.topRight() + QPoint(2, 0), b.bottomLeft() + QPoint(0, 2)}) {
      QTest::mouseClick(picker_, Qt::LeftButton, {}, p);
      QVERIFY2(!picker_->IsDroppedDown(), qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
    }
    QTest::mouseClick(picker_, Qt::LeftButton, {}, b.topLeft());
    QVERIFY(picker_->IsDroppedDown());
    picker_->CalendarForm()->hide();
  }

  void readOnlyIgnoresButtonAndEnter() {
    picker_->SetCalendarMode(cmMonths);
    picker_->SetDate(QDate(2020, 2, 1));
    // Set after the date, so the field holds a value that a stray clear or rewrite would change.
    picker_->SetReadOnly(true);
    QTest::mouseClick(picker_, Qt::LeftButton, {}, Centre(picker_->ButtonRect()));
    QVERIFY(!picker_->IsDroppedDown());
    picker_->EditControl()->setFocus();
    QTest::keyClick(picker_->EditControl(), Qt::Key_Return);
    QCOMPARE(picker_->Text(), QStringLiteral("2020.2"));
  }

  void calendarModeSetsFormat() {
    picker_->SetDate(QDate(2024, 5, 17));
    // A change of mode formats the kept date anew instead of reading the text back. That is why 17
    // May survives being shown as "2024.5" and then "2024", and returns in full in day mode; read
    // from "2024" it would have become 1 January.
    picker_->SetCalendarMode(cmMonths);
    QCOMPARE(picker_->DateFmt(), QStringLiteral("yyyy.m"));
    QCOMPARE(picker_->Text(), QStringLiteral("2024.5"));
    picker_->SetCalendarMode(cmYears);
    QCOMPARE(picker_->DateFmt(), QStringLiteral("yyyy"));
    QCOMPARE(picker_->Text(), QStringLiteral("2024"));
    picker_->SetCalendarMode(cmDays);
    QCOMPARE(picker_->DateFmt(), QStringLiteral("yyyy.m.d"));
    QCOMPARE(picker_->Text(), QStringLiteral("2024.5.17"));
    // An empty field stays empty.
    picker_->Clear();
    picker_->SetCalendarMode(cmMonths);
    QVERIFY(picker_->IsEmpty());
  }

  void dateByLevel() {
    TCalendarInfo info;
    // SetDateExact stores the day as given. SetDate compares at the current level: a date in the
    // same month or year changes nothing, and another one is moved to the first day of its period,
    // so 30 June becomes 1 June and 9 September 2030 becomes 1 January 2030.
    info.SetDateExact(QDate(2024, 5, 17));
    info.SetCalendarMode(cmMonths);
    info.SetDate(QDate(2024, 5, 30));  // same month: unchanged
    QCOMPARE(info.Date(), QDate(2024, 5, 17));
    info.SetDate(QDate(2024, 6, 30));
    QCOMPARE(info.Date(), QDate(2024, 6, 1));
    info.SetCalendarMode(cmYears);
    info.SetDate(QDate(2024, 9, 9));
    QCOMPARE(info.Date(), QDate(2024, 6, 1));
    info.SetDate(QDate(2030, 9, 9));
    QCOMPARE(info.Date(), QDate(2030, 1, 1));
    // The spy is attached after the earlier changes and sees just the next call, which stays
    // within 2030 and so must not signal.
    QSignalSpy changes(&info, &TCalendarInfo::OnChange);
    info.SetDate(QDate(2030, 2, 2));
    QCOMPARE(changes.count(), 0);
  }

  void calendarAssignCopiesSettings() {
    TCalendarInfo info;
    info.SetMonthFmt(QStringLiteral("mm"));
    info.SetYearFmt(QStringLiteral("yyyy"));
    info.SelectBackColor = QColor(1, 2, 3);
    info.SetDateExact(QDate(2020, 2, 29));
    // Carries over the formats, the colour and the date together. With "mm" the month caption for
    // February is "02" instead of the default "2月".
    picker_->SetCalendar(info);
    QCOMPARE(picker_->MonthFmt(), QStringLiteral("mm"));
    QCOMPARE(picker_->Calendar()->SelectBackColor, QColor(1, 2, 3));
    QCOMPARE(picker_->Calendar()->Date(), QDate(2020, 2, 29));
    QCOMPARE(picker_->Calendar()->MonthCaption(), QStringLiteral("02"));
    // A leap day seen from the year view moves to 28 February in the other years.
    picker_->Calendar()->SetViewLevel(cmYears);
    // The year view starts at the decade's first year, so cell 1 is 2021 and cell 4 is 2024. The
    // day is cut to fit the month where needed, since 29 February 2021 would be an invalid date.
    QCOMPARE(picker_->Calendar()->Cells()[1].Date, QDate(2021, 2, 28));
    QCOMPARE(picker_->Calendar()->Cells()[4].Date, QDate(2024, 2, 29));
  }

  void monthNavigationThroughYearAndDecade() {
    picker_->SetCalendarMode(cmMonths);
    TypeInto("2019.7");
    // Opening reads the typed text first, although neither Enter nor a focus change has settled
    // it, so the calendar starts in July 2019.
    picker_->DropDown();
    TMonthPickerCalendar* cal = picker_->CalendarForm();
    QVERIFY(cal->isVisible());
    TCalendarInfo* info = picker_->Calendar();
    QCOMPARE(info->ViewLevel(), cmMonths);
    QCOMPARE(info->Cells().size(), 12);
    // Month cells count from 0, so cell 6 is July.
    QCOMPARE(info->Cells()[6].Caption, QStringLiteral("7月"));
    QVERIFY(info->Cells()[6].IsSelected);
    QCOMPARE(info->YearCaption(), QStringLiteral("2019年  "));
    // The month view has no month caption to click, and the calendar is 236 pixels high instead of
    // the day view's 271. The height has to follow the view whenever it changes.
    QVERIFY(cal->MonthCaptionRect().isEmpty());
    QCOMPARE(cal->height(), 271 - 30 - 5);
    hvtest::SaveGrab(cal, "monthpicker_open_months");

    // The year caption fills the header: a click just beside the year arrow hits it.
    QTest::mouseClick(cal, Qt::LeftButton, {}, QPoint(cal->PrevYearRect().right() + 4, 25));
    QCOMPARE(info->ViewLevel(), cmYears);
    // The decade is found from the current year: 2019 falls in 2010 to 2019. Ten years fill cells
    // 0 to 9 of the twelve, and the last two stay empty. The caption formats both ends with
    // YearFmt, so its two trailing spaces appear twice.
    QCOMPARE(info->Cells()[0].Caption, QStringLiteral("2010"));
    QCOMPARE(info->Cells()[9].Caption, QStringLiteral("2019"));
    QVERIFY(info->Cells()[10].IsEmpty && info->Cells()[11].IsEmpty);
    QCOMPARE(info->YearCaption(), QStringLiteral("2010年  －2019年  "));
    // In the year view the arrows move by ten years, from 2019 to 2029 and back, so the selected
    // year keeps its place in the grid.
    QTest::mouseClick(cal, Qt::LeftButton, {}, Centre(cal->NextYearRect()));
    QCOMPARE(info->Cells()[0].Caption, QStringLiteral("2020"));
    QCOMPARE(info->Date().year(), 2029);
    QTest::mouseClick(cal, Qt::LeftButton, {}, Centre(cal->PrevYearRect()));
    QCOMPARE(info->Date().year(), 2019);
    hvtest::SaveGrab(cal, "monthpicker_open_years");

    // A year cell goes back to that year's months; the drop-down stays open.
    QTest::mouseClick(cal, Qt::LeftButton, {}, Centre(cal->CellRect(8)));  // 2018
    QVERIFY(cal->isVisible());
    QCOMPARE(info->ViewLevel(), cmMonths);
    QCOMPARE(info->Date().year(), 2018);
    // A month cell chooses and closes.
    QTest::mouseClick(cal, Qt::LeftButton, {}, Centre(cal->CellRect(2)));
    QVERIFY(!cal->isVisible());
    QCOMPARE(picker_->Text(), QStringLiteral("2018.3"));
    QCOMPARE(picker_->Date(), QDate(2018, 3, 1));
    // Choosing gives the focus back to the field, so the user can go on typing.
    QVERIFY(picker_->EditControl()->hasFocus());
  }

  void dayViewCellsAndArrows() {
    // When the 1st falls in the first column, a full week of the previous month is put before it.
    // Cell 0 is therefore 25 August and cell 7 is 1 September, which puts the 10th in cell 16 and
    // the 17th in cell 23. The grid has six weeks of seven days, starting on Sunday.
    picker_->SetDate(QDate(2024, 9, 10));  // September 2024 starts on a Sunday
    picker_->DropDown();
    TMonthPickerCalendar* cal = picker_->CalendarForm();
    TCalendarInfo* info = picker_->Calendar();
    QCOMPARE(info->ViewLevel(), cmDays);
    QCOMPARE(info->Cells().size(), 42);
    QCOMPARE(info->Cells()[0].Date, QDate(2024, 8, 25));  // a full week before
    QVERIFY(!info->Cells()[0].IsSelectable);
    QVERIFY(info->Cells()[0].IsWeekend);
    QCOMPARE(info->Cells()[7].Date, QDate(2024, 9, 1));
    QVERIFY(info->Cells()[7].IsSelectable);
    QVERIFY(info->Cells()[16].IsSelected);  // the 10th
    QVERIFY(info->Cells()[23].HasLunarHoliday);  // 17 Sep 2024: mid-autumn
    QCOMPARE(info->MonthCaption(), QStringLiteral("9月"));
    QCOMPARE(info->YearCaption(), QStringLiteral("2024年  "));
    hvtest::SaveGrab(cal, "monthpicker_open_days");
    SaveComposite(window_.get(), cal, "monthpicker_open_days_with_picker");

    QTest::mouseClick(cal, Qt::LeftButton, {}, Centre(cal->NextMonthRect()));
    // The month and year arrows keep the day of the month: 10 September goes to 10 October 2024,
    // then to 10 October 2023.
    QCOMPARE(info->Date(), QDate(2024, 10, 10));
    QCOMPARE(info->Cells()[0].Date, QDate(2024, 9, 29));  // October starts on Tuesday
    QTest::mouseClick(cal, Qt::LeftButton, {}, Centre(cal->PrevYearRect()));
    QCOMPARE(info->Date(), QDate(2023, 10, 10));
    // An out-of-month day is not taken.
    QTest::mouseClick(cal, Qt::LeftButton, {}, Centre(cal->CellRect(0)));
    QVERIFY(cal->isVisible());
    // The month caption switches to the months.
    QTest::mouseClick(cal, Qt::LeftButton, {}, Centre(cal->MonthCaptionRect()));
    QCOMPARE(info->ViewLevel(), cmMonths);
    // The picker is in day mode, so a month cell leads back to the days instead of choosing, and
    // the calendar returns to its full height.
    QTest::mouseClick(cal, Qt::LeftButton, {}, Centre(cal->CellRect(1)));  // February, back to days
    QCOMPARE(info->ViewLevel(), cmDays);
    QCOMPARE(cal->height(), 271);
    // Finds the cell of the 1st, as days outside the month aren't selectable. 1 February 2023 is a
    // Wednesday, so this gives 3, and 3 + 13 = 16 is the cell of the 14th.
    const int first = [&] {
      for (int i = 0; i < 42; ++i)
        if (info->Cells()[i].IsSelectable) return i;
      return -1;
    }();
    QTest::mouseClick(cal, Qt::LeftButton, {}, Centre(cal->CellRect(first + 13)));
    QVERIFY(!cal->isVisible());
    QCOMPARE(picker_->Text(), QStringLiteral("2023.2.14"));
  }

  void hoverMarksSelectableCells() {
    picker_->SetDate(QDate(2024, 9, 10));
    picker_->DropDown();
    TMonthPickerCalendar* cal = picker_->CalendarForm();
    // Two moves, so that the mark has to leave cell 20 when the mouse goes on to cell 21. Both lie
    // inside September (the 14th and the 15th).
    QTest::mouseMove(cal, Centre(cal->CellRect(20)));
    QTest::mouseMove(cal, Centre(cal->CellRect(21)));
    cal->repaint();
    QVERIFY(picker_->Calendar()->Cells()[21].IsHovered);
    QVERIFY(!picker_->Calendar()->Cells()[20].IsHovered);
    hvtest::SaveGrab(cal, "monthpicker_open_days_hover");
    cal->hide();
  }

  // The callback is asked before anything changes. A veto leaves the calendar's date as it was and
  // keeps the drop-down open, so the user can pick another cell.
  void selectDateVeto() {
    picker_->SetCalendarMode(cmMonths);
    picker_->SetDate(QDate(2022, 5, 1));
    QList<QDate> asked;
    picker_->OnSelectDate = [&](TCustomMonthPicker* sender, const QDate& d, bool& canSelect) {
      QCOMPARE(sender, picker_);
      asked << d;
      canSelect = false;
    };
    picker_->DropDown();
    TMonthPickerCalendar* cal = picker_->CalendarForm();
    QTest::mouseClick(cal, Qt::LeftButton, {}, Centre(cal->CellRect(8)));
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].month(), 9);
    QVERIFY(cal->isVisible());
    QCOMPARE(picker_->Calendar()->Date(), QDate(2022, 5, 1));
    // This callback doesn't touch its last argument, so the choice going through shows that
    // canSelect arrives as true.
    picker_->OnSelectDate = [](TCustomMonthPicker*, const QDate&, bool&) {};  // allows
    QTest::mouseClick(cal, Qt::LeftButton, {}, Centre(cal->CellRect(8)));
    QVERIFY(!cal->isVisible());
    QCOMPARE(picker_->Text(), QStringLiteral("2022.9"));
  }

  void throwingCallbacksStayInside() {
    picker_->SetCalendarMode(cmMonths);
    picker_->SetDate(QDate(2022, 5, 1));
    // The callbacks run inside Qt's event handling, and Qt doesn't support exceptions passing
    // through it. The picker has to catch them at the call and go on with a defined result.
    picker_->OnSelectDate = [](TCustomMonthPicker*, const QDate&, bool&) { throw std::runtime_error("boom"); };
    picker_->OnDrawDateCaption = [](TCustomMonthPicker*, QPainter*, const QRect&, TCalendarData&) {
      throw std::runtime_error("boom");
    };
    picker_->DropDown();
    picker_->CalendarForm()->grab();  // drawing falls back to the built-in look
    QTest::mouseClick(picker_->CalendarForm(), Qt::LeftButton, {}, Centre(picker_->CalendarForm()->CellRect(8)));
    QVERIFY(picker_->CalendarForm()->isVisible());  // a failing check counts as a veto
    QCOMPARE(picker_->Calendar()->Date(), QDate(2022, 5, 1));
    picker_->OnStrToDate = [](const QString&, QDate&) -> bool { throw std::runtime_error("boom"); };
    picker_->CalendarForm()->hide();
    // Without the callback "2023.1" would be read as January 2023. A throwing reader counts as
    // unreadable text, with no second try by the built-in reading, so the last date stays.
    picker_->SetText(QStringLiteral("2023.1"));
    QCOMPARE(picker_->Date(), QDate(2022, 5, 1));
  }

  void strToDateAndFormHideCallbacks() {
    picker_->SetCalendarMode(cmMonths);
    picker_->OnStrToDate = [](const QString& text, QDate& d) {
      // Returning false leaves the text to the built-in reading; returning true means the date has
      // been set here.
      if (text != QStringLiteral("上月")) return false;
      d = QDate(2020, 12, 1);
      return true;
    };
    TypeInto("上月");
    QCOMPARE(picker_->Date(), QDate(2020, 12, 1));
    // TypeInto empties the field before typing, unlike the typing over a selection in
    // typedTextReadWithoutEnter. The drop-down then opens on today and not on December 2020.
    TypeInto("??");
    picker_->DropDown();  // unreadable: today
    QCOMPARE(picker_->Text(), hv::FormatPickerDate(QDate::currentDate(), "yyyy.m"));
    int hides = 0;
    picker_->OnCalendarFormHide = [&](TCustomMonthPicker* sender) {
      ++hides;
      // The callback must run after the chosen month has been written to the field. In the other
      // order January's text would replace "custom".
      sender->SetText(QStringLiteral("custom"));
    };
    picker_->CalendarForm()->ClickCell(0);
    QCOMPARE(hides, 1);
    QCOMPARE(picker_->Text(), QStringLiteral("custom"));
  }

  void drawCaptionCallback() {
    int calls = 0;
    picker_->OnDrawDateCaption = [&](TCustomMonthPicker*, QPainter* canvas, const QRect& cell, TCalendarData& data) {
      ++calls;
      // Handles only the weekend days of the month itself. The remaining cells leave Handled unset
      // and keep the built-in look, though the callback is still called for them.
      if (data.IsWeekend && data.IsSelectable) {
        canvas->fillRect(cell.adjusted(2, 2, -2, -2), QColor(0xFF, 0xEE, 0xDD));
        canvas->drawText(cell, Qt::AlignCenter, data.Caption);
        data.Handled = true;
      }
    };
    picker_->SetDate(QDate(2024, 9, 10));
    picker_->DropDown();
    const QImage img = picker_->CalendarForm()->grab().toImage();
    // One grab paints the calendar once, with one call for each of the 42 cells. Processing events
    // between DropDown() and the grab could add another paint and change the count.
    QCOMPARE(calls, 42);
    const QRect sunday = picker_->CalendarForm()->CellRect(7);  // 1 September, in view
    // The sampled pixel is 4 in from the cell's corner: inside the fill, which begins at 2, and
    // clear of the centred caption.
    QCOMPARE(img.pixelColor(sunday.left() + 4, sunday.top() + 4), QColor(0xFF, 0xEE, 0xDD));
    picker_->CalendarForm()->hide();
  }

  void placement() {
    QScreen* screen = window_->screen();
    const QRect sg = screen->geometry();
    // Room below: under the picker.
    window_->move(sg.left() + 20, sg.top() + 20);
    // Lets the window system deliver the move, so that the positions read next are the new ones.
    QTest::qWait(10);
    picker_->DropDown();
    const QRect below = picker_->CalendarForm()->geometry();
    const QPoint p = picker_->mapToGlobal(QPoint(0, 0));
    // The picker covers rows y to y + 31, so starting at y + 33 leaves one free row between the
    // two.
    QCOMPARE(below.top(), p.y() + picker_->height() + 1);
    QCOMPARE(below.left(), p.x());
    picker_->CalendarForm()->hide();
    // Near the bottom right corner: above the picker, inside the right edge.
    window_->move(sg.right() - 180, sg.bottom() - 60);
    QTest::qWait(10);
    picker_->DropDown();
    const QRect above = picker_->CalendarForm()->geometry();
    const QPoint q = picker_->mapToGlobal(QPoint(0, 0));
    // QRect::bottom() is the last row inside the rectangle, so y - 2 leaves one free row, the same
    // gap as below the picker.
    QCOMPARE(above.bottom(), q.y() - 2);
    QCOMPARE(above.right(), sg.right());
    hvtest::SaveGrab(picker_->CalendarForm(), "monthpicker_open_above");
    picker_->CalendarForm()->hide();
  }

  void errorMark() {
    // The focus is moved away first, so the colour kept as normal is that of a picker without the
    // focus.
    other_->setFocus();
    picker_->SetCalendarMode(cmMonths);
    const QColor normal = picker_->CurrentBorderColor();
    QCOMPARE(normal, QColor(0xE4, 0xE5, 0xE8));
    picker_->SetHintType(htErr);
    picker_->SetHintText(QStringLiteral("请选择税款所属期起"));
    QCOMPARE(picker_->CurrentBorderColor(), QColor(0xFC, 0x55, 0x41));
    QVERIFY(!picker_->EditControl()->Bubble());  // only while focused
    picker_->EditControl()->setFocus();
    THintBubble* bubble = picker_->EditControl()->Bubble();
    QVERIFY(bubble && bubble->isVisible());
    QCOMPARE(bubble->Text(), QStringLiteral("请选择税款所属期起"));
    // A new text while the bubble is up has to reach the bubble at once, without the field losing
    // and regaining the focus.
    picker_->SetHintText(QStringLiteral("税款所属期起不能大于税款所属期止"));
    QCOMPARE(picker_->EditControl()->Bubble()->Text(), QStringLiteral("税款所属期起不能大于税款所属期止"));
    picker_->SetHintText(QStringLiteral("请选择税款所属期起"));
    const QImage img = picker_->grab().toImage();
    QCOMPARE(img.pixelColor(picker_->width() / 2, 0).red() > 200, true);
    hvtest::SaveGrab(picker_, "monthpicker_error");
    hvtest::SaveGrab(bubble, "monthpicker_error_bubble");
    other_->setFocus();
    QVERIFY(!picker_->EditControl()->Bubble());
    picker_->SetHintType(htNull);
    QCOMPARE(picker_->CurrentBorderColor(), normal);
    // Disabled wins over the error mark: the border takes the disabled colour even though htErr is
    // set afterwards, and the inner field is hidden.
    picker_->setEnabled(false);
    picker_->SetHintType(htErr);
    QCOMPARE(picker_->CurrentBorderColor(), QColor(0xF8, 0xF8, 0xF9));
    QVERIFY(!picker_->EditControl()->isVisible());
    hvtest::SaveGrab(picker_, "monthpicker_disabled");
  }

  // Corner sizes are ellipse sizes: the field's outline (corner 6) has radius 3, so its arc
  // crosses pixel 1 on each corner's diagonal, where a radius-6 arc would leave the ground.
  void fieldCorners() {
    other_->setFocus();
    picker_->SetHintType(htErr);
    picker_->SetHintText(QStringLiteral("请选择税款所属期起"));
    const QColor line = picker_->CurrentBorderColor();
    const QImage img = picker_->grab().toImage();
    hvtest::SaveGrab(picker_, "monthpicker_corners");
    // The last column and row, used to mirror the tested pixels into the other corners. An arc of
    // radius r crosses the diagonal about 0.29 r in from its corner: 0.9 for radius 3 and 1.8 for
    // radius 6.
    const int r = img.width() - 1, b = img.height() - 1;
    for (QPoint on : {QPoint(1, 1), QPoint(r - 1, 1), QPoint(1, b - 1), QPoint(r - 1, b - 1)})
      QVERIFY2(hvtest::LineCoverage(img, on, line) > 0.5, qPrintable(QStringLiteral("%1,%2").arg(on.x()).arg(on.y())));
    QCOMPARE(img.pixelColor(3, 3), QColor(Qt::white));
  }

  // The calendar's outline (corner 20, 2 pixels wide) has radius 10: it covers pixel 4 on the
  // corner's diagonal and leaves pixel 7 white, where a radius-20 arc would run.
  void calendarCorners() {
    picker_->SetCalendarMode(cmMonths);
    picker_->DropDown();
    TMonthPickerCalendar* cal = picker_->CalendarForm();
    QVERIFY(cal->isVisible());
    const QColor line(0xE4, 0xE5, 0xE8);
    const QImage img = cal->grab().toImage();
    hvtest::SaveGrab(cal, "monthpicker_calendar_corners");
    // By the same geometry the arc is about 2.9 in for radius 10 and 5.9 for radius 20, before the
    // line's width is counted. The two radii are far enough apart for pixels 4 and 7 to tell them
    // apart.
    const int r = img.width() - 1, b = img.height() - 1;
    for (QPoint on : {QPoint(4, 4), QPoint(r - 4, 4), QPoint(4, b - 4), QPoint(r - 4, b - 4)})
      QVERIFY2(hvtest::LineCoverage(img, on, line) > 0.5, qPrintable(QStringLiteral("%1,%2").arg(on.x()).arg(on.y())));
    for (QPoint in : {QPoint(7, 7), QPoint(r - 7, b - 7)}) QVERIFY(hvtest::LineCoverage(img, in, line) < 0.1);
    cal->hide();
  }

  void closedRender() {
    other_->setFocus();
    picker_->SetCalendarMode(cmMonths);
    picker_->SetDate(QDate(2024, 1, 1));
    hvtest::SaveGrab(picker_, "monthpicker_closed");
    QCOMPARE(picker_->Text(), QStringLiteral("2024.1"));
  }

  void lunarLookup_data() {
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("lunar");
    QTest::addColumn<QString>("solar");
    QTest::newRow("spring 2024") << QDate(2024, 2, 10) << "春节" << "";
    QTest::newRow("eve 2024") << QDate(2024, 2, 9) << "除夕" << "";
    QTest::newRow("spring 2023") << QDate(2023, 1, 22) << "春节" << "";
    QTest::newRow("spring 2020") << QDate(2020, 1, 25) << "春节" << "";
    QTest::newRow("lantern 2024") << QDate(2024, 2, 24) << "元宵节" << "";
    QTest::newRow("dragon boat 2024") << QDate(2024, 6, 10) << "端午节" << "";
    QTest::newRow("mid-autumn 2023") << QDate(2023, 9, 29) << "中秋节" << "";
    QTest::newRow("mid-autumn 2025") << QDate(2025, 10, 6) << "中秋节" << "";
    QTest::newRow("national day") << QDate(2024, 10, 1) << "" << "国庆节";
    QTest::newRow("new year") << QDate(2024, 1, 1) << "" << "元旦";
    QTest::newRow("plain day") << QDate(2024, 3, 20) << "" << "";
    // The solar holiday depends on the month and day alone, so it is still found in 1850, while
    // the lunar lookup gives an empty string for dates outside its range.
    QTest::newRow("out of range") << QDate(1850, 1, 1) << "" << "元旦";
  }
  void lunarLookup() {
    QFETCH(QDate, date);
    QFETCH(QString, lunar);
    QFETCH(QString, solar);
    // Both lookups are checked for each row, so an empty column also asserts that the day has no
    // holiday of that kind.
    QCOMPARE(HolidayLookup()->LunarHoliday(date), lunar);
    QCOMPARE(HolidayLookup()->SolarHoliday(date), solar);
  }

  void lunarLeapMonth() {
    // 2023 had a leap second month starting on 22 March.
    hv::LunarDate l;
    // A leap month repeats the number of the month before it and differs only in the leap flag, so
    // month alone doesn't identify a lunar month. The next month, from 20 April, is number 3 again
    // without the flag.
    QVERIFY(hv::ToLunar(QDate(2023, 3, 22), l));
    QCOMPARE(l.month, 2);
    QVERIFY(l.leap);
    QCOMPARE(l.day, 1);
    QVERIFY(hv::ToLunar(QDate(2023, 4, 20), l));
    QCOMPARE(l.month, 3);
    QVERIFY(!l.leap);
    QCOMPARE(l.day, 1);
    // 1 January 1901 comes before the first covered day, 19 February 1901, which is day 1 of a
    // lunar month. Dates outside the range return false.
    QVERIFY(!hv::ToLunar(QDate(1901, 1, 1), l));
    QVERIFY(!hv::ToLunar(QDate(2200, 1, 1), l));
    // Every covered day maps to a lunar date, and days advance one by one.
    hv::LunarDate prev;
    QVERIFY(hv::ToLunar(QDate(1901, 2, 19), prev));
    QCOMPARE(prev.day, 1);
    // Compares each day with the one before: the day either goes up by one or restarts at 1, and a
    // restart is allowed only if the previous day was the last of its month by monthDays. A wrong
    // month length would break the chain at that point.
    for (QDate d(1901, 2, 20); d <= QDate(2099, 12, 31); d = d.addDays(1)) {
      QVERIFY2(hv::ToLunar(d, l), qPrintable(d.toString(Qt::ISODate)));
      if (l.day != 1) QCOMPARE(l.day, prev.day + 1);
      else QCOMPARE(prev.day, prev.monthDays);
      prev = l;
    }
  }


  // A view may be closed while a picker's drop-down is open: the closing drop-down and the
  // focus going back to the field must not reach the half-destroyed picker or its owner.
  void destroyedWhileOpen() {
    int hides = 0;
    picker_->OnCalendarFormHide = [&hides](TCustomMonthPicker*) { ++hides; };
    picker_->EditControl()->setFocus();
    picker_->DropDown();
    QVERIFY(picker_->IsDroppedDown());
    // A QPointer turns null when its object is destroyed, so it can show that the calendar, a
    // window of its own, goes away together with the picker.
    QPointer<TMonthPickerCalendar> calendar = picker_->CalendarForm();
    delete picker_;
    // cleanup() still destroys the window afterwards; the picker has already removed itself from
    // the window's children.
    picker_ = nullptr;
    QVERIFY(!calendar);
    QCOMPARE(hides, 0);
  }

  void installedLookup() {
    struct Fixed : IHolidayLookup {
      QString LunarHoliday(const QDate&) const override { return QStringLiteral("节"); }
      QString SolarHoliday(const QDate&) const override { return {}; }
    } fixed;
    // Installed before the date is set and removed before the cells are read, so the marks must
    // have been worked out while setting the date. The removal also matters because the lookup is
    // a local object, and a pointer kept after this function would dangle.
    SetHolidayLookup(&fixed);
    TCalendarInfo info;
    info.SetDateExact(QDate(2024, 3, 3));
    SetHolidayLookup(nullptr);
    // 1 March 2024 is a Friday, cell 5, so cell 10 is the 6th, an ordinary day whose mark can come
    // only from the installed lookup. The empty solar name must leave HasHoliday false.
    QVERIFY(info.Cells()[10].HasLunarHoliday);
    QVERIFY(!info.Cells()[10].HasHoliday);
  }
};

// Supplies main() with a QApplication, which widgets need. The moc include after it is required
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestMonthPicker)
#include "tst_MonthPicker.moc"
