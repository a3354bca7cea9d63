// Why the metafile reader rejects a file. Every fault but a short enhanced
// metafile shares one message; they stay apart here, truncated, bad and
// unrecognised each named, so that tests and debugging can tell them apart.
#pragma once

#include <string>

#include "pictures/errors.h"

namespace i2v {

// clang-format off
enum class MetafileFault {
  // Truncated.
  kShorterThanHeader,    // an enhanced metafile shorter than its header's nBytes
  kPlaceableHeaderCut,   // the file ends inside the placeable header or METAHEADER
  kRecordsCut,           // the file ends before the record that ends the records
  // Bad.
  kNotRecognised,        // neither an enhanced nor a placeable Windows metafile
  kBadChecksum,          // placeable header whose checksum word does not match
  kBadHeader,            // recognised, but its header fields are impossible
  kBadRecords,           // a record whose size is impossible or runs past nBytes
};
// clang-format on

// The message the user sees for a fault.
std::string MetafileFaultMessage(MetafileFault fault);

// What ReadMetafile throws for a rejected file: a PictureError with the exact
// message, which also remembers the precise reason.
class MetafileError : public PictureError {
 public:
  explicit MetafileError(MetafileFault fault)
      : PictureError(MetafileFaultMessage(fault)), fault_(fault) {}
  MetafileFault Fault() const { return fault_; }

 private:
  MetafileFault fault_;
};

}  // namespace i2v
