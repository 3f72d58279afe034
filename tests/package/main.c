#include <linkprep.h>
#include <webprep.h>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  return fHTMLCutTagInCrLf(argv[1], argv[2], 0, 0) == 1 &&
                 fChangeHTMLHrefString(argv[2], argv[2], 1, 0) == 1
             ? 0
             : 1;
}
