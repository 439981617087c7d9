// The "Last 10 Callers" bulletin: a plain DOS text file and its ANSI twin
// (the same path with "G" appended). Each run reads the old plain bulletin,
// keeps its first nine entry lines as they were read, and writes both files
// anew with a dated heading and the current caller on top.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/bulletin_lock.h"

namespace tobrax {

inline constexpr int kHeadingLineCount = 5;
inline constexpr int kKeptLineCount = 9;
inline constexpr int kLineSize = 80;  // a read takes at most 79 characters

// The old bulletin's lines 6 to 14, each as read (with its line feed) and
// NUL-terminated; a slot that no line reached is empty.
struct KeptLines {
  char slots[kKeptLineCount][kLineSize];
};

// The name and the From text are written with each control byte (0x01 to
// 0x1F, 0x7F) as "?"; the kept lines stay as they were read.
struct BulletinEntry {
  std::string name;  // written whole, padded with blanks to 32
  std::string from;
  int32_t calls;
};

// Reads the old plain bulletin at path into kept. A bulletin that cannot be
// opened (there is none yet) leaves every slot empty.
void read_old_bulletin(const char* path, KeptLines& kept);
// The same for the plain bulletin of a pair whose lock is held, read where
// the lock found it.
void read_locked_bulletin(const host::BulletinLock& lock, KeptLines& kept);

// True when the old top entry begins with the caller's whole name field as
// an entry writes it (control bytes as "?"), " %-32s " (a longer name whole, then its blank), so the
// caller already heads the list. Case-sensitive; an empty first line never
// matches; an empty name compares as " " and so matches any entry.
bool same_caller(const KeptLines& kept, const std::string& name);

// "MM/DD/YY".
std::string date_text(int month, int day, int year);

// The full text of each file, line feeds as LF.
std::string plain_bulletin(const KeptLines& kept, const BulletinEntry& entry,
                           const std::string& date);
std::string ansi_bulletin(const KeptLines& kept, const BulletinEntry& entry,
                          const std::string& date);

// Writes both files complete beside their targets, then puts both in place
// together: either both old files stay exactly as they were, or both are
// replaced. 0, or the error that stopped it. With the pair's lock, the plain
// bulletin is where the lock found it.
int write_bulletin_pair(const std::string& plain_path, const std::string& plain,
                        const std::string& twin_path, const std::string& ansi,
                        const host::BulletinLock* lock = nullptr);

}  // namespace tobrax
