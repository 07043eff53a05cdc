// The machine's Python library as a test corpus: its modules, read at test time, and the
// machine's interpreter as the judge of values and trees, so no expectation depends on a
// particular library version.
#pragma once

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nuvra::fexo_python::testing {

inline constexpr const char* LIBRARY = "/usr/lib/python3.11";
inline constexpr const char* PYTHON = "/usr/bin/python3";

// Every .py file under the library, sorted; empty when the library is missing.
inline std::vector<std::filesystem::path> library_files() {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  if (!fs::is_directory(LIBRARY)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(LIBRARY, fs::directory_options::skip_permission_denied)) {
    if (entry.is_regular_file() && entry.path().extension() == ".py") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Runs `PYTHON script data` and returns its exit status and its output (stderr included).
inline std::pair<int, std::string> run_python(const std::string& script, const std::string& data) {
  std::string command = std::string(PYTHON) + " " + script + " " + data + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {-1, "popen failed"};
  std::string output;
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// The start of every compare script: reads the length-prefixed texts of the data file named
// by its first argument, one at a time, through take().
inline constexpr const char* PAIR_READER_SCRIPT = R"PY(
import ast, sys, warnings
warnings.simplefilter("ignore")
data = open(sys.argv[1], "rb").read()
pos = 0
def take():
    global pos
    nl = data.index(b"\n", pos)
    n = int(data[pos:nl])
    text = data[nl + 1:nl + 1 + n].decode("utf-8")
    pos = nl + 1 + n
    return text
)PY";

// Length-prefixed pairs, the form the compare scripts read.
inline void append_pair(std::string& data, std::string_view a, std::string_view b) {
  data += std::to_string(a.size()) + "\n";
  data += a;
  data += std::to_string(b.size()) + "\n";
  data += b;
}

}  // namespace nuvra::fexo_python::testing
