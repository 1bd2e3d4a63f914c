#include "common/glob.h"

#include <cstddef>
#include <optional>

#include "common/unicode.h"

namespace orvek {

namespace {

// Characters are Unicode scalar values, so "?" takes one whole character of
// a UTF-8 label; a byte that is not valid UTF-8 stands for itself.
std::u32string decode(std::string_view text) {
  std::u32string out;
  for (std::size_t pos = 0; pos < text.size();) {
    if (auto c = next_utf8(text, pos)) {
      out.push_back(*c);
    } else {
      out.push_back(static_cast<unsigned char>(text[pos++]) | 0x80000000u);
    }
  }
  return out;
}

}  // namespace

// Builds the token list; a friend of GlobPattern for its private Token.
struct GlobCompiler {
  using Token = GlobPattern::Token;
  using Kind = Token::Kind;

  // Reads the class that starts after "[" at `pos`; leaves `pos` after "]".
  // A "]" right after "[" or "[!" is a member, as is a "-" at either end.
  static std::optional<Token> parse_class(std::u32string_view p, std::size_t& pos) {
    Token cls{Kind::char_class};
    if (pos < p.size() && p[pos] == '!') {
      cls.negated = true;
      ++pos;
    }
    const std::size_t first = pos;
    const auto take = [&]() -> std::optional<char32_t> {
      if (pos < p.size() && p[pos] == '\\') ++pos;
      if (pos >= p.size()) return std::nullopt;
      return p[pos++];
    };
    while (pos < p.size() && !(p[pos] == ']' && pos != first)) {
      auto low = take();
      if (!low) return std::nullopt;
      char32_t high = *low;
      if (pos + 1 < p.size() && p[pos] == '-' && p[pos + 1] != ']') {
        ++pos;
        auto end = take();
        if (!end) return std::nullopt;
        high = *end;
      }
      cls.ranges.emplace_back(*low, high);
    }
    if (pos >= p.size()) return std::nullopt;
    ++pos;  // the closing "]"
    return cls;
  }

  static Result<std::vector<Token>> tokenize(std::string_view pattern) {
    const std::u32string p = decode(pattern);
    std::vector<Token> tokens;
    for (std::size_t pos = 0; pos < p.size();) {
      const char32_t c = p[pos++];
      if (c == '*') {
        tokens.push_back({Kind::any_run});
      } else if (c == '?') {
        tokens.push_back({Kind::any_char});
      } else if (c == '[') {
        auto cls = parse_class(p, pos);
        if (!cls) return fail("unclosed \"[\" in glob pattern");
        tokens.push_back(std::move(*cls));
      } else if (c == '\\') {
        if (pos >= p.size()) return fail("glob pattern ends in \"\\\"");
        tokens.push_back({Kind::literal, p[pos++]});
      } else {
        tokens.push_back({Kind::literal, c});
      }
    }
    return tokens;
  }

  static bool matches_one(const Token& token, char32_t c) {
    switch (token.kind) {
      case Kind::literal:
        return token.c == c;
      case Kind::any_char:
        return true;
      case Kind::char_class: {
        bool found = false;
        for (const auto& [low, high] : token.ranges) found = found || (c >= low && c <= high);
        return found != token.negated;
      }
      case Kind::any_run:
        break;
    }
    return false;
  }

  // Backtracks only to the last "*": linear for the usual patterns, at worst
  // pattern length times text length.
  static bool match(const std::vector<Token>& tokens, std::u32string_view text) {
    std::size_t t = 0, s = 0;
    std::optional<std::size_t> star_token;
    std::size_t star_text = 0;
    while (s < text.size()) {
      if (t < tokens.size() && tokens[t].kind == Kind::any_run) {
        star_token = t++;
        star_text = s;
      } else if (t < tokens.size() && matches_one(tokens[t], text[s])) {
        ++t;
        ++s;
      } else if (star_token) {
        t = *star_token + 1;
        s = ++star_text;
      } else {
        return false;
      }
    }
    while (t < tokens.size() && tokens[t].kind == Kind::any_run) ++t;
    return t == tokens.size();
  }
};

Result<GlobPattern> GlobPattern::compile(std::string_view pattern) {
  auto tokens = GlobCompiler::tokenize(pattern);
  if (!tokens) return fail(tokens.error());
  GlobPattern glob;
  glob.text_ = std::string(pattern);
  glob.tokens_ = std::move(*tokens);
  return glob;
}

bool GlobPattern::matches(std::string_view text) const {
  return GlobCompiler::match(tokens_, decode(text));
}

}  // namespace orvek
