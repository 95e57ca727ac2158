// Framework services of the substitute host: objects, debugger, UI, configuration,
// environment, basic functions, shared data, code dictionary, portal platform, usage events.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QUuid>

#include "core/hv_Text.h"
#include "hostsim/hs_Framework.h"
#include "hostsim/hs_Objects.h"

namespace hostsim::detail {

// ---------------------------------------------------------------- string list (kind 389)

class THostStringList : public HvImplements<IHostStringList> {
 public:
  int32_t GetCount() override { return static_cast<int32_t>(texts_.size()); }
  // An index outside 0 to GetCount() - 1 gives an empty string here and 0 in GetObjectAt, so
  // callers may probe past the end.
  HvWStr GetString(int32_t i) override { return (i >= 0 && i < GetCount()) ? texts_[size_t(i)] : HvWStr(); }
  // Duplicates are kept, in order.
  int32_t AddString(const HvWStr& text, int32_t object) override {
    // Both vectors grow together here, which keeps texts_[i] and objects_[i] describing the same
    // entry. The bounds checks use the size of texts_ alone, so anything that adds or removes
    // entries must change both.
    texts_.push_back(text);
    objects_.push_back(object);
    // The index of the new entry: the first AddString returns 0, the second 1.
    return GetCount() - 1;
  }
  // Linear search from the front, so of several equal texts the lowest index is returned; -1 means
  // not found.
  int32_t IndexOfString(const HvWStr& text) override {
    for (size_t i = 0; i < texts_.size(); ++i)
      if (texts_[i] == text) return static_cast<int32_t>(i);
    return -1;
  }
  int32_t GetObjectAt(int32_t i) override { return (i >= 0 && i < GetCount()) ? objects_[size_t(i)] : 0; }

 private:
  std::vector<HvWStr> texts_;
  std::vector<int32_t> objects_;
};

// Hands out string lists in two ways: CreateObject makes a new one at each call, while GetObject
// keeps returning the one list owned by this factory. Any other kind yields a null pointer, but
// the request is still recorded.
class TObjectFactory : public HvImplements<IObjectFactory> {
 public:
  explicit TObjectFactory(StatePtr st) : st_(std::move(st)) {}
  HvPtr<IInterface> CreateObject(int32_t kind) override {
    st_->Record(QStringLiteral("CreateObject"), {QString::number(kind)});
    if (kind == HV_OBJECT_KIND_STRINGLIST) return HvPtr<IInterface>(static_cast<IHostStringList*>(new THostStringList));
    return {};
  }
  HvPtr<IInterface> GetObject(int32_t kind) override {
    st_->Record(QStringLiteral("GetObject"), {QString::number(kind)});
    if (kind != HV_OBJECT_KIND_STRINGLIST) return {};
    // Made on first request and then kept, so texts added by one caller of GetObject are seen by
    // the next. Another factory from NewObjectFactory has a shared list of its own.
    if (!shared_) shared_ = HvPtr<IInterface>(static_cast<IHostStringList*>(new THostStringList));
    return shared_;
  }

 private:
  StatePtr st_;
  HvPtr<IInterface> shared_;
};

HvPtr<IObjectFactory> NewObjectFactory(const StatePtr& st) { return HvPtr<IObjectFactory>(new TObjectFactory(st)); }

// ---------------------------------------------------------------- debugger

class TDebugger : public HvImplements<IDebugger> {
 public:
  explicit TDebugger(StatePtr st) : st_(std::move(st)) {}
  // Only reports the flag. TraceBegin and TraceEnd record their entries whatever it says, so a
  // caller that wants no trace must ask first.
  bool IsTraceOn() override { return st_->traceOn; }
  void TraceBegin(const HvWStr& name, const HvWStr& detail) override { Add(DebugRecord::TraceBegin, Q(name), Q(detail), {}, 0); }
  void TraceEnd(const HvWStr& name, const HvWStr& detail) override { Add(DebugRecord::TraceEnd, Q(name), Q(detail), {}, 0); }
  // The message arrives as GBK bytes. It is decoded for display, and the raw bytes are kept beside
  // it in the record so that the exact input can still be compared; the detail is kept only in
  // decoded form.
  void WriteLogA(const HvAStr& message, const HvAStr& detail, int32_t code) override {
    Add(DebugRecord::LogA, hv::FromGbkString(message), hv::FromGbkString(detail),
        QByteArray(message.data(), static_cast<qsizetype>(message.size())), code);
  }
  void WriteLogW(const HvWStr& message, const HvWStr& detail, int32_t code) override {
    Add(DebugRecord::LogW, Q(message), Q(detail), {}, code);
  }

 private:
  // Common end of the four logging methods: the entry goes into the structured list in the state
  // and also, as one line of text, to the log.
  void Add(DebugRecord::Kind kind, const QString& text, const QString& detail, const QByteArray& gbk, int code) {
    st_->debug.push_back(DebugRecord{kind, text, detail, gbk, code});
    // Indexed by DebugRecord::Kind, so the order must match the enumerators: TraceBegin, TraceEnd,
    // LogA, LogW. A new kind needs a name here, or the lookup runs past the array.
    static const char* const names[] = {"TRACE+", "TRACE-", "LOGA", "LOGW"};
    QString line = QString::fromLatin1(names[kind]) + QLatin1Char(' ') + text;
    if (!detail.isEmpty()) line += QStringLiteral(" | ") + detail;
    // A code of 0 is left out of the line but is still in the record. With text "open", detail
    // "a.txt" and code 5, WriteLogW gives "LOGW open | a.txt (5)".
    if (code) line += QStringLiteral(" (%1)").arg(code);
    st_->AppendLogLine(line);
  }
  StatePtr st_;
};

HvPtr<IDebugger> NewDebugger(const StatePtr& st) { return HvPtr<IDebugger>(new TDebugger(st)); }

// ---------------------------------------------------------------- UI service

class TCallContext : public HvImplements<ICallContext> {
 public:
  uint32_t GetOwnerHandle() override { return 0; }
};

class TFileViewer : public HvImplements<IFileViewer> {
 public:
  explicit TFileViewer(StatePtr st) : st_(std::move(st)) {}
  void ShowFile(const HvWStr& path, const HvWStr& buttonCaption, const HvWStr& title) override {
    QString p = Q(path);
    st_->Record(QStringLiteral("ShowFile"), {p, Q(buttonCaption), Q(title)});
    UiRecord r{QStringLiteral("ShowFile"), p, Q(buttonCaption), Q(title), {}, {}};
    QFile f(p);
    // Takes a copy of the content at the time of the call, at most 64 MiB, because the caller may
    // delete or change the file afterwards. If the file cannot be opened, the content stays empty
    // and the call is recorded all the same.
    if (f.open(QIODevice::ReadOnly)) r.fileContent = f.read(64 * 1024 * 1024);
    st_->ui.push_back(r);
    if (st_->interactive) InteractiveShowFile(p, Q(buttonCaption), Q(title));
  }

 private:
  StatePtr st_;
};

// Shared by the plain message methods and by CheckFileWritable. The kind (0 message, 1 warning, 2
// error) reaches only the interactive dialog; the record tells the calls apart by op.
void UiShow(SimState& st, const QString& op, const QString& text, int kind) {
  st.Record(op, {text});
  st.ui.push_back(UiRecord{op, text, {}, {}, {}, {}});
  if (st.interactive) InteractiveInfo(text, kind);
}

class TUIService : public HvImplements<IUIService> {
 public:
  explicit TUIService(StatePtr st) : st_(std::move(st)) {}
  void ShowMessage(const HvWStr& text, int32_t flags) override {
    (void)flags;
    UiShow(*st_, QStringLiteral("ShowMessage"), Q(text), 0);
  }
  void ShowWarning(const HvWStr& text) override { UiShow(*st_, QStringLiteral("ShowWarning"), Q(text), 1); }
  void ShowError(const HvWStr& text) override { UiShow(*st_, QStringLiteral("ShowError"), Q(text), 2); }
  // The answer comes from the user in interactive mode, otherwise from the front of the prepared
  // queue, otherwise it is yes. Each prepared answer is used once, so the queue must follow the
  // order of the questions. Interactive mode leaves the queue untouched.
  bool AskConfirm(const HvWStr& text) override {
    QString t = Q(text);
    st_->Record(QStringLiteral("AskConfirm"), {t});
    bool yes = true;
    if (st_->interactive) {
      yes = InteractiveConfirm(t);
    } else if (!st_->confirmAnswers.empty()) {
      yes = st_->confirmAnswers.front();
      st_->confirmAnswers.pop_front();
    }
    // Recorded after the answer is known, because the record holds it as "1" or "0".
    st_->ui.push_back(UiRecord{QStringLiteral("AskConfirm"), t, {}, {}, {}, yes ? QStringLiteral("1") : QStringLiteral("0")});
    return yes;
  }
  // ticked goes both ways: it is the initial state of the box for the interactive dialog and the
  // result on return. Without a dialog and without a prepared answer it comes back false, even if
  // the caller passed true.
  void ShowMessageWithCheck(const HvWStr& text, bool& ticked, const HvWStr& checkCaption) override {
    QString t = Q(text), c = Q(checkCaption);
    st_->Record(QStringLiteral("ShowMessageWithCheck"), {t, c});
    bool answer = false;
    if (st_->interactive) {
      answer = InteractiveCheck(t, c, ticked);
    } else if (!st_->checkAnswers.empty()) {
      answer = st_->checkAnswers.front();
      st_->checkAnswers.pop_front();
    }
    ticked = answer;
    st_->ui.push_back(UiRecord{QStringLiteral("ShowMessageWithCheck"), t, c, {}, {}, answer ? QStringLiteral("1") : QStringLiteral("0")});
  }
  int32_t MessageBox(const HvWStr& text, const HvWStr& captions, const HvWStr& title) override {
    QString t = Q(text), c = Q(captions), ti = Q(title);
    st_->Record(QStringLiteral("MessageBox"), {t, c, ti});
    // The answer when there is neither a dialog nor a prepared one.
    int answer = 1;
    if (st_->interactive) {
      // Captions come as one text separated by semicolons, and empty pieces are dropped: "Yes;;No"
      // gives two buttons. The record keeps the text unsplit.
      answer = InteractiveMessageBox(t, c.split(QLatin1Char(';'), Qt::SkipEmptyParts), ti);
    } else if (!st_->mbAnswers.empty()) {
      answer = st_->mbAnswers.front();
      st_->mbAnswers.pop_front();
    }
    st_->ui.push_back(UiRecord{QStringLiteral("MessageBox"), t, c, ti, {}, QString::number(answer)});
    return answer;
  }
  // An empty choice means cancelled: the result is false and folder keeps the caller's value. That
  // is also the outcome outside interactive mode when no answer is queued.
  bool SelectFolder(HvWStr& folder, const HvWStr& caption) override {
    QString c = Q(caption);
    st_->Record(QStringLiteral("SelectFolder"), {c});
    QString chosen;
    if (st_->interactive) {
      chosen = InteractiveFolder(c, Q(folder));
    } else if (!st_->folderAnswers.empty()) {
      chosen = st_->folderAnswers.front();
      st_->folderAnswers.pop_front();
    }
    st_->ui.push_back(UiRecord{QStringLiteral("SelectFolder"), c, {}, {}, {}, chosen});
    if (chosen.isEmpty()) return false;
    folder = W(chosen);
    return true;
  }
  HvPtr<IFileViewer> GetFileViewer() override { return HvPtr<IFileViewer>(new TFileViewer(st_)); }
  HvPtr<ICallContext> GetCallContext() override {
    st_->Record(QStringLiteral("GetCallContext"));
    return HvPtr<ICallContext>(new TCallContext);
  }

 private:
  StatePtr st_;
};

// ---------------------------------------------------------------- configuration, login, environment

class TLoginInfo : public HvImplements<ILoginInfo> {
 public:
  explicit TLoginInfo(StatePtr st) : st_(std::move(st)) {}
  HvWStr GetCurrentDateText() override {
    return W(st_->Setting(QStringLiteral("current_date_text"), st_->Today().toString(QStringLiteral("yyyy-MM"))));
  }
  bool UsesLocalNetConfig() override { return st_->localNetConfig; }

 private:
  StatePtr st_;
};

class TAppEnvironment : public HvImplements<IAppEnvironment> {
 public:
  explicit TAppEnvironment(StatePtr st) : st_(std::move(st)) {}
  HvWStr GetAppDir() override {
    QString d = st_->appDir.isEmpty() ? QCoreApplication::applicationDirPath() : st_->appDir;
    return W(WithSep(d));
  }
  HvWStr GetTempDir() override { return W(WithSep(st_->TempDir())); }
  HvWStr GetRegionName() override { return W(st_->region); }

 private:
  StatePtr st_;
};

// Appends the separator only if it is not there: "/tmp" and "/tmp/" both give "/tmp/". An empty
// text would come out as the bare separator, which is why GetAppDir and GetTempDir put in their
// fallback before calling.
QString WithSep(const QString& dir) {
  QString d = QDir::toNativeSeparators(dir);
  if (!d.endsWith(QDir::separator())) d += QDir::separator();
  return d;
}

// ---------------------------------------------------------------- option bag

// Format: entries "key=value;" where '\', '=' and ';' inside keys and values are written with a
// backslash before them. Any other character, control characters and NUL included, is written as
// is. Reading tolerates damaged text: an entry without '=' or a trailing backslash is ignored.
std::vector<std::pair<QString, QString>> ParseBag(const QString& bag) {
  // Entries keep their order and duplicates are kept too; the callers decide which one counts. For
  // example "a=1;b=x\;y;" gives (a, 1) and (b, x;y).
  std::vector<std::pair<QString, QString>> out;
  QString key, value;
  bool inValue = false;
  for (qsizetype i = 0; i < bag.size(); ++i) {
    QChar c = bag[i];
    if (c == QLatin1Char('\\')) {
      // Leaves the loop but not the entry: "a=1\" still yields (a, 1) through the check after the
      // loop.
      if (i + 1 >= bag.size()) break;
      (inValue ? value : key) += bag[++i];
    } else if (c == QLatin1Char('=') && !inValue) {
      // Only the first unescaped '=' of an entry separates. Later ones fall through to the value,
      // so "a=b=c" gives the value "b=c".
      inValue = true;
    } else if (c == QLatin1Char(';')) {
      if (inValue) out.emplace_back(key, value);
      key.clear();
      value.clear();
      inValue = false;
    } else {
      (inValue ? value : key) += c;
    }
  }
  // The last entry counts even without its closing semicolon.
  if (inValue) out.emplace_back(key, value);
  return out;
}

// The inverse of ParseBag: the three characters that have a meaning there are escaped in keys and
// values alike, so parsing the result gives the same pairs, empty keys and values included.
QString WriteBag(const std::vector<std::pair<QString, QString>>& entries) {
  auto esc = [](const QString& t) {
    QString r;
    r.reserve(t.size());
    for (QChar c : t) {
      if (c == QLatin1Char('\\') || c == QLatin1Char('=') || c == QLatin1Char(';')) r += QLatin1Char('\\');
      r += c;
    }
    return r;
  };
  QString s;
  for (const auto& [k, v] : entries) s += esc(k) + QLatin1Char('=') + esc(v) + QLatin1Char(';');
  return s;
}

// Reads a year, month or day and sets the parts not given to 0, which the callers use to tell a
// period from a single day. "2024", "202403", "20240315", "2024-3" and "2024/3/15" are accepted.
// On false the outputs must not be used.
bool ParsePeriodText(const QString& text, int& y, int& m, int& d) {
  QString t = text.trimmed();
  int space = t.indexOf(QLatin1Char(' '));
  if (space > 0) t = t.left(space);  // a time after the date is ignored
  // The Chinese year and month signs become dashes and the day sign is dropped. "2024年3月" turns
  // into "2024-3-", loses its trailing dash and is read as year 2024, month 3, day 0.
  t.replace(QChar(0x5E74), QLatin1Char('-')).replace(QChar(0x6708), QLatin1Char('-')).remove(QChar(0x65E5));
  t.replace(QLatin1Char('.'), QLatin1Char('-')).replace(QLatin1Char('/'), QLatin1Char('-'));
  while (t.endsWith(QLatin1Char('-'))) t.chop(1);
  y = m = d = 0;
  static const QRegularExpression digits(QStringLiteral("^\\d+$"));
  QStringList parts = t.split(QLatin1Char('-'));
  bool ok = true;
  // An empty part fails the pattern as well, so "2024--3" is refused.
  for (const QString& p : parts)
    if (!digits.match(p).hasMatch()) ok = false;
  if (!ok || parts.isEmpty() || parts.size() > 3) return false;
  if (parts.size() == 1) {
    const QString& p = parts[0];
    if (p.size() == 8) { y = p.left(4).toInt(); m = p.mid(4, 2).toInt(); d = p.mid(6, 2).toInt(); }
    else if (p.size() == 6) { y = p.left(4).toInt(); m = p.mid(4, 2).toInt(); }
    else if (p.size() == 4) { y = p.toInt(); }
    else return false;
  } else {
    // Demanding four digits first rules out day-first or month-first texts such as "03-2024".
    if (parts[0].size() != 4) return false;
    y = parts[0].toInt();
    m = parts[1].toInt();
    if (parts.size() == 3) d = parts[2].toInt();
  }
  // Month 0 passes and means the whole year, the same as leaving the month out.
  if (y < 1 || m < 0 || m > 12) return false;
  // QDate knows the length of each month, so "2024-02-30" is refused. January stands in for a
  // missing month only to make this check possible.
  if (d && !QDate(y, m ? m : 1, d).isValid()) return false;
  // A day without a month, as in "20240015", is refused here; TextToDateTo relies on that when it
  // builds a date from d without looking at m.
  if (d && !m) return false;
  return true;
}

namespace {
HvDateTime ToHv(const QDate& q) {
  HvDateTime r;
  // An invalid date becomes a default HvDateTime, the same result the callers give for text they
  // cannot read.
  if (!q.isValid()) return r;
  r.year = q.year();
  r.month = q.month();
  r.day = q.day();
  return r;
}
}  // namespace

class TShareData : public HvImplements<IShareDataInf> {
 public:
  explicit TShareData(StatePtr st) : st_(std::move(st)) {}
  void WriteTrace(const HvWStr& line) override {
    st_->shareTrace << Q(line);
    st_->AppendLogLine(QStringLiteral("VIEW ") + Q(line));
  }
  void RefreshModalState() override {
    ++st_->modalRefreshes;
    st_->Record(QStringLiteral("RefreshModalState"));
  }

 private:
  StatePtr st_;
};

class TBaseFuncs : public HvImplements<IBaseFuncs> {
 public:
  explicit TBaseFuncs(StatePtr st) : st_(std::move(st)) {}
  HvWStr GetBagValue(const HvWStr& bag, const HvWStr& key) override {
    QString k = Q(key);
    // The first of several equal keys wins, and a missing key gives an empty string, just like a
    // key with an empty value.
    for (const auto& [ek, ev] : ParseBag(Q(bag)))
      if (ek == k) return W(ev);
    return {};
  }
  // Parses the whole bag, changes it and writes it anew. The first entry with the key keeps its
  // place, later ones are removed, and a new key goes to the end: setting a to 9 in "a=1;b=2;a=3;"
  // gives "a=9;b=2;". Damaged entries that ParseBag skips are gone afterwards.
  void SetBagValue(HvWStr& bag, const HvWStr& key, const HvWStr& value) override {
    auto entries = ParseBag(Q(bag));
    QString k = Q(key), v = Q(value);
    bool done = false;
    for (auto it = entries.begin(); it != entries.end();) {
      if (it->first == k) {
        // erase() already returns the next entry, so the increment below has to be skipped.
        if (done) { it = entries.erase(it); continue; }
        it->second = v;
        done = true;
      }
      ++it;
    }
    if (!done) entries.emplace_back(k, v);
    bag = W(WriteBag(entries));
  }
  HvWStr BoolToText(bool value) override { return value ? u"1" : u"0"; }
  // Id128 is the form without braces and dashes, so the result is 32 upper-case hexadecimal
  // digits.
  HvWStr NewUniqueText() override { return W(QUuid::createUuid().toString(QUuid::Id128).toUpper()); }
  // First day of the period: "2024" gives 2024-01-01 and "2024-03" gives 2024-03-01.
  HvDateTime TextToDateFrom(const HvWStr& text) override {
    int y, m, d;
    if (!ParsePeriodText(Q(text), y, m, d)) return {};
    return ToHv(QDate(y, m ? m : 1, d ? d : 1));
  }
  // Last day of the period, the counterpart of TextToDateFrom: "2024" gives 2024-12-31 and
  // "2024-02" gives 2024-02-29. A full date is its own end.
  HvDateTime TextToDateTo(const HvWStr& text) override {
    int y, m, d;
    if (!ParsePeriodText(Q(text), y, m, d)) return {};
    if (d) return ToHv(QDate(y, m, d));
    QDate first(y, m ? m : 12, 1);
    return ToHv(QDate(y, first.month(), first.daysInMonth()));
  }
  bool IsFileInUse(const HvWStr& path) override {
    QString p = Q(path);
    st_->Record(QStringLiteral("IsFileInUse"), {p});
    return FileInUse(p);
  }
  // Beyond returning the answer, this tells the user the reason for a refusal, so callers need no
  // message of their own.
  bool CheckFileWritable(const HvWStr& path) override {
    QString p = Q(path);
    st_->Record(QStringLiteral("CheckFileWritable"), {p});
    QString why = FileNotWritableReason(p);
    if (why.isEmpty()) return true;
    UiShow(*st_, QStringLiteral("ShowMessage"), why, 1);
    return false;
  }
  HvPtr<IShareDataInf> GetShareData() override { return HvPtr<IShareDataInf>(new TShareData(st_)); }

 private:
  StatePtr st_;
};

bool FileInUse(const QString& p) {
  QFileInfo fi(p);
  if (!fi.exists()) return false;
  const QString dir = fi.absolutePath() + QLatin1Char('/');
  const QString name = fi.fileName();
  // Office suites keep a lock file beside a document they hold open.
  if (QFileInfo::exists(dir + QStringLiteral(".~lock.") + name + QLatin1Char('#'))) return true;
  if (QFileInfo::exists(dir + QStringLiteral("~$") + name)) return true;
  // For longer names the owner file replaces the first two characters instead of going before
  // them: "report.docx" is guarded by "~$port.docx".
  if (name.size() > 2 && QFileInfo::exists(dir + QStringLiteral("~$") + name.mid(2))) return true;
  // A write lock of another process on the file itself.
  QByteArray native = QFile::encodeName(fi.absoluteFilePath());
  int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock fl {};
  // Asks whether a write lock could be had, since both read and write locks of others stand in its
  // way. The zero start and length cover the whole file.
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  // F_GETLK only tests and takes no lock. It sets l_type to F_UNLCK if nothing conflicts, and
  // locks held by this process itself do not count.
  bool locked = ::fcntl(fd, F_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
  ::close(fd);
  return locked;
}

// Returns an empty string if the file can be written, else the message for the user. It finds out
// by opening the file, so permissions and read-only mounts are covered without separate checks.
QString FileNotWritableReason(const QString& p) {
  if (p.trimmed().isEmpty()) return QStringLiteral("没有指定要保存的文件。");
  QFileInfo fi(p);
  if (fi.isDir()) return QStringLiteral("“%1”是一个文件夹，不能作为文件保存。").arg(p);
  QDir dir = fi.absoluteDir();
  if (!dir.exists()) return QStringLiteral("文件夹“%1”不存在，无法保存文件。").arg(QDir::toNativeSeparators(dir.absolutePath()));
  QFile f(p);
  if (fi.exists()) {
    // Append keeps the content: WriteOnly alone would truncate the existing file during a mere
    // check.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
      return QStringLiteral("文件“%1”无法写入（%2），请检查文件是否只读或没有权限。").arg(fi.fileName(), f.errorString());
    f.close();
    return {};
  }
  if (!f.open(QIODevice::WriteOnly))
    return QStringLiteral("无法在文件夹“%1”中创建文件（%2），请检查权限。").arg(QDir::toNativeSeparators(dir.absolutePath()), f.errorString());
  f.close();
  // The attempt has created an empty file, which must go again so that the check leaves nothing
  // behind.
  f.remove();
  return {};
}

// ---------------------------------------------------------------- code dictionary, portal, usage events

class TCodeDictTable : public HvImplements<ICodeDictTable> {
 public:
  explicit TCodeDictTable(StatePtr st) : st_(std::move(st)) {}
  HvWStr GetCertTypeName(const HvWStr& code) override { return W(CodeName(*st_, QStringLiteral("cert"), Q(code))); }

 private:
  StatePtr st_;
};

class TCodeDict : public HvImplements<ICodeDict> {
 public:
  explicit TCodeDict(StatePtr st) : st_(std::move(st)) {}
  HvPtr<ICodeDictTable> GetCodeDictTable() override { return HvPtr<ICodeDictTable>(new TCodeDictTable(st_)); }

 private:
  StatePtr st_;
};

class TPortalServer : public HvImplements<IPortalServer> {
 public:
  TPortalServer(QString a, int p) : address_(std::move(a)), port_(p) {}
  HvWStr GetAddress() override { return W(address_); }
  int32_t GetPort() override { return port_; }

 private:
  QString address_;
  int port_;
};

class TPortalCommunication : public HvImplements<IPortalCommunication> {
 public:
  explicit TPortalCommunication(HvPtr<IPortalServer> s) : server_(std::move(s)) {}
  HvPtr<IPortalServer> GetServer() override { return server_; }

 private:
  HvPtr<IPortalServer> server_;
};

class TPortalPlatform : public HvImplements<IPortalPlatform> {
 public:
  explicit TPortalPlatform(StatePtr st) : st_(std::move(st)) {}
  HvPtr<IPortalCommunication> GetCommunication(const HvWStr& name, const HvWStr& region) override {
    QString n = Q(name);
    st_->Record(QStringLiteral("GetCommunication"), {n, Q(region)});
    // The name is looked up in upper case, so the keys of portals must be stored that way. The
    // region is recorded but plays no part in the choice, and an unknown name gives a null
    // pointer.
    auto it = st_->portals.find(n.toUpper());
    if (it == st_->portals.end()) return {};
    return HvPtr<IPortalCommunication>(new TPortalCommunication(HvPtr<IPortalServer>(new TPortalServer(it->address, it->port))));
  }

 private:
  StatePtr st_;
};

class TLogManager : public HvImplements<ILogManager> {
 public:
  explicit TLogManager(StatePtr st) : st_(std::move(st)) {}
  // The JSON text is stored as received, without being parsed, together with the local time in
  // milliseconds.
  void SubmitEvents(const HvWStr& jsonArray) override {
    QString j = Q(jsonArray);
    st_->Record(QStringLiteral("SubmitEvents"), {j});
    QSqlQuery q(st_->db());
    q.prepare(QStringLiteral("INSERT INTO usage_events(received, json) VALUES(?, ?)"));
    q.addBindValue(Bv(QDateTime::currentDateTime().toString(Qt::ISODateWithMs)));
    q.addBindValue(Bv(j));
    st_->Exec(q, "SubmitEvents");
  }

 private:
  StatePtr st_;
};

// ---------------------------------------------------------------- global access

class TGlobalAccess : public HvImplements<IGlobalAccess> {
 public:
  explicit TGlobalAccess(StatePtr st) : st_(std::move(st)) {}
  HvPtr<IUIService> GetUIService() override { return HvPtr<IUIService>(new TUIService(st_)); }
  HvPtr<IBaseFuncs> GetBaseFuncs() override { return HvPtr<IBaseFuncs>(new TBaseFuncs(st_)); }
  HvPtr<INsrItem> GetCurrentNsr() override { return CurrentAgentItem(*st_); }
  HvPtr<IAppEnvironment> GetAppEnvironment() override { return HvPtr<IAppEnvironment>(new TAppEnvironment(st_)); }
  HvPtr<IUserConfig> GetUserConfig() override { return CreateUserConfig(st_); }
  HvPtr<ILoginInfo> GetLoginInfo() override { return HvPtr<ILoginInfo>(new TLoginInfo(st_)); }

 private:
  StatePtr st_;
};

// Reads the agent from the database at each call, so a change of the current agent or its row
// shows up at once. A failed query or a missing row gives a null pointer, which callers must
// expect.
HvPtr<INsrItem> CurrentAgentItem(SimState& st) {
  int id = CurrentAgentId(st);
  QSqlQuery q(st.db());
  q.prepare(QStringLiteral("SELECT nsr_key, name, tax_no, nsrdah, fbmbh FROM agents WHERE nsr_id = ?"));
  q.addBindValue(Bv(id));
  if (!st.Exec(q, "GetCurrentNsr") || !q.next()) return {};
  // Held as the concrete type because row and nsrId are filled in directly; the interface pointer
  // is made from it at the end, while n still keeps the object alive.
  HvPtr<TNsrItem> n(new TNsrItem);
  n->nsrId = id;
  n->row.key = q.value(0).toString();
  n->row.name = q.value(1).toString();
  n->row.certNo = q.value(2).toString();
  n->row.nsrdah = q.value(3).toString();
  n->row.fbmbh = q.value(4).toString();
  n->row.agentId = id;
  return HvPtr<INsrItem>(n.get());
}

// Wraps a row the caller already has, without a query. nsrId is set apart from the row, and
// row.agentId stays as the caller gave it.
HvPtr<INsrItem> NewNsrItem(const PersonRow& row, int nsrId) {
  HvPtr<TNsrItem> n(new TNsrItem);
  n->row = row;
  n->nsrId = nsrId;
  return HvPtr<INsrItem>(n.get());
}

// Maps an interface id to a new service object, and an unknown id to a null pointer. The cast
// names the interface that was asked for, so the returned IInterface belongs to it. A new service
// needs its own line here.
HvPtr<IInterface> CreateFrameworkService(const StatePtr& st, const HvGuid& g) {
  if (g == IGlobalAccess::IID) return HvPtr<IInterface>(static_cast<IGlobalAccess*>(new TGlobalAccess(st)));
  if (g == ICodeDict::IID) return HvPtr<IInterface>(static_cast<ICodeDict*>(new TCodeDict(st)));
  if (g == IPortalPlatform::IID) return HvPtr<IInterface>(static_cast<IPortalPlatform*>(new TPortalPlatform(st)));
  if (g == ILogManager::IID) return HvPtr<IInterface>(static_cast<ILogManager*>(new TLogManager(st)));
  if (g == IExportRequest::IID) return HvPtr<IInterface>(static_cast<IExportRequest*>(new TExportRequest));
  return {};
}

}  // namespace hostsim::detail
