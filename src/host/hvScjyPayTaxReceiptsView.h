/* Public interface of the hvScjyPayTaxReceiptsView module for hosts (C and C++).
 *
 * The module exports exactly these six functions. All of them are called on the host's
 * user-interface thread; none of them lets an error escape.
 *
 * Text: wide texts are zero-terminated UTF-16 (char16_t); menuCode is zero-terminated 8-bit text.
 */
#ifndef HV_SCJY_PAY_TAX_RECEIPTS_VIEW_H
#define HV_SCJY_PAY_TAX_RECEIPTS_VIEW_H

#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#if defined(__GNUC__)
#define HV_MODULE_EXPORT __attribute__((visibility("default")))
#else
#define HV_MODULE_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Looks name up in the host's service-name list and returns the value registered under it, or 0.
 * errorText (may be NULL) always receives a pointer to a zero-terminated UTF-16 text owned by the
 * module: empty on success, otherwise the reason (for a name that is not registered:
 * "<name>服务不存在或尚未注册！"). The text stays valid until the next call of this function or
 * until the module is unloaded; the host must not free it and should copy it if it keeps it. */
HV_MODULE_EXPORT int32_t GetServiceClass_50F165E61988(const char16_t* name, const char16_t** errorText);

/* Runs the module's finalisation hooks (last registered first). */
HV_MODULE_EXPORT void ServicesFinal_50F165E61988(void);

/* Takes the host's configuration string ("key=value;key=value"; the module keeps the value of
 * "SERVICEDLL") and runs the module's initialisation hooks. config may be NULL. */
HV_MODULE_EXPORT void ServicesInit_50F165E61988(const char16_t* config);

/* Accepted for the protocol; the module finds the service factory itself. */
HV_MODULE_EXPORT void SetServiceFactory_50F165E61988(uint32_t factory);

/* Makes handle the application window handle (owner of the module's top-level windows); the
 * handle in force before is restored when the module is unloaded. */
HV_MODULE_EXPORT void SetAppHandle_50F165E61988(uint32_t handle);

/* Creates a new, hidden view for a menu code ("15-01-00-00" .. "15-05-00-00", compared exactly)
 * and returns its window handle, or -1 for an unknown code or a view that could not be created.
 * container and reserved are not used: the host embeds the view by sending it EmbedView. */
HV_MODULE_EXPORT int32_t ShowScjyPayTaxReceiptsView(int32_t container, const char* menuCode, uint32_t reserved);

/* Function types for hosts that resolve the exports with dlsym. */
typedef int32_t (*HvGetServiceClassFn)(const char16_t*, const char16_t**);
typedef void (*HvServicesFinalFn)(void);
typedef void (*HvServicesInitFn)(const char16_t*);
typedef void (*HvSetServiceFactoryFn)(uint32_t);
typedef void (*HvSetAppHandleFn)(uint32_t);
typedef int32_t (*HvShowViewFn)(int32_t, const char*, uint32_t);

#ifdef __cplusplus
}
#endif

#endif /* HV_SCJY_PAY_TAX_RECEIPTS_VIEW_H */
