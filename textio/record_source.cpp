/*
 * Frees a source's buffer and leaves it null, so releasing again does nothing.
 */
#include "textio/record_source.h"

#include <cstdlib>

namespace lagsf {

void releaseRecordSource(RecordSource& source) {
  std::free(source.buffer);
  source = RecordSource{};
}

}  // namespace lagsf
