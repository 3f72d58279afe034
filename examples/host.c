/* A host program as the real host application works: it loads both libraries
 * by name at run time and runs passes one after another on a document.
 *
 *   host DOCUMENT OUTPUT
 */
#include <dlfcn.h>
#include <stdio.h>

typedef int (*Pass4)(const char* source, const char* target, int, int);

static void* Load(const char* name) {
  void* lib = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (lib == NULL) fprintf(stderr, "host: %s\n", dlerror());
  return lib;
}

static Pass4 Find(void* lib, const char* name) {
  Pass4 pass = (Pass4)dlsym(lib, name);
  if (pass == NULL) fprintf(stderr, "host: no %s\n", name);
  return pass;
}

int main(int argc, char** argv) {
  void* webprep;
  void* linkprep;
  Pass4 fold, fragments;
  if (argc != 3) {
    fprintf(stderr, "usage: host DOCUMENT OUTPUT\n");
    return 2;
  }
  webprep = Load("libwebprep.so.0");
  linkprep = Load("liblinkprep.so.0");
  if (webprep == NULL || linkprep == NULL) return 1;
  fold = Find(webprep, "fHTMLCutTagInCrLf");
  fragments = Find(linkprep, "fChangeHTMLHrefString");
  if (fold == NULL || fragments == NULL) return 1;
  /* One pass at a time: the first writes OUTPUT, the next rewrites it in place. */
  if (fold(argv[1], argv[2], 0, 0) != 1 || fragments(argv[2], argv[2], 1, 0) != 1) {
    fprintf(stderr, "host: a pass wrote nothing\n");
    return 1;
  }
  printf("host: %s -> %s\n", argv[1], argv[2]);
  dlclose(linkprep);
  dlclose(webprep);
  return 0;
}
