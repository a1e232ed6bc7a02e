#include "render/layout_pictures.h"

#include <list>
#include <utility>

#include "base/files.h"
#include "base/run_error.h"
#include "codec/packed_picture.h"

namespace fm {

namespace {

struct Kept {
  std::string path;
  FileIdentity file;
  PackedPicture packed;
};

struct KeptPictures {
  size_t budget = 0;
  size_t used = 0;
  std::list<Kept> pictures;  // the most recently used first
};

KeptPictures& TheKept() {
  static KeptPictures kept;
  return kept;
}

void Forget(KeptPictures& kept, std::list<Kept>::iterator it) {
  kept.used -= it->packed.bytes();
  kept.pictures.erase(it);
}

// The picture of `path`; a file that cannot be read names itself in the failure, which ends the
// drawing with a line that would otherwise not say which of the layout pictures it was.
Picture LoadNamed(const std::string& path) {
  try {
    return LoadPicture(path);
  } catch (const RunError& e) {
    if (e.number() != kErrPathAccess) throw;
    RaiseRunError(kErrPathAccess, path + ": " + e.reason());
  }
}

}  // namespace

void KeepLayoutPictures(size_t budget_bytes) {
  KeptPictures& kept = TheKept();
  kept.budget = budget_bytes;
  while (kept.used > kept.budget) Forget(kept, std::prev(kept.pictures.end()));
}

Picture LoadLayoutPicture(const std::string& path) {
  KeptPictures& kept = TheKept();
  if (kept.budget == 0) return LoadNamed(path);
  FileIdentity before;
  const bool identified = IdentityOf(path, &before);
  for (auto it = kept.pictures.begin(); it != kept.pictures.end(); ++it) {
    if (it->path != path) continue;
    if (identified && it->file == before) {
      kept.pictures.splice(kept.pictures.begin(), kept.pictures, it);
      return it->packed.Unpack();
    }
    Forget(kept, it);
    break;
  }
  Picture picture = LoadNamed(path);
  // Kept only when the file read is the one identified: one changed while it was read is loaded
  // again next time.
  FileIdentity after;
  if (!identified || !IdentityOf(path, &after) || !(after == before)) return picture;
  Kept entry{path, before, PackedPicture()};
  if (!entry.packed.Pack(picture, kept.budget)) return picture;
  while (!kept.pictures.empty() && kept.used + entry.packed.bytes() > kept.budget) {
    Forget(kept, std::prev(kept.pictures.end()));
  }
  if (kept.used + entry.packed.bytes() > kept.budget) return picture;
  kept.used += entry.packed.bytes();
  kept.pictures.push_front(std::move(entry));
  return picture;
}

}  // namespace fm
