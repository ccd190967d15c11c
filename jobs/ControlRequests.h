#pragma once
// The two requests on the settop's control channel. Each opens the device, sends one
// request and closes it again, so they may run while a worker holds its own handles.

#include "jobs/DownloaderUi.h"
#include "link/SettopHandle.h"

#include <cstdint>

namespace revazavu {

// Sends `length` bytes of `payload` with request `code`. Returns the count the settop
// reported; 0 is a refusal (the status line then says why when the request itself failed).
uint32_t RequestTransfer(DownloaderUi& ui, uint32_t code, uint32_t length, const void* payload);
// Asks for `length` bytes of request `code` into `buffer`. Returns the count received, which
// may be short; 0 on failure.
uint32_t ReadRequest(DownloaderUi& ui, uint32_t code, uint32_t length, void* buffer);

// The same on a device a job already holds (its settop session).
IoResult RequestTransferOn(SettopHandle& device, uint32_t code, uint32_t length,
                           const void* payload);

} // namespace revazavu
