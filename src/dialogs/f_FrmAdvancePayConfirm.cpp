/*
 * Runs a modal yes/no question about paying deferred tax early, with a reason band that opens for
 * yes. ShowAdvancePayConfirm sets the hint variant before showing the dialog, FormShow resets the
 * form from it, and the click handlers keep band, height and radio buttons in step. Save closes
 * the dialog only once the answer is complete, after which the answer is copied into the option
 * bag. The reason helpers, the warning and the button pair are also used by the delay-payment
 * dialog.
 */
#include "dialogs/f_FrmAdvancePayConfirm.h"

#include <QSignalBlocker>
#include <memory>

#include "controls/hv_ControlKit.h"
#include "core/hv_Text.h"
#include "entry/hv_ServiceAccess.h"

namespace {

constexpr int kWidth = 517;
constexpr int kHeightClosed = 311;
// The client height is set apart from the bands: PlacePanels stacks 75 + 36 + 36 = 147 when closed
// and 247 with the reason band, while the client grows by just 85. A changed band height needs
// both client heights checked.
constexpr int kHeightOpen = 396;
constexpr int kHintBand = 75;
constexpr int kRadioBand = 36;
constexpr int kReasonBand = 100;

const QString kHintPropose = QStringLiteral(
    "       您属于制造业中小微企业，选择的税款中包含已享受缓缴政策的税款，建议您先勾选未享受缓缴政策的税款进行缴纳。"
    "是否确认要提前缴纳已缓缴的税款？");
const QString kHintGeneral = QStringLiteral(
    "       选择的税款中含\"享受制造业中小微企业延缓缴纳\"政策的税款，是否确认要提前缴纳已缓缴的税款？");

// Unchecks a radio button of its own panel without its click handler; an auto-exclusive button
// refuses to be unchecked, so exclusivity is lifted for the moment.
void ClearRadio(QAbstractButton* rb) {
  const QSignalBlocker block(rb);
  const bool exclusive = rb->autoExclusive();
  rb->setAutoExclusive(false);
  rb->setChecked(false);
  rb->setAutoExclusive(exclusive);
}

}  // namespace

QString ReasonText(const QString& memoText) {
  QString t = memoText;
  // CR LF pairs are folded to LF before single CRs are. Otherwise the CR of a pair would become a
  // second LF, and "a", CR LF, "b" would come out with two line breaks.
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  t.replace(QChar(u'\r'), QChar(u'\n'));
  t.replace(QChar(u'\n'), QStringLiteral("\r\n"));
  // Qt's text documents can mark breaks with these separator characters. They are replaced after
  // the LF expansion, so the CR LF written here is not expanded again.
  t.replace(QChar(QChar::ParagraphSeparator), QStringLiteral("\r\n"));
  t.replace(QChar(QChar::LineSeparator), QStringLiteral("\r\n"));
  return t;
}

int ReasonByteLength(const QString& memoText) { return hv::GbkByteLength(ReasonText(memoText)); }

void ConfirmWarn(const QString& text) {
  HvPtr<IUIService> ui = GetUIService();
  if (!ui) throw EHvError(QStringLiteral("UIService不可用"));
  ui->ShowWarning(HvW(text));
}

// Connecting the buttons is left to the calling dialog. For a width of 517, OK starts at 325 and
// Cancel at 417, which leaves 12 between them and 20 at the right edge.
void CreateOkCancel(QWidget* bottomBar, int clientWidth, TKitButton*& ok, TKitButton*& cancel) {
  ok = new TKitButton(QStringLiteral("确定"), bottomBar, TKitButton::Look::Primary);
  ok->setObjectName(QStringLiteral("btnSave"));
  ok->setGeometry(clientWidth - 20 - 80 - 12 - 80, 12, 80, 32);
  cancel = new TKitButton(QStringLiteral("取消"), bottomBar, TKitButton::Look::Plain);
  cancel->setObjectName(QStringLiteral("btnCancel"));
  cancel->setGeometry(clientWidth - 20 - 80, 12, 80, 32);
}

Tfrm_AdvancePayConfirm::Tfrm_AdvancePayConfirm(QWidget* owner) : Tfrm_CustomedDlg(owner) {
  setObjectName(QStringLiteral("frm_AdvancePayConfirm"));
  SetTitle(QStringLiteral("请确认"));

  pnlHint = new TKitPanel(pnlClient);
  pnlHint->setObjectName(QStringLiteral("pnlHint"));
  lblHint = new TKitLabel(QString(), pnlHint, 14);
  lblHint->setObjectName(QStringLiteral("lblHint"));
  lblHint->setWordWrap(true);
  lblHint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  lblHint->setGeometry(56, 15, 418, 60);
  BindTitleBar(lblHint);

  pnlYes = new TKitPanel(pnlClient);
  pnlYes->setObjectName(QStringLiteral("pnlYes"));
  rbYes = new TKitRadioButton(QStringLiteral("是"), pnlYes);
  rbYes->setObjectName(QStringLiteral("rbYes"));
  rbYes->move(56, 10);
  rbYes->resize(rbYes->sizeHint());

  pnlReason = new TKitPanel(pnlClient);
  pnlReason->setObjectName(QStringLiteral("pnlReason"));
  lblReasonStar = new TKitLabel(QStringLiteral("*"), pnlReason, 14, hv::color::Error);
  lblReasonStar->setGeometry(70, 4, 8, 20);
  lblReason = new TKitLabel(QStringLiteral("请说明提前缴纳的原因"), pnlReason, 14);
  lblReason->setGeometry(80, 4, 300, 20);
  edtBZ = new TKitMemo(pnlReason);
  edtBZ->setObjectName(QStringLiteral("edtBZ"));
  edtBZ->setGeometry(80, 28, 334, 67);
  edtBZ->setTabChangesFocus(true);  // a reason holds no tab characters; Tab goes on to "否"
  pnlReason->hide();

  pnlNo = new TKitPanel(pnlClient);
  pnlNo->setObjectName(QStringLiteral("pnlNo"));
  rbNo = new TKitRadioButton(QStringLiteral("否"), pnlNo);
  rbNo->setObjectName(QStringLiteral("rbNo"));
  rbNo->move(56, 10);
  rbNo->resize(rbNo->sizeHint());

  CreateOkCancel(pnl_Bottom, kWidth, btnSave, btnCancel);

  // clicked is not emitted by setChecked, so the form can change the buttons from code without
  // running these handlers again.
  connect(rbYes, &QAbstractButton::clicked, this, &Tfrm_AdvancePayConfirm::rbYesClick);
  connect(rbNo, &QAbstractButton::clicked, this, &Tfrm_AdvancePayConfirm::rbNoClick);
  connect(btnSave, &QAbstractButton::clicked, this, &Tfrm_AdvancePayConfirm::btnSaveClick);
  connect(btnCancel, &QAbstractButton::clicked, this, &Tfrm_AdvancePayConfirm::btnCancelClick);

  SetClientSize(kWidth, kHeightClosed);
  PlacePanels();
}

void Tfrm_AdvancePayConfirm::PlacePanels() {
  int top = 0;
  pnlHint->setGeometry(0, top, kWidth, kHintBand);
  top += kHintBand;
  pnlYes->setGeometry(0, top, kWidth, kRadioBand);
  top += kRadioBand;
  // isVisibleTo tells whether the band would show once the dialog does. isVisible would be false
  // for it as long as the dialog itself is not on screen, as in the constructor.
  if (pnlReason->isVisibleTo(this)) {
    pnlReason->setGeometry(0, top, kWidth, kReasonBand);
    top += kReasonBand;
  }
  pnlNo->setGeometry(0, top, kWidth, kRadioBand);
}

void Tfrm_AdvancePayConfirm::FormShow() {
  Tfrm_CustomedDlg::FormShow();
  // The label goes back to its base position first, so that showing the dialog again does not add
  // another 15 to the shift below.
  lblHint->move(lblHint->x(), 15);
  if (proposePayment_) {
    lblHint->SetCaption(kHintPropose);
  } else {
    lblHint->SetCaption(kHintGeneral);
    lblHint->move(lblHint->x(), lblHint->y() + 15);
  }
  // Starts with the reason band hidden, the memo empty and neither choice selected.
  rbNoClick();
  ClearRadio(rbNo);
  // Centring comes last because rbNoClick has just set the client size.
  CentreOnScreen();
}

void Tfrm_AdvancePayConfirm::rbYesClick() {
  pnlReason->show();
  SetClientSize(kWidth, kHeightOpen);
  // PlacePanels reads the visibility of the reason band, so it must run after show() here and
  // after hide() in rbNoClick.
  PlacePanels();
  // The two buttons sit in separate panels, where Qt's auto-exclusive grouping does not pair them,
  // so each handler clears the other one.
  ClearRadio(rbNo);
}

void Tfrm_AdvancePayConfirm::rbNoClick() {
  pnlReason->hide();
  // Choosing no discards a typed reason; going back to yes starts with an empty memo.
  edtBZ->clear();
  SetClientSize(kWidth, kHeightClosed);
  PlacePanels();
  ClearRadio(rbYes);
}

void Tfrm_AdvancePayConfirm::btnSaveClick() {
  // The warning box is the host's: whatever it raises must not leave the Qt handler.
  LogFailures(QStringLiteral("[Tfrm_AdvancePayConfirm.btnSaveClick]"), [&] {
    if (!rbYes->isChecked() && !rbNo->isChecked()) {
      ConfirmWarn(QStringLiteral("请确认是否要提前缴纳已缓缴的税款。"));
      return;
    }
    // Twenty GBK bytes are ten Chinese characters, but the rule counts bytes: twenty ASCII letters
    // also pass, as do nine Chinese characters and one line break (18 + 2).
    if (rbYes->isChecked() && ReasonByteLength(edtBZ->Text()) < 20) {
      ConfirmWarn(QStringLiteral("请输入至少10个汉字的提前缴纳原因说明。"));
      return;
    }
    SetModalResult(mrOk);
  });
}

void Tfrm_AdvancePayConfirm::btnCancelClick() { SetModalResult(mrCancel); }

bool ShowAdvancePayConfirm(QString& bag, bool proposePayment) {
  bool confirmed = false;
  LogFailures(QStringLiteral("[ShowAdvancePayConfirm]"), [&] {
    const auto dlg = std::make_unique<Tfrm_AdvancePayConfirm>();
    dlg->SetHintVariant(proposePayment);
    const int mr = dlg->ShowModal();
    HvPtr<IBaseFuncs> base = GetBaseFuncs();
    if (!base) throw EHvError(QStringLiteral("BaseFuncs不可用"));
    HvWStr wbag = HvW(bag);
    // The answer is stored after Cancel as well; the return value alone tells the caller whether
    // it was confirmed.
    const bool yes = dlg->rbYes->isChecked();
    base->SetBagValue(wbag, u"tqjnLx", base->BoolToText(yes));
    if (yes) base->SetBagValue(wbag, u"bz", HvW(ReasonText(dlg->edtBZ->Text())));
    // The caller's bag is replaced after the last SetBagValue, so a failure before this leaves it
    // as it was, with confirmed still false.
    bag = HvQ(wbag);
    confirmed = mr == mrOk;
  });
  return confirmed;
}
