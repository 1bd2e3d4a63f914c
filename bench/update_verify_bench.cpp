// The signature check of a downloaded update: a 100 MiB package already in
// memory, signed in the prehashed (default) and legacy minisign forms.
// The package, its signatures and the public key are left in
// <temp>/orvek-update-bench/ so that the reference tool can be timed on the
// same files, e.g.
//   minisign -V -p package.pub -m package.bin -x package.bin.minisig
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/updater/update_signature.h"

namespace orvek {
namespace {

// 100 << 20 is 104857600 bytes.
constexpr std::size_t kPackageBytes = 100u << 20;

// sodium_base64_ENCODED_LEN counts the terminating NUL, which pop_back removes.
std::string base64(const void* data, std::size_t size) {
  std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), static_cast<const unsigned char*>(data), size,
                    sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();
  return out;
}

void write_file(const std::filesystem::path& file, const void* data, std::size_t size) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// A package with its signature files, written the way minisign writes them.
struct SignedPackage {
  std::vector<std::uint8_t> bytes;
  std::string pubkey_b64, prehashed_b64, legacy_b64;

  // Fills the package, makes a fresh Ed25519 key pair and key id, writes minisign-form key and
  // signature files to the temp folder, and keeps base64 of each text for the verify call.
  SignedPackage() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium");
    bytes.resize(kPackageBytes);
    std::mt19937_64 random(7);
    // Eight bytes per draw from a fixed seed; 100 MiB divides by 8, so every byte is filled.
    for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
      const std::uint64_t word = random();
      std::copy_n(reinterpret_cast<const std::uint8_t*>(&word), 8, bytes.begin() + i);
    }
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> pk{};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> sk{};
    crypto_sign_keypair(pk.data(), sk.data());
    std::array<unsigned char, 8> key_id{};
    randombytes_buf(key_id.data(), key_id.size());

    // Public key line: "Ed", the 8-byte key id, then the 32-byte key, base64-encoded under an
    // untrusted comment.
    std::vector<unsigned char> key_line = {'E', 'd'};
    key_line.insert(key_line.end(), key_id.begin(), key_id.end());
    key_line.insert(key_line.end(), pk.begin(), pk.end());
    const std::string pub_file =
        "untrusted comment: orvek bench key\n" + base64(key_line.data(), key_line.size()) + "\n";
    // The key is handed to the verifier as base64 of the whole .pub file text.
    pubkey_b64 = base64(pub_file.data(), pub_file.size());

    const auto dir = std::filesystem::temp_directory_path() / "orvek-update-bench";
    std::filesystem::create_directories(dir);
    write_file(dir / "package.bin", bytes.data(), bytes.size());
    write_file(dir / "package.pub", pub_file.data(), pub_file.size());
    // signature_file reads bytes, so it must run after the package is filled.
    const std::string prehashed = signature_file(true, key_id, sk);
    write_file(dir / "package.bin.minisig", prehashed.data(), prehashed.size());
    prehashed_b64 = base64(prehashed.data(), prehashed.size());
    const std::string legacy = signature_file(false, key_id, sk);
    write_file(dir / "package.bin.legacy.minisig", legacy.data(), legacy.size());
    legacy_b64 = base64(legacy.data(), legacy.size());
  }

  // Prehashed form signs the 64-byte BLAKE2b digest of the package under the tag "ED"; legacy form
  // signs the whole package under "Ed". Either way the line holds tag, key id and signature.
  std::string signature_file(bool prehashed, const std::array<unsigned char, 8>& key_id,
                             const std::array<unsigned char, crypto_sign_SECRETKEYBYTES>& sk) {
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    if (prehashed) {
      std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
      crypto_generichash(digest.data(), digest.size(), bytes.data(), bytes.size(), nullptr, 0);
      crypto_sign_detached(signature.data(), nullptr, digest.data(), digest.size(), sk.data());
    } else {
      crypto_sign_detached(signature.data(), nullptr, bytes.data(), bytes.size(), sk.data());
    }
    std::vector<unsigned char> line = {'E', static_cast<unsigned char>(prehashed ? 'D' : 'd')};
    line.insert(line.end(), key_id.begin(), key_id.end());
    line.insert(line.end(), signature.begin(), signature.end());
    // The global signature covers the signature bytes followed by this comment text, tying the
    // trusted comment to the signature.
    const std::string comment = "timestamp:1700000000\tfile:package.bin";
    std::vector<unsigned char> global_message(signature.begin(), signature.end());
    global_message.insert(global_message.end(), comment.begin(), comment.end());
    std::array<unsigned char, crypto_sign_BYTES> global{};
    crypto_sign_detached(global.data(), nullptr, global_message.data(), global_message.size(),
                         sk.data());
    // Four lines: untrusted comment, signature line, trusted comment, global signature.
    return "untrusted comment: signature from orvek bench\n" + base64(line.data(), line.size()) +
           "\ntrusted comment: " + comment + "\n" + base64(global.data(), global.size()) + "\n";
  }
};

// Built once on first use and shared by both benchmarks; package() is called before the timing
// loop, so making and signing 100 MiB is not timed.
const SignedPackage& package() {
  static const SignedPackage signed_package;
  return signed_package;
}

void verify(benchmark::State& state, bool prehashed) {
  const SignedPackage& p = package();
  const std::string& signature = prehashed ? p.prehashed_b64 : p.legacy_b64;
  for (auto _ : state) {
    // Each iteration checks the full package against one signature form; a failure marks the run
    // skipped with its error text.
    auto result = verify_update_signature(p.bytes, signature, p.pubkey_b64, "0.1.6", false);
    if (!result) state.SkipWithError(result.error().c_str());
    benchmark::DoNotOptimize(result);
  }
  // Lets the library report throughput as package bytes per second.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(p.bytes.size()));
}

void BM_VerifyPrehashed100MiB(benchmark::State& state) { verify(state, true); }
void BM_VerifyLegacy100MiB(benchmark::State& state) { verify(state, false); }

// Timed by wall clock rather than CPU time of the main thread.
BENCHMARK(BM_VerifyPrehashed100MiB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VerifyLegacy100MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace orvek

BENCHMARK_MAIN();
