/*
 * Decodes the settop's AV list into records, reading each big-endian field at its fixed offset
 * within a 52-byte record, and formats a record's duration and size as text. ParseAvList cuts the
 * byte run into records and passes each one to ParseAvListRecord.
 */
#include "avlink/AvListRecord.h"

#include "avlink/ByteOrder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace revazavu {

AvListRecord ParseAvListRecord(std::span<const uint8_t, AV_RECORD_SIZE> bytes) {
    AvListRecord r;
    const uint8_t* p = bytes.data();
    r.recordWord = GetBigEndian<uint16_t>(p);
    std::memcpy(r.title.data(), p + 2, AV_TITLE_LENGTH);
    r.title[AV_TITLE_LENGTH] = '\0';
    r.word32 = GetBigEndian<uint32_t>(p + 32);
    r.durationSeconds = GetBigEndian<uint32_t>(p + 36);
    r.sizeUnits = GetBigEndian<uint32_t>(p + 40);
    r.word44 = GetBigEndian<uint32_t>(p + 44);
    std::memcpy(r.tail.data(), p + 48, r.tail.size());
    return r;
}

std::vector<AvListRecord> ParseAvList(std::span<const uint8_t> bytes) {
    // 130 bytes give two records and drop the last 26; more than 2000 whole records are cut to
    // 2000.
    const size_t count = std::min(bytes.size() / AV_RECORD_SIZE, MAX_AV_FILES);
    std::vector<AvListRecord> records;
    records.reserve(count);
    for (size_t i = 0; i < count; ++i)
        records.push_back(
            ParseAvListRecord(bytes.subspan(i * AV_RECORD_SIZE).first<AV_RECORD_SIZE>()));
    return records;
}

std::string FormatAvDuration(uint32_t seconds) {
    char text[32];
    // Hours are not wrapped at 24 and may exceed two digits: 360,000 seconds give "100:00:00".
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    return text;
}

std::string FormatAvSizeKb(uint32_t kb) {
    return std::to_string(kb) + "KB";
}

} // namespace revazavu
