// The search box's copy-data message (another window chooses an entry): any payload and any
// number is taken without fault; an entry is chosen only for a row number in range or a text
// equal to an entry's (GBK bytes, case ignored), and then the box shows that entry; and the box
// keeps its memory over any number of rounds.
#include <QApplication>
#include <QWidget>
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/hv_Text.h"
#include "input/f_IntelligentSearch.h"
#include "input/f_IntelligentSearchPop.h"
#include "platform/win/hv_Win.h"

namespace {

const QString kEntries[] = {QStringLiteral("张三[01]"), QStringLiteral("李四"), QStringLiteral("zsan"),
                            QStringLiteral("王五"), QStringLiteral("赵四"), QStringLiteral("Lisa")};

struct Env {
  int argc = 1;
  char name[8] = "fuzz";
  char* argv[2] = {name, nullptr};
  int chosen = 0;
  Env() {
    // The offscreen platform warns on every show of the drop-down (no raise, no keyboard grab):
    // two lines an input, hundreds of megabytes of log in a run.
    static const QtMessageHandler previous = qInstallMessageHandler(nullptr);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
      if (!text.startsWith(QLatin1String("This plugin does not support"))) previous(type, context, text);
    });
    qputenv("QT_QPA_PLATFORM", "offscreen");
    app = std::make_unique<QApplication>(argc, argv);
    window = std::make_unique<QWidget>();
    window->resize(420, 300);
    box = new TIntelligentSearch(window.get());
    box->setGeometry(20, 20, 204, 32);
    for (const QString& e : kEntries) box->AddItem(e, QString(), nullptr);
    box->OnCompleteSelect = [this](TIntelligentSearch*, void*) { ++chosen; };
    window->show();
  }
  std::unique_ptr<QApplication> app;
  std::unique_ptr<QWidget> window;
  TIntelligentSearch* box = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Never destroyed: at exit Qt SQL and Widgets tear down their globals before a static app would go.
  static Env& env = *new Env;
  // The first byte picks the number: 0 (by text), a row number around the range, or a huge one.
  const uint8_t pick = size ? data[0] : 0;
  const uintptr_t number = pick < 0xF0 ? uintptr_t(pick % 9) : ~uintptr_t(0) - pick;
  const QByteArray payload(reinterpret_cast<const char*>(data) + (size ? 1 : 0), qsizetype(size ? size - 1 : 0));

  env.box->SetText(QString());
  env.box->DropDown();
  env.chosen = 0;
  hvwin::CopyDataStruct cds{number, uint32_t(payload.size()), payload.constData()};
  const intptr_t r = hvwin::SendMessage(hvwin::HandleOf(env.box), hvwin::WM_COPYDATA, 0, reinterpret_cast<intptr_t>(&cds));

  QString expected;
  if (number == 0) {
    const QString wanted = hv::FromGbk(payload);
    for (const QString& e : kEntries)
      if (e.compare(wanted, Qt::CaseInsensitive) == 0) {
        expected = e;
        break;
      }
  } else if (number <= std::size(kEntries)) {
    expected = kEntries[number - 1];
  }
  if ((r != 0) != !expected.isEmpty()) __builtin_trap();
  if (env.chosen != (expected.isEmpty() ? 0 : 1)) __builtin_trap();
  if (!expected.isEmpty() && env.box->Text() != expected) __builtin_trap();
  env.box->Pop()->CloseUp();
  // Deliver what the cycle queued, as the event loop would before the next message: every show
  // and hide of the drop-down queues the platform's expose and enter events and the widgets'
  // deferred updates, and Qt frees them only on delivery (about 1 KB a cycle otherwise).
  QCoreApplication::processEvents();
  return 0;
}
