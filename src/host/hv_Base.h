// Base types of the host contracts: GUIDs, the reference-counted interface root, an intrusive
// smart pointer, text, currency and date types. Standard C++ only, so any host can implement them.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <type_traits>

// Wide host text (UTF-16) and 8-bit host text (GBK bytes).
using HvWStr = std::u16string;
using HvAStr = std::string;

struct HvGuid {
  uint32_t d1 = 0;
  uint16_t d2 = 0;
  uint16_t d3 = 0;
  uint8_t d4[8] = {};

  constexpr bool operator==(const HvGuid& o) const {
    if (d1 != o.d1 || d2 != o.d2 || d3 != o.d3) return false;
    for (int i = 0; i < 8; ++i)
      if (d4[i] != o.d4[i]) return false;
    return true;
  }

  // Reads "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (braces optional, any letter case). A short
  // or malformed text never reads past its end; missing digits count as 0.
  static constexpr HvGuid Parse(const char* s) {
    HvGuid g;
    int pos = 0;
    auto next = [&]() -> char { return s[pos] ? s[pos++] : '\0'; };
    if (s[pos] == '{') ++pos;
    auto hex = [&](int digits) {
      uint64_t v = 0;
      for (int i = 0; i < digits; ++i) {
        char c = next();
        int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : 0;
        v = v * 16 + static_cast<uint64_t>(d);
      }
      return v;
    };
    g.d1 = static_cast<uint32_t>(hex(8)); next();
    g.d2 = static_cast<uint16_t>(hex(4)); next();
    g.d3 = static_cast<uint16_t>(hex(4)); next();
    g.d4[0] = static_cast<uint8_t>(hex(2));
    g.d4[1] = static_cast<uint8_t>(hex(2)); next();
    for (int i = 2; i < 8; ++i) g.d4[i] = static_cast<uint8_t>(hex(2));
    return g;
  }

  // Registry form: braces and upper-case hex digits, e.g. "{CBEED2B9-B0FB-4C57-9B38-74DB4493E08E}".
  std::string ToRegistryString() const {
    static const char* digits = "0123456789ABCDEF";
    std::string r = "{";
    auto put = [&](uint64_t v, int n) {
      for (int i = n - 1; i >= 0; --i) r += digits[(v >> (i * 4)) & 0xF];
    };
    put(d1, 8); r += '-';
    put(d2, 4); r += '-';
    put(d3, 4); r += '-';
    put(d4[0], 2); put(d4[1], 2); r += '-';
    for (int i = 2; i < 8; ++i) put(d4[i], 2);
    r += '}';
    return r;
  }
};

constexpr int32_t HV_S_OK = 0;
constexpr int32_t HV_E_NOINTERFACE = static_cast<int32_t>(0x80004002u);

// Root of every host contract: QueryInterface by GUID, AddRef, Release.
struct IInterface {
  static constexpr HvGuid IID = HvGuid::Parse("{00000000-0000-0000-C000-000000000046}");
  virtual int32_t QueryInterface(const HvGuid& iid, void** out) = 0;
  virtual int32_t AddRef() = 0;
  virtual int32_t Release() = 0;

 protected:
  virtual ~IInterface() = default;
};

// Intrusive smart pointer: holds one counted reference.
template <class T>
class HvPtr {
 public:
  HvPtr() = default;
  HvPtr(std::nullptr_t) {}
  HvPtr(T* p) : p_(p) { if (p_) p_->AddRef(); }
  HvPtr(const HvPtr& o) : p_(o.p_) { if (p_) p_->AddRef(); }
  HvPtr(HvPtr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  HvPtr(const HvPtr<U>& o) : p_(o.get()) { if (p_) p_->AddRef(); }
  ~HvPtr() { reset(); }

  HvPtr& operator=(const HvPtr& o) { HvPtr(o).swap(*this); return *this; }
  HvPtr& operator=(HvPtr&& o) noexcept { HvPtr(std::move(o)).swap(*this); return *this; }
  HvPtr& operator=(T* p) { HvPtr(p).swap(*this); return *this; }
  HvPtr& operator=(std::nullptr_t) { reset(); return *this; }

  // Takes over a reference that is already counted for the caller.
  static HvPtr Adopt(T* p) { HvPtr r; r.p_ = p; return r; }
  T* Detach() { T* p = p_; p_ = nullptr; return p; }

  void reset() { if (p_) { T* p = p_; p_ = nullptr; p->Release(); } }
  void swap(HvPtr& o) noexcept { T* t = p_; p_ = o.p_; o.p_ = t; }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  bool operator==(const HvPtr& o) const { return p_ == o.p_; }
  bool operator==(std::nullptr_t) const { return p_ == nullptr; }

 private:
  T* p_ = nullptr;
};

// Asks an object for another of its interfaces; empty when it does not support it.
template <class T>
HvPtr<T> HvQuery(IInterface* p) {
  if (!p) return {};
  void* out = nullptr;
  if (p->QueryInterface(T::IID, &out) != HV_S_OK || !out) return {};
  return HvPtr<T>::Adopt(static_cast<T*>(out));
}
template <class T, class U>
HvPtr<T> HvQuery(const HvPtr<U>& p) { return HvQuery<T>(static_cast<IInterface*>(p.get())); }

// Currency: a 64-bit integer of ten-thousandths (12.5 is 125000).
struct HvCurrency {
  static constexpr int64_t Scale = 10000;
  int64_t raw = 0;
  static constexpr HvCurrency FromRaw(int64_t r) { HvCurrency c; c.raw = r; return c; }
  static constexpr HvCurrency FromUnits(int64_t units) { return FromRaw(units * Scale); }
  constexpr double ToDouble() const { return static_cast<double>(raw) / Scale; }
  constexpr bool operator==(const HvCurrency&) const = default;
  constexpr auto operator<=>(const HvCurrency&) const = default;
};

// A calendar date with an optional time of day; year 0 means no date.
struct HvDateTime {
  int32_t year = 0, month = 0, day = 0;
  int32_t hour = 0, minute = 0, second = 0, msec = 0;
  constexpr bool IsNull() const { return year == 0; }
  constexpr bool operator==(const HvDateTime&) const = default;
};
