#include "views/f_FrmPayTaxOrderView.h"

#include <QDate>
#include <utility>

#include "controls/hv_ControlKit.h"
#include "core/hv_TextRules.h"
#include "dialogs/hv_Pictures.h"
#include "entry/hv_ServiceAccess.h"
#include "input/hv_MonthPicker.h"
#include "platform/vlist/hv_VirtualList.h"
#include "views/hv_ViewCommon.h"
#include "views/hv_ViewHost.h"

using hv::Need;

namespace {
const QString kClass = QStringLiteral("TfrmPayTaxOrderView");
QString Trace(const char* op) { return hv::TraceNameOf(kClass, QLatin1String(op)); }
QString Tag(const char* op) { return hv::LogTagOf(kClass, QLatin1String(op)); }

constexpr int kClientWidth = 952;
constexpr int kClientHeight = 505;
constexpr int kSideMargin = 30;
}  // namespace

TfrmPayTaxOrderView::TfrmPayTaxOrderView(QWidget* owner) : Tfrm_CustomedDlg(owner) {
  setObjectName(kClass);
  SetTitle(QStringLiteral("支付订单管理"));
  // The dialog has no buttons of its own: it is closed through the title bar.
  pnl_Bottom->hide();
  SetClientSize(kClientWidth, kClientHeight);
  BuildScreen();
  voided_ = false;
  // Needs BuildScreen first, because the grid's host panel is created inside pnlJKList and sized
  // from it.
  AutoCreateVST();
}

// FormDestroy can already have run by now. Repeating its steps here is harmless, since the timer
// is merely stopped again and grid_ is null after the first pass. Deleting the grid in the
// destructor body also puts it before the release of orders_, which its rows refer to.
TfrmPayTaxOrderView::~TfrmPayTaxOrderView() { FormDestroy(); }


void TfrmPayTaxOrderView::BuildScreen() {
  QWidget* client = pnlClient;
  const int inner = kClientWidth - 2 * kSideMargin;

  pnlHint = new TKitPanel(client, QColor(234, 244, 255));
  pnlHint->setObjectName(QStringLiteral("pnlHint"));
  pnlHint->SetBorder(TKitPanel::AllSides, QColor(210, 231, 251), 1);
  pnlHint->setGeometry(kSideMargin, 12, inner, 36);
  auto* icon = new TKitImage(pnlHint);
  icon->setObjectName(QStringLiteral("imgHint"));
  icon->SetPicture(hv::PictureFor(QStringLiteral("kit"), QStringLiteral("info"), devicePixelRatioF()));
  icon->setGeometry(12, 10, 16, 16);
  lblHint = new TKitLabel(QStringLiteral("温馨提示：只查询已开票未缴税的电子税票。"), pnlHint, 14, hv::color::Text);
  lblHint->setObjectName(QStringLiteral("lblHint"));
  lblHint->adjustSize();
  lblHint->move(36, (36 - lblHint->height()) / 2);

  const int rowY = 60;
  btnZF = new TKitButton(QStringLiteral("作废"), client, TKitButton::Look::Primary);
  btnZF->setObjectName(QStringLiteral("btnZF"));
  btnZF->setGeometry(kSideMargin, rowY, 76, 32);
  connect(btnZF, &QAbstractButton::clicked, this, [this] { btnZFClick(); });

  auto label = [client](const char* name, const QString& caption, int x) {
    auto* l = new TKitLabel(caption, client, 14, hv::color::Label);
    l->setObjectName(QString::fromLatin1(name));
    l->adjustSize();
    l->move(x, rowY + (32 - l->height()) / 2);
    return l;
  };

  lblXM = label("lblXM", QStringLiteral("姓名："), 130);
  edtEdtXM = new TKitEdit(client);
  edtEdtXM->setObjectName(QStringLiteral("edtEdtXM"));
  edtEdtXM->SetMaxLength(40);
  edtEdtXM->setGeometry(176, rowY, 153, 32);
  lbl1 = label("lbl1", QStringLiteral("开票日期："), 349);
  dtKJRQQ = hv::NewMonthPicker(client, "dtKJRQQ", 423, rowY, 153);
  lbl2 = label("lbl2", QStringLiteral("至"), 584);
  dtKJRQZ = hv::NewMonthPicker(client, "dtKJRQZ", 606, rowY, 153);
  // Screen readers name the fields by what they ask, not by the pickers' placeholder.
  lblXM->SetBuddyField(edtEdtXM);
  const std::pair<TMonthPicker*, QString> pickers[] = {{dtKJRQQ, QStringLiteral("开票日期起")},
                                                       {dtKJRQZ, QStringLiteral("开票日期止")}};
  for (const auto& [picker, name] : pickers) {
    picker->setAccessibleName(name);
    if (picker->EditControl()) picker->EditControl()->setAccessibleName(name);
  }

  hv::AddQueryButtons(client, 777, rowY, btnQuery, btnClear);
  // Enter in a query field queries; a focused button still answers Enter itself.
  btnQuery->setDefault(true);
  connect(btnQuery, &QAbstractButton::clicked, this, [this] { btnQueryClick(); });
  connect(btnClear, &QAbstractButton::clicked, this, [this] { btnClearClick(); });

  pnlJKList = new TKitPanel(client, Qt::white);
  pnlJKList->setObjectName(QStringLiteral("pnlJKList"));
  pnlJKList->SetBorder(TKitPanel::AllSides, QColor(224, 224, 224), 1);
  const int listTop = rowY + 32 + 12;
  const int clientH = kClientHeight - 44;  // under the title bar; the bottom bar is hidden
  pnlJKList->setGeometry(kSideMargin, listTop, inner, clientH - listTop - 20);

  tmInit = new QTimer(this);
  tmInit->setObjectName(QStringLiteral("tmInit"));
  tmInit->setInterval(100);
  connect(tmInit, &QTimer::timeout, this, [this] { tmInitTimer(); });
}

void TfrmPayTaxOrderView::AutoCreateVST() {
  TraceScope trace(Trace("AutoCreateVST"));
  LogFailures(Tag("AutoCreateVST"), [&] {
    // The grid fills its panel; an inner panel keeps the list's border visible.
    auto* host = new TKitPanel(pnlJKList, Qt::white);
    host->setObjectName(QStringLiteral("pnlJKGrid"));
    host->setGeometry(1, 1, pnlJKList->width() - 2, pnlJKList->height() - 2);
    grid_ = new TVSTGridViewer(host);
    grid_->SetOnGetText([this](TVSTGridViewer* g, int row, int column, TVSTTextType kind, QString& text) {
      VSTGetTextEvent(g, row, column, kind, text);
    });
    grid_->SetStyle(4);
    hv::ShowAsCheckList(grid_);
    grid_->MainList()->setAccessibleName(QStringLiteral("电子税票"));
  });
}

void TfrmPayTaxOrderView::FormShow() {
  Tfrm_CustomedDlg::FormShow();
  if (shown_) return;  // a window restore is no new opening
  shown_ = true;
  edtEdtXM->setFocus(Qt::OtherFocusReason);  // the query comes first, not 作废
  // Guarded separately, so that a failure in setting the defaults still lets the columns be set up
  // and the first load start.
  LogFailures(Tag("ResetConditions"), [this] { ResetConditions(); });
  InitColumns();
  tmInit->start();
}

void TfrmPayTaxOrderView::FormDestroy() {
  if (tmInit) tmInit->stop();
  // The grid's text callback captures this dialog, so the grid goes before the base class cleans
  // up.
  delete grid_;
  grid_ = nullptr;
  Tfrm_CustomedDlg::FormDestroy();
}

void TfrmPayTaxOrderView::InitColumns() {
  TraceScope trace(Trace("InitColumns"));
  LogFailures(Tag("InitColumns"), [&] {
    // The order is tied to the case numbers in VSTGetTextEvent, which count from 1: XH is case 1
    // and HJJE, the sixth entry, is case 6. Moving or inserting a column here means renumbering
    // the cases there.
    static const hv::TGridColumn defs[] = {
        {"序号", "XH", 50, taLeftJustify},     {"报表类型", "BBLX", 170, taLeftJustify},
        {"电子税票号", "DZSPH", 180, taLeftJustify}, {"姓名", "XM", 100, taLeftJustify},
        {"缴税期限", "JKQX", 100, taLeftJustify}, {"合计金额", "HJJE", 140, taRightJustify},
        {"开票日期", "KPRQ", 100, taLeftJustify},
    };
    hv::SetGridColumns(grid_, taCenter, defs);
  });
}

void TfrmPayTaxOrderView::ResetConditions() {
  edtEdtXM->clear();
  const QDate today = QDate::currentDate();
  const QDate end(today.year(), today.month(), today.daysInMonth());
  // Counts back from the first of the month, so the day never has to be clamped to a shorter
  // month. On 15 May the range becomes 1 March to 31 May, three calendar months with the current
  // one included.
  const QDate startMonth = QDate(end.year(), end.month(), 1).addMonths(-2);
  dtKJRQZ->SetDate(end);
  dtKJRQQ->SetDate(startMonth);
  dtKJRQQ->SetHintType(htNull);
  dtKJRQZ->SetHintType(htNull);
}

// Stops at the first rule that fails, marks the field concerned and returns false. An unreadable
// date throws instead, which LogFailures takes, and valid is still false then. Hints of fields not
// yet reached stay as they were.
bool TfrmPayTaxOrderView::CheckKjrqqz() {
  TraceScope trace(Trace("CheckKjrqqz"));
  bool valid = false;
  LogFailures(Tag("CheckKjrqqz"), [&] {
    if (dtKJRQQ->Text().isEmpty()) {
      dtKJRQQ->SetHintType(htErr);
      dtKJRQQ->SetHintText(QStringLiteral("请选择开票日期起"));
      return;
    }
    dtKJRQQ->SetHintType(htNull);
    if (dtKJRQZ->Text().isEmpty()) {
      dtKJRQZ->SetHintType(htErr);
      dtKJRQZ->SetHintText(QStringLiteral("请选择开票日期止"));
      return;
    }
    dtKJRQZ->SetHintType(htNull);
    const QDate from = dtKJRQQ->Date();
    const QDate to = dtKJRQZ->Date();
    if (!from.isValid()) throw EHvError(QStringLiteral("开票日期起无法识别"));
    if (!to.isValid()) throw EHvError(QStringLiteral("开票日期止无法识别"));
    const QString fmt = QStringLiteral("yyyyMM");
    // Year and month have a fixed width, so text order equals time order: "202312" sorts before
    // "202401". The day is left out, so a range within a single month passes.
    if (QString::compare(from.toString(fmt), to.toString(fmt)) > 0) {
      dtKJRQQ->SetHintType(htErr);
      dtKJRQQ->SetHintText(QStringLiteral("开票日期起不能大于开票日期止"));
      return;
    }
    dtKJRQQ->SetHintType(htNull);
    if (!hv::KjrqSpanWithinThreeMonths(from, to)) {
      dtKJRQZ->SetHintType(htErr);
      dtKJRQZ->SetHintText(QStringLiteral("开票日期起止不可超过3个月"));
      return;
    }
    dtKJRQZ->SetHintType(htNull);
    valid = true;
  });
  return valid;
}

void TfrmPayTaxOrderView::LoadPayOrders() {
  LogFailures(Tag("LoadPayOrders"), [&] {
    // Emptied before the check, so a rejected range or a failed query leaves an empty grid rather
    // than rows of the previous conditions.
    ClearVSTGrid();
    if (!CheckKjrqqz()) return;
    HvPtr<ISCJYTaxPayManager> mgr = Need(GetTaxPayManager(), "缴款接口");
    HvPtr<ISCJYTaxPayCondition> cond = Need(mgr->CreateCondition(), "查询条件");
    cond->SetKPRQQ(HvW(hv::MonthStartText(dtKJRQQ->Date())));
    cond->SetKPRQZ(HvW(hv::MonthEndText(dtKJRQZ->Date())));
    cond->SetXM(HvW(edtEdtXM->text()));
    // The grid is empty, so the host may replace or refill the list its rows pointed into.
    const int32_t r = mgr->QueryPayOrders(orders_, cond.get(), hv::CallContext().get());
    if (r != 0)
      hv::ShowHostMessage(hv::LastErrorText(mgr.get()));
    else
      ShowVSTGrid();
  });
}

void TfrmPayTaxOrderView::ShowVSTGrid() {
  TraceScope trace(Trace("ShowVSTGrid"));
  // The rows refer to the items of orders_, and a null list simply gives an empty grid.
  hv::RefillGrid(grid_, Tag("ShowVSTGrid"), [this](TVSTItems& rows) {
    if (!orders_) return;
    const int n = orders_->GetCount();
    for (int i = 0; i < n; ++i) hv::AddGridRow(rows, orders_->GetItem(i));
  });
}

void TfrmPayTaxOrderView::ClearVSTGrid() { hv::RefillGrid(grid_, Tag("ClearVSTGrid")); }

void TfrmPayTaxOrderView::VSTGetTextEvent(TVSTGridViewer* grid, int row, int column, TVSTTextType, QString& text) {
  TraceScope trace(Trace("VSTGetTextEvent"));
  LogFailures(Tag("VSTGetTextEvent"), [&] {
    if (!grid) return;
    HvPtr<ISCJYPayOrderItem> order = HvQuery<ISCJYPayOrderItem>(grid->ItemOfRow(row));
    if (!order) return;  // not an order: left alone
    switch (column) {
      // Numbered by position on screen, not by record: row 0 shows 1, and the numbers stay
      // consecutive after sorting.
      case 1: text = QString::number(row + 1); break;
      case 2: text = HvQ(order->GetBBLX()); break;
      case 3: text = HvQ(order->GetDZSPH()); break;
      case 4: text = HvQ(order->GetXM()); break;
      case 5: text = HvQ(order->GetJKQX()); break;
      case 6: text = hv::CurrencyToFixed2(order->GetHJJE()); break;
      case 7: text = HvQ(order->GetKPRQ()); break;
      // Columns outside 1 to 7, column 0 among them, show no text.
      default: text.clear(); break;
    }
  });
}

// Gathers the selected orders into a list made by the host, asks for confirmation and voids them
// in one call. An empty selection or a declined question ends it before anything is sent.
void TfrmPayTaxOrderView::btnZFClick() {
  TraceScope trace(Trace("btnZFClick"));
  LogFailures(Tag("btnZFClick"), [&] {
    HvPtr<ISCJYTaxPayManager> mgr = Need(GetTaxPayManager(), "缴款接口");
    HvPtr<ISCJYPayOrderItems> list = Need(mgr->CreatePayOrderList(), "订单列表");
    const TVSTItems selected = grid_ ? grid_->GetSelectedItems() : TVSTItems();
    for (IInterface* raw : selected)
      if (raw) list->Add(raw);
    if (list->GetCount() == 0) {
      hv::ShowHostMessage(QStringLiteral("请选择需要作废的记录。"));
      return;
    }
    HvPtr<IUIService> ui = Need(GetUIService(), "界面服务");
    if (!ui->AskConfirm(HvW(QStringLiteral("确认需要作废选中的电子税票吗？")))) return;
    mgr->VoidPayOrders(list.get(), hv::CallContext().get());
    const QString text = hv::LastErrorText(mgr.get());
    if (!text.isEmpty()) hv::ShowHostMessageBox(text);
    voided_ = true;
    // Reloading through the timer lets this handler finish first, so the selection and the list
    // passed to the host are gone before LoadPayOrders has orders_ refilled.
    tmInit->start();
  });
}

void TfrmPayTaxOrderView::btnQueryClick() { LoadPayOrders(); }

// Resets the conditions without starting a query; the rows on screen stay until the next load.
void TfrmPayTaxOrderView::btnClearClick() {
  LogFailures(Tag("btnClearClick"), [this] { ResetConditions(); });
}

void TfrmPayTaxOrderView::tmInitTimer() {
  // The timer repeats every 100 ms, so it is stopped before the load; otherwise the query would
  // run again and again.
  tmInit->stop();
  LoadPayOrders();
}

bool ShowPayTaxOrderView() {
  // Declared outside the guarded block so that the flag can be read and the dialog deleted even
  // when ShowModal throws. If construction itself throws, the pointer stays null and the result is
  // false.
  TfrmPayTaxOrderView* dlg = nullptr;
  LogFailures(QStringLiteral("[ShowPayTaxOrderView]"), [&] {
    dlg = new TfrmPayTaxOrderView();
    dlg->ShowModal();
  });
  // Orders voided before a failure are void all the same.
  const bool voided = dlg && dlg->Voided();
  delete dlg;
  return voided;
}
