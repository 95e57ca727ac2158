// The QR preview's picture from the host's data (TfrmQRCodePreView::BulidQRCode: Base64 text,
// then a PNG read through a file in the host's temporary folder), against the substitute host.
// Whatever the text, the composed card keeps the background's size and its top edge; a text
// that is not the Base64 of a readable PNG leaves exactly the background and one error record
// under the preview's name, a readable one no record; an export writes the card as a bitmap of
// the card's size into the chosen folder only when the code was drawn, and nothing else there.
// The input is one byte (bit 0: the rest is the host's text as it stands, else the rest is PNG
// bytes that the host hands over in Base64; bit 1: export into a folder), then the rest.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <cstdint>

#include "core/f_FrmQRCodePreViewData.h"
#include "fuzz/FuzzApp.h"
#include "fuzz/FuzzTempDir.h"
#include "hostsim/HostSim.h"
#include "hostsim/hs_Objects.h"
#include "views/f_FrmQRCodePreView.h"

namespace {

struct Env {
  TFuzzApplication<QApplication> app;
  QDir dir{FuzzRunDir()};
  std::unique_ptr<hostsim::HostSim> sim;
  HvPtr<hostsim::detail::TTaxPayItem> item{new hostsim::detail::TTaxPayItem};
  std::unique_ptr<TfrmQRCodePreView> dlg;
  QImage background;
  Env() {
    sim = hostsim::HostSim::Create();
    sim->Publish();
    sim->AddPerson(hostsim::PersonSpec{.key = QStringLiteral("P1"), .name = QStringLiteral("张三"),
                                       .certNo = QStringLiteral("110101199001011234")});
    QDir().mkpath(Temp());
    QDir().mkpath(Export());
    sim->SetTempDir(Temp() + QLatin1Char('/'));
    item->key = QStringLiteral("I1");
    item->nsrKey = QStringLiteral("P1");
    item->xm = QStringLiteral("张三");
    item->skssqq = QStringLiteral("2024-01-01");
    item->skssqz = QStringLiteral("2024-03-31");
    dlg = std::make_unique<TfrmQRCodePreView>();
    background = dlg->Composed().convertToFormat(QImage::Format_RGB32);
  }
  QString Temp() const { return dir.filePath(QStringLiteral("temp")); }
  QString Export() const { return dir.filePath(QStringLiteral("export")); }
};

int ErrorRecords(const hostsim::HostSim& sim) {
  int n = 0;
  for (const hostsim::DebugRecord& r : sim.DebugRecords())
    if (r.kind == hostsim::DebugRecord::LogW || r.kind == hostsim::DebugRecord::LogA) {
      if (!r.text.startsWith(QStringLiteral("[TfrmQRCodePreView.BulidQRCode]"))) __builtin_trap();
      ++n;
    }
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Never destroyed: at exit Qt SQL and Widgets tear down their globals before a static app would go.
  static Env& env = *new Env;
  const uint8_t flags = size ? data[0] : 0;
  const QByteArray rest(reinterpret_cast<const char*>(data) + (size ? 1 : 0), qsizetype(size ? size - 1 : 0));
  const QString text = flags & 1 ? QString::fromLatin1(rest) : QString::fromLatin1(rest.toBase64());
  const bool exporting = flags & 2;
  env.item->qrData = text;
  env.sim->ClearDebugRecords();

  env.dlg->BulidQRCode(env.item.get(), exporting ? env.Export() + QLatin1Char('/') : QString());

  const QByteArray png = hv::DecodeBase64(text.toLatin1());
  const bool drawn = !text.isEmpty() && !QImage::fromData(png, "PNG").isNull();
  const QImage card = env.dlg->Composed().convertToFormat(QImage::Format_RGB32);
  if (card.size() != env.background.size()) __builtin_trap();
  if (card.copy(0, 0, card.width(), 10) != env.background.copy(0, 0, card.width(), 10)) __builtin_trap();
  const int errors = ErrorRecords(*env.sim);
  if (drawn && errors != 0) __builtin_trap();
  if (!drawn && !text.isEmpty() && (errors != 1 || card != env.background)) __builtin_trap();
  const QStringList exported = QDir(env.Export()).entryList(QDir::Files | QDir::Hidden | QDir::System);
  if (exporting && drawn) {
    const QString name = hv::ExportFileName(env.item->skssqz, env.item->xm, QStringLiteral("110101199001011234"));
    if (exported != QStringList{name}) __builtin_trap();
    const QImage saved(QDir(env.Export()).filePath(name), "BMP");
    if (saved.size() != card.size()) __builtin_trap();
  } else if (!exported.isEmpty()) {
    __builtin_trap();
  }
  // What the host does when the preview closes: its temporary pictures go.
  for (const QString& d : {env.Temp(), env.Export()}) {
    QDir(d).removeRecursively();
    QDir().mkpath(d);
  }
  return 0;
}
