// Releasing what a list showed off the user's wait. A new result's rows are painted first; the
// previous result, whose release walks every one of its objects, goes afterwards on a thread of
// its own, so that neither the load nor its first paint pays for it and repeated loads stay flat.
#pragma once

#include <functional>

#include "platform/hv_PlatformExport.h"

namespace hvvl {

class TVirtualList;

// Hands release (a function object that holds the last references to the previous result; it is
// called and destroyed there) to the release thread once list has painted next, or within a
// second when it paints nothing; at once without a list. The objects must not be used by anyone
// else any more, and their release must be safe on another thread (atomic reference counts).
HVPLATFORM_API void ReleaseAfterPaint(TVirtualList* list, std::function<void()> release);

// Hands release to the release thread now.
HVPLATFORM_API void ReleaseOffThread(std::function<void()> release);

// Waits until every release handed over so far has run: the code of a release belongs to its
// owner, which must wait before it goes (a view before it is destroyed, a module before it is
// unloaded).
HVPLATFORM_API void WaitForReleases();

}  // namespace hvvl
