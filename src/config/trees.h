// TeX trees: a path element ending in "//" stands for its directory and
// every directory below it. A tree is walked at most once per run, the first
// time a name is not found directly in its top directory, into a table from
// file names to the directories that hold them.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/platform.h"

struct TexTree {
  std::string root;                      // as named in the path, without the "//"
  std::vector<std::string> directories;  // every directory of the tree, the root first
  std::vector<DirectoryIdentity> listed;  // each directory as it was when listed (its state then)
  std::unordered_map<std::string, std::vector<uint32_t>> names;  // file name -> directories
};

struct TreeState {
  std::deque<TexTree> trees;  // the trees walked so far, in order of first use
  int32_t trees_walked = 0;
  int32_t directories_opened = 0;  // by the walks, over the run
};
extern TreeState tex_trees;

// The full names of the files called `name` in the tree below root, in a
// fixed order (by directory name). A name with a directory part
// ("dpi600/cmr10.pk") matches files whose directory ends with that part.
std::vector<std::string> tree_candidates(const std::string& root, const char* name);
// The tree below root (walked now when it was not yet): its directories,
// none when the root cannot be listed, and their states when listed.
const TexTree& walked_tree(const std::string& root);
// The full names of the files in the tree below root whose names end in
// `suffix`, sorted by full name.
std::vector<std::string> tree_files_ending(const std::string& root, const char* suffix);
