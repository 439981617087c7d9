// What the writing and the committing of text files, and the bulletin lock
// beside them, share. Only host/ includes this.
#pragma once

#include <cstddef>

#include "host/text_file.h"

namespace host::detail {

// Marks the writer failed, keeping the first reason (0 counts as EIO).
void text_fail(TextWriter& writer, int error);

// Writes out what the writer has buffered; a failure is remembered.
void text_flush(TextWriter& writer);

// A name of our own in the directory of the host path target:
// ".<name>.tobrax-" followed by ending. 0, or kNameTooLong.
int name_beside(const char* target, const char* ending, char* out,
                size_t cap);

// A fresh candidate name for a new file in the directory of target:
// ".<name>.tobrax-" and six random letters or digits. 0, or kNameTooLong.
int sibling_name(const char* target, char* out, size_t cap);

}  // namespace host::detail
