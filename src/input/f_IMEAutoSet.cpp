#include "input/f_IMEAutoSet.h"

#include <dlfcn.h>

#include <QChildEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFocusEvent>
#include <QSet>
#include <QUuid>
#include <limits>

#include "core/hv_Guard.h"
#include "platform/ime/hv_Ime.h"

namespace {

const char* const kImeName = "ImeName";
const char* const kOnEnter = "OnEnter";
const char* const kOnExit = "OnExit";
const QString kConfigName = QStringLiteral("InputIME.cfg");
const QString kSetOk = QStringLiteral("SET_OK");

int64_t KeyOf(const QObject* o) { return static_cast<int64_t>(reinterpret_cast<intptr_t>(o)); }

void SetHandlerProperty(QWidget* field, const char* name, const TIMEFieldHandler& handler) {
  if (!field) return;
  field->setProperty(name, handler ? QVariant::fromValue(handler) : QVariant());
}

TIMEFieldHandler HandlerProperty(const QWidget* field, const char* name) {
  if (!field) return {};
  const QVariant v = field->property(name);
  return v.canConvert<TIMEFieldHandler>() ? v.value<TIMEFieldHandler>() : TIMEFieldHandler();
}

// A layout identifier as a 32-bit handle. Older files may hold the signed form of a handle;
// both read as the same handle. 0 when unreadable or out of range.
hvime::HKL ParseLayout(const QString& text, bool* ok = nullptr) {
  bool good = false;
  const qlonglong n = text.trimmed().toLongLong(&good);
  if (!good || n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<uint32_t>::max()) {
    if (ok) *ok = false;
    return 0;
  }
  if (ok) *ok = true;
  return static_cast<hvime::HKL>(static_cast<uint32_t>(n));
}

bool IsBracedGuid(const QString& text) {
  return text.size() == 38 && text.startsWith(QLatin1Char('{')) && text.endsWith(QLatin1Char('}')) &&
         !QUuid::fromString(text).isNull();
}

void ModuleAnchor() {}

// A field's own enter or exit handler, run before the switch; what it raises is swallowed.
void RunOwnHandler(const TIMEFieldHandler& handler, QWidget* field) {
  if (!handler) return;
  hv::GuardCall([&] { handler(field); }, hv::IgnoreFailure);
}

}  // namespace

// ---- field handlers -------------------------------------------------------------------------

void SetFieldEnterHandler(QWidget* field, TIMEFieldHandler handler) { SetHandlerProperty(field, kOnEnter, handler); }
void SetFieldExitHandler(QWidget* field, TIMEFieldHandler handler) { SetHandlerProperty(field, kOnExit, handler); }
TIMEFieldHandler FieldEnterHandler(const QWidget* field) { return HandlerProperty(field, kOnEnter); }
TIMEFieldHandler FieldExitHandler(const QWidget* field) { return HandlerProperty(field, kOnExit); }

bool HasImeName(const QObject* field) {
  if (!field) return false;
  return field->metaObject()->indexOfProperty(kImeName) >= 0 || field->dynamicPropertyNames().contains(kImeName);
}

// ---- TIMEAutoSet ----------------------------------------------------------------------------

TIMEAutoSet::TIMEAutoSet(QWidget* window)
    : QObject(window),
      window_(window),
      hooks_([](void* v) { delete static_cast<THookRecord*>(v); }),
      cache_([](void* v) { delete static_cast<TIMEDataInfo*>(v); }) {
  hookTimer_.setSingleShot(false);
  hookTimer_.setInterval(500);
  profileTimer_.setInterval(350);
  connect(&hookTimer_, &QTimer::timeout, this, &TIMEAutoSet::tmrHookTimer);
  connect(&profileTimer_, &QTimer::timeout, this, &TIMEAutoSet::tmrProfileTimer);
  textServices_ = Service()->TextServicesAvailable();
  // Fields added to the window itself after hooking are noticed here.
  if (window_) window_->installEventFilter(this);
}

TIMEAutoSet::~TIMEAutoSet() {
  hookTimer_.stop();
  profileTimer_.stop();
  for (auto* n = hooks_.First(); n; n = n->next) Unhook(static_cast<THookRecord*>(n->value));
  hooks_.Clear();
  newFields_.Clear();
  cache_.Clear();
}

void TIMEAutoSet::Start() {
  hooked_ = false;
  hookTimer_.start();
}

void TIMEAutoSet::SetTraceHook(TTraceHook hook) { trace_ = std::move(hook); }

void TIMEAutoSet::SetInputMethodService(hvime::IInputMethodService* service) {
  service_ = service;
  textServices_ = Service()->TextServicesAvailable();
}

void TIMEAutoSet::SetConfigPath(const QString& path) { configPath_ = path; }

QString TIMEAutoSet::ConfigPath() {
  if (configPath_.isEmpty()) configPath_ = ModuleConfigPath();
  return configPath_;
}

QString TIMEAutoSet::ModuleConfigPath() {
  QString file;
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ModuleAnchor), &info) && info.dli_fname && *info.dli_fname)
    file = QFile::decodeName(info.dli_fname);
  if (file.isEmpty() || !QFileInfo(file).isAbsolute()) {
    const QString app = QCoreApplication::applicationFilePath();
    if (!app.isEmpty() && (file.isEmpty() || !QFileInfo::exists(file))) file = app;
  }
  if (file.isEmpty()) return {};
  QDir dir = QFileInfo(file).absoluteDir();
  return QDir::cleanPath(dir.absoluteFilePath(QStringLiteral("..")) + QLatin1Char('/') + kConfigName);
}

bool TIMEAutoSet::IsHooked(const QWidget* field) const { return RecordOf(field) != nullptr; }
int TIMEAutoSet::HookedCount() const { return hooks_.Count(); }

TIMEAutoSet::THookRecord* TIMEAutoSet::RecordOf(const QWidget* field) const {
  return field ? static_cast<THookRecord*>(hooks_.Find(KeyOf(field))) : nullptr;
}

hvime::IInputMethodService* TIMEAutoSet::Service() const {
  return service_ ? service_ : hvime::InputMethodService();
}

void TIMEAutoSet::Trace(const QString& line) {
  if (!trace_) return;
  hv::GuardCall([&] { trace_(line); }, hv::IgnoreFailure);
}

QString TIMEAutoSet::WindowClass() const {
  // Taken at the hooking tick: while the window's base constructor runs, and again while its
  // destructor runs, its class reads as a base class.
  if (!windowClass_.isEmpty() || !window_) return windowClass_;
  return QString::fromLatin1(window_->metaObject()->className());
}

QString TIMEAutoSet::FieldKey(const QWidget* field) {
  return field->objectName() + QLatin1Char('_') + QString::fromLatin1(field->metaObject()->className());
}

// ---- hooking --------------------------------------------------------------------------------

void TIMEAutoSet::tmrHookTimer() {
  hookTimer_.stop();
  if (!window_) return;
  windowClass_ = QString::fromLatin1(window_->metaObject()->className());
  if (!hooked_) {
    for (QObject* child : window_->children()) {
      if (!child->isWidgetType()) continue;
      hv::GuardCall([&] { HookControl(static_cast<QWidget*>(child)); }, hv::IgnoreFailure);
    }
    hooked_ = true;
  } else if (newFieldsFlag_) {
    HookNewFields();
  }
}

void TIMEAutoSet::HookControl(QWidget* control) {
  if (!control || control->isWindow()) return;
  // Every widget below the window is watched for children added later.
  control->installEventFilter(this);
  if (!hooks_.Contains(KeyOf(control)) && HasImeName(control)) {
    hv::GuardCall(
        [&] {
        control->setProperty(kImeName, QString());
        auto* record = new THookRecord;
        record->field = control;
        record->meta = control->metaObject();
        record->oldEnter = FieldEnterHandler(control);
        record->oldExit = FieldExitHandler(control);
        QPointer<TIMEAutoSet> self(this);
        SetFieldEnterHandler(control, [self](QWidget* f) {
          if (self) self->OnNewEnter(f);
        });
        SetFieldExitHandler(control, [self](QWidget* f) {
          if (self) self->OnNewExit(f);
        });
        record->destroyedConnection =
            connect(control, &QObject::destroyed, this, [this](QObject* o) { FieldDestroyed(o); });
        hooks_.Add(KeyOf(control), record);
        },
        hv::IgnoreFailure);
  }
  for (QObject* child : control->children())
    if (child->isWidgetType()) HookControl(static_cast<QWidget*>(child));
}

void TIMEAutoSet::HookNewFields() {
  hv::GuardCall(
      [&] {
      // A pointer is used only while it is still a widget of this window.
      QSet<QWidget*> live;
      for (QWidget* w : window_->findChildren<QWidget*>()) live.insert(w);
      for (auto* n = newFields_.Last(); n; n = n->prev) {
        auto* control = static_cast<QWidget*>(n->value);
        if (!live.contains(control)) continue;
        HookControl(control);
        if (IsHooked(control) && control->hasFocus()) ApplyControlIME(control);
      }
      },
      hv::IgnoreFailure);
  newFields_.Clear();
  newFieldsFlag_ = false;
}

void TIMEAutoSet::Unhook(THookRecord* record) {
  if (!record) return;
  disconnect(record->destroyedConnection);
  if (QWidget* f = record->field) {
    f->removeEventFilter(this);
    SetFieldEnterHandler(f, record->oldEnter);
    SetFieldExitHandler(f, record->oldExit);
  }
}

void TIMEAutoSet::FieldDestroyed(QObject* field) {
  // The field is past its own destructor: nothing of it can be touched, only forgotten.
  void* value = nullptr;
  if (hooks_.Extract(KeyOf(field), &value)) delete static_cast<THookRecord*>(value);
  newFields_.Remove(KeyOf(field));
}

bool TIMEAutoSet::eventFilter(QObject* watched, QEvent* event) {
  hv::GuardCall(
      [&] {
      switch (event->type()) {
        case QEvent::ChildAdded: {
          QObject* child = static_cast<QChildEvent*>(event)->child();
          if (hooked_ && child && child->isWidgetType()) {
            newFieldsFlag_ = true;
            newFields_.Add(KeyOf(child), child);
            hookTimer_.start();
          }
          break;
        }
        case QEvent::ChildRemoved:
          newFields_.Remove(KeyOf(static_cast<QChildEvent*>(event)->child()));
          break;
        case QEvent::FocusIn:
        case QEvent::FocusOut: {
          if (static_cast<QFocusEvent*>(event)->reason() == Qt::PopupFocusReason) break;
          auto* field = qobject_cast<QWidget*>(watched);
          const THookRecord* record = field ? RecordOf(field) : nullptr;
          // A field being destroyed loses the focus after its own class is gone; its key would be
          // wrong then, so that exit is not stored.
          if (!record || field->metaObject() != record->meta) break;
          if (event->type() == QEvent::FocusIn)
            OnNewEnter(field);
          else
            OnNewExit(field);
          break;
        }
        default:
          break;
      }
      },
      hv::IgnoreFailure);
  return false;
}

// ---- enter and exit -------------------------------------------------------------------------

void TIMEAutoSet::OnNewEnter(QWidget* field) {
  if (!field) return;
  Trace(QStringLiteral("OnNewEnter:") + FieldKey(field));
  if (THookRecord* r = RecordOf(field)) RunOwnHandler(r->oldEnter, field);
  ApplyControlIME(field);
}

void TIMEAutoSet::OnNewExit(QWidget* field) {
  if (!field) return;
  Trace(QStringLiteral("OnNewExit:") + FieldKey(field));
  if (THookRecord* r = RecordOf(field)) RunOwnHandler(r->oldExit, field);
  const QString ime = CurrentIME();
  Trace(QStringLiteral("aKeyBd = ") + ime);
  SetControlIME(field, ime);
}

QString TIMEAutoSet::CurrentIME() {
  const QString profile = SetCTFIME(QString());
  if (!profile.isEmpty()) return profile;
  return QString::number(static_cast<uint32_t>(Service()->GetKeyboardLayout()));
}

void TIMEAutoSet::ApplyControlIME(QWidget* field) {
  const QString ime = GetControlIME(field);
  if (!ime.isEmpty() && ime != QLatin1String("0"))
    ActivateIME(ime);
  else
    field->setProperty(kImeName, QString());
}

QString TIMEAutoSet::ValidIME(const QString& ime) {
  if (ime.isEmpty()) return {};
  if (ime.startsWith(QLatin1Char('{'))) return IsBracedGuid(ime) ? ime : QString();
  bool ok = false;
  const hvime::HKL layout = ParseLayout(ime, &ok);
  return ok && layout != 0 && Service()->IsIME(layout) ? ime : QString();
}

QString TIMEAutoSet::GetControlIME(QWidget* field) {
  const QString key = WindowClass() + QLatin1Char('_') + FieldKey(field);
  QString value;
  if (auto* info = static_cast<TIMEDataInfo*>(cache_.Find(key))) {
    value = info->value;
  } else {
    if (!TIMEIniFile::Read(ConfigPath(), WindowClass(), FieldKey(field), &value)) value = QStringLiteral("0");
    cache_.Add(key, new TIMEDataInfo{value});
  }
  return ValidIME(value);
}

void TIMEAutoSet::SetControlIME(QWidget* field, const QString& ime) {
  const QString value = ValidIME(ime);
  const QString key = WindowClass() + QLatin1Char('_') + FieldKey(field);
  auto* info = static_cast<TIMEDataInfo*>(cache_.Find(key));
  if (info && info->value == value) return;
  if (info)
    info->value = value;
  else
    cache_.Add(key, new TIMEDataInfo{value});
  if (!value.isEmpty()) TIMEIniFile::Write(ConfigPath(), WindowClass(), FieldKey(field), value);
}

void TIMEAutoSet::ActivateIME(const QString& ime) {
  if (!ime.startsWith(QLatin1Char('{'))) {
    Trace(QStringLiteral("ActivateKeyboardLayout = ") + ime);
    Service()->ActivateKeyboardLayout(ParseLayout(ime));
    return;
  }
  pendingProfile_ = ime;
  profileTimer_.start();
}

void TIMEAutoSet::tmrProfileTimer() {
  profileTimer_.stop();
  if (pendingProfile_.isEmpty()) return;
  const QString guid = pendingProfile_;
  pendingProfile_.clear();
  SetCTFIME(guid);
}

QString TIMEAutoSet::SetCTFIME(const QString& guid) {
  Trace(QStringLiteral("SetCTFIME = ") + guid);
  QString result;
  hv::GuardCall(
      [&] {
      if (textServices_) {
        std::unique_ptr<hvime::ITextServiceProfiles> profiles = Service()->CreateInputProcessorProfiles();
        hvime::LANGID language = 0;
        QList<QUuid> ids;
        if (profiles && profiles->GetCurrentLanguage(&language) && profiles->EnumProfiles(language, &ids)) {
          for (const QUuid& id : ids) {
            QString description;
            bool enabled = false;
            if (!profiles->GetDescription(language, id, &description) || description.isEmpty()) continue;
            if (!profiles->IsEnabled(language, id, &enabled) || !enabled) continue;
            const QString text = hvime::GuidText(id);
            if (!guid.isEmpty()) {
              if (text.compare(guid, Qt::CaseInsensitive) == 0) {
                if (profiles->Activate(language, id)) result = kSetOk;
                break;
              }
            } else {
              bool active = false;
              if (profiles->IsActive(language, id, &active) && active) {
                result = text;
                break;
              }
            }
          }
        }
      }
      },
      [&](const QString&) { result.clear(); });
  Trace(QStringLiteral("SetCTFIME[") + guid + QStringLiteral("] ret = ") + result);
  return result;
}
