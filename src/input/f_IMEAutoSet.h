// Input-method switch: every text field of a window remembers the input method that was active
// when the user last left it and gets it back when entered again. Owned by its window.
//
// Which fields: every widget below the window (separate windows excluded) that has a property
// named "ImeName", either a Q_PROPERTY or a dynamic property. Others are left alone.
//
// Enter/exit chaining: a field's own enter and exit handlers are TIMEFieldHandler values in its
// properties "OnEnter" and "OnExit" (set them with SetFieldEnterHandler / SetFieldExitHandler).
// Hooking a field moves its own handlers into the switch, puts the switch's chained handlers
// into the properties and installs an event filter; on FocusIn / FocusOut (popup focus changes
// excepted) the filter runs the field's own handler first, its failures swallowed, and then the
// switch. Unhooking, when the switch is destroyed, puts the field's own handlers back.
//
// Fields created after the window was shown are noticed through ChildAdded on the window and on
// every widget below it, and hooked on the next tick of the hook timer.
//
// Memory: a layout cache (window class + "_" + field name + "_" + field class -> identifier)
// and the file "InputIME.cfg" in the directory above the directory of the module's own file:
// section = window class, key = field name + "_" + field class, value = identifier. An
// identifier is a keyboard-layout handle as an unsigned decimal number or a braced profile GUID.
// Read and write failures leave the cache as the only memory.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "core/f_IMEAutoSetIniFile.h"
#include "input/OrderList.h"

namespace hvime {
class IInputMethodService;
}

// A field's own enter or exit handler.
using TIMEFieldHandler = std::function<void(QWidget* field)>;
Q_DECLARE_METATYPE(TIMEFieldHandler)

void SetFieldEnterHandler(QWidget* field, TIMEFieldHandler handler);
void SetFieldExitHandler(QWidget* field, TIMEFieldHandler handler);
TIMEFieldHandler FieldEnterHandler(const QWidget* field);
TIMEFieldHandler FieldExitHandler(const QWidget* field);
// Whether a field takes part: it has an "ImeName" property.
bool HasImeName(const QObject* field);

// The remembered input method of one field.
struct TIMEDataInfo {
  QString value;
};

class TIMEAutoSet : public QObject {
  Q_OBJECT
 public:
  using TTraceHook = std::function<void(const QString& line)>;

  explicit TIMEAutoSet(QWidget* window);
  ~TIMEAutoSet() override;
  // Called by the window's show handler: hooks the window's fields 500 ms later.
  void Start();

  // Receives the switch's trace lines; nothing is kept.
  void SetTraceHook(TTraceHook hook);
  // The input-method service to use (not owned); null: the process-wide one.
  void SetInputMethodService(hvime::IInputMethodService* service);
  // Where "InputIME.cfg" is; by default ModuleConfigPath().
  void SetConfigPath(const QString& path);
  QString ConfigPath();
  // "InputIME.cfg" in the directory above the directory of the file this code is linked into.
  static QString ModuleConfigPath();

  bool IsHooked(const QWidget* field) const;
  int HookedCount() const;

  // The switch's enter and exit handlers of a hooked field.
  void OnNewEnter(QWidget* field);
  void OnNewExit(QWidget* field);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct THookRecord {
    QPointer<QWidget> field;
    const QMetaObject* meta = nullptr;  // the field's class when it was hooked
    TIMEFieldHandler oldEnter;
    TIMEFieldHandler oldExit;
    QMetaObject::Connection destroyedConnection;
  };

  void tmrHookTimer();
  void tmrProfileTimer();
  void HookControl(QWidget* control);
  void HookNewFields();
  void Unhook(THookRecord* record);
  void FieldDestroyed(QObject* field);
  THookRecord* RecordOf(const QWidget* field) const;

  void ApplyControlIME(QWidget* field);
  QString GetControlIME(QWidget* field);
  void SetControlIME(QWidget* field, const QString& ime);
  void ActivateIME(const QString& ime);
  QString SetCTFIME(const QString& guid);
  QString ValidIME(const QString& ime);
  QString CurrentIME();

  QString WindowClass() const;
  static QString FieldKey(const QWidget* field);
  hvime::IInputMethodService* Service() const;
  void Trace(const QString& line);

  QPointer<QWidget> window_;
  TOrderList hooks_;         // field -> THookRecord, owned
  QString pendingProfile_;
  TStrOrderList cache_;      // key -> TIMEDataInfo, owned
  bool newFieldsFlag_ = false;
  TOrderList newFields_;     // control -> control
  QTimer hookTimer_;
  QTimer profileTimer_;
  QString configPath_;
  bool hooked_ = false;
  bool textServices_ = false;
  hvime::IInputMethodService* service_ = nullptr;
  TTraceHook trace_;
  QString windowClass_;
};
