// Helper for implementing host contracts: reference counting and QueryInterface over a list of
// interfaces and their bases. Standard C++ only.
#pragma once

#include "host/hv_Base.h"

namespace hv_detail {
template <class I>
constexpr bool Matches(const HvGuid& iid) {
  if (iid == I::IID) return true;
  if constexpr (std::is_same_v<I, IInterface>) return false;
  else return Matches<typename I::Base>(iid);
}
}  // namespace hv_detail

// class Foo : public HvImplements<IFoo, IBar> { ... };  objects start with a count of 0; wrap
// them in HvPtr right after new.
template <class... Ifaces>
class HvImplements : public Ifaces... {
 public:
  int32_t QueryInterface(const HvGuid& iid, void** out) override {
    if (!out) return HV_E_NOINTERFACE;
    *out = nullptr;
    (void)((TryOne<Ifaces>(iid, out)) || ...);
    if (!*out) return HV_E_NOINTERFACE;
    AddRef();
    return HV_S_OK;
  }
  int32_t AddRef() override { return ++refs_; }
  int32_t Release() override {
    int32_t r = --refs_;
    if (r == 0) delete this;
    return r;
  }
  int32_t RefCount() const { return refs_; }

 protected:
  virtual ~HvImplements() = default;

 private:
  template <class I>
  bool TryOne(const HvGuid& iid, void** out) {
    if (!hv_detail::Matches<I>(iid)) return false;
    *out = static_cast<I*>(this);
    return true;
  }
  std::atomic<int32_t> refs_{0};
};
