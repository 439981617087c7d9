// DOSBox's DOS names of host folders, computed from the names in the order
// the host reads them.
#include "host/dosbox_names.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "host/host_folder.h"
#include "host/ranked_set.h"

namespace host {

namespace {

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string upper_text(const char* text, size_t n) {
  std::string out(text, n);
  for (char& c : out) c = upper(c);
  return out;
}

bool is_dot_name(const std::string& name) { return name == "." || name == ".."; }

// The DOS name of a name that needs no alias: upper case, one trailing dot
// dropped ("XYZ." is "XYZ").
std::string plain_dos_name(const std::string& name) {
  std::string out = upper_text(name.data(), name.size());
  if (out.size() > 1 && out.back() == '.') out.pop_back();
  return out;
}

// An alias made so far, as DOSBox's search and the aliases' order take it:
// its text (an alias is at most 15 characters: 8 before the dot and 4 from
// it, or "~" and a number of up to 10 digits and 4), NUL after it; where
// its first "~" stands, and how far it is from there to the dot or the end
// (the "~" and the number, unless the name itself held a "~"); its index
// in the folder (a folder holds far fewer than 2^32 names: each takes
// memory).
struct AliasKey {
  char text[16];
  uint8_t tilde;
  uint8_t number;
  uint32_t index;
};

AliasKey key_of(const std::string& alias, size_t index) {
  AliasKey key{};
  std::memcpy(key.text, alias.data(), std::min(alias.size(), sizeof key.text - 1));
  const size_t tilde = alias.find('~');
  const size_t dot = alias.find('.', tilde);
  key.tilde = static_cast<uint8_t>(tilde);
  key.number = static_cast<uint8_t>((dot == std::string::npos ? alias.size() : dot) - tilde);
  key.index = static_cast<uint32_t>(index);
  return key;
}

// How many characters of a later name's upper-case form order_against
// compares with an alias: the part before the "~", or as much of the
// name's base as would stand before a number of that length, whichever is
// longer (never more than 8).
size_t compared_length(const std::string& compared, const AliasKey& alias) {
  const size_t compared_dot = compared.find('.');
  size_t base = compared_dot == std::string::npos ? compared.size() : compared_dot;
  if (base > 8) base = 8;
  const size_t number = alias.number;
  const size_t from_base = base > number ? base - number : 0;
  return std::max<size_t>(alias.tilde, from_base);
}

// How the later name's upper-case form compares with an alias made before,
// over compared_length characters.
int order_against(const std::string& compared, const AliasKey& alias) {
  return std::strncmp(compared.c_str(), alias.text, compared_length(compared, alias));
}

bool shares_beginning(const std::string& compared, const AliasKey& alias) {
  return order_against(compared, alias) == 0;
}

// The name in upper case without leading dots and blanks.
std::string cleaned(const std::string& name) {
  std::string clean;
  size_t at = 0;
  while (at < name.size() && name[at] == '.') ++at;
  for (; at < name.size(); ++at) {
    if (name[at] != ' ') clean += upper(name[at]);
  }
  return clean;
}

// The alias of name with number.
std::string alias(const std::string& name, int number) {
  const std::string clean = cleaned(name);
  const size_t first_dot = clean.find('.');
  const size_t last_dot = clean.rfind('.');
  std::string base = clean.substr(0, first_dot);
  std::string suffix(1, '~');
  suffix += std::to_string(number);
  const size_t keep = suffix.size() < 8 ? 8 - suffix.size() : 0;
  if (base.size() > keep) base.resize(keep);
  std::string out = base + suffix;
  if (last_dot != std::string::npos) {
    const std::string extension = clean.substr(last_dot + 1, 3);
    if (!extension.empty()) out += "." + extension;
  }
  return out;
}

// Eight characters of an alias's text as one number, the first the most
// significant, so that numbers order as the texts do.
uint64_t word_at(const char* text) {
  uint64_t word = 0;
  for (size_t i = 0; i < 8; ++i) word = word << 8 | static_cast<unsigned char>(text[i]);
  return word;
}

// Aliases ordered byte by byte, equal ones in the order they were made.
struct ByAlias {
  bool operator()(const AliasKey& a, const AliasKey& b) const {
    const uint64_t a_head = word_at(a.text);
    const uint64_t b_head = word_at(b.text);
    if (a_head != b_head) return a_head < b_head;
    const uint64_t a_tail = word_at(a.text + 8);
    const uint64_t b_tail = word_at(b.text + 8);
    if (a_tail != b_tail) return a_tail < b_tail;
    return a.index < b.index;
  }
};

using Aliases = RankedSet<AliasKey, ByAlias>;
// Aliases by their "~" and the length from it to the dot or the end.
using AliasesByShape = std::map<std::pair<uint8_t, uint8_t>, Aliases>;

// The index of the last alias of the run of aliases, from probed on, that
// share the beginning of compared. Aliases of one shape share it when they
// agree with it over the same length, so in the order of aliases those of
// one shape that share it stand together; the run ends at the first alias
// after probed, of any shape, that does not.
size_t last_sharing(const std::string& compared, const AliasKey& probed, const Aliases& aliases,
                    const AliasesByShape& by_shape) {
  const ByAlias by_alias;
  const AliasKey* end = nullptr;
  for (const auto& [shape, same] : by_shape) {
    size_t rank = same.count_before([&](const AliasKey& x) { return by_alias(x, probed); });
    if (rank == same.size()) continue;
    if (shares_beginning(compared, same.at(rank))) {
      const size_t length = compared_length(compared, same.at(rank));
      const std::string_view beginning = std::string_view(compared).substr(0, length);
      rank = same.count_before([&](const AliasKey& x) {
        return std::string_view(x.text).substr(0, length).compare(beginning) <= 0;
      });
      if (rank == same.size()) continue;
    }
    const AliasKey& first = same.at(rank);
    if (end == nullptr || by_alias(first, *end)) end = &first;
  }
  const size_t after = end == nullptr ? aliases.size()
                                      : aliases.count_before([&](const AliasKey& x) {
                                          return by_alias(x, *end);
                                        });
  return aliases.at(after - 1).index;
}

struct Folder {
  bool readable = false;
  std::vector<std::string> names;      // in the order read
  std::vector<std::string> dos_names;  // of each
  std::vector<int> numbers;
  std::vector<size_t> sorted;          // indexes by DOS name
};

std::map<std::string, Folder> folders;       // by path
std::map<std::string, Folder> open_folders;  // by host_folder_key

// The DOS names of a folder once its names are read.
void index_names(Folder& f) {
  dosbox_short_names(f.names, f.dos_names, f.numbers);
  f.sorted.resize(f.names.size());
  for (size_t i = 0; i < f.sorted.size(); ++i) f.sorted[i] = i;
  std::stable_sort(f.sorted.begin(), f.sorted.end(), [&f](size_t a, size_t b) {
    return f.dos_names[a] < f.dos_names[b];
  });
}

const Folder& folder_view(const char* path) {
  auto [it, fresh] = folders.try_emplace(path);
  Folder& f = it->second;
  if (!fresh) return f;
  f.readable = host_folder_names(path, f.names);
  index_names(f);
  return f;
}

// A folder held open is known by what tells it from every other folder, so
// that it is read once whatever path led to it.
const Folder& open_folder_view(intptr_t folder) {
  static const Folder kUnreadable;
  std::string key;
  if (!host_folder_key(folder, key)) return kUnreadable;
  auto [it, fresh] = open_folders.try_emplace(key);
  Folder& f = it->second;
  if (!fresh) return f;
  f.readable = host_folder_names_open(folder, f.names);
  index_names(f);
  return f;
}

// The host name of the DOS name part name in folder f.
DosboxFind find_in(const Folder& f, const char* name, size_t n, std::string& found) {
  if (!f.readable) return DosboxFind::unreadable;
  const std::string wanted = upper_text(name, n);
  long low = 0;
  long high = static_cast<long>(f.sorted.size()) - 1;
  while (low <= high) {
    const long middle = (low + high) / 2;
    const size_t index = f.sorted[static_cast<size_t>(middle)];
    const int order = wanted.compare(f.dos_names[index]);
    if (order == 0) {
      found = f.names[index];
      return DosboxFind::found;
    }
    if (order < 0) {
      high = middle - 1;
    } else {
      low = middle + 1;
    }
  }
  return DosboxFind::missing;
}

}  // namespace

bool is_dos_83_name(const char* name, size_t n) {
  if (n == 0) return false;
  const void* blank = std::memchr(name, ' ', n);
  if (blank != nullptr) return false;
  const char* dot = static_cast<const char*>(std::memchr(name, '.', n));
  const size_t base = dot == nullptr ? n : static_cast<size_t>(dot - name);
  const size_t rest = dot == nullptr ? 0 : n - base - 1;
  return base <= 8 && rest <= 3;
}

bool twin_is_83_name(const char* plain_name) {
  const char* part = plain_name;
  for (const char* p = plain_name; *p != '\0'; ++p) {
    if (*p == '\\' || *p == '/' || *p == ':') part = p + 1;
  }
  // The twin is the last name part and a G; no 8.3 name is longer than 12.
  char twin[12];
  const size_t n = std::strlen(part);
  if (n + 1 > sizeof twin) return false;
  std::memcpy(twin, part, n);
  twin[n] = 'G';
  return is_dos_83_name(twin, n + 1);
}

void dosbox_short_names(const std::vector<std::string>& names,
                        std::vector<std::string>& dos_names,
                        std::vector<int>& numbers) {
  dos_names.assign(names.size(), std::string());
  numbers.assign(names.size(), 0);
  // The DOS names given so far (views of dos_names, which holds still).
  std::unordered_set<std::string_view> given;
  given.reserve(names.size());
  // The aliases made so far, by alias, found by rank as DOSBox's search
  // probes them; and the same by the aliases' shape.
  Aliases aliases{ByAlias()};
  AliasesByShape by_shape;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    if (is_dot_name(name)) {
      dos_names[i] = name;
      given.insert(dos_names[i]);
      continue;
    }
    if (is_dos_83_name(name.data(), name.size())) {
      std::string plain = plain_dos_name(name);
      if (!given.contains(plain)) {
        dos_names[i] = std::move(plain);
        given.insert(dos_names[i]);
        continue;
      }
    }
    const std::string compared = cleaned(name);
    // The number follows the last alias that shares the name's beginning,
    // found by a binary search over the aliases made so far.
    int number = 1;
    long low = 0;
    long high = static_cast<long>(aliases.size()) - 1;
    while (low <= high) {
      const long middle = (low + high) / 2;
      const AliasKey& other = aliases.at(static_cast<size_t>(middle));
      if (shares_beginning(compared, other)) {
        number = numbers[last_sharing(compared, other, aliases, by_shape)] + 1;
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
    given.insert(dos_names[i]);
    const AliasKey key = key_of(dos_names[i], i);
    aliases.insert(key);
    by_shape.try_emplace({key.tilde, key.number}, ByAlias()).first->second.insert(key);
  }
}

DosboxFind dosbox_find(const char* folder, const char* name, size_t n,
                       std::string& found) {
  return find_in(folder_view(folder), name, n, found);
}

DosboxFind dosbox_find_open(intptr_t folder, const char* name, size_t n,
                            std::string& found) {
  return find_in(open_folder_view(folder), name, n, found);
}

int dosbox_numbered_aliases(const char* folder) {
  const Folder& f = folder_view(folder);
  if (!f.readable) return -1;
  return static_cast<int>(std::count_if(f.numbers.begin(), f.numbers.end(),
                                        [](int number) { return number >= 2; }));
}

void dosbox_names_forget() {
  folders.clear();
  open_folders.clear();
}

}  // namespace host
