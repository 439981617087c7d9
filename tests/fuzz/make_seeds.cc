// tobrax-fuzz-seeds OUT_DIR: writes the seed corpora, one file per seed, to
// OUT_DIR/open_retrieve and OUT_DIR/generator_input (both made if missing;
// files of the same names are replaced).
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "tests/fuzz/scratch_files.h"
#include "tests/fuzz/seed_corpus.h"

namespace {

int write_all(const std::filesystem::path& dir, const std::vector<fuzz::Seed>& seeds) {
  std::filesystem::create_directories(dir);
  for (const fuzz::Seed& s : seeds) {
    if (!fuzz::write_bytes((dir / s.name).string(), s.input)) {
      std::fprintf(stderr, "tobrax-fuzz-seeds: cannot write %s\n", (dir / s.name).string().c_str());
      return 1;
    }
  }
  std::printf("%zu seeds in %s\n", seeds.size(), dir.string().c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tobrax-fuzz-seeds OUT_DIR\n");
    return 2;
  }
  const std::filesystem::path out = argv[1];
  try {
    const std::string sets_dir = fuzz::scratch_dir() + "/sets";
    fuzz::make_directory(sets_dir);
    const int sets = write_all(out / "open_retrieve", fuzz::retrieve_seeds(sets_dir));
    const int generator = write_all(out / "generator_input", fuzz::generator_seeds());
    return sets != 0 || generator != 0 ? 1 : 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tobrax-fuzz-seeds: %s\n", e.what());
    return 1;
  }
}
