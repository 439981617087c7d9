// The floor of a full run: a C++ program built with the project's own flags
// that starts, writes each file named on its command line the plainest way
// (create or truncate, one write of a bulletin's size, close) and exits.
// What a run of TOBRAX costs beyond this is neither process start nor the
// writing of two small files.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  char text[850];
  std::memset(text, '=', sizeof text);
  for (int i = 1; i < argc; ++i) {
    std::FILE* file = std::fopen(argv[i], "wb");
    if (file == nullptr) return 1;
    const bool written = std::fwrite(text, 1, sizeof text, file) == sizeof text;
    if (std::fclose(file) != 0 || !written) return 1;
  }
  return 0;
}
