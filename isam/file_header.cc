// Reading, checking and writing the header block of a data or index file:
// one 64-byte header per member, member i's at position 64 * i, each kept
// byte for byte in the FileControl slot of the file's number + i.
#include "isam/file_header.h"

#include <cstring>

#include "isam/error_codes.h"
#include "isam/file_layer.h"

namespace {

constexpr int16_t kFileTypeIndex = 1;
constexpr int16_t kFileTypeLast = 2;


int32_t header_position(int member) { return member * kHeaderSize; }

int16_t read_header(Engine& e, FileControl& own, int member, uint8_t* into) {
  return file_transfer(e, kTransferRead, own, header_position(member), into,
                       kHeaderSize);
}

// Headers first .. first + count - 1 in one transfer.
int16_t read_headers(Engine& e, FileControl& own, int first, int count, uint8_t* into) {
  return file_transfer(e, kTransferRead, own, header_position(first), into,
                       static_cast<uint16_t>(count * kHeaderSize));
}

int16_t write_header(Engine& e, FileControl& own, int member, uint8_t* from) {
  return file_transfer(e, kTransferWrite, own, header_position(member), from,
                       kHeaderSize);
}

// Members that an own header asks to be read: an index file's member count
// when it lies in 1..31, else none (a larger count is refused by the guard).
int members_named(const uint8_t* own_header) {
  if (hdr_file_type(own_header) != kFileTypeIndex) return 0;
  const int count = hdr_member_count(own_header);
  return count >= 1 && count <= kMaxMembers ? count : 0;
}

// The member slots an index file would fill must lie inside the table and
// be free before any member header is read into them.
int16_t claim_member_slots(Engine& e, const FileControl& own, int count) {
  const int first = file_slot_number(e, own) + 1;
  for (int f = first; f < first + count; ++f) {
    if (f >= e.file_count || e.file_controls[f].status != kSlotFree) {
      return file_set_error(e, error::numbers_busy);
    }
  }
  return 0;
}

// The member headers hdr_read has placed: an index file's members whose
// slots all lie inside the table.
int members_in_slots(Engine& e, const FileControl& own) {
  const int count = members_named(own.header);
  return file_slot_number(e, own) + count < e.file_count ? count : 0;
}

uint8_t* member_image(Engine& e, FileControl& own, int member) {
  return e.file_controls[file_slot_number(e, own) + member].header;
}

bool key_length_fits(const uint8_t* h) {
  return hdr_key_length(h) >= 0 && hdr_key_length(h) <= kMaxKeyLength;
}

bool node_size_fits(Engine& e, const uint8_t* h) {
  return hdr_node_size(h) <= e.node_sectors * kSectorSize;
}

int16_t read_into_slots(Engine& e, FileControl& own) {
  if (read_header(e, own, 0, own.header) != 0) return e.file_error;
  if (hdr_file_type(own.header) == kFileTypeIndex &&
      hdr_member_count(own.header) > kMaxMembers) {
    return file_set_error(e, error::member_numbering);
  }
  const int count = members_named(own.header);
  if (claim_member_slots(e, own, count) != 0) return e.file_error;
  // The member headers follow the own header: one transfer reads them all.
  if (count > 0 && read_headers(e, own, 1, count, e.fresh_block) != 0) {
    return e.file_error;
  }
  for (int i = 1; i <= count; ++i) {
    std::memcpy(member_image(e, own, i), e.fresh_block + header_position(i - 1),
                kHeaderSize);
  }
  return 0;
}

// What the engine relies on while a file is open must survive a re-read:
// the file type, magic, member count and member numbers stay as they were,
// and node size and key lengths stay inside the buffers.
int16_t check_fresh_own(Engine& e, const uint8_t* now, const uint8_t* fresh) {
  if (hdr_file_type(fresh) != hdr_file_type(now)) return error::file_type;
  if (!node_size_fits(e, fresh)) return error::node_size;
  if (hdr_magic(fresh) != hdr_magic(now)) return error::magic;
  if (!key_length_fits(fresh)) return error::header_key_length;
  if (hdr_member_count(fresh) != hdr_member_count(now) ||
      hdr_member_number(fresh) != hdr_member_number(now)) {
    return error::member_numbering;
  }
  return 0;
}

int16_t check_fresh_member(const uint8_t* now, const uint8_t* fresh) {
  if (!key_length_fits(fresh)) return error::header_key_length;
  if (hdr_member_number(fresh) != hdr_member_number(now)) return error::member_numbering;
  return 0;
}

// The whole block is read in one transfer: the member count it must hold
// is the one the file was opened with.
int16_t reread_into_slots(Engine& e, FileControl& own) {
  const int count = members_in_slots(e, own);
  if (read_headers(e, own, 0, count + 1, e.fresh_block) != 0) return e.file_error;
  if (int16_t refused = check_fresh_own(e, own.header, e.fresh_block)) {
    return file_set_error(e, refused);
  }
  for (int i = 1; i <= count; ++i) {
    uint8_t* fresh = e.fresh_block + header_position(i);
    if (int16_t refused = check_fresh_member(member_image(e, own, i), fresh)) {
      return file_set_error(e, refused);
    }
  }
  // The own header's mode word is this engine's open mode, not whatever mode
  // another program last wrote to disk: keep it, or a file opened shared
  // would stop being treated as shared after another node's open.
  hdr_set_mode(e.fresh_block, hdr_mode(own.header));
  std::memcpy(own.header, e.fresh_block, kHeaderSize);
  for (int i = 1; i <= count; ++i) {
    std::memcpy(member_image(e, own, i), e.fresh_block + header_position(i),
                kHeaderSize);
  }
  return 0;
}

// Rule 4 covers every header's key length; a negative one is refused too.
bool key_lengths_fit(Engine& e, FileControl& own) {
  if (!key_length_fits(own.header)) return false;
  for (int i = 1; i <= members_in_slots(e, own); ++i) {
    if (!key_length_fits(member_image(e, own, i))) return false;
  }
  return true;
}

// Rule 6: counts and member numbers out of range either way, and a member
// header that does not name its own place.
bool member_numbering_fits(Engine& e, FileControl& own) {
  const int16_t count = hdr_member_count(own.header);
  if (count < 0 || count > kMaxMembers) return false;
  if (hdr_member_number(own.header) != 0) return false;
  for (int i = 1; i <= members_in_slots(e, own); ++i) {
    if (hdr_member_number(member_image(e, own, i)) != i) return false;
  }
  return true;
}

bool refused_key_type(uint8_t key_type) { return key_type == 2 || key_type == 3; }

bool any_refused_key_type(Engine& e, FileControl& own) {
  bool refused = refused_key_type(hdr_key_type(own.header));
  for (int i = 1; i <= members_in_slots(e, own); ++i) {
    refused = refused || refused_key_type(hdr_key_type(member_image(e, own, i)));
  }
  return refused;
}

}  // namespace

// A header block is read into the slots at open; once the file is open, a
// read goes through the scratch block and changes nothing unless it passes.
int16_t hdr_read(Engine& e, FileControl& own) {
  if (own.status == kSlotOpen) return reread_into_slots(e, own);
  return read_into_slots(e, own);
}

int16_t hdr_check(Engine& e, FileControl& own) {
  const uint8_t* h = own.header;
  const int16_t type = hdr_file_type(h);
  if (type < 0 || type > kFileTypeLast) return file_set_error(e, error::file_type);
  if (!node_size_fits(e, h)) return file_set_error(e, error::node_size);
  if (hdr_magic(h) != e.expected_magic) return file_set_error(e, error::magic);
  if (!key_lengths_fit(e, own)) return file_set_error(e, error::header_key_length);
  if (hdr_update_flag(h) == kUpdateFlagLetterC) {
    return file_set_error(e, error::update_flag_letter_c);
  }
  if (!member_numbering_fits(e, own)) return file_set_error(e, error::member_numbering);
  if (hdr_update_flag(h) != 0) return file_set_error(e, error::update_flag);
  if (type != kFileTypeIndex && hdr_member_count(h) > 0) {
    return file_set_error(e, error::update_flag);
  }
  if (any_refused_key_type(e, own)) return file_set_error(e, error::key_type);
  return 0;
}

int16_t hdr_write(Engine& e, FileControl& any_slot_of_file) {
  FileControl& own = file_host(e, any_slot_of_file);
  if (write_header(e, own, 0, own.header) != 0) return e.file_error;
  // The open has checked the count and the member slots of every file.
  const int count = hdr_member_count(own.header);
  for (int i = 1; i <= count; ++i) {
    if (write_header(e, own, i, member_image(e, own, i)) != 0) return e.file_error;
  }
  return 0;
}

int16_t hdr_write_mode(Engine& e, FileControl& own) {
  return file_transfer(e, kTransferWrite, own, hdr_offset::mode,
                       own.header + hdr_offset::mode, sizeof(uint16_t));
}
