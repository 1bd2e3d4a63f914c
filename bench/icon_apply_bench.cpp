// The icon apply's costly part: PNG decode, seven resizes, ICO encode and the
// file write, for a 1024 px soft-edged logo and a ~1 MB 1024 px photo-like
// picture. The two input PNGs are left in <temp>/orvek-icon-bench/ so that
// other converters can be timed on the same files, e.g.
//   convert logo.png -define icon:auto-resize=256,128,64,48,32,24,16 out.ico
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <vector>

#include "app/branding/ico_writer.h"
#include "common/files.h"
#include "common/image/icon_png.h"
#include "common/image/png_codec.h"

namespace orvek {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint32_t kSide = 1024;

std::filesystem::path bench_dir() {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / "orvek-icon-bench";
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

Bytes must(Result<Bytes> r) {
  if (!r) throw std::runtime_error(r.error());
  return std::move(*r);
}

// A rounded square with a white chevron, anti-aliased by 4 × 4 supersampling.
Bytes logo_png() {
  Bytes rgba(std::size_t{kSide} * kSide * 4);
  auto inside_square = [](double x, double y) {
    const double r = 200, lo = 64 + r, hi = 960 - r;
    const double dx = std::max({lo - x, 0.0, x - hi}), dy = std::max({lo - y, 0.0, y - hi});
    return dx * dx + dy * dy <= r * r && x >= 64 && x <= 960 && y >= 64 && y <= 960;
  };
  auto inside_chevron = [](double x, double y) {
    const double t = (y - 290) / 460;  // 0 at the top, 1 at the tip
    if (t < 0 || t > 1) return false;
    const double half = 250 * (1 - t), w = 65;
    return std::abs(std::abs(x - 512) - half) <= w;
  };
  for (std::uint32_t y = 0; y < kSide; ++y) {
    for (std::uint32_t x = 0; x < kSide; ++x) {
      int square = 0, chevron = 0;
      for (int sy = 0; sy < 4; ++sy) {
        for (int sx = 0; sx < 4; ++sx) {
          const double px = x + (sx + 0.5) / 4, py = y + (sy + 0.5) / 4;
          if (inside_square(px, py)) {
            ++square;
            if (inside_chevron(px, py)) ++chevron;
          }
        }
      }
      std::uint8_t* p = &rgba[(std::size_t{y} * kSide + x) * 4];
      const double white = square ? double(chevron) / square : 0;
      p[0] = static_cast<std::uint8_t>(std::lround(23 + (255 - 23) * white));
      p[1] = static_cast<std::uint8_t>(std::lround(72 + (255 - 72) * white));
      p[2] = static_cast<std::uint8_t>(std::lround(201 + (255 - 201) * white));
      p[3] = static_cast<std::uint8_t>((square * 255 + 8) / 16);
    }
  }
  return must(encode_png(rgba, kSide, kSide, PngEncoding::rgba8));
}

// Smooth gradients with grain: hundreds of thousands of colours, just under
// the 1 MB input limit once compressed.
Bytes photo_png() {
  std::mt19937 rng(2024);
  std::uniform_int_distribution<int> grain(0, 2);
  Bytes rgb;
  rgb.reserve(std::size_t{kSide} * kSide * 3);
  for (std::uint32_t y = 0; y < kSide; ++y) {
    for (std::uint32_t x = 0; x < kSide; ++x) {
      rgb.push_back(static_cast<std::uint8_t>(x / 5 + grain(rng)));
      rgb.push_back(static_cast<std::uint8_t>(y / 5 + grain(rng)));
      rgb.push_back(static_cast<std::uint8_t>((x + y) / 10 + grain(rng)));
    }
  }
  return must(encode_png(rgb, kSide, kSide, PngEncoding::rgb8));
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
  static const Bytes png = input("logo.png", logo_png);
  apply_icon(state, png);
}

void BM_IconApplyPhoto(benchmark::State& state) {
  static const Bytes png = input("photo.png", photo_png);
  apply_icon(state, png);
}

BENCHMARK(BM_IconApplyLogo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IconApplyPhoto)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvek

BENCHMARK_MAIN();
