/*
 * Gives a test its own directory for the lifetime of an object, and reads and writes whole files
 * as raw bytes. The member functions resolve a name inside that directory and pass it to the free
 * helpers, which throw when a file cannot be opened.
 */
#include "tests/support/temp_dir.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <stdlib.h>

namespace lagsf::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "lagsf-test-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so pattern holds the real path only after this
  // call.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // A test may have taken away the owner's access, which would stop the removal below. Errors go
  // to `ignored` because a destructor must not throw.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void TempDir::write(std::string_view name, std::string_view bytes) const {
  writeFile(file(name), bytes);
}

std::string TempDir::read(std::string_view name) const {
  return readFile(file(name));
}

bool TempDir::exists(std::string_view name) const {
  // Does not follow links, so a dangling symlink counts as existing.
  return std::filesystem::exists(std::filesystem::symlink_status(file(name)));
}

std::vector<std::string> TempDir::names() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_))
    names.push_back(entry.path().filename().string());
  // Directory iteration order is unspecified.
  std::sort(names.begin(), names.end());
  return names;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

void writeFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace lagsf::test
