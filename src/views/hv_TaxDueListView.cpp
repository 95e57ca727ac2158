#include "views/hv_TaxDueListView.h"

#include <QDate>
#include <algorithm>
#include <optional>
#include <vector>

#include "controls/hv_ControlKit.h"
#include "core/hv_TextRules.h"
#include "entry/hv_ServiceAccess.h"
#include "input/hv_MonthPicker.h"
#include "platform/vlist/hv_VirtualListRelease.h"
#include "rules/f_PayTaxReceiptsMethod.h"
#include "views/f_FrmPayTaxOrderView.h"
#include "views/hv_PayDataGeneration.h"
#include "views/hv_ViewCommon.h"
#include "views/hv_ViewHost.h"

using hv::Need;

TfrmTaxDueListView::TfrmTaxDueListView(const TTaxDueViewSpec& settings, QWidget* owner)
    : Tfrm_CustomedViewer(owner), spec_(settings) {
  BuildScreen();
}

TfrmTaxDueListView::~TfrmTaxDueListView() {
  // The grid's lists must not outlive the rows' owner; normally FormDestroy has run already.
  delete grid_;
  grid_ = nullptr;
  // A previous result still on its way out is released by this module's code.
  hvvl::WaitForReleases();
}

QString TfrmTaxDueListView::TraceName(const QString& operation) const {
  return hv::TraceNameOf(ViewClassName(), operation);
}

QString TfrmTaxDueListView::LogTag(const QString& operation) const { return hv::LogTagOf(ViewClassName(), operation); }

HvPtr<ICallContext> TfrmTaxDueListView::CallContext() { return hv::CallContext(); }

QString TfrmTaxDueListView::LastErrorText(ISCJYTaxPayManager* manager) { return hv::LastErrorText(manager); }

// ---------------------------------------------------------------------------------------------
// Screen

void TfrmTaxDueListView::BuildScreen() {
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);

  pnlMain = new TKitPanel(this, Qt::white);
  pnlMain->setObjectName(QStringLiteral("pnlMain"));
  pnlTop = new TKitPanel(pnlMain, Qt::white);
  pnlTop->setObjectName(QStringLiteral("pnlTop"));
  pnlBtn = new TKitPanel(pnlTop, Qt::white);
  pnlBtn->setObjectName(QStringLiteral("pnlBtn"));
  pnlSearch = new TKitPanel(pnlTop, hv::color::SearchPanel);
  pnlSearch->setObjectName(QStringLiteral("pnlSearch"));
  pnlSearch->hide();
  pnlVST = new TKitPanel(pnlMain, Qt::white);
  pnlVST->setObjectName(QStringLiteral("pnlVST"));
  if (spec_.tipsHeight >= 0) {
    pnlTips = new TKitPanel(pnlMain, Qt::white);
    pnlTips->setObjectName(QStringLiteral("pnlTips"));
  }

  btnOrde = AddActionButton(QStringLiteral("btnOrde"), QStringLiteral("支付订单管理"), 110, spec_.btnOrdeX);
  connect(btnOrde, &QAbstractButton::clicked, this, [this] { LogFailures(LogTag("btnOrdeClick"), [this] { btnOrdeClick(); }); });

  btnSearch = hv::NewSearchToggle(pnlBtn, false);
  // The toggle state follows the panel, not the click itself.
  connect(btnSearch, &QAbstractButton::clicked, this, [this] { LogFailures(LogTag("btnSearchClick"), [this] { btnSearchClick(); }); });

  BuildSearchPanel();

  tmrLoadData = new QTimer(this);
  tmrLoadData->setObjectName(QStringLiteral("tmrLoadData"));
  tmrLoadData->setInterval(10);
  connect(tmrLoadData, &QTimer::timeout, this, [this] { tmrLoadDataTimer(); });

  ApplyTopHeight(false);
  LayoutPanels();
}

void TfrmTaxDueListView::BuildSearchPanel() {
  auto label = [this](const char* name, const QString& caption, int x, int y) {
    auto* l = new TKitLabel(caption, pnlSearch, 14, hv::color::Label);
    l->setObjectName(QString::fromLatin1(name));
    l->adjustSize();
    l->move(x, y);
    return l;
  };
  auto edit = [this](const char* name, int x, int y) {
    auto* e = new TKitEdit(pnlSearch);
    e->setObjectName(QString::fromLatin1(name));
    e->SetMaxLength(40);
    e->setGeometry(x, y, 153, 32);
    return e;
  };

  lbl3 = label("lbl3", QStringLiteral("报表类型："), 21, 11);
  cbbBBLB = new TKitComboBox(pnlSearch);
  cbbBBLB->setObjectName(QStringLiteral("cbbBBLB"));
  cbbBBLB->setGeometry(90, 5, spec_.bblbWidth, 32);
  lblXM = label("lblXM", QStringLiteral("姓名："), 267, 11);
  edtEdtXM = edit("edtEdtXM", 309, 5);
  lblZZHM = label("lblZZHM", QStringLiteral("证件号码："), 486, 11);
  edtEdtZZHM = edit("edtEdtZZHM", 556, 5);
  lbl1 = label("lbl1", QStringLiteral("税款所属期："), 7, 53);
  dtSKSSQQ = hv::NewMonthPicker(pnlSearch, "dtSKSSQQ", 90, 47, 153);
  lbl2 = label("lbl2", QStringLiteral("至"), 267, 53);
  dtSKSSQZ = hv::NewMonthPicker(pnlSearch, "dtSKSSQZ", 310, 47, 153);

  hv::NamePeriodPickers(dtSKSSQQ, dtSKSSQZ);
  lbl3->SetBuddyField(cbbBBLB);
  lblXM->SetBuddyField(edtEdtXM);
  lblZZHM->SetBuddyField(edtEdtZZHM);
  lbl1->SetBuddyField(dtSKSSQQ);
  lbl2->SetBuddyField(dtSKSSQZ);

  hv::AddQueryButtons(pnlSearch, 737, 47, btnQuery, btnClear);
  // The plain fields query on Enter; the pickers' Enter reads the typed month.
  hv::QueryOnEnter(btnQuery, {cbbBBLB, edtEdtXM, edtEdtZZHM});
  connect(btnQuery, &QAbstractButton::clicked, this, [this] { LogFailures(LogTag("btnQueryClick"), [this] { btnQueryClick(); }); });
  connect(btnClear, &QAbstractButton::clicked, this, [this] { LogFailures(LogTag("btnClearClick"), [this] { btnClearClick(); }); });
}

TKitButton* TfrmTaxDueListView::AddActionButton(const QString& name, const QString& caption, int width, int x) {
  auto* b = new TKitButton(caption, pnlBtn, TKitButton::Look::Primary);
  b->setObjectName(name);
  b->setGeometry(x, (kButtonBarHeight - 32) / 2, width, 32);
  return b;
}

void TfrmTaxDueListView::ApplyTopHeight(bool searchVisible) {
  pnlTop->resize(pnlTop->width(), (searchVisible ? kSearchReserve : 0) + kButtonBarHeight);
  LayoutPanels();
}

void TfrmTaxDueListView::LayoutPanels() {
  const int w = hv::LayoutTopBar(this, pnlMain, pnlTop, pnlBtn, btnSearch, kButtonBarHeight, kMargin);
  const int h = height();
  const int topH = pnlTop->height();
  pnlSearch->setGeometry(0, pnlSearch->y(), w, kSearchHeight);
  int tipsH = 0;
  if (pnlTips) {
    tipsH = spec_.tipsHeight;
    pnlTips->setGeometry(0, qMax(topH, h - tipsH), w, tipsH);
  }
  pnlVST->setGeometry(0, topH, w, qMax(0, h - topH - tipsH));
  LayoutButtonBar();
}

void TfrmTaxDueListView::FormResize() { LayoutPanels(); }

void TfrmTaxDueListView::BuildTips(TKitPanel*) {}

void BuildTipsPanel(TKitPanel* panel, const QList<QList<TTipPiece>>& lines, const QList<int>& indents) {
  auto* heading = new TKitLabel(QStringLiteral("温馨提示："), panel, 12, hv::color::Orange, true);
  heading->setObjectName(QStringLiteral("lblTipsHeading"));
  heading->adjustSize();
  heading->move(16, 10);
  int y = 32;
  for (int i = 0; i < lines.size(); ++i) {
    QString html;
    for (const TTipPiece& p : lines[i]) {
      QString style = QStringLiteral("color:%1;").arg(p.highlighted ? hv::color::Orange.name() : hv::color::Text.name());
      if (p.bold) style += QStringLiteral("font-weight:bold;");
      html += QStringLiteral("<span style=\"%1\">%2</span>").arg(style, p.text.toHtmlEscaped());
    }
    auto* line = new TKitLabel(QString(), panel, 14, hv::color::Text);
    line->setObjectName(QStringLiteral("lblTips%1").arg(i + 1));
    line->setTextFormat(Qt::RichText);
    line->setText(html);
    line->adjustSize();
    line->move(16 + (i < indents.size() ? indents[i] : 0), y);
    y += 24;
  }
}

// ---------------------------------------------------------------------------------------------
// Creation, show, destruction

void TfrmTaxDueListView::FormCreate() {
  Tfrm_CustomedViewer::FormCreate();
  if (pnlTips) BuildTips(pnlTips);
  AutoCreateVST(pnlVST);
  LayoutPanels();
  SetKeyboardOrder();
}

void TfrmTaxDueListView::SetKeyboardOrder() {
  // Query fields, 查询 and 重置, the grid, then the bar's actions from left to right and the
  // search toggle.
  std::vector<QWidget*> chain{cbbBBLB, edtEdtXM, edtEdtZZHM, dtSKSSQQ->EditControl(), dtSKSSQZ->EditControl(),
                              btnQuery, btnClear};
  if (grid_) {
    grid_->MainList()->setAccessibleName(QStringLiteral("待缴款记录"));
    chain.push_back(grid_->MainList());
  }
  std::vector<TKitButton*> actions;
  for (TKitButton* b : pnlBtn->findChildren<TKitButton*>(Qt::FindDirectChildrenOnly))
    if (b != btnSearch) actions.push_back(b);
  std::stable_sort(actions.begin(), actions.end(), [](TKitButton* a, TKitButton* b) { return a->x() < b->x(); });
  chain.insert(chain.end(), actions.begin(), actions.end());
  chain.push_back(btnSearch);
  hv::SetTabChain(chain);
}

void TfrmTaxDueListView::FormDestroy() {
  tmrLoadData->stop();
  delete grid_;
  grid_ = nullptr;
  hvvl::WaitForReleases();
  Tfrm_CustomedViewer::FormDestroy();
}

void TfrmTaxDueListView::AutoCreateVST(QWidget* panel) {
  const QString op = QStringLiteral("AutoCreateVST");
  TraceScope trace(TraceName(op));
  LogFailures(LogTag(op), [&] {
    grid_ = new TVSTGridViewer(panel);
    grid_->SetOnGetText([this](TVSTGridViewer* g, int row, int column, TVSTTextType kind, QString& text) {
      VSTGetTextEvent(g, row, column, kind, text);
    });
    ConfigureGrid(grid_);
    grid_->SetStyle(4);
    if (spec_.editable) grid_->SetEditable(true);
    hv::ShowAsCheckList(grid_);
  });
}

void TfrmTaxDueListView::ConfigureGrid(TVSTGridViewer*) {}

void TfrmTaxDueListView::FormShow() {
  Tfrm_CustomedViewer::FormShow();
  // The skeleton's show steps belong to the first show only: a host that hides and shows its
  // container again must not fold the search panel or reload behind the user's back, unless
  // payment data changed in the module since the last load: then it loads again as 查询 does,
  // so that no row already paid stays listed as payable.
  if (shown_) {
    if (loadedGeneration_ != hv::PayDataGeneration() && !tmrLoadData->isActive()) btnQueryClick();
    return;
  }
  shown_ = true;
  ApplyTopHeight(!pnlSearch->isHidden());
  btnSearchClick();
  InitSearchCondition();
  InitColumns();
  StartLoadTimer();
}

void TfrmTaxDueListView::StartLoadTimer() { tmrLoadData->start(); }

// ---------------------------------------------------------------------------------------------
// Search panel

void TfrmTaxDueListView::btnSearchClick() {
  const bool wasHidden = pnlSearch->isHidden();
  ApplyTopHeight(wasHidden);
  pnlSearch->setVisible(wasHidden);
  const bool visible = !pnlSearch->isHidden();
  if (visible) pnlSearch->move(0, kSearchTop);
  hv::ShowSearchToggle(btnSearch, visible);
}

void TfrmTaxDueListView::InitSearchCondition() {
  hv::FillReportTypes(cbbBBLB);
  edtEdtXM->clear();
  edtEdtZZHM->clear();
  hv::SetDefaultPeriod(dtSKSSQQ, dtSKSSQZ, LogTag(QStringLiteral("InitSearchCondition")));
  dtSKSSQQ->SetHintType(htNull);
  dtSKSSQZ->SetHintType(htNull);
}

void TfrmTaxDueListView::btnQueryClick() { StartLoadTimer(); }

void TfrmTaxDueListView::btnClearClick() { InitSearchCondition(); }

void TfrmTaxDueListView::btnOrdeClick() {
  if (!ShowPayTaxOrderView()) return;
  hv::PayDataChanged();  // orders were voided
  StartLoadTimer();
}

// ---------------------------------------------------------------------------------------------
// Columns and cells

void TfrmTaxDueListView::InitColumns() {
  const QString op = QStringLiteral("InitColumns");
  TraceScope trace(TraceName(op));
  LogFailures(LogTag(op), [&] {
    // The widths come from the view's settings; a column of width 0 does not exist.
    static const hv::TGridColumn defs[12] = {
        {"姓名", "XM", 0, taLeftJustify},           {"证件类型", "ZZLX", 0, taLeftJustify},
        {"证件号码", "ZZHM", 0, taLeftJustify},     {"税款所属期起", "SKSSQQ", 0, taLeftJustify},
        {"税款所属期止", "SKSSQZ", 0, taLeftJustify}, {"报表类型", "BBLB", 0, taLeftJustify},
        {"申报类型", "SBLX", 0, taLeftJustify},     {"缴款状态", "JKZT", 0, taLeftJustify},
        {"缴税期限", "JKQX", 0, taLeftJustify},     {"欠税金额", "YBTYE", 0, taRightJustify},
        {"滞纳金", "ZNJ", 0, taRightJustify},       {"个人三方协议账户", "SFXYDJUUID", 0, taLeftJustify},
    };
    std::vector<hv::TGridColumn> columns;
    for (int i = 0; i < 12; ++i) {
      if (spec_.widths[i] <= 0) continue;
      columns.push_back(defs[i]);
      columns.back().width = spec_.widths[i];
    }
    hv::SetGridColumns(grid_, taLeftJustify, columns);
  });
}

QString TfrmTaxDueListView::Column12Text(ISCJYTaxPayItem*) { return QString(); }

void TfrmTaxDueListView::VSTGetTextEvent(TVSTGridViewer* grid, int row, int column, TVSTTextType, QString& text) {
  LogFailures(LogTag(QStringLiteral("VSTGetTextEvent")), [&] {
    text.clear();
    if (!grid) return;
    HvPtr<ISCJYTaxPayItem> item = HvQuery<ISCJYTaxPayItem>(grid->ItemOfRow(row));
    if (!item) return;
    HvPtr<ITaxNsrManager> nsrs = Need(GetTaxNsrManager(), "纳税人管理接口");
    HvPtr<INsrItem> person = nsrs->GetNsrItem(item->GetNsrKey());
    if (!person) return;  // a row without its person shows nothing
    switch (column) {
      case 1: text = HvQ(item->GetXM()); break;
      case 2: text = HvQ(Need(GetCodeDictTable(), "编码字典")->GetCertTypeName(person->GetZZLXDm())); break;
      case 3: text = HvQ(person->GetZZHM()); break;
      case 4: text = HvQ(item->GetSKSSQQ()); break;
      case 5: text = HvQ(item->GetSKSSQZ()); break;
      case 6: text = HvQ(Need(GetDecFeedManager(), "申报反馈接口")->GetBBLBName(item->GetBBLB())); break;
      case 7: text = HvQ(Need(GetDecFeedManager(), "申报反馈接口")->GetSBLXName(item->GetSBLX())); break;
      case 8: text = HvQ(Need(GetTaxPayManager(), "缴款接口")->GetJKZTName(item->GetJKZT())); break;
      case 9:
        if (auto qsxx = item->GetQSXX()) text = HvQ(qsxx->GetJKQX());
        break;
      case 10:
        if (auto qsxx = item->GetQSXX()) text = hv::CurrencyToShortText(qsxx->GetYBTYE());
        break;
      case 11:
        if (auto qsxx = item->GetQSXX()) text = hv::CurrencyToShortText(qsxx->GetZNJ());
        break;
      case 12:
        if (spec_.widths[11] > 0) text = Column12Text(item.get());
        break;
      default: break;
    }
  });
}

// ---------------------------------------------------------------------------------------------
// Load cycle

void TfrmTaxDueListView::tmrLoadDataTimer() {
  const QString op = QStringLiteral("tmrLoadDataTimer");
  TraceScope trace(TraceName(op));
  LogFailures(LogTag(op), [this] {
    tmrLoadData->stop();
    loadedGeneration_ = hv::PayDataGeneration();
    ClearVSTGrid();
    if (!LoadTaxPayItems()) return;
    DownloadQSXX();
    LoadCycleExtraStep();
    ShowVSTGrid();
  });
}

bool TfrmTaxDueListView::LoadTaxPayItems() {
  const QString op = QStringLiteral("LoadTaxPayItems");
  TraceScope trace(TraceName(op));
  bool loaded = false;
  LogFailures(LogTag(op), [&] {
    if (!CheckSKSSQQZ(dtSKSSQQ, dtSKSSQZ)) return;
    HvPtr<ISCJYTaxPayManager> mgr = Need(GetTaxPayManager(), "缴款接口");
    HvPtr<ISCJYTaxPayCondition> cond = Need(mgr->CreateCondition(), "查询条件");
    if (spec_.useCodeList) cond->SetCodeList({0, 1});
    cond->SetBBLB(cbbBBLB->RelatedValueInt());
    cond->SetXM(HvW(edtEdtXM->text()));
    cond->SetZZHM(HvW(edtEdtZZHM->text()));
    cond->SetSKSSQQ(HvW(hv::MonthStartText(dtSKSSQQ->Date())));
    cond->SetSKSSQZ(HvW(hv::MonthEndText(dtSKSSQZ->Date())));
    // The grid is empty at this point, so nothing refers to the previous result any more. It is
    // released once the new rows are painted, on the release thread, and the host makes a new
    // list for this one: releasing some hundred thousand records inside the click would delay
    // the rows, and the paint after them.
    if (items_) hvvl::ReleaseAfterPaint(grid_ ? grid_->MainList() : nullptr, [previous = std::move(items_)] {});
    const int32_t r = mgr->QueryTaxPayItems(items_, cond.get(), CallContext().get());
    if (r == -1) {
      Need(GetUIService(), "界面服务")->ShowMessage(HvW(QStringLiteral("查询缴款信息失败。")));
      return;
    }
    loaded = true;
  });
  return loaded;
}

void TfrmTaxDueListView::DownloadQSXX() {
  const QString op = QStringLiteral("DownloadQSXX");
  TraceScope trace(TraceName(op));
  LogFailures(LogTag(op), [&] {
    HvPtr<ISCJYTaxPayItems> items = items_;  // kept alive for the whole step
    if (!items || items->GetCount() == 0) return;
    HvPtr<ISCJYTaxPayManager> mgr = Need(GetTaxPayManager(), "缴款接口");
    if (mgr->FetchQSXX(items.get(), CallContext().get()) == -1)
      hv::ShowHostMessageBox(LastErrorText(mgr.get()));
    DealQSXXInTaxPatItems(items.get());
    for (int i = items->GetCount() - 1; i >= 0; --i) {
      HvPtr<ISCJYTaxPayItem> item = items->GetTaxPayItem(i);
      if (!item) continue;
      HvPtr<ISCJYQSXXItems> qsxx = item->GetQSXX();
      // A record the host left without arrears details is a host fault: the step stops here, the
      // records walked so far stay filtered and the list is shown as it stands.
      if (!qsxx) throw EHvError(QStringLiteral("缴款记录没有欠税信息。"));
      const int32_t status = qsxx->GetStatus();
      if (status == -1 || status == 6) items->Delete(i);
    }
  });
}

void TfrmTaxDueListView::ShowVSTGrid() {
  const QString op = QStringLiteral("ShowVSTGrid");
  std::optional<TraceScope> trace;
  if (spec_.traceShowVSTGrid) trace.emplace(TraceName(op));
  hv::RefillGrid(grid_, LogTag(op), [this](TVSTItems& rows) {
    if (!items_) return;
    const int n = items_->GetCount();
    for (int i = 0; i < n; ++i) hv::AddGridRow(rows, items_->GetTaxPayItem(i));
  });
}

void TfrmTaxDueListView::ClearVSTGrid() { hv::RefillGrid(grid_, LogTag(QStringLiteral("ClearVSTGrid"))); }
