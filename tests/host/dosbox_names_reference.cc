// The plain-way reference of DOSBox's DOS names (dosbox_names_reference.h).
// Self-contained on purpose: a change to the helpers of host/dosbox_names.cc
// shows as a difference from this copy.
#include "tests/host/dosbox_names_reference.h"

#include <algorithm>
#include <cstring>

namespace reference {

namespace {

// Only ASCII letters change, whatever the locale; a byte such as 0xE9 passes through as it is.
char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool is_dot_name(const std::string& name) { return name == "." || name == ".."; }

// Everything after the first dot counts as extension, further dots included: "a.b.c" passes with a
// rest of 3, "a.html" fails with 4. A blank anywhere fails the name.
bool is_83_name(const std::string& name) {
  if (name.empty() || name.find(' ') != std::string::npos) return false;
  const size_t dot = name.find('.');
  const size_t base = dot == std::string::npos ? name.size() : dot;
  const size_t rest = dot == std::string::npos ? 0 : name.size() - base - 1;
  return base <= 8 && rest <= 3;
}

std::string plain_dos_name(const std::string& name) {
  std::string out = name;
  for (char& c : out) c = upper(c);
  // "a." and "A" thus meet on the same plain name, and the later of the two gets an alias. The
  // size check keeps the result from becoming empty.
  if (out.size() > 1 && out.back() == '.') out.pop_back();
  return out;
}

// Negative, zero or positive as in strcmp, but against an alias only the beginning counts. For
// "ABCDEFGH.TXT" against "ABCDEF~1.TXT" the tilde is at 6 and the number part takes 2, so 6
// characters are compared and the result is 0. The first "~" is the one used, even if it came from
// the real name.
int order_against(const std::string& compared, const std::string& dos) {
  const size_t tilde = dos.find('~');
  if (tilde == std::string::npos) return std::strcmp(compared.c_str(), dos.c_str());
  const size_t dot = dos.find('.', tilde);
  const size_t number = (dot == std::string::npos ? dos.size() : dot) - tilde;
  const size_t compared_dot = compared.find('.');
  size_t base = compared_dot == std::string::npos ? compared.size() : compared_dot;
  if (base > 8) base = 8;
  const size_t from_base = base > number ? base - number : 0;
  // The larger length keeps a long name apart from a short alias: "ABCDEFGH" against "AB~1"
  // compares 6 characters, not 2, and differs at "C".
  return std::strncmp(compared.c_str(), dos.c_str(), std::max(tilde, from_base));
}

bool shares_beginning(const std::string& compared, const std::string& dos) {
  return order_against(compared, dos) == 0;
}

// Leading dots go only up to the first other character, blanks go everywhere; the result may be
// empty.
std::string cleaned(const std::string& name) {
  std::string clean;
  size_t at = 0;
  while (at < name.size() && name[at] == '.') ++at;
  for (; at < name.size(); ++at) {
    if (name[at] != ' ') clean += upper(name[at]);
  }
  return clean;
}

std::string alias(const std::string& name, int number) {
  const std::string clean = cleaned(name);
  const size_t first_dot = clean.find('.');
  const size_t last_dot = clean.rfind('.');
  std::string base = clean.substr(0, first_dot);
  std::string suffix(1, '~');
  suffix += std::to_string(number);
  // A longer number shortens the base, so that both fit in 8: "ABCDEFGH" gives "ABCDEF~1", but
  // "ABCDE~10".
  const size_t keep = suffix.size() < 8 ? 8 - suffix.size() : 0;
  if (base.size() > keep) base.resize(keep);
  std::string out = base + suffix;
  if (last_dot != std::string::npos) {
    // Base and extension come from different dots: "my.long.html" becomes "MY~1.HTM". A trailing
    // dot leaves no extension and is dropped.
    const std::string extension = clean.substr(last_dot + 1, 3);
    if (!extension.empty()) out += "." + extension;
  }
  return out;
}

}  // namespace

void dosbox_short_names(const std::vector<std::string>& names,
                        std::vector<std::string>& dos_names,
                        std::vector<int>& numbers) {
  dos_names.assign(names.size(), std::string());
  numbers.assign(names.size(), 0);
  std::vector<size_t> aliases;  // the names given an alias, by alias
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    if (is_dot_name(name)) {
      dos_names[i] = name;
      continue;
    }
    if (is_83_name(name)) {
      const std::string plain = plain_dos_name(name);
      // Only names before this one count, aliases among them, so the folder's order decides who
      // keeps the plain name: "readme" after "README" becomes "README~1".
      const auto end = dos_names.begin() + static_cast<long>(i);
      if (std::find(dos_names.begin(), end, plain) == end) {
        dos_names[i] = plain;
        continue;
      }
    }
    const std::string compared = cleaned(name);
    // The number follows the last alias that shares the name's beginning,
    // found by a binary search over the aliases made so far.
    int number = 1;
    long low = 0;
    // Signed, because high is -1 while there are no aliases; the loop is then skipped and the
    // number stays 1.
    long high = static_cast<long>(aliases.size()) - 1;
    while (low <= high) {
      const long middle = (low + high) / 2;
      const std::string& other = dos_names[aliases[static_cast<size_t>(middle)]];
      if (shares_beginning(compared, other)) {
        // The search may land anywhere among the sharing aliases, so the walk goes on to the last
        // of them in sort order.
        for (size_t at = static_cast<size_t>(middle);
             at < aliases.size() && shares_beginning(compared, dos_names[aliases[at]]); ++at) {
          number = numbers[aliases[at]] + 1;
        }
        break;
      }
      if (order_against(compared, other) > 0) {
        low = middle + 1;
      } else {
        high = middle - 1;
      }
    }
    dos_names[i] = alias(name, number);
    numbers[i] = number;
    // The comparison reads dos_names[i], so the alias must be stored first. Keeping the order here
    // is what the binary search relies on.
    const auto at = std::upper_bound(aliases.begin(), aliases.end(), i,
                                     [&dos_names](size_t a, size_t b) {
                                       return dos_names[a] < dos_names[b];
                                     });
    aliases.insert(at, i);
  }
}

}  // namespace reference
