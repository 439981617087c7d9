// DOSBox's DOS names of host folders, computed from the names in the order
// the host reads them.
#include "host/dosbox_names.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "host/host_folder.h"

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

// How the later name's upper-case form compares with the alias of an
// earlier name: over the part before the "~", or as much of the name's base
// as would stand before a number of that length, whichever is longer.
int order_against(const std::string& compared, const std::string& dos) {
  const size_t tilde = dos.find('~');
  if (tilde == std::string::npos) return std::strcmp(compared.c_str(), dos.c_str());
  const size_t dot = dos.find('.', tilde);
  const size_t number = (dot == std::string::npos ? dos.size() : dot) - tilde;
  const size_t compared_dot = compared.find('.');
  size_t base = compared_dot == std::string::npos ? compared.size() : compared_dot;
  if (base > 8) base = 8;
  const size_t from_base = base > number ? base - number : 0;
  return std::strncmp(compared.c_str(), dos.c_str(), std::max(tilde, from_base));
}

bool shares_beginning(const std::string& compared, const std::string& dos) {
  return order_against(compared, dos) == 0;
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
  std::vector<size_t> aliases;  // the names given an alias, by alias
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    if (is_dot_name(name)) {
      dos_names[i] = name;
      continue;
    }
    if (is_dos_83_name(name.data(), name.size())) {
      const std::string plain = plain_dos_name(name);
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
    long high = static_cast<long>(aliases.size()) - 1;
    while (low <= high) {
      const long middle = (low + high) / 2;
      const std::string& other = dos_names[aliases[static_cast<size_t>(middle)]];
      if (shares_beginning(compared, other)) {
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
    const auto at = std::upper_bound(aliases.begin(), aliases.end(), i,
                                     [&dos_names](size_t a, size_t b) {
                                       return dos_names[a] < dos_names[b];
                                     });
    aliases.insert(at, i);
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
