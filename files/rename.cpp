// Renames or moves one file on disk. Never replaces an existing file.
#include "frame/pass_frame.h"
#include "platform/platform.h"
#include "webprep.h"

extern "C" WEBPREP_API int WEBPREP_CALL fRenameFile(const char* old_path, const char* new_path) {
  return wp::GuardPass([&] { return wp::platform::MoveNoReplace(old_path, new_path) ? 0 : -1; },
                       -1);
}
