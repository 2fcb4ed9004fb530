// Compiled glob patterns: window and web-view labels, remote page addresses and file paths.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace manifest {

// Syntax: "*" any run of characters, "?" any one character, "[abc]", "[a-z]" and "[!abc]" one
// character of (or not of) a class; a "]" right after "[" or "[!" belongs to the class. There is
// no escape character: a literal "*", "?", "[" or "]" is written as a one-character class ("[*]").
class GlobPattern {
 public:
  enum class Mode {
    // The whole text is one run: case is significant, "/" and a leading dot are ordinary.
    Label,
    // "/" and "\" both separate components and are equal; letters compare exactly, as the file
    // system compares them; "*", "?" and classes never match a separator; "**" as a whole
    // component matches any number of components, and as the last component at least one
    // (everything below the folder before it, not the folder itself); a leading dot is ordinary.
    Path,
  };

  // Fails only for a class without its closing "]".
  static common::Result<GlobPattern> compile(std::string_view pattern, Mode mode);
  // A path pattern whose components are already split (an absolute path begins with an empty
  // component). Used where a component may hold a character that is a separator elsewhere.
  static common::Result<GlobPattern> compileComponents(const std::vector<std::string>& components);

  // Label: the whole text; Path: the text split at "/" and "\".
  bool matches(std::string_view text) const;
  // Path: components as split by the caller (empty components other than the first are ignored).
  bool matchesComponents(const std::vector<std::string_view>& components) const;
  const std::string& text() const { return text_; }
  Mode mode() const { return mode_; }

  // The compiled form.
  struct Token {
    enum class Kind { Literal, AnyOne, AnyRun, Class };
    Kind kind = Kind::Literal;
    char literal = 0;
    bool negated = false;
    std::vector<std::pair<char, char>> ranges;  // inclusive, for Class
  };
  struct Component {
    bool anyDepth = false;  // the component is exactly "**"
    std::vector<Token> tokens;
  };

 private:
  GlobPattern() = default;

  std::string text_;
  Mode mode_ = Mode::Label;
  std::vector<Component> components_;
};

// The pattern that matches exactly this text: every "*", "?", "[" and "]" written as a class.
std::string escapeGlob(std::string_view literal);

// The components of a path text split at "/" (and at "\" when backslashSeparates): an absolute path
// begins with an empty component; repeated and trailing separators make no components of their own.
std::vector<std::string_view> splitPathComponents(std::string_view text, bool backslashSeparates);

// True when the text holds a character that a glob would read as a wildcard or a class.
bool hasGlobCharacters(std::string_view text);

}  // namespace manifest
