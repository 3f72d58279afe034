#include "frame/work_file.h"

namespace wp {

std::int64_t LoadWorkFile(const char* path, std::uint64_t growth, WorkFile& work) {
  FreeWorkFile(work);
  if (!ReadSource(path, work.text)) return -1;
  work.output = Output(std::uint64_t{work.text.n} + growth);
  if (!work.output.ok()) return -1;
  return work.text.n;
}

void FreeWorkFile(WorkFile& work) {
  work.text = Document{};
  work.output = Output(0);
}

}  // namespace wp
