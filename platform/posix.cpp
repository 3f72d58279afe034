// POSIX implementation of the platform layer.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/platform.h"

namespace wp::platform {

void File::Close() {
  if (handle_ != kNone) {
    ::close(static_cast<int>(handle_));
    handle_ = kNone;
  }
}

bool File::Open(const char* path, Mode mode) {
  Close();
  if (path == nullptr) return false;
  int flags = O_CLOEXEC;
  switch (mode) {
    case Mode::kExistingReadWrite: flags |= O_RDWR; break;
    case Mode::kExistingReadOnly: flags |= O_RDONLY; break;
    case Mode::kOpenAlways: flags |= O_RDWR | O_CREAT; break;
  }
  int fd = ::open(path, flags, 0666);
  if (fd < 0) return false;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  // A file without any write permission stands for a read-only file; it must
  // fail a read-write open even for a user (root) whom the system lets write.
  if (ok && mode == Mode::kExistingReadWrite && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
    ok = false;
  if (!ok) {
    ::close(fd);
    return false;
  }
  handle_ = fd;
  return true;
}

bool File::Size(std::uint64_t& size) const {
  struct stat st;
  if (!IsOpen() || ::fstat(static_cast<int>(handle_), &st) != 0) return false;
  size = static_cast<std::uint64_t>(st.st_size);
  return true;
}

bool File::ReadAll(void* destination, std::size_t count) const {
  auto* p = static_cast<unsigned char*>(destination);
  while (count > 0) {
    ssize_t got = ::read(static_cast<int>(handle_), p, count);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got;
    count -= static_cast<std::size_t>(got);
  }
  return true;
}

bool File::WriteAll(const void* source, std::size_t count) const {
  const auto* p = static_cast<const unsigned char*>(source);
  while (count > 0) {
    ssize_t put = ::write(static_cast<int>(handle_), p, count);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    p += put;
    count -= static_cast<std::size_t>(put);
  }
  return true;
}

bool File::Truncate(std::uint64_t size) const {
  return IsOpen() && ::ftruncate(static_cast<int>(handle_), static_cast<off_t>(size)) == 0;
}

constexpr std::size_t kLargePage = std::size_t{2} << 20;

void* AllocZeroed(std::size_t size) {
  if (size == 0) size = 1;
  void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  // Document-sized buffers are touched from end to end: large pages take one
  // fault where small ones take 512. A hint only; it may be refused.
  if (size >= kLargePage) ::madvise(p, size, MADV_HUGEPAGE);
  return p;
}

void Release(void* memory, std::size_t size) {
  if (memory != nullptr) ::munmap(memory, size == 0 ? 1 : size);
}

bool MoveNoReplace(const char* from, const char* to) {
  if (from == nullptr || to == nullptr) return false;
#ifdef SYS_renameat2
  constexpr unsigned kNoReplace = 1;  // RENAME_NOREPLACE
  if (::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, kNoReplace) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
#endif
  // File systems without an atomic no-replace rename: a hard link fails when
  // the name exists, so the old file is removed only once the new name holds it.
  if (::link(from, to) != 0) return false;
  if (::unlink(from) != 0) {
    ::unlink(to);
    return false;
  }
  return true;
}

}  // namespace wp::platform
