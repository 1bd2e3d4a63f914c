// The icon apply's costly part: PNG decode, seven resizes, ICO encode and the
// file write, for a 1024 px soft-edged logo and a ~1 MB 1024 px photo-like
// picture. The two input PNGs are left in <temp>/orvek-icon-bench/ so that
// other converters can be timed on the same files. The page's view of the
// same work, next to ImageMagick, is e2e/icon_page_bench.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "app/branding/ico_writer.h"
#include "bench_pictures.h"
#include "common/files.h"
#include "common/image/icon_png.h"
#include "common/image/png_codec.h"

namespace orvek {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::filesystem::path bench_dir() {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / "orvek-icon-bench";
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

// Makes the input once and leaves a copy beside the benchmark's output.
Bytes input(const char* name, Bytes (*make)()) {
  Bytes png = make();
  if (png.size() > kIconPngMaxBytes) throw std::runtime_error("input over the 1 MB limit");
  if (!write_file_whole(bench_dir() / name, png)) throw std::runtime_error("cannot write input");
  return png;
}

void apply_icon(benchmark::State& state, const Bytes& png) {
  const auto out = bench_dir() / "out.ico";
  for (auto _ : state) {
    auto picture = decode_icon_png(png);
    if (!picture) {
      state.SkipWithError(picture.error().c_str());
      return;
    }
    auto ico = build_ico_file(*picture);
    if (!ico) {
      state.SkipWithError(ico.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(icon_file_name(*ico));
    if (!write_file_whole(out, *ico)) {
      state.SkipWithError("write failed");
      return;
    }
  }
  state.counters["input_bytes"] = static_cast<double>(png.size());
}

void BM_IconApplyLogo(benchmark::State& state) {
  static const Bytes png = input("logo.png", bench::logo_png);
  apply_icon(state, png);
}

void BM_IconApplyPhoto(benchmark::State& state) {
  static const Bytes png = input("photo.png", bench::photo_png);
  apply_icon(state, png);
}

BENCHMARK(BM_IconApplyLogo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IconApplyPhoto)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvek

BENCHMARK_MAIN();
