// Fuzz target: the AV list as the settop sends it, and the local ".kvf" header. Any bytes
// give at most 2,000 records with terminated titles, and a header only when it starts
// with "q"; what is decoded encodes back to the same fields.

#include "avlink/AvListRecord.h"
#include "avlink/KvfFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

using namespace revazavu;

void Require(bool ok) {
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<AvListRecord> records = ParseAvList({data, size});
    Require(records.size() == std::min(size / AV_RECORD_SIZE, MAX_AV_FILES));
    for (const AvListRecord& r : records) {
        Require(std::strlen(r.title.data()) <= AV_TITLE_LENGTH);
        Require(FormatAvDuration(r.durationSeconds).size() >= 8);
        Require(r.SizeKb() == r.sizeUnits / 2);
    }

    std::optional<KvfHeader> header = DecodeKvfHeader({data, size});
    Require(header.has_value() == (size >= KVF_HEADER_SIZE && data[0] == 'q'));
    if (header) {
        Require(std::strlen(header->title.data()) <= AV_TITLE_LENGTH);
        std::optional<KvfHeader> again = DecodeKvfHeader(EncodeKvfHeader(*header));
        Require(again && again->fileHeaderLength == header->fileHeaderLength &&
                again->capmtLength == header->capmtLength &&
                again->streamLength == header->streamLength &&
                again->totalLength == header->totalLength && again->Title() == header->Title() &&
                again->durationSeconds == header->durationSeconds &&
                again->sizeKb == header->sizeKb);
        (void)AvRecordingFits(*header, uint32_t(size), int(size));
    }
    return 0;
}
