#include "views/hv_ViewCommon.h"

#include <QAbstractButton>
#include <QDate>
#include <QKeyEvent>
#include <QPointer>

#include "controls/hv_ControlKit.h"
#include "controls/hv_KitAccessible.h"
#include "core/hv_Errors.h"
#include "input/hv_InputAccessible.h"
#include "input/hv_MonthPicker.h"

namespace hv {

namespace {
// The views' controls speak to assistive technology from the moment the views can be made.
[[maybe_unused]] const bool accessibilityInstalled = (hv::InstallKitAccessibility(), hv::InstallInputAccessibility(), true);
}  // namespace

TMonthPicker* NewMonthPicker(QWidget* parent, const char* name, int x, int y, int width) {
  auto* p = new TMonthPicker(parent);
  p->setObjectName(QString::fromLatin1(name));
  p->SetCalendarMode(cmMonths);
  p->SetDateFmt(QStringLiteral("yyyy.m"));
  p->SetMonthFmt(QStringLiteral("m月"));
  p->SetYearFmt(QStringLiteral("yyyy年  "));
  p->SetDisplayText(QStringLiteral("请选择日期"));
  p->setGeometry(x, y, width, 32);
  return p;
}

void AddQueryButtons(QWidget* parent, int x, int y, TKitButton*& query, TKitButton*& clear) {
  query = new TKitButton(QStringLiteral("查询"), parent, TKitButton::Look::Primary);
  query->setObjectName(QStringLiteral("btnQuery"));
  query->setGeometry(x, y, 60, 32);
  clear = new TKitButton(QStringLiteral("重置"), parent, TKitButton::Look::Plain);
  clear->setObjectName(QStringLiteral("btnClear"));
  clear->setGeometry(x + 72, y, 60, 32);
}

TKitButton* NewSearchToggle(QWidget* parent, bool expanded) {
  auto* b = new TKitButton(expanded ? QStringLiteral("收折查询条件") : QStringLiteral("展开查询条件"), parent,
                           TKitButton::Look::Plain);
  b->setObjectName(QStringLiteral("btnSearch"));
  b->setCheckable(true);
  b->setChecked(expanded);
  b->resize(110, 34);
  return b;
}

void ShowSearchToggle(TKitButton* toggle, bool expanded) {
  toggle->setChecked(expanded);
  toggle->SetCaption(expanded ? QStringLiteral("收折查询条件") : QStringLiteral("展开查询条件"));
}

int LayoutTopBar(QWidget* view, QWidget* main, QWidget* top, QWidget* bar, QWidget* toggle, int barHeight, int margin) {
  const int w = qMax(0, view->width() - 2 * margin);
  main->setGeometry(margin, 0, w, view->height());
  top->setGeometry(0, 0, w, top->height());
  bar->setGeometry(0, 0, w, barHeight);
  toggle->move(qMax(0, w - toggle->width()), (barHeight - toggle->height()) / 2);
  return w;
}

void SetTabChain(const std::vector<QWidget*>& chain) {
  QWidget* before = nullptr;
  for (QWidget* w : chain) {
    if (!w) continue;
    if (before) QWidget::setTabOrder(before, w);
    before = w;
  }
}

namespace {
class EnterRunsQuery : public QObject {
 public:
  explicit EnterRunsQuery(QAbstractButton* query) : QObject(query), query_(query) {}
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter) return false;
    if ((k->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    auto* field = qobject_cast<QWidget*>(watched);
    if (!field || !field->isEnabled() || !query_ || !query_->isEnabled()) return false;
    query_->click();
    return true;
  }

 private:
  QPointer<QAbstractButton> query_;
};
}  // namespace

void QueryOnEnter(QAbstractButton* query, std::initializer_list<QWidget*> fields) {
  if (!query) return;
  auto* filter = new EnterRunsQuery(query);
  for (QWidget* f : fields)
    if (f) f->installEventFilter(filter);
}

void NamePeriodPickers(TMonthPicker* from, TMonthPicker* to) {
  const QString names[2] = {QStringLiteral("税款所属期起"), QStringLiteral("税款所属期止")};
  TMonthPicker* pickers[2] = {from, to};
  for (int i = 0; i < 2; ++i) {
    if (!pickers[i]) continue;
    pickers[i]->setAccessibleName(names[i]);
    if (pickers[i]->EditControl()) pickers[i]->EditControl()->setAccessibleName(names[i]);
  }
}

void FillReportTypes(TKitComboBox* box) {
  box->clear();
  box->AddItem(QStringLiteral("-请选择-"), QStringLiteral("0"));
  box->AddItem(QStringLiteral("预缴纳税申报"), QStringLiteral("1"));
  box->AddItem(QStringLiteral("年度汇算清缴"), QStringLiteral("2"));
  box->setCurrentIndex(0);
}

void SetDefaultPeriod(TMonthPicker* from, TMonthPicker* to, const QString& tag) {
  // Without an agent or its default period the pickers stay empty: the first query then marks
  // them instead of asking the host for an arbitrary period.
  HvPtr<INsrItem> agent = GetCurrentNsr();
  HvPtr<IHDXXManager> hdxx = GetHDXXManager();
  HvPtr<IBaseFuncs> funcs = GetBaseFuncs();
  if (agent && hdxx && funcs) {
    HvWStr start, end;
    hdxx->GetDefaultPeriod(agent->GetNsrId(), start, end);
    const QDate first = HvToQDate(funcs->TextToDateFrom(start));
    const QDate last = HvToQDate(funcs->TextToDateTo(end));
    if (first.isValid()) from->SetDate(first); else from->Clear();
    if (last.isValid()) to->SetDate(last); else to->Clear();
    // A period the host's date functions cannot read leaves an empty picker; say why.
    if (!first.isValid() || !last.isValid())
      LogError(tag + QStringLiteral("默认税款所属期无法识别：") + HvQ(start) + QStringLiteral(" - ") + HvQ(end));
  } else {
    from->Clear();
    to->Clear();
    LogError(tag + QStringLiteral("无法取得默认税款所属期"));
  }
}

void SetGridColumns(TVSTGridViewer* grid, TVSTAlignment checkAlign, std::span<const TGridColumn> columns) {
  if (!grid) throw EHvError(QStringLiteral("列表未创建"));
  grid->Columns->Clear();
  grid->Columns->Add()->SetCaption(QString())->SetWidth(30)->SetAlignment(checkAlign)->SetFieldName(QString())->SetFixed(true);
  for (const TGridColumn& c : columns)
    grid->Columns->Add()
        ->SetCaption(QString::fromUtf8(c.caption))
        ->SetWidth(c.width)
        ->SetAlignment(c.align)
        ->SetFieldName(QString::fromLatin1(c.key));
  grid->ApplyColumns();
}

void ShowAsCheckList(TVSTGridViewer* grid) {
  grid->SetSortable(false);
  grid->SetCheckable(true);
  grid->SetShowSelectAll(true);
  grid->SetFooterVisible(false);
  grid->SetFooterHeight(0);
  TVstUtils::ApplyStyle(grid->MainList(), 0);
}

void RefillGrid(TVSTGridViewer* grid, const QString& tag, const std::function<void(TVSTItems&)>& fill) {
  if (!grid) return;
  grid->BeginUpdate();
  LogFailures(tag, [&] {
    grid->Items.clear();
    if (fill) fill(grid->Items);
    grid->ShowData();
  });
  grid->EndUpdate();
}

}  // namespace hv
