// Another BBS node at work on the shared user file set: it adds churn users
// (a record appended at the data file's end, then the data header's logical
// end and counts, then the key in user_index), updates their records in
// place, and removes them (the key out of its leaf, then the record marked
// deleted by 0xFF in its first byte, then the counts). Stable users' records
// are never written. Only user_index is kept up to date; the other three
// indexes stay as built, since nothing here reads them.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/live/blink_index.h"
#include "tests/live/population.h"
#include "tools/userset_builder.h"

namespace live {

class OtherNode : public IndexSink {
 public:
  // base: the set's host path without extension, as built from members by
  // the builder with keep_nodes (report).
  OtherNode(const std::string& base, const tools::UsersetReport& report,
            const std::vector<Member>& members, uint32_t seed,
            unsigned step_pause_us);
  ~OtherNode() override;
  OtherNode(const OtherNode&) = delete;
  OtherNode& operator=(const OtherNode&) = delete;

  // One change, chosen at random: add, update or remove a churn user.
  void change();
  // Both headers as this node has them, over whatever others wrote there.
  void rewrite_headers();

  // Empty when the tree keeps its invariants / when the files hold exactly
  // what this node wrote; else the first difference.
  std::string check_tree() const { return index_.check(); }
  std::string check_files() const;
  std::string summary() const;

  void write_node(uint32_t position, const tools::Bytes& image) override;
  void write_header(const tools::HeaderFields& header) override;
  void between_steps() override;

 private:
  struct Record {
    tools::User user;
    uint32_t churn = 0;  // churn user number (churn records only)
    uint32_t version = 0;
    uint32_t serial = 0;
    uint32_t position = 0;
  };

  void add();
  void update();
  void remove();
  tools::Bytes encode(const Record& record) const;
  tools::Bytes key_of(const Record& record) const;
  void write_data_header();
  void write_at(int fd, uint64_t position, const uint8_t* bytes, size_t length);
  std::string check_record(const Record& record) const;

  int data_fd_ = -1;
  int index_fd_ = -1;
  tools::HeaderFields data_header_;
  BlinkIndex index_;
  std::vector<Record> stable_;
  std::vector<Record> churn_;             // present churn users
  std::vector<uint32_t> gone_positions_;  // records marked deleted
  uint32_t next_churn_ = kInitialChurnUsers;
  std::mt19937 random_;
  unsigned step_pause_us_;
  long adds_ = 0;
  long updates_ = 0;
  long removes_ = 0;
};

}  // namespace live
