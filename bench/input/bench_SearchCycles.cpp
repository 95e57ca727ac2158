// Resident memory of the search box over many drop-down / copy-data / close cycles, the way
// another window chooses entries in turn: drop down, choose by row number or by text, close.
// Prints VmRSS at every tenth of the run; a flat column is what should be seen.
//
//   QT_QPA_PLATFORM=offscreen bench_search_cycles [CYCLES=100000] [--no-events]
//
// Between two cycles the events the cycle caused are delivered, as the event loop does between
// two messages. --no-events leaves them queued (a caller that never returns to the event loop):
// every show and hide of the drop-down then adds the platform's expose and enter events and the
// widgets' deferred updates to Qt's queues, which only the event loop empties.
#include <QApplication>
#include <QFile>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/hv_Text.h"
#include "input/f_IntelligentSearch.h"
#include "input/f_IntelligentSearchPop.h"
#include "platform/win/hv_Win.h"

namespace {
long RssKb() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
  return -1;
}
}  // namespace

int main(int argc, char** argv) {
  long cycles = 100000;
  bool deliver = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-events") == 0) deliver = false;
    else cycles = std::max(1L, std::strtol(argv[i], nullptr, 10));
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The offscreen platform warns on every show of a pop-up (no raise, no keyboard grab).
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  QApplication app(argc, argv);
  QWidget window;
  window.resize(420, 300);
  auto* box = new TIntelligentSearch(&window);
  box->setGeometry(20, 20, 204, 32);
  const QString entries[] = {QStringLiteral("张三[01]"), QStringLiteral("李四"), QStringLiteral("zsan"),
                             QStringLiteral("王五"), QStringLiteral("赵四"), QStringLiteral("Lisa")};
  for (const QString& e : entries) box->AddItem(e, QString(), nullptr);
  long chosen = 0;
  box->OnCompleteSelect = [&](TIntelligentSearch*, void*) { ++chosen; };
  window.show();
  QCoreApplication::processEvents();
  const QByteArray byText = hv::ToGbk(QStringLiteral("王五"));

  std::printf("%s, %ld cycles\n", deliver ? "events delivered after each cycle" : "events left queued", cycles);
  std::printf("%10s %10s\n", "cycles", "rss_kb");
  std::printf("%10d %10ld\n", 0, RssKb());
  for (long i = 1; i <= cycles; ++i) {
    box->SetText(QString());
    box->DropDown();
    // Every third cycle by text, else by row number (now and then one past the end: no choice).
    const bool text = i % 3 == 0;
    const uintptr_t number = text ? 0 : uintptr_t(1 + i % 7);
    hvwin::CopyDataStruct cds{number, uint32_t(text ? byText.size() : 0), text ? byText.constData() : nullptr};
    hvwin::SendMessage(hvwin::HandleOf(box), hvwin::WM_COPYDATA, 0, reinterpret_cast<intptr_t>(&cds));
    box->Pop()->CloseUp();
    if (deliver) QCoreApplication::processEvents();
    if (i % std::max(1L, cycles / 10) == 0) std::printf("%10ld %10ld\n", i, RssKb());
  }
  std::printf("chosen %ld times in %ld cycles\n", chosen, cycles);
  return 0;
}
