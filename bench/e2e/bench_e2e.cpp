// End to end: what a user waits for, with the built module loaded through its six exports on a
// substitute-host database on disk, as hvhost drives it.
//
// Every run is a fresh process (cold caches of the module, Qt and SQLite's page cache of the
// connection), so first-time costs count; the parent runs the children, takes the median per
// figure and prints one table per size and a scaling table. See bench/README.md.
#include <dlfcn.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QThread>
#include <QAbstractItemView>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

// compare.sh builds this program against older trees too, from before the exports' header moved.
#if __has_include("host/hvScjyPayTaxReceiptsView.h")
#include "host/hvScjyPayTaxReceiptsView.h"
#else
#include "entry/module/hvScjyPayTaxReceiptsView.h"
#endif
#include "host/hv_HostContracts.h"
#include "hostsim/HostSim.h"
#include "platform/vlist/hv_VirtualList.h"
#include "platform/win/hv_Win.h"

namespace {

struct ViewDef {
  const char* code;
  const char* name;
  bool loadsOnOpen;
};
const ViewDef kViews[] = {{"15-01-00-00", "agreement", true},
                          {"15-02-00-00", "bank", true},
                          {"15-03-00-00", "records", false},
                          {"15-04-00-00", "card", true},
                          {"15-05-00-00", "scan", true}};

double Ms(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

// Every run works on one fixed day, so that the demo data, the default period and therefore the
// rows are the same whenever and wherever it runs. The parent hands it to its children in
// HV_BENCH_TODAY.
QDate BenchToday() {
  const QDate d = QDate::fromString(qEnvironmentVariable("HV_BENCH_TODAY"), Qt::ISODate);
  return d.isValid() ? d : QDate(2026, 12, 20);
}
// Trees from before the substitute host had a clock of its own have no SetToday; compare.sh
// builds this program against them too.
template <class S>
constexpr bool kHasClock = requires(S& s) { s.SetToday(QDate()); };
constexpr bool kHostHasClock = kHasClock<hostsim::HostSim>;
template <class S>
void PinToday(S& sim, const QDate& day) {
  if constexpr (kHasClock<S>) sim.SetToday(day);
}
// The period the views open on, stored with the data so that a tree that reads it sees the same
// one: January to the end of the latest quarter finished before the day.
void StoreDefaultPeriod(hostsim::HostSim& sim, const QDate& today) {
  const QDate lastEnd = QDate(today.year(), (today.month() - 1) / 3 * 3 + 1, 1).addDays(-1);
  sim.SetDefaultPeriod(QStringLiteral("%1-01").arg(lastEnd.year()), lastEnd.toString(QStringLiteral("yyyy-MM")));
}

int Clicks() { return std::max(1, qEnvironmentVariableIntValue("HV_BENCH_CLICKS")); }

// The cores this process may run on, as "2,3".
QString AffinityText() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return QStringLiteral("?");
  QStringList cores;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &set)) cores << QString::number(c);
  return cores.join(QLatin1Char(','));
}

// Times every repaint of a window as the event loop does it (the update request that paints the
// dirty widgets into the backing store), so that the first paint after a load is measured as a
// user meets it, not as a separate grab.
class TBenchApp : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::UpdateRequest || !o->isWidgetType() || !static_cast<QWidget*>(o)->isWindow())
      return QApplication::notify(o, e);
    QElapsedTimer t;
    t.start();
    const bool r = QApplication::notify(o, e);
    lastPaintMs = Ms(t);
    ++paints;
    return r;
  }
  static TBenchApp* Get() { return static_cast<TBenchApp*>(qApp); }
  double lastPaintMs = 0;
  int paints = 0;
};

// One figure of a child: "R<TAB>name<TAB>value" on stdout, read by the parent.
void Report(const QString& name, double value) {
  std::printf("R\t%s\t%.4f\n", name.toUtf8().constData(), value);
  std::fflush(stdout);
}

void Fail(const QString& what) {
  std::fprintf(stderr, "bench_e2e: %s\n", what.toUtf8().constData());
  std::fflush(stderr);
  std::_Exit(3);
}

// ------------------------------------------------------------------------------ child: module

class ModuleRun {
 public:
  ModuleRun(const QString& db, const QString& module, const QString& work) : work_(work) {
    sim_ = hostsim::HostSim::Create(db);
    if (!sim_->DatabaseError().isEmpty()) Fail(QStringLiteral("database: ") + sim_->DatabaseError());
    PinToday(*sim_, BenchToday());
    QDir().mkpath(work + QStringLiteral("/app"));
    QDir().mkpath(work + QStringLiteral("/files"));
    sim_->SetAppDir(work + QStringLiteral("/app/"));
    sim_->SetTempDir(work + QStringLiteral("/files/"));
    sim_->SetUserConfigFile(work + QStringLiteral("/userconfig.ini"));
    sim_->SetInteractive(false);
    sim_->Publish();

    window_ = std::make_unique<QWidget>();
    window_->resize(1360, 860);
    container_ = new QWidget(window_.get());
    container_->setGeometry(0, 0, 1360, 860);
    window_->show();
    QCoreApplication::processEvents();

    lib_ = dlopen(QFile::encodeName(module).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!lib_) Fail(QStringLiteral("dlopen: ") + QString::fromLocal8Bit(dlerror()));
    auto sym = [this](const char* name) {
      void* p = dlsym(lib_, name);
      if (!p) Fail(QStringLiteral("missing export ") + QLatin1String(name));
      return p;
    };
    showView_ = reinterpret_cast<HvShowViewFn>(sym("ShowScjyPayTaxReceiptsView"));
    auto setAppHandle = reinterpret_cast<HvSetAppHandleFn>(sym("SetAppHandle_50F165E61988"));
    auto setFactory = reinterpret_cast<HvSetServiceFactoryFn>(sym("SetServiceFactory_50F165E61988"));
    auto servicesInit = reinterpret_cast<HvServicesInitFn>(sym("ServicesInit_50F165E61988"));
    servicesFinal_ = reinterpret_cast<HvServicesFinalFn>(sym("ServicesFinal_50F165E61988"));
    sym("GetServiceClass_50F165E61988");
    setAppHandle(hvwin::HandleOf(window_.get()));
    setFactory(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(sim_->Factory().get())));
    Dl_info info{};
    QString service;
    if (dladdr(reinterpret_cast<void*>(&hostsim::GenerateDemoData), &info) && info.dli_fname)
      service = QFileInfo(QFile::decodeName(info.dli_fname)).absoluteFilePath();
    const std::u16string config = (QStringLiteral("SERVICEDLL=") + service).toStdU16String();
    servicesInit(config.c_str());
  }
  ~ModuleRun() {
    CloseView();
    QCoreApplication::processEvents();
    servicesFinal_();
    sim_->ReleaseServices();
    // The module stays mapped: the process ends right after, and Qt may still hold its objects.
    sim_->Unpublish();
  }

  hostsim::HostSim& Sim() { return *sim_; }
  QWidget* View() const { return view_; }
  hvvl::TVirtualList* List() const { return view_ ? view_->findChild<hvvl::TVirtualList*>() : nullptr; }

  // Opens a view as hvhost does (ShowView with the container, then the embedding message) and
  // processes events until its first load cycle has run. Milliseconds.
  double OpenView(const ViewDef& v) {
    CloseView();
    const int before = QueryCount(v);
    QElapsedTimer t;
    t.start();
    const int32_t h = showView_(static_cast<int32_t>(hvwin::HandleOf(container_)), v.code, 0);
    if (h == -1) Fail(QStringLiteral("ShowView refused ") + QLatin1String(v.code));
    view_ = hvwin::WidgetOf(static_cast<hvwin::HWND32>(h));
    if (!view_) Fail(QStringLiteral("no view widget"));
    struct {
      int32_t w, h;
    } size{1360, 860};
    hvwin::SendMessage(static_cast<hvwin::HWND32>(h), hvwin::EmbedView, reinterpret_cast<intptr_t>(&size),
                       static_cast<intptr_t>(hvwin::HandleOf(container_)));
    view_->show();
    if (v.loadsOnOpen) WaitLoaded(v, before, true);
    else QCoreApplication::processEvents();
    return Ms(t);
  }

  // A click on 查询 until the load timer has run the load and the rows are in the grid.
  // mustAsk: the load has to ask the host (the tax-due views always do; the records view keeps a
  // list that covers the same condition and shows it again).
  double Query(const ViewDef& v, bool mustAsk = true) {
    auto* query = view_->findChild<QAbstractButton*>(QStringLiteral("btnQuery"));
    if (!query) Fail(QStringLiteral("no 查询 button"));
    const int before = QueryCount(v);
    QElapsedTimer t;
    t.start();
    query->click();
    WaitLoaded(v, before, mustAsk);
    return Ms(t);
  }

  // Until the event loop has nothing left to do: whatever a load put off until after its paint
  // is done by then.
  static void Settle() {
    QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance();
    QElapsedTimer t;
    t.start();
    for (int quiet = 0; quiet < 2 && t.elapsed() < 600000;) quiet = d->processEvents(QEventLoop::AllEvents) ? 0 : quiet + 1;
  }

  // The first paint of the whole view after a load.
  double Paint() {
    QElapsedTimer t;
    t.start();
    const QPixmap p = view_->grab();
    const double ms = Ms(t);
    if (p.isNull()) Fail(QStringLiteral("grab failed"));
    return ms;
  }

  void CloseView() {
    if (!view_) return;
    delete view_;
    view_ = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }

 private:
  int QueryCount(const ViewDef& v) const {
    return sim_->CountCalls(v.loadsOnOpen ? QStringLiteral("QueryTaxPayItems") : QStringLiteral("QueryPaymentRecords"));
  }
  // Until the load timer has run the load, and then until the window has been repainted once
  // with the rows (the paint's own time in firstPaintMs).
  void WaitLoaded(const ViewDef& v, int before, bool mustAsk) {
    QTimer* timer = view_->findChild<QTimer*>(QStringLiteral("tmrLoadData"));
    const bool armed = timer && timer->isActive();
    QElapsedTimer t;
    t.start();
    for (;;) {
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      const bool cycleDone = !(timer && timer->isActive());
      if (QueryCount(v) > before && cycleDone) break;
      if (armed && cycleDone) {
        if (mustAsk) Fail(QStringLiteral("the load did not ask the host: ") + QLatin1String(v.code));
        break;
      }
      if (t.elapsed() > 600000) Fail(QStringLiteral("no load within 10 minutes: ") + QLatin1String(v.code));
      if (!(timer && timer->isActive()) && QueryCount(v) == before && t.elapsed() > 5000)
        Fail(QStringLiteral("the view did not start a load: ") + QLatin1String(v.code));
      QThread::usleep(200);
    }
    firstPaintMs = -1;
    PerfControl("enable");
    // Until the repaint, or until the event loop is idle without one (a load that changed
    // nothing, as the records view's second 查询 of the same condition, paints nothing).
    const int paints = TBenchApp::Get()->paints;
    QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance();
    QElapsedTimer p;
    p.start();
    for (int quiet = 0; TBenchApp::Get()->paints == paints && quiet < 2 && p.elapsed() < 2000;)
      quiet = d->processEvents(QEventLoop::AllEvents) ? 0 : quiet + 1;
    if (TBenchApp::Get()->paints != paints) firstPaintMs = TBenchApp::Get()->lastPaintMs;
    else if (mustAsk) Fail(QStringLiteral("no repaint after the load of ") + QLatin1String(v.code));
    PerfControl("disable");
  }

  // With HV_BENCH_PERF_CTL=FIFO (perf record --control=fifo:FIFO --delay=-1), only the first
  // repaints after a load are sampled.
  static void PerfControl(const char* command) {
    static const QByteArray path = qgetenv("HV_BENCH_PERF_CTL");
    if (path.isEmpty()) return;
    if (FILE* f = std::fopen(path.constData(), "w")) {
      std::fputs(command, f);
      std::fputs("\n", f);
      std::fclose(f);
    }
  }

 public:
  double firstPaintMs = -1;

 private:
  QString work_;
  std::unique_ptr<hostsim::HostSim> sim_;
  std::unique_ptr<QWidget> window_;
  QWidget* container_ = nullptr;
  QWidget* view_ = nullptr;
  void* lib_ = nullptr;
  HvShowViewFn showView_ = nullptr;
  HvServicesFinalFn servicesFinal_ = nullptr;
};

long PeakRssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// The design's font mapped to the installed CJK families, as hvhost does.
void SetUpFonts() {
  const QStringList installed = QFontDatabase::families();
  QStringList subs;
  for (const char* w : {"Noto Sans CJK SC", "Noto Sans SC", "Source Han Sans SC", "WenQuanYi Micro Hei", "WenQuanYi Zen Hei",
                        "Droid Sans Fallback", "AR PL UMing CN"})
    if (installed.contains(QString::fromUtf8(w), Qt::CaseInsensitive)) subs << QString::fromUtf8(w);
  if (!subs.isEmpty())
    for (const char* name : {"Microsoft YaHei", "微软雅黑"}) QFont::insertSubstitutions(QString::fromUtf8(name), subs);
  QFont font = QApplication::font();
  font.setFamilies({QStringLiteral("Microsoft YaHei"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei")});
  font.setPixelSize(14);
  QApplication::setFont(font);
}

// A fingerprint of what a grid shows, as a number the parent can compare: its row count and the
// text of every column of up to 2,000 rows spread evenly over it (the first and last included),
// in order. Two trees, or two loads, that show the same rows give the same number.
double RowsDigest(hvvl::TVirtualList* list) {
  if (!list) return -1;
  const int n = list->RootNodeCount();
  const int sample = std::min(n, 2000);
  QCryptographicHash h(QCryptographicHash::Sha1);
  h.addData(QByteArray::number(n));
  for (int i = 0; i < sample; ++i) {
    const int row = sample == 1 ? 0 : int(qint64(i) * (n - 1) / (sample - 1));
    QString line = QString::number(row);
    for (int c = 0; c < list->ColumnCount(); ++c) line += QLatin1Char('\t') + list->GetText(row, c);
    h.addData(line.toUtf8() + '\n');
  }
  const QByteArray r = h.result();
  quint64 v = 0;
  for (int i = 0; i < 6; ++i) v = (v << 8) | quint8(r[i]);  // 48 bits: exact in a double
  return double(v);
}

// One key as a user types it into a field: an ASCII key as a key press and release, any other
// character as the input method delivers it (a commit).
void TypeKey(QWidget* field, QChar ch) {
  if (ch.unicode() >= 0x20 && ch.unicode() < 0x7f) {
    QTest::keyClick(field, char(ch.unicode()));
    return;
  }
  QInputMethodEvent commit;
  commit.setCommitString(QString(ch));
  QCoreApplication::sendEvent(field, &commit);
}

double MedianOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Views: open, paint, 查询 clicked again and again, paint; the records view's export and search
// keystrokes.
int ChildViews(const QString& db, const QString& module) {
  QTemporaryDir work;
  ModuleRun run(db, module, work.path());
  // HV_BENCH_VIEWS=records,agreement limits a child to those views (for profiling one of them).
  const QStringList only = qEnvironmentVariable("HV_BENCH_VIEWS").split(QLatin1Char(','), Qt::SkipEmptyParts);
  for (const ViewDef& v : kViews) {
    const QString n = QLatin1String(v.name);
    if (!only.isEmpty() && !only.contains(n)) continue;
    // Each until the rows are shown: load and the first repaint; the repaint alone as
    // *_first_paint, and a grab of the whole view afterwards as *_grab.
    Report(n + QStringLiteral(".open"), run.OpenView(v));
    if (v.loadsOnOpen) {
      Report(n + QStringLiteral(".open_first_paint"), run.firstPaintMs);
      Report(n + QStringLiteral(".open_grab"), run.Paint());
    }
    // 查询 clicked again and again, each click after the last one's work is done (the event
    // loop idle), as a user clicks: the first, the median and the last, and each click's paint.
    std::vector<double> queries, paints, idles;
    double rows = -1, digest = -1;
    const int clicks = Clicks();
    for (int k = 0; k < clicks; ++k) {
      QElapsedTimer sinceClick;
      sinceClick.start();
      queries.push_back(run.Query(v, v.loadsOnOpen || k == 0));
      paints.push_back(run.firstPaintMs);
      ModuleRun::Settle();
      idles.push_back(Ms(sinceClick));
      const double r = run.List() ? run.List()->RootNodeCount() : -1;
      if (r <= 0) Fail(QStringLiteral("no rows after 查询 in ") + n);
      if (k == 0) {
        rows = r;
        digest = RowsDigest(run.List());
        Report(n + QStringLiteral(".query_grab"), run.Paint());
      } else if (k == clicks - 1 && (r != rows || RowsDigest(run.List()) != digest)) {
        Fail(QStringLiteral("other rows after the last 查询 than after the first in ") + n);
      }
    }
    Report(n + QStringLiteral(".query"), queries.front());
    Report(n + QStringLiteral(".query_median"), MedianOf(queries));
    Report(n + QStringLiteral(".query_last"), queries.back());
    Report(n + QStringLiteral(".query_first_paint"), paints.front());
    Report(n + QStringLiteral(".query_first_paint_max"), *std::max_element(paints.begin(), paints.end()));  // -1: none
    Report(n + QStringLiteral(".query_until_idle"), MedianOf(idles));
    Report(n + QStringLiteral(".rows"), rows);
    Report(n + QStringLiteral(".digest"), digest);
    if (v.loadsOnOpen) continue;

    // Export of every row, the save dialog answered at once; timed from the answer.
    auto* exportButton = run.View()->findChild<QAbstractButton*>(QStringLiteral("btnExport"));
    if (!exportButton || !exportButton->isEnabled()) Fail(QStringLiteral("export not possible"));
    const QString xls = work.filePath(QStringLiteral("records.xls"));
    QElapsedTimer sinceAnswer;
    QTimer answer;
    answer.setInterval(0);
    QObject::connect(&answer, &QTimer::timeout, [&] {
      auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dlg) return;
      answer.stop();
      dlg->selectFile(xls);
      sinceAnswer.start();
      QMetaObject::invokeMethod(dlg, "done", Qt::QueuedConnection, Q_ARG(int, QDialog::Accepted));
    });
    answer.start();
    const int exportsBefore = run.Sim().CountCalls(QStringLiteral("ExportPaymentRecords"));
    exportButton->click();
    QCoreApplication::processEvents();
    const double exportMs = sinceAnswer.isValid() ? Ms(sinceAnswer) : -1;
    if (run.Sim().CountCalls(QStringLiteral("ExportPaymentRecords")) != exportsBefore + 1 || !QFileInfo(xls).size())
      Fail(QStringLiteral("the export did not write ") + xls);
    Report(QStringLiteral("records.export"), exportMs);

    // Keystrokes in the two search boxes, each changing the matches: short pieces from the
    // middle of different entries' texts. The box is opened with a click, as a user does.
    for (const char* boxName : {"edtZZHM", "edtXM"}) {
      auto* box = run.View()->findChild<QWidget*>(QLatin1String(boxName));
      if (!box) Fail(QStringLiteral("no search box ") + QLatin1String(boxName));
      QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(20, box->height() / 2));
      QCoreApplication::processEvents();
      QWidget* pop = nullptr;
      for (QWidget* w : QApplication::allWidgets())
        if (w->isVisible() && QLatin1String(w->metaObject()->className()) == QLatin1String("Tfrm_IntelligentSearchPop")) pop = w;
      if (!pop) Fail(QStringLiteral("the drop-down did not open"));
      auto* edit = pop->findChild<QLineEdit*>();
      auto* listView = pop->findChild<QAbstractItemView*>(QStringLiteral("lstListView"));
      if (!edit || !listView) Fail(QStringLiteral("the drop-down has no field or list"));
      QStringList texts;
      for (int r = 0; r < listView->model()->rowCount(); ++r) texts << listView->model()->index(r, 0).data().toString();
      if (texts.isEmpty()) Fail(QStringLiteral("no entries in ") + QLatin1String(boxName));
      std::vector<double> keys, fills;
      QString last;
      for (int k = 0; k < 24; ++k) {
        const QString text = texts[(k * 7919 + 13) % texts.size()];
        const bool digits = text.size() > 12;
        QString q = digits ? text.mid(6 + k % 8, 3 + k % 2) : text.mid(k % std::max<qsizetype>(1, text.size() - 1), 1);
        if (q == last || q.trimmed().isEmpty()) q = text.left(2);
        // The last text replaced as a user does it: select all, then type the new one key by
        // key; every key (the filter, the refill and the list's paint) is one figure.
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        for (const QChar ch : q) {
          QElapsedTimer t;
          t.start();
          TypeKey(edit, ch);
          const double filled = Ms(t);
          listView->viewport()->repaint();
          keys.push_back(Ms(t));
          fills.push_back(filled);
        }
        if (edit->text() != q) Fail(QStringLiteral("typing gave \"%1\" instead of \"%2\"").arg(edit->text(), q));
        last = q;
      }
      std::sort(keys.begin(), keys.end());
      std::sort(fills.begin(), fills.end());
      const QString n = QStringLiteral("search.") + QLatin1String(boxName);
      // A keystroke: filtering and refilling the list, then painting it.
      Report(n + QStringLiteral(".key_median"), keys[keys.size() / 2]);
      Report(n + QStringLiteral(".key_max"), keys.back());
      Report(n + QStringLiteral(".fill_median"), fills[fills.size() / 2]);
      pop->hide();
      QCoreApplication::processEvents();
    }
  }
  run.CloseView();
  Report(QStringLiteral("peak_rss_mb"), double(PeakRssKb()) / 1024.0);
  return 0;
}

// The records view: a fresh load per column, then the first click on that column's header.
int ChildSorts(const QString& db, const QString& module, int onlyColumn) {
  QTemporaryDir work;
  ModuleRun run(db, module, work.path());
  const ViewDef& records = kViews[2];
  run.OpenView(records);
  run.Query(records);
  const int columns = run.List()->ColumnCount();
  for (int c = 0; c < columns; ++c) {
    if (onlyColumn >= 0 && c != onlyColumn) continue;
    if (c > 0 || onlyColumn >= 0) {
      run.OpenView(records);
      run.Query(records);
    }
    hvvl::TVirtualList* list = run.List();
    const hvvl::TVLColumn& col = list->Column(c);
    if (!col.visible || !col.clickable || col.width <= 0 || list->ColumnLeft(c) < 0) continue;
    const int sortBefore = list->SortColumn();
    const QPoint at(list->ColumnLeft(c) + col.width / 2, list->HeaderHeight() / 2);
    if (at.x() >= list->width()) continue;  // off screen: a user would scroll first
    QElapsedTimer t;
    t.start();
    QTest::mouseClick(list, Qt::LeftButton, Qt::NoModifier, at);
    QCoreApplication::processEvents();
    const double ms = Ms(t);
    t.restart();
    list->repaint();
    const double paintMs = Ms(t);
    if (list->SortColumn() == sortBefore && sortBefore != c) continue;  // not sortable
    const QString n = QStringLiteral("records.sort.%1.%2").arg(c, 2, 10, QLatin1Char('0')).arg(col.caption);
    Report(n, ms);
    Report(n + QStringLiteral(".paint"), paintMs);
  }
  return 0;
}

// The floors of a tax-due 查询 on the same data (the bank, card and scan views' condition: every
// report type, the default period, what is still to pay): SQLite alone reading the rows the
// host reads (the records with their persons' names, then the arrears in key order), without
// and with a text copy of every text column; and the host alone making the records and their
// arrears through its manager, three times in a row (the first and the last), without the
// module or a grid.
int ChildFloor(const QString& db) {
  QString from, to;
  int agent = 1;
  {
    sqlite3* h = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(db).constData(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) Fail(QStringLiteral("open"));
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(h, "SELECT value FROM settings WHERE key = 'current_agent'", -1, &q, nullptr);
    if (q && sqlite3_step(q) == SQLITE_ROW) agent = sqlite3_column_int(q, 0);
    sqlite3_finalize(q);
    sqlite3_prepare_v2(h, "SELECT start, end FROM default_periods WHERE agent_id = ?", -1, &q, nullptr);
    sqlite3_bind_int(q, 1, agent);
    if (q && sqlite3_step(q) == SQLITE_ROW) {
      from = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q, 0))) + QStringLiteral("-01");
      to = QDate::fromString(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q, 1))) + QStringLiteral("-01"),
                             Qt::ISODate)
               .addMonths(1)
               .addDays(-1)
               .toString(Qt::ISODate);
    }
    sqlite3_finalize(q);
    if (from.isEmpty()) Fail(QStringLiteral("no default period stored"));
    for (bool copies : {false, true}) {
      QElapsedTimer t;
      t.start();
      qint64 rows = 0, bytes = 0;
      const auto read = [&](const char* sql, bool bind) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(h, sql, -1, &s, nullptr) != SQLITE_OK) Fail(QString::fromUtf8(sqlite3_errmsg(h)));
        if (bind) {
          const QByteArray f = from.toUtf8(), e = to.toUtf8();
          sqlite3_bind_int(s, 1, agent);
          sqlite3_bind_text(s, 2, f.constData(), int(f.size()), SQLITE_TRANSIENT);
          sqlite3_bind_text(s, 3, e.constData(), int(e.size()), SQLITE_TRANSIENT);
        }
        const int columns = sqlite3_column_count(s);
        while (sqlite3_step(s) == SQLITE_ROW) {
          ++rows;
          for (int c = 0; c < columns; ++c) {
            if (sqlite3_column_type(s, c) != SQLITE_TEXT) {
              bytes += sqlite3_column_int64(s, c) & 1;
              continue;
            }
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
            const int n = sqlite3_column_bytes(s, c);
            if (copies && n > 0) bytes += QString::fromUtf8(p, n).size();
            else bytes += n;
          }
        }
        sqlite3_finalize(s);
      };
      read("SELECT t.key, t.person_key, IFNULL(p.name, ''), t.period_from, t.period_to, t.report_type, t.decl_type, t.status,"
           " t.pay_way, t.pay_group, t.agreement_key, t.jsyy_dm, t.jsyy_bz, t.tqjn_bz, t.pay_feedback, t.qr_data"
           " FROM tax_items t LEFT JOIN persons p ON p.key = t.person_key WHERE t.agent_id = ? AND t.period_from >= ?"
           " AND t.period_to <= ? AND t.status <> 1 ORDER BY t.seq",
           true);
      read("SELECT item_key, id, group_key, parent_key, deadline, tax, late_fee, status, deferred_until FROM arrears"
           " ORDER BY item_key, seq, id",
           false);
      Report(copies ? QStringLiteral("floor.sqlite_strings") : QStringLiteral("floor.sqlite_read"), Ms(t));
      if (bytes < 0) Fail(QStringLiteral("?"));
    }
    sqlite3_close(h);
  }
  auto sim = hostsim::HostSim::Create(db);
  if (!sim->DatabaseError().isEmpty()) Fail(sim->DatabaseError());
  PinToday(*sim, BenchToday());
  sim->Publish();
  {
    HvPtr<IInterface> svc;
    sim->Factory()->CreateService(u"{CBEED2B9-B0FB-4C57-9B38-74DB4493E08E}", ISCJYTaxPayManager::IID, svc);
    HvPtr<ISCJYTaxPayManager> mgr = HvQuery<ISCJYTaxPayManager>(svc.get());
    if (!mgr) Fail(QStringLiteral("no payment manager"));
    HvPtr<ISCJYTaxPayItems> items;
    std::vector<double> builds;
    for (int k = 0; k < 3; ++k) {
      HvPtr<ISCJYTaxPayCondition> cond = mgr->CreateCondition();
      cond->SetBBLB(0);
      cond->SetSKSSQQ(from.toStdU16String());
      cond->SetSKSSQZ(to.toStdU16String());
      QElapsedTimer t;
      t.start();
      HvPtr<ISCJYTaxPayItems> fresh;  // as the views now pass it; the previous result goes after
      if (mgr->QueryTaxPayItems(fresh, cond.get(), nullptr) == -1 || !fresh) Fail(QStringLiteral("query failed"));
      mgr->FetchQSXX(fresh.get(), nullptr);
      builds.push_back(Ms(t));
      if (fresh->GetCount() == 0) Fail(QStringLiteral("the host made no records"));
      items = fresh;
    }
    Report(QStringLiteral("floor.host_build"), builds.front());
    Report(QStringLiteral("floor.host_build_last"), builds.back());
  }
  sim->ReleaseServices();
  sim->Unpublish();
  return 0;
}

int ChildGenerate(const QString& path, int persons) {
  QFile::remove(path);
  QElapsedTimer t;
  t.start();
  {
    auto sim = hostsim::HostSim::Create(path);
    if (!sim->DatabaseError().isEmpty()) Fail(sim->DatabaseError());
    PinToday(*sim, BenchToday());
    if (!hostsim::GenerateDemoData(*sim, persons)) Fail(QStringLiteral("demo generation failed"));
    // The period the views open on, the same in every tree that reads the file (one row).
    StoreDefaultPeriod(*sim, BenchToday());
  }
  Report(QStringLiteral("demo_generation"), Ms(t));
  return 0;
}

// ------------------------------------------------------------------------------ parent

struct Options {
  std::vector<int> sizes{1000, 10000, 100000};
  std::map<int, int> runs{{1000, 5}, {10000, 5}, {100000, 3}, {1000000, 1}};
  QString cache;
  QString module;
  QString hvhost;
  QString tsv;
  QStringList skip;  // "views", "sorts", "floor", "gen", "hvhost"
  bool prepareOnly = false;
};

using Samples = std::map<QString, std::vector<double>>;

// wrap: a program the child runs under (faketime and its arguments), or nothing.
bool RunChild(const QStringList& args, Samples& into, const QStringList& wrap = {}, int timeoutMs = 3600000) {
  QProcess p;
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  if (wrap.isEmpty()) p.start(QCoreApplication::applicationFilePath(), args);
  else p.start(wrap.front(), wrap.mid(1) + QStringList{QCoreApplication::applicationFilePath()} + args);
  if (!p.waitForFinished(timeoutMs)) {
    p.kill();
    p.waitForFinished();
    std::fprintf(stderr, "child timed out: %s\n", args.join(' ').toUtf8().constData());
    return false;
  }
  const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'));
  for (const QString& l : lines) {
    const QStringList f = l.split(QLatin1Char('\t'));
    if (f.size() == 3 && f[0] == QLatin1String("R")) into[f[1]].push_back(f[2].toDouble());
  }
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    std::fprintf(stderr, "child failed (%d): %s\n", p.exitCode(), args.join(' ').toUtf8().constData());
    return false;
  }
  return true;
}

// A tree without the host's clock generates its demo data on the machine's date: its generation
// child runs under faketime, set to the same day (the monotonic clock, which times it, left
// alone). Empty when the tree has the clock, or when faketime is missing (then said).
QStringList GenerationWrap() {
  if (kHostHasClock) return {};
  const QString faketime = QStandardPaths::findExecutable(QStringLiteral("faketime"));
  if (faketime.isEmpty()) {
    std::fprintf(stderr, "no faketime: this tree generates its demo data on the machine's date\n");
    return {};
  }
  qputenv("FAKETIME_DONT_FAKE_MONOTONIC", "1");
  return {faketime, QStringLiteral("-f"), QStringLiteral("@%1 12:00:00").arg(BenchToday().toString(Qt::ISODate))};
}

// hvhost until the first view is shown: its screenshot mode writes "wrote <file>" once the first
// view has loaded (after 300 ms without host calls) and been grabbed.
double TimeHvhost(const QString& hvhost, const QString& db, const QString& module) {
  QTemporaryDir data, shots;
  QProcess p;
  QStringList args{QStringLiteral("--db"), db, QStringLiteral("--data-dir"), data.path(), QStringLiteral("--screenshot"),
                   shots.path()};
  if (!module.isEmpty()) args << QStringLiteral("--module") << module;
  // The hvhost of a tree with the host's clock takes the day; the default period is stored with
  // the data either way.
  if (kHostHasClock) args << QStringLiteral("--today") << BenchToday().toString(Qt::ISODate);
  QElapsedTimer t;
  t.start();
  p.start(hvhost, args);
  if (!p.waitForStarted(10000)) return -1;
  QByteArray out;
  double ms = -1;
  while (t.elapsed() < 600000) {
    if (!p.waitForReadyRead(600000 - int(t.elapsed()))) break;
    out += p.readAllStandardOutput();
    if (out.contains("wrote ")) {
      ms = Ms(t);
      break;
    }
  }
  p.kill();
  p.waitForFinished();
  return ms;
}

QString Format(double ms, const QString& name) {
  if (name.endsWith(QLatin1String(".digest"))) return ms < 0 ? QStringLiteral("-") : QString::number(quint64(ms), 16);
  if (ms < 0) return QStringLiteral("-");
  if (name.endsWith(QLatin1String(".rows"))) return QString::number(qint64(ms));
  if (name.endsWith(QLatin1String("_mb"))) return QString::number(ms, 'f', 0);
  if (ms >= 100) return QString::number(ms, 'f', 0);
  if (ms >= 10) return QString::number(ms, 'f', 1);
  return QString::number(ms, 'f', 2);
}

struct Spread {
  double min = -1, median = -1, max = -1;
};
Spread SpreadOf(const std::vector<double>& v) {
  if (v.empty()) return {};
  return {*std::min_element(v.begin(), v.end()), MedianOf(v), *std::max_element(v.begin(), v.end())};
}

int Parent(const Options& o) {
  QDir().mkpath(o.cache);
  std::map<int, std::map<QString, Spread>> figures;
  std::vector<QString> order;
  auto note = [&](const QString& n) {
    if (std::find(order.begin(), order.end(), n) == order.end()) order.push_back(n);
  };
  const QStringList genWrap = GenerationWrap();
  bool ok = true;
  for (int size : o.sizes) {
    const int runs = o.runs.count(size) ? o.runs.at(size) : 1;
    const QString db = QDir(o.cache).filePath(QStringLiteral("demo-%1.sqlite").arg(size));
    Samples s;
    if (!QFileInfo::exists(db)) {
      std::fprintf(stderr, "generating %d persons into %s\n", size, db.toUtf8().constData());
      Samples gen;
      if (!RunChild({QStringLiteral("--child-generate"), db + QStringLiteral(".part"), QString::number(size)}, gen, genWrap)) return 1;
      if (!QFile::rename(db + QStringLiteral(".part"), db)) {
        std::fprintf(stderr, "cannot store %s\n", db.toUtf8().constData());
        return 1;
      }
      for (const char* suffix : {".part-wal", ".part-shm"}) QFile::remove(db + QLatin1String(suffix));
      // The agreement view's first load downloads the agreements, which the host then keeps and
      // hands out with every later query: done once here, so that every measured run, of every
      // tree, starts from the same data.
      Samples warm;
      qputenv("HV_BENCH_VIEWS", "agreement");
      const QByteArray clicks = qgetenv("HV_BENCH_CLICKS");
      qputenv("HV_BENCH_CLICKS", "1");
      const bool warmed = RunChild({QStringLiteral("--child-views"), db, o.module}, warm);
      qunsetenv("HV_BENCH_VIEWS");
      qputenv("HV_BENCH_CLICKS", clicks);
      if (!warmed) return 1;
    }
    if (o.prepareOnly) continue;
    for (int r = 0; r < runs; ++r) {
      std::fprintf(stderr, "size %d run %d/%d\n", size, r + 1, runs);
      if (!o.skip.contains(QLatin1String("views")))
        ok = RunChild({QStringLiteral("--child-views"), db, o.module}, s) && ok;
      if (!o.skip.contains(QLatin1String("sorts")))
        ok = RunChild({QStringLiteral("--child-sorts"), db, o.module}, s) && ok;
      if (!o.skip.contains(QLatin1String("floor"))) ok = RunChild({QStringLiteral("--child-floor"), db}, s) && ok;
      if (!o.skip.contains(QLatin1String("hvhost")) && !o.hvhost.isEmpty())
        s[QStringLiteral("hvhost.first_view")].push_back(TimeHvhost(o.hvhost, db, o.module));
      if (!o.skip.contains(QLatin1String("gen")) && (size <= 100000 || r == 0)) {
        QTemporaryDir tmp(QDir(o.cache).filePath(QStringLiteral("gen-XXXXXX")));
        ok = RunChild({QStringLiteral("--child-generate"), tmp.filePath(QStringLiteral("demo.sqlite")), QString::number(size)}, s,
                      genWrap) &&
             ok;
      }
    }
    for (auto& [name, values] : s) {
      figures[size][name] = SpreadOf(values);
      note(name);
      // Every run of a size shows the same rows.
      if (name.endsWith(QLatin1String(".digest")) && figures[size][name].min != figures[size][name].max) {
        std::fprintf(stderr, "%s differs between the runs of %d persons\n", name.toUtf8().constData(), size);
        ok = false;
      }
    }
    // Per size as soon as it is done.
    std::printf("\n%d persons, %d runs, cores %s, day %s (ms; rows and MB as counted)\n", size, runs,
                AffinityText().toUtf8().constData(), BenchToday().toString(Qt::ISODate).toUtf8().constData());
    std::printf("  %-40s %12s %12s %12s\n", "figure", "min", "median", "max");
    for (const QString& n : order)
      if (figures[size].count(n)) {
        const Spread& f = figures[size][n];
        std::printf("  %-40s %12s %12s %12s\n", n.toUtf8().constData(), Format(f.min, n).toUtf8().constData(),
                    Format(f.median, n).toUtf8().constData(), Format(f.max, n).toUtf8().constData());
      }
    std::fflush(stdout);
  }
  if (o.prepareOnly) return 0;

  std::sort(order.begin(), order.end());
  std::printf("\nmedians, cores %s, day %s\n\n| figure |", AffinityText().toUtf8().constData(),
              BenchToday().toString(Qt::ISODate).toUtf8().constData());
  for (int size : o.sizes) std::printf(" %d |", size);
  std::printf("\n|---|");
  for (size_t i = 0; i < o.sizes.size(); ++i) std::printf("---:|");
  std::printf("\n");
  for (const QString& n : order) {
    std::printf("| %s |", n.toUtf8().constData());
    for (int size : o.sizes)
      std::printf(" %s |", figures[size].count(n) ? Format(figures[size][n].median, n).toUtf8().constData() : "-");
    std::printf("\n");
  }
  if (!o.tsv.isEmpty()) {
    // name, persons, median, min, max
    QFile f(o.tsv);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      QTextStream ts(&f);
      for (const QString& n : order)
        for (int size : o.sizes)
          if (figures[size].count(n)) {
            const Spread& v = figures[size][n];
            ts << n << '\t' << size << '\t' << QString::number(v.median, 'f', 4) << '\t' << QString::number(v.min, 'f', 4) << '\t'
               << QString::number(v.max, 'f', 4) << '\n';
          }
    }
  }
  return ok ? 0 : 1;
}

void Usage() {
  std::fputs(
      "bench_e2e [--sizes 1000,10000,100000] [--runs 1000:5,10000:5,100000:3] [--cache DIR]\n"
      "          [--module PATH] [--hvhost PATH] [--tsv FILE] [--skip views,sorts,floor,gen,hvhost]\n"
      "          [--today 2026-12-20] [--clicks 10] [--cores 2,3] [--prepare]\n",
      stderr);
}

bool PinCores(const QString& list) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (const QString& c : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    bool ok = false;
    const int n = c.trimmed().toInt(&ok);
    if (!ok || n < 0 || n >= CPU_SETSIZE) return false;
    CPU_SET(n, &set);
  }
  return CPU_COUNT(&set) > 0 && sched_setaffinity(0, sizeof set, &set) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TBenchApp app(argc, argv);
  const QStringList a = app.arguments().mid(1);
  const QString bin = QCoreApplication::applicationDirPath();
  if (!a.isEmpty() && a[0].startsWith(QLatin1String("--child-"))) {
    SetUpFonts();
    if (a[0] == QLatin1String("--child-views") && a.size() == 3) return ChildViews(a[1], a[2]);
    if (a[0] == QLatin1String("--child-sorts") && a.size() >= 3) return ChildSorts(a[1], a[2], a.size() > 3 ? a[3].toInt() : -1);
    if (a[0] == QLatin1String("--child-generate") && a.size() == 3) return ChildGenerate(a[1], a[2].toInt());
    if (a[0] == QLatin1String("--child-floor") && a.size() == 2) return ChildFloor(a[1]);
    Usage();
    return 2;
  }
  Options o;
  o.cache = bin + QStringLiteral("/bench-cache");
  o.module = bin + QStringLiteral("/libhvScjyPayTaxReceiptsView.so");
  o.hvhost = bin + QStringLiteral("/hvhost");
  QDate today(2026, 12, 20);
  int clicks = 10;
  for (int i = 0; i < a.size(); ++i) {
    const QString k = a[i];
    const QString v = i + 1 < a.size() ? a[i + 1] : QString();
    if (k == QLatin1String("--sizes")) {
      o.sizes.clear();
      for (const QString& s : v.split(QLatin1Char(','))) o.sizes.push_back(s.toInt());
      ++i;
    } else if (k == QLatin1String("--runs")) {
      for (const QString& s : v.split(QLatin1Char(','))) {
        const QStringList kv = s.split(QLatin1Char(':'));
        if (kv.size() == 2) o.runs[kv[0].toInt()] = kv[1].toInt();
      }
      ++i;
    } else if (k == QLatin1String("--cache")) {
      o.cache = QFileInfo(v).absoluteFilePath();
      ++i;
    } else if (k == QLatin1String("--module")) {
      o.module = QFileInfo(v).absoluteFilePath();
      ++i;
    } else if (k == QLatin1String("--hvhost")) {
      o.hvhost = v.isEmpty() ? QString() : QFileInfo(v).absoluteFilePath();
      ++i;
    } else if (k == QLatin1String("--tsv")) {
      o.tsv = QFileInfo(v).absoluteFilePath();
      ++i;
    } else if (k == QLatin1String("--skip")) {
      o.skip = v.split(QLatin1Char(','));
      ++i;
    } else if (k == QLatin1String("--today")) {
      today = QDate::fromString(v, Qt::ISODate);
      if (!today.isValid()) {
        std::fprintf(stderr, "--today needs YYYY-MM-DD\n");
        return 2;
      }
      ++i;
    } else if (k == QLatin1String("--clicks")) {
      clicks = v.toInt();
      if (clicks < 1) {
        std::fprintf(stderr, "--clicks needs a count of at least 1\n");
        return 2;
      }
      ++i;
    } else if (k == QLatin1String("--cores")) {
      if (!PinCores(v)) {
        std::fprintf(stderr, "cannot pin to cores %s\n", v.toUtf8().constData());
        return 2;
      }
      ++i;
    } else if (k == QLatin1String("--prepare")) {
      o.prepareOnly = true;
    } else {
      Usage();
      return 2;
    }
  }
  // The children inherit the day, the clicks and the cores.
  qputenv("HV_BENCH_TODAY", today.toString(Qt::ISODate).toLatin1());
  qputenv("HV_BENCH_CLICKS", QByteArray::number(clicks));
  std::fprintf(stderr, "bench_e2e: cores %s, day %s%s, %d clicks of 查询 per view\n", AffinityText().toUtf8().constData(),
               today.toString(Qt::ISODate).toUtf8().constData(),
               kHostHasClock ? " (the host's clock)" : " (this tree's host has no clock: its demo generation runs under faketime)",
               clicks);
  return Parent(o);
}
