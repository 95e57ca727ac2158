#include "dialogs/f_FrmDelayPayConfirm.h"

#include <QApplication>
#include <QSignalBlocker>
#include <memory>
#include <vector>

#include "controls/hv_ControlKit.h"
#include "dialogs/f_FrmAdvancePayConfirm.h"
#include "entry/hv_ServiceAccess.h"

namespace {

constexpr int kWidth = 517;
constexpr int kRadioBand = 86;
constexpr int kReasonBand = 114;
const QColor kDisabledBack(240, 242, 245);
const QString kSmallMicro = QStringLiteral("000000000052");

const QString kLead = QStringLiteral("        对制造业中小微企业实施缓缴税费是党中央、国务院助企纾困的重要举措，");

// Full titles of the cited announcements with their numbers.
QString Announcement(const QString& subject, const QString& yearAndNumber) {
  return QStringLiteral("《国家税务总局 财政部") + subject + QStringLiteral("》（税务总局 财政部公告") + yearAndNumber +
         QStringLiteral("）");
}
QString No2021_30() {
  return Announcement(QStringLiteral("关于制造业中小微企业延缓缴纳2021年第四季度部分税费有关事项的公告"),
                      QStringLiteral("2021年第30号"));
}
QString No2022_2() {
  return Announcement(QStringLiteral("关于延续实施制造业中小微企业延缓缴纳部分税费有关事项的公告"),
                      QStringLiteral("2022年第2号"));
}
QString No2022_17() {
  return Announcement(QStringLiteral("关于制造业中小微企业继续延缓缴纳部分税费有关事项的公告"),
                      QStringLiteral("2022年第17号"));
}

// A line may end before position `at` unless that touches a number (so "第17号" is never torn
// apart) or a Latin word, puts closing punctuation at the start of
// the next line or leaves an opening bracket or a blank at the end.
bool CanBreak(const QString& s, int at) {
  const QChar a = s.at(at - 1), b = s.at(at);
  const auto latin = [](QChar c) { return c.unicode() < 128 && c.isLetterOrNumber(); };
  if (latin(a) || latin(b)) return false;
  if (QStringLiteral("，。、）》；：！？").contains(b)) return false;
  if (QStringLiteral("《（").contains(a)) return false;
  if (a == QLatin1Char(' ') || b == QLatin1Char(' ')) return false;
  return true;
}

// Breaks the text after the lead into lines of 35 to 38 characters and a shorter last one: the
// fewest lines, and among those the longest last line, so that it does not end in an orphan.
QStringList BreakBody(const QString& s) {
  constexpr int kMin = 35, kMax = 38;
  const int n = static_cast<int>(s.size());
  // plan[pos]: the best layout of the text from pos on (lines, length of the last line, first
  // line's length; 0 lines when there is none).
  struct Plan {
    int lines = 0, last = 0, first = 0;
  };
  std::vector<Plan> plan(static_cast<size_t>(n) + 1);
  for (int pos = n - 1; pos >= 0; --pos) {
    const int rest = n - pos;
    Plan& p = plan[static_cast<size_t>(pos)];
    if (rest < kMin) {
      p = {1, rest, rest};
      continue;
    }
    for (int len = kMin; len <= kMax && len < rest; ++len) {
      if (!CanBreak(s, pos + len)) continue;
      const Plan& next = plan[static_cast<size_t>(pos + len)];
      if (next.lines == 0) continue;
      if (p.lines == 0 || next.lines + 1 < p.lines || (next.lines + 1 == p.lines && next.last > p.last))
        p = {next.lines + 1, next.last, len};
    }
  }
  QStringList lines;
  int pos = 0;
  if (n > 0 && plan[0].lines == 0) {  // no clean layout: plain cuts of the longest line length
    while (n - pos > kMax) {
      lines << s.mid(pos, kMax);
      pos += kMax;
    }
    lines << s.mid(pos);
    return lines;
  }
  while (pos < n) {
    const int len = plan[static_cast<size_t>(pos)].first;
    lines << s.mid(pos, len);
    pos += len;
  }
  return lines;
}

}  // namespace

QString Tfrm_DelayPayConfirm::PolicyText(const QString& qyhxlxDm, const QString& skssq, int* bandHeight,
                                         int* clientHeight) {
  const QString word = qyhxlxDm == kSmallMicro ? QStringLiteral("小微企业") : QStringLiteral("中型企业");
  QString cited, closing;
  int band = 136, client = 436;
  if (skssq == QStringLiteral("202110")) {
    cited = No2021_30() + QStringLiteral("及") + No2022_2();
    closing = QStringLiteral("合计延缓9个月缴纳政策。");
  } else if (skssq == QStringLiteral("202111") || skssq == QStringLiteral("202112")) {
    cited = No2021_30() + QStringLiteral("、") + No2022_2() + QStringLiteral("及") + No2022_17();
    closing = QStringLiteral("合计延缓13个月缴纳政策。");
    band = 170;
    client = 470;
  } else if (skssq == QStringLiteral("202201")) {
    cited = No2022_2();
    closing = QStringLiteral("部分税费延缓6个月缴纳政策。");
    band = 90;
    client = 390;
  } else {
    cited = No2022_2() + QStringLiteral("及") + No2022_17();
    closing = QStringLiteral("部分税费合计延缓10个月缴纳政策。");
  }
  const QString body = QStringLiteral("请您确认是否属于制造业") + word + QStringLiteral("，并选择享受") + cited +
                       QStringLiteral("规定的") + closing;
  if (bandHeight) *bandHeight = band;
  if (clientHeight) *clientHeight = client;
  return kLead + QStringLiteral("\r\n") + BreakBody(body).join(QStringLiteral("\r\n"));
}

Tfrm_DelayPayConfirm::Tfrm_DelayPayConfirm(QWidget* owner) : Tfrm_CustomedDlg(owner) {
  setObjectName(QStringLiteral("frm_DelayPayConfirm"));
  SetTitle(QStringLiteral("延期缴税提示"));

  pnlHint = new TKitPanel(pnlClient);
  pnlHint->setObjectName(QStringLiteral("pnlHint"));
  lblHint = new TKitLabel(QString(), pnlHint, 12);
  lblHint->setObjectName(QStringLiteral("lblHint"));
  lblHint->setWordWrap(false);
  lblHint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  lblHint->setGeometry(16, 11, 494, 140);
  BindTitleBar(lblHint);

  pnlRadio = new TKitPanel(pnlClient);
  pnlRadio->setObjectName(QStringLiteral("pnlRadio"));
  rbYes = new TKitRadioButton(QStringLiteral("符合并享受该政策"), pnlRadio);
  rbYes->setObjectName(QStringLiteral("rbYes"));
  rbYes->move(40, 14);
  rbYes->resize(rbYes->sizeHint());
  rbNo = new TKitRadioButton(QStringLiteral("确认不享受该政策"), pnlRadio);
  rbNo->setObjectName(QStringLiteral("rbNo"));
  rbNo->move(40, 50);
  rbNo->resize(rbNo->sizeHint());

  pnlReason = new TKitPanel(pnlClient);
  pnlReason->setObjectName(QStringLiteral("pnlReason"));
  lblStar1 = new TKitLabel(QStringLiteral("*"), pnlReason, 14, hv::color::Error);
  lblStar1->setGeometry(50, 9, 8, 20);
  lblStar1->hide();
  lbl1 = new TKitLabel(QStringLiteral("不享受原因"), pnlReason, 14);
  lbl1->setGeometry(60, 9, 80, 20);
  cbxReason = new TKitComboBox(pnlReason);
  cbxReason->setObjectName(QStringLiteral("cbxReason"));
  cbxReason->setGeometry(146, 5, 278, 27);
  lblStar2 = new TKitLabel(QStringLiteral("*"), pnlReason, 14, hv::color::Error);
  lblStar2->setGeometry(92, 43, 8, 20);
  lblStar2->hide();
  lbl2 = new TKitLabel(QStringLiteral("备注"), pnlReason, 14);
  lbl2->setGeometry(102, 43, 40, 20);
  edtBZ = new TKitMemo(pnlReason);
  edtBZ->setObjectName(QStringLiteral("edtBZ"));
  edtBZ->setGeometry(146, 40, 278, 67);
  edtBZ->setTabChangesFocus(true);  // a remark holds no tab characters; Tab goes on to the buttons
  lbl1->SetBuddyField(cbxReason);
  lbl2->SetBuddyField(edtBZ);
  cbxReason->setEnabled(false);  // the kit draws a disabled box on RGB (240, 242, 245)
  edtBZ->setEnabled(false);
  SetRemarkLook(false);

  CreateOkCancel(pnl_Bottom, kWidth, btnSave, btnCancel);

  connect(rbYes, &QAbstractButton::clicked, this, &Tfrm_DelayPayConfirm::rbYesClick);
  connect(rbNo, &QAbstractButton::clicked, this, &Tfrm_DelayPayConfirm::rbNoClick);
  connect(cbxReason, &QComboBox::currentIndexChanged, this, &Tfrm_DelayPayConfirm::cbxReasonChange);
  connect(btnSave, &QAbstractButton::clicked, this, &Tfrm_DelayPayConfirm::btnSaveClick);
  connect(btnCancel, &QAbstractButton::clicked, this, &Tfrm_DelayPayConfirm::btnCancelClick);

  PlacePanels(136, 436);
}

void Tfrm_DelayPayConfirm::PlacePanels(int bandHeight, int clientHeight) {
  SetClientSize(kWidth, clientHeight);
  pnlHint->setGeometry(0, 0, kWidth, bandHeight);
  pnlRadio->setGeometry(0, bandHeight, kWidth, kRadioBand);
  pnlReason->setGeometry(0, bandHeight + kRadioBand, kWidth, kReasonBand);
}

void Tfrm_DelayPayConfirm::SetRemarkLook(bool enabled) {
  QPalette pal = edtBZ->palette();
  const QColor back = enabled ? QApplication::palette().color(QPalette::Active, QPalette::Base) : kDisabledBack;
  pal.setColor(QPalette::Active, QPalette::Base, back);
  pal.setColor(QPalette::Inactive, QPalette::Base, back);
  pal.setColor(QPalette::Disabled, QPalette::Base, back);
  edtBZ->setPalette(pal);
}

void Tfrm_DelayPayConfirm::FormShow() {
  Tfrm_CustomedDlg::FormShow();
  int band = 136, client = 436;
  PlacePanels(band, client);
  lblHint->SetCaption(PolicyText(qyhxlxDm_, skssq_, &band, &client));
  PlacePanels(band, client);

  {
    const QSignalBlocker block(cbxReason);
    cbxReason->clear();
    reasonCodes_.clear();
    const bool smallMicro = qyhxlxDm_ == kSmallMicro;
    const QList<QPair<QString, QString>> reasons = {
        {QStringLiteral("不是制造业"), QStringLiteral("05")},
        smallMicro ? qMakePair(QStringLiteral("不是小微企业"), QStringLiteral("07"))
                   : qMakePair(QStringLiteral("不是中型企业"), QStringLiteral("06")),
        {QStringLiteral("相关部门办理证照需要"), QStringLiteral("04")},
        {QStringLiteral("其他"), QStringLiteral("99")},
    };
    for (const auto& r : reasons) {
      cbxReason->AddItem(r.first, r.second);
      reasonCodes_ << r.second;
    }
    cbxReason->setCurrentIndex(-1);
  }
  CentreOnScreen();
}

void Tfrm_DelayPayConfirm::rbYesClick() { UpdateReasonState(); }
void Tfrm_DelayPayConfirm::rbNoClick() { UpdateReasonState(); }

void Tfrm_DelayPayConfirm::UpdateReasonState() {
  cbxReason->setEnabled(rbNo->isChecked());
  if (!cbxReason->isEnabled()) {
    const QSignalBlocker block(cbxReason);
    cbxReason->setCurrentIndex(-1);
    edtBZ->clear();
  }
  cbxReasonChange();
}

void Tfrm_DelayPayConfirm::cbxReasonChange() {
  lblStar1->setVisible(cbxReason->isEnabled());
  const bool last = cbxReason->count() > 0 && cbxReason->currentIndex() == cbxReason->count() - 1;
  edtBZ->setEnabled(last);
  lblStar2->setVisible(edtBZ->isEnabled());
  SetRemarkLook(edtBZ->isEnabled());
}

void Tfrm_DelayPayConfirm::btnSaveClick() {
  // The warning box is the host's: whatever it raises must not leave the Qt handler.
  LogFailures(QStringLiteral("[Tfrm_DelayPayConfirm.btnSaveClick]"), [&] {
    if (!rbYes->isChecked() && !rbNo->isChecked()) {
      ConfirmWarn(QStringLiteral("请确认是否享受该政策。"));
      return;
    }
    if (rbNo->isChecked()) {
      const int index = cbxReason->currentIndex();
      if (index < 0 || index >= cbxReason->count()) {
        ConfirmWarn(QStringLiteral("请选择不享受原因。"));
        return;
      }
      if (index == cbxReason->count() - 1 && ReasonByteLength(edtBZ->Text()) < 20) {
        ConfirmWarn(QStringLiteral("请输入至少10个汉字的不享受原因说明。"));
        return;
      }
    }
    SetModalResult(mrOk);
  });
}

void Tfrm_DelayPayConfirm::btnCancelClick() { SetModalResult(mrCancel); }

bool ShowDelayPayCOnfirm(QString& bag) {
  bool confirmed = false;
  LogFailures(QStringLiteral("[ShowDelayPayCOnfirm]"), [&] {
    HvPtr<IBaseFuncs> base = GetBaseFuncs();
    if (!base) throw EHvError(QStringLiteral("BaseFuncs不可用"));
    HvWStr wbag = HvW(bag);
    const auto dlg = std::make_unique<Tfrm_DelayPayConfirm>();
    dlg->SetEnterpriseType(HvQ(base->GetBagValue(wbag, u"qyhxlxDm")));
    dlg->SetTaxPeriod(HvQ(base->GetBagValue(wbag, u"skssq")));
    const int mr = dlg->ShowModal();
    const bool decline = dlg->rbNo->isChecked();
    base->SetBagValue(wbag, u"yqjnLx", base->BoolToText(decline));
    if (decline) {
      const int index = dlg->cbxReason->currentIndex();
      if (index >= 0 && index < dlg->cbxReason->count()) {
        base->SetBagValue(wbag, u"jsyyDm", HvW(dlg->cbxReason->RelatedValue(index)));
        base->SetBagValue(wbag, u"jsyymc", HvW(dlg->cbxReason->itemText(index)));
        if (index == dlg->cbxReason->count() - 1) base->SetBagValue(wbag, u"bz", HvW(ReasonText(dlg->edtBZ->Text())));
      }
    }
    bag = HvQ(wbag);
    confirmed = mr == mrOk;
  });
  return confirmed;
}
