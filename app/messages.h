// The programs' failure messages, as they print them between their leading
// blank lines and bell and their trailing blank lines; tobrax-inspect quotes
// them from here as what the program shows.
#pragma once

namespace tobrax {

inline constexpr char kNoBbsConfigMessage[] = "Unable to Open QORBBS.CNF";
inline constexpr char kNoMenuConfigMessage[] = "Unable to Open QORMENU.CNF";
// Followed by isam_error and isam_error_file.
inline constexpr char kFilesNotOpenedMessage[] = "Could Not Open ISAM Files! Error %d, File %d";

}  // namespace tobrax
