/*
 * Builds the REQ_STATUS reply in a zero-initialised 128-byte array, so the model padding and bytes
 * 76 to 127 stay zero without further writes.
 */
#include "settop/StatusBlock.h"

#include "settop/ByteOrder.h"

#include <algorithm>

namespace revazavu::sim {

ModelField MakeModelField(std::string_view model) {
    ModelField field{};
    // Longer models are cut at 30 bytes, so at least two zero bytes always end the 32-byte field.
    model = model.substr(0, std::min(model.size(), MAX_MODEL_LENGTH));
    std::copy(model.begin(), model.end(), field.begin());
    return field;
}

StatusBlock EncodeStatusBlock(const DiskFigures& figures, const ModelField& model) {
    StatusBlock block{};
    uint32_t totalSongs = 0;
    for (uint16_t n : figures.songs)
        totalSongs += n;
    PutBe32(block.data() + 0, figures.capacityMb);
    PutBe32(block.data() + 4, figures.freeMb);
    PutBe32(block.data() + 8, totalSongs);
    for (size_t i = 0; i < LIST_COUNT; ++i) {
        PutBe16(block.data() + 12 + 2 * i, figures.songs[i]);
        PutBe16(block.data() + 28 + 2 * i, figures.pictures[i]);
    }
    std::copy(model.begin(), model.end(), block.begin() + 44);
    return block;
}

} // namespace revazavu::sim
