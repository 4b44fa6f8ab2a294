#pragma once
// The one wildcard matcher of the suite: filename filters, security-copy masks, folder masks
// and zip member masks all go through it.
//
// A mask is matched against the whole name without regard to case:
//   *        any run of characters, also none
//   ?        exactly one character
//   [abc]    one character of the set; ranges are written "a-z"; a "]" right after "[" or
//            "[!" and a "-" at the start or end of the set stand for themselves
//   [!abc]   one character not in the set
// Every other character, "\" included, stands for itself. A mask with an unclosed "[" or a
// range whose ends are reversed ("[z-a]") is invalid and matches nothing.
// Characters are Unicode code points, so "?" also takes a character outside the BMP.
//
// Matching takes at most (name length × mask length) steps: a "*" is retried only from the
// latest "*", never by nested backtracking, so no mask can make a scan hang.

#include <QString>
#include <QStringView>
#include <vector>

enum class TMaskKind {
  mkName,     // the mask is compared with a name as written
  mkDirSearch // the mask selects the entries of a directory search, where a trailing ".*"
              // also takes names without a dot: "*.*" takes every name, "abc.*" also "abc"
};

class TWildcardMask {
public:
  // An empty mask matches only an empty name.
  TWildcardMask() = default;
  explicit TWildcardMask(QStringView mask, TMaskKind kind = TMaskKind::mkName);

  bool IsValid() const { return FValid; }
  // False for every name when the mask is invalid.
  bool Matches(QStringView name) const;

private:
  enum TTokenKind : unsigned char { tkChar, tkAny, tkStar, tkSet };
  struct TToken {
    TTokenKind Kind;
    char32_t Char; // tkChar: the case-folded character; tkSet: index into FSets
  };
  struct TRange {
    char32_t Lo, Hi;
  };
  struct TSet {
    std::vector<TRange> Ranges;
    bool Negated = false;
    bool Contains(char32_t c) const;
  };

  bool Parse(const std::u32string& mask);
  bool TokenMatches(const TToken& t, char32_t c) const;
  bool MatchTokens(const std::u32string& name, size_t tokenCount) const;

  std::vector<TToken> FTokens;
  std::vector<TSet> FSets;
  bool FValid = true;
  // mkDirSearch with a mask ending in ".*": the number of tokens without that ending.
  size_t FOptionalExtStart = 0;
  bool FOptionalExt = false;
};

// One-off forms for callers that match a mask once; an invalid mask matches nothing.
bool MatchesMask(QStringView mask, QStringView name, TMaskKind kind = TMaskKind::mkName);
bool IsValidMask(QStringView mask);
