// The site's icon call as the page sees it, next to ImageMagick on the same
// files in the same run. Runs the real program (GTK + WebKitGTK) in the
// end-to-end world, by hand:
//   sudo scripts/e2e-world build/bench/icon_page_bench
// For each picture the page fetches it from the test site as a data URL and
// makes one untimed call; then five rounds each time one
// `await __TOLVA_ORVEK_APP__.setIcon(dataUrl)` inside the page and one
// `convert in.png -define icon:auto-resize=... out.ico`. It prints the
// medians and their ratio, the cores this process may use, and the peak
// resident memory of the app (and of its web process) over the level just
// before each call.
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench_pictures.h"
#include "common/files.h"
#include "common/image/icon_png.h"
#include "e2e_program.h"
#include "platform/shell/panic.h"

extern char** environ;

namespace orvek {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using e2e::Driver;

constexpr int kRounds = 5;
constexpr const char* kIcoSizes = "icon:auto-resize=256,128,64,48,32,24,16";

[[noreturn]] void give_up(const std::string& why) {
  std::fprintf(stderr, "icon_page_bench: %s\n", why.c_str());
  std::fflush(stderr);
  shell::exit_process(1);
}

fs::path env_path(const char* name) {
  const char* value = std::getenv(name);
  if (!value) give_up(std::string("no ") + name + ": run me through scripts/e2e-world");
  return value;
}

fs::path data_folder() { return env_path("XDG_DATA_HOME") / "com.tolvaorvek.veskel"; }

std::vector<fs::path> ico_files() {
  std::vector<fs::path> found;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(data_folder(), ec)) {
    const std::string name = e.path().filename().string();
    if (name.starts_with("app-icon-") && name.ends_with(".ico")) found.push_back(e.path());
  }
  return found;
}

// ---- memory ---------------------------------------------------------------

// A field of /proc/<pid>/status in kB ("VmRSS", "VmHWM").
std::optional<long> status_kb(pid_t pid, std::string_view field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':') {
      return std::atol(line.c_str() + field.size() + 1);
    }
  }
  return std::nullopt;
}

// Sets the peak resident set (VmHWM) back to the current one.
bool reset_peak(pid_t pid) {
  std::ofstream clear("/proc/" + std::to_string(pid) + "/clear_refs");
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}

// WebKit's web processes are children of the app.
std::vector<pid_t> web_processes() {
  std::vector<pid_t> found;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc", ec)) {
    const std::string name = e.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(e.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    const std::string comm = line.substr(open + 1, close - open - 1);
    int ppid = 0;
    char state = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) != 2) continue;
    if (ppid == getpid() && comm.starts_with("WebKitWebProces")) found.push_back(std::stoi(name));
  }
  return found;
}

// The peak over the level at start, in kB, of the app and of its web
// processes together.
class MemoryWatch {
 public:
  MemoryWatch() : web_(web_processes()) {
    app_base_ = start(getpid());
    for (pid_t pid : web_) web_base_ += start(pid);
  }
  long app_peak_kb() const { return status_kb(getpid(), "VmHWM").value_or(0) - app_base_; }
  long web_peak_kb() const {
    long peak = 0;
    for (pid_t pid : web_) peak += status_kb(pid, "VmHWM").value_or(0);
    return peak - web_base_;
  }

 private:
  static long start(pid_t pid) {
    if (!reset_peak(pid)) give_up("cannot reset the peak memory of process " + std::to_string(pid));
    return status_kb(pid, "VmRSS").value_or(0);
  }
  std::vector<pid_t> web_;
  long app_base_ = 0;
  long web_base_ = 0;
};

// ---- ImageMagick ------------------------------------------------------------

// One `convert` run; its wall time in ms.
double time_convert(const fs::path& in, const fs::path& out) {
  // The real program, not a wrapper that may stand in front of it on PATH.
  const std::string program = fs::exists("/usr/bin/convert") ? "/usr/bin/convert" : "convert";
  std::vector<std::string> args = {program, in.string(), "-define", kIcoSizes, out.string()};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    give_up("cannot start " + program);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    give_up(program + " failed on " + in.string());
  }
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// ---- the page ---------------------------------------------------------------

// Fetches the picture from the site into the page as a data URL, as a site
// would; returns the URL's length.
long load_into_page(Driver& d, const std::string& name) {
  auto length = d.eval("const response = await fetch('/veskel/bench/" + name +
                       "', {cache: 'no-store'});"
                       "const blob = await response.blob();"
                       "window.__benchIcon = await new Promise((resolve, reject) => {"
                       "  const reader = new FileReader();"
                       "  reader.onload = () => resolve(reader.result);"
                       "  reader.onerror = () => reject(reader.error);"
                       "  reader.readAsDataURL(blob);"
                       "});"
                       "return window.__benchIcon.length;");
  if (!length) give_up("cannot load " + name + " into the page: " + length.error());
  return std::atol(length->c_str());
}

// One `await setIcon(...)` timed inside the page, in ms.
double time_set_icon(Driver& d) {
  auto elapsed = d.eval(
      "const start = performance.now();"
      "await __TOLVA_ORVEK_APP__.setIcon(window.__benchIcon);"
      "return performance.now() - start;");
  if (!elapsed) give_up("setIcon failed: " + elapsed.error());
  if (ico_files().size() != 1) give_up("setIcon wrote no icon file");
  return std::atof(elapsed->c_str());
}

// ---- the run ----------------------------------------------------------------

struct Row {
  std::string name;
  std::size_t png_bytes = 0;
  long url_chars = 0;
  std::vector<double> page_ms;
  std::vector<double> convert_ms;
  long app_peak_kb = 0;
  long web_peak_kb = 0;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

Row measure(Driver& d, const std::string& name, const Bytes& png) {
  if (png.size() > kIconPngMaxBytes) give_up(name + " is over the 1 MB input limit");
  const fs::path site = env_path("ORVEK_E2E_SITE_ROOT") / "tolvaorvek.com/veskel/bench";
  const fs::path temp = env_path("TMPDIR");
  if (!create_folders(site) || !write_file_whole(site / name, png) ||
      !write_file_whole(temp / name, png)) {
    give_up("cannot write " + name);
  }

  Row row{name, png.size(), load_into_page(d, name), {}, {}, 0, 0};
  auto call = [&] {
    // Each call writes its icon file, as a new picture does.
    for (const auto& ico : ico_files()) fs::remove(ico);
    const MemoryWatch memory;
    const double ms = time_set_icon(d);
    row.app_peak_kb = std::max(row.app_peak_kb, memory.app_peak_kb());
    row.web_peak_kb = std::max(row.web_peak_kb, memory.web_peak_kb());
    return ms;
  };
  call();  // untimed: the first call also starts the task pool's threads
  for (int round = 0; round < kRounds; ++round) {
    row.page_ms.push_back(call());
    row.convert_ms.push_back(time_convert(temp / name, temp / "imagemagick.ico"));
  }
  return row;
}

std::string range(const std::vector<double>& v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f (%.1f-%.1f)", median(v),
                *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()));
  return text;
}

void print(const std::vector<Row>& rows) {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  const int usable = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : -1;
  std::printf("icon_page_bench: %d cores usable (%ld online), median of %d\n", usable,
              sysconf(_SC_NPROCESSORS_ONLN), kRounds);
  std::printf("%-6s %9s %11s  %-22s %-22s %6s  %-13s %s\n", "picture", "PNG kB", "data URL kB",
              "page setIcon ms", "ImageMagick ms", "ratio", "app peak MB", "web process peak MB");
  for (const Row& r : rows) {
    std::printf("%-7s %8.1f %11.1f  %-22s %-22s %6.2f  %-13.1f %.1f\n", r.name.c_str(),
                r.png_bytes / 1000.0, r.url_chars / 1000.0, range(r.page_ms).c_str(),
                range(r.convert_ms).c_str(), median(r.page_ms) / median(r.convert_ms),
                r.app_peak_kb / 1024.0, r.web_peak_kb / 1024.0);
  }
  std::fflush(stdout);
}

void run(Driver& d) {
  if (!d.wait_for_page("https://tolvaorvek.com/veskel")) give_up("the site page did not load");
  std::vector<Row> rows;
  rows.push_back(measure(d, "logo.png", bench::logo_png()));
  rows.push_back(measure(d, "photo.png", bench::photo_png()));
  print(rows);
}

}  // namespace
}  // namespace orvek

int main() { orvek::e2e::run_program(orvek::e2e::site_deployment(), orvek::run); }
