/*
 * Lists the payment records of a chosen period in a grid and lets the user sort them, export them
 * and issue tax certificates for ticked rows. A query checks the period, starts a short timer, and
 * the timer's load builds a condition, decides whether the records kept from the last host answer
 * still serve, and refills the shown list and then the grid. Two lists carry the data: the host's
 * answer, kept for later queries, and the shown list filtered from it, which feeds the grid and
 * the export. Grid rows, search entries and sort keys refer into lists held by the view, so they
 * are emptied before those lists change. Most steps run inside a boundary that logs a failure
 * instead of raising it.
 */
#include "views/f_FrmJKJLCXView.h"

#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QScopeGuard>
#include <algorithm>
#include <cstring>

#include "controls/hv_ControlKit.h"
#include "controls/hv_HintBubble.h"
#include "core/hv_Text.h"
#include "core/hv_TextRules.h"
#include "entry/hv_ServiceAccess.h"
#include "input/f_IntelligentSearch.h"
#include "input/hv_MonthPicker.h"
#include "rules/f_PayTaxReceiptsMethod.h"
#include "views/hv_PayDataGeneration.h"
#include "views/hv_ViewCommon.h"
#include "views/hv_ViewHost.h"

using hv::Need;

namespace {

// Column 0 has no definition of its own: the 13 defined columns are numbered 1 to 13 in the text
// and sort switches.
constexpr int kColumnCount = 14;

// Gives an empty pointer for a missing grid, and also when the row's item is no payment record, so
// callers must test the result.
HvPtr<ISCJYJKJLCXItem> RecordOf(TVSTGridViewer* grid, int row) {
  return grid ? HvQuery<ISCJYJKJLCXItem>(grid->ItemOfRow(row)) : HvPtr<ISCJYJKJLCXItem>();
}

int Sign(int v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

// Text order of the sortable text columns: GBK bytes, ASCII letters without case.
int CompareText(const HvWStr& a, const HvWStr& b) { return Sign(hv::GbkCompare(HvQ(a), HvQ(b), true)); }

int CompareMoney(HvCurrency a, HvCurrency b) { return a < b ? -1 : (b < a ? 1 : 0); }

// Sort keys are offsets into one buffer; beyond these the rows are compared directly.
constexpr int kMaxSortKeyRow = 50'000'000;
// Offsets and lengths are stored as uint32_t, which ends at 4,294,967,295. This cap of
// 4,294,901,760 keeps both inside that range.
constexpr size_t kMaxSortKeyBytes = 0xFFFF'0000u;

QString Key(const HvWStr& key) { return HvQ(key); }

// Two empty keys count as the same, which is how two queries for every person match each other.
// The load also compares period texts with it.
bool SameKey(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

void ShowMessageText(const QString& text) { hv::ShowHostMessage(text); }

}  // namespace

// The screen comes first because FormCreate puts the grid into pnlVST. If FormCreate raises, the
// destructor does not run for the unfinished object, so the scope guard does the cleanup and is
// dismissed only on success.
TfrmJKJLCXView::TfrmJKJLCXView(QWidget* owner) : Tfrm_CustomedViewer(owner) {
  BuildScreen();
  // A failure leaves the view uncreated (the view dispatch records it): what was built goes.
  auto undo = qScopeGuard([this] { FormDestroy(); });
  FormCreate();
  undo.dismiss();
}

// The guard keeps a failing cleanup from raising out of the destructor, which would end the
// program.
TfrmJKJLCXView::~TfrmJKJLCXView() {
  hv::GuardCall([this] { FormDestroy(); }, hv::IgnoreFailure);
}

QString TfrmJKJLCXView::TraceName(const QString& operation) const {
  return hv::TraceNameOf(ViewClassName(), operation);
}

QString TfrmJKJLCXView::LogTag(const QString& operation) const { return hv::LogTagOf(ViewClassName(), operation); }

// Exactly one bar separates the description from the pattern: AskExportFile splits the text there
// and uses both parts.
QString TfrmJKJLCXView::ExportFilter() { return QStringLiteral("导出EXCEL文件（*.xls）|*.xls"); }

QString TfrmJKJLCXView::ZZHMHintText() {
  return QStringLiteral("该投资者信息未在【人员信息采集】功能中采集，无法显示完整的证件号码。");
}

// ---------------------------------------------------------------------------------------------
// Screen

void TfrmJKJLCXView::BuildScreen() {
  resize(kViewWidth, 600);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);

  pnlMain = new TKitPanel(this, Qt::white);
  pnlMain->setObjectName(QStringLiteral("pnlMain"));
  pnlTop = new TKitPanel(pnlMain, Qt::white);
  pnlTop->setObjectName(QStringLiteral("pnlTop"));
  pnlMenu = new TKitPanel(pnlTop, Qt::white);
  pnlMenu->setObjectName(QStringLiteral("pnlMenu"));
  pnlSearch = new TKitPanel(pnlTop, hv::color::SearchPanel);
  pnlSearch->setObjectName(QStringLiteral("pnlSearch"));
  pnlVST = new TKitPanel(pnlMain, Qt::white);
  pnlVST->setObjectName(QStringLiteral("pnlVST"));

  auto menuButton = [this](const char* name, const QString& caption, int x, int w, TKitButton::Look look) {
    auto* b = new TKitButton(caption, pnlMenu, look);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(x, (kMenuHeight - 32) / 2, w, 32);
    return b;
  };
  btnExport = menuButton("btnExport", QStringLiteral("导出"), 0, 60, TKitButton::Look::Primary);
  // Both action buttons stay disabled until a load has found at least one record.
  btnExport->setEnabled(false);
  connect(btnExport, &QAbstractButton::clicked, this, [this] { LogFailures(LogTag("btnExportClick"), [this] { btnExportClick(); }); });
  btnWSZMKJ = menuButton("btnWSZMKJ", QStringLiteral("完税证明开具"), 70, 110, TKitButton::Look::Primary);
  btnWSZMKJ->setEnabled(false);
  connect(btnWSZMKJ, &QAbstractButton::clicked, this, [this] { LogFailures(LogTag("btnWSZMKJClick"), [this] { btnWSZMKJClick(); }); });

  btnSearch = hv::NewSearchToggle(pnlMenu, true);
  // The pressed state follows the panel, not the click itself.
  connect(btnSearch, &QAbstractButton::clicked, this, [this] { LogFailures(LogTag("btnSearchClick"), [this] { btnSearchClick(); }); });

  BuildSearchPanel();

  // Queries run through this timer so that the click handler returns before the load starts.
  // Starting it again while it is pending only restarts the wait, so two quick clicks lead to one
  // load.
  tmrLoadData = new QTimer(this);
  tmrLoadData->setObjectName(QStringLiteral("tmrLoadData"));
  tmrLoadData->setInterval(10);
  tmrLoadData->setSingleShot(true);
  connect(tmrLoadData, &QTimer::timeout, this, [this] { tmrLoadDataTimer(); });

  // Comes last because the layout touches the panels, the menu bar and the search toggle made
  // above. The value true matches the toggle's initial state.
  ApplyTopHeight(true);
}

void TfrmJKJLCXView::BuildSearchPanel() {
  // The parameter right is where the caption ends, so the size must be known before the move. A
  // caption ending at 90 leaves 6 pixels before a field at 96.
  auto label = [this](const char* name, const QString& caption, int right, int y) {
    auto* l = new TKitLabel(caption, pnlSearch, 14, hv::color::Label);
    l->setObjectName(QString::fromLatin1(name));
    l->adjustSize();
    l->move(right - l->width(), y + (32 - l->height()) / 2);  // right-aligned before its field
    return l;
  };
  // Both boxes share one choice handler. The entry is the person pointer that InitSearchBoxes gave
  // to AddItem; the cast back from void* is unchecked, so the two places must agree on the type.
  auto search = [this](const char* name, const QString& defaultText, int x, int y) {
    auto* s = new TIntelligentSearch(pnlSearch);
    s->setObjectName(QString::fromLatin1(name));
    s->setGeometry(x, y, 204, 32);
    s->SetShowMaxCount(1000);
    s->SetDefaultText(defaultText);
    // The box's own boundary records a failure of the choice.
    s->OnCompleteSelect = [this](TIntelligentSearch*, void* entry) { OnCompleteSelect(static_cast<INsrItem*>(entry)); };
    return s;
  };

  // Two rows: the period and report type, then the person and the two buttons.
  constexpr int row1 = 22, row2 = 74;
  dtSKSSQQ = hv::NewMonthPicker(pnlSearch, "dtSKSSQQ", 96, row1, 150);
  lblSKSSQ = label("lblSKSSQ", QStringLiteral("税款所属期："), 90, row1);
  dtSKSSQZ = hv::NewMonthPicker(pnlSearch, "dtSKSSQZ", 278, row1, 150);
  lblTo = label("lblTo", QStringLiteral("至"), 270, row1);
  cbbBBLB = new TKitComboBox(pnlSearch);
  cbbBBLB->setObjectName(QStringLiteral("cbbBBLB"));
  cbbBBLB->setGeometry(528, row1, 150, 32);
  lblBBLB = label("lblBBLB", QStringLiteral("报表类型："), 522, row1);

  edtXM = search("edtXM", QStringLiteral("请输入姓名"), 96, row2);
  lblXM = label("lblXM", QStringLiteral("姓名："), 90, row2);
  edtZZHM = search("edtZZHM", QStringLiteral("请输入证件号码"), 396, row2);
  lblZZHM = label("lblZZHM", QStringLiteral("证件号码："), 390, row2);
  hv::NamePeriodPickers(dtSKSSQQ, dtSKSSQZ);
  lblSKSSQ->SetBuddyField(dtSKSSQQ);
  lblTo->SetBuddyField(dtSKSSQZ);
  lblBBLB->SetBuddyField(cbbBBLB);
  lblXM->SetBuddyField(edtXM);
  lblZZHM->SetBuddyField(edtZZHM);

  // Creates the two buttons, so the connections below have to follow it.
  hv::AddQueryButtons(pnlSearch, 630, row2, btnQuery, btnClear);
  connect(btnQuery, &QAbstractButton::clicked, this, [this] { LogFailures(LogTag("btnQueryClick"), [this] { btnQueryClick(); }); });
  connect(btnClear, &QAbstractButton::clicked, this, [this] { LogFailures(LogTag("btnClearClick"), [this] { btnClearClick(); }); });
  // Only the report type is a plain field: the pickers' Enter reads the typed month and the
  // search boxes' Enter chooses a person.
  hv::QueryOnEnter(btnQuery, {cbbBBLB});
}

// Changes only the height of the top area. Showing or hiding the search panel itself is left to
// the caller, and the two must be kept in step.
void TfrmJKJLCXView::ApplyTopHeight(bool searchVisible) {
  pnlTop->resize(pnlTop->width(), (searchVisible ? kSearchHeight : 0) + kMenuHeight);
  LayoutPanels();
}

void TfrmJKJLCXView::LayoutPanels() {
  const int w = hv::LayoutTopBar(this, pnlMain, pnlTop, pnlMenu, btnSearch, kMenuHeight, kMargin);
  const int h = height();
  const int topH = pnlTop->height();
  // The search panel sits right under the menu bar.
  pnlSearch->setGeometry(0, kMenuHeight, w, kSearchHeight);
  // The grid takes what is left under the top area; the lower bound of 0 covers a view that is
  // shorter than that area.
  pnlVST->setGeometry(0, topH, w, qMax(0, h - topH));
}

void TfrmJKJLCXView::FormResize() { LayoutPanels(); }

// ---------------------------------------------------------------------------------------------
// Creation, show, destruction

void TfrmJKJLCXView::FormCreate() {
  Tfrm_CustomedViewer::FormCreate();
  AutoCreateVST(pnlVST);
  hintArea_ = QRect();
  // The condition starts blank and the result starts at -1, meaning no successful answer yet, so
  // the first load cannot take the kept-list path.
  lastCondition_ = Need(GetTaxPayManager(), "缴款接口")->CreateCondition();
  lastResult_ = -1;
  LayoutPanels();
  // Query fields, 查询 and 重置, the grid, then the menu bar's actions and the search toggle.
  QWidget* list = grid_ ? grid_->MainList() : nullptr;
  // AutoCreateVST logs its failures instead of raising them, so the view can come up without a
  // grid.
  if (list) list->setAccessibleName(QStringLiteral("缴款记录"));
  hv::SetTabChain({dtSKSSQQ->EditControl(), dtSKSSQZ->EditControl(), cbbBBLB, edtXM, edtZZHM, btnQuery, btnClear,
                        list, btnExport, btnWSZMKJ, btnSearch});
}

// Also runs after a failed FormCreate, hence the tests for parts that may not exist. The timer
// stops first so that no load can start on a view being taken down, and the event filter is
// removed while the list it watches still exists.
void TfrmJKJLCXView::FormDestroy() {
  if (tmrLoadData) tmrLoadData->stop();
  HideZZHMHint();
  if (watchedList_) watchedList_->removeEventFilter(this);
  watchedList_ = nullptr;
  delete grid_;  // the rows refer into the lists: the grid goes first
  grid_ = nullptr;
  ClearSearchBoxes();
  Tfrm_CustomedViewer::FormDestroy();
}

void TfrmJKJLCXView::AutoCreateVST(QWidget* panel) {
  const QString op = QStringLiteral("AutoCreateVST");
  TraceScope trace(TraceName(op));
  LogFailures(LogTag(op), [&] {
    grid_ = new TVSTGridViewer(panel);
    // The callbacks capture this view, so the grid must not outlive it; FormDestroy deletes it
    // explicitly.
    grid_->SetOnGetText([this](TVSTGridViewer* g, int row, int column, TVSTTextType kind, QString& text) {
      VSTGetTextEvent(g, row, column, kind, text);
    });
    grid_->SetOnCompareNodes([this](TVSTGridViewer* g, int a, int b, int column, int& result) {
      VSTCompareNodesEvent(g, a, b, column, result);
    });
    grid_->SetStyle(4);
    grid_->SetEditable(true);
    grid_->SetCheckable(true);
    grid_->SetShowSelectAll(true);
    grid_->SetOnMouseMove([this](TVSTGridViewer* g, Qt::KeyboardModifiers m, QPoint p) {
      LogFailures(LogTag("ShowZZHMHint"), [&] { ShowZZHMHint(g, m, p); });
    });
    TVstUtils::ApplyStyle(grid_->MainList(), 0);
    // A hint must not stay behind when the pointer leaves the list without another move over it.
    watchedList_ = grid_->MainList();
    // The pointer is remembered so that eventFilter can recognise the list and FormDestroy can
    // detach from it.
    watchedList_->installEventFilter(this);
  });
}

void TfrmJKJLCXView::FormShow() {
  Tfrm_CustomedViewer::FormShow();
  // The show steps belong to the first show: a host that hides and shows its container again
  // must not lose the user's conditions. A payment, void or agreement update in the module since
  // the last load makes the shown list stale: once loaded, the view then loads again as 查询 does.
  if (shownOnce_) {
    // A running timer already leads to a load, so no second one is requested. Going through the
    // query button's handler means the period range is checked again.
    if (lastCondition_ && payDataSeen_ != hv::PayDataGeneration() && !tmrLoadData->isActive()) btnQueryClick();
    return;
  }
  shownOnce_ = true;
  // isHidden tells the panel's own state, whereas isVisible would also be false while a parent is
  // hidden.
  ApplyTopHeight(!pnlSearch->isHidden());
  InitColumns();
  InitSearchCondition();
}

// The hint belongs to a cell under the pointer, and no Leave event can be relied on when the view
// itself disappears.
void TfrmJKJLCXView::hideEvent(QHideEvent* e) {
  HideZZHMHint();
  Tfrm_CustomedViewer::hideEvent(e);
}

// Only observes: the event is passed on in every case, so the list still handles it.
bool TfrmJKJLCXView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == watchedList_ && event->type() == QEvent::Leave) HideZZHMHint();
  return Tfrm_CustomedViewer::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Search panel

void TfrmJKJLCXView::btnSearchClick() {
  // The old hidden state is the new visible state. The toggle is then set from what the panel
  // really shows.
  const bool wasHidden = pnlSearch->isHidden();
  ApplyTopHeight(wasHidden);
  pnlSearch->setVisible(wasHidden);
  hv::ShowSearchToggle(btnSearch, !pnlSearch->isHidden());
}

// Serves both the first show and the reset button. It starts no load and leaves the grid alone, so
// the listed records stay until the next query.
void TfrmJKJLCXView::InitSearchCondition() {
  const QString op = QStringLiteral("InitSearchCondition");
  TraceScope trace(TraceName(op));
  LogFailures(LogTag(op), [&] {
    hv::SetDefaultPeriod(dtSKSSQQ, dtSKSSQZ, LogTag(op));
    hv::FillReportTypes(cbbBBLB);
    InitSearchBoxes();
  });
}

void TfrmJKJLCXView::ClearSearchBoxes() {
  // The entries point at persons_: empty them before the persons go.
  if (edtXM) edtXM->ClearItems();
  if (edtZZHM) edtZZHM->ClearItems();
  persons_.clear();
}

void TfrmJKJLCXView::InitSearchBoxes() {
  ClearSearchBoxes();
  // The earlier choice came from the list just emptied. With no choice the condition carries no
  // person key, and the load then covers every person.
  chosen_ = nullptr;
  edtXM->SetDefaultText(QStringLiteral("请输入姓名"));
  edtZZHM->SetDefaultText(QStringLiteral("请输入证件号码"));
  edtXM->SetText(QString());
  edtZZHM->SetText(QString());

  HvPtr<ITaxNsrManager> nsrs = Need(GetTaxNsrManager(), "纳税人管理接口");
  HvPtr<INsrItems> list = nsrs->GetNsrList();
  // Without a person list the boxes stay empty, but a query for every person remains possible.
  if (!list) return;
  const int n = list->GetCount();
  // A negative count would turn into a huge size_t, hence the lower bound.
  persons_.reserve(size_t(qMax(0, n)));
  for (int i = 0; i < n; ++i) {
    HvPtr<INsrItem> p = list->GetNsrItemAt(i);
    // Persons with an empty list mark are not offered in either box.
    if (!p || p->GetListMark().empty()) continue;
    // Keeping the person here holds the reference behind the plain pointer handed to the two boxes
    // below.
    persons_.push_back(p);
    const QString name = HvQ(p->GetXM());
    const QString tag = HvQ(p->GetNameTag());
    const QString searchKey = HvQ(p->GetSearchKey());
    // A person without a name is offered only by certificate number. With a tag the entry reads
    // name[tag], which tells apart people of the same name.
    if (!name.isEmpty())
      edtXM->AddItem(tag.isEmpty() ? name : QStringLiteral("%1[%2]").arg(name, tag), searchKey, p.get());
    edtZZHM->AddItem(HvQ(p->GetZZHM()) + QLatin1Char('[') + name + QLatin1Char(']'), searchKey, p.get());
  }
}

// Choosing in either box fills both, so name and number show the same person. A null entry drops
// the choice and leaves the texts as they are.
void TfrmJKJLCXView::OnCompleteSelect(INsrItem* person) {
  chosen_ = person;
  if (!person) return;
  edtXM->SetText(HvQ(person->GetXM()));
  edtZZHM->SetText(HvQ(person->GetZZHM()));
}

void TfrmJKJLCXView::btnQueryClick() {
  // The load does not start on an invalid range; the check itself marks the picker at fault.
  if (CheckSKSSQQZ(dtSKSSQQ, dtSKSSQZ)) tmrLoadData->start();
}

void TfrmJKJLCXView::btnClearClick() { InitSearchCondition(); }

// ---------------------------------------------------------------------------------------------
// Columns and cells

void TfrmJKJLCXView::InitColumns() {
  const QString op = QStringLiteral("InitColumns");
  TraceScope trace(TraceName(op));
  LogFailures(LogTag(op), [&] {
    // The order here fixes the column numbers: the first entry is column 1. VSTGetTextEvent,
    // SortKeyOf and CompareRecords switch on these numbers, so moving or inserting a column means
    // changing all three.
    static const hv::TGridColumn defs[kColumnCount - 1] = {
        {"姓名", "XM", 90, taLeftJustify},
        {"证件类型", "ZZLX", 100, taLeftJustify},
        {"证件号码", "ZZHM", 180, taLeftJustify},
        // Widened to hold a whole date in the CJK fonts at hand.
        {"税款所属期起", "SKSSQQ", 98, taLeftJustify},
        {"税款所属期止", "SKSSQZ", 98, taLeftJustify},
        {"报表类型", "BBLB", 100, taLeftJustify},
        {"应补/退税额", "ZSJE", 135, taRightJustify},
        {"滞纳金", "ZNJ", 120, taRightJustify},
        {"电子税票号", "DZSPHM", 150, taLeftJustify},
        {"缴税金额", "ZFJE", 135, taRightJustify},
        {"缴税状态", "ZFZTMC", 120, taLeftJustify},
        {"缴税方式", "JKFSMC", 150, taLeftJustify},
        {"缴税日期", "JKRQ", 90, taLeftJustify},
    };
    hv::SetGridColumns(grid_, taCenter, defs);
  });
}

void TfrmJKJLCXView::VSTGetTextEvent(TVSTGridViewer* grid, int row, int column, TVSTTextType, QString& text) {
  // A cell that fails is shown empty and logged, so one bad record does not stop the rest of the
  // grid from being drawn.
  const auto failed = [&](const QString& message) {
    text.clear();
    LogError(LogTag(QStringLiteral("VSTGetTextEvent")) + message);
  };
  hv::GuardCall([&] {
    text.clear();
    HvPtr<ISCJYJKJLCXItem> rec = RecordOf(grid, row);
    if (!rec) return;
    // Every cell of a record first looks its person up; only two columns show it.
    const HvPtr<INsrItem> person = Need(GetTaxNsrManager(), "纳税人管理接口")->GetNsrItem(rec->GetNsrKey());
    // The person may be empty, which leaves columns 2 and 3 blank. Since the lookup comes before
    // the switch, a failure in it blanks whichever cell is being asked for, not only those two.
    switch (column) {
      case 1: text = HvQ(rec->GetXM()); break;
      case 2:
        if (person) text = HvQ(Need(GetCodeDictTable(), "编码字典")->GetCertTypeName(person->GetZZLXDm()));
        break;
      case 3:
        if (person) text = HvQ(person->GetZZHM());
        break;
      case 4: text = HvQ(rec->GetSKSSQQ()); break;
      case 5: text = HvQ(rec->GetSKSSQZ()); break;
      case 6: text = HvQ(Need(GetDecFeedManager(), "申报反馈接口")->GetBBLBName(rec->GetBBLB())); break;
      case 7: text = HvQ(rec->GetZSJE()); break;
      case 8: text = HvQ(rec->GetZNJ()); break;
      case 9: text = HvQ(rec->GetDZSPHM()); break;
      case 10: text = HvQ(rec->GetZFJE()); break;
      case 11: text = HvQ(rec->GetZFZTMC()); break;
      case 12: text = HvQ(rec->GetJKFSMC()); break;
      case 13: text = HvQ(rec->GetJKRQ()); break;
      default: break;
    }
  }, failed);
}

// Compares two rows through their cached keys. A row marked Direct sends the pair to
// CompareRecords, and a row marked Equal leaves the result at 0.
void TfrmJKJLCXView::VSTCompareNodesEvent(TVSTGridViewer* grid, int row1, int row2, int column, int& result) {
  result = 0;
  if (column < 0 || !grid) return;
  using Kind = TRowSortKeys::Kind;
  // Both keys are taken as copies, because making the second one may enlarge the row vector and
  // move the first.
  const TRowSortKeys::Row a = SortKeyOf(grid, row1, column);
  const TRowSortKeys::Row b = SortKeyOf(grid, row2, column);
  if (a.kind == Kind::Direct || b.kind == Kind::Direct) return CompareRecords(grid, row1, row2, column, result);
  if (a.kind == Kind::Equal || b.kind == Kind::Equal) return;
  // The column alone decides between money and text, so once the Direct and Equal cases are gone
  // both keys have the same kind.
  if (a.kind == Kind::Money) {
    result = CompareMoney(a.money, b.money);
    return;
  }
  // The keys are the texts' GBK bytes with ASCII letters folded: byte order, then length, is
  // the order GbkCompare gives the texts.
  const char* base = sortKeys_.bytes.data();
  // The buffer address is read only after both keys exist, since adding a key may move the buffer.
  // For AB and ABC the first 2 bytes agree, then length 2 against 3 gives -1; an empty text sorts
  // first.
  const int r = std::memcmp(base + a.offset, base + b.offset, std::min(a.length, b.length));
  result = r != 0 ? (r < 0 ? -1 : 1) : (a.length == b.length ? 0 : (a.length < b.length ? -1 : 1));
}

// Returns the sort key of one row, making it on first use. A sort asks for the same row many
// times, so caching saves repeated calls into the record and repeated conversions to GBK.
TfrmJKJLCXView::TRowSortKeys::Row TfrmJKJLCXView::SortKeyOf(TVSTGridViewer* grid, int row, int column) {
  using Kind = TRowSortKeys::Kind;
  static const TRowSortKeys::Row direct{nullptr, {}, 0, 0, Kind::Direct};
  if (row < 0 || row > kMaxSortKeyRow) return direct;
  TRowSortKeys& keys = sortKeys_;
  // Keys are held for one column at a time; another column drops them together with their bytes.
  if (keys.column != column) {
    keys.column = column;
    keys.rows.clear();
    keys.bytes.clear();
  }
  // The flag keeps the number of pending releases at one, however many rows are compared before
  // the event loop runs.
  if (keys.rows.empty() && !keys.releasePosted) {
    // Kept for the sort that runs now (one header click), released once the event loop turns.
    keys.releasePosted = true;
    QTimer::singleShot(0, this, [this] { sortKeys_ = TRowSortKeys{}; });
  }
  // Rows are asked for in any order, so the vector grows to the highest row seen; the gaps keep
  // their initial kind until their own turn.
  if (size_t(row) >= keys.rows.size()) keys.rows.resize(size_t(row) + 1);
  TRowSortKeys::Row& out = keys.rows[size_t(row)];
  IInterface* item = grid->ItemOfRow(row);
  // A key is reused only if the row still holds the same item, so a row that now shows another
  // record gets a new key. A row marked Direct is remembered too, and its key is not tried again.
  if (out.kind != Kind::None && out.item == item) return out;
  // Starts as Direct, so leaving early without a key is already the right answer.
  out = TRowSortKeys::Row{item, {}, 0, 0, Kind::Direct};
  // A failure leaves the row to the direct comparison, which fails the same way and logs it.
  const auto compareDirectly = [&](const QString&) { out.kind = Kind::Direct; };
  hv::GuardCall([&] {
    HvPtr<ISCJYJKJLCXItem> rec = item ? HvQuery<ISCJYJKJLCXItem>(item) : HvPtr<ISCJYJKJLCXItem>();
    if (!rec) {
      out.kind = Kind::Equal;  // no record compares equal to every row
      return;
    }
    // Amounts are kept as values because as text 1000 would sort before 200.
    auto money = [&](HvCurrency v) {
      out.money = v;
      out.kind = Kind::Money;
    };
    QString text;
    switch (column) {
      case 1:
      case 2:
      case 3: {
        // For these three columns the order comes from the record's own person info, while the
        // cells of columns 2 and 3 are filled through the person manager.
        HvPtr<ISCJYPersonInfo> p = rec->GetPersonInfo();
        if (!p) {
          out.kind = Kind::Equal;
          return;
        }
        text = HvQ(column == 1 ? p->GetXM() : column == 2 ? p->GetZZLX() : p->GetZZHM());
        break;
      }
      case 4: text = HvQ(rec->GetSKSSQQ()); break;
      case 5: text = HvQ(rec->GetSKSSQZ()); break;
      // The report type is ordered as text, so 10 comes before 9. CompareRecords does the same,
      // which keeps both ways of comparing in agreement.
      case 6: text = QString::number(rec->GetBBLB()); break;
      case 7: money(rec->GetZSJEValue()); return;
      case 8: money(rec->GetZNJValue()); return;
      case 9: text = HvQ(rec->GetDZSPHM()); break;
      case 10: money(rec->GetZFJEValue()); return;
      case 11: text = HvQ(rec->GetZFZTMC()); break;
      case 12: text = HvQ(rec->GetJKFSMC()); break;
      case 13: text = HvQ(rec->GetJKRQ()); break;
      default: out.kind = Kind::Equal; return;
    }
    const QByteArray gbk = hv::ToGbk(text);
    if (keys.bytes.size() + size_t(gbk.size()) > kMaxSortKeyBytes) return;  // compared directly
    // The offset must be taken before the append, while the buffer size still marks where this key
    // begins. Only the new bytes are folded afterwards.
    out.offset = uint32_t(keys.bytes.size());
    out.length = uint32_t(gbk.size());
    keys.bytes.append(gbk.constData(), size_t(gbk.size()));
    hv::FoldAsciiUpper(keys.bytes.data() + out.offset, out.length);
    out.kind = Kind::Text;
  }, compareDirectly);
  return out;
}

// Called before the grid's rows change. If the flag were lost here, the next sort would post a
// second release while the first is still pending.
void TfrmJKJLCXView::ReleaseSortKeys() {
  const bool posted = sortKeys_.releasePosted;
  sortKeys_ = TRowSortKeys{};
  sortKeys_.releasePosted = posted;  // the posted release still comes
}

// The comparison read straight from the records: the rows whose key could not be made.
void TfrmJKJLCXView::CompareRecords(TVSTGridViewer* grid, int row1, int row2, int column, int& result) {
  result = 0;
  const auto failed = [&](const QString& message) {
    result = 0;  // a failed comparison counts as equal
    LogError(LogTag(QStringLiteral("VSTCompareNodesEvent")) + message);
  };
  hv::GuardCall([&] {
    if (column < 0) return;
    HvPtr<ISCJYJKJLCXItem> a = RecordOf(grid, row1);
    HvPtr<ISCJYJKJLCXItem> b = RecordOf(grid, row2);
    if (!a || !b) return;
    // Must read the same fields as SortKeyOf for each column. One sort may use both ways, and
    // different orders would contradict each other.
    switch (column) {
      case 1:
      case 2:
      case 3: {
        HvPtr<ISCJYPersonInfo> pa = a->GetPersonInfo();
        HvPtr<ISCJYPersonInfo> pb = b->GetPersonInfo();
        if (!pa || !pb) return;
        if (column == 1) result = CompareText(pa->GetXM(), pb->GetXM());
        else if (column == 2) result = CompareText(pa->GetZZLX(), pb->GetZZLX());
        else result = CompareText(pa->GetZZHM(), pb->GetZZHM());
        break;
      }
      case 4: result = CompareText(a->GetSKSSQQ(), b->GetSKSSQQ()); break;
      case 5: result = CompareText(a->GetSKSSQZ(), b->GetSKSSQZ()); break;
      case 6: result = CompareText(HvW(QString::number(a->GetBBLB())), HvW(QString::number(b->GetBBLB()))); break;
      case 7: result = CompareMoney(a->GetZSJEValue(), b->GetZSJEValue()); break;
      case 8: result = CompareMoney(a->GetZNJValue(), b->GetZNJValue()); break;
      case 9: result = CompareText(a->GetDZSPHM(), b->GetDZSPHM()); break;
      case 10: result = CompareMoney(a->GetZFJEValue(), b->GetZFJEValue()); break;
      case 11: result = CompareText(a->GetZFZTMC(), b->GetZFZTMC()); break;
      case 12: result = CompareText(a->GetJKFSMC(), b->GetJKFSMC()); break;
      case 13: result = CompareText(a->GetJKRQ(), b->GetJKRQ()); break;
      default: break;
    }
  }, failed);
}

// ---------------------------------------------------------------------------------------------
// Load

void TfrmJKJLCXView::tmrLoadDataTimer() {
  const QString op = QStringLiteral("tmrLoadDataTimer");
  TraceScope trace(TraceName(op));
  LogFailures(LogTag(op), [this] {
    tmrLoadData->stop();
    LoadSCJYJKJLCXItems();
  });
}

// An empty key in the condition means every person, so no record is foreign. With a key set, a
// missing record counts as another person's; keys are compared without case.
bool TfrmJKJLCXView::IsOtherPerson(ISCJYTaxPayCondition* condition, ISCJYJKJLCXItem* record) {
  if (!condition) return false;
  const QString key = Key(condition->GetNsrKey());
  if (key.isEmpty()) return false;
  return !record || !SameKey(key, Key(record->GetNsrKey()));
}

// Decides in three steps: keep the grid as it is, refill it from the kept host answer, or ask the
// host again. The new condition is built completely before the grid or a list is touched, so an
// invalid period leaves the shown records in place.
void TfrmJKJLCXView::LoadSCJYJKJLCXItems() {
  const QString op = QStringLiteral("LoadSCJYJKJLCXItems");
  TraceScope trace(TraceName(op));
  const auto failed = [&](const QString& message) {
    // An abandoned load may have taken the new period as the last condition without a server
    // answer: the kept list must not serve the next load as if it were that period's.
    lastResult_ = -1;
    LogError(LogTag(op) + message);
  };
  hv::GuardCall([&] {
    HvPtr<ISCJYTaxPayManager> mgr = Need(GetTaxPayManager(), "缴款接口");
    HvPtr<ISCJYTaxPayCondition> cond = Need(mgr->CreateCondition(), "查询条件");
    if (!lastCondition_) lastCondition_ = Need(mgr->CreateCondition(), "查询条件");

    const QDate from = dtSKSSQQ->Date();
    const QDate to = dtSKSSQZ->Date();
    if (!from.isValid() || !to.isValid()) throw EHvError(QStringLiteral("税款所属期无效"));
    cond->SetSKSSQQ(HvW(hv::MonthStartText(from)));
    cond->SetSKSSQZ(HvW(hv::MonthEndText(to)));
    cond->SetQueryKind(1);
    cond->SetBBLB(cbbBBLB->RelatedValueInt());
    if (chosen_) cond->SetNsrKey(chosen_->GetNsrKey());
    const QString key = Key(cond->GetNsrKey());

    // A kept list from before a payment, void or agreement change shows a wrong state: it is
    // treated like the result of another period, so the host is asked again.
    const bool keptListFresh = payDataSeen_ == hv::PayDataGeneration();
    // All of it must hold: same period, same report type, a last query that succeeded, and no
    // payment change since. The person is left out because a change of person may still be served
    // from the kept list.
    const bool samePeriodAndType = SameKey(HvQ(cond->GetSKSSQQ()), HvQ(lastCondition_->GetSKSSQQ())) &&
                                   SameKey(HvQ(cond->GetSKSSQZ()), HvQ(lastCondition_->GetSKSSQZ())) &&
                                   cond->GetBBLB() == lastCondition_->GetBBLB() && lastResult_ == 0 && keptListFresh;
    // Nothing changed since the shown list was built: it stays, with the buttons and no message.
    // The test is against the person the shown list was built for, so that after "重置" a query
    // lists every person again.
    if (samePeriodAndType && SameKey(key, shownNsrKey_)) return;

    // The rows refer into the lists that are emptied and refilled below.
    ClearVSTGrid();
    // The list is created on the first load and then reused; later loads only change its content.
    if (!shown_) shown_ = Need(mgr->CreatePaymentRecordList(), "缴款记录列表");
    shown_->Clear();

    auto query = [&] {
      // The generation is noted before the call. A payment change that arrives while the host is
      // answering then still counts as new, and the next load asks again.
      payDataSeen_ = hv::PayDataGeneration();
      lastResult_ = mgr->QueryPaymentRecords(server_, cond.get(), hv::CallContext().get());
      // Records whose data the kept answer holds: one person, or everyone when the key is empty.
      serverNsrKey_ = key;
      // After a failed query no records remain that could pass for its answer.
      if (lastResult_ != 0 && server_) server_->Clear();
    };
    // Applies the person filter on this side, which is what lets one answer for everyone serve
    // later queries for a single person.
    auto addFiltered = [&] {
      if (!server_) return;
      const int n = server_->GetCount();
      for (int i = 0; i < n; ++i) {
        HvPtr<ISCJYJKJLCXItem> rec = server_->GetJKJLCXItem(i);
        if (rec && !IsOtherPerson(cond.get(), rec.get())) shown_->Add(rec.get());
      }
    };

    // The kept list serves only a query it covers: one for every person, or for this person.
    const bool keptListCovers = serverNsrKey_.isEmpty() || SameKey(serverNsrKey_, key);
    // After a query for everyone, choosing person A only filters the kept list. After a query for
    // A, choosing B or nobody is not covered and goes to the host.
    if (samePeriodAndType && keptListCovers) {
      addFiltered();
      if (shown_->GetCount() == 0) {
        // The kept list held nothing for this query, so the host is asked once more before the
        // user is told so. This answer is taken over without the person filter.
        query();
        if (lastResult_ == 0 && server_)
          for (int i = 0, n = server_->GetCount(); i < n; ++i)
            if (HvPtr<ISCJYJKJLCXItem> rec = server_->GetJKJLCXItem(i)) shown_->Add(rec.get());
      }
    } else {
      // Only this branch stores the condition; in the other one period and type are equal anyway.
      // The person is tracked separately, for the host answer and for the shown list.
      lastCondition_->Assign(cond.get());
      query();
      addFiltered();
    }
    // Set only after the list is filled, so it names the person the visible records belong to.
    shownNsrKey_ = key;

    btnExport->setEnabled(true);
    btnWSZMKJ->setEnabled(true);
    // Also reached after a failed query, because its records were cleared. The host's own error
    // text is therefore preferred to the general message.
    if (shown_->GetCount() == 0) {
      QString text = hv::LastErrorText(mgr.get());
      if (text.isEmpty()) text = QStringLiteral("没有符合查询条件的缴款记录！");
      ShowMessageText(text);
      btnExport->setEnabled(false);
      btnWSZMKJ->setEnabled(false);
    }
    ShowVSTGrid();
  }, failed);
}

void TfrmJKJLCXView::ShowVSTGrid() {
  ReleaseSortKeys();  // they point at the rows that go
  hv::RefillGrid(grid_, LogTag(QStringLiteral("ShowVSTGrid")), [this](TVSTItems& rows) {
    if (!shown_) return;
    const int n = shown_->GetCount();
    rows.reserve(size_t(qMax(0, n)));
    for (int i = 0; i < n; ++i) hv::AddGridRow(rows, shown_->GetJKJLCXItem(i));
  });
}

void TfrmJKJLCXView::ClearVSTGrid() {
  HideZZHMHint();  // its area belongs to a row that goes
  ReleaseSortKeys();
  if (!grid_) return;
  // A failure reaches the load, which then leaves the lists alone: rows may still point into them.
  grid_->BeginUpdate();
  // Ends the update even if emptying the grid raises, so the grid is not left with its display
  // held back.
  const auto end = qScopeGuard([this] { grid_->EndUpdate(); });
  grid_->Items.clear();
  grid_->ShowData();
}

// ---------------------------------------------------------------------------------------------
// Certificate-number hint

void TfrmJKJLCXView::ShowZZHMHint(TVSTGridViewer* grid, Qt::KeyboardModifiers, QPoint pos) {
  if (!grid) return;
  const hvvl::THitInfo hi = grid->HitTest(pos);
  // Only column 3 of a row with a record can show the hint; anywhere else an open one is closed.
  HvPtr<ISCJYJKJLCXItem> rec = hi.row >= 0 && hi.column == 3 ? RecordOf(grid, hi.row) : HvPtr<ISCJYJKJLCXItem>();
  if (!rec) {
    HideZZHMHint();
    return;
  }
  // While the pointer stays in the cell that already has the hint nothing is rebuilt, which avoids
  // flicker on each small move.
  if (!hintArea_.isEmpty() && hintArea_.contains(pos)) return;
  // A record with a person key needs no explanation; the hint is for records that have none.
  if (!rec->GetNsrKey().empty()) {
    HideZZHMHint();
    return;
  }
  const QRect cell = grid->CellRect(hi.row, 3);
  if (!cell.contains(pos)) return;
  HideZZHMHint();
  QRect screen(grid->MainList()->mapToGlobal(cell.topLeft()), cell.size());
  // Moves the anchor down by the row height less 8 pixels, for example by 24 when a row is 32
  // high.
  screen.translate(0, grid->RowHeight() - 8);
  hint_ = new THintBubble(this);
  hint_->ShowAt(screen, ZZHMHintText());
  // Kept in the list's own coordinates, not the screen's, because it is compared with the pointer
  // position of later moves.
  hintArea_ = cell;
}

// May be called with no hint open. The area is reset together with the bubble, otherwise
// ShowZZHMHint would take the cell as already served and show nothing.
void TfrmJKJLCXView::HideZZHMHint() {
  if (hint_) {
    hint_->HideBubble();
    delete hint_.data();
  }
  hint_ = nullptr;
  hintArea_ = QRect();
}

// ---------------------------------------------------------------------------------------------
// Export

QString TfrmJKJLCXView::WithXlsExtension(const QString& fileName) {
  // The extension is added, not exchanged: a.txt becomes a.txt.xls, while a.XLS stays as it is.
  const QString suffix = QFileInfo(fileName).suffix();
  if (!suffix.isEmpty() && (QLatin1Char('.') + suffix).toLower() == QStringLiteral(".xls")) return fileName;
  return fileName + QStringLiteral(".xls");
}

QString TfrmJKJLCXView::DefaultExportFileName() {
  const QString fmt = QStringLiteral("yyyy年MM月dd日");
  // The first entry, like no selection at all, adds no report type to the name.
  const QString type = cbbBBLB->currentIndex() > 0 ? cbbBBLB->currentText() : QString();
  return dtSKSSQQ->Date().toString(fmt) + QLatin1Char('-') + dtSKSSQZ->Date().toString(fmt) + type +
         QStringLiteral("的缴款记录");
}

QString TfrmJKJLCXView::AskExportFile(const QString& suggested) {
  // "description|pattern" as the file dialog lists it.
  const QStringList parts = ExportFilter().split(QLatin1Char('|'));
  QFileDialog dlg(this, QStringLiteral("缴款记录导出"));
  dlg.setAcceptMode(QFileDialog::AcceptSave);
  dlg.setFileMode(QFileDialog::AnyFile);
  dlg.setOption(QFileDialog::DontUseNativeDialog, true);
  dlg.setNameFilter(parts.value(0) + QStringLiteral(" (") + parts.value(1) + QLatin1Char(')'));
  // The description already names the pattern: the type line shows it once.
  dlg.setOption(QFileDialog::HideNameFilterDetails, true);
  dlg.selectFile(suggested);
  // Runs before and after the dialog, also when the user cancels. Its failure is logged and does
  // not stop the export.
  auto refresh = [] {
    LogFailures(QStringLiteral("[TfrmJKJLCXView.btnExportClick]"), [] {
      if (auto share = GetShareData()) share->RefreshModalState();
    });
  };
  refresh();
  const int r = dlg.exec();
  refresh();
  // An empty result stands for a cancelled dialog; the export then ends without a message.
  if (r != QDialog::Accepted) return QString();
  const QStringList files = dlg.selectedFiles();
  return files.isEmpty() ? QString() : files.first();
}

void TfrmJKJLCXView::btnExportClick() {
  const QString op = QStringLiteral("btnExportClick");
  TraceScope trace(TraceName(op));
  LogFailures(LogTag(op), [&] {
    if (!shown_ || shown_->GetCount() == 0) {
      ShowMessageText(QStringLiteral("没有需要导出的数据。"));
      return;
    }
    QString file = AskExportFile(DefaultExportFileName());
    if (file.isEmpty()) return;
    // Must come before the checks below, so that they test the file that is really written.
    file = WithXlsExtension(file);
    HvPtr<IBaseFuncs> funcs = Need(GetBaseFuncs(), "基础功能接口");
    if (funcs->IsFileInUse(HvW(file))) {
      ShowMessageText(QLatin1Char('"') + QFileInfo(file).fileName() +
                      QStringLiteral("\"文件正在被使用，请先关闭该文件，再进行本操作。"));
      return;
    }
    if (!funcs->CheckFileWritable(HvW(file))) return;  // the host has told the user why
    HvPtr<IExportRequest> req = Need(CreateExportRequest(), "导出请求");
    req->SetExportKind(1);
    req->SetTargetPath(HvW(file));
    // The export covers the whole shown list, whether rows are ticked or not.
    req->SetRecords(shown_.get());
    HvPtr<ISCJYTaxPayManager> mgr = Need(GetTaxPayManager(), "缴款接口");
    mgr->ExportPaymentRecords(req.get(), hv::CallContext().get());
    // The outcome shown to the user is read from the manager after the call, for success and
    // failure alike.
    HvPtr<IOperationResult> result = mgr->GetLastError();
    ShowOperationResult(QStringLiteral("导出结果"), result.get(), QStringLiteral("关闭"));
  });
}

// ---------------------------------------------------------------------------------------------
// Certificates

void TfrmJKJLCXView::btnWSZMKJClick() {
  const QString op = QStringLiteral("btnWSZMKJClick");
  TraceScope trace(TraceName(op));
  LogFailures(LogTag(op), [&] {
    if (!grid_) return;
    const TVSTItems ticked = grid_->GetSelectedItems();  // a copy: the grid reuses its list
    if (ticked.empty()) {
      ShowMessageText(QStringLiteral("请先勾选需要开具完税证明的记录。"));
      return;
    }
    HvPtr<ISCJYTaxPayManager> mgr = Need(GetTaxPayManager(), "缴款接口");
    // A separate list takes the ticked records, so the shown list and the grid stay as they are.
    // The same list is used for issuing and for saving.
    HvPtr<ISCJYJKJLCXItems> list = Need(mgr->CreatePaymentRecordList(), "缴款记录列表");
    for (IInterface* item : ticked)
      if (HvPtr<ISCJYJKJLCXItem> rec = HvQuery<ISCJYJKJLCXItem>(item)) list->Add(rec.get());

    HvPtr<IUIService> ui = Need(GetUIService(), "界面服务");
    if (!ui->AskConfirm(HvW(QStringLiteral("确认需要对选中的记录开具完税证明吗？")))) return;

    const int32_t issued = mgr->IssueTaxCertificates(list.get(), hv::CallContext().get());
    // The host's text is shown whatever the outcome; only a result of 0 goes on to saving.
    ui->MessageBox(HvW(hv::LastErrorText(mgr.get())), HvW(QStringLiteral("保存;确定")),
                   HvW(QStringLiteral("完税证明开具结果")));
    if (issued != 0) return;

    HvWStr chosen;
    // Cancelling here skips only the saving: the certificates have already been issued at this
    // point.
    if (!ui->SelectFolder(chosen, HvW(QStringLiteral("选择导出完税证明的文件夹"))) || chosen.empty()) return;
    const QString folder = HvQ(chosen);
    if (!QFileInfo(folder).isDir()) {
      ShowMessageText(QStringLiteral("选择的文件夹目录不存在！"));
      return;
    }
    // The slash is added before the conversion, so it too becomes the platform's separator and the
    // path ends as a folder.
    const QString target = QDir::toNativeSeparators(
        QDir(folder).filePath(QStringLiteral("经营所得个人所得税完税证明_") +
                              QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))) + QLatin1Char('/'));
    // The folder name changes only with the day. A second run on the same day uses the same
    // folder, because mkpath also succeeds when it already exists.
    if (!QDir().mkpath(target)) {
      LogError(LogTag(op) + QStringLiteral("无法创建文件夹") + target);
      ShowMessageText(QStringLiteral("无法创建文件夹“%1”，请检查权限。").arg(target));
      return;
    }

    HvPtr<IExportRequest> req = Need(CreateExportRequest(), "导出请求");
    req->SetTargetPath(HvW(target));
    req->SetRecords(list.get());
    // A result of 0 means saved; for any other value the host's error text is shown instead.
    if (mgr->SaveTaxCertificates(req.get(), hv::CallContext().get()) != 0)
      ShowMessageText(hv::LastErrorText(mgr.get()));
    else
      ShowMessageText(QStringLiteral("完税证明已保存到指定目录，请自行获取。"));
  });
}
