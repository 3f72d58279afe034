// Puts every image of a document into a one-cell table of its own, so that
// each image keeps a block of its own on the page.
//
// An image tag is any '<' followed by "img" in either case, up to the next
// '>'. Comments are not skipped: the fallback images that Word writes inside
// conditional comments are fenced too. Nothing else changes.
#include <cstdint>
#include <limits>
#include <vector>

#include "frame/buffer.h"
#include "frame/byte_search.h"
#include "frame/matchers.h"
#include "frame/output.h"
#include "frame/pass_frame.h"
#include "webprep.h"

namespace wp {
namespace {

constexpr char kFenceOpen[] = "<table border=0><tr><td>";
constexpr char kFenceClose[] = "</td></tr></table>";
constexpr std::uint64_t kFenceBytes = sizeof kFenceOpen - 1 + sizeof kFenceClose - 1;

struct ImageTag {
  std::uint32_t start = 0;  // its '<'
  std::uint32_t end = 0;    // its '>'
};

// Only '<' and '>' change the scan's state, and a '<' only where "img"
// follows: outside an image tag the scan jumps to the next '<' before an
// 'i' (either case), inside one to its next '<' or '>'.
std::vector<ImageTag> FindImageTags(ByteView text) {
  std::vector<ImageTag> images;
  bool in_image = false;
  std::uint32_t start = 0;
  const ByteSet tag_bytes{'<', '>'};
  for (std::uint32_t i = 0;; ++i) {
    i = in_image ? tag_bytes.Next(text.data, i, text.size) : FindBeforeLetter(text, i, '<', 'i');
    if (i >= text.size) break;
    if (text.data[i] == '<') {
      // A '<' inside an image tag that opens no image leaves the tag open.
      if (MatchNoCaseAt(text, i + 1, "img")) {
        in_image = true;
        start = i;
      }
    } else {
      images.push_back({start, i});
      in_image = false;
    }
  }
  return images;
}

}  // namespace
}  // namespace wp

extern "C" WEBPREP_API int WEBPREP_CALL fIMGTagFenceTabelTag(const char* source, const char* target,
                                                             int, int) {
  return wp::GuardPass([&] {
    wp::Document doc;
    if (!wp::ReadSource(source, doc)) return 0;
    const wp::ByteView text = doc.view();
    const std::vector<wp::ImageTag> images = wp::FindImageTags(text);
    // Room for the fences of every image, however many there are.
    const std::uint64_t capacity = std::uint64_t{doc.n} + wp::kFenceBytes * images.size();
    if (capacity > std::numeric_limits<std::uint32_t>::max()) return 0;
    wp::Output out(capacity);
    std::uint32_t copied = 0;  // bytes before this index are in the output
    for (const wp::ImageTag& image : images) {
      out.Bytes(doc.data() + copied, image.start - copied);
      out.Text(wp::kFenceOpen);
      out.Bytes(doc.data() + image.start, image.end - image.start + 1);
      out.Text(wp::kFenceClose);
      copied = image.end + 1;
    }
    out.Bytes(doc.data() + copied, doc.n - copied);
    // The output ends with the copied zero tail.
    if (!out.ok()) return 0;
    return wp::WriteTarget(target, out.data(), out.size() - 2) ? 1 : 0;
  });
}
