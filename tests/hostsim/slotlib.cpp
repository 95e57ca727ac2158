// A stand-in module whose cache slot lives in its own data segment.
extern "C" __attribute__((visibility("default"))) void** SlotAddress() {
  static void* slot = nullptr;
  return &slot;
}
