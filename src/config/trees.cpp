/*
 * Indexes directory trees so that a file can be found by name without searching the disk each
 * time. The public functions call forget_if_stale, then tree_for, which returns the tree
 * remembered for that root or has walk list it. The walk fills a table from file names to
 * positions in the directory list, and the lookups turn those positions back into full names.
 * Results are sorted, so they do not depend on listing or hash order.
 */
#include "config/trees.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <utility>

#include "base/messages.h"
#include "base/settings.h"
#include "config/directories.h"
#include "platform/platform.h"

TreeState tex_trees;

namespace {

// An empty dir gives "/name", since only a trailing slash suppresses the separator.
std::string joined(const std::string& dir, const std::string& name) {
  return !dir.empty() && dir.back() == '/' ? dir + name : dir + "/" + name;
}

// Walks the tree breadth first, directory by directory; each directory is
// entered once even when symbolic links lead to it again. A root that a
// search already found out of reach is not looked up again.
void walk(TexTree& tree) {
  std::set<DirectoryIdentity> seen;
  std::vector<DirectoryEntry> entries;
  tree.directories.push_back(tree.root);
  // The vector is also the queue: subdirectories are appended while it is read, so the loop goes
  // by index, which survives reallocation.
  for (size_t i = 0; i < tree.directories.size(); i++) {
    DirectoryIdentity identity;
    int listing = -1;
    if (i > 0 || !directory_known_missing(tree.root))
      listing = open_directory_listing(tree.directories[i].c_str(), &identity);
    // A repeated directory keeps its place in both vectors, which must stay index for index alike,
    // but adds no names; this also ends link cycles.
    if (listing >= 0 && !seen.insert(identity).second) {
      close_directory_listing(listing);
      tree.listed.push_back(identity);
      continue;
    }
    entries.clear();
    tex_trees.directories_opened++;
    tree.listed.push_back(listing >= 0 ? identity : DirectoryIdentity{});
    if (listing < 0 || !read_directory_listing(listing, entries)) {
      if (i == 0) {  // no such tree: nothing below it
        tree.directories.clear();
        tree.listed.clear();
      }
      continue;
    }
    auto index = static_cast<uint32_t>(i);
    for (DirectoryEntry& e : entries) {
      if (e.is_directory)
        tree.directories.push_back(joined(tree.directories[i], e.name));
      else
        tree.names[std::move(e.name)].push_back(index);
    }
  }
  tex_trees.trees_walked++;
  if (debugging(D_PATHS))
    fprintf(stderr, "Walked the tree %s: %zu directories, %zu names\n", tree.root.c_str(),
            tree.directories.size(), tree.names.size());
}

const TexTree& tree_for(const std::string& root) {
  // Roots compare as spelled. A root that could not be listed stays here as an empty tree.
  for (const TexTree& t : tex_trees.trees)
    if (t.root == root) return t;
  // Growing a deque at its end leaves references to earlier trees valid.
  TexTree& tree = tex_trees.trees.emplace_back();
  tree.root = root;
  walk(tree);
  return tree;
}

bool ends_with_directory(const std::string& dir, const std::string& part) {
  if (part.empty()) return true;
  // With part "dpi600", "/t/pk/dpi600" matches because index 12 - 6 - 1 = 5 holds a slash;
  // "/t/xdpi600" does not.
  if (dir.size() <= part.size()) return false;
  return dir.compare(dir.size() - part.size(), part.size(), part) == 0 &&
         dir[dir.size() - part.size() - 1] == '/';
}

}  // namespace

std::vector<std::string> tree_candidates(const std::string& root, const char* name) {
  std::vector<std::string> found;
  const char* slash = strrchr(name, '/');
  std::string part = slash != nullptr ? std::string(name, slash) : "";
  const char* base = slash != nullptr ? slash + 1 : name;
  if (*base == '\0') return found;
  forget_if_stale();
  const TexTree& tree = tree_for(root);
  auto it = tree.names.find(base);
  if (it == tree.names.end()) return found;
  for (uint32_t d : it->second) {
    const std::string& dir = tree.directories[d];
    if (ends_with_directory(dir, part)) found.push_back(joined(dir, base));
  }
  std::sort(found.begin(), found.end());
  return found;
}

const TexTree& walked_tree(const std::string& root) {
  forget_if_stale();
  return tree_for(root);
}

std::vector<std::string> tree_files_ending(const std::string& root, const char* suffix) {
  std::vector<std::string> found;
  size_t n = strlen(suffix);
  forget_if_stale();
  const TexTree& tree = tree_for(root);
  for (const auto& [name, directories] : tree.names) {
    // The size test comes first because the unsigned subtraction would wrap for a shorter name.
    if (name.size() < n || name.compare(name.size() - n, n, suffix) != 0) continue;
    for (uint32_t d : directories) found.push_back(joined(tree.directories[d], name));
  }
  std::sort(found.begin(), found.end());
  return found;
}
