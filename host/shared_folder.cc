// Whom to trust in a folder that other accounts can write.
#include "host/shared_folder.h"

namespace host::detail {

namespace {

constexpr uint32_t kReadWriteBits = 0666;
constexpr uint32_t kRoot = 0;

// Looks at owners alone; whether others may write in the folder is for the caller to weigh.
bool trusted(const FolderFacts& folder, uint32_t owner, uint32_t run_user) {
  return owner == run_user || owner == folder.owner;
}

}  // namespace

bool link_may_be_followed(const FolderFacts& folder, uint32_t link_owner,
                          uint32_t run_user) {
  return !folder.others_may_write || trusted(folder, link_owner, run_user);
}

bool lock_owner_trusted(const FolderFacts& folder, uint32_t file_owner,
                        uint32_t run_user) {
  // Unlike the link and folder rules, this one holds even where others may not write.
  return trusted(folder, file_owner, run_user);
}

bool folder_may_be_entered(const FolderFacts& parent, uint32_t folder_owner,
                           uint32_t run_user) {
  // Root's folders pass here, though a link owned by root gets no such exception above.
  return !parent.others_may_write || folder_owner == kRoot ||
         trusted(parent, folder_owner, run_user);
}

uint32_t kept_permission_bits(uint32_t old_mode) {
  // For example, 04755 becomes 0644.
  return old_mode & kReadWriteBits;
}

}  // namespace host::detail
