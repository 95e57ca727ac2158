// The month picker's typed text, in each of its three levels: any text is read without fault;
// what reads as a date is the date the picker then holds (at its level), and the text the picker writes for
// that date reads back as the same date.
#include <QApplication>
#include <QDate>
#include <QLineEdit>
#include <cstdint>
#include <memory>

#include "core/hv_PickerDates.h"
#include "input/hv_MonthPicker.h"

namespace {

struct Env {
  int argc = 1;
  char name[8] = "fuzz";
  char* argv[2] = {name, nullptr};
  Env() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    app = std::make_unique<QApplication>(argc, argv);
    picker = std::make_unique<TCustomMonthPicker>();
  }
  std::unique_ptr<QApplication> app;
  std::unique_ptr<TCustomMonthPicker> picker;
};

// What the picker reads from typed text: the date, or an invalid one.
QDate Typed(TCustomMonthPicker* picker, const QString& text, QDate* before) {
  picker->SetDate(QDate(2001, 2, 3));
  *before = picker->Date();
  picker->EditControl()->setText(text);
  picker->EditControl()->setModified(true);
  return picker->Date();
}

// Equal at the picker's level: a month picker keeps its day within the same month.
bool SameAtLevel(const QDate& a, const QDate& b, TCalendarMode mode) {
  if (a.isValid() != b.isValid()) return false;
  if (!a.isValid()) return true;
  return mode == cmDays     ? a == b
         : mode == cmMonths ? a.year() == b.year() && a.month() == b.month()
                            : a.year() == b.year();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Never destroyed: at exit Qt SQL and Widgets tear down their globals before a static app would go.
  static Env& env = *new Env;
  TCustomMonthPicker* picker = env.picker.get();
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  for (TCalendarMode mode : {cmDays, cmMonths, cmYears}) {
    picker->SetCalendarMode(mode);
    QDate expected;
    const bool readable = hv::ReadYmd(TCustomMonthPicker::NormalizeText(text, mode), expected);
    QDate before;
    const QDate got = Typed(picker, text, &before);
    if (readable && !SameAtLevel(got, expected, mode)) __builtin_trap();
    if (text.isEmpty() && got.isValid()) __builtin_trap();  // an emptied field holds no date
    if (!readable && !text.isEmpty() && got != before) __builtin_trap();  // unreadable text leaves the date alone
    if (!readable) continue;
    // The picker's own text for the date reads back as that date.
    picker->SetDate(got);
    const QString written = picker->Text();
    QDate again;
    if (!hv::ReadYmd(TCustomMonthPicker::NormalizeText(written, mode), again)) __builtin_trap();
    if (!SameAtLevel(again, got, mode)) __builtin_trap();
  }
  return 0;
}
