#include "views/f_FrmQRCodePreView.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>

#include "controls/hv_ControlKit.h"
#include "dialogs/hv_Pictures.h"
#include "entry/hv_ServiceAccess.h"
#include "views/hv_ViewHost.h"

// Outside any namespace, as the resource system requires.
static void InitPayResources() { Q_INIT_RESOURCE(pay); }

using hv::Need;

namespace {

const QString kBuildTag = QStringLiteral("[TfrmQRCodePreView.BulidQRCode]");

QImage LoadBackground() {
  InitPayResources();
  QImage bg(QStringLiteral(":/pay/qr_background.png"));
  if (bg.isNull()) {
    // Without the picture the composition still works on a white card.
    bg = QImage(TfrmQRCodePreView::kImageWidth, TfrmQRCodePreView::kImageHeight, QImage::Format_ARGB32_Premultiplied);
    bg.fill(Qt::white);
  }
  return bg.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QPixmap PayPicture(const QString& name, qreal dpr) {
  InitPayResources();
  return hv::PictureFor(QStringLiteral("pay"), name, dpr);
}

// The period line and the person line of the card, in the card's logical pixels.
void DrawCardTexts(QPainter& p, const QString& period, const QString& who) {
  QFont font = hv::YaHei(15);
  font.setPointSizeF(11);
  p.setFont(font);
  p.setPen(QColor(0x33, 0x33, 0x33));
  const int w = TfrmQRCodePreView::kImageWidth;
  p.drawText(QRect(40, 10, w - 40, 24), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, period);
  p.drawText(QRect(10, 290, w - 10, 24), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, who);
}

// The canonical form of a path that exists, else its cleaned absolute form.
QString RealPath(const QString& path) {
  const QFileInfo fi(path);
  const QString c = fi.canonicalFilePath();
  return c.isEmpty() ? QDir::cleanPath(fi.absoluteFilePath()) : c;
}

// An existing path inside an existing folder, links resolved.
bool IsInside(const QString& path, const QString& folder) {
  const QString f = RealPath(folder);
  return RealPath(path).startsWith(f.endsWith(QLatin1Char('/')) ? f : f + QLatin1Char('/'));
}

// A file (which may not exist yet) directly in the folder, links resolved.
bool IsDirectlyIn(const QString& file, const QString& folder) {
  return RealPath(QFileInfo(file).absolutePath()) == RealPath(folder);
}

}  // namespace

TfrmQRCodePreView::TfrmQRCodePreView(QWidget* owner) : Tfrm_CustomedDlg(owner) {
  setObjectName(QStringLiteral("TfrmQRCodePreView"));
  pnl_Titile->hide();
  pnl_Bottom->hide();
  SetClientSize(304, 429);
  pnlClient->SetBackground(Qt::white);

  background_ = LoadBackground();
  imgBG = new TKitImage(pnlClient);
  imgBG->setObjectName(QStringLiteral("imgBG"));
  imgBG->setGeometry(24, 0, kImageWidth, kImageHeight);
  imgBG->SetPicture(QPixmap::fromImage(background_));
  imgBG->hide();
  imgQRCode = new TKitImage(pnlClient);
  imgQRCode->setObjectName(QStringLiteral("imgQRCode"));
  imgQRCode->setGeometry(24, 0, kImageWidth, kImageHeight);
  // Without a title bar the dialog and its card are named for screen readers here; the card's
  // description gains its period and person once composed.
  setAccessibleName(QStringLiteral("扫码缴税"));
  setAccessibleDescription(QStringLiteral("用支付宝、云闪付或微信扫描二维码缴款，再选择支付完成或支付未完成。"));
  imgQRCode->setAccessibleName(QStringLiteral("缴款二维码"));
  composed_ = background_;
  ShowComposed();

  struct App {
    TKitImage** image;
    TKitLabel** label;
    const char* name;
    const char* picture;
    QString caption;
    int x;
  };
  const App apps[] = {
      {&imgZFBZF, &lblZFBZF, "ZFBZF", "app_zfb", QStringLiteral("支付宝支付"), 44},
      {&imgYSF, &lblYSF, "YSF", "app_ysf", QStringLiteral("云闪付"), 136},
      {&imgWXZF, &lblWXZF, "WXZF", "app_wx", QStringLiteral("微信支付"), 228},
  };
  for (const App& a : apps) {
    auto* img = new TKitImage(pnlClient);
    img->setObjectName(QStringLiteral("img") + QLatin1String(a.name));
    img->setAccessibleName(a.caption);
    img->setGeometry(a.x, 320, 32, 32);
    img->SetPicture(PayPicture(QLatin1String(a.picture), devicePixelRatioF()));
    *a.image = img;
    auto* lbl = new TKitLabel(a.caption, pnlClient, 12, hv::color::Text);
    lbl->setObjectName(QStringLiteral("lbl") + QLatin1String(a.name));
    lbl->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Centred under its icon.
    lbl->setGeometry(a.x + 16 - 40, 352, 80, 20);
    *a.label = lbl;
  }

  pnlButtons = new TKitPanel(pnlClient, Qt::white);
  pnlButtons->setObjectName(QStringLiteral("pnlButtons"));
  pnlButtons->setGeometry(0, 429 - 53, 304, 53);
  pnlButtons->SetBorder(TKitPanel::Top, QColor(209, 211, 216));
  btnZFWC = new TKitButton(QStringLiteral("支付完成"), pnlButtons, TKitButton::Look::Primary);
  btnZFWC->setObjectName(QStringLiteral("btnZFWC"));
  btnZFWC->setGeometry(52, 10, 88, 32);
  btnZFWC->setAutoDefault(false);
  btnWZF = new TKitButton(QStringLiteral("支付未完成"), pnlButtons, TKitButton::Look::Plain);
  btnWZF->setObjectName(QStringLiteral("btnWZF"));
  btnWZF->setGeometry(164, 10, 88, 32);
  btnWZF->setAutoDefault(false);
  connect(btnZFWC, &QAbstractButton::clicked, this, &TfrmQRCodePreView::btnZFWCClick);
  connect(btnWZF, &QAbstractButton::clicked, this, &TfrmQRCodePreView::btnWZFClick);
}

TfrmQRCodePreView::~TfrmQRCodePreView() = default;

void TfrmQRCodePreView::btnZFWCClick() { SetModalResult(mrOk); }

void TfrmQRCodePreView::btnWZFClick() { SetModalResult(mrCancel); }

void TfrmQRCodePreView::ShowComposed() {
  // On a scaled screen the card is drawn again at the screen's resolution, so that it is shown
  // pixel for pixel: its @2x background, the code's modules enlarged without smoothing and the
  // texts at the finer resolution. The exported image stays the 1x composition.
  const qreal dpr = devicePixelRatioF();
  const QImage bg = dpr > 1.0 ? hv::PictureImageFor(QStringLiteral("pay"), QStringLiteral("qr_background"), dpr) : QImage();
  if (bg.isNull() || bg.devicePixelRatio() < 2.0 || bg.deviceIndependentSize().toSize() != composed_.size()) {
    imgQRCode->SetPicture(QPixmap::fromImage(composed_));
    return;
  }
  QImage hi((QSizeF(composed_.size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
  hi.setDevicePixelRatio(dpr);
  hi.setDotsPerMeterX(3780);  // the texts' point size is read at 96 dots per inch, as in the export
  hi.setDotsPerMeterY(3780);
  hi.fill(Qt::white);
  QPainter p(&hi);
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
  p.drawImage(QRectF(QPointF(0, 0), QSizeF(composed_.size())), bg);
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  if (!shownCode_.isNull()) p.drawImage(QRectF(QPointF(0, 32), QSizeF(shownCode_.size())), shownCode_);
  if (!shownPeriod_.isEmpty() || !shownWho_.isEmpty()) DrawCardTexts(p, shownPeriod_, shownWho_);
  p.end();
  imgQRCode->SetPicture(QPixmap::fromImage(hi));
}

void TfrmQRCodePreView::BulidQRCode(ISCJYTaxPayItem* item, const QString& folder) {
  TraceScope trace(QStringLiteral("TfrmQRCodePreView.BulidQRCode"));
  LogFailures(kBuildTag, [&] {
      if (!item) throw EHvError(QStringLiteral("缴款记录为空。"));
      HvPtr<INsrItem> person = Need(GetTaxNsrManager(), "纳税人管理接口")->GetNsrItem(item->GetNsrKey());
      if (!person) return;
      const QString data = HvQ(item->GetQRCodeData());
      if (data.isEmpty()) return;

      composed_ = background_.copy();
      shownCode_ = QImage();
      shownPeriod_.clear();
      shownWho_.clear();
      composed_.setDotsPerMeterX(3780);  // 96 dots per inch: the text's point size is read at it
      composed_.setDotsPerMeterY(3780);
      // Whatever happens below, the dialog shows what has been composed.
      struct Show {
        TfrmQRCodePreView* dlg;
        ~Show() { dlg->ShowComposed(); }
      } show{this};

      const QByteArray png = hv::DecodeBase64(data.toLatin1());
      const QString tempDir = HvQ(Need(GetAppEnvironment(), "应用环境")->GetTempDir());
      const QString unique = hv::SafeNamePiece(HvQ(Need(GetBaseFuncs(), "基础函数")->NewUniqueText()));
      const QString tempFile = tempDir + unique + QStringLiteral(".png");
      SaveStringToFile(png, tempFile);
      QImage code;
      if (!code.load(tempFile, "PNG")) throw EHvError(QStringLiteral("二维码数据不是有效的PNG图片。"));

      QPainter p(&composed_);
      p.drawImage(0, 32, code);
      const QString period = HvQ(item->GetSKSSQQ()) + QStringLiteral("至") + HvQ(item->GetSKSSQZ());
      const QString who = HvQ(item->GetXM()) + QLatin1Char('(') + HvQ(person->GetZZHM()) + QLatin1Char(')');
      DrawCardTexts(p, period, who);
      p.end();
      shownCode_ = code;
      shownPeriod_ = period;
      shownWho_ = who;
      imgQRCode->setAccessibleDescription(period + QStringLiteral("，") + who);

      if (folder.isEmpty()) return;
      const QString name = hv::ExportFileName(HvQ(item->GetSKSSQZ()), HvQ(item->GetXM()), HvQ(person->GetZZHM()));
      const QString target = QDir(folder).filePath(name);
      if (QFileInfo(target).isSymLink() || !IsDirectlyIn(target, folder))
        throw EHvError(QStringLiteral("二维码图片文件【%1】不在所选文件夹内，未保存。").arg(name));
      if (!composed_.convertToFormat(QImage::Format_RGB32).save(target, "BMP"))
        throw EHvError(QStringLiteral("二维码图片文件【%1】保存失败。").arg(target));
  });
}

void ShowQRCodePreView(ISCJYTaxPayItems* records) {
  const QString name = QStringLiteral("ShowQRCodePreView");
  TraceScope trace(name);
  LogFailures(QLatin1Char('[') + name + QLatin1Char(']'), [&] {
      TfrmQRCodePreView dlg;
      const int n = records ? records->GetCount() : 0;
      if (n == 1) {
        HvPtr<ISCJYTaxPayItem> item = records->GetTaxPayItem(0);
        dlg.BulidQRCode(item.get(), QString());
        if (dlg.ShowModal() == mrOk && item)
          Need(GetTaxPayManager(), "缴款接口")->RefreshPayStatus(item.get(), hv::CallContext().get());
        return;
      }

      HvPtr<IUIService> ui = Need(GetUIService(), "界面服务");
      if (!ui->AskConfirm(HvW(QStringLiteral("是否需要将生成的二维码图片导出到本地?")))) return;
      HvWStr chosen;
      if (!ui->SelectFolder(chosen, HvW(QStringLiteral("选择导出二维码的文件夹"))) || chosen.empty()) return;
      const QString folder = HvQ(chosen);
      if (!QFileInfo(folder).isDir()) {
        hv::ShowHostMessage(QStringLiteral("选择的文件夹目录不存在！"));
        return;
      }

      HvPtr<ISCJYTaxPayManager> mgr = Need(GetTaxPayManager(), "缴款接口");
      HvPtr<ISCJYTaxPayItems> advance = Need(mgr->CreateTaxPayItems(), "缴款记录列表");
      HvPtr<ISCJYTaxPayItems> annual = Need(mgr->CreateTaxPayItems(), "缴款记录列表");
      for (int i = 0; i < n; ++i) {
        HvPtr<ISCJYTaxPayItem> item = records->GetTaxPayItem(i);
        if (!item) continue;
        (item->GetBBLB() == 1 ? advance : annual)->Add(item.get());
      }
      const QDate today = QDate::currentDate();
      const std::pair<int, ISCJYTaxPayItems*> groups[] = {{1, advance.get()}, {2, annual.get()}};
      for (const auto& [reportType, group] : groups) {
        if (group->GetCount() == 0) continue;
        const QString sub = QDir(folder).filePath(hv::ExportSubfolderName(reportType, today)) + QLatin1Char('/');
        if (!QDir().mkpath(sub)) throw EHvError(QStringLiteral("无法创建文件夹【%1】。").arg(sub));
        if (!IsInside(sub, folder)) throw EHvError(QStringLiteral("文件夹【%1】不在所选文件夹内。").arg(sub));
        for (int i = 0; i < group->GetCount(); ++i) {
          HvPtr<ISCJYTaxPayItem> item = group->GetTaxPayItem(i);
          dlg.BulidQRCode(item.get(), sub);
        }
      }
      hv::ShowHostMessage(QStringLiteral("二维码图片文件导出成功！"));
  });
}
