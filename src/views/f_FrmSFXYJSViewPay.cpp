// Agreement steps of TfrmSFXYJSView: the once-per-agent agreement download, the agreement update
// of selected records, the agreement drop-down of column 12 and the payment by agreement.
//
// The chosen agreement lives in the host record (SetSFXYDJUUID), never in the view.
#include <QPainter>

#include "controls/hv_ControlKit.h"
#include "core/hv_TextRules.h"
#include "entry/hv_ServiceAccess.h"
#include "grid/f_VstEditor.h"
#include "rules/f_PayTaxReceiptsMethod.h"
#include "views/f_FrmSFXYJSView.h"
#include "views/hv_PayDataGeneration.h"
#include "views/hv_ViewHost.h"

using hv::Need;

namespace {

constexpr int kAgreementColumn = 12;

QString AgreementText(ISCJYSFXYItem* agreement) {
  return HvQ(agreement->GetBankName()) + QLatin1Char('-') + HvQ(agreement->GetAccountNo());
}

}  // namespace

void TfrmSFXYJSView::PayActionStep(ISCJYTaxPayItems* pay, QString& msg) {
  // Reported before the payment is attempted.
  startHotTrack(QStringLiteral("jysd"), QStringLiteral("1"));
  HvPtr<ISCJYTaxPayManager> mgr = Need(GetTaxPayManager(), "缴款接口");
  if (mgr->PayBySFXY(pay, CallContext().get()) != 0) {
    msg += hv::LfCr() + LastErrorText(mgr.get());
    hv::ShowHostMessageBox(hv::TrimControl(msg));
  }
}

void TfrmSFXYJSView::DownloadSFXY() {
  const QString op = QStringLiteral("DownloadSFXY");
  TraceScope trace(TraceName(op));
  LogFailures(LogTag(op), [&] {
    HvPtr<ISCJYTaxPayItems> items = items_;  // kept alive for the whole step
    if (!items || items->GetCount() == 0) return;
    HvPtr<INsrItem> agent = Need(GetCurrentNsr(), "当前扣缴义务人");
    HvPtr<IUserConfig> config = Need(GetUserConfig(), "用户配置");
    const HvWStr section = HvW(QStringLiteral("SCJY"));
    const HvWStr key = HvW(QStringLiteral("DownloadXY") + QString::number(agent->GetNsrId()));
    if (HvQ(config->ReadUserValue(section, key, HvW(QStringLiteral("0")))) != QLatin1String("0")) return;

    HvPtr<ISCJYTaxPayManager> mgr = Need(GetTaxPayManager(), "缴款接口");
    const int32_t result = mgr->FetchSFXY(items.get(), CallContext().get());
    // A failed download is not repeated automatically (the user updates through the button), so
    // the flag is written even when showing the failure goes wrong.
    try {
      if (result != 0) hv::ShowHostMessageBox(LastErrorText(mgr.get()));
    } catch (...) {
      config->WriteUserValue(section, key, HvW(QStringLiteral("1")));
      throw;
    }
    config->WriteUserValue(section, key, HvW(QStringLiteral("1")));
  });
}

void TfrmSFXYJSView::btnGXSFXYClick() {
  const QString op = QStringLiteral("btnGXSFXYClick");
  TraceScope trace(TraceName(op));
  LogFailures(LogTag(op), [&] {
    const TVSTItems selected = Grid() ? Grid()->GetSelectedItems() : TVSTItems();  // a copy
    if (selected.empty()) {
      hv::ShowHostMessage(QStringLiteral("请选择列表中需要更新三方协议的记录！"));
      return;
    }
    HvPtr<ISCJYTaxPayManager> mgr = Need(GetTaxPayManager(), "缴款接口");
    HvPtr<ISCJYTaxPayItems> list = Need(mgr->CreateTaxPayItems(), "缴款记录列表");
    for (IInterface* raw : selected) {
      HvPtr<ISCJYTaxPayItem> item = HvQuery<ISCJYTaxPayItem>(raw);
      if (item) list->Add(item.get());
    }
    try {
      const int32_t fetched = mgr->FetchSFXY(list.get(), CallContext().get());
      hv::PayDataChanged();  // the user's update; the first download is part of loading
      if (fetched != 0)
        hv::ShowHostMessageBox(LastErrorText(mgr.get()));
      else
        hv::ShowHostMessage(QStringLiteral("三方协议更新成功！"));
    } catch (...) {
      ShowVSTGrid();
      throw;
    }
    // The agreements live in the records: a redraw shows them, no reload from the server.
    ShowVSTGrid();
  });
}

void TfrmSFXYJSView::VSTCreateEditorEvent(IInterface*, int column, hvvl::IVTEditLinkPtr& editor) {
  LogFailures(QStringLiteral("[TfrmSFXYJSView.VSTCreateEditorEvent]"), [&] {
    editor = nullptr;
    if (column != kAgreementColumn) return;  // no other cell is edited
    auto link = std::make_shared<TPropertyEditLink>(ekCombo);
    link->SetOnInitCombo([this](QWidget* e, hvvl::TVirtualList* l, int c, int r) { InitCombobox(e, l, c, r); });
    link->SetOnAfterEndEdit([this](QWidget* e, hvvl::TVirtualList* l, int c, int r) { AfterEndEdit(e, l, c, r); });
    editor = link;
  });
}

void TfrmSFXYJSView::InitCombobox(QWidget* editor, hvvl::TVirtualList*, int, int row) {
  LogFailures(QStringLiteral("[TfrmSFXYJSView.InitCombobox]"), [&] {
    auto* combo = qobject_cast<TVSTComboEditor*>(editor);
    if (!combo) throw EHvError(QStringLiteral("三方协议下拉框不可用。"));
    HvPtr<ISCJYTaxPayItem> item = HvQuery<ISCJYTaxPayItem>(Grid() ? Grid()->ItemOfRow(row) : nullptr);
    if (!item) throw EHvError(QStringLiteral("该行没有缴款记录。"));
    HvPtr<ISCJYSFXYItems> agreements = item->GetSFXYList();
    HvPtr<ISCJYSFXYItem> chosen = agreements ? agreements->FindSFXY(item->GetSFXYDJUUID()) : HvPtr<ISCJYSFXYItem>();

    combo->clear();
    // One entry per agreement in list order, so entry index and list index match.
    const int n = agreements ? agreements->GetCount() : 0;
    for (int i = 0; i < n; ++i) {
      HvPtr<ISCJYSFXYItem> a = agreements->GetSFXYItem(i);
      combo->addItem(a ? AgreementText(a.get()) : QString());
    }
    int selected = -1;
    if (chosen) {
      const QString text = AgreementText(chosen.get());
      for (int i = 0; i < combo->count() && selected < 0; ++i)
        if (combo->itemText(i).compare(text, Qt::CaseInsensitive) == 0) selected = i;
    }
    combo->setCurrentIndex(selected);
    combo->OnDrawItem = [this](TVSTComboEditor* c, QPainter& canvas, int index, const QRect& rect, bool sel) {
      OnComboboxDrawItem(c, canvas, index, rect, sel);
    };
    combo->show();
  });
}

void TfrmSFXYJSView::OnComboboxDrawItem(TVSTComboEditor* combo, QPainter& canvas, int index, const QRect& rect, bool) {
  LogFailures(QStringLiteral("[TfrmSFXYJSView.OnComboboxDrawItem]"), [&] {
    if (!combo) return;
    const QString text = combo->itemText(index);
    canvas.setFont(combo->font());
    canvas.setPen(hv::color::Text);
    canvas.drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    // The full text of the entry drawn last: the 175-pixel column may cut it off.
    lblHint->SetCaption(text);
    lblHint->show();
  });
}

void TfrmSFXYJSView::AfterEndEdit(QWidget* editor, hvvl::TVirtualList*, int, int row) {
  LogFailures(QStringLiteral("[TfrmSFXYJSView.AfterEndEdit]"), [&] {
    auto* combo = qobject_cast<QComboBox*>(editor);
    HvPtr<ISCJYTaxPayItem> item = HvQuery<ISCJYTaxPayItem>(Grid() ? Grid()->ItemOfRow(row) : nullptr);
    // A paid record keeps the agreement it was paid from.
    if (item && combo && item->GetJKZT() != 1 && combo->currentIndex() >= 0) {
      HvPtr<ISCJYSFXYItems> agreements = item->GetSFXYList();
      HvPtr<ISCJYSFXYItem> a = agreements ? agreements->GetSFXYItem(combo->currentIndex()) : HvPtr<ISCJYSFXYItem>();
      if (a) item->SetSFXYDJUUID(a->GetSFXYDJUUID());
    }
  });
  if (lblHint) lblHint->hide();
}

QString TfrmSFXYJSView::Column12Text(ISCJYTaxPayItem* item) {
  QString text(39, QLatin1Char(' '));
  HvPtr<ISCJYSFXYItems> agreements = item ? item->GetSFXYList() : HvPtr<ISCJYSFXYItems>();
  if (agreements && agreements->GetCount() > 0) {
    if (HvPtr<ISCJYSFXYItem> a = agreements->FindSFXY(item->GetSFXYDJUUID())) text = AgreementText(a.get());
  }
  return text;
}
