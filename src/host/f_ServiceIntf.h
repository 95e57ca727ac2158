// Host framework services: service registry, objects, debugger, UI, configuration, environment,
// basic functions, shared data, code dictionary, portal platform and usage-event log.
#pragma once

#include <vector>

#include "host/hv_Base.h"

#define HV_IID(text) static constexpr HvGuid IID = HvGuid::Parse(text)

struct INsrItem;

// Context for server operations; fetched from the UI service anew for every call.
struct ICallContext : IInterface {
  using Base = IInterface;
  HV_IID("{2B0C5B6E-41F4-4E8B-9C1A-5D8C7E6A0101}");
  // Window handle the host uses as owner of anything it shows during the call (0: application).
  virtual uint32_t GetOwnerHandle() = 0;
};

// Kind 389 of the object factory.
struct IHostStringList : IInterface {
  using Base = IInterface;
  HV_IID("{2B0C5B6E-41F4-4E8B-9C1A-5D8C7E6A0102}");
  virtual int32_t GetCount() = 0;
  virtual HvWStr GetString(int32_t index) = 0;
  // Adds a text with the value registered under it; returns its index.
  virtual int32_t AddString(const HvWStr& text, int32_t object = 0) = 0;
  // Index of the first equal text, negative when absent.
  virtual int32_t IndexOfString(const HvWStr& text) = 0;
  virtual int32_t GetObjectAt(int32_t index) = 0;
};
constexpr int32_t HV_OBJECT_KIND_STRINGLIST = 389;

struct IObjectFactory : IInterface {
  using Base = IInterface;
  HV_IID("{2B0C5B6E-41F4-4E8B-9C1A-5D8C7E6A0103}");
  // A new object of the kind.
  virtual HvPtr<IInterface> CreateObject(int32_t kind) = 0;
  // The factory's shared object of the kind (created on first request).
  virtual HvPtr<IInterface> GetObject(int32_t kind) = 0;
};

struct IDebugger : IInterface {
  using Base = IInterface;
  HV_IID("{2B0C5B6E-41F4-4E8B-9C1A-5D8C7E6A0104}");
  virtual bool IsTraceOn() = 0;
  virtual void TraceBegin(const HvWStr& name, const HvWStr& detail) = 0;
  virtual void TraceEnd(const HvWStr& name, const HvWStr& detail) = 0;
  // 8-bit texts are GBK bytes.
  virtual void WriteLogA(const HvAStr& message, const HvAStr& detail, int32_t code) = 0;
  virtual void WriteLogW(const HvWStr& message, const HvWStr& detail, int32_t code) = 0;
};

struct IServiceFactory : IInterface {
  using Base = IInterface;
  HV_IID("{2B0C5B6E-41F4-4E8B-9C1A-5D8C7E6A0105}");
  virtual HvPtr<IInterface> FindService(const HvGuid& service) = 0;
  virtual HvPtr<IInterface> FindNamedService(const HvGuid& service, const HvWStr& name) = 0;
  // False when the factory cannot create the service; otherwise out holds the new object.
  virtual bool CreateService(const HvWStr& classId, const HvGuid& service, HvPtr<IInterface>& out) = 0;
  virtual bool CreateNamedService(const HvWStr& classId, const HvGuid& service, const HvWStr& name,
                                  HvPtr<IInterface>& out) = 0;
  virtual void RegisterService(const HvGuid& service, IInterface* object) = 0;
  virtual void RegisterNamedService(const HvGuid& service, const HvWStr& name, IInterface* object) = 0;
  // Address of a module cache slot holding a non-owning reference to a registered service (the
  // pointer obtained from that service with QueryInterface of its GUID). The factory sets the slot
  // to null when it releases that service.
  virtual bool HasCacheSlot(void** slot) = 0;
  virtual void AddCacheSlot(void** slot) = 0;
  virtual HvPtr<IObjectFactory> GetObjectFactory() = 0;
  virtual HvPtr<IDebugger> GetDebugger() = 0;
};

// The window-class record published by the host under HV_SERVICE_LIBRARY_CLASS: its
// window-procedure field holds the address of this table. Entry 0 writes a counted reference to
// the service factory (or null) into its out parameter; entry 1 is unused by modules.
using HvServiceLibraryEntry0 = void (*)(IServiceFactory** out);
struct ServiceLibraryEntry {
  HvServiceLibraryEntry0 entry0;
  void* entry1;
};
inline constexpr const char16_t* HV_SERVICE_LIBRARY_CLASS = u"_com.quenlar.servcie.mrv.servicelibraryclass";

struct IFileViewer : IInterface {
  using Base = IInterface;
  HV_IID("{2B0C5B6E-41F4-4E8B-9C1A-5D8C7E6A0106}");
  // Shows a result file; returns when the viewer is closed.
  virtual void ShowFile(const HvWStr& path, const HvWStr& buttonCaption, const HvWStr& title) = 0;
};

struct IUIService : IInterface {
  using Base = IInterface;
  HV_IID("{2B0C5B6E-41F4-4E8B-9C1A-5D8C7E6A0107}");
  virtual void ShowMessage(const HvWStr& text, int32_t flags = 0) = 0;
  virtual void ShowWarning(const HvWStr& text) = 0;
  virtual void ShowError(const HvWStr& text) = 0;
  virtual bool AskConfirm(const HvWStr& text) = 0;
  virtual void ShowMessageWithCheck(const HvWStr& text, bool& ticked, const HvWStr& checkCaption) = 0;
  // captions: button captions separated by ";"; returns the 1-based number of the chosen button
  // (0 when the box was closed without a button).
  virtual int32_t MessageBox(const HvWStr& text, const HvWStr& captions, const HvWStr& title) = 0;
  virtual bool SelectFolder(HvWStr& folder, const HvWStr& caption) = 0;
  virtual HvPtr<IFileViewer> GetFileViewer() = 0;
  virtual HvPtr<ICallContext> GetCallContext() = 0;
};

struct IUserConfig : IInterface {
  using Base = IInterface;
  HV_IID("{2B0C5B6E-41F4-4E8B-9C1A-5D8C7E6A0108}");
  virtual HvWStr ReadUserValue(const HvWStr& section, const HvWStr& key, const HvWStr& defaultValue) = 0;
  virtual void WriteUserValue(const HvWStr& section, const HvWStr& key, const HvWStr& value) = 0;
};

struct ILoginInfo : IInterface {
  using Base = IInterface;
  HV_IID("{2B0C5B6E-41F4-4E8B-9C1A-5D8C7E6A0109}");
  virtual HvWStr GetCurrentDateText() = 0;
  virtual bool UsesLocalNetConfig() = 0;
};

struct IAppEnvironment : IInterface {
  using Base = IInterface;
  HV_IID("{2B0C5B6E-41F4-4E8B-9C1A-5D8C7E6A010A}");
  // Both end with a path separator.
  virtual HvWStr GetAppDir() = 0;
  virtual HvWStr GetTempDir() = 0;
  virtual HvWStr GetRegionName() = 0;
};

struct IShareDataInf : IInterface {
  using Base = IInterface;
  HV_IID("{2B0C5B6E-41F4-4E8B-9C1A-5D8C7E6A010B}");
  virtual void WriteTrace(const HvWStr& line) = 0;
  // Called before and after each modal dialog of a module.
  virtual void RefreshModalState() = 0;
};

struct IBaseFuncs : IInterface {
  using Base = IInterface;
  HV_IID("{2B0C5B6E-41F4-4E8B-9C1A-5D8C7E6A010C}");
  // Option bag: a text of key/value pairs owned by the caller; an absent key reads as empty.
  virtual HvWStr GetBagValue(const HvWStr& bag, const HvWStr& key) = 0;
  virtual void SetBagValue(HvWStr& bag, const HvWStr& key, const HvWStr& value) = 0;
  virtual HvWStr BoolToText(bool value) = 0;  // "1" or "0"
  virtual HvWStr NewUniqueText() = 0;
  // Start of the period a text names (first day, 00:00) and its end (last day).
  virtual HvDateTime TextToDateFrom(const HvWStr& text) = 0;
  virtual HvDateTime TextToDateTo(const HvWStr& text) = 0;
  virtual bool IsFileInUse(const HvWStr& path) = 0;
  // False (after telling the user why) when the file cannot be written.
  virtual bool CheckFileWritable(const HvWStr& path) = 0;
  virtual HvPtr<IShareDataInf> GetShareData() = 0;
};

struct IGlobalAccess : IInterface {
  using Base = IInterface;
  HV_IID("{5C139B2E-E55D-406F-918F-31B4A9740291}");
  virtual HvPtr<IUIService> GetUIService() = 0;
  virtual HvPtr<IBaseFuncs> GetBaseFuncs() = 0;
  virtual HvPtr<INsrItem> GetCurrentNsr() = 0;
  virtual HvPtr<IAppEnvironment> GetAppEnvironment() = 0;
  virtual HvPtr<IUserConfig> GetUserConfig() = 0;
  virtual HvPtr<ILoginInfo> GetLoginInfo() = 0;
};

struct ICodeDictTable : IInterface {
  using Base = IInterface;
  HV_IID("{2B0C5B6E-41F4-4E8B-9C1A-5D8C7E6A010D}");
  virtual HvWStr GetCertTypeName(const HvWStr& code) = 0;
};

struct ICodeDict : IInterface {
  using Base = IInterface;
  HV_IID("{5E66734C-D7F6-412E-BB11-75A736E78733}");
  virtual HvPtr<ICodeDictTable> GetCodeDictTable() = 0;
};

struct IPortalServer : IInterface {
  using Base = IInterface;
  HV_IID("{2B0C5B6E-41F4-4E8B-9C1A-5D8C7E6A010E}");
  virtual HvWStr GetAddress() = 0;
  virtual int32_t GetPort() = 0;
};

struct IPortalCommunication : IInterface {
  using Base = IInterface;
  HV_IID("{2B0C5B6E-41F4-4E8B-9C1A-5D8C7E6A010F}");
  virtual HvPtr<IPortalServer> GetServer() = 0;
};

struct IPortalPlatform : IInterface {
  using Base = IInterface;
  HV_IID("{644D3FE1-3F3E-47E4-A51C-8FC1179C5494}");
  // Nothing when no communication of that name is configured.
  virtual HvPtr<IPortalCommunication> GetCommunication(const HvWStr& name, const HvWStr& region) = 0;
};

struct ILogManager : IInterface {
  using Base = IInterface;
  HV_IID("{5ABBFDBD-0EDD-44E7-A8AD-5B304D80C9EB}");
  // A JSON array of usage events, as text.
  virtual void SubmitEvents(const HvWStr& jsonArray) = 0;
};
