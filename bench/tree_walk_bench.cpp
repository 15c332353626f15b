// kolmo-tree-bench [FILES [RUNS]]: builds a scratch TeX tree of FILES files
// (default 50000) and compares, in the same run, the walk kolmo makes of a
// tree ("dir//" in a search path, for a name not found directly) with a
// plain recursive listing of the same tree by find(1), best of RUNS
// (default 5) each. Prints both times and their ratio; exits with 1 when the
// walk costs more than twice the listing, or when a search whose names are
// all found directly opens a directory of the tree.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/messages.h"
#include "config/paths.h"
#include "config/trees.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// fonts/tfm/<supplier>/<family>/<name>.tfm, 100 files a directory.
void make_tree(const std::string& root, int files) {
  for (int i = 0; i < files; i++) {
    std::string dir = root + "/fonts/tfm/s" + std::to_string(i / 2000) + "/f" + std::to_string(i / 100);
    if (i % 100 == 0) std::filesystem::create_directories(dir);
    std::ofstream(dir + "/font" + std::to_string(i) + ".tfm") << "x";
  }
}

double time_find(const std::string& root) {
  std::string command = "find '" + root + "' > /dev/null";
  auto start = std::chrono::steady_clock::now();
  if (system(command.c_str()) != 0) {
    fprintf(stderr, "find failed\n");
    exit(2);
  }
  return seconds_since(start);
}

double time_walk(const std::string& root, size_t* names) {
  tex_trees = TreeState{};
  auto start = std::chrono::steady_clock::now();
  tree_candidates(root, "no-such-font.tfm");
  double t = seconds_since(start);
  *names = tex_trees.trees.front().names.size();
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  int files = argc > 1 ? atoi(argv[1]) : 50000;
  int runs = argc > 2 ? atoi(argv[2]) : 5;
  if (files < 1 || runs < 1) {
    fprintf(stderr, "usage: kolmo-tree-bench [FILES [RUNS]]\n");
    return 2;
  }
  std::string root = (std::filesystem::temp_directory_path() / "kolmo-tree-bench-XXXXXX").string();
  if (mkdtemp(root.data()) == nullptr) return 2;
  make_tree(root, files);
  pool_new_block();

  double best_find = 1e9, best_walk = 1e9;
  size_t names = 0;
  for (int r = 0; r < runs; r++) {
    // alternated, so that both meet the same state of the caches
    best_find = std::min(best_find, time_find(root));
    best_walk = std::min(best_walk, time_walk(root, &names));
  }
  // A search that finds its name in the tree's top directory walks nothing.
  tex_trees = TreeState{};
  std::ofstream(root + "/fonts/tfm/direct.tfm") << "x";
  std::string path = root + "/fonts/tfm//";
  FILE* f = search(path.c_str(), "direct.tfm", "rb");
  bool direct_ok = f != nullptr && tex_trees.directories_opened == 0;
  if (f != nullptr) fclose(f);

  std::filesystem::remove_all(root);
  double ratio = best_walk / best_find;
  printf("tree of %d files (%zu names): walk %.4f s, find %.4f s, ratio %.2f (at most 2), best of %d\n",
         files, names, best_walk, best_find, ratio, runs);
  printf("search found directly: %s\n", direct_ok ? "no directory opened" : "DIRECTORIES OPENED");
  return ratio <= 2 && direct_ok ? 0 : 1;
}
