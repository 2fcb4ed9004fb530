/*
 * Compiles glob text into per-component token lists and matches label or path text against them.
 * compile splits a path pattern with splitPathComponents and passes the parts to
 * compileComponents, which runs compileComponent on each; a label pattern becomes a single
 * component. matches splits the text the same way, and matchComponentsFrom walks pattern and path
 * components together, calling matchTokens for each ordinary component.
 */
#include "manifest/glob_pattern.h"

#include <cstddef>

namespace manifest {

namespace {

using Token = GlobPattern::Token;
using Component = GlobPattern::Component;

// Only in path mode does a whole "**" become an any-depth component; in label mode its two stars
// collapse into one any-run token.
common::Result<Component> compileComponent(std::string_view text, bool pathMode) {
  Component component;
  if (pathMode && text == "**") {
    component.anyDepth = true;
    return component;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    Token token;
    if (c == '*') {
      if (!component.tokens.empty() && component.tokens.back().kind == Token::Kind::AnyRun)
        continue;
      token.kind = Token::Kind::AnyRun;
    } else if (c == '?') {
      token.kind = Token::Kind::AnyOne;
    } else if (c == '[') {
      std::size_t j = i + 1;
      token.kind = Token::Kind::Class;
      if (j < text.size() && text[j] == '!') {
        token.negated = true;
        ++j;
      }
      // The search for "]" starts one past the first member, so "[]a]" holds "]" and "a", and a
      // "[" with nothing after it fails as unclosed.
      const std::size_t first = j;
      // A "]" directly after the opening belongs to the class.
      std::size_t close = text.find(']', first < text.size() ? first + 1 : first);
      if (close == std::string_view::npos) {
        return common::fail("unclosed character class in pattern \"" + std::string(text) + "\"");
      }
      for (std::size_t m = first; m < close;) {
        // A dash between two members makes a range: "a-z" gives the pair (a, z). A dash first or
        // last, as in "[-a]" or "[a-]", is a member of its own.
        if (m + 2 < close && text[m + 1] == '-') {
          token.ranges.emplace_back(text[m], text[m + 2]);
          m += 3;
        } else {
          token.ranges.emplace_back(text[m], text[m]);
          ++m;
        }
      }
      i = close;
    } else {
      token.literal = c;
    }
    component.tokens.push_back(std::move(token));
  }
  return component;
}

bool inClass(const Token& token, char c) {
  bool found = false;
  for (const auto& [low, high] : token.ranges) {
    if (c >= low && c <= high) found = true;
  }
  // A character in any range counts as found; negation flips the result, so "[!a-c]" accepts "d"
  // and refuses "b".
  return found != token.negated;
}

// Letters compare exactly in both modes: on Linux "Documents" and "documents" are two folders.
bool matchOne(const Token& token, char c) {
  switch (token.kind) {
    case Token::Kind::AnyOne:
      return true;
    case Token::Kind::Class:
      return inClass(token, c);
    case Token::Kind::Literal:
      return token.literal == c;
    case Token::Kind::AnyRun:
      return false;
  }
  return false;
}

// Wildcard matching with a single backtrack point: on a mismatch the last "*" takes one more
// character.
bool matchTokens(const std::vector<Token>& tokens, std::string_view text) {
  std::size_t t = 0;
  std::size_t s = 0;
  // The last star's token index and the text position it began at; npos means no star seen yet.
  std::size_t starToken = std::string_view::npos;
  std::size_t starText = 0;
  while (s < text.size()) {
    if (t < tokens.size() && tokens[t].kind == Token::Kind::AnyRun) {
      starToken = t++;
      starText = s;
    } else if (t < tokens.size() && matchOne(tokens[t], text[s])) {
      ++t;
      ++s;
    } else if (starToken != std::string_view::npos) {
      t = starToken + 1;
      s = ++starText;
    } else {
      return false;
    }
  }
  while (t < tokens.size() && tokens[t].kind == Token::Kind::AnyRun) ++t;
  // Trailing stars match an empty rest, so "ab*" matches "ab".
  return t == tokens.size();
}

bool matchComponentsFrom(const std::vector<Component>& pattern, std::size_t p,
                         const std::vector<std::string_view>& path, std::size_t c) {
  if (p == pattern.size()) return c == path.size();
  const Component& component = pattern[p];
  if (component.anyDepth) {
    // As the last component: everything below, but not the folder itself.
    if (p + 1 == pattern.size()) return c < path.size();
    for (std::size_t next = c; next <= path.size(); ++next) {
      if (matchComponentsFrom(pattern, p + 1, path, next)) return true;
    }
    return false;
  }
  // The leading empty component of an absolute path matches only an empty pattern component, so
  // relative and absolute never meet.
  if (c == path.size()) return false;
  return matchTokens(component.tokens, path[c]) && matchComponentsFrom(pattern, p + 1, path, c + 1);
}

}  // namespace

std::vector<std::string_view> splitPathComponents(std::string_view text, bool backslashSeparates) {
  auto isSeparator = [&](char c) { return c == '/' || (backslashSeparates && c == '\\'); };
  std::vector<std::string_view> components;
  // "/a//b/" gives "", "a", "b"; "a/b" gives "a", "b"; "" gives nothing.
  if (!text.empty() && isSeparator(text.front())) components.emplace_back();
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || isSeparator(text[i])) {
      if (i > start) components.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return components;
}

common::Result<GlobPattern> GlobPattern::compile(std::string_view pattern, Mode mode) {
  // In label mode "/" is an ordinary character.
  if (mode == Mode::Label) {
    auto component = compileComponent(pattern, false);
    if (!component) return common::fail(component.error());
    GlobPattern compiled;
    compiled.text_ = std::string(pattern);
    compiled.mode_ = Mode::Label;
    compiled.components_.push_back(std::move(*component));
    return compiled;
  }
  std::vector<std::string> components;
  for (std::string_view part : splitPathComponents(pattern, true)) components.emplace_back(part);
  auto compiled = compileComponents(components);
  // compileComponents rebuilds text_ with "/" joins; here it is replaced by the pattern as
  // written, backslashes included.
  if (compiled) compiled->text_ = std::string(pattern);
  return compiled;
}

common::Result<GlobPattern> GlobPattern::compileComponents(
    const std::vector<std::string>& components) {
  GlobPattern compiled;
  compiled.mode_ = Mode::Path;
  for (std::size_t i = 0; i < components.size(); ++i) {
    // Empty components are dropped as matchesComponents drops them from paths. Only a first empty
    // one is kept, which makes the pattern absolute.
    if (components[i].empty() && i != 0) continue;
    auto component = compileComponent(components[i], true);
    if (!component) return common::fail(component.error());
    compiled.components_.push_back(std::move(*component));
    if (i != 0) compiled.text_ += '/';
    compiled.text_ += components[i];
  }
  if (compiled.text_.empty() && !components.empty()) compiled.text_ = "/";
  return compiled;
}

bool GlobPattern::matches(std::string_view text) const {
  if (mode_ == Mode::Label) return matchTokens(components_.front().tokens, text);
  return matchesComponents(splitPathComponents(text, true));
}

bool GlobPattern::matchesComponents(const std::vector<std::string_view>& components) const {
  if (mode_ == Mode::Label) return false;
  std::vector<std::string_view> path;
  path.reserve(components.size());
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (!components[i].empty() || i == 0) path.push_back(components[i]);
  }
  return matchComponentsFrom(components_, 0, path, 0);
}

std::string escapeGlob(std::string_view literal) {
  std::string escaped;
  escaped.reserve(literal.size());
  for (char c : literal) {
    // "a*b" gives "a[*]b"; "]" gives "[]]", which the class parser reads as a class holding "]".
    if (c == '*' || c == '?' || c == '[' || c == ']') {
      escaped += '[';
      escaped += c;
      escaped += ']';
    } else {
      escaped += c;
    }
  }
  return escaped;
}

bool hasGlobCharacters(std::string_view text) {
  return text.find_first_of("*?[]") != std::string_view::npos;
}

}  // namespace manifest
