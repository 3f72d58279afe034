/* Does what the host application does: loads webprep.dll and linkprep.dll by
 * name, finds every export by its undecorated name and calls passes through
 * __stdcall pointers. A wrong calling convention corrupts the stack here. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "host_exports.h" /* kWebprepExports, kLinkprepExports (from the .def files) */

typedef int(__stdcall* Pass4)(const char*, const char*, int, int);
typedef int(__stdcall* Query1)(const char*);
typedef int(__stdcall* Rename2)(const char*, const char*);
typedef int(__stdcall* Office6)(const char*, const char*, int, int, int, int);
typedef int(__stdcall* Offsets5)(const char*, const char*, float, float, int);
typedef int(__stdcall* TextBox12)(const char*, const char*, const char*, const char*, const char*,
                                  int, const char*, int, int, int, int, int);

/* The stack pointer, read around each call: with __stdcall the callee removes
 * its arguments, so a mismatch in either library leaves it moved. */
static unsigned StackPointer(void) {
  unsigned sp;
  __asm__ volatile("movl %%esp, %0" : "=r"(sp) : : "memory");
  return sp;
}
#define CALLED_CLEANLY(result, call, what)                     \
  do {                                                         \
    unsigned before_ = StackPointer();                         \
    result = call;                                             \
    Check(StackPointer() == before_, what " keeps the stack"); \
  } while (0)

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

  /* Exports of every shape of argument list, each called through its own
   * __stdcall pointer type. */
  {
    int r;
    Query1 check = (Query1)GetProcAddress(webprep, "fCheckOfficeApp");
    Office6 office = (Office6)GetProcAddress(webprep, "fDeleteOfficeTag");
    Offsets5 offsets = (Offsets5)GetProcAddress(webprep, "fHTMLPStyleChangeDiv");
    TextBox12 box = (TextBox12)GetProcAddress(webprep, "fHTMLChangeTextBoxIframe");
    Rename2 rename = (Rename2)GetProcAddress(webprep, "fRenameFile");
    WriteText("host-word.htm",
              "<html><head><meta name=Generator content=\"Microsoft Word 11\"></head>"
              "<body><p style='a:1'><span>s</span><img src=x></p>"
              "<!--[if gte mso 9]><xml>x</xml><![endif]--></body></html>");
    CALLED_CLEANLY(r, check("host-word.htm"), "fCheckOfficeApp");
    Check(r == 1, "fCheckOfficeApp names Word");
    CALLED_CLEANLY(r, office("host-word.htm", "host-office.htm", 0x40, 0, 0, 0xF),
                   "fDeleteOfficeTag");
    Check(r == 1 && ReadEquals("host-office.htm",
                               "<html><head><meta name=Generator content=\"Microsoft Word 11\">"
                               "</head><body><p style='a:1'>s<img src=x></p></body></html>"),
          "fDeleteOfficeTag removes the conditional comment");
    CALLED_CLEANLY(r, offsets("host-office.htm", "host-offsets.htm", 1.5f, -2.0f, 0),
                   "fHTMLPStyleChangeDiv");
    Check(r == 1, "fHTMLPStyleChangeDiv returns 1");
    CALLED_CLEANLY(r,
                   box("host-office.htm", "host-box.htm", "host-size.txt", "host-src.txt", "f.htm",
                       5, "Box", 3, 1, 1, 0, 0),
                   "fHTMLChangeTextBoxIframe");
    Check(r == 0 || r == 1, "fHTMLChangeTextBoxIframe returns 0 or 1");
    CALLED_CLEANLY(r, rename("host-offsets.htm", "host-renamed.htm"), "fRenameFile");
    Check(r == 0 && GetFileAttributesA("host-renamed.htm") != INVALID_FILE_ATTRIBUTES,
          "fRenameFile returns 0 and moves the file");
    CALLED_CLEANLY(r, rename("host-office.htm", "host-renamed.htm"), "fRenameFile");
    Check(r == -1, "fRenameFile never replaces a file");
    DeleteFileA("host-word.htm");
    DeleteFileA("host-office.htm");
    DeleteFileA("host-renamed.htm");
    DeleteFileA("host-box.htm");
    DeleteFileA("host-size.txt");
    DeleteFileA("host-src.txt");
  }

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
