// The buffered input of one unit: the bytes taken from the platform and not
// yet delivered as records. Owned by the unit's connection, filled and
// consumed by record_input, released when the connection ends.
#pragma once

#include <cstddef>

namespace lagsf {

struct RecordSource {
  char* buffer = nullptr;  // malloc'd; grows by doubling, so a failed growth can be reported
  std::size_t capacity = 0;
  std::size_t begin = 0;     // first byte not yet delivered
  std::size_t end = 0;       // one past the last byte taken from the platform
  bool byteAtATime = false;  // standard input that is a file or a pipe: never read past a line feed
  bool byteModeKnown = false;
  bool atEnd = false;        // the platform has delivered its last byte
  int endReason = 0;         // errno when the end came through a failed read (a broken pipe)
  std::size_t readSize = 0;  // bytes the next read asks for at most (0: the first read's)
};

// Frees the buffer and resets the source.
void releaseRecordSource(RecordSource& source);

}  // namespace lagsf
