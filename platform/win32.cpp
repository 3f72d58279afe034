// Win32 implementation of the platform layer.
#include <windows.h>

#include "platform/platform.h"

namespace wp::platform {
namespace {

HANDLE AsHandle(std::intptr_t h) {
  return reinterpret_cast<HANDLE>(h);
}

}  // namespace

void File::Close() {
  if (handle_ != kNone) {
    ::CloseHandle(AsHandle(handle_));
    handle_ = kNone;
  }
}

bool File::Open(const char* path, Mode mode) {
  Close();
  if (path == nullptr) return false;
  DWORD access = GENERIC_READ | GENERIC_WRITE;
  DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  DWORD disposition = OPEN_EXISTING;
  if (mode == Mode::kExistingReadOnly) {
    access = GENERIC_READ;
    share = FILE_SHARE_READ;
  } else if (mode == Mode::kOpenAlways) {
    disposition = OPEN_ALWAYS;
  }
  // Windows refuses a read-write open of a read-only file; say so here too,
  // for file systems (and emulations) that would let an administrator in.
  if (access & GENERIC_WRITE) {
    const DWORD attributes = ::GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
      return false;
  }
  HANDLE h =
      ::CreateFileA(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  handle_ = reinterpret_cast<std::intptr_t>(h);
  return true;
}

bool File::Size(std::uint64_t& size) const {
  DWORD high = 0;
  const DWORD low = ::GetFileSize(AsHandle(handle_), &high);
  if (low == INVALID_FILE_SIZE && ::GetLastError() != NO_ERROR) return false;
  size = (std::uint64_t{high} << 32) | low;
  return true;
}

bool File::ReadAll(void* destination, std::size_t count) const {
  auto* p = static_cast<unsigned char*>(destination);
  while (count > 0) {
    const DWORD chunk = count > 0x40000000u ? 0x40000000u : static_cast<DWORD>(count);
    DWORD got = 0;
    if (!::ReadFile(AsHandle(handle_), p, chunk, &got, nullptr) || got == 0) return false;
    p += got;
    count -= got;
  }
  return true;
}

bool File::WriteAll(const void* source, std::size_t count) const {
  const auto* p = static_cast<const unsigned char*>(source);
  while (count > 0) {
    const DWORD chunk = count > 0x40000000u ? 0x40000000u : static_cast<DWORD>(count);
    DWORD put = 0;
    if (!::WriteFile(AsHandle(handle_), p, chunk, &put, nullptr) || put == 0) return false;
    p += put;
    count -= put;
  }
  return true;
}

bool File::Truncate(std::uint64_t size) const {
  LONG high = static_cast<LONG>(size >> 32);
  const DWORD low =
      ::SetFilePointer(AsHandle(handle_), static_cast<LONG>(size & 0xFFFFFFFFu), &high, FILE_BEGIN);
  if (low == INVALID_SET_FILE_POINTER && ::GetLastError() != NO_ERROR) return false;
  return ::SetEndOfFile(AsHandle(handle_)) != 0;
}

void* AllocZeroed(std::size_t size) {
  return ::VirtualAlloc(nullptr, size == 0 ? 1 : size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
}

void Release(void* memory, std::size_t) {
  if (memory != nullptr) ::VirtualFree(memory, 0, MEM_RELEASE);
}

bool MoveNoReplace(const char* from, const char* to) {
  // MoveFileA never replaces an existing file.
  return from != nullptr && to != nullptr && ::MoveFileA(from, to) != 0;
}

}  // namespace wp::platform
