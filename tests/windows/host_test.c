/* Does what the host application does: loads webprep.dll and linkprep.dll by
 * name, finds every export by its undecorated name and calls passes through
 * __stdcall pointers. A wrong calling convention corrupts the stack here. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "host_exports.h" /* kWebprepExports, kLinkprepExports (from the .def files) */

typedef int(__stdcall* Pass4)(const char*, const char*, int, int);

static int failures = 0;

static void Check(int ok, const char* what) {
  printf("%s %s\n", ok ? "ok  " : "FAIL", what);
  if (!ok) ++failures;
}

static void WriteText(const char* path, const char* text) {
  FILE* f = fopen(path, "wb");
  fwrite(text, 1, strlen(text), f);
  fclose(f);
}

static int ReadEquals(const char* path, const char* expected) {
  char buffer[4096];
  size_t got;
  FILE* f = fopen(path, "rb");
  if (f == NULL) return 0;
  got = fread(buffer, 1, sizeof buffer, f);
  fclose(f);
  return got == strlen(expected) && memcmp(buffer, expected, got) == 0;
}

static void CheckAllExports(HMODULE lib, const char* const* names, const char* dll) {
  char what[256];
  for (; *names != NULL; ++names) {
    snprintf(what, sizeof what, "%s exports %s", dll, *names);
    Check(GetProcAddress(lib, *names) != NULL, what);
  }
}

int main(void) {
  HMODULE webprep = LoadLibraryA("webprep.dll");
  HMODULE linkprep = LoadLibraryA("linkprep.dll");
  Pass4 cut, href;
  HANDLE locked;
  volatile int canary = 12345;
  Check(webprep != NULL, "LoadLibraryA webprep.dll");
  Check(linkprep != NULL, "LoadLibraryA linkprep.dll");
  if (webprep == NULL || linkprep == NULL) return 1;
  CheckAllExports(webprep, kWebprepExports, "webprep.dll");
  CheckAllExports(linkprep, kLinkprepExports, "linkprep.dll");

  DeleteFileA("host-other.htm");
  cut = (Pass4)GetProcAddress(webprep, "fHTMLCutTagInCrLf");
  href = (Pass4)GetProcAddress(linkprep, "fChangeHTMLHrefString");
  WriteText("host-source.htm", "<p\r\n  class=a><a href=\"x.htm%23y\">z</a></p>\r\n");
  Check(cut("host-source.htm", "host-target.htm", 0, 0) == 1, "fHTMLCutTagInCrLf returns 1");
  Check(href("host-target.htm", "host-target.htm", 1, 0) == 1, "fChangeHTMLHrefString in place");
  Check(ReadEquals("host-target.htm", "<p class=a><a href=\"x.htm#y\">z</a></p>\r\n"),
        "both passes wrote the expected bytes");
  Check(canary == 12345, "the stack is intact after the calls");

  /* A source with the read-only attribute fails to open for writing. */
  SetFileAttributesA("host-source.htm", FILE_ATTRIBUTE_READONLY);
  Check(cut("host-source.htm", "host-other.htm", 0, 0) == 0, "read-only source gives 0");
  Check(GetFileAttributesA("host-other.htm") == INVALID_FILE_ATTRIBUTES, "nothing written");
  SetFileAttributesA("host-source.htm", FILE_ATTRIBUTE_NORMAL);

  /* A target held open elsewhere without sharing cannot be opened: 0. */
  locked = CreateFileA("host-locked.htm", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
  Check(locked != INVALID_HANDLE_VALUE, "lock a target");
  Check(cut("host-source.htm", "host-locked.htm", 0, 0) == 0, "locked target gives 0");
  CloseHandle(locked);

  DeleteFileA("host-source.htm");
  DeleteFileA("host-target.htm");
  DeleteFileA("host-locked.htm");
  DeleteFileA("host-other.htm");
  FreeLibrary(linkprep);
  FreeLibrary(webprep);
  printf("%d failure(s)\n", failures);
  return failures == 0 ? 0 : 1;
}
