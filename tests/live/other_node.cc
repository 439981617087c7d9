/*
 * Changes a data file and its index while other programs may be reading them, and keeps in memory
 * what both should hold. One call of change makes one add, update or remove: records and the data
 * header are written directly, while keys go through index_, which has this object as its sink. No
 * change is decided by reading the files. That lets rewrite_headers restore both headers from
 * memory, which must happen before check_files if another program wrote over them, since the check
 * compares the files with memory byte for byte.
 */
#include "tests/live/other_node.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace live {

using tools::Bytes;

namespace {

// Below this many, 55 rolls in 100 add and 25 remove, so the set grows; from here on 30 add and 50
// remove, so it shrinks back and hovers near the limit.
constexpr uint32_t kGrowthLimit = 20000;  // present churn users, for long runs

int open_file(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
  return fd;
}

// Returns fewer bytes than asked for at end of file or on an error. The checks compare the result
// with a full-length image, so a short read shows up as a difference.
Bytes read_at(int fd, uint64_t position, size_t length) {
  Bytes bytes(length);
  size_t done = 0;
  while (done < length) {
    const ssize_t n = pread(fd, bytes.data() + done, length - done,
                            static_cast<off_t>(position + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  bytes.resize(done);
  return bytes;
}

}  // namespace

OtherNode::OtherNode(const std::string& base, const tools::UsersetReport& report,
                     const std::vector<Member>& members, uint32_t seed,
                     unsigned step_pause_us)
    : data_header_(report.data_header),
      index_(report.indexes[tools::kUserIndex], report.index_headers[tools::kUserIndex],
             report.index_file_size, *this),
      random_(seed),
      step_pause_us_(step_pause_us) {
  data_fd_ = open_file(base + ".DAT");
  index_fd_ = open_file(base + ".IDX");
  for (size_t k = 0; k < members.size(); ++k) {
    Record r;
    r.user = members[k].user;
    r.churn = members[k].churn;
    r.serial = static_cast<uint32_t>(k + 1);  // the builder numbers records from 1
    // Relies on the report listing positions in the order of members, the order in which the users
    // were given to the builder.
    r.position = report.record_positions[k];
    (members[k].stable >= 0 ? stable_ : churn_).push_back(r);
  }
}

OtherNode::~OtherNode() {
  if (data_fd_ >= 0) close(data_fd_);
  if (index_fd_ >= 0) close(index_fd_);
}

// Goes on after a partial write or an interrupted call until all bytes are out. A reader may
// therefore see part of a record or node while this runs.
void OtherNode::write_at(int fd, uint64_t position, const uint8_t* bytes, size_t length) {
  size_t done = 0;
  while (done < length) {
    const ssize_t n = pwrite(fd, bytes + done, length - done,
                             static_cast<off_t>(position + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error(std::string("write failed: ") + std::strerror(errno));
    done += static_cast<size_t>(n);
  }
}

void OtherNode::write_node(uint32_t position, const Bytes& image) {
  write_at(index_fd_, position, image.data(), image.size());
}

void OtherNode::write_header(const tools::HeaderFields& header) {
  const auto bytes = tools::encode_header(header);
  write_at(index_fd_, 0, bytes.data(), bytes.size());
}

void OtherNode::between_steps() {
  if (step_pause_us_ > 0) usleep(step_pause_us_);
}

void OtherNode::write_data_header() {
  const auto bytes = tools::encode_header(data_header_);
  write_at(data_fd_, 0, bytes.data(), bytes.size());
}

void OtherNode::rewrite_headers() {
  write_data_header();
  index_.write_header();
}

Bytes OtherNode::encode(const Record& record) const {
  Bytes bytes(tools::kUserRecordLength);
  const std::string error = tools::encode_user_record(record.user, record.serial, false, bytes.data());
  if (!error.empty()) throw std::logic_error(error);
  return bytes;
}

// The key is built from the encoded record, not from the user's fields, so it matches the bytes in
// the file. Removing a key needs the same names and position that were used to insert it.
Bytes OtherNode::key_of(const Record& record) const {
  const Bytes bytes = encode(record);
  Bytes key(tools::user_key_length(tools::kUserIndex));
  tools::build_user_key(tools::kUserIndex, bytes.data(), record.position, key.data());
  return key;
}

void OtherNode::change() {
  // One roll decides among three ranges. With adding at 55, 0 to 54 add, 55 to 74 update and 75 to
  // 99 remove; with no churn user present, any roll adds, since the other two need one to pick.
  const uint32_t roll = random_() % 100;
  const uint32_t adding = churn_.size() < kGrowthLimit ? 55 : 30;
  if (churn_.empty() || roll < adding) {
    add();
  } else if (roll < adding + 20) {
    update();
  } else {
    remove();
  }
}

void OtherNode::add() {
  Record r;
  r.churn = next_churn_++;
  r.user = churn_user(r.churn, 0);
  r.serial = static_cast<uint32_t>(++data_header_.serial);
  // logical_end is the offset of the last byte in use, so the new record starts one past it: with
  // 999, the record begins at 1000 and the end moves on by one record length.
  r.position = static_cast<uint32_t>(data_header_.logical_end + 1);
  const Bytes bytes = encode(r);
  write_at(data_fd_, r.position, bytes.data(), bytes.size());
  data_header_.logical_end += tools::kUserRecordLength;
  data_header_.physical_end = data_header_.logical_end;
  ++data_header_.active_count;
  write_data_header();
  // The key goes in last, so that a reader who finds it is led to a record already written in full
  // and covered by the header.
  if (!index_.insert(key_of(r), r.position)) throw std::logic_error("a new key is present");
  churn_.push_back(r);
  ++adds_;
}

void OtherNode::update() {
  // A reference, so the new version is also kept in churn_, where check_record later expects it.
  // Neither the header nor the index changes.
  Record& r = churn_[random_() % churn_.size()];
  r.user = churn_user(r.churn, ++r.version);  // same names, so the same key
  const Bytes bytes = encode(r);
  write_at(data_fd_, r.position, bytes.data(), bytes.size());
  ++updates_;
}

void OtherNode::remove() {
  const size_t at = random_() % churn_.size();
  // A copy, because the slot is overwritten below while the position is still needed.
  const Record r = churn_[at];
  // The key goes first, so that new lookups stop reaching the record before it is marked deleted.
  if (!index_.remove(key_of(r))) throw std::logic_error("a present key is missing");
  const uint8_t mark = tools::kDeletedMark;
  // Only the first byte changes. The space is not used again, as add appends at the end, so the
  // mark must still be there when check_files looks.
  write_at(data_fd_, r.position, &mark, 1);
  --data_header_.active_count;
  write_data_header();
  gone_positions_.push_back(r.position);
  // Filling the gap with the last element avoids shifting the rest; the order of churn_ has no
  // meaning, since picks are random.
  churn_[at] = churn_.back();
  churn_.pop_back();
  ++removes_;
}

// Checks a user from two sides: the bytes at the remembered position, and that the tree leads from
// the key to that same position.
std::string OtherNode::check_record(const Record& r) const {
  const std::string who = caller_name(r.user);
  if (read_at(data_fd_, r.position, tools::kUserRecordLength) != encode(r)) {
    return "the record of " + who + " differs";
  }
  const std::optional<uint32_t> found = index_.find(key_of(r));
  if (!found || *found != r.position) return "the tree does not find " + who;
  return {};
}

std::string OtherNode::check_files() const {
  for (const auto& [position, image] : index_.images()) {
    if (read_at(index_fd_, position, image.size()) != image) {
      return "the node at " + std::to_string(position) + " differs";
    }
  }
  const auto index_header = tools::encode_header(index_.header());
  if (read_at(index_fd_, 0, tools::kHeaderSize) != Bytes(index_header.begin(), index_header.end())) {
    return "the index header differs";
  }
  const auto data_header = tools::encode_header(data_header_);
  if (read_at(data_fd_, 0, tools::kHeaderSize) != Bytes(data_header.begin(), data_header.end())) {
    return "the data header differs";
  }
  for (const Record& r : stable_) {
    if (std::string e = check_record(r); !e.empty()) return e;
  }
  for (const Record& r : churn_) {
    if (std::string e = check_record(r); !e.empty()) return e;
  }
  for (uint32_t position : gone_positions_) {
    if (read_at(data_fd_, position, 1) != Bytes{tools::kDeletedMark}) {
      return "the record at " + std::to_string(position) + " is not marked deleted";
    }
  }
  return {};
}

std::string OtherNode::summary() const {
  const SplitCounts& s = index_.splits();
  return std::to_string(adds_) + " adds, " + std::to_string(updates_) + " updates, " +
         std::to_string(removes_) + " removes; splits: " + std::to_string(s.leaf) +
         " leaf, " + std::to_string(s.branch) + " branch, " + std::to_string(s.root) +
         " root; " + std::to_string(index_.key_count()) + " keys, height " +
         std::to_string(index_.height());
}

}  // namespace live
