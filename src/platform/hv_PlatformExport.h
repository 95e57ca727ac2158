#pragma once
#if defined(HVPLATFORM_BUILD)
#define HVPLATFORM_API __attribute__((visibility("default")))
#else
#define HVPLATFORM_API
#endif
