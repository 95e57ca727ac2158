#include "grid/f_VstGridView.h"

#include <QAccessible>
#include <QEvent>
#include <QFontMetrics>
#include <QScopeGuard>

#include "core/hv_Errors.h"
#include "core/hv_Guard.h"
#include "entry/hv_ServiceAccess.h"
#include "grid/hv_VstCellTips.h"
#include "grid/hv_VstFocusMark.h"
#include "grid/hv_VstFonts.h"
#include "grid/hv_VstSummary.h"
#include "platform/win/hv_Win.h"

using hvvl::TVirtualList;

namespace {

hvvl::TVLAlignment ToList(TVSTAlignment a) {
  switch (a) {
    case taRightJustify: return hvvl::TVLAlignment::Right;
    case taCenter: return hvvl::TVLAlignment::Center;
    default: return hvvl::TVLAlignment::Left;
  }
}

// Keeps the frame filling its panel (the panel has no layout of its own to do it).
class PanelFiller : public QObject {
 public:
  PanelFiller(QWidget* panel, QWidget* frame) : QObject(panel), frame_(frame) { panel->installEventFilter(this); }
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Resize && frame_) frame_->setGeometry(static_cast<QWidget*>(o)->rect());
    return false;
  }

 private:
  QPointer<QWidget> frame_;
};

// Tells assistive technology that a list's rows (and perhaps columns) were replaced; nothing is
// made when none is listening.
void NotifyRowsReset(TVirtualList* list) {
  if (!QAccessible::isActive()) return;
  QAccessibleTableModelChangeEvent ev(list, QAccessibleTableModelChangeEvent::ModelReset);
  QAccessible::updateAccessibility(&ev);
}

}  // namespace

TVSTGridViewer::TVSTGridViewer(QWidget* parentPanel) {
  Style = 1;
  if (!parentPanel) throw EHvError(QStringLiteral("AParent can not nil!"));
  ParentPanel = parentPanel;
  Frame = new TVSTFrame(parentPanel);
  Frame->hide();
  PropValue = HvPtr<IPropValueObject>(new TPropValueObject());
  MainViewer = std::make_unique<TVSTMainViewer>(this, Frame->vstMain, Style);
  FooterViewer = std::make_unique<TVSTFooterViewer>(this, Frame->vstFooter, Style);
  Columns = std::make_unique<TVSTColumns>();
  Iterator = std::make_unique<TVSTIteator>();
  Iterator->Tree = Frame->vstMain;
  Events = std::make_unique<TVSTEvents>(this);
  Colors = std::make_unique<TVSTColors>(this);
  FuncOptions = std::make_unique<TVSTFuncOptions>(this);
  FuncOptions->FooterHeight = Frame->vstFooter->height();
  Summary = std::make_unique<TVSTDataSummary>(this);
  MainList()->Colors().headerBackground = Colors->HeaderColor;
  MainList()->OnClick = [this](TVirtualList* l) {
    int row = l->FocusedNode();
    if (row < 0) return;
    if (Events->OnItemClick) Events->OnItemClick(ItemOfRow(row), l->GetNodeLevel(row));
    int c = l->FocusedColumn();
    TVSTColumn* col = (*Columns)[c];
    if (Editable && col && col->Editable) hvwin::PostMessage(hvwin::HandleOf(Frame.data()), VSTM_EDITCELL, row, c);
  };
  AttachCreateEditor();
  AttachSortHandlers(true);
  hv::InstallCellTips(Frame->vstMain);
  hv::InstallCellTips(Frame->vstFooter);
  hv::InstallFocusMark(Frame->vstMain);
  Frame->vstFooter->setAccessibleName(QStringLiteral("合计"));
}

TVSTGridViewer::~TVSTGridViewer() {
  if (Frame) {
    TVirtualList* lists[] = {Frame->vstMain, Frame->vstFooter};
    for (TVirtualList* l : lists) {
      if (l->IsEditing()) l->CancelEditNode();
      // The lists may outlive this object for a moment (deleteLater, events in flight).
      l->OnInitNode = nullptr; l->OnGetText = nullptr; l->OnNewText = nullptr; l->OnCompareNodes = nullptr;
      l->OnHeaderClick = nullptr; l->OnBeforeCellPaint = nullptr; l->OnPaintText = nullptr;
      l->OnAdvancedHeaderDraw = nullptr; l->OnChecked = nullptr; l->OnCheckedAll = nullptr; l->OnChange = nullptr; l->OnClick = nullptr;
      l->OnKeyDown = nullptr; l->OnMouseUp = nullptr; l->OnMouseMove = nullptr; l->OnCreateEditor = nullptr;
    }
    delete Frame.data();
  }
}

void TVSTGridViewer::AttachCreateEditor() {
  MainList()->OnCreateEditor = [this](TVirtualList* l, int r, int c, hvvl::IVTEditLinkPtr& link) { MainViewer->DoCreateEditor(l, r, c, link); };
}

void TVSTGridViewer::AttachSortHandlers(bool on) {
  TVirtualList* l = MainList();
  if (on) {
    l->OnHeaderClick = [this](TVirtualList* list, const hvvl::TVLHeaderClickInfo& i) { MainViewer->DoHeaderClick(list, i); };
    if (!l->OnCompareNodes) {
      l->OnCompareNodes = hv::DefaultCompareRelay{MainViewer.get()};
      ownerCompare_ = false;
    }
  } else {
    l->OnHeaderClick = nullptr;
    l->OnCompareNodes = nullptr;
    ownerCompare_ = false;
  }
}

void TVSTGridViewer::AttachCheckHandlers(bool on) {
  if (on) MainList()->OnChange = [this](TVirtualList* l, int r) { MainViewer->DoChange(l, r); };
  else MainList()->OnChange = nullptr;
}

void TVSTGridViewer::SetOnGetText(TGetTextEvent ev) {
  if (!ev) {
    MainList()->OnGetText = nullptr;
    ownerGetText_ = false;
    return;
  }
  MainList()->OnGetText = [this, ev](TVirtualList*, int row, int column, TVSTTextType kind, QString& text) { ev(this, row, column, kind, text); };
  ownerGetText_ = true;
}

void TVSTGridViewer::SetOnCompareNodes(TCompareEvent ev) {
  if (!ev) {
    MainList()->OnCompareNodes = nullptr;
    ownerCompare_ = false;
    return;
  }
  MainList()->OnCompareNodes = hv::OwnerCompareRelay{this, std::move(ev)};
  ownerCompare_ = true;
}

void TVSTGridViewer::SetOnMouseMove(TMouseMoveEvent ev) { ownerMouseMove_ = std::move(ev); }

TVSTItems& TVSTGridViewer::GetSelectedItems() {
  TVSTItems& out = MainViewer->SelectedItems;
  out.clear();
  TVirtualList* l = MainList();
  if (l->SelectedCount() == 0) return out;
  out.reserve(static_cast<size_t>(l->SelectedCount()));
  for (int r = l->GetFirstSelected(); r >= 0; r = l->GetNextSelected(r)) {
    auto* d = static_cast<IInterface*>(l->GetNodeData(r));
    if (d) out.push_back(d);
  }
  return out;
}

int TVSTGridViewer::MinColumnWidth(const QString& caption) const {
  TVirtualList* l = MainList();
  int textW = caption.isEmpty() ? 0 : QFontMetrics(l->HeaderFont()).horizontalAdvance(caption);
  int w = std::max(0, l->Margin() + 2 * l->TextMargin() + textW);
  if (l->VertGridLines()) w += 1;
  return w;
}

void TVSTGridViewer::ApplyMainColumns() {
  TVirtualList* l = MainList();
  MainViewer->FixedCount = 0;
  // Clearing cancels an open editor, the owner's. A failure is told to the user; the new columns
  // are built all the same. When the host cannot show it, the failure goes to the log beside the
  // reason, so its text is not lost.
  hv::GuardCall([&] { l->ClearColumns(); }, [](const QString& text) {
    const QString tag = QStringLiteral("[TVSTGridViewer.ApplyColumns]");
    const bool shown = LogFailures(tag, [&] {
      GetUIService()->MessageBox(HvW(text), HvW(QStringLiteral("保存;确定")), HvW(QStringLiteral("提示信息")));
    });
    if (!shown) LogError(tag + text);
  });
  MainViewer->Bind();
  int hidden = 0;
  for (int i = 0; i < Columns->Count(); ++i) {
    TVSTColumn* c = (*Columns)[i];
    hvvl::TVLColumn lc;
    lc.glyphBelowCaption = true;
    lc.caption = c->Caption;
    lc.width = c->Width;
    lc.alignment = ToList(c->Alignment);
    lc.color = c->Color;
    lc.minWidth = MinColumnWidth(c->Caption);
    c->FooterColumn->MinWidth = lc.minWidth;
    lc.hint = c->FieldName;
    lc.visible = c->Visible;
    if (!c->Visible) ++hidden;
    lc.fixed = c->Fixed && MainViewer->FixedCount == i;
    if (lc.fixed) ++MainViewer->FixedCount;
    l->AddColumn(lc);
  }
  if (hidden == l->ColumnCount()) {
    l->Clear();
    l->OnInitNode = nullptr;
    l->OnGetText = nullptr;
    ownerGetText_ = false;
    l->SetRootNodeCount(0);
    l->SetHeaderVisible(false);
  } else {
    ShowMainData();
  }
}

void TVSTGridViewer::ApplyFooterColumns() {
  TVirtualList* f = FooterList();
  FooterViewer->FixedCount = 0;
  LogFailures(QStringLiteral("[TVSTGridViewer.ApplyColumns]"), [&] { f->ClearColumns(); });
  int hidden = 0;
  const auto& fcs = Columns->FooterColumns();
  for (size_t i = 0; i < fcs.size(); ++i) {
    TVSTFooterColumn* fc = fcs[i];
    TVSTColumn* owner = fc->Column;
    hvvl::TVLColumn lc;
    lc.caption = owner->Caption;
    lc.width = owner->Width;
    lc.alignment = ToList(fc->Alignment);
    lc.minWidth = fc->MinWidth;
    lc.clickable = false;
    lc.enabled = false;
    lc.visible = owner->Visible;
    if (!owner->Visible) ++hidden;
    lc.fixed = owner->Fixed && FooterViewer->FixedCount == static_cast<int>(i);
    if (lc.fixed) ++FooterViewer->FixedCount;
    f->AddColumn(lc);
  }
  f->SetRootNodeCount(hidden == f->ColumnCount() ? 0 : 1);
}

void TVSTGridViewer::ApplyColumns() {
  TVirtualList* l = MainList();
  auto resize = l->OnColumnResize;
  l->OnColumnResize = nullptr;
  {
    const auto restore = qScopeGuard([&] { l->OnColumnResize = resize; });
    BeginUpdate();
    const auto end = qScopeGuard([&] { EndUpdate(); });
    ApplyMainColumns();
    ApplyFooterColumns();
  }
  FuncOptions->SetShowSelectAll(FuncOptions->ShowSelectAll);
  if (ParentPanel) {
    if (Frame->parentWidget() != ParentPanel) Frame->setParent(ParentPanel);
    Frame->setGeometry(ParentPanel->rect());
    if (!ParentPanel->findChild<QObject*>(QStringLiteral("hvGridFiller"), Qt::FindDirectChildrenOnly)) {
      auto* filler = new PanelFiller(ParentPanel, Frame);
      filler->setObjectName(QStringLiteral("hvGridFiller"));
    }
    Frame->show();
  }
  Frame->Relayout();
  NotifyRowsReset(l);
  NotifyRowsReset(FooterList());
}

void TVSTGridViewer::ShowMainData() {
  TVirtualList* l = MainList();
  MainViewer->Bind();
  l->SetHeaderVisible(true);
  if (!l->OnInitNode) l->OnInitNode = [this](TVirtualList* list, int r) { MainViewer->DoInitNode(list, r); };
  if (!l->OnGetText) {
    l->OnGetText = [this](TVirtualList* list, int r, int c, TVSTTextType t, QString& s) { MainViewer->DoGetText(list, r, c, t, s); };
    ownerGetText_ = false;
  }
  // Rows are rebuilt from Items: stale data slots of an earlier fill must not survive.
  l->Clear();
  l->SetRootNodeCount(static_cast<int>(Items.size()));
  if (Items.empty()) Frame->ClearAll();
}

void TVSTGridViewer::ShowData() {
  TVirtualList* l = MainList();
  auto resize = l->OnColumnResize;
  l->OnColumnResize = nullptr;
  const auto restore = qScopeGuard([&] { l->OnColumnResize = resize; });
  ShowMainData();
  if (FuncOptions->ShowSummary) Summary->Compute();
  FooterList()->update();
  Frame->Relayout();
  NotifyRowsReset(l);
}

void TVSTGridViewer::SetRowHeight(int h) {
  MainList()->SetDefaultNodeHeight(h);
  Frame->Relayout();
}

void TVSTGridViewer::SetHeaderHeight(int h) {
  MainList()->SetHeaderHeight(h);
  Frame->Relayout();
}

void TVSTGridViewer::SetFooterHeight(int h) {
  TVirtualList* f = FooterList();
  f->SetDefaultNodeHeight(std::max(1, h));
  f->setFixedHeight(std::max(0, h));
  f->SetHeaderHeight(h);
  Frame->SetFooterShown(Frame->FooterShown());
}

void TVSTGridViewer::SetFooterVisible(bool visible) { Frame->SetFooterShown(visible); }

bool TVSTGridViewer::FooterVisible() const { return Frame->FooterShown(); }

void TVSTGridViewer::BeginUpdate() {
  MainList()->BeginUpdate();
  FooterList()->BeginUpdate();
  Frame->ClearAll();
}

void TVSTGridViewer::EndUpdate() {
  FooterList()->EndUpdate();
  MainList()->EndUpdate();
}

void TVSTGridViewer::SetStyle(int style) {
  if (style < 2 || style > 4) return;
  Style = style;
  MainViewer->Style = style;
  FooterViewer->Style = style;
  TVirtualList* m = MainList();
  auto& c = m->Colors();
  switch (style) {
    case 2:
      SetHeaderHeight(36); SetRowHeight(36); SetFooterHeight(36);
      Colors->SetHeaderColor(QColor(0xF2, 0xF2, 0xF2));
      Colors->SetFooterColor(QColor(0xFF, 0xFE, 0xF4));
      Colors->SetGridLineColor(QColor(0xE0, 0xE0, 0xE0));
      m->SetGridLinesDotted(false);
      m->SetHeaderFont(hv::YaHeiPt(9));
      break;
    case 3:
      SetHeaderHeight(36); SetRowHeight(36); SetFooterHeight(36);
      Colors->SetHeaderColor(QColor(0xE0, 0xE0, 0xE0));
      Colors->SetFooterColor(QColor(0xF7, 0xF7, 0xF7));
      Colors->SetGridLineColor(QColor(0xD6, 0xD4, 0xD6));
      m->SetHeaderFont(hv::YaHeiPt(9));
      c.focusedSelection = c.unfocusedSelection = c.focusedSelectionBorder = c.unfocusedSelectionBorder = QColor(0xE1, 0xF1, 0xDD);
      c.selectionRectangleBorder = QColor(0xE1, 0xF1, 0xDD);
      c.border = QColor(0xE0, 0xE0, 0xE0);
      m->SetGridLinesDotted(false);
      break;
    case 4:
      SetHeaderHeight(44); SetRowHeight(40); SetFooterHeight(44);
      Colors->SetHeaderColor(QColor(0xF4, 0xF6, 0xF9));
      Colors->SetFooterColor(QColor(0xF4, 0xF6, 0xF9));
      Colors->SetGridLineColor(QColor(0xD1, 0xD3, 0xD8));
      m->SetGridLinesDotted(false);
      m->SetHeaderFont(hv::YaHeiPx(14));
      MainViewer->HeaderLines = true;
      m->SetBorderVisible(false);
      c.focusedSelection = c.unfocusedSelection = QColor(0xD2, 0xE7, 0xFB);
      c.focusedSelectionBorder = c.unfocusedSelectionBorder = QColor(0xD1, 0xD3, 0xD8);
      c.dropMark = c.dropTarget = c.dropTargetBorder = QColor(0x33, 0x99, 0xFF);
      c.border = QColor(0xE0, 0xE0, 0xE0);
      FuncOptions->SetGridLines(true);
      break;
  }
  m->update();
  FooterList()->update();
}

void TVSTGridViewer::SetEditable(bool b) {
  Editable = b;
  MainList()->SetEditable(b);
}
