// The advance-payment and deferred-payment confirmations, driven as a user would, against the
// substitute host's option bag and UI service.
#include <QAbstractButton>
#include <QFontMetrics>
#include <QtTest>

#include "tests/common/ModalDriver.h"
#include "tests/rules/DriveModal.h"
#include "controls/hv_ControlKit.h"
#include "dialogs/f_FrmAdvancePayConfirm.h"
#include "dialogs/f_FrmDelayPayConfirm.h"
#include "entry/hv_ServiceAccess.h"
#include "host/hv_Impl.h"
#include "hostsim/HostSim.h"

namespace {

using hvtest::Drive;

// A sentinel in the bag shows whether a dialog wrote a key at all.
const QString kUntouched = QStringLiteral("untouched");

QString Bag(const QString& bag, const QString& key) { return HvQ(GetBaseFuncs()->GetBagValue(HvW(bag), HvW(key))); }
void SetBag(QString& bag, const QString& key, const QString& value) {
  HvWStr w = HvW(bag);
  GetBaseFuncs()->SetBagValue(w, HvW(key), HvW(value));
  bag = HvQ(w);
}

QString TenChinese() { return QStringLiteral("因资金安排需提前缴纳"); }
QString NineChinese() { return QStringLiteral("因资金安排需提前缴"); }

// A host whose warning box fails with something that is not a standard exception; everything
// else goes to the substitute host.
class TThrowingUI : public HvImplements<IUIService> {
 public:
  explicit TThrowingUI(HvPtr<IUIService> inner) : in_(std::move(inner)) {}
  void ShowMessage(const HvWStr& t, int32_t f) override { in_->ShowMessage(t, f); }
  void ShowWarning(const HvWStr&) override { throw 7; }
  void ShowError(const HvWStr& t) override { in_->ShowError(t); }
  bool AskConfirm(const HvWStr& t) override { return in_->AskConfirm(t); }
  void ShowMessageWithCheck(const HvWStr& t, bool& k, const HvWStr& c) override { in_->ShowMessageWithCheck(t, k, c); }
  int32_t MessageBox(const HvWStr& t, const HvWStr& c, const HvWStr& h) override { return in_->MessageBox(t, c, h); }
  bool SelectFolder(HvWStr& f, const HvWStr& c) override { return in_->SelectFolder(f, c); }
  HvPtr<IFileViewer> GetFileViewer() override { return in_->GetFileViewer(); }
  HvPtr<ICallContext> GetCallContext() override { return in_->GetCallContext(); }

 private:
  HvPtr<IUIService> in_;
};
class TThrowingGlobal : public HvImplements<IGlobalAccess> {
 public:
  explicit TThrowingGlobal(HvPtr<IGlobalAccess> inner)
      : in_(std::move(inner)), ui_(new TThrowingUI(in_->GetUIService())) {}
  HvPtr<IUIService> GetUIService() override { return ui_; }
  HvPtr<IBaseFuncs> GetBaseFuncs() override { return in_->GetBaseFuncs(); }
  HvPtr<INsrItem> GetCurrentNsr() override { return in_->GetCurrentNsr(); }
  HvPtr<IAppEnvironment> GetAppEnvironment() override { return in_->GetAppEnvironment(); }
  HvPtr<IUserConfig> GetUserConfig() override { return in_->GetUserConfig(); }
  HvPtr<ILoginInfo> GetLoginInfo() override { return in_->GetLoginInfo(); }

 private:
  HvPtr<IGlobalAccess> in_;
  HvPtr<IUIService> ui_;
};

}  // namespace

class TestPayConfirm : public QObject {
  Q_OBJECT
  std::unique_ptr<hostsim::HostSim> sim_;

  QStringList Warnings() const {
    QStringList r;
    for (const auto& u : sim_->UiRecords())
      if (u.op == QStringLiteral("ShowWarning")) r << u.text;
    return r;
  }

 private slots:
  void initTestCase() {
    hv::EnsureFonts();
    sim_ = hostsim::HostSim::Create();
    sim_->Publish();
  }
  void init() { sim_->ClearUiRecords(); }
  void cleanupTestCase() {
    sim_->Unpublish();
    sim_.reset();
  }

  // ---- Advance-payment confirmation.

  void advanceOpensUndecided_data() {
    QTest::addColumn<bool>("propose");
    QTest::addColumn<int>("hintTop");
    QTest::addColumn<QString>("hintStart");
    QTest::newRow("propose") << true << 15 << QStringLiteral("       您属于制造业中小微企业，选择的税款中包含已享受缓缴政策的税款");
    QTest::newRow("general") << false << 30 << QStringLiteral("       选择的税款中含\"享受制造业中小微企业延缓缴纳\"政策的税款");
  }
  void advanceOpensUndecided() {
    QFETCH(bool, propose);
    QFETCH(int, hintTop);
    QFETCH(QString, hintStart);
    QString bag;
    bool checked = false;
    Drive([&](QWidget* w) {
      auto* dlg = qobject_cast<Tfrm_AdvancePayConfirm*>(w);
      QVERIFY(dlg);
      QCOMPARE(dlg->Title(), QStringLiteral("请确认"));
      QVERIFY(!dlg->rbYes->isChecked());
      QVERIFY(!dlg->rbNo->isChecked());
      QVERIFY(!dlg->pnlReason->isVisible());
      QCOMPARE(dlg->height(), 311);
      QCOMPARE(dlg->width(), 517);
      QCOMPARE(dlg->lblHint->y(), hintTop);
      QVERIFY(dlg->lblHint->text().startsWith(hintStart));
      QVERIFY(dlg->lblHint->text().endsWith(QStringLiteral("是否确认要提前缴纳已缓缴的税款？")));
      hvtest::SaveGrab(dlg, propose ? QStringLiteral("advancepay_propose") : QStringLiteral("advancepay_general"));
      dlg->btnSave->click();
      QCOMPARE(Warnings(), QStringList{QStringLiteral("请确认是否要提前缴纳已缓缴的税款。")});
      QVERIFY(dlg->isVisible());
      dlg->rbYes->click();
      QVERIFY(dlg->pnlReason->isVisible());
      QCOMPARE(dlg->height(), 396);
      dlg->edtBZ->SetText(TenChinese());
      hvtest::SaveGrab(dlg, propose ? QStringLiteral("advancepay_propose_reason") : QStringLiteral("advancepay_general_reason"));
      checked = true;
      dlg->btnCancel->click();
    });
    QVERIFY(!ShowAdvancePayConfirm(bag, propose));
    QVERIFY(checked);
    // Cancel still writes the choice; callers ignore it.
    QCOMPARE(Bag(bag, QStringLiteral("tqjnLx")), QStringLiteral("1"));
    QCOMPARE(Bag(bag, QStringLiteral("bz")), TenChinese());
  }

  void advanceReasonLength_data() {
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("ten Chinese characters") << TenChinese() << true;
    QTest::newRow("nine Chinese and a letter") << NineChinese() + QStringLiteral("a") << false;
    QTest::newRow("nine Chinese") << NineChinese() << false;
    QTest::newRow("twenty letters") << QStringLiteral("abcdefghijabcdefghij") << true;
    QTest::newRow("twenty spaces") << QString(20, QLatin1Char(' ')) << true;
    QTest::newRow("nineteen spaces") << QString(19, QLatin1Char(' ')) << false;
    QTest::newRow("nine Chinese and a line break") << NineChinese() + QStringLiteral("\n") << true;
    QTest::newRow("empty") << QString() << false;
  }
  void advanceReasonLength() {
    QFETCH(QString, reason);
    QFETCH(bool, accepted);
    QString bag;
    bool stayedOpen = false;
    Drive([&](QWidget* w) {
      auto* dlg = qobject_cast<Tfrm_AdvancePayConfirm*>(w);
      QVERIFY(dlg);
      dlg->rbYes->click();
      dlg->edtBZ->SetText(reason);
      dlg->btnSave->click();
      if (dlg->isVisible()) {
        stayedOpen = true;
        QCOMPARE(dlg->edtBZ->Text(), reason);  // the input is kept
        dlg->btnCancel->click();
      }
    });
    const bool ok = ShowAdvancePayConfirm(bag, false);
    QCOMPARE(ok, accepted);
    QCOMPARE(stayedOpen, !accepted);
    if (accepted) {
      QVERIFY(Warnings().isEmpty());
      QCOMPARE(Bag(bag, QStringLiteral("tqjnLx")), QStringLiteral("1"));
      QCOMPARE(Bag(bag, QStringLiteral("bz")), QString(reason).replace(QStringLiteral("\n"), QStringLiteral("\r\n")));
    } else {
      QCOMPARE(Warnings(), QStringList{QStringLiteral("请输入至少10个汉字的提前缴纳原因说明。")});
    }
  }

  void advanceNoClearsReason() {
    QString bag;
    SetBag(bag, QStringLiteral("bz"), kUntouched);
    Drive([&](QWidget* w) {
      auto* dlg = qobject_cast<Tfrm_AdvancePayConfirm*>(w);
      QVERIFY(dlg);
      dlg->rbYes->click();
      dlg->edtBZ->SetText(TenChinese());
      dlg->rbNo->click();
      QVERIFY(dlg->rbNo->isChecked());
      QVERIFY(!dlg->rbYes->isChecked());
      QVERIFY(!dlg->pnlReason->isVisible());
      QCOMPARE(dlg->height(), 311);
      QVERIFY(dlg->edtBZ->Text().isEmpty());
      dlg->rbYes->click();
      QVERIFY(dlg->rbYes->isChecked());
      QVERIFY(!dlg->rbNo->isChecked());
      QVERIFY(dlg->edtBZ->Text().isEmpty());
      dlg->rbNo->click();
      dlg->btnSave->click();
    });
    QVERIFY(ShowAdvancePayConfirm(bag, true));
    QCOMPARE(Bag(bag, QStringLiteral("tqjnLx")), QStringLiteral("0"));
    QCOMPARE(Bag(bag, QStringLiteral("bz")), kUntouched);
  }

  void advanceCloseButtonIsNotOk() {
    QString bag;
    Drive([&](QWidget* w) {
      auto* dlg = qobject_cast<Tfrm_AdvancePayConfirm*>(w);
      QVERIFY(dlg);
      dlg->rbNo->click();
      dlg->btn_Close->click();
    });
    QVERIFY(!ShowAdvancePayConfirm(bag, false));
    QCOMPARE(Bag(bag, QStringLiteral("tqjnLx")), QStringLiteral("0"));
  }

  // ---- Deferred-payment confirmation.

  void delayVariants_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("skssq");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QStringList>("cited");
    QTest::addColumn<QString>("closing");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("band");
    QTest::addColumn<int>("client");
    QTest::addColumn<QString>("sizeReason");
    QTest::addColumn<QString>("sizeCode");
    const QString a = QStringLiteral("2021年第30号"), b = QStringLiteral("2022年第2号"), c = QStringLiteral("2022年第17号");
    const QString small = QStringLiteral("000000000052"), medium = QStringLiteral("000000000051");
    const QString notSmall = QStringLiteral("不是小微企业"), notMedium = QStringLiteral("不是中型企业");
    QTest::newRow("small 202110") << small << "202110" << "小微企业" << QStringList{a, b}
                                  << "合计延缓9个月缴纳政策。" << 6 << 136 << 436 << notSmall << "07";
    QTest::newRow("medium 202110") << medium << "202110" << "中型企业" << QStringList{a, b}
                                   << "合计延缓9个月缴纳政策。" << 6 << 136 << 436 << notMedium << "06";
    QTest::newRow("small 202111") << small << "202111" << "小微企业" << QStringList{a, b, c}
                                  << "合计延缓13个月缴纳政策。" << 8 << 170 << 470 << notSmall << "07";
    QTest::newRow("medium 202112") << medium << "202112" << "中型企业" << QStringList{a, b, c}
                                   << "合计延缓13个月缴纳政策。" << 8 << 170 << 470 << notMedium << "06";
    QTest::newRow("small 202201") << small << "202201" << "小微企业" << QStringList{b}
                                  << "部分税费延缓6个月缴纳政策。" << 4 << 90 << 390 << notSmall << "07";
    QTest::newRow("medium 202205") << medium << "202205" << "中型企业" << QStringList{b, c}
                                   << "部分税费合计延缓10个月缴纳政策。" << 6 << 136 << 436 << notMedium << "06";
    QTest::newRow("small 202205") << small << "202205" << "小微企业" << QStringList{b, c}
                                  << "部分税费合计延缓10个月缴纳政策。" << 6 << 136 << 436 << notSmall << "07";
    QTest::newRow("nothing in the bag") << QString() << QString() << "中型企业" << QStringList{b, c}
                                        << "部分税费合计延缓10个月缴纳政策。" << 6 << 136 << 436 << notMedium << "06";
  }
  void delayVariants() {
    QFETCH(QString, code);
    QFETCH(QString, skssq);
    QFETCH(QString, word);
    QFETCH(QStringList, cited);
    QFETCH(QString, closing);
    QFETCH(int, lines);
    QFETCH(int, band);
    QFETCH(int, client);
    QFETCH(QString, sizeReason);
    QFETCH(QString, sizeCode);

    QString bag;
    if (!code.isEmpty()) SetBag(bag, QStringLiteral("qyhxlxDm"), code);
    if (!skssq.isEmpty()) SetBag(bag, QStringLiteral("skssq"), skssq);
    bool checked = false;
    Drive([&](QWidget* w) {
      auto* dlg = qobject_cast<Tfrm_DelayPayConfirm*>(w);
      QVERIFY(dlg);
      QCOMPARE(dlg->Title(), QStringLiteral("延期缴税提示"));
      const QString text = dlg->lblHint->text();
      const QStringList ls = text.split(QStringLiteral("\r\n"));
      QCOMPARE(ls.size(), lines);
      QCOMPARE(ls.first(), QStringLiteral("        对制造业中小微企业实施缓缴税费是党中央、国务院助企纾困的重要举措，"));
      QVERIFY(ls.at(1).startsWith(QStringLiteral("请您确认是否属于制造业") + word + QStringLiteral("，并选择享受《")));
      for (int i = 1; i < ls.size(); ++i) {
        if (i < ls.size() - 1) {
          QVERIFY2(ls.at(i).size() >= 35 && ls.at(i).size() <= 38, qPrintable(ls.at(i)));
        } else {
          QVERIFY2(ls.at(i).size() < 35, qPrintable(ls.at(i)));
        }
      }
      const QString body = ls.mid(1).join(QString());
      QVERIFY(body.endsWith(QStringLiteral("规定的") + closing));
      const QStringList all = {QStringLiteral("2021年第30号"), QStringLiteral("2022年第2号"), QStringLiteral("2022年第17号")};
      for (const QString& n : all) QCOMPARE(body.contains(QStringLiteral("财政部公告") + n + QStringLiteral("）")), cited.contains(n));
      QCOMPARE(body.count(QStringLiteral("《国家税务总局 财政部关于")), cited.size());
      if (cited.contains(all[0]))
        QVERIFY(body.contains(QStringLiteral("关于制造业中小微企业延缓缴纳2021年第四季度部分税费有关事项的公告》")));
      if (cited.contains(all[1])) QVERIFY(body.contains(QStringLiteral("关于延续实施制造业中小微企业延缓缴纳部分税费有关事项的公告》")));
      if (cited.contains(all[2])) QVERIFY(body.contains(QStringLiteral("关于制造业中小微企业继续延缓缴纳部分税费有关事项的公告》")));
      if (cited.size() == 2) QVERIFY(body.contains(QStringLiteral("）及《")));
      if (cited.size() == 3) QVERIFY(body.contains(QStringLiteral("）、《")) && body.contains(QStringLiteral("）及《")));

      // Every line fits the label, and all lines fit its height and the band.
      const QFontMetrics fm(dlg->lblHint->font());
      for (const QString& l : ls) QVERIFY2(fm.horizontalAdvance(l) <= dlg->lblHint->width(), qPrintable(l));
      QVERIFY(fm.lineSpacing() * lines <= dlg->lblHint->height());
      QVERIFY(dlg->lblHint->y() + fm.lineSpacing() * lines <= band);
      QCOMPARE(dlg->lblHint->geometry(), QRect(16, 11, 494, 140));
      QCOMPARE(dlg->pnlHint->height(), band);
      QCOMPARE(dlg->height(), client);
      QCOMPARE(dlg->width(), 517);

      QCOMPARE(dlg->cbxReason->count(), 4);
      const QStringList texts = {QStringLiteral("不是制造业"), sizeReason, QStringLiteral("相关部门办理证照需要"), QStringLiteral("其他")};
      const QStringList codes = {QStringLiteral("05"), sizeCode, QStringLiteral("04"), QStringLiteral("99")};
      for (int i = 0; i < 4; ++i) {
        QCOMPARE(dlg->cbxReason->itemText(i), texts[i]);
        QCOMPARE(dlg->cbxReason->RelatedValue(i), codes[i]);
      }
      QCOMPARE(dlg->ReasonCodes(), codes);
      QVERIFY(!dlg->rbYes->isChecked() && !dlg->rbNo->isChecked());
      QVERIFY(!dlg->cbxReason->isEnabled() && !dlg->edtBZ->isEnabled());
      QVERIFY(!dlg->lblStar1->isVisible() && !dlg->lblStar2->isVisible());
      QCOMPARE(dlg->cbxReason->currentIndex(), -1);
      hvtest::SaveGrab(dlg, QStringLiteral("delaypay_%1_%2").arg(skssq.isEmpty() ? QStringLiteral("none") : skssq,
                                                                 code.isEmpty() ? QStringLiteral("none") : code.right(2)));
      checked = true;
      dlg->btnCancel->click();
    });
    QVERIFY(!ShowDelayPayCOnfirm(bag));
    QVERIFY(checked);
    QCOMPARE(Bag(bag, QStringLiteral("yqjnLx")), QStringLiteral("0"));
  }

  // Declining: which reason, which remark, what is written.
  void delayDecline_data() {
    QTest::addColumn<int>("reason");  // -1: none chosen
    QTest::addColumn<QString>("remark");
    QTest::addColumn<QString>("warning");  // empty: closes with OK
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("bz");
    QTest::newRow("no reason") << -1 << QString() << QStringLiteral("请选择不享受原因。") << kUntouched << kUntouched << kUntouched;
    QTest::newRow("licences") << 2 << QString() << QString() << QStringLiteral("04") << QStringLiteral("相关部门办理证照需要") << kUntouched;
    QTest::newRow("not manufacturing") << 0 << QString() << QString() << QStringLiteral("05") << QStringLiteral("不是制造业") << kUntouched;
    QTest::newRow("other, nine characters") << 3 << NineChinese() << QStringLiteral("请输入至少10个汉字的不享受原因说明。")
                                            << kUntouched << kUntouched << kUntouched;
    QTest::newRow("other, ten characters") << 3 << TenChinese() << QString() << QStringLiteral("99") << QStringLiteral("其他") << TenChinese();
  }
  void delayDecline() {
    QFETCH(int, reason);
    QFETCH(QString, remark);
    QFETCH(QString, warning);
    QFETCH(QString, code);
    QFETCH(QString, name);
    QFETCH(QString, bz);
    QString bag;
    SetBag(bag, QStringLiteral("qyhxlxDm"), QStringLiteral("000000000052"));
    SetBag(bag, QStringLiteral("skssq"), QStringLiteral("202110"));
    for (const char* k : {"jsyyDm", "jsyymc", "bz"}) SetBag(bag, QString::fromLatin1(k), kUntouched);
    bool stayedOpen = false;
    Drive([&](QWidget* w) {
      auto* dlg = qobject_cast<Tfrm_DelayPayConfirm*>(w);
      QVERIFY(dlg);
      dlg->btnSave->click();
      QCOMPARE(Warnings(), QStringList{QStringLiteral("请确认是否享受该政策。")});
      sim_->ClearUiRecords();
      dlg->rbNo->click();
      QVERIFY(dlg->cbxReason->isEnabled());
      QVERIFY(dlg->lblStar1->isVisible());
      QVERIFY(!dlg->edtBZ->isEnabled() && !dlg->lblStar2->isVisible());
      if (reason >= 0) dlg->cbxReason->setCurrentIndex(reason);
      QCOMPARE(dlg->edtBZ->isEnabled(), reason == 3);
      QCOMPARE(dlg->lblStar2->isVisible(), reason == 3);
      if (reason == 3) {
        dlg->edtBZ->SetText(remark);
        hvtest::SaveGrab(dlg, QStringLiteral("delaypay_decline_other"));
      }
      dlg->btnSave->click();
      if (dlg->isVisible()) {
        stayedOpen = true;
        QCOMPARE(Warnings(), QStringList{warning});
        dlg->btnCancel->click();
      }
    });
    const bool ok = ShowDelayPayCOnfirm(bag);
    QCOMPARE(ok, warning.isEmpty());
    QCOMPARE(stayedOpen, !warning.isEmpty());
    QCOMPARE(Bag(bag, QStringLiteral("yqjnLx")), QStringLiteral("1"));
    if (ok) {
      QCOMPARE(Bag(bag, QStringLiteral("jsyyDm")), code);
      QCOMPARE(Bag(bag, QStringLiteral("jsyymc")), name);
      QCOMPARE(Bag(bag, QStringLiteral("bz")), bz);
    }
  }

  void delayBackToTakingClearsReason() {
    QString bag;
    SetBag(bag, QStringLiteral("qyhxlxDm"), QStringLiteral("000000000051"));
    for (const char* k : {"jsyyDm", "jsyymc", "bz"}) SetBag(bag, QString::fromLatin1(k), kUntouched);
    Drive([&](QWidget* w) {
      auto* dlg = qobject_cast<Tfrm_DelayPayConfirm*>(w);
      QVERIFY(dlg);
      dlg->rbNo->click();
      dlg->cbxReason->setCurrentIndex(3);
      dlg->edtBZ->SetText(TenChinese());
      QVERIFY(dlg->edtBZ->isEnabled());
      dlg->rbYes->click();
      QVERIFY(!dlg->cbxReason->isEnabled());
      QCOMPARE(dlg->cbxReason->currentIndex(), -1);
      QVERIFY(!dlg->edtBZ->isEnabled());
      QVERIFY(dlg->edtBZ->Text().isEmpty());
      QVERIFY(!dlg->lblStar1->isVisible() && !dlg->lblStar2->isVisible());
      QCOMPARE(dlg->edtBZ->palette().color(QPalette::Base), QColor(240, 242, 245));
      dlg->btnSave->click();
    });
    QVERIFY(ShowDelayPayCOnfirm(bag));
    QCOMPARE(Bag(bag, QStringLiteral("yqjnLx")), QStringLiteral("0"));
    for (const char* k : {"jsyyDm", "jsyymc", "bz"}) QCOMPARE(Bag(bag, QString::fromLatin1(k)), kUntouched);
    QVERIFY(Warnings().isEmpty());
  }

  // A warning box that fails stays inside OK's handler: logged, the dialog open.
  void failingWarningStaysInside_data() {
    QTest::addColumn<bool>("advance");
    QTest::newRow("advance payment") << true;
    QTest::newRow("deferred payment") << false;
  }
  void failingWarningStaysInside() {
    QFETCH(bool, advance);
    HvPtr<IInterface> real;
    QVERIFY(sim_->Factory()->CreateService(HvW(QString::fromStdString(IGlobalAccess::IID.ToRegistryString())),
                                           IGlobalAccess::IID, real));
    HvPtr<IGlobalAccess> proxy(new TThrowingGlobal(HvQuery<IGlobalAccess>(real)));
    sim_->ReleaseService(IGlobalAccess::IID);
    sim_->Factory()->RegisterService(IGlobalAccess::IID, proxy.get());
    sim_->ClearDebugRecords();
    bool stayedOpen = false;
    Drive([&](QWidget* w) {
      auto* dlg = qobject_cast<Tfrm_CustomedDlg*>(w);
      QVERIFY(dlg);
      auto* save = dlg->findChild<QAbstractButton*>(QStringLiteral("btnSave"));
      QVERIFY(save);
      QVERIFY_THROWS_NO_EXCEPTION(save->click());
      stayedOpen = dlg->isVisible();
    });
    QString bag;
    const bool ok = advance ? ShowAdvancePayConfirm(bag, false) : ShowDelayPayCOnfirm(bag);
    sim_->ReleaseService(IGlobalAccess::IID);  // the substitute host's own comes back on the next call
    QVERIFY_THROWS_NO_EXCEPTION(GetUIService()->ShowWarning(u"x"));
    QVERIFY(!ok);
    QVERIFY(stayedOpen);
    const QString tag = advance ? QStringLiteral("[Tfrm_AdvancePayConfirm.btnSaveClick]") : QStringLiteral("[Tfrm_DelayPayConfirm.btnSaveClick]");
    bool logged = false;
    for (const auto& d : sim_->DebugRecords()) logged = logged || (d.kind == hostsim::DebugRecord::LogW && d.text.startsWith(tag));
    QVERIFY(logged);
  }

  void reasonByteLength_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("bytes");
    QTest::newRow("Chinese") << TenChinese() << 20;
    QTest::newRow("mixed") << QStringLiteral("税a") << 3;
    QTest::newRow("LF") << QStringLiteral("a\nb") << 4;
    QTest::newRow("CR LF") << QStringLiteral("a\r\nb") << 4;
    QTest::newRow("untrimmed") << QStringLiteral("  税  ") << 6;
  }
  void reasonByteLength() {
    QFETCH(QString, text);
    QFETCH(int, bytes);
    QCOMPARE(ReasonByteLength(text), bytes);
  }
};

QTEST_MAIN(TestPayConfirm)
#include "tst_payconfirm.moc"
