// The platform's input-method service: keyboard layouts of the thread and the text-service
// profiles (input-method engines) of the current language.
//
// Two backends:
// - in memory (tests, headless runs, and whenever no input-method framework answers): layouts
//   and profiles are whatever the code puts in;
// - desktop: fcitx5 through its D-Bus controller. Keyboard layouts are plain layouts there
//   (never an IME); the engines of the current group are the text-service profiles. A profile's
//   GUID is a name-based UUID of the engine's name, so one engine always has one identifier.
//
// "No text services" (the case where the text-services library is missing) is a service whose
// TextServicesAvailable() is false and whose CreateInputProcessorProfiles() gives null.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <cstdint>
#include <memory>

#include "platform/hv_PlatformExport.h"

namespace hvime {

// A keyboard-layout handle. Layout handles are 32-bit numbers on every backend, so the unsigned
// decimal text of a handle always reads back as the same handle.
using HKL = uint32_t;

// Language identifier of the text services (0x0804 = Chinese, PRC).
using LANGID = uint16_t;

// The profiles object of the text services. Every call answers false when it failed; callers
// treat any failure as "nothing to report".
class HVPLATFORM_API ITextServiceProfiles {
 public:
  virtual ~ITextServiceProfiles();
  virtual bool GetCurrentLanguage(LANGID* language) = 0;
  virtual bool EnumProfiles(LANGID language, QList<QUuid>* profiles) = 0;
  virtual bool GetDescription(LANGID language, const QUuid& profile, QString* description) = 0;
  virtual bool IsEnabled(LANGID language, const QUuid& profile, bool* enabled) = 0;
  virtual bool IsActive(LANGID language, const QUuid& profile, bool* active) = 0;
  virtual bool Activate(LANGID language, const QUuid& profile) = 0;
};

class HVPLATFORM_API IInputMethodService {
 public:
  virtual ~IInputMethodService();
  // The thread's current keyboard layout; 0 when none is known.
  virtual HKL GetKeyboardLayout() = 0;
  // Makes a layout current; false when the layout is unknown.
  virtual bool ActivateKeyboardLayout(HKL layout) = 0;
  // Whether a layout is an IME layout (a layout that composes text through an input method).
  virtual bool IsIME(HKL layout) = 0;
  // Whether text-service profiles can be reached at all.
  virtual bool TextServicesAvailable() = 0;
  // A new profiles object; null when text services are not available.
  virtual std::unique_ptr<ITextServiceProfiles> CreateInputProcessorProfiles() = 0;
  // Short name of the backend for logs ("memory", "fcitx5").
  virtual QString BackendName() const = 0;
};

// The braced, lower-case GUID text of a profile, e.g. "{1b4e28ba-2fa1-11d2-883f-0016d3cca427}".
HVPLATFORM_API QString GuidText(const QUuid& id);
// The profile GUID of an input-method engine: a name-based (version 5) UUID of its name in a
// namespace of our own.
HVPLATFORM_API QUuid EngineProfileGuid(const QString& engineName);

// A service kept in memory.
class HVPLATFORM_API MemoryInputMethodService : public IInputMethodService {
 public:
  struct Layout {
    HKL handle = 0;
    bool ime = false;
  };
  struct Profile {
    QUuid guid;
    QString description;
    bool enabled = true;
  };

  // Starts with one plain layout (0x04090409) and no text services.
  MemoryInputMethodService();
  ~MemoryInputMethodService() override;

  // Setting up.
  void AddLayout(HKL handle, bool ime);
  void SetTextServicesAvailable(bool available);
  void SetLanguage(LANGID language);
  void AddProfile(const QUuid& guid, const QString& description, bool enabled = true);
  // Makes a profile active without going through Activate (the user switched); a null GUID
  // leaves no profile active.
  void SetActiveProfile(const QUuid& guid);
  // Makes every call of the profiles object fail.
  void SetProfilesFail(bool fail);

  // Observing.
  QUuid ActiveProfile() const;
  int LayoutActivations() const;
  int ProfileActivations() const;

  HKL GetKeyboardLayout() override;
  bool ActivateKeyboardLayout(HKL layout) override;
  bool IsIME(HKL layout) override;
  bool TextServicesAvailable() override;
  std::unique_ptr<ITextServiceProfiles> CreateInputProcessorProfiles() override;
  QString BackendName() const override;

 private:
  friend class MemoryProfiles;
  QList<Layout> layouts_;
  HKL current_ = 0;
  bool textServices_ = false;
  bool profilesFail_ = false;
  LANGID language_ = 0x0804;
  QList<Profile> profiles_;
  QUuid active_;
  int layoutActivations_ = 0;
  int profileActivations_ = 0;
};

// The fcitx5 backend on the bus at busAddress (empty: the session bus). Null when no fcitx5
// controller answers there.
HVPLATFORM_API std::unique_ptr<IInputMethodService> CreateFcitx5Service(const QString& busAddress = {});

// The process-wide service. Chosen on first use: HV_IME_BACKEND=memory forces the memory
// backend; the offscreen and minimal platforms use it too; otherwise fcitx5 when it answers on
// the session bus, else the memory backend without text services.
HVPLATFORM_API IInputMethodService* InputMethodService();
// Replaces the process-wide service (not owned; null goes back to the automatic choice).
HVPLATFORM_API void SetInputMethodService(IInputMethodService* service);

}  // namespace hvime
